// Camera startup file sender: board, field and file checks, the messages of each ending, the thread.
#include "startup/startup_sender.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

namespace fs = std::filesystem;

namespace {

using startup::Notice;
using startup::SendOutcome;

// Plays the board for the tests: it counts opens and closes, keeps each write and fails on
// request. The fail limits are compared with running counts, so a test that sets `closes` to 0 or
// clears `writes` also restarts the matching limit.
class FakeBoard : public startup::Board {
public:
  bool Open() override {
    ++opens;
    // `opens` is already raised here, so with `failOpens` = 1 the first call gives 1 > 1, a
    // failure, and the second 2 > 1, a success. `Close` counts the same way.
    return opens > failOpens;
  }
  bool Write(const startup::RegisterWrite &w) override {
    // The lock covers the recording alone. The tests read `writes` without it, so they must do so
    // after the send has reported or its thread was joined.
    std::lock_guard lock(mutex);
    writes.push_back({w.slave, w.address, w.wordAddress, {w.data.begin(), w.data.end()}});
    // The refused write is recorded first, so it counts in `writes.size()`. With `failWrite` = 2
    // the second entry fails; 0 never matches, because the size is at least 1 by now.
    return writes.size() != static_cast<std::size_t>(failWrite);
  }
  bool Close() override {
    ++closes;
    return closes > failCloses;
  }

  struct Written {
    std::uint8_t slave;
    std::uint32_t address;
    bool wordAddress;
    std::vector<std::uint8_t> data;
    bool operator==(const Written &) const = default;
  };
  std::mutex mutex;
  std::vector<Written> writes;
  int opens = 0, closes = 0;
  int failOpens = 0, failCloses = 0, failWrite = 0;
};

// Records the waits; with `block`, waits until interrupted, telling `entered` first.
class FakeSleeper : public startup::Sleeper {
public:
  // No time passes here: the call notes the length and returns at once, unless `block` is set.
  // False means interrupted, and the flag stays set until `Reset`.
  bool SleepFor(std::chrono::milliseconds d) override {
    std::unique_lock lock(mutex_);
    waits.push_back(d.count());
    if (block) {
      // A promise takes one value, so with `block` set a sleeper serves a single wait; a second
      // would throw. The mutex is held until the wait below releases it, so an `Interrupt` from a
      // test woken here can't slip in between.
      entered.set_value();
      wake_.wait(lock, [this] { return interrupted_; });
    }
    return !interrupted_;
  }
  void Interrupt() override {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    wake_.notify_all();
  }
  void Reset() override {
    std::lock_guard lock(mutex_);
    interrupted_ = false;
  }

