// Monitoring runs on a simulated board: start, frames through the store, rates, time-out, stop, restart.
#include "live_monitor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "board_fixture.h"
#include "pix/picture_type.h"
#include "recording_boxes.h"
#include "zorsim/server.h"

namespace {

// Both the board control and the monitor get this port in AddCamera, so the waits they make
// through it cost no time. The tests' own waiting loops use the real steady clock instead.
class NoSleep final : public CSleepPort {
public:
  void Sleep(std::chrono::milliseconds) override {}
};

TEST(MonitorRules, BusWidthPictureTypeAndRawShift) {
  // The bus width depends on the model as well as the picture type: UYVY takes 8 bits on model 9
  // but 16 on model 6.
  EXPECT_EQ(CaptureBusBits(9, PT_RAW10), 16);
  EXPECT_EQ(CaptureBusBits(9, PT_RGB24), 16);
  EXPECT_EQ(CaptureBusBits(9, PT_UYVY), 8);
  EXPECT_EQ(CaptureBusBits(6, PT_RAW8), 8);
  EXPECT_EQ(CaptureBusBits(6, PT_UYVY), 16);
  // Model 9 turns RAW16, RAW20 and numbers that are no picture type, such as 99 and -1, into
  // RGB565, while model 6 keeps RAW16.
  EXPECT_EQ(CapturePictureType(9, PT_RAW16), std::uint32_t{PT_RGB565});
  EXPECT_EQ(CapturePictureType(9, PT_RAW20), std::uint32_t{PT_RGB565});
  EXPECT_EQ(CapturePictureType(6, PT_RAW16), PT_RAW16);
  EXPECT_EQ(CapturePictureType(9, 99), std::uint32_t{PT_RGB565});
  EXPECT_EQ(CapturePictureType(9, -1), std::uint32_t{PT_RGB565});
}

TEST(MonitorRules, AMipiBoardShowsItsDataTypeWhenThePictureTypeIsAParallelOne) {
  struct Case {
    std::uint32_t model;
    int pictureType, dataType, expected;
  };
  // Model 9 keeps its picture type whatever the data type says. On model 6 the types UYVY, YVYU,
  // UYVY_16BIT and RGB32 give way to the data type, so 0x2B gives RAW10 and the unlisted 0x99
  // falls back to RAW8. RAW12, YUY2, RGB565 and RAW16 stay even when the data type differs.
  const Case cases[] = {
      {9, PT_UYVY, 0x2B, PT_UYVY},     {9, PT_YVYU, 0x1E, PT_YVYU},     {6, PT_UYVY, 0x1E, PT_YUY2},
      {6, PT_UYVY, 0x2B, PT_RAW10},    {6, PT_YVYU, 0x24, PT_RGB24},    {6, PT_UYVY_16BIT, 0x2A, PT_RAW8},
      {6, PT_RGB32, 0x2F, PT_RAW20},   {6, PT_UYVY, 0x99, PT_RAW8},     {6, PT_RAW12, 0x1E, PT_RAW12},
      {6, PT_YUY2, 0x2B, PT_YUY2},     {6, PT_RGB565, 0x1E, PT_RGB565}, {6, PT_RAW16, 0x1E, PT_RAW16},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MonitorPictureType(c.model, c.pictureType, c.dataType), c.expected)
        << c.model << " " << c.pictureType << " " << c.dataType;
  // The shift leaves the top eight bits of a raw sample: 10 - 2 = 8 and 20 - 12 = 8. A second
  // argument of 1 turns it off for RAW20, and UYVY has none.
  EXPECT_EQ(RawDisplayShift(PT_RAW10, 0), 2);
  EXPECT_EQ(RawDisplayShift(PT_RAW20, 0), 12);
  EXPECT_EQ(RawDisplayShift(PT_RAW20, 1), 0);
  EXPECT_EQ(RawDisplayShift(PT_UYVY, 0), 0);
}

TEST(MonitorRules, CutOutZoomAndPaneTexts) {
  // An all-zero rectangle means the whole frame. Otherwise right and bottom are exclusive edges
  // that become a size: 740 - 100 = 640 and 530 - 50 = 480.
  EXPECT_EQ(MonitorCutOut({0, 0, 0, 0}, 1920, 1080), (CutOutRect{0, 0, 1920, 1080}));
  EXPECT_EQ(MonitorCutOut({100, 50, 740, 530}, 1920, 1080), (CutOutRect{100, 50, 640, 480}));
  // Each step doubles or halves the zoom, and at the limits of 64 and 1/16 the value comes back
  // unchanged.
  EXPECT_EQ(ZoomUp(32), 64);
  EXPECT_EQ(ZoomUp(64), 64);
  EXPECT_EQ(ZoomDown(0.125), 0.0625);
  EXPECT_EQ(ZoomDown(0.0625), 0.0625);
  // The trailing blanks matter: whole zooms fill four characters and fractions seven.
  EXPECT_EQ(ZoomText(64), "x64 ");
  EXPECT_EQ(ZoomText(1), "x1  ");
  EXPECT_EQ(ZoomText(0.0625), "x1/16  ");
  EXPECT_EQ(ZoomText(0.5), "x1/2   ");
  EXPECT_EQ(FrameSizeText(1920, 1080), "1920 x 1080 ");
  // Each rate fills at least five columns, the measured one padded on the left and the board's on
  // the right, so both texts here are 14 characters long.
  EXPECT_EQ(FrameRateText(0, 0), " 0.00/0.00 fps");
  EXPECT_EQ(FrameRateText(59.94, 60), "59.94/60.00fps");
}

TEST(MonitorRules, FrameIntervalsKeepTheLastSixteen) {
  CFrameIntervals intervals;
  EXPECT_EQ(intervals.Rate(), 0);
  // The first time stamp only sets the starting point. An interval needs two, so the list is still
  // empty.
  intervals.Record(1000);
  EXPECT_TRUE(intervals.Empty());
  // Forty stamps 20 ms apart, up to 1800, overfill the sixteen places; the rate is 1000 / 20 = 50.
  for (int i = 1; i <= 40; ++i) intervals.Record(1000 + i * 20);
  EXPECT_DOUBLE_EQ(intervals.Rate(), 50);
  intervals.Record(1000 + 40 * 20 + 20 + 16 * 40);  // one long gap among the sixteen
  // The new stamp is 2460, a gap of 660 ms after 1800. With the fifteen kept gaps of 20 ms that
  // makes 960 ms for 16 frames, about 16.67 per second. The rate is thus frames over total time,
  // not the mean of the single rates.
  EXPECT_DOUBLE_EQ(intervals.Rate(), 16.0 / (15 * 20 + 660) * 1000);
  intervals.Clear();
  EXPECT_EQ(intervals.Rate(), 0);
}

// Holds a monitor with its board control, settings and frame store. The monitor's clock is now_,
// which moves only when a test moves it, so rates and time-outs come out exact. A test must call
// AddCamera before it touches monitor_, board_ or settings_.
class LiveOnBoard : public zorusb::test::BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    // The process number keeps test processes that run at the same time out of each other's
    // settings.
    dir_ = std::filesystem::temp_directory_path() / ("zormon-live-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::remove(dir_ / "ZORMon.ini");
  }
  void TearDown() override {
    // Torn down in the reverse of the order AddCamera builds in: the monitor was constructed on
    // the board and the settings, so it must go before them.
    monitor_.reset();
    board_.reset();
    settings_.reset();
    std::filesystem::remove_all(dir_);
    BoardTest::TearDown();
  }
  // With withBoard false the monitor is built the same way but no board is added, for tests that
  // want none or serve one themselves.
  void AddCamera(int pictureType = PT_UYVY, bool withBoard = true) {
    zorsim::BoardProfile profile = zorusb::test::Profile("parallel");
    profile.width = 64;
    profile.height = 16;
    profile.frameRate = 1000;
    profile.pictureType = pictureType;
    if (withBoard) AddBoard(profile);
    settings_ = std::make_unique<CZOROptions>(dir_.string());
    settings_->PictureType = pictureType;
    // Empty means the whole camera, here 64 x 16, in place of the default cut-out of 2048 x 1536.
    settings_->CutOutSize = {};
    board_ = std::make_unique<CZorUsbControl>(library_, sleep_);
    monitor_ = std::make_unique<CLiveMonitor>(
        *board_, store_, *settings_, boxes_, [this] { return now_.load(); }, sleep_);
  }
  // The draw timer's work until `frames` frames were shown.
  int ShowFrames(int frames) {
    int shown = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The limit is in real time, because now_ stands still as long as no frame arrives.
    while (shown < frames && std::chrono::steady_clock::now() < deadline) {
      if (CFrameData *frame = store_.TakeForDisplay()) {
        EXPECT_EQ(frame->Width(), 64u);
        store_.ReleaseDisplayed();
        monitor_->RecordFrameShown();
        // Moves the clock 16 ms for each shown frame, so the measured rate is 1000 / 16 = 62.5
        // however fast the test really runs.
        now_ += 16;
        ++shown;
      }
      // Called on every pass, also without a frame: the capture thread fetches its next frame only
      // after a draw step, so skipping this would stall the loop.
      if (monitor_->AfterDraw().stop) {
        ADD_FAILURE() << "error: " << CZorUsbControl::ResultText(board_->LastResult());
        break;
      }
    }
    return shown;
  }

