// ZORctl's panel without a window: board list, reads and writes by hand, the real-time read, the
// send of a startup file, and the ini file.
#include "ctl/register_panel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "ctl/ctl_settings.h"
#include "ctl/ctl_strings.h"
#include "fake_zorusb20.h"
#include "platform/ini.h"

namespace fs = std::filesystem;

namespace {

using ctl::test::FakeZorUsb20;
using Events = std::vector<std::string>;

// Messages, timer and check box in one list, so that their order shows.
class Window : public CMessageBoxPort, public ctl::CRealTimeSwitch, public ctl::CFileChooser {
public:
  void ShowExclamation(const std::string &text) override { events.push_back("message " + text); }
  void StartTimer(std::chrono::milliseconds period) override {
    events.push_back("timer " + std::to_string(period.count()));
  }
  void StopTimer() override { events.push_back("timer off"); }
  void SetChecked(bool checked) override { events.push_back(checked ? "checked" : "unchecked"); }
  std::optional<std::string> ChooseFileToOpen(const std::string &title, const std::string &filter) override {
    // Only the title goes into the event list; the filter is kept apart so that the expected lists
    // stay short.
    events.push_back("choose " + title);
    lastFilter = filter;
    return file;
  }

  // Leaves the list empty, so each check sees just the events since the last one.
  Events Take() { return std::exchange(events, {}); }

  Events events;
  // No value stands for a chooser that was cancelled.
  std::optional<std::string> file;
  std::string lastFilter;
};

// Takes the expected text from the string table, so the tests check which message appears and not
// its wording.
std::string Message(unsigned id) { return "message " + ctl::String(id); }

class RegisterPanel : public ::testing::Test {
protected:
  // The ids must be in place before SetUp builds the board layer, whose constructor lists the
  // boards.
  RegisterPanel() { api_.boards = {0x00010000, 0x00020001}; }

  // The process id and the test name in the folder name keep tests that run at the same time out
  // of each other's files.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zorctl-panel-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    board_.emplace(api_);
    panel_.emplace(*board_, window_, window_, sleeper_);
    // Drops the "init" and "enum" entries of the start, so a test's log begins with its own calls.
    api_.ClearLog();
  }
  // The panel works on the board layer, so it has to go first.
  void TearDown() override {
    panel_.reset();
    board_.reset();
    fs::remove_all(dir_);
  }

  static ctl::PanelFields Fields(std::string slave, std::string sub, std::string value, std::string counts) {
    ctl::PanelFields f;
    f.slaveAddress = std::move(slave);
    f.subAddress = std::move(sub);
    f.writeValue = std::move(value);
    f.readCounts = std::move(counts);
    return f;
  }