  std::vector<long long> waits;
  bool block = false;
  std::promise<void> entered;

private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool interrupted_ = false;
};

// GoogleTest builds a new fixture object for each test, so the counters, the fail limits and the
// stop flag start afresh, while several sends within one test share them.
class StartupSender : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test name keep the folders apart when several tests run at the same
    // time.
    dir_ = fs::temp_directory_path() / ("zor-startup-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Each call overwrites the same `camera.txt`, so an earlier path then names the new text.
  std::string File(const std::string &text) {
    const std::string path = (dir_ / "camera.txt").string();
    // Binary mode keeps CR and LF just as the test wrote them. The temporary stream closes at the
    // end of this statement, so the text is on disk before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  startup::SendResult Send(const std::string &path, const std::string &slave = "36",
                           startup::SenderConfig config = {}) {
    return startup::SendStartupFile({path, slave, false}, config, board_, sleeper_, stop_);
  }

  fs::path dir_;
  FakeBoard board_;
  FakeSleeper sleeper_;
  std::atomic<bool> stop_{false};
};

TEST_F(StartupSender, SendsTheFileWithTheFieldsSlaveAndWidth) {
  // The field gives slave 0x36 once its blanks are trimmed, and `SLAVE 20` replaces it for the
  // lines after it. That is why the two expected writes differ in slave.
  const auto path = File("# camera\r\n30 0A 1B\r\nWT 10\r\nSLAVE 20\r\n0300 05\r\n");
  const auto result = startup::SendStartupFile({path, " 36\t", true}, {}, board_, sleeper_, stop_);
  EXPECT_EQ(result.outcome, SendOutcome::Completed);
  EXPECT_TRUE(result.Notices().empty());
  EXPECT_EQ(board_.writes,
            (std::vector<FakeBoard::Written>{{0x36, 0x30, true, {0x0A, 0x1B}}, {0x20, 0x300, true, {0x05}}}));
  // The number after `WT` is hexadecimal: 10 is 16 milliseconds.
  EXPECT_EQ(sleeper_.waits, std::vector<long long>{16});
  EXPECT_EQ(board_.opens, 1);
  EXPECT_EQ(board_.closes, 1);
}

TEST_F(StartupSender, SendsAFileWithLfLineEnds) {
  // The last line has no line end and must still be sent.
  const auto path = File("# camera\n30 0A 1B\nWT 10\n31 02");
  const auto result = Send(path);
  EXPECT_EQ(result.outcome, SendOutcome::Completed);
  EXPECT_TRUE(result.Notices().empty());
  EXPECT_EQ(board_.writes, (std::vector<FakeBoard::Written>{{0x36, 0x30, false, {0x0A, 0x1B}},
                                                            {0x36, 0x31, false, {0x02}}}));
  EXPECT_EQ(sleeper_.waits, std::vector<long long>{16});
}

TEST_F(StartupSender, ABoardThatDoesNotOpenIsReportedOnceAndNotClosed) {
  board_.failOpens = 1;
  const auto result = Send(File("30 01"));
  EXPECT_EQ(result.outcome, SendOutcome::BoardNotFound);
  EXPECT_EQ(result.Notices(), (std::vector<Notice>{{startup::kMsgBoardNotFound, ""}}));
  EXPECT_EQ(board_.closes, 0);
}

TEST_F(StartupSender, EndingsBeforeTheFileRunsCloseTheBoard) {
  struct Case {
    std::string slave;
    bool fileExists;
    std::string text;
    SendOutcome outcome;
    int message;
  };
  const Case cases[] = {
      {"", true, "30 01", SendOutcome::EmptySlave, 10000},
      {" \t ", true, "30 01", SendOutcome::EmptySlave, 10000},
      {"3G", true, "30 01", SendOutcome::InvalidSlave, 10004},
      {"80", true, "30 01", SendOutcome::InvalidSlave, 10004},
      {"3 6", true, "30 01", SendOutcome::InvalidSlave, 10004},
      {"36", false, "", SendOutcome::FileOpenFailed, 12005},
      {"36", true, "", SendOutcome::FileEmpty, 12006},
      // A file of comments alone, or one whose lines end in CR alone, would otherwise do nothing
      // without a word.
      {"36", true, "# camera\r\n; remark\r\n", SendOutcome::NothingRecognised, 12006},
      {"36", true, "# camera\r30 01\r", SendOutcome::NothingRecognised, 12006},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("slave '" + c.slave + "', text '" + c.text + "'");
    // The count restarts for each case, so the check below sees this send's close alone. `writes`
    // is never cleared, so the one check after the loop covers all the cases.
    board_.closes = 0;
    const auto path = c.fileExists ? File(c.text) : (dir_ / "missing.txt").string();
    const auto result = Send(path, c.slave);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.Notices(), (std::vector<Notice>{{c.message, ""}}));
    EXPECT_EQ(board_.closes, 1);
  }
  EXPECT_TRUE(board_.writes.empty());
}

TEST_F(StartupSender, AFolderIsNoFile) {
  // A folder's path exists, so a test for existence alone would let it through; it must end like a
  // missing file.
  EXPECT_EQ(Send(dir_.string()).outcome, SendOutcome::FileOpenFailed);
}

TEST_F(StartupSender, ALineFailureNamesTheLineThenTheSendError) {
  const auto bad = Send(File("30 01\r\n31 0G ; typo\r\n32 03"));
  EXPECT_EQ(bad.outcome, SendOutcome::LineFailed);
  EXPECT_EQ(
      bad.Notices(),
      (std::vector<Notice>{{0, "Line 2: 31 0G ; typo\n\"0G\" is neither a keyword nor a hexadecimal number."},
                           {startup::kMsgSendError, ""}}));

  board_.failWrite = 2;  // the second write of this send
  board_.writes.clear();
  const auto failed = Send(File("30 01\r\n31 02\r\n32 03"));
  EXPECT_EQ(failed.run.status, startup::RunStatus::WriteFailed);
  EXPECT_EQ(failed.Notices(), (std::vector<Notice>{{0, "Line 2: 31 02\nThe register write failed."},
                                                   {startup::kMsgSendError, ""}}));
  EXPECT_EQ(board_.writes.size(), 2u);
  // `closes` runs on through this test: one for the send with the typing error and one for the
  // failed write.
  EXPECT_EQ(board_.closes, 2);

  // A wait of 40 seconds is no bad line: it is waited, and the lines after it are sent.
  board_.writes.clear();
  board_.failWrite = 0;
  const auto waited = Send(File("30 01\r\nWT 9C40\r\n31 02"));
  EXPECT_EQ(waited.outcome, SendOutcome::Completed);
  EXPECT_TRUE(waited.Notices().empty());
  // 9C40 is hexadecimal for 40000. The two sends before this one had no `WT` line, so theirs is
  // the only wait recorded.
  EXPECT_EQ(sleeper_.waits, (std::vector<long long>{40000}));
  EXPECT_EQ(board_.writes.size(), 2u);
  EXPECT_EQ(board_.closes, 3);
}