  // The argument is a total over all runs of this monitor, as the count goes on after a restart.
  // No draw step happens here, so wait for no more than one new frame per run.
  bool WaitForFrames(std::uint64_t frames) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (monitor_->FramesCaptured() < frames) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::filesystem::path dir_;
  CZorUsb20Library library_;
  NoSleep sleep_;
  RecordingBoxes boxes_;
  CFrameDataControl store_;
  std::atomic<std::int64_t> now_{100000};  // read on the capture thread
  std::unique_ptr<CZOROptions> settings_;
  std::unique_ptr<CZorUsbControl> board_;
  std::unique_ptr<CLiveMonitor> monitor_;
};

TEST_F(LiveOnBoard, WithoutABoardTheStartFailsWithItsMessage) {
  AddCamera(PT_UYVY, false);
  EXPECT_FALSE(monitor_->Start());
  EXPECT_FALSE(monitor_->Running());
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{kTextMonitorStartFailed});
}

TEST_F(LiveOnBoard, FramesReachTheStoreInOrderAndRatesShow) {
  AddCamera();
  ASSERT_TRUE(monitor_->Start()) << (boxes_.shown.empty() ? "" : boxes_.shown.front());
  EXPECT_EQ(monitor_->StartCutOut(), (CutOutRect{0, 0, 64, 16}));
  EXPECT_EQ(ShowFrames(20), 20);
  EXPECT_DOUBLE_EQ(monitor_->MeasuredRate(), 62.5);
  EXPECT_DOUBLE_EQ(monitor_->BoardFps(), 1000);
  StatusTick tick = monitor_->Status(64, 16, 2);
  EXPECT_FALSE(tick.stop);
  // The first tick after a start leaves pane 0 blank; the monitoring text comes with the next
  // tick.
  EXPECT_EQ(tick.panes, (std::array<std::string, 5>{"", "64 x 16 ", "62.50/1000.00fps", "x2  ", "GDI"}));
  tick = monitor_->Status(64, 16, 2);
  EXPECT_EQ(tick.panes[0], kTextMonitoring);
  monitor_->Stop();
  // The streamed front() is evaluated only when the check fails, and then the list has an entry.
  EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front();
  EXPECT_FALSE(monitor_->Running());

  // A second run on the same store and board.
  ASSERT_TRUE(monitor_->Start());
  EXPECT_EQ(ShowFrames(5), 5);
  monitor_->Stop();
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(LiveOnBoard, ACutOutLargerThanTheCameraStartsOnWhatOfItTheCameraHas) {
  struct Case {
    CZOROptions::Rect cut;
    CutOutRect started;
  };
  // The cut-out is clipped to the 64 x 16 camera: from (8, 4) there remain 64 - 8 = 56 by 16 - 4 =
  // 12. A left edge at 64 lies past the last column, 63, so nothing overlaps and the whole camera
  // is used.
  const Case cases[] = {
      {{0, 0, 65535, 1536}, {0, 0, 64, 16}},  // as an edited ini file can leave it
      {{0, 0, 2147483646, 2147483647}, {0, 0, 64, 16}},
      {{0, 0, 2048, 1536}, {0, 0, 64, 16}},  // the default
      {{8, 4, 65535, 16}, {8, 4, 56, 12}},
      {{64, 0, 128, 16}, {0, 0, 64, 16}},
  };
  AddCamera();
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.cut.left << "," << c.cut.top << "," << c.cut.right << ","
                                    << c.cut.bottom);
    settings_->CutOutSize = c.cut;
    ASSERT_TRUE(monitor_->Start()) << (boxes_.shown.empty() ? "" : boxes_.shown.front());
    EXPECT_EQ(monitor_->StartCutOut(), c.started);
    EXPECT_EQ(settings_->CutOutSize, c.cut) << "the setting stays for the next camera";
    CFrameData *frame = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((frame = store_.TakeForDisplay()) == nullptr && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Width(), static_cast<std::uint32_t>(c.started.width));
    store_.ReleaseDisplayed();
    monitor_->Stop();
    EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front();
  }
}

