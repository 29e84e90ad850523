// ZORMon's handling of every plug-in request, alone and as posted by a real plug-in.
#include "plugin_requests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recording_boxes.h"
#include "scratch_folder.h"
#include "testplugin/test_host.h"

namespace {

// Records what the requests asked of the main frame.
class FakeFrame : public CPluginRequestFrame {
public:
  void RedrawView() override { calls.push_back("redraw"); }
  bool IsMonitoring() const override { return monitoring; }
  // Start and stop also flip the flag, so IsMonitoring answers as a real frame would when one
  // request does both.
  void MonitoringStart() override {
    calls.push_back("start");
    monitoring = true;
  }
  void MonitoringStop() override {
    calls.push_back("stop");
    monitoring = false;
  }
  void SetPluginDrawMode(bool on) override { calls.push_back(on ? "plugin-draw" : "host-draw"); }
  void SetStopAfterFrame(int request) override { calls.push_back("stop-after " + std::to_string(request)); }
  void SetExpectedSize(int w, int h) override {
    calls.push_back("expected " + std::to_string(w) + "x" + std::to_string(h));
  }
  void ShowView(bool show) override { calls.push_back(show ? "show-view" : "hide-view"); }
  bool SaveNewestBitmap(const std::string &path) override {
    calls.push_back("bitmap " + path);
    return true;
  }
  bool SaveNewestRawFrame(const std::string &path) override {
    calls.push_back("raw " + path);
    return true;
  }
  // This fixed size has to turn up in the name of a snapshot file.
  void LastStatusFrameSize(int &width, int &height) const override {
    width = 640;
    height = 480;
  }
  std::string ClipboardText() override { return clipboard; }

  bool monitoring = false;
  std::string clipboard = "/tmp/picture.bmp";
  // One list for all calls, so the tests can check the order between different kinds of request as
  // well as their number.
  std::vector<std::string> calls;
};

// A fixed clock makes snapshot names predictable: 20240102030405. The 678 milliseconds do not
// appear in the name.
formats::LocalTime FixedTime() { return {2024, 1, 2, 3, 4, 5, 678}; }

// The request handler over a fake main frame, with one registered plug-in listening.
class MonitorRequests : public testing::Test {
protected:
  void SetUp() override {
    // Set before the plug-in is started, so what it posts from then on passes through the handler
    // under test.
    host_.handler = [this](UINT msg, WPARAM w, LPARAM l) { requests_.Handle(msg, w, l); };
    folder_.Add("p.so");
    ASSERT_EQ(host_.Load(folder_), 1);
    plugin_.emplace(host_.StartAndWait(0));
  }

  // Handles one request as the main frame's window does, then lets the plug-ins' answers arrive.
  bool Request(UINT msg, WPARAM w = 0, LPARAM l = 0) {
    const bool handled = requests_.Handle(msg, w, l);
    TestHost::Settle();
    return handled;
  }
  std::vector<TestPluginRecord> Received() const { return plugin_->Records(); }

