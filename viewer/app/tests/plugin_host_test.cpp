// ZORView's side of the plug-ins with real test plug-ins: the per-frame messages and the picture block,
// the requests the viewer answers (GOTO_FRAME, the overlay), the mouse and the PLUGIN menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <cstring>

#include "pix/picture_type.h"
#include "plugin/plugin_api.h"
#include "recording_fixtures.h"
#include "testplugin/plugin_folder.h"
#include "testplugin/test_host.h"
#include "viewer_fixture.h"

namespace viewer_test {
namespace {

using zorview::CMainFrame;

// Tests add their plug-in files to folder_ first and only then call Frame(), so the files are in
// place before the viewer is used. The usual pattern is to take a Mark, act on the viewer, then
// compare FrameMessages from that mark.
class ViewerPlugins : public ViewerTest {
protected:
  void SetUp() override {
    ViewerTest::SetUp();
    pluginFolder_ = folder_.Plg().string();
  }
  // Starts slot 0 from its PLUGIN menu item and waits for its registration.
  TestPluginWindow StartPlugin() {
    // The command only starts the plug-in. Its window shows up once it has registered, so the wait
    // must come before the window is wrapped. EXPECT is used because the ASSERT macros cannot
    // return from a function that yields a value.
    Frame().OnPluginCommand(zorview::ID_FIRST_PLUGIN);
    EXPECT_TRUE(Until([&] { return Frame().Plugins().Slot(0).PluginWindow() != nullptr; }));
    return TestPluginWindow(Frame().Plugins().Slot(0).PluginWindow());
  }
  // The messages the plug-in got since `from` that the viewer's renders post.
  static std::vector<TestPluginRecord> FrameMessages(const TestPluginWindow &plugin, std::size_t from = 0) {
    TestHost::Settle();
    std::vector<TestPluginRecord> out;
    const auto records = plugin.Records();
    // `from` indexes the unfiltered record list, which is why a count taken by Mark can be passed
    // straight in.
    for (std::size_t i = from; i < records.size(); ++i) {
      const UINT m = records[i].msg;
      // Other messages are dropped so that tests can compare exact counts. The last two kinds come
      // from mouse clicks rather than from showing a frame.
      if (m == WM_PLG_PEAK_POS || m == WM_PLG_PEAK_VALUE || m == WM_PLG_FRAME_SIZE || m == WM_PLG_FRAME_BYTES ||
          m == WM_PLG_NEW_FRAME || m == WM_PLG_FRAME_INDEX || m == WM_PLG_RIGHT_CLICK || m == WM_PLG_PIXEL_OFFSET)
        out.push_back(records[i]);
    }
    return out;
  }
  // The number of messages the plug-in has, once everything posted so far has reached it.
  static std::size_t Mark(const TestPluginWindow &plugin) {
    // Without settling first, late messages from an earlier step would land after the mark and be
    // counted as part of the next one.
    TestHost::Settle();
    return plugin.RecordCount();
  }
  void TearDown() override {
    // frame_ is null if a test never called Frame(). The viewer closes here while folder_ still
    // exists, since members are destroyed only after TearDown.
    if (frame_) frame_->close();
    ViewerTest::TearDown();
  }