TEST_F(StartupSender, ALongFailedLineIsShownCutAndItsReasonAfterIt) {
  // 10 MB with CR-only line ends: one line, far too long.
  std::string text;
  while (text.size() < 10'000'000) text += "30 01\r";
  const auto result = Send(File(text), "36", {startup::kModuleToolFormat, 2});
  ASSERT_EQ(result.outcome, SendOutcome::LineFailed);
  // The first 160 characters, the CRs as blanks, then why.
  std::string line;
  while (line.size() < 160) line += "30 01 ";
  // Six characters repeat, so 160 of them are 26 whole groups (156) and then "30 0". The loop
  // above overshoots to 162, and `substr` cuts the rest.
  EXPECT_EQ(
      result.Notices().front().text,
      "Line 1: " + line.substr(0, 160) +
          "...\nThe line is longer than 2559 characters. A CR without an LF after it does not end a line.");
  EXPECT_TRUE(board_.writes.empty());
}

TEST_F(StartupSender, AFailedCloseIsReportedAfterTheSend) {
  // One failure is enough here, as the default settings close once: 1 > 1 is false. The outcome
  // stays `Completed`, and the failed close is told apart in `closeFailed`.
  board_.failCloses = 1;
  auto result = Send(File("30 01"));
  EXPECT_EQ(result.outcome, SendOutcome::Completed);
  EXPECT_TRUE(result.closeFailed);
  EXPECT_EQ(result.Notices(), (std::vector<Notice>{{startup::kMsgBoardNotFound, ""}}));

  // DRUUpdater tries once more.
  board_.closes = 0;
  // The 2 is the number of close attempts. The first fails (1 > 1), the second succeeds (2 > 1),
  // so nothing is left to report.
  result = Send(File("30 01"), "36", {startup::kModuleToolFormat, 2});
  EXPECT_FALSE(result.closeFailed);
  EXPECT_EQ(board_.closes, 2);

  board_.closes = 0;
  // Five is more than the two attempts, so the close fails for good. Its message must come after
  // those of the failed line and not replace them.
  board_.failCloses = 5;
  result = Send(File("30 ZZ"), "36", {startup::kModuleToolFormat, 2});
  EXPECT_EQ(result.Notices(),
            (std::vector<Notice>{{0, "Line 1: 30 ZZ\n\"ZZ\" is neither a keyword nor a hexadecimal number."},
                                 {startup::kMsgSendError, ""},
                                 {startup::kMsgBoardNotFound, ""}}));
}

TEST_F(StartupSender, ReportsProgressWhenThePercentageChanges) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "30 01\r\n";
  std::vector<std::pair<int, int>> progress;
  startup::SendStartupFile({File(text), "36", false}, {}, board_, sleeper_, stop_,
                           [&](int line, int count) { progress.emplace_back(line, count); });
  // Ten lines make one percent, so the 1000 lines give one call for each value from 0 to 100 and
  // not one per line.
  EXPECT_EQ(progress.size(), 101u);  // 0 % after line 1 .. 100 % after line 1000
  EXPECT_EQ(progress.front(), std::make_pair(1, 1000));
  EXPECT_EQ(progress.back(), std::make_pair(1000, 1000));
}

TEST_F(StartupSender, ThreadReportsOnceAndTakesTheNextSendFromItsReport) {
  startup::Sender sender(board_, sleeper_);
  // A promise takes one value, so a second report of the same send would throw instead of passing
  // unseen.
  std::promise<startup::SendResult> first;
  ASSERT_TRUE(sender.Start({File("30 01\r\n31 02"), "36", false},
                           {{}, [&](const startup::SendResult &r) { first.set_value(r); }}));
  const auto result = first.get_future().get();
  EXPECT_EQ(result.outcome, SendOutcome::Completed);
  EXPECT_EQ(result.run.writes, 2);

  // The report may be handed on and answered with the next send before its thread has ended.
  std::promise<void> second;
  EXPECT_TRUE(sender.Start({File("32 03"), "36", false},
                           {{}, [&](const startup::SendResult &) { second.set_value(); }}));
  second.get_future().get();
  // The callbacks refer to `first` and `second`, which are declared after `sender` and so
  // destroyed before it. Joining here makes sure the thread is done with them.
  sender.Join();
  EXPECT_FALSE(sender.Running());
  EXPECT_EQ(board_.writes.size(), 3u);
}

