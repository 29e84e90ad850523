// The plug-in frame against a host stand-in: what it answers, registration, the three ways to close,
// starting again, and the bound of plg_zorWaitSignal.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/module.h"
#include "plgframe_testing/frame_fixture.h"

namespace {

// A plug-in folder holding copies of the probe.
class ProbeFolder : public PluginCopies {
public:
  std::string AddProbe(const std::string &file) const { return AddCopy(ZOR_FRAME_PROBE, file); }
};

// One library file has to serve both kinds of host, so each pass builds a new host over the same
// folder and checks first the answers, then the running dialog.
TEST(PluginFrame, AnswersItsNameVersionEntryAndCapsToBothHosts) {
  ProbeFolder folder;
  const std::string path = folder.AddProbe("FrameProbe.so");
  for (int hostKind : {kHostKindMonitor, kHostKindViewer}) {
    SCOPED_TRACE(hostKind);
    TestHost host(hostKind);
    ASSERT_EQ(host.Load(folder), 1);
    const CPluginAccess &slot = host.control.Slot(0);
    EXPECT_EQ(slot.MenuName(), "FrameProbe");
    // The probe defines no version function, so the frame falls back to the ProductVersion of the
    // copied file.
    EXPECT_EQ(slot.Version(), plat::ProductVersionOf(path));
    // Without this, two empty texts would pass the comparison above.
    EXPECT_FALSE(slot.Version().empty());
    EXPECT_EQ(slot.EntryName(), PLG_EXPORT_CREATE_PLUGIN);
    EXPECT_EQ(slot.Kind(), kPluginKindBoth);
    EXPECT_FALSE(slot.AutoStart());

    const TestPluginWindow plugin = host.StartAndWait(0);
    EXPECT_EQ(plugin.HostMode(), hostKind == kHostKindMonitor ? PLG_HOST_MONITOR : PLG_HOST_VIEWER);
    QWidget *dialog = DialogOf(plugin.Handle());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle().toStdString(), "FrameProbe V" + slot.Version());
  }
}

// Starts the second of two plug-ins, so that a frame that ignored the slot index and reported 0
// would be noticed.
TEST(PluginFrame, RegistersTheDialogUnderItsSlot) {
  ProbeFolder folder;
  folder.AddProbe("a.so");
  folder.AddProbe("b.so");
  TestHost host(kHostKindViewer);
  ASSERT_EQ(host.Load(folder), 2);
  const TestPluginWindow second = host.StartAndWait(1);
  EXPECT_EQ(second.Slot(), 1);
  ASSERT_EQ(host.CountRequests(WM_PLG_REGISTER), 1u);
  // The slot index travels in wParam and the window handle in lParam.
  EXPECT_EQ(host.requests[0], (TestPluginRecord{WM_PLG_REGISTER, 1, reinterpret_cast<LPARAM>(second.Handle())}));
  // The plug-in that was not started must not be given the other one's window.
  EXPECT_EQ(host.control.Slot(0).PluginWindow(), nullptr);
}

// One way to end the dialog; the name becomes the suffix of the test's name.
struct CloseWay {
  const char *name;
  std::function<void(TestHost &, QWidget *, HWND)> close;
};
// Lets a failing case print its name instead of the raw bytes of the struct.
std::ostream &operator<<(std::ostream &out, const CloseWay &c) { return out << c.name; }

class PluginFrameClose : public testing::TestWithParam<CloseWay> {};

// The second run shows that closing leaves no state behind that blocks a new dialog.
TEST_P(PluginFrameClose, TellsTheHostOnceAndCanBeStartedAgain) {
  ProbeFolder folder;
  folder.AddProbe("FrameProbe.so");
  TestHost host(kHostKindViewer);
  ASSERT_EQ(host.Load(folder), 1);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // The host's request list grows across runs, so the check below compares with the count before
    // this run.
    const std::size_t closedBefore = host.CountRequests(WM_PLG_CLOSED);
    const TestPluginWindow plugin = host.StartAndWait(0);
    // The dialog deletes itself after closing; a guarded pointer turns null then, where a plain
    // one would dangle.
    QPointer<QWidget> dialog = DialogOf(plugin.Handle());
    ASSERT_FALSE(dialog.isNull());

    GetParam().close(host, dialog, plugin.Handle());
    // Deletion is a queued call, so the dialog still exists when close returns and events have to
    // run first.
    ASSERT_TRUE(TestHost::WaitFor([&] { return dialog.isNull(); })) << "the dialog goes";
    // Gives a wrongly repeated WM_PLG_CLOSED time to arrive before the count is taken.
    TestHost::Settle();
    EXPECT_EQ(host.CountRequests(WM_PLG_CLOSED), closedBefore + 1);
    EXPECT_EQ(host.requests.back(),
              (TestPluginRecord{WM_PLG_CLOSED, reinterpret_cast<WPARAM>(plugin.Handle()), 0}));
    EXPECT_FALSE(host.control.Slot(0).IsStarted());
    // The dialog's destructor unregisters the window, so the handle is dead once the dialog is
    // gone.
    EXPECT_FALSE(plat::IsWindow(plugin.Handle()));
  }
  EXPECT_EQ(host.CountRequests(WM_PLG_REGISTER), 2u) << "a fresh registration per run";
}