TEST_F(LiveOnBoard, StopAfterFrameEndsTheRunAtTheRequestedFrame) {
  AddCamera();
  ASSERT_TRUE(monitor_->Start());
  monitor_->SetStopAfterFrame(1);
  bool stopped = false;
  int shown = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // ShowFrames can't serve here, since it counts a stop as a failure.
  while (!stopped && std::chrono::steady_clock::now() < deadline) {
    if (store_.TakeForDisplay() != nullptr) {
      store_.ReleaseDisplayed();
      ++shown;
    }
    const DrawTick draw = monitor_->AfterDraw();
    if (draw.stop) {
      EXPECT_TRUE(draw.requestedFrameShown);
      stopped = true;
    }
  }
  ASSERT_TRUE(stopped);
  // The stop's last draw finds the requested frame if the tick's own draw came too early for it.
  if (store_.TakeForDisplay() != nullptr) {
    store_.ReleaseDisplayed();
    ++shown;
  }
  monitor_->Stop();
  // Each captured frame must have been shown once, with none left over in the store. The request
  // came after the start, so the number itself is only checked to be at least 1.
  EXPECT_EQ(static_cast<std::uint64_t>(shown), monitor_->FramesCaptured());
  EXPECT_GE(shown, 1);
}

TEST_F(LiveOnBoard, ASilentCameraTimesOutOnlyWithATimeOut) {
  AddCamera();
  settings_->MONTIMEOUT = 1;
  ASSERT_TRUE(monitor_->Start());
  // One frame arrives; no draw step follows, so the thread fetches no other.
  ASSERT_TRUE(WaitForFrames(1));
  // The limit of one second is exclusive: a silence of exactly 1000 ms still passes, and the
  // millisecond after it stops the run.
  now_ += 1000;
  EXPECT_FALSE(monitor_->Status(0, 0, 1).stop);
  now_ += 1;
  const StatusTick tick = monitor_->Status(0, 0, 1);
  EXPECT_TRUE(tick.stop);
  EXPECT_TRUE(tick.showMessage);
  monitor_->Stop();

  settings_->MONTIMEOUT = 0;
  settings_->STSERR_MSG = true;
  // Wait for the one frame the thread fetches, so that the silence below is certain.
  std::uint64_t before = monitor_->FramesCaptured();
  ASSERT_TRUE(monitor_->Start());
  ASSERT_TRUE(WaitForFrames(before + 1));
  // With a time-out of 0 even 100 seconds of silence stop nothing.
  now_ += 100000;
  const StatusTick quiet = monitor_->Status(0, 0, 1);
  EXPECT_FALSE(quiet.stop);
  EXPECT_FALSE(quiet.showMessage);
  monitor_->Stop();

  settings_->MONTIMEOUT = 1;
  before = monitor_->FramesCaptured();
  ASSERT_TRUE(monitor_->Start());
  ASSERT_TRUE(WaitForFrames(before + 1));
  now_ += 1001;
  // With STSERR_MSG on, the same time-out is reported in pane 0 and not in a message box.
  const StatusTick text = monitor_->Status(0, 0, 1);
  EXPECT_TRUE(text.stop);
  EXPECT_FALSE(text.showMessage);
  EXPECT_EQ(text.panes[0], kTextMonitorErrorStatus);
  monitor_->Stop();
}

}  // namespace