  std::string File(const std::string &text) {
    const std::string path = (dir_ / "camera.txt").string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Runs a send to its end and hands the result back as the dialog does.
  startup::SendResult Send(const ctl::PanelFields &fields) {
    auto request = panel_->PrepareSend(fields, 0, window_);
    EXPECT_TRUE(request.has_value());
    // Without a request there is nothing to start, and a wait for the result would never end.
    if (!request) return {};
    std::promise<startup::SendResult> done;
    EXPECT_TRUE(panel_->StartSend(*request, [&](const startup::SendResult &r) { done.set_value(r); }));
    // Blocks until the send's callback has delivered. FinishSend then runs on the test's thread,
    // as it would on the dialog's.
    const startup::SendResult result = done.get_future().get();
    panel_->FinishSend(result);
    return result;
  }

  // One timer tick as the dialog runs it: the read's answer handed back to this thread.
  std::optional<std::string> Tick(const ctl::PanelFields &fields, int listIndex) {
    std::promise<ctl::RealTimeRead> answer;
    // A tick that is refused never calls back, so the function returns before it waits for an
    // answer.
    if (!panel_->RealTimeTick(fields, listIndex, [&](const ctl::RealTimeRead &r) { answer.set_value(r); }))
      return std::nullopt;
    const ctl::RealTimeRead read = answer.get_future().get();
    // The read's thread has answered; it is done once it has returned from `deliver`.
    while (panel_->RealTimeReadUnderWay()) std::this_thread::yield();
    return panel_->FinishRealTimeRead(read);
  }

  fs::path dir_;
  // The fake, the window and the sleeper are declared before the board and the panel that refer to
  // them, so they are destroyed after them.
  FakeZorUsb20 api_;
  Window window_;
  startup::SteadySleeper sleeper_;
  std::optional<CZorUsbControl> board_;
  std::optional<ctl::CRegisterPanel> panel_;
};

// An entry shows the upper half of the id in four digits: 0x00020001 becomes "0002", and the index
// in the lower half is left out. The "None" entry fills the list but cannot be selected.
TEST_F(RegisterPanel, TheBoardListShowsEachBoardsKindBitsOrNone) {
  EXPECT_EQ(panel_->BoardEntries(), (std::vector<std::string>{"0001", "0002"}));
  api_.boards.clear();
  panel_->Scan();
  EXPECT_EQ(panel_->BoardEntries(), (std::vector<std::string>{"None"}));
  EXPECT_FALSE(panel_->SelectChosenBoard(0));
  EXPECT_EQ(window_.Take(), (Events{Message(12004)}));
}

// List index 1 selects id 0x00020001, and slave 36 is hexadecimal, so the log shows it as 54.
// Register 0x32 was never set and the fake answers 0 for it, which gives the third byte.
TEST_F(RegisterPanel, AReadShowsTheBytesOfTheChosenBoard) {
  api_.registers[0x36][0x30] = 0x0A;
  api_.registers[0x36][0x31] = 0xBC;
  EXPECT_EQ(panel_->Read(Fields(" 36 ", "30", "", "3"), 1), "0A,BC,00");
  EXPECT_EQ(panel_->Bytes(), (std::vector<std::uint8_t>{0x0A, 0xBC, 0x00}));
  EXPECT_EQ(api_.Log(), (Events{"select 20001", "open 2", "i2cwrite 54", "i2cread 54 3", "close 2"}));
  EXPECT_TRUE(window_.Take().empty());
}

// If the timer were still running when a message appears, the next tick could raise the same
// message again a second later. The order of the three events is therefore part of the check.
TEST_F(RegisterPanel, EveryMessageOfAReadSwitchesTheRealTimeReadOffFirst) {
  struct Case {
    ctl::PanelFields fields;
    unsigned message;
    bool readsBoard;
  };
  const Case cases[] = {
      {Fields("", "30", "", "1"), 10000, false},   {Fields("3G", "30", "", "1"), 10004, false},
      {Fields("36", "", "", "1"), 10001, false},   {Fields("36", "3-0", "", "1"), 10005, false},
      {Fields("36", "30", "", "x"), 10007, false}, {Fields("36", "30", "", "-1"), 10003, false},
      {Fields("36", "30", "", "0"), 10003, false}, {Fields("36", "30", "", "1"), 10008, true},
  };
  for (const Case &c : cases) {
    // Just the last case has usable fields and needs the board to fail; the others have to be
    // refused before any bus traffic.
    api_.readCode = c.readsBoard ? ZORUSB20_RET_ERROR_I2C_NACK : 1;
    // The case before left the switch off, so it is turned on again for each one.
    ASSERT_TRUE(panel_->SwitchRealTime(true));
    window_.Take();
    api_.ClearLog();
    EXPECT_EQ(Tick(c.fields, 0), std::nullopt);
    EXPECT_EQ(window_.Take(), (Events{"timer off", "unchecked", Message(c.message)})) << c.message;
    EXPECT_FALSE(panel_->RealTimeOn());
    // A failed read leaves no bytes behind that could pass for its result.
    EXPECT_TRUE(panel_->Bytes().empty());
    const Events log = api_.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "i2cread 54 1"), c.readsBoard ? 1 : 0) << c.message;
  }
  // Off already: the message alone; and a tick while off reads nothing.
  EXPECT_EQ(panel_->Read(Fields("", "30", "", "1"), 0), std::nullopt);
  EXPECT_EQ(window_.Take(), (Events{Message(10000)}));
  api_.ClearLog();
  EXPECT_EQ(Tick(Fields("36", "30", "", "1"), 0), std::nullopt);
  EXPECT_TRUE(api_.Log().empty());
}