  TestPluginFolder folder_;
};

TEST_F(ViewerPlugins, EachShownFrameIsPublishedWithItsSixMessages) {
  folder_.Add("viewerprobe.so");
  PutFile(dir_.File("run.frm"), MakeFrm(3, 20, 10));
  CMainFrame &frame = Frame();
  const TestPluginWindow plugin = StartPlugin();
  std::string mapping;
  EXPECT_EQ(plugin.HostMode(&mapping), PLG_HOST_VIEWER);
  EXPECT_EQ(mapping, Ports().viewMappingName);

  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("run.frm")));
  CFrameInfo &first = *frame.View()->Decoder()->CurrentFrame();
  // Three full planes of one byte per pixel: 20 x 10 x 3 = 600 bytes, so the whole block is 512 +
  // 600 = 1112.
  const unsigned pixelBytes = 20 * 10 * 3;
  const CPluginDraw &overlay = *frame.Overlay();
  // Comparing the whole vector checks the order as well as the values. The peak is read from the
  // overlay because it depends on the picture. The final 0 of WM_PLG_NEW_FRAME means not playing.
  EXPECT_EQ(FrameMessages(plugin), (std::vector<TestPluginRecord>{
                                       {WM_PLG_PEAK_POS, WPARAM(overlay.PeakX()), LPARAM(overlay.PeakY())},
                                       {WM_PLG_PEAK_VALUE, WPARAM(overlay.PeakValue()), 0},
                                       {WM_PLG_FRAME_SIZE, 20, 10},
                                       {WM_PLG_FRAME_BYTES, pixelBytes, 0},
                                       {WM_PLG_NEW_FRAME, PT_UYVY, 0},
                                       {WM_PLG_FRAME_INDEX, 0, 0},
                                   }));
  // Guards the comparison above, which would also hold if no peak had been found and both sides
  // were 0.
  EXPECT_GT(overlay.PeakValue(), 0);
  // The block the plug-in copied: header words 0 = 1, 8 and 24 = width, 12 and 28 = height, then Y, U, V.
  const std::vector<std::uint8_t> block = plugin.Picture();
  // Must stop the test on a mismatch, because the copy and the `begin() + 512` below rely on this
  // size.
  ASSERT_EQ(block.size(), 512 + pixelBytes);
  // Eight 32-bit words cover bytes 0 to 31, so byte offset 24 is word[6] and 28 is word[7].
  std::uint32_t word[8];
  std::memcpy(word, block.data(), sizeof word);
  EXPECT_EQ(word[0], 1u);
  EXPECT_EQ(word[2], 20u);
  EXPECT_EQ(word[3], 10u);
  EXPECT_EQ(word[6], 20u);
  EXPECT_EQ(word[7], 10u);
  EXPECT_TRUE(std::equal(block.begin() + 512, block.end(), first.Yuv().begin()));
  EXPECT_EQ(frame.PublishedBytes(), 512 + pixelBytes);

  // Next posts all six again for frame 1.
  const std::size_t before = Mark(plugin);
  frame.View()->OnNext();
  const auto next = FrameMessages(plugin, before);
  ASSERT_EQ(next.size(), 6u);
  EXPECT_EQ(next[5], (TestPluginRecord{WM_PLG_FRAME_INDEX, 1, 0}));
}

// The reverse order of the test above: the recording is already on frame 1 when the plug-in
// starts. Index 1 in the last message shows that the current frame is sent, not the first, and six
// messages mean it is sent once.
TEST_F(ViewerPlugins, APluginStartedOnAShownRecordingGetsTheCurrentFrame) {
  folder_.Add("viewerprobe.so");
  PutFile(dir_.File("run.frm"), MakeFrm(3, 20, 10));
  CMainFrame &frame = Frame();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("run.frm")));
  frame.View()->OnNext();
  const TestPluginWindow plugin = StartPlugin();
  const auto messages = FrameMessages(plugin);
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages[4], (TestPluginRecord{WM_PLG_NEW_FRAME, PT_UYVY, 0}));
  EXPECT_EQ(messages[5], (TestPluginRecord{WM_PLG_FRAME_INDEX, 1, 0}));
  const std::vector<std::uint8_t> block = plugin.Picture();
  const CFrameInfo &shown = *frame.View()->Decoder()->CurrentFrame();
  ASSERT_EQ(block.size(), 512 + shown.Yuv().size());
  EXPECT_TRUE(std::equal(block.begin() + 512, block.end(), shown.Yuv().begin()));
}