// Escape is sent to the focused widget if there is one, as a real key press would be, and has to
// travel up to the dialog. The host's close is posted, so it takes effect only when events are
// handled.
INSTANTIATE_TEST_SUITE_P(
    Ways, PluginFrameClose,
    testing::Values(CloseWay{"CloseButton", [](TestHost &, QWidget *dialog, HWND) { dialog->close(); }},
                    CloseWay{"Escape", [](TestHost &, QWidget *dialog,
                                          HWND) { QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape); }},
                    CloseWay{"HostClose",
                             [](TestHost &, QWidget *, HWND window) { plat::PostMessage(window, WM_PLG_CLOSE, 0, 0); }}),
    [](const testing::TestParamInfo<CloseWay> &info) { return std::string(info.param.name); });

// Return goes through the line edit and Enter straight to the dialog, which covers both key codes
// and both routes to keyPressEvent.
TEST(PluginFrame, EnterKeepsTheDialogOpen) {
  ProbeFolder folder;
  folder.AddProbe("FrameProbe.so");
  TestHost host(kHostKindViewer);
  ASSERT_EQ(host.Load(folder), 1);
  const TestPluginWindow plugin = host.StartAndWait(0);
  QWidget *dialog = DialogOf(plugin.Handle());
  auto *edit = dialog->findChild<QLineEdit *>();
  ASSERT_NE(edit, nullptr);
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClick(dialog, Qt::Key_Enter);
  // A close caused by either key would delete the dialog in a queued call, so events are run
  // before looking at it.
  TestHost::Settle();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(host.CountRequests(WM_PLG_CLOSED), 0u);
}

TEST(PluginFrame, HostMessagesReachTheDialogInOrder) {
  ProbeFolder folder;
  folder.AddProbe("FrameProbe.so");
  TestHost host(kHostKindViewer);
  ASSERT_EQ(host.Load(folder), 1);
  const TestPluginWindow plugin = host.StartAndWait(0);
  host.control.NotifyFrameSize(640, 480);
  host.control.NotifyNewFrame(3, 1, 7);
  TestHost::Settle();
  // One new-frame notice reaches the dialog as two messages, the second carrying the index 7. The
  // probe answers the record queries without recording them, so reading the list does not change
  // it.
  EXPECT_EQ(plugin.Records(), (std::vector<TestPluginRecord>{{WM_PLG_FRAME_SIZE, 640, 480},
                                                             {WM_PLG_NEW_FRAME, 3, 1},
                                                             {WM_PLG_FRAME_INDEX, 7, 0}}));
}

TEST(PluginFrame, WaitSignalGivesUpAfterItsBoundWithTheLiveWindow) {
  ProbeFolder folder;
  const std::string path = folder.AddProbe("FrameProbe.so");
  TestHost host(kHostKindViewer);
  ASSERT_EQ(host.Load(folder), 1);
  // The export is called directly, so its return value can be seen without the host in between.
  const auto waitSignal = LoadedExport<PlgWaitSignalFn>(path, PLG_EXPORT_WAIT_SIGNAL);
  ASSERT_NE(waitSignal, nullptr);
  {
    // The bound is read from the environment on each call, so it holds for the calls in this block
    // and is lifted at its end.
    ShortWaitSignal wait(30);
    EXPECT_EQ(waitSignal(), nullptr) << "nothing started: nothing to wait for";
    const TestPluginWindow plugin = host.StartAndWait(0);
    // The wait can't be met while the dialog lives, so this call runs the full 30 ms.
    EXPECT_EQ(waitSignal(), plugin.Handle()) << "the dialog stays open: its window comes back";
    EXPECT_TRUE(DialogOf(plugin.Handle())->isVisible());

    // Closed before the call: the wait ends at once, with the close delivered.
    plat::PostMessage(plugin.Handle(), WM_PLG_CLOSE, 0, 0);
    // The close was posted ahead of the wait's own marker and is therefore handled first; null
    // means the dialog was deleted within the bound.
    EXPECT_EQ(waitSignal(), nullptr);
    EXPECT_EQ(waitSignal(), nullptr) << "and again: the end is not used up";
  }
  // Pins the default bound at five seconds.
  EXPECT_EQ(std::chrono::milliseconds(PLG_WAIT_SIGNAL_TIMEOUT_MS), std::chrono::milliseconds(5000));
}

TEST(PluginFrame, StoppedByTheHostItIsUnloaded) {
  ProbeFolder folder;
  const std::string path = folder.AddProbe("FrameProbe.so");
  {
    // The inner block destroys the host before the library is looked up, so nothing of the host
    // can still hold it.
    TestHost host(kHostKindMonitor);
    ASSERT_EQ(host.Load(folder), 1);
    const TestPluginWindow plugin = host.StartAndWait(0);
    host.control.StopAll();
    // The handle is only compared as a value here; its dialog no longer exists after the stop.
    EXPECT_FALSE(plat::IsWindow(plugin.Handle()));
    EXPECT_FALSE(host.control.Slot(0).MayStillRun());
  }
  EXPECT_FALSE(LibraryLoaded(path));
}

}  // namespace
