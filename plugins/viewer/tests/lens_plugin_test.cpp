// The built Lanelens.so and Edgelens.so loaded by a host stand-in: what they answer, how they start,
// close and start again, and that a published recording reaches them.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <string>

#include "lens/recording_copy.h"
#include "lens_test_support.h"
#include "platform/module.h"
#include "plgframe_testing/frame_fixture.h"

namespace {

// Runs each plug-in of the table at the end through a test host: a copy is put in a folder, loaded
// into slot 0 and started, and its dialog is found from the window's handle. The tests then
// compare the slot's answers, or the messages gathered in host.requests, with what the last step
// should cause. The recording test depends on its order: mapping name, load, start, publish,
// notify, settle, and only then scroll.
struct LensPlugin {
  const char *name;
  const char *library;
  zorsim::CameraBus bus;
  unsigned sampleBytes;
};
// GoogleTest prints the parameter with this in its reports, instead of the struct's raw bytes.
std::ostream &operator<<(std::ostream &out, const LensPlugin &p) { return out << p.name; }

class LensPluginInHost : public testing::TestWithParam<LensPlugin> {
protected:
  // Copies the built library under the plug-in's name and returns the copy's path, through which
  // tests ask the same file for its version or an export.
  std::string Add(const PluginCopies &folder) const {
    return folder.AddCopy(GetParam().library, std::string(GetParam().name) + ".so");
  }
};

TEST_P(LensPluginInHost, AnswersAndRegistersInBothHosts) {
  PluginCopies folder;
  const std::string path = Add(folder);
  for (int hostKind : {kHostKindViewer, kHostKindMonitor}) {
    SCOPED_TRACE(hostKind);
    TestHost host(hostKind);
    ASSERT_EQ(host.Load(folder), 1);
    const CPluginAccess &slot = host.control.Slot(0);
    EXPECT_EQ(slot.MenuName(), GetParam().name);
    // The expected version is read from the copy itself, so a new version number needs no change
    // here.
    EXPECT_EQ(slot.Version(), plat::ProductVersionOf(path));
    EXPECT_EQ(slot.EntryName(), PLG_EXPORT_CREATE_PLUGIN);
    EXPECT_EQ(slot.Kind(), kPluginKindBoth);
    const TestPluginWindow plugin = host.StartAndWait(0);
    QWidget *dialog = DialogOf(plugin.Handle());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), std::string(GetParam().name) + " V" + slot.Version());
  }
}

TEST_P(LensPluginInHost, ClosesByButtonAndByEscapeAndStartsAgain) {
  PluginCopies folder;
  Add(folder);
  TestHost host(kHostKindViewer);
  ASSERT_EQ(host.Load(folder), 1);
  // The third round shows that a start works after Escape as well as after a plain close.
  for (const bool escape : {false, true, false}) {
    const TestPluginWindow plugin = host.StartAndWait(0);
    // QPointer turns null when the dialog is deleted, which the wait below looks for; a plain
    // pointer would dangle.
    QPointer<QWidget> dialog = DialogOf(plugin.Handle());
    ASSERT_FALSE(dialog.isNull());
    if (escape) {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      dialog->close();
    }
    ASSERT_TRUE(TestHost::WaitFor([&] { return dialog.isNull(); }));
    TestHost::Settle();
    EXPECT_EQ(host.requests.back(), (TestPluginRecord{WM_PLG_CLOSED, reinterpret_cast<WPARAM>(plugin.Handle()), 0}));
    EXPECT_FALSE(host.control.Slot(0).IsStarted());
  }
  EXPECT_EQ(host.CountRequests(WM_PLG_REGISTER), 3u);
  EXPECT_EQ(host.CountRequests(WM_PLG_CLOSED), 3u);
}