TEST_F(ViewerPlugins, GotoFrameShowsThatFrameWithoutNewFrameNotice) {
  folder_.Add("viewerprobe.so");
  PutFile(dir_.File("run.frm"), MakeFrm(3, 20, 10));
  CMainFrame &frame = Frame();
  const TestPluginWindow plugin = StartPlugin();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("run.frm")));
  std::size_t before = Mark(plugin);
  // A plug-in sends it from its own thread and waits for the answer.
  const TestPluginRequest go{WM_PLG_GOTO_FRAME, 3, 0};
  // The send blocks until the viewer's thread answers, so it needs a thread of its own. This
  // thread must keep handling events in Until and join only afterwards; joining first would leave
  // both waiting for each other.
  std::thread sender([&] { plat::SendMessage(frame.Handle(), go.msg, go.wParam, go.lParam); });
  // The request counts frames from 1 and the decoder from 0, so 3 becomes index 2.
  ASSERT_TRUE(Until([&] { return frame.View()->Decoder()->CurrentFrameIndex() == 2; }));
  sender.join();
  auto messages = FrameMessages(plugin, before);
  // Two fewer than for a normal step, with the size still in third place.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[2], (TestPluginRecord{WM_PLG_FRAME_SIZE, 20, 10}));
  EXPECT_EQ(frame.PaneText(0).toStdString(), "Frame 3 / 3");
  // Out of range: nothing moves.
  frame.HandleMessage(WM_PLG_GOTO_FRAME, 4, 0);
  // With three frames the valid numbers are 1 to 3, so 4 and 0 are the nearest values outside.
  // HandleMessage is called directly, so the index can be checked at once.
  frame.HandleMessage(WM_PLG_GOTO_FRAME, 0, 0);
  EXPECT_EQ(frame.View()->Decoder()->CurrentFrameIndex(), 2);
}

TEST_F(ViewerPlugins, OverlayRequestsDrawOverThePicture) {
  folder_.Add("viewerprobe.so");
  PutFile(dir_.File("run.frm"), MakeFrm(1, 40, 30));
  CMainFrame &frame = Frame();
  const TestPluginWindow plugin = StartPlugin();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("run.frm")));
  frame.View()->OnZoomUp();
  // wParam picks the direction, 1 for a row and 2 for a column, and lParam is the position in
  // picture pixels, not zoomed ones.
  ASSERT_TRUE(plugin.Post(WM_PLG_LINE0, 1, 7));   // row 7, red
  ASSERT_TRUE(plugin.Post(WM_PLG_LINE1, 2, 11));  // column 11, blue
  ASSERT_TRUE(plugin.Post(WM_PLG_RECT_MOVE, 2, 3));
  ASSERT_TRUE(plugin.Post(WM_PLG_RECT_SIZE, 10, 5));
  ASSERT_TRUE(plugin.Post(WM_PLG_LINE0, 3, 20));  // an unknown mode changes nothing
  // Post does not wait for the viewer, so the picture is grabbed only once the rectangle requests
  // have taken effect.
  ASSERT_TRUE(Until([&] { return frame.Overlay()->RectShown(); }));
  const QImage shown = Shown();
  // x 60 lies clear of the blue column and the rectangle, so only the row can colour this pixel.
  EXPECT_EQ(shown.pixel(60, 14), qRgb(255, 0, 0));  // zoom 2: row 7 at y 14
  EXPECT_EQ(shown.pixel(22, 50), qRgb(0, 0, 255));  // column 11 at x 22
  EXPECT_EQ(shown.pixel(4, 8), qRgb(0, 255, 0));    // the rectangle's corner (2, 3) at zoom 2
  // Position plus size gives (2 + 10, 3 + 5) = (12, 8). Doubled and less one, the last pixel
  // inside is (23, 15).
  EXPECT_EQ(shown.pixel(23, 15), qRgb(0, 255, 0));  // its far corner: (12, 8) x 2 - 1
  EXPECT_EQ(frame.Overlay()->Line(0).position, 7);
}

TEST_F(ViewerPlugins, ClicksReachThePlugins) {
  folder_.Add("viewerprobe.so");
  PutFile(dir_.File("rec.dat"), MakeDat(2, false, 2, 16, 5));
  CMainFrame &frame = Frame();
  const TestPluginWindow plugin = StartPlugin();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("rec.dat")));
  const std::size_t before = Mark(plugin);
  QWidget *viewport = frame.View()->viewport();
  // The view is not zoomed here, so click positions equal picture positions. x goes in the high 16
  // bits and y in the low: (7 << 16) | 3 = 458755.
  QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(7, 3));
  QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(2, 1));
  const auto messages = FrameMessages(plugin, before);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], (TestPluginRecord{WM_PLG_RIGHT_CLICK, 0, (7 << 16) | 3}));
  EXPECT_EQ(messages[1].msg, UINT(WM_PLG_PIXEL_OFFSET));
  EXPECT_EQ(messages[1].lParam, frame.View()->Decoder()->PixelOffsetAt(2, 1));
  // Rules out a match in which both sides are merely 0.
  EXPECT_NE(messages[1].lParam, 0);
}

