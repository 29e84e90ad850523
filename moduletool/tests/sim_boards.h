// Test helper: simulated module boards in a private state file that the ZOR05API stand-in attaches to.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "modsim/module_board.h"
#include "scratch_folder.h"

namespace dru_test {

// Makes the boards of `list` (the ZOR05_SIM_BOARDS syntax) and points the stand-in at them. Create it
// before the first ZOR05API_Init of a test, which is when the stand-in attaches.
class SimBoards {
public:
  explicit SimBoards(const std::string &list) {
    const std::string path = dir_.File("boards.state");
    std::string error;
    const auto boards = modsim::ParseBoardList(list, &error);
    EXPECT_TRUE(boards) << error;
    EXPECT_TRUE(boards && modsim::ModuleBoardSet::Create(path, *boards, list, &error)) << error;
    EXPECT_TRUE(set_.Attach(path, &error)) << error;
    ::setenv("ZOR05_SIM_STATE", path.c_str(), 1);
    ::unsetenv("ZOR05_SIM_BOARDS");
  }
  ~SimBoards() {
    set_.Detach();
    ::unsetenv("ZOR05_SIM_STATE");
  }
  SimBoards(const SimBoards &) = delete;
  SimBoards &operator=(const SimBoards &) = delete;

  modsim::ModuleBoardSet &operator*() { return set_; }
  modsim::ModuleBoardSet *operator->() { return &set_; }

  // The journal as "Name@address" texts, for compact expectations.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const auto &e : set_.Journal()) {
      char text[64];
      std::snprintf(text, sizeof text, "%s@%X", modsim::CallName(e.call), e.address);
      calls.push_back(text);
    }
    return calls;
  }

private:
  ScratchDir dir_;
  modsim::ModuleBoardSet set_;
};

}  // namespace dru_test
