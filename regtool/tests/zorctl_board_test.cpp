// ZORctl on simulated boards through the board library: reads and writes by hand, the board's
// register image, startup files reaching the camera, and the camera monitor of another process
// working on the same board meanwhile.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "board_fixture.h"
#include "child.h"
#include "ctl/ctl_strings.h"
#include "ctl/register_panel.h"
#include "platform/usb_port.h"
#include "zorsim/server.h"

namespace fs = std::filesystem;

namespace zorusb::test {
namespace {

constexpr std::uint8_t kSensor = 0x3C;  // word register addresses
constexpr std::uint8_t kEeprom = 0x50;  // byte register addresses

// Stands in for the tool's whole user interface: messages are recorded, the file choice is preset,
// and timer and check box calls do nothing. The real-time read therefore never starts here, and
// what a test sees comes from its own calls. StartTool hands the same object to the panel twice,
// and Send passes it once more as the file chooser.
class Window : public CMessageBoxPort, public ctl::CRealTimeSwitch, public ctl::CFileChooser {
public:
  void ShowExclamation(const std::string &text) override {
    std::lock_guard lock(mutex_);
    messages.push_back(text);
  }
  void StartTimer(std::chrono::milliseconds) override {}
  void StopTimer() override {}
  void SetChecked(bool) override {}
  std::optional<std::string> ChooseFileToOpen(const std::string &, const std::string &) override {
    return file;
  }
  // Hands over the recorded messages and leaves the list empty, so an expectation covers just what
  // was shown since the previous Take.
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(messages, {});
  }