TEST_F(StartupSender, StopEndsAWaitAndStillClosesTheBoard) {
  sleeper_.block = true;
  startup::Sender sender(board_, sleeper_);
  std::promise<startup::SendResult> done;
  // A wait of 40 seconds, longer than the compiled form allows.
  ASSERT_TRUE(sender.Start({File("WT 9C40\r\n30 01"), "36", false},
                           {{}, [&](const startup::SendResult &r) { done.set_value(r); }}));
  // The limit turns a wait that never starts into a failed test instead of a hang. Once `entered`
  // is set, the thread sits in `SleepFor` and `waits` can be read without a race.
  ASSERT_EQ(sleeper_.entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(sleeper_.waits, (std::vector<long long>{40000}));
  EXPECT_TRUE(sender.Running());
  EXPECT_FALSE(sender.Start({File("30 01"), "36", false}, {}));  // one send at a time
  sender.Stop();
  const auto result = done.get_future().get();
  EXPECT_EQ(result.outcome, SendOutcome::Stopped);
  // A stop is no error: it has an outcome of its own but no message, and the line after the wait
  // is not sent.
  EXPECT_TRUE(result.Notices().empty());
  EXPECT_TRUE(board_.writes.empty());
  sender.Join();
  EXPECT_EQ(board_.closes, 1);
}

TEST_F(StartupSender, DestroyingTheSenderStopsTheSend) {
  sleeper_.block = true;
  // Declared outside the block because the callback writes to it while `sender` is being
  // destroyed. Reading it afterwards without a lock relies on the destructor having waited for the
  // thread.
  std::optional<startup::SendResult> result;
  {
    startup::Sender sender(board_, sleeper_);
    ASSERT_TRUE(sender.Start({File("WT 7FFF"), "36", false},
                             {{}, [&](const startup::SendResult &r) { result = r; }}));
    // Without this the destructor could run before the wait began, and the test would not show
    // that a wait in progress is ended.
    sleeper_.entered.get_future().get();
  }
  ASSERT_TRUE(result);
  EXPECT_EQ(result->outcome, SendOutcome::Stopped);
  EXPECT_EQ(board_.closes, 1);
}

TEST(SteadySleeper, InterruptEndsAWaitAndLaterOnesUntilReset) {
  startup::SteadySleeper sleeper;
  EXPECT_TRUE(sleeper.SleepFor(std::chrono::milliseconds(0)));
  // The new thread may reach `SleepFor` before or after `Interrupt`. Both orders must give false,
  // because an interrupt holds for later waits too.
  auto waiting = std::async(std::launch::async, [&] { return sleeper.SleepFor(std::chrono::hours(1)); });
  sleeper.Interrupt();
  EXPECT_FALSE(waiting.get());
  EXPECT_FALSE(sleeper.SleepFor(std::chrono::hours(1)));
  sleeper.Reset();
  EXPECT_TRUE(sleeper.SleepFor(std::chrono::milliseconds(1)));
}

// 7F is the highest address taken and 80 the first refused. Blanks, line ends and a 0x prefix are
// allowed around the digits; an empty field has a message of its own.
TEST(SlaveField, IsASevenBitHexAddress) {
  struct Case {
    const char *text;
    std::optional<std::uint8_t> slave;
    int message;
  };
  const Case cases[] = {
      {"36", 0x36, 0},
      {" 36\r\n", 0x36, 0},
      {"0x36", 0x36, 0},
      {"7f", 0x7F, 0},
      {"0", 0, 0},
      {"", std::nullopt, 10000},
      {"80", std::nullopt, 10004},
      {"ZZ", std::nullopt, 10004},
      {"1,2", std::nullopt, 10004},
      {"-1", std::nullopt, 10004},
  };
  for (const auto &c : cases) {
    // Starting at -1, a value no case expects, shows that the message is set on success too, to 0.
    int message = -1;
    EXPECT_EQ(startup::ParseSlaveText(c.text, message), c.slave) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
  }
}

}  // namespace