TEST_P(LensPluginInHost, WaitSignalIsBounded) {
  PluginCopies folder;
  const std::string path = Add(folder);
  TestHost host(kHostKindViewer);
  ASSERT_EQ(host.Load(folder), 1);
  const TestPluginWindow plugin = host.StartAndWait(0);
  const auto waitSignal = LoadedExport<PlgWaitSignalFn>(path, PLG_EXPORT_WAIT_SIGNAL);
  ASSERT_NE(waitSignal, nullptr);
  // With the dialog left open, the call has to come back by itself with the window's handle; once
  // StopAll has closed the window it returns null.
  ShortWaitSignal bound(20);
  EXPECT_EQ(waitSignal(), plugin.Handle()) << "still open after the bound";
  host.control.StopAll();
  EXPECT_FALSE(plat::IsWindow(plugin.Handle()));
  EXPECT_EQ(waitSignal(), nullptr);
}

// A recording published by the host is copied and parsed: scrolled to its end, the plug-in tells the
// host the last frame.
TEST_P(LensPluginInHost, TakesTheHostsRecordingAndFollowsItsFrames) {
  for (int hostKind : {kHostKindViewer, kHostKindMonitor}) {
    SCOPED_TRACE(hostKind);
    PluginCopies folder;
    Add(folder);
    TestHost host(hostKind);
    // A new suffix in each round keeps the mappings of the two host kinds apart.
    const std::string suffix = lenstest::UniqueSuffix();
    const bool viewer = hostKind == kHostKindViewer;
    host.control.SetMappingName((viewer ? PLG_MAPPING_VIEWER : PLG_MAPPING_MONITOR) + suffix);
    ASSERT_EQ(host.Load(folder), 1);
    const TestPluginWindow plugin = host.StartAndWait(0);

    const auto rec = lenstest::MakeSimRecording(GetParam().bus, GetParam().sampleBytes, 4, 32, 6, 10);
    lenstest::PublishedMapping published(
        (viewer ? lens::kViewerRecordingMapping : lens::kMonitorRecordingMapping) + suffix, rec.bytes.size());
    published.Publish(rec.bytes);
    // The viewer host announces a frame, the monitor host the number of bytes, header included.
    if (viewer) {
      host.control.NotifyNewFrame(0, 0, 0);
    } else {
      host.control.NotifyRecordingBytes(static_cast<unsigned>(rec.bytes.size()));
    }
    TestHost::Settle();
    // Lanelens's Memory Dump dialog follows the host's frame index and sends it back: not counted.
    host.requests.clear();
    QWidget *dialog = DialogOf(plugin.Handle());
    QScrollBar *scroll = lenstest::WaveformScrollBar(dialog);
    ASSERT_NE(scroll, nullptr);
    scroll->triggerAction(QAbstractSlider::SliderToMinimum);
    scroll->setSliderPosition(scroll->maximum() / 2);  // a thumb drag: one move action
    std::vector<WPARAM> frames;
    for (const auto &r : host.requests) {
      if (r.msg == WM_PLG_GOTO_FRAME) frames.push_back(r.wParam);
    }
    // Four frames (the cut first one counts, the cut last one does not); the middle of the recording
    // is in the second or third.
    ASSERT_EQ(frames.size(), 2u);
    // The first message comes from the jump to the start, where the cut frame counts as 1, the
    // second from the drag.
    EXPECT_EQ(frames[0], 1u);
    EXPECT_TRUE(frames[1] == 2 || frames[1] == 3) << frames[1];
  }
}

// The last argument names the tests after the plug-in, as in
// Plugins/LensPluginInHost.WaitSignalIsBounded/Lanelens.
INSTANTIATE_TEST_SUITE_P(Plugins, LensPluginInHost,
                         testing::Values(LensPlugin{"Lanelens", ZOR_LANELENS, zorsim::CameraBus::kMipi, 8},
                                         LensPlugin{"Edgelens", ZOR_EDGELENS, zorsim::CameraBus::kParallel, 4}),
                         [](const testing::TestParamInfo<LensPlugin> &info) { return std::string(info.param.name); });

}  // namespace