// Holds one real-time read back after it has its bytes, lets a read by hand finish meanwhile, and
// then delivers the old answer, which must not replace the newer one.
TEST_F(RegisterPanel, OneRealTimeReadAtATimeAndAReadByHandOvertakesIt) {
  api_.registers[0x36][0x30] = 0x0A;
  const auto fields = Fields("36", "30", "", "1");
  ASSERT_TRUE(panel_->SwitchRealTime(true));
  EXPECT_EQ(Tick(fields, 1), "0A");
  EXPECT_EQ(panel_->Bytes(), (std::vector<std::uint8_t>{0x0A}));

  // The first read has its bytes but has not reported yet.
  std::promise<void> release;
  std::promise<ctl::RealTimeRead> answer;
  ASSERT_TRUE(
      panel_->RealTimeTick(fields, 1, [&, go = release.get_future().share()](const ctl::RealTimeRead &r) {
        // Keeps the read under way until the test releases it. share() makes the captured future
        // copyable, and the lambda with it.
        go.wait();
        answer.set_value(r);
      }));
  EXPECT_TRUE(panel_->RealTimeReadUnderWay());
  // A tick that comes while a read is under way is dropped, not queued, so its callback must never
  // run.
  EXPECT_FALSE(
      panel_->RealTimeTick(fields, 1, [](const ctl::RealTimeRead &) { ADD_FAILURE() << "second read"; }));
  const auto reads = [&] {
    const Events log = api_.Log();
    return std::count(log.begin(), log.end(), "i2cread 54 1");
  };
  while (reads() < 2) std::this_thread::yield();
  // The fake logs a read and fills its buffer under one lock. Once the second read shows in the
  // log it already holds 0x0A, and this change can reach only the read by hand.
  api_.registers[0x36][0x30] = 0x0B;
  // The board is free again although the real-time read has not reported, so the read by hand
  // neither waits nor fails.
  EXPECT_EQ(panel_->Read(fields, 1), "0B");
  release.set_value();
  // This answer carries the older 0x0A. It yields nothing to show, and the bytes stay at 0x0B.
  EXPECT_EQ(panel_->FinishRealTimeRead(answer.get_future().get()), std::nullopt);
  EXPECT_EQ(panel_->Bytes(), (std::vector<std::uint8_t>{0x0B}));
  // The first tick, the held read and the read by hand make three; the refused tick did not reach
  // the board.
  EXPECT_EQ(reads(), 3);
  const Events log = api_.Log();
  // Each read selects its board anew instead of relying on the selection left by the one before.
  EXPECT_EQ(std::count(log.begin(), log.end(), "select 20001"), 3);
  // Dropping an outdated answer is not an error: no message appears and the timer goes on.
  EXPECT_EQ(window_.Take(), (Events{"timer 1000"}));
  EXPECT_TRUE(panel_->RealTimeOn());
}

// The result tells whether the real-time read is on afterwards, so switching it off answers false
// just as a refusal does. The refusal also clears the check box, which the user has already
// ticked.
TEST_F(RegisterPanel, TheRealTimeSwitchNeedsABoard) {
  EXPECT_TRUE(panel_->SwitchRealTime(true));
  EXPECT_FALSE(panel_->SwitchRealTime(false));
  EXPECT_EQ(window_.Take(), (Events{"timer 1000", "timer off"}));

  api_.boards.clear();
  panel_->Scan();
  EXPECT_FALSE(panel_->SwitchRealTime(true));
  EXPECT_EQ(window_.Take(), (Events{"timer off", "unchecked", Message(12004)}));
  // A read without boards cannot go on every second either.
  EXPECT_EQ(panel_->Read(Fields("36", "30", "", "1"), 0), std::nullopt);
  EXPECT_EQ(window_.Take(), (Events{Message(12004)}));
}

