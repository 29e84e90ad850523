// The dated log-line writer: the first entry of a run empties the file, later ones append.
#include "common/log_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Reads log files back whole to compare the exact text the writer left. A clock passed to the
// writer makes the stamps predictable; the module log has no such clock, so only the end of its
// line is searched for.
std::string Read(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::tm At(int second) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so month 11 is printed as 12.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = second;
  return t;
}

TEST(LogLine, TwoDatedLinesAndANewRunStartsAfresh) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zor-log-" + std::to_string(::getpid()) + ".log")).string();
  std::ofstream(path) << "left from an earlier run\n";
  int second = 1;
  {
    // The clock advances at each call, so stamps 01 and 02 also show that it is asked once per
    // line.
    CLogLineWriter log(path, [&] { return At(second++); });
    log.Write("first\n");
    log.Write("second\n");
  }
  EXPECT_EQ(Read(path), "2026/12/07 09:05:01 first\n2026/12/07 09:05:02 second\n");
  {
    // A new writer object counts as a new run even within one process, and it adds no line end of
    // its own.
    CLogLineWriter log(path, [&] { return At(30); });
    log.Write("no line end");
  }
  EXPECT_EQ(Read(path), "2026/12/07 09:05:30 no line end");
  std::filesystem::remove(path);
  CLogLineWriter nowhere("/nonexistent-folder/x.log");
  nowhere.Write("dropped\n");  // silently
}

TEST(LogLine, ModuleLogSitsBesideTheModuleUnderItsBaseName) {
  // The function's address lies in the test program, so the log takes that program's base name.
  const std::string path = ModuleLogPath(reinterpret_cast<const void *>(&WriteLogLine));
  EXPECT_EQ(std::filesystem::path(path).filename(), "common_helpers_tests.log");
  WriteLogLine("a test entry\n");
  EXPECT_NE(Read(path).find(" a test entry\n"), std::string::npos);
  std::filesystem::remove(path);
}

}  // namespace
