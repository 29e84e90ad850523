// Test fixture: the test process and a child process (board_test_child) share simulated boards
// served on sockets, and the library's shared state.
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

  // An empty profile name serves no board at first: the test serves its own with ServeBoard.
  void SetUp() override {
    BoardTest::SetUp();
    const std::string simDir = runtimeDir_ + "/sim";
    server_ = std::make_unique<zorsim::SocketServer>(simDir);
    if (!profile_.empty()) board_ = ServeBoard(Profile(profile_));
    ::setenv("ZOR_SIM_DIR", simDir.c_str(), 1);
    ::setenv("ZOR_USB_BACKENDS", "sim", 1);
  }
  // One more board, to this process and to the child, after the boards served before it.
  std::shared_ptr<zorsim::Board> ServeBoard(const zorsim::BoardProfile &profile) {
    auto board = std::make_shared<zorsim::Board>(profile);
    sim_->Add(board);
    EXPECT_EQ(server_->Serve(board, "cap" + std::to_string(served_++)), plat::kErrorSuccess);
    return board;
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
  int served_ = 0;
};

}  // namespace zorusb::test
