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

}  // namespace