// In byte mode the sub address 1234 is cut to its low byte 0x34; with word addresses both bytes go
// out, high byte first. "NONE" sends the address with no data after it.
TEST_F(RegisterPanel, WritesSendTheValueListOrTheAddressAlone) {
  EXPECT_TRUE(panel_->Write(Fields("36", "1234", "12,3,ABC", ""), 0));
  auto f = Fields("36", "1234", "NONE", "");
  f.wordAddress = true;
  EXPECT_TRUE(panel_->Write(f, 0));
  EXPECT_EQ(api_.Writes(),
            (std::vector<FakeZorUsb20::Write>{{0x36, {0x34, 0x12, 0x03, 0xBC}, 0}, {0x36, {0x12, 0x34}, 0}}));
  EXPECT_TRUE(window_.Take().empty());
}

// A failed write does not come back every second as a real-time read would, so it shows its
// message and leaves the timer alone.
TEST_F(RegisterPanel, WriteMessagesLeaveTheRealTimeReadRunning) {
  struct Case {
    ctl::PanelFields fields;
    unsigned message;
  };
  const Case cases[] = {
      {Fields("", "30", "1", ""), 10000},     {Fields("G", "30", "1", ""), 10004},
      {Fields("36", "", "1", ""), 10001},     {Fields("36", "G", "1", ""), 10005},
      {Fields("36", "30", "", ""), 10002},    {Fields("36", "30", "1 2", ""), 10006},
      {Fields("36", "30", "1,G", ""), 10006}, {Fields("36", "30", "1", ""), 10009},
  };
  ASSERT_TRUE(panel_->SwitchRealTime(true));
  window_.Take();
  for (const Case &c : cases) {
    // The write fails only in the case for 10009; in the others the fields must be refused while
    // the board would have answered normally.
    api_.writeCode = c.message == 10009 ? ZORUSB20_RET_ERROR_WIN32 | 121 : 1;
    api_.ClearLog();
    EXPECT_FALSE(panel_->Write(c.fields, 0));
    // The list must hold the message and nothing else, so a "timer off" event would fail the test.
    EXPECT_EQ(window_.Take(), (Events{Message(c.message)}));
    // The fake records a write before it answers with the failure code, so the failed write still
    // counts as one.
    EXPECT_EQ(api_.Writes().size(), c.message == 10009 ? 1u : 0u);
  }
  EXPECT_TRUE(panel_->RealTimeOn());
}

// The file overrides the panel while it is sent: SLAVE 20 turns to device 0x20, logged as 32, and
// WORD makes 0300 a two-byte address. Before these lines the slave field and one-byte addresses
// apply.
TEST_F(RegisterPanel, ASendWritesTheFileAndPausesTheRealTimeRead) {
  auto fields = Fields("36", "", "", "");
  ASSERT_TRUE(panel_->SwitchRealTime(true));
  window_.Take();
  window_.file = File("30 0A 1B\r\nSLAVE 20\r\nWORD\r\n0300 05");
  api_.ClearLog();
  const auto result = Send(fields);
  EXPECT_EQ(result.outcome, startup::SendOutcome::Completed);
  // The timer stops only after the file has been chosen, and starts again once the send is over.
  EXPECT_EQ(window_.Take(), (Events{"choose ファイルを開く", "timer off", "timer 1000"}));
  EXPECT_EQ(window_.lastFilter, ctl::kOpenFileFilter);
  // Both writes share one open and one close, though they go to different slaves.
  EXPECT_EQ(api_.Log(), (Events{"select 10000", "open 2", "i2cwrite 54", "i2cwrite 32", "close 2"}));
  EXPECT_EQ(api_.Writes(),
            (std::vector<FakeZorUsb20::Write>{{0x36, {0x30, 0x0A, 0x1B}, 0}, {0x20, {0x03, 0x00, 0x05}, 0}}));
  EXPECT_FALSE(panel_->Sending());
}