  // What the chooser answers. Send sets it before it prepares a request; while it is empty, the
  // chooser answers with no file.
  std::optional<std::string> file;

private:
  std::mutex mutex_;
  std::vector<std::string> messages;
};

// Builds the panel's input as the text a user would type. Addresses and values are hexadecimal:
// "50" reaches device 0x50 and "20" register 0x20. The restart flag is not set here, so a test
// that needs it sets it on the result.
ctl::PanelFields Fields(std::string slave, std::string sub, std::string value, std::string counts,
                        bool wordAddress) {
  ctl::PanelFields f;
  f.slaveAddress = std::move(slave);
  f.subAddress = std::move(sub);
  f.writeValue = std::move(value);
  f.readCounts = std::move(counts);
  f.wordAddress = wordAddress;
  return f;
}

// ZORctl's board layer and panel on the library, started after the test's boards are in place.
class RegisterTool : public BoardTest {
protected:
  // Prepares the directory for startup files but does not start the tool, so a test can first add
  // the boards it wants and then call StartTool.
  void SetUp() override {
    BoardTest::SetUp();
    dir_ = runtimeDir_ + "/files";
    fs::create_directories(dir_);
  }
  // Takes things down in the reverse order of their use: the panel works on control_, and both
  // work on boards that the base fixture looks after.
  void TearDown() override {
    panel_.reset();
    control_.reset();
    BoardTest::TearDown();
  }
  void StartTool() {
    // control_ has to exist first, because the panel is built from a reference to it.
    control_.emplace(library_);
    panel_.emplace(*control_, window_, window_, sleeper_);
  }
  // Looks into the simulated device itself rather than through the tool, so a write is checked
  // without relying on the tool's own read. The device must exist on the board, as the result of
  // Device is dereferenced.
  std::uint8_t CameraRegister(std::uint8_t device, std::uint16_t reg) {
    return board_->WithI2c([&](zorsim::I2cMaster &m) { return m.Device(device)->Register(reg); });
  }
  std::string File(const std::string &text) {
    const std::string path = dir_ + "/camera.txt";
    // Binary mode keeps the CR LF pairs as the test wrote them. The temporary stream closes at the
    // end of the statement, so the file is complete before its path is returned. A later call
    // overwrites the same file.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Runs a whole send as one blocking call: the request is prepared from the fields and the chosen
  // file, the send is started, and the promise set by its callback lets the test wait for the
  // result. The callback does nothing else, so FinishSend runs on the test's own thread, and a
  // failed send's message can be taken once Send has returned.
  startup::SendResult Send(const ctl::PanelFields &fields, const std::string &text) {
    window_.file = File(text);
    auto request = panel_->PrepareSend(fields, 0, window_);
    EXPECT_TRUE(request.has_value());
    // EXPECT_TRUE does not leave the function, so this return keeps an empty request from being
    // dereferenced below.
    if (!request) return {};
    std::promise<startup::SendResult> done;
    EXPECT_TRUE(panel_->StartSend(*request, [&](const startup::SendResult &r) { done.set_value(r); }));
    const startup::SendResult result = done.get_future().get();
    panel_->FinishSend(result);
    return result;
  }

  std::string dir_;
  std::shared_ptr<zorsim::Board> board_;
  Window window_;
  startup::SteadySleeper sleeper_;
  CZorUsb20Library library_;
  // Both are optional so that StartTool can build them late and TearDown can end them before the
  // base fixture's clean-up.
  std::optional<CZorUsbControl> control_;
  std::optional<ctl::CRegisterPanel> panel_;
};

TEST_F(RegisterTool, ReadByHandShowsTheCameraRegisters) {
  board_ = AddBoard("parallel2");
  StartTool();
  ASSERT_EQ(panel_->BoardEntries().size(), 1u);
  struct Case {
    ctl::PanelFields fields;
    bool restart;
    std::string shown;
  };
  // The slave address is accepted with or without 0x and in either case. The second case repeats
  // the first with a repeated start and one more byte, so it must show the same 56,40 followed by
  // the next register, 00.
  const Case cases[] = {
      {Fields("3C", "300A", "", "2", true), false, "56,40"},
      {Fields("0x3c", "300A", "", "3", true), true, "56,40,00"},
      {Fields("50", "0", "", "2", false), false, "5A,A5"},
      {Fields("8", "0", "", "1", false), false, "40"},  // the register image's control register
  };
  for (const Case &c : cases) {
    ctl::PanelFields fields = c.fields;
    fields.restart = c.restart;
    EXPECT_EQ(panel_->Read(fields, 0), c.shown) << c.shown;
  }
  EXPECT_TRUE(window_.Take().empty());
  // A read opens the board for its own duration, so nothing is held between reads and another
  // program can use the board.
  EXPECT_FALSE(control_->Held());
}

TEST_F(RegisterTool, WritesByHandReachTheCamera) {
  board_ = AddBoard("parallel2");
  StartTool();
  // One write fills consecutive registers from 0x1234 on. A value of one digit is taken as it is,
  // 3 as 0x03, and a longer one keeps its low eight bits, ABC becoming 0xBC.
  ASSERT_TRUE(panel_->Write(Fields("3C", "1234", "12,3,ABC", "", true), 0));
  EXPECT_EQ(CameraRegister(kSensor, 0x1234), 0x12);
  EXPECT_EQ(CameraRegister(kSensor, 0x1235), 0x03);
  EXPECT_EQ(CameraRegister(kSensor, 0x1236), 0xBC);
  ASSERT_TRUE(panel_->Write(Fields("50", "20", "7F", "", false), 0));
  EXPECT_EQ(panel_->Read(Fields("50", "20", "", "1", false), 0), "7F");
  // "none" moves the device's register pointer only.
  ASSERT_TRUE(panel_->Write(Fields("50", "21", "none", "", false), 0));
  // The pointer is taken from the device itself, because a read through the tool would send a
  // register address and move it.
  EXPECT_EQ(board_->WithI2c([](zorsim::I2cMaster &m) { return m.Device(kEeprom)->Pointer(); }), 0x21);
  EXPECT_TRUE(window_.Take().empty());
}

TEST_F(RegisterTool, AnAbsentCameraIsAReadErrorAndLeavesTheBoardFree) {
  board_ = AddBoard("parallel2");
  StartTool();
  // No device answers at 0x20. The failure comes back as nullopt, distinct from any text, and its
  // message arrives through the window.
  EXPECT_EQ(panel_->Read(Fields("20", "0", "", "1", false), 0), std::nullopt);
  EXPECT_EQ(window_.Take(), std::vector<std::string>{ctl::String(ctl::kI2CReadError)});
  EXPECT_FALSE(control_->Held());
  EXPECT_EQ(panel_->Read(Fields("50", "0", "", "1", false), 0), "5A");
}

TEST_F(RegisterTool, AStartupFileReachesTheCamerasRegisters) {
  board_ = AddBoard("parallel2");
  StartTool();
  // The fields give the starting state, device 0x50 with byte addresses, and the file changes it
  // on the way with SLAVE and WORD. On a register line the first number is the address and the
  // rest go to consecutive registers, so 01 02 03 land in 0x10 to 0x12. After UNIT 10 numbers are
  // decimal: 12289 is 0x3001 and 17 is 0x11.
  const auto result = Send(Fields("50", "", "", "", false),
                           "# sensor set-up\r\n"
                           "10 01 02 03\r\n"
                           "SLAVE 3C\r\nWORD\r\n"
                           "3000 0A ; a remark\r\n"
                           "WT 1\r\n"
                           "UNIT 10\r\n"
                           "12289 255 17");  // 0x3001: 0xFF, 0x11, without CR LF at the end
  EXPECT_EQ(result.outcome, startup::SendOutcome::Completed);
  // Three register lines count as three writes, however many bytes they carry; the remark, SLAVE,
  // WORD, WT and UNIT lines do not count.
  EXPECT_EQ(result.run.writes, 3);
  EXPECT_EQ(CameraRegister(kEeprom, 0x10), 0x01);
  EXPECT_EQ(CameraRegister(kEeprom, 0x12), 0x03);
  EXPECT_EQ(CameraRegister(kSensor, 0x3000), 0x0A);
  EXPECT_EQ(CameraRegister(kSensor, 0x3001), 0xFF);
  EXPECT_EQ(CameraRegister(kSensor, 0x3002), 0x11);
  EXPECT_TRUE(window_.Take().empty());
  EXPECT_FALSE(control_->Held());
}

TEST_F(RegisterTool, ABoardLostDuringASendStopsItWithTheSendError) {
  board_ = AddBoard("parallel2");
  StartTool();
  std::string text;
  // The value on a line equals its index, from "10 00" to "10 09", so the text of the line that
  // fails can be worked out from the number of writes done. Ten lines at most, or the value would
  // need a third digit.
  for (int i = 0; i < 10; ++i) text += "10 0" + std::to_string(i) + "\r\n";
  // A full send first shows that the file itself is good, so the later failure can come from the
  // lost board alone.
  ASSERT_EQ(Send(Fields("50", "", "", "", false), text).outcome, startup::SendOutcome::Completed);
  // Now the board goes after the open and a few lines (a line takes eight commands).
  board_->Inject(*zorsim::ParseFault("unplug-after:40"));
  const auto result = Send(Fields("50", "", "", "", false), text);
  EXPECT_EQ(result.outcome, startup::SendOutcome::LineFailed);
  EXPECT_GT(result.run.writes, 0);
  EXPECT_LT(result.run.writes, 10);
  const std::string failedLine = "10 0" + std::to_string(result.run.writes);
  EXPECT_EQ(window_.Take(), std::vector<std::string>{ctl::String(ctl::kStartupSendError) + "\n\nLine " +
                                                     std::to_string(result.run.writes + 1) + ": " +
                                                     failedLine + "\nThe register write failed."});
  EXPECT_FALSE(control_->Held());

  // Gone for good: the next send does not get the board open.
  EXPECT_EQ(Send(Fields("50", "", "", "", false), text).outcome, startup::SendOutcome::BoardNotFound);
  EXPECT_EQ(window_.Take(), std::vector<std::string>{ctl::String(ctl::kBoardNotFound)});
}

// The test process is ZORctl; a child process monitors the same board as ZORMon does. The board is
// served on a socket for the child and reached in-process by the test, or, with `brokered_`, the
// board is shared by the board broker as a real board is, and both processes reach it through it.
class MonitorAndRegisterTool : public RegisterTool {
protected:
  void SetUp() override {
    RegisterTool::SetUp();
    zorsim::BoardProfile profile = Profile("parallel2");
    // Small frames at a high rate keep the test short: at 500 frames a second, ten frames take
    // about 20 ms.
    profile.width = 64;
    profile.height = 16;
    profile.frameRate = 500;
    board_ = std::make_shared<zorsim::Board>(profile);
    sim_->Add(board_);
    const std::string simDir = runtimeDir_ + "/sim";
    server_ = std::make_unique<zorsim::SocketServer>(simDir);
    // The board is served and the environment set before StartMonitor at the end of this function,
    // because a child process takes over its environment when it starts.
    ASSERT_EQ(server_->Serve(board_, "cap0"), plat::kErrorSuccess);
    ::setenv("ZOR_SIM_DIR", simDir.c_str(), 1);
    ::setenv("ZOR_USB_BACKENDS", brokered_ ? "sim-brokered" : "sim", 1);
    if (brokered_) {
      // The test process must reach the board through the broker as well, so the backends of the
      // base fixture are replaced before StartTool makes the first use of them.
      backends_.reset();
      backends_.emplace(std::vector<std::shared_ptr<plat::usb::Backend>>{
          plat::usb::MakeBrokeredBackend(plat::usb::MakeSimulatorBackend(simDir), "sim:")});
    }
    StartTool();
    if (brokered_) {
      // The tool's first open starts the broker (a child of this process).
      ASSERT_EQ(panel_->Read(Fields("50", "0", "", "1", false), 0), "5A");
      // Kept so that tests can tell whether the same broker is still running or another one has
      // taken its place.
      broker_ = plat::usb::BrokerProcess();
      ASSERT_GT(broker_, 0);
    }
    StartMonitor();
  }
  // Clients end before what they depend on: first the monitor, then the broker, then the server
  // that offers the board. monitor_ can be null here, either because a test has already ended it
  // or because SetUp stopped early.
  void TearDown() override {
    if (monitor_) monitor_->Ask("exit", 5000);
    monitor_.reset();
    if (brokered_) StopBroker();
    server_.reset();
    ::unsetenv("ZOR_SIM_DIR");
    ::unsetenv("ZOR_USB_BACKENDS");
    RegisterTool::TearDown();
  }
  void StartMonitor() {
    // A Child from an earlier call is dropped by the assignment, so a test can call this again
    // after killing its monitor.
    monitor_ = std::make_unique<Child>(ZORCTL_TEST_MONITOR);
    ASSERT_TRUE(monitor_->Started());
  }