TEST_F(ViewerPlugins, NewFrameCarriesThePlayingFlag) {
  folder_.Add("viewerprobe.so");
  PutFile(dir_.File("run.frm"), MakeFrm(2, 8, 4));
  PutFile(dir_.File("one.frm"), MakeFrm(1, 8, 4));
  CMainFrame &frame = Frame();
  const TestPluginWindow plugin = StartPlugin();
  // Narrows the messages to WM_PLG_NEW_FRAME, whose lParam is the playing flag.
  const auto newFrames = [&](std::size_t from) {
    std::vector<TestPluginRecord> out;
    for (const auto &r : FrameMessages(plugin, from))
      if (r.msg == WM_PLG_NEW_FRAME) out.push_back(r);
    return out;
  };
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("run.frm")));
  std::size_t before = Mark(plugin);
  frame.View()->OnRun();
  // Ticks are called by hand, so the steps do not depend on real timer intervals.
  frame.View()->OnTimerTick();  // frame 1, playing
  frame.View()->OnTimerTick();  // back to frame 0, still playing, then stops
  // The second tick wraps to frame 0 and ends playback, yet its message still carries 1: the flag
  // is that of the moment the frame is shown.
  EXPECT_EQ(newFrames(before), (std::vector<TestPluginRecord>{{WM_PLG_NEW_FRAME, PT_UYVY, 1},
                                                              {WM_PLG_NEW_FRAME, PT_UYVY, 1}}));
  before = Mark(plugin);
  frame.View()->OnNext();  // stopped
  EXPECT_EQ(newFrames(before), (std::vector<TestPluginRecord>{{WM_PLG_NEW_FRAME, PT_UYVY, 0}}));
  // A single frame at index 0 is never "playing".
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("one.frm")));
  before = Mark(plugin);
  frame.View()->OnRun();
  frame.View()->OnTimerTick();
  // Run and tick together show the frame once, with the flag at 0.
  EXPECT_EQ(newFrames(before), (std::vector<TestPluginRecord>{{WM_PLG_NEW_FRAME, PT_UYVY, 0}}));
  EXPECT_FALSE(frame.View()->IsPlaying());
}

TEST_F(ViewerPlugins, MenuListsTheViewerPluginsOnly) {
  folder_.Add("alpha.so", PLG_CAPS_VIEWER, "Alpha Lens,1.0,plg_zorCreatePlugin");
  folder_.Add("beta.so", PLG_CAPS_MONITOR);
  folder_.Add("gamma.so", PLG_CAPS_BOTH, "Gamma,1.0,plg_zorCreatePlugin");
  CMainFrame &frame = Frame();
  // Three files but two slots: the monitor-only plug-in is skipped and takes no number, so Gamma
  // is slot 1, not 2.
  ASSERT_EQ(frame.Plugins().Count(), 2);
  QAction *first = frame.Action(zorview::ID_FIRST_PLUGIN);
  QAction *second = frame.Action(zorview::ID_FIRST_PLUGIN + 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The menu text is the part of the description before the first comma.
  EXPECT_EQ(first->text().toStdString(), "Alpha Lens");
  EXPECT_EQ(second->text().toStdString(), "Gamma");
  // The placeholder item is absent when there are plug-ins to list.
  EXPECT_EQ(frame.Action(zorview::ID_PLUGIN_NOT_FOUND), nullptr);
  second->trigger();
  EXPECT_TRUE(frame.Plugins().Slot(1).IsStarted());
  EXPECT_FALSE(frame.Plugins().Slot(0).IsStarted());
  // This would be slot 5 with only two loaded; the call just has to return.
  frame.OnPluginCommand(zorview::ID_FIRST_PLUGIN + 5);  // beyond the loaded ones: nothing
}

TEST_F(ViewerPlugins, ClosingTheViewerClosesItsPlugins) {
  folder_.Add("viewerprobe.so");
  CMainFrame &frame = Frame();
  // Waits for registration, so the close below meets a plug-in that is fully running.
  StartPlugin();
  frame.close();
  // Checked without waiting, so the plug-in must be stopped by the time close() returns. TearDown
  // then closes the same frame again, so a second close must do no harm.
  EXPECT_FALSE(frame.Plugins().Slot(0).IsStarted());
}

}  // namespace
}  // namespace viewer_test
