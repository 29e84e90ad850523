// ZORMon's debug log: the switch file, the dated file beside the program, start and end lines,
// appending runs, concurrent writers and a folder that cannot take the log.
#include "debug_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "test_dir.h"

namespace {

// Gives 12:34:56.789 local time on the given day. tm_year counts from 1900 and tm_mon from zero,
// so March 2024 goes in as 124 and 2. With tm_isdst at -1, mktime works out daylight saving
// itself, so the log's local timestamps match in every time zone.
std::chrono::system_clock::time_point LocalNoon(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_min = 34;
  t.tm_sec = 56;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(789);
}

// Reads in binary mode so that line endings are compared byte for byte. A file that cannot be
// opened gives an empty string, which the wait in TheStartLineIsWrittenWhenTheLogOpens relies on.
std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class DebugLogTest : public testing::Test {
protected:
  std::string Program() const { return (dir.Path() / "ZORMon").string(); }
  std::filesystem::path LogFile() const { return dir.Path() / "ZORMon_log_20240305.txt"; }
  // The clock given to the log stands still, so both the dated file name and the prefix of each
  // line are known in advance.
  std::unique_ptr<CDebugLog> MakeLog() {
    // Worked out once: the writers' threads only read it.
    const auto noon = LocalNoon(2024, 3, 5);
    return std::make_unique<CDebugLog>(Program(), [noon] { return noon; });
  }
  TestDir dir;
};

TEST_F(DebugLogTest, OnlyANonZeroHexadecimalMaskSwitchesItOn) {
  struct Case {
    const char *content;  // nullptr: no "Debug.txt"
    std::uint32_t mask;
  };
  // Blanks and line ends around the number are accepted, as are both letter cases and a 0x prefix.
  // The last case sets the top bit, which a signed 32-bit parse would lose.
  const Case cases[] = {{nullptr, 0},      {"0", 0},       {"", 0},
                        {"garbage", 0},    {"0x0\n", 0},   {"1", 1},
                        {" ff\r\n", 0xFF}, {"0x10", 0x10}, {"8000000a", 0x8000000A}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content != nullptr ? c.content : "(no file)");
    // All cases share the fixture's folder, so the switch file and log of the case before must go
    // first; otherwise the "no file" case would still find a mask.
    std::filesystem::remove(dir.Path() / "Debug.txt");
    std::filesystem::remove(LogFile());
    if (c.content != nullptr) dir.Write("Debug.txt", c.content);
    auto log = MakeLog();
    log->Open();
    EXPECT_EQ(log->Mask(), c.mask);
    EXPECT_EQ(log->Running(), c.mask != 0);
    EXPECT_EQ(log->LogPath(), LogFile().string());
    log->Close();
    EXPECT_EQ(std::filesystem::exists(LogFile()), c.mask != 0);
  }
}

TEST_F(DebugLogTest, TwoRunsAppendTheirLinesToTheFileOfTheDay) {
  dir.Write("Debug.txt", "1");
  for (int run = 0; run < 2; ++run) {
    auto log = MakeLog();
    log->Open();
    ASSERT_TRUE(log->Running());
    log->WriteLine("MAIN", "run %d", run);
    log->WriteLine("MAIN", "ends with its own newline\n");
    log->Close();
    EXPECT_FALSE(log->Running());
  }
  // The second message brings its own newline and must not gain another. The second run's start
  // line follows the first run's end line directly, which shows that opening appends rather than
  // truncates.
  const std::string expected =
      std::string(CDebugLog::kStartLine) + "2024/03/05 12:34:56.789,MAIN,run 0\n" +
      "2024/03/05 12:34:56.789,MAIN,ends with its own newline\n" + CDebugLog::kEndLine +
      CDebugLog::kStartLine + "2024/03/05 12:34:56.789,MAIN,run 1\n" +
      "2024/03/05 12:34:56.789,MAIN,ends with its own newline\n" + CDebugLog::kEndLine;
  EXPECT_EQ(ReadFile(LogFile()), expected);
}

TEST_F(DebugLogTest, TheStartLineIsWrittenWhenTheLogOpens) {
  dir.Write("Debug.txt", "1");
  auto log = MakeLog();
  log->Open();
  // The writer writes it at once; wait for it without a time limit of our own.
  while (ReadFile(LogFile()).empty()) std::this_thread::yield();
  EXPECT_EQ(ReadFile(LogFile()), CDebugLog::kStartLine);
  log->Close();
}

TEST_F(DebugLogTest, ConcurrentWritersNeverShareASlotAndNothingIsLost) {
  dir.Write("Debug.txt", "1");
  auto log = MakeLog();
  log->Open();
  constexpr int kThreads = 8, kLines = 3000;  // more than the ring holds: callers wait for room
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) log->WriteLine("T", "%d-%d", t, i);
    });
  for (std::thread &w : writers) w.join();
  log->Close();
  std::istringstream lines(ReadFile(LogFile()));
  std::string line;
  std::set<std::string> seen;
  int count = 0;
  while (std::getline(lines, line)) {
    // Skips the start and end lines, which do not carry this prefix.
    if (line.rfind("2024/03/05 12:34:56.789,T,", 0) != 0) continue;
    ++count;
    seen.insert(line.substr(std::string("2024/03/05 12:34:56.789,T,").size()));
  }
  // The count finds lost lines and the set finds repeated ones: a slot written by two threads
  // could keep the total at 24000 and still lose a text.
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
  EXPECT_TRUE(seen.count("7-2999"));
}

TEST_F(DebugLogTest, ALongLineIsCutToTheLimit) {
  dir.Write("Debug.txt", "1");
  auto log = MakeLog();
  log->Open();
  log->WriteLine("C", "%s", std::string(10000, 'x').c_str());
  log->Close();
  const std::string text = ReadFile(LogFile());
  // The first line is the start line, so the long line begins after the first newline.
  const std::size_t first = text.find('\n') + 1;
  const std::size_t end = text.find('\n', first);
  // The tag and timestamp count towards the limit too, and the newline takes its last byte.
  EXPECT_EQ(end - first, CDebugLog::kMaxLineBytes - 1);
}

TEST_F(DebugLogTest, AFolderThatCannotTakeTheLogLeavesLoggingOff) {
  dir.Write("Debug.txt", "1");
  // Where the log file would go there is a folder: the file cannot be opened.
  std::filesystem::create_directory(LogFile());
  auto log = MakeLog();
  log->Open();
  EXPECT_FALSE(log->Running());
  // The switch file asks for mask 1, but a failed open must clear it, so that callers testing the
  // mask see logging as off.
  EXPECT_EQ(log->Mask(), 0u);
  log->WriteLine("C", "dropped");  // neither blocks nor writes
  log->Close();
  EXPECT_TRUE(std::filesystem::is_directory(LogFile()));
}

TEST_F(DebugLogTest, WithoutAWriterLinesAreDroppedAtOnce) {
  auto log = MakeLog();
  log->Open();
  // Twice the ring's capacity: if lines were queued with nobody to drain them, this loop would
  // wait for room for good.
  for (std::size_t i = 0; i < CDebugLog::kRingLines * 2; ++i) log->WriteLine("C", "%zu", i);
  log->Close();
  EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

}  // namespace