TEST_F(RegisterPanel, NoReadReachesTheBoardWhileTheSenderHoldsIt) {
  window_.file = File("30 01");
  ASSERT_TRUE(panel_->SwitchRealTime(true));
  auto request = panel_->PrepareSend(Fields("36", "30", "1", "1"), 0, window_);
  ASSERT_TRUE(request);
  std::promise<startup::SendResult> done;
  ASSERT_TRUE(panel_->StartSend(*request, [&](const startup::SendResult &r) { done.set_value(r); }));
  // The result is handed back only further down, so the refusals that follow must hold even if the
  // sender's thread has already finished its work.
  EXPECT_TRUE(panel_->Sending());
  EXPECT_EQ(Tick(Fields("36", "30", "1", "1"), 0), std::nullopt);
  EXPECT_EQ(panel_->Read(Fields("36", "30", "1", "1"), 0), std::nullopt);
  EXPECT_FALSE(panel_->Write(Fields("36", "30", "1", "1"), 0));
  // The callback is empty, which works only because a refused start never calls it.
  EXPECT_FALSE(panel_->StartSend(*request, {}));
  const auto result = done.get_future().get();
  panel_->FinishSend(result);
  const Events log = api_.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "i2cread 54 1"), 0);
  // The one open belongs to the send; a refused read or write that still opened the board would
  // raise the count.
  EXPECT_EQ(std::count(log.begin(), log.end(), "open 2"), 1);
}

// The send error names the line it stopped at and why.
TEST_F(RegisterPanel, SendMessagesComeFromTheStringTable) {
  struct Case {
    std::string slave;
    std::string text;
    std::uint32_t openCode, writeCode, closeCode;
    Events messages;
  };
  const Case cases[] = {
      {"36", "30 01", ZORUSB20_RET_ERROR_OPEN, 1, 1, {Message(12004)}},
      {"", "30 01", 1, 1, 1, {Message(10000)}},
      {"3G", "30 01", 1, 1, 1, {Message(10004)}},
      {"36", "", 1, 1, 1, {Message(12006)}},
      {"36",
       "30 01\r\n31 02",
       1,
       ZORUSB20_RET_ERROR_WIN32 | 121,
       1,
       {Message(10010) + "\n\nLine 1: 30 01\nThe register write failed."}},
      {"36",
       "# camera\r\n30 XY",
       1,
       1,
       1,
       {Message(10010) + "\n\nLine 2: 30 XY\n\"XY\" is neither a keyword nor a hexadecimal number."}},
      {"36",
       "30 01\r\nSLAVE 80",
       1,
       1,
       1,
       {Message(10010) + "\n\nLine 2: SLAVE 80\nSLAVE 80 is not a 7-bit I2C address."}},
      {"36", "30 01", 1, 1, ZORUSB20_RET_ERROR_WIN32 | 1167, {Message(12004)}},
  };
  for (const Case &c : cases) {
    // All three codes are set in each round, so no failure carries over into the next case.
    api_.openCode = c.openCode;
    api_.writeCode = c.writeCode;
    api_.closeCode = c.closeCode;
    window_.file = File(c.text);
    Send(Fields(c.slave, "", "", ""));
    Events events = window_.Take();
    // Each case gets as far as the chooser, so the first event is always its entry. The real-time
    // read is off here, so no timer events mix with the messages.
    events.erase(events.begin());  // the file chooser
    EXPECT_EQ(events, c.messages) << c.text;
  }
}

