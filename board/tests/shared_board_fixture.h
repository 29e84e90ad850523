// Test fixture: the test process and a child process (board_test_child) share one simulated board
// served on a socket, and the library's shared state.
#pragma once
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "board_fixture.h"
#include "child.h"
#include "zorsim/server.h"

namespace zorusb::test {

class SharedBoardTest : public BoardTest {
protected:
  explicit SharedBoardTest(std::string profile) : profile_(std::move(profile)) {}

  void SetUp() override {
    BoardTest::SetUp();
    board_ = std::make_shared<zorsim::Board>(Profile(profile_));
    sim_->Add(board_);
    const std::string simDir = runtimeDir_ + "/sim";
    server_ = std::make_unique<zorsim::SocketServer>(simDir);
    ASSERT_EQ(server_->Serve(board_, "cap0"), plat::kErrorSuccess);
    ::setenv("ZOR_SIM_DIR", simDir.c_str(), 1);
    ::setenv("ZOR_USB_BACKENDS", "sim", 1);
  }
  void TearDown() override {
    child_.reset();
    server_.reset();
    ::unsetenv("ZOR_SIM_DIR");
    ::unsetenv("ZOR_USB_BACKENDS");
    BoardTest::TearDown();
  }
  void StartChild() {
    child_ = std::make_unique<Child>(ZOR_BOARD_TEST_CHILD);
    ASSERT_TRUE(child_->Started());
  }
  std::string AskChild(const std::string &command) { return child_->Ask(command); }

  std::shared_ptr<zorsim::Board> board_;
  std::unique_ptr<zorsim::SocketServer> server_;
  std::unique_ptr<Child> child_;

private:
  std::string profile_;
};

}  // namespace zorusb::test