  ScratchDir settingsDir_;
  // Settings live in a scratch folder, so a test neither reads nor changes those of the user.
  CZOROptions settings_{settingsDir_.Path().string()};
  FakeFrame frame_;
  RecordingBoxes boxes_;
  CPluginDraw overlay_;
  TestPluginFolder folder_;
  TestHost host_{kHostKindMonitor};
  // The handler keeps references to the members it is given, so it is declared after them and
  // destroyed before them.
  CMonitorPluginRequests requests_{frame_, settings_, host_.control, overlay_, boxes_, FixedTime};
  // Optional because the window exists only once SetUp has started the plug-in.
  std::optional<TestPluginWindow> plugin_;
};

using Calls = std::vector<std::string>;

TEST_F(MonitorRequests, OverlayRequestsRedrawExceptTheMove) {
  // Mode 2 gives a vertical line and mode 1 a horizontal one, as the checks at the end show.
  EXPECT_TRUE(Request(WM_PLG_LINE0, 2, 60));
  EXPECT_TRUE(Request(WM_PLG_LINE1, 1, 30));
  EXPECT_TRUE(Request(WM_PLG_LINE1, 3, 99));  // mode 3: the line stays, the view is redrawn anyway
  EXPECT_TRUE(Request(WM_PLG_RECT_MOVE, 10, 20));
  EXPECT_EQ(frame_.calls, (Calls{"redraw", "redraw", "redraw"})) << "a move alone does not repaint";
  // The size counts from the corner set by the move: 10 + 5 = 15 for the right edge and 20 + 6 =
  // 26 for the bottom.
  EXPECT_TRUE(Request(WM_PLG_RECT_SIZE, 5, 6));
  EXPECT_TRUE(overlay_.RectShown());
  EXPECT_TRUE(Request(WM_PLG_RECT_HIDE));
  EXPECT_FALSE(overlay_.RectShown());
  EXPECT_TRUE(Request(WM_PLG_RECT_SHOW));
  EXPECT_TRUE(overlay_.RectShown());
  // Three redraws from the lines and one each from size, hide and show; the move adds none.
  EXPECT_EQ(frame_.calls.size(), 6u);

  EXPECT_FALSE(overlay_.Line(0).horizontal);
  EXPECT_EQ(overlay_.Line(0).position, 60);
  EXPECT_TRUE(overlay_.Line(1).horizontal);
  EXPECT_EQ(overlay_.Line(1).position, 30);
  EXPECT_EQ(overlay_.Rect().left, 10);
  EXPECT_EQ(overlay_.Rect().top, 20);
  EXPECT_EQ(overlay_.Rect().right, 15);
  EXPECT_EQ(overlay_.Rect().bottom, 26);
}

TEST_F(MonitorRequests, DisplaySettingIsOnlyForOne) {
  // The second 1 switches the display on again, so the last value has something to switch off.
  for (const auto &[w, on] :
       {std::pair{WPARAM{1}, true}, {0, false}, {2, false}, {1, true}, {~WPARAM{0}, false}}) {
    Request(WM_PLG_DISPLAY, w);
    EXPECT_EQ(settings_.Display, on) << w;
  }
}

TEST_F(MonitorRequests, DrawingModeStopAfterFrameExpectedSizeAndView) {
  Request(WM_PLG_PLUGIN_DRAW);
  Request(WM_PLG_HOST_DRAW);
  Request(WM_PLG_STOP_AFTER_FRAME, 1, 0);
  // The same stop request with a non-zero lParam also starts monitoring, after the stop request
  // has been passed on.
  Request(WM_PLG_STOP_AFTER_FRAME, 1, 1);
  Request(WM_PLG_EXPECTED_SIZE, 800, 600);
  Request(WM_PLG_SHOW_VIEW, 0, 1);
  Request(WM_PLG_SHOW_VIEW, 0, 2);
  Request(WM_PLG_SHOW_VIEW, 0, 3);
  Request(WM_PLG_MONITOR_STOP);
  Request(WM_PLG_MONITOR_START);
  EXPECT_EQ(frame_.calls,
            (Calls{"plugin-draw", "host-draw", "stop-after 1", "stop-after 1", "start", "expected 800x600",
                   "show-view", "hide-view", "show-view", "stop", "start"}));
  // The plug-in that asked is told the expected size too, since the answer goes to all listeners.
  EXPECT_EQ(Received().back(), (TestPluginRecord{WM_PLG_EXPECTED_SIZE, 800, 600}));
}

TEST_F(MonitorRequests, PictureTypeIsAnsweredToAllAndSetUnlessQueried) {
  // Differs from the 3 sent below, so a query that wrongly stored its lParam would show.
  settings_.PictureType = 6;
  Request(WM_PLG_PICTURE_TYPE, 1, 3);  // a query: lParam is not looked at
  EXPECT_EQ(settings_.PictureType, 6);
  Request(WM_PLG_PICTURE_TYPE, 0, 3);
  EXPECT_EQ(settings_.PictureType, 3);
  const auto received = Received();
  // Both requests are answered, the query with the old type and the change with the new one.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], (TestPluginRecord{WM_PLG_PICTURE_TYPE, 6, 0}));
  EXPECT_EQ(received[1], (TestPluginRecord{WM_PLG_PICTURE_TYPE, 3, 0}));
  EXPECT_TRUE(frame_.calls.empty()) << "no restart";
}

TEST_F(MonitorRequests, CutoutStopsSetsAnnouncesAndRestarts) {
  frame_.monitoring = true;
  PluginRect wanted{16, 8, 656, 488};
  // The plug-in hands over an address, not the rectangle itself, which works because the test and
  // the handler share one address space.
  Request(WM_PLG_CUTOUT, reinterpret_cast<WPARAM>(&wanted), 0);
  EXPECT_EQ(frame_.calls, (Calls{"stop", "start"}));
  EXPECT_EQ(settings_.CutOutSize, (CZOROptions::Rect{16, 8, 656, 488}));
  const auto received = Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].msg, WM_PLG_CUTOUT);
  // Comparing addresses, not contents, proves that plug-ins are never pointed at the requester's
  // rectangle.
  EXPECT_EQ(received[0].wParam, reinterpret_cast<WPARAM>(&requests_.AnnouncedCutout()))
      << "the host's own copy";
  // The plug-in followed the pointer and kept its own copy, so the address was valid when the
  // message arrived.
  const auto copied = plugin_->Cutout();
  ASSERT_TRUE(copied.has_value());
  EXPECT_EQ(copied->right, 656);

  // Idle, and asked not to restart.
  frame_.calls.clear();
  frame_.monitoring = false;
  wanted = {0, 0, 320, 240};
  // With nothing running there is nothing to stop, and lParam 1 asks for no start, yet the setting
  // still changes.
  Request(WM_PLG_CUTOUT, reinterpret_cast<WPARAM>(&wanted), 1);
  EXPECT_TRUE(frame_.calls.empty());
  EXPECT_EQ(settings_.CutOutSize, (CZOROptions::Rect{0, 0, 320, 240}));
}