// Cancelling the chooser is no error and shows no message. Without a board the refusal comes
// first, and the chooser does not open at all.
TEST_F(RegisterPanel, NoSendWithoutABoardOrAFile) {
  window_.file.reset();
  EXPECT_FALSE(panel_->PrepareSend(Fields("36", "", "", ""), 0, window_));
  EXPECT_EQ(window_.Take(), (Events{"choose ファイルを開く"}));
  api_.boards.clear();
  panel_->Scan();
  EXPECT_FALSE(panel_->PrepareSend(Fields("36", "", "", ""), 0, window_));
  EXPECT_EQ(window_.Take(), (Events{Message(12004)}));
}

TEST_F(RegisterPanel, TheIniFileKeepsTheFieldsAndCheckBoxes) {
  const CProfileFile ini = ctl::SettingsFile(dir_.string(), "ZORctl");
  EXPECT_EQ(ini.IniPath(), (dir_ / "ZORctl.ini").string());
  EXPECT_EQ(ini.Section(), "ZORctl");
  // The file does not exist yet; loading then gives empty texts and cleared boxes instead of
  // failing.
  const ctl::PanelFields empty = ctl::LoadSettings(ini);
  EXPECT_EQ(empty.slaveAddress, "");
  EXPECT_FALSE(empty.realTime || empty.wordAddress || empty.restart);

  auto fields = Fields("36", "300A", "12,3", "4");
  fields.realTime = true;
  fields.restart = true;
  ASSERT_TRUE(ctl::SaveSettings(ini, fields));
  const std::string file = ini.IniPath();
  // The keys are compared in the order they stand in the file, so a renamed or moved key fails
  // here.
  EXPECT_EQ(plat::ProfileKeyNames("ZORctl", file),
            (std::vector<std::string>{"SlaveAddress", "SubAddress", "Value", "ReadCounts", "RealTime",
                                      "WordAddress", "RestartConditionEnable"}));
  EXPECT_EQ(plat::ReadProfileString("ZORctl", "RealTime", "", file), "1");
  EXPECT_EQ(plat::ReadProfileString("ZORctl", "WordAddress", "", file), "0");
  const ctl::PanelFields back = ctl::LoadSettings(ini);
  EXPECT_EQ(back.slaveAddress, "36");
  EXPECT_EQ(back.subAddress, "300A");
  EXPECT_EQ(back.writeValue, "12,3");
  EXPECT_EQ(back.readCounts, "4");
  EXPECT_TRUE(back.realTime);
  EXPECT_FALSE(back.wordAddress);
  EXPECT_TRUE(back.restart);
}

// Only the value 1 ticks a box. A plain test for non-zero would also accept -1 and 2, and the two
// extremes of a 32-bit int are tried as well.
TEST_F(RegisterPanel, CheckBoxValuesOtherThanZeroAndOneReadAsUnchecked) {
  const CProfileFile ini = ctl::SettingsFile(dir_.string(), "ZORctl");
  const struct {
    const char *key;
    // The pointer to member lets one loop check each key against its own field.
    bool ctl::PanelFields::*member;
  } keys[] = {{"RealTime", &ctl::PanelFields::realTime},
              {"WordAddress", &ctl::PanelFields::wordAddress},
              {"RestartConditionEnable", &ctl::PanelFields::restart}};
  for (const auto &k : keys) {
    for (const char *value : {"-1", "2", "2147483647", "-2147483648"}) {
      ASSERT_TRUE(ini.WriteString(k.key, value));
      EXPECT_FALSE(ctl::LoadSettings(ini).*k.member) << k.key << "=" << value;
    }
    ASSERT_TRUE(ini.WriteString(k.key, "1"));
    EXPECT_TRUE(ctl::LoadSettings(ini).*k.member) << k.key;
    ASSERT_TRUE(ini.WriteString(k.key, "0"));
  }
  // The texts stay as typed: Read and Write refuse what they cannot use with their messages.
  ASSERT_TRUE(ini.WriteString("ReadCounts", "2147483647"));
  // Loading does not check the range: this count is far above the 253 that a read accepts, yet it
  // comes back unchanged.
  EXPECT_EQ(ctl::LoadSettings(ini).readCounts, "2147483647");
}

}  // namespace
