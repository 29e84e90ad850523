// Stop signals end a program through its close path, and what it shared goes with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "child_process.h"
#include "platform/shared_memory.h"

namespace {

class StopSignals : public ::testing::TestWithParam<int> {};

TEST_P(StopSignals, EndTheProgramThroughItsClosePathAndRemoveItsMappings) {
  const std::string name = "stop-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam());
  ChildProcess program({ZOR_TERMINATION_TEST_CHILD, name});
  ASSERT_EQ(program.ReadLine(), "ready");
  ASSERT_TRUE(std::filesystem::exists(plat::MappingPath(name)));
  ASSERT_EQ(::kill(program.Pid(), GetParam()), 0);
  EXPECT_EQ(program.ReadLine(), "closing");
  EXPECT_EQ(program.ReadLine(), "closed");
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(plat::MappingPath(name)));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignals, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto &info) { return std::string(sigabbrev_np(info.param)); });

// A window program with a box open, another box under way and one more in its close path.
struct WindowCase {
  const char *window;  // "dialog": run by exec(); "frame": under the application's loop
  int signal;
};

class StopSignalsOverBoxes : public ::testing::TestWithParam<WindowCase> {};

TEST_P(StopSignalsOverBoxes, CloseTheBoxesThenTheWindowThroughItsClose) {
  ChildProcess program({ZOR_WINDOW_TERMINATION_TEST_CHILD, GetParam().window});
  ASSERT_EQ(program.ReadLine(), "ready");
  ASSERT_EQ(::kill(program.Pid(), GetParam().signal), 0);
  // Generous bounds: without the close of the boxes the program never ends.
  EXPECT_EQ(program.ReadLine(5000), "saved");
  ASSERT_EQ(program.ReadLine(5000), "ended");  // else the fixture's end kills it
  EXPECT_EQ(program.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, StopSignalsOverBoxes,
                         ::testing::Values(WindowCase{"dialog", SIGTERM}, WindowCase{"frame", SIGTERM},
                                           WindowCase{"dialog", SIGHUP}, WindowCase{"frame", SIGINT}),
                         [](const auto &info) {
                           return std::string(info.param.window) + "_" + sigabbrev_np(info.param.signal);
                         });

}  // namespace