namespace {

// The board served on a socket as zorsim serves it, so that it can go away and come back as a new
// process's board would: stopped, then served again from scratch under the same name.
class LiveOnServedBoard : public LiveOnBoard {
protected:
  void SetUp() override {
    LiveOnBoard::SetUp();
    simDir_ = runtimeDir_ + "/sim";
    // Replaces the backends of the base fixture with a single one on simDir_, where Serve() puts
    // its sockets. Boards given to AddBoard play no part here, so these tests pass withBoard as
    // false.
    backends_.reset();
    backends_.emplace(std::vector<std::shared_ptr<plat::usb::Backend>>{plat::usb::MakeSimulatorBackend(simDir_)});
  }
  void TearDown() override {
    // The monitor goes before the server, so that capturing ends while its board is still there.
    monitor_.reset();
    server_.reset();
    LiveOnBoard::TearDown();
  }
  void Serve() {
    zorsim::BoardProfile profile = zorusb::test::Profile("parallel");
    profile.width = 64;
    profile.height = 16;
    profile.frameRate = 1000;
    // The new server is made before the assignment drops an old one, so reset server_ before
    // serving again. The ASSERT below leaves only this helper, not the calling test.
    server_ = std::make_unique<zorsim::SocketServer>(simDir_);
    ASSERT_EQ(server_->Serve(std::make_shared<zorsim::Board>(profile), "cap0"), plat::kErrorSuccess);
  }
  std::string simDir_;
  std::unique_ptr<zorsim::SocketServer> server_;
};

TEST_F(LiveOnServedBoard, ABoardStartedAfterTheMonitorIsFoundAtTheNextStart) {
  AddCamera(PT_UYVY, false);
  EXPECT_EQ(board_->GetBoardCount(), 0);
  EXPECT_FALSE(monitor_->Start());
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{kTextMonitorStartFailed});
  boxes_.shown.clear();