TEST_F(MonitorRequests, CutoutWithoutRectangleChangesNothing) {
  frame_.monitoring = true;
  const CZOROptions::Rect before = settings_.CutOutSize;
  // Handled, but without a stop: a running capture goes on and the other plug-ins hear nothing.
  EXPECT_TRUE(Request(WM_PLG_CUTOUT, 0, 0));
  EXPECT_TRUE(frame_.calls.empty());
  EXPECT_EQ(settings_.CutOutSize, before);
  EXPECT_TRUE(Received().empty());
}

TEST_F(MonitorRequests, SnapshotGoesIntoBmpSnapShotOfTheCurrentFolder) {
  const std::filesystem::path previous = std::filesystem::current_path();
  const ScratchDir work;
  // The snapshot folder is relative, so the test moves into a scratch folder. It moves back before
  // the checks, so a failed one cannot leave later tests in the wrong place.
  std::filesystem::current_path(work.Path());
  Request(WM_PLG_SNAPSHOT);
  Request(WM_PLG_SNAPSHOT);  // the folder exists by now
  std::filesystem::current_path(previous);
  EXPECT_TRUE(std::filesystem::is_directory(work.Path() / "BmpSnapShot"));
  const std::string want = "bitmap BmpSnapShot/20240102030405-640x480.bmp";
  // The fixed clock gives both snapshots the same name. The handler does not look for an existing
  // file and passes the path on again.
  EXPECT_EQ(frame_.calls, (Calls{want, want}));
}

TEST_F(MonitorRequests, SavesGoToTheClipboardPathAndTheRawOneIsShownFirst) {
  Request(WM_PLG_SAVE_BITMAP);
  // The clipboard is read at each request, so the second save uses the new path.
  frame_.clipboard = "/tmp/frame.frm";
  Request(WM_PLG_SAVE_RAW);
  EXPECT_EQ(frame_.calls, (Calls{"bitmap /tmp/picture.bmp", "raw /tmp/frame.frm"}));
  // Only the raw save shows its path; the bitmap save adds no entry here.
  EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"/tmp/frame.frm"}));
}

TEST_F(MonitorRequests, IgnoredRequestsAreTakenAndViewerOnesAreNot) {
  // Ignored messages count as handled, which sets them apart from the two below, which fall
  // through to the default case.
  for (const UINT msg : {WM_PLG_IGNORED1, WM_PLG_IGNORED2, WM_PLG_IGNORED3}) EXPECT_TRUE(Request(msg, 1, 2));
  EXPECT_FALSE(Request(WM_PLG_GOTO_FRAME, 1, 0));
  EXPECT_FALSE(Request(WM_USER + 0x79));
  EXPECT_TRUE(frame_.calls.empty());
  EXPECT_TRUE(Received().empty());
}

TEST_F(MonitorRequests, RequestsPostedByThePluginReachTheHandler) {
  const TestPluginWindow &plugin = *plugin_;
  ASSERT_TRUE(plugin.Post(WM_PLG_LINE0, 2, 60));
  ASSERT_TRUE(plugin.Post(WM_PLG_RECT_SIZE, 4, 4));
  // Posted messages arrive later, so the test waits for one redraw from the line and one from the
  // size.
  ASSERT_TRUE(host_.WaitFor([&] { return frame_.calls.size() == 2; }));
  EXPECT_TRUE(overlay_.Line(0).shown);
  EXPECT_TRUE(overlay_.RectShown());

  // The user closes the plug-in: it is forgotten, and registers anew when started again.
  plat::PostMessage(plugin.Handle(), WM_PLG_CLOSE, 0, 0);
  // Closing takes a round trip through the message queues, so the test polls the slot instead of
  // checking it at once.
  ASSERT_TRUE(host_.WaitFor([&] { return !host_.control.Slot(0).IsStarted(); }));
  EXPECT_FALSE(host_.control.AnyListening());
  // The same slot starts again without a new load, which shows that closing forgets the window but
  // keeps the plug-in.
  host_.StartAndWait(0);
  EXPECT_TRUE(host_.control.AnyListening());
}

}  // namespace