  // Waits until process `pid` has ended (for as long as a loaded machine may need).
  static bool Ended(pid_t pid) {
    // Up to 2000 looks 10 ms apart, about 20 seconds in all.
    for (int i = 0; i < 2000; ++i) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string pidText, name, state;
      // An unreadable stat entry means that the process is gone. State Z counts as ended too,
      // because a child that has exited but has not been waited for stays listed in /proc. The
      // name is read as one word, so this works for programs without a space in their name.
      if (!(stat >> pidText >> name >> state) || state == "Z") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void StopBroker() {
    // Asks again after each kill and goes on until no broker is reported. A broker that does not
    // end fails the assertion, which leaves the loop.
    for (pid_t pid = plat::usb::BrokerProcess(); pid > 0; pid = plat::usb::BrokerProcess()) {
      ::kill(pid, SIGTERM);
      ASSERT_TRUE(Ended(pid));
    }
  }

  // Frames reach the monitor while the tool reads and writes registers and sends a startup file.
  void BothWorkOnOneBoardAtOnce();

  // Read by SetUp and TearDown, so it must be set by then; the derived fixture does it in its
  // constructor, which runs before SetUp.
  bool brokered_ = false;
  pid_t broker_ = -1;
  std::unique_ptr<zorsim::SocketServer> server_;
  std::unique_ptr<Child> monitor_;
};

class BrokeredMonitorAndRegisterTool : public MonitorAndRegisterTool {
protected:
  BrokeredMonitorAndRegisterTool() { brokered_ = true; }
};

void MonitorAndRegisterTool::BothWorkOnOneBoardAtOnce() {
  ASSERT_EQ(monitor_->Ask("start 64 16"), "1");
  // Each round the monitor takes frames while the register tool reads and writes.
  for (int round = 0; round < 5; ++round) {
    // Ask blocks until the monitor answers, so it runs on a thread of its own while this one works
    // on the registers.
    auto frames = std::async(std::launch::async, [&] { return monitor_->Ask("frames 10"); });
    for (int i = 0; i < 4; ++i) {
      char value[8];
      // The value counts from 00 up to 13 (round 4, i 3: 4 * 4 + 3 = 19), so it differs on every
      // pass and a stale register would show in the read that follows.
      std::snprintf(value, sizeof value, "%02X", round * 4 + i);
      ASSERT_TRUE(panel_->Write(Fields("3C", "4000", value, "", true), 0)) << value;
      ASSERT_EQ(panel_->Read(Fields("3C", "4000", "", "1", true), 0), value);
    }
    // Waiting here ends the round, so two requests to the monitor never overlap. The answer
    // repeats the number of frames and their size.
    ASSERT_EQ(frames.get(), "ok 10 64 16") << round;
  }
  // And while it sends a startup file.
  auto frames = std::async(std::launch::async, [&] { return monitor_->Ask("frames 10"); });
  const auto sent = Send(Fields("50", "", "", "", false), "30 01 02\r\nWT 2\r\n40 03\r\n");
  EXPECT_EQ(sent.outcome, startup::SendOutcome::Completed);
  EXPECT_EQ(frames.get(), "ok 10 64 16");
  EXPECT_EQ(monitor_->Ask("stop"), "1");
  EXPECT_EQ(CameraRegister(kEeprom, 0x31), 0x02);
  EXPECT_EQ(CameraRegister(kEeprom, 0x40), 0x03);
  EXPECT_TRUE(window_.Take().empty());
}

TEST_F(MonitorAndRegisterTool, BothWorkOnOneBoardAtOnce) { BothWorkOnOneBoardAtOnce(); }
TEST_F(BrokeredMonitorAndRegisterTool, BothWorkOnOneBoardAtOnce) { BothWorkOnOneBoardAtOnce(); }

TEST_F(MonitorAndRegisterTool, AFailedOpenLeavesTheOtherProcesssHoldAlone) {
  // The monitor takes the same kind of open that the tool needs for its registers.
  ASSERT_EQ(monitor_->Ask("open 2"), "1");
  // The second try must fail exactly as the first did: a failed open may neither release the
  // monitor's hold nor leave the tool believing that it holds the board.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(panel_->Read(Fields("50", "0", "", "1", false), 0), std::nullopt);
    EXPECT_EQ(control_->LastResult(), ZORUSB20_RET_ERROR_DOUBLE_OPEN);
    EXPECT_EQ(window_.Take(), std::vector<std::string>{ctl::String(ctl::kI2CReadError)});
  }
  const auto result = Send(Fields("50", "", "", "", false), "10 01\r\n");
  EXPECT_EQ(result.outcome, startup::SendOutcome::BoardNotFound);
  EXPECT_EQ(window_.Take(), std::vector<std::string>{ctl::String(ctl::kBoardNotFound)});
  EXPECT_EQ(monitor_->Ask("close 2"), "1");
  EXPECT_EQ(panel_->Read(Fields("50", "0", "", "1", false), 0), "5A");
}

// Lower case without leading zeros, the form in which the monitor reports an error code.
std::string Hex(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", code);
  return text;
}

constexpr std::uint32_t kUnplugged = ZORUSB20_RET_ERROR_WIN32 | plat::kErrorDeviceNotConnected;

TEST_F(BrokeredMonitorAndRegisterTool, AMonitorKilledMidTransferLeavesTheToolWorking) {
  ASSERT_EQ(monitor_->Ask("start 64 16"), "1");
  // Far more frames than can arrive in the time, so the request is certain to be pending when the
  // monitor is killed.
  auto frames = std::async(std::launch::async, [&] { return monitor_->Ask("frames 1000000"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well into its frames
  monitor_->Kill();
  // The killed monitor cannot answer, so the pending request ends with an empty string.
  EXPECT_EQ(frames.get(), "");
  for (int i = 0; i < 4; ++i) {
    // 0x40 to 0x43 have no letter digits, so the lower case of Hex still matches the text that the
    // panel shows.
    const std::string value = Hex(0x40 + i);
    ASSERT_TRUE(panel_->Write(Fields("3C", "4000", value, "", true), 0)) << value;
    ASSERT_EQ(panel_->Read(Fields("3C", "4000", "", "1", true), 0), value);
  }
  // A new monitor takes the kind that the killed one held.
  StartMonitor();
  EXPECT_EQ(monitor_->Ask("start 64 16"), "1");
  EXPECT_EQ(monitor_->Ask("frames 5"), "ok 5 64 16");
  EXPECT_EQ(monitor_->Ask("stop"), "1");
  // The broker outlived the client that was killed: it is the same process as in SetUp.
  EXPECT_EQ(plat::usb::BrokerProcess(), broker_);
  EXPECT_TRUE(window_.Take().empty());
}

TEST_F(BrokeredMonitorAndRegisterTool, AnUnpluggedBoardGivesBothTheUnplugCode) {
  ASSERT_EQ(monitor_->Ask("start 64 16"), "1");
  ASSERT_EQ(monitor_->Ask("frames 2"), "ok 2 64 16");
  // The register side holds the board open as the tool does during a send.
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_CONTROL), ZORUSB20_RET_NORMAL);
  unsigned char byte = 0;
  // Shows that this handle worked before the unplug, so the code returned after it comes from the
  // lost board.
  ASSERT_EQ(ZORUSB20_I2COneBlockRead(kEeprom, 1, 0, &byte), ZORUSB20_RET_NORMAL);
  board_->Inject(*zorsim::ParseFault("unplug"));
  EXPECT_EQ(monitor_->Ask("frames 1"), Hex(kUnplugged));
  EXPECT_EQ(ZORUSB20_I2COneBlockRead(kEeprom, 1, 0, &byte), kUnplugged);
  // Closing still succeeds without the board, so the hold can be given up normally.
  EXPECT_EQ(ZORUSB20_Close(ZORUSB20_KIND_CONTROL), ZORUSB20_RET_NORMAL);
  // A send that starts now finds no board.
  EXPECT_EQ(Send(Fields("50", "", "", "", false), "10 01\r\n").outcome, startup::SendOutcome::BoardNotFound);
}

TEST_F(BrokeredMonitorAndRegisterTool, AKilledBrokerFailsItsClientsAndTheNextOpenStartsANewOne) {
  ASSERT_EQ(monitor_->Ask("start 64 16"), "1");
  auto frames = std::async(std::launch::async, [&] { return monitor_->Ask("frames 1000000"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(::kill(broker_, SIGKILL), 0);
  // Waits for the broker's end before going on, so that BrokerProcess below cannot report the old
  // process.
  ASSERT_TRUE(Ended(broker_));
  EXPECT_EQ(frames.get(), Hex(kUnplugged));
  // The tool's next open starts another broker; the monitor starts again on it.
  EXPECT_EQ(panel_->Read(Fields("50", "0", "", "1", false), 0), "5A");
  const pid_t next = plat::usb::BrokerProcess();
  EXPECT_GT(next, 0);
  EXPECT_NE(next, broker_);
  EXPECT_EQ(monitor_->Ask("start 64 16"), "1");
  EXPECT_EQ(monitor_->Ask("frames 3"), "ok 3 64 16");
  EXPECT_EQ(monitor_->Ask("stop"), "1");
  EXPECT_TRUE(window_.Take().empty());
}

TEST_F(BrokeredMonitorAndRegisterTool, ASecondBrokerLeavesTheFirstWhichEndsAfterItsLastClient) {
  pid_t second = -1;
  // A non-const string, because posix_spawn takes its arguments as pointers to non-const
  // characters.
  std::string program = std::string(ZOR_BIN_DIR) + "/zorusbd";
  char *argv[] = {program.data(), nullptr};
  ASSERT_EQ(::posix_spawn(&second, program.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = -1;
  ASSERT_EQ(::waitpid(second, &status, 0), second);
  // The second broker exits with status 0: finding one already at work is a normal end, not an
  // error.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(plat::usb::BrokerProcess(), broker_);
  // Both programs leave; the broker follows a short while after.
  EXPECT_EQ(monitor_->Ask("exit"), "");
  monitor_.reset();
  panel_.reset();
  control_.reset();
  // Comes after the panel and the control are gone, as it ends the library they work through. With
  // the monitor gone too, the broker has no client left.
  ZORUSB20_End();
  EXPECT_TRUE(Ended(broker_));
  // A broker that ends by itself also removes its socket.
  EXPECT_FALSE(fs::exists(plat::usb::BrokerSocketPath()));
}

}  // namespace
}  // namespace zorusb::test