  Serve();
  // The same monitor and board control that failed above now succeed, so a start has to look for
  // boards anew.
  ASSERT_TRUE(monitor_->Start()) << (boxes_.shown.empty() ? "" : boxes_.shown.front());
  EXPECT_EQ(board_->GetBoardCount(), 1);
  EXPECT_EQ(ShowFrames(5), 5);
  monitor_->Stop();
  EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front();
}

TEST_F(LiveOnServedBoard, MonitoringResumesOnABoardThatWasLostAndCameBack) {
  Serve();
  AddCamera(PT_UYVY, false);
  ASSERT_TRUE(monitor_->Start()) << (boxes_.shown.empty() ? "" : boxes_.shown.front());
  EXPECT_EQ(ShowFrames(3), 3);

  // The simulator ends: the timers' ticks find the board gone. A frame the capture thread polled
  // just before still answers one status read from its header, so the loss shows at the fetch of
  // that frame or at a later tick, not always at the first.
  server_.reset();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // now_ stands still in this loop, so the run can't end by a time-out; only the lost board can
  // set the error.
  while (!monitor_->CaptureError() && std::chrono::steady_clock::now() < deadline) {
    monitor_->AfterDraw();
    monitor_->Status(64, 16, 1);
  }
  ASSERT_TRUE(monitor_->CaptureError());
  monitor_->Stop();
  // However many ticks met the missing board, the user gets exactly one message.
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{kTextMonitorUnexpected});
  boxes_.shown.clear();

  // A start while the board is away says so.
  EXPECT_FALSE(monitor_->Start());
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{kTextMonitorStartFailed});
  boxes_.shown.clear();

  // The simulator starts again: a new board under the old name.
  Serve();
  ASSERT_TRUE(monitor_->Start()) << (boxes_.shown.empty() ? "" : boxes_.shown.front());
  EXPECT_EQ(ShowFrames(5), 5);
  monitor_->Stop();
  EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front();
}

}  // namespace
