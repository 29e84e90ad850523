// One plug-in slot: which libraries load in which host, starting, stopping and when a library is freed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/module.h"
#include "testplugin/test_host.h"

namespace {

// Loads builds of the test plug-in into a TestHost and checks what one slot reports while its
// library is loaded, started, stopped and freed. A test fills a TestPluginFolder, loads it and
// drives the slot through the host's CPluginControl. Plug-in and host share one thread, so a
// registration or closing takes effect only while messages are handled, in WaitFor, Settle or the
// wait inside StopAll. Whether a library was freed is asked after the host's scope has ended,
// because stopping alone does not unload it.
struct LoadCase {
  const char *name;
  int hostKind;
  std::optional<int> caps;  // none: the test plug-in's own answer, 3
  TestPluginBuild build;
  bool loads;
  // Expected state straight after loading, with no call of StartPlugin.
  bool startsAtOnce;
};

// Lets the test framework print a failing case by its name and not as raw bytes.
std::ostream &operator<<(std::ostream &out, const LoadCase &c) { return out << c.name; }

class PluginLoadRules : public testing::TestWithParam<LoadCase> {};

TEST_P(PluginLoadRules, KeepOnlyFittingPluginsAndStartTheAutostartOnes) {
  const LoadCase &c = GetParam();
  TestPluginFolder folder;
  const std::string path = folder.Add("p.so", c.caps, std::nullopt, c.build).string();
  // Declared after the folder and so destroyed before it: the host lets go of its libraries while
  // the folder object still exists.
  TestHost host(c.hostKind);

  ASSERT_EQ(host.Load(folder), c.loads ? 1 : 0);
  // The check asks with RTLD_NOLOAD, so it cannot itself load the library it looks for.
  EXPECT_EQ(LibraryLoaded(path), c.loads) << "an unfitting library is unloaded at once";
  const CPluginAccess &slot = host.control.Slot(0);
  EXPECT_EQ(slot.IsLoaded(), c.loads);
  EXPECT_EQ(slot.IsStarted(), c.startsAtOnce);
  if (c.startsAtOnce) {
    EXPECT_TRUE(host.WaitFor([&] { return slot.PluginWindow() != nullptr; })) << "it runs and registers";
  }
}

// The two lowest bits of the caps name the fitting hosts, 1 for the monitor and 2 for the viewer,
// and 0x10 asks for a start at loading. So 0x13 loads and starts, 0x23 loads only, and 0x10 alone
// fits no host and is dropped. Bits outside these change nothing: 4 fits nowhere, and 0x103 acts
// like 3. The names become parts of test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    CapsAndKinds, PluginLoadRules,
    testing::Values(
        LoadCase{"NoInfoExport", kHostKindMonitor, std::nullopt, TestPluginBuild::WithoutInfo, false, false},
        LoadCase{"Caps0", kHostKindMonitor, 0, TestPluginBuild::Full, false, false},
        LoadCase{"Caps4", kHostKindMonitor, 4, TestPluginBuild::Full, false, false},
        LoadCase{"Caps0x10KindlessAutostart", kHostKindMonitor, 0x10, TestPluginBuild::Full, false, false},
        LoadCase{"Caps0x13Autostart", kHostKindMonitor, 0x13, TestPluginBuild::Full, true, true},
        LoadCase{"Caps0x23NoAutostart", kHostKindMonitor, 0x23, TestPluginBuild::Full, true, false},
        LoadCase{"Caps0x103HighBitsIgnored", kHostKindMonitor, 0x103, TestPluginBuild::Full, true, false},
        LoadCase{"MonitorOnlyInMonitor", kHostKindMonitor, 1, TestPluginBuild::Full, true, false},
        LoadCase{"MonitorOnlyInViewer", kHostKindViewer, 1, TestPluginBuild::Full, false, false},
        LoadCase{"ViewerOnlyInViewer", kHostKindViewer, 2, TestPluginBuild::Full, true, false},
        LoadCase{"ViewerOnlyInMonitor", kHostKindMonitor, 2, TestPluginBuild::Full, false, false},
        LoadCase{"BothInMonitor", kHostKindMonitor, std::nullopt, TestPluginBuild::Full, true, false},
        LoadCase{"BothInViewer", kHostKindViewer, std::nullopt, TestPluginBuild::Full, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Files are taken in name order, so the text file and the folder called "sub.so" come before
// "z.so". Index 0 for the last one therefore shows that neither of them used up a slot.
TEST(PluginLoad, FilesThatAreNoLibrariesAndFoldersAreSkipped) {
  TestPluginFolder folder;
  folder.AddText("readme.txt", "not a plug-in");
  std::filesystem::create_directory(folder.Plg() / "sub.so");
  folder.Add("z.so");
  TestHost host(kHostKindMonitor);
  ASSERT_EQ(host.Load(folder), 1);
  EXPECT_EQ(host.control.Slot(0).MenuName(), "z");
  EXPECT_EQ(host.control.Slot(0).SlotIndex(), 0) << "a failed load leaves its slot to the next file";
}

// Covers both ways in, a full path and a bare folder name. Each reports zero plug-ins and does not
// fail.
TEST(PluginLoad, MissingFolderLoadsNothing) {
  TestHost host(kHostKindMonitor);
  EXPECT_EQ(host.control.LoadPluginsFrom("/nonexistent/zor/plg", host.window), 0);
  EXPECT_EQ(host.control.LoadPlugins("no-such-folder", host.window), 0);
}

TEST(PluginLoad, EachHostNamesItsModeAndMapping) {
  for (const int kind : {kHostKindMonitor, kHostKindViewer}) {
    TestPluginFolder folder;
    folder.Add("p.so");
    TestHost host(kind);
    ASSERT_EQ(host.Load(folder), 1);
    std::string mapping;
    // Mode and mapping name are what the plug-in was given when it was asked for its info. They
    // are read back through its dialog, so it has to be started first.
    const int mode = host.StartAndWait(0).HostMode(&mapping);
    EXPECT_EQ(mode, kind == kHostKindMonitor ? PLG_HOST_MONITOR : PLG_HOST_VIEWER);
    EXPECT_EQ(mapping, kind == kHostKindMonitor ? PLG_MAPPING_MONITOR : PLG_MAPPING_VIEWER);
  }
}

// Without an "Info" key the plug-in answers "p,<version>,plg_zorCreatePlugin", and the three
// fields land in the slot in that order. The expected version is read from the built library, so a
// new version needs no change here; the check for a non-empty one keeps two empty strings from
// passing as equal.
TEST(PluginLoad, InfoTextFieldsBecomeMenuNameVersionAndEntry) {
  TestPluginFolder folder;
  folder.Add("p.so");
  TestHost host(kHostKindMonitor);
  ASSERT_EQ(host.Load(folder), 1);
  const CPluginAccess &slot = host.control.Slot(0);
  EXPECT_EQ(slot.MenuName(), "p");
  EXPECT_EQ(slot.Version(), plat::ProductVersionOf(TestPluginFolder::BuildPath(TestPluginBuild::Full)));
  EXPECT_FALSE(slot.Version().empty());
  EXPECT_EQ(slot.EntryName(), PLG_EXPORT_CREATE_PLUGIN);
}

TEST(PluginStart, NamedEntryStartsThePlugin) {
  TestPluginFolder folder;
  folder.Add("p.so", std::nullopt, "Waveform,2.0,plg_zorCreatePlugin");
  TestHost host(kHostKindMonitor);
  ASSERT_EQ(host.Load(folder), 1);
  EXPECT_EQ(host.control.Slot(0).MenuName(), "Waveform");
  EXPECT_TRUE(host.control.StartPlugin(0));
  EXPECT_TRUE(host.control.Slot(0).IsStarted());
  // StartPlugin has already returned true, but the slot listens only once the posted registration
  // has been handled.
  EXPECT_TRUE(host.WaitFor([&] { return host.control.Slot(0).IsListening(); }));
}

// Two commas in a row count as one separator, so the fields move up:
// "Waveform,,plg_zorCreatePlugin" gives the version "plg_zorCreatePlugin" and no entry name. The
// plug-in still loads, and the gap shows only at the start.
TEST(PluginStart, EmptyVersionFieldLoadsButCannotStart) {
  TestPluginFolder folder;
  folder.Add("p.so", std::nullopt, "Waveform,,plg_zorCreatePlugin");
  TestHost host(kHostKindMonitor);
  ASSERT_EQ(host.Load(folder), 1);
  const CPluginAccess &slot = host.control.Slot(0);
  EXPECT_EQ(slot.MenuName(), "Waveform");
  EXPECT_EQ(slot.Version(), "plg_zorCreatePlugin");
  EXPECT_EQ(slot.EntryName(), "");
  EXPECT_FALSE(host.control.StartPlugin(0));
  EXPECT_FALSE(slot.IsStarted());
}

// The entry name is looked up at the start and not at loading, so the slot loads, and the refused
// start leaves it not started.
TEST(PluginStart, MissingEntryExportStartsNothing) {
  TestPluginFolder folder;
  folder.Add("p.so", std::nullopt, "Waveform,1.0,plg_noSuchEntry");
  TestHost host(kHostKindMonitor);
  ASSERT_EQ(host.Load(folder), 1);
  EXPECT_FALSE(host.control.StartPlugin(0));
  EXPECT_FALSE(host.control.Slot(0).IsStarted());
}

TEST(PluginStart, StartedPluginIsRaisedNotStartedAgain) {
  TestPluginFolder folder;
  folder.Add("p.so");
  TestHost host(kHostKindMonitor);
  ASSERT_EQ(host.Load(folder), 1);
  ASSERT_TRUE(host.control.StartPlugin(0));
  // Not registered yet: the window raised is none.
  EXPECT_TRUE(host.control.StartPlugin(0));
  // No messages were handled between the two starts, so the registration is still in the queue and
  // the slot has no window to raise.
  ASSERT_EQ(host.activator.raised.size(), 1u);
  EXPECT_EQ(host.activator.raised[0], nullptr);

  ASSERT_TRUE(host.WaitFor([&] { return host.control.Slot(0).PluginWindow() != nullptr; }));
  EXPECT_TRUE(host.control.StartPlugin(0));
  ASSERT_EQ(host.activator.raised.size(), 2u);
  EXPECT_EQ(host.activator.raised[1], host.control.Slot(0).PluginWindow());
  // A wrongly opened second dialog would register through the queue; settling first gives that
  // registration time to arrive and be counted.
  TestHost::Settle();
  EXPECT_EQ(host.CountRequests(WM_PLG_REGISTER), 1u) << "one dialog only";
}

TEST(PluginStop, ClosesTheRegisteredPluginAndFreesItsLibrary) {
  TestPluginFolder folder;
  const std::string path = folder.Add("p.so").string();
  {
    TestHost host(kHostKindMonitor);
    ASSERT_EQ(host.Load(folder), 1);
    // Keeps the handle, because the slot forgets it in StopAll and the window is checked
    // afterwards.
    const TestPluginWindow plugin = host.StartAndWait(0);
    host.control.StopAll();
    const CPluginAccess &slot = host.control.Slot(0);
    EXPECT_FALSE(slot.IsStarted());
    EXPECT_EQ(slot.PluginWindow(), nullptr);
    EXPECT_FALSE(slot.MayStillRun()) << "plg_zorWaitSignal saw the dialog go";
    EXPECT_FALSE(plat::IsWindow(plugin.Handle()));
    EXPECT_EQ(host.CountRequests(WM_PLG_CLOSED), 1u);
    EXPECT_TRUE(slot.IsLoaded()) << "stopped, not unloaded";
  }
  EXPECT_FALSE(LibraryLoaded(path));
}

TEST(PluginStop, WithoutWaitExportStaysStartedAndLoaded) {
  TestPluginFolder folder;
  const std::string path =
      folder.Add("p.so", std::nullopt, std::nullopt, TestPluginBuild::WithoutWait).string();
  // The count belongs to the whole process and other tests keep libraries too, so only the
  // difference is compared.
  const int keptBefore = CPluginAccess::KeptLibraryCount();
  {
    TestHost host(kHostKindMonitor);
    ASSERT_EQ(host.Load(folder), 1);
    host.StartAndWait(0);
    host.control.StopAll();
    EXPECT_TRUE(host.control.Slot(0).IsStarted());
    EXPECT_EQ(host.control.Slot(0).PluginWindow(), nullptr) << "WM_PLG_CLOSE was posted all the same";
  }
  EXPECT_TRUE(LibraryLoaded(path)) << "nothing told the host that its code stopped running";
  EXPECT_EQ(CPluginAccess::KeptLibraryCount(), keptBefore + 1);
}

TEST(PluginStop, UnregisteredPluginGetsNoCloseAndItsLibraryStaysLoaded) {
  TestPluginFolder folder;
  const std::string path = folder.Add("p.so").string();
  // The dialog stays open on purpose here, so the wait runs to its limit; 50 ms keeps the test
  // short.
  folder.SetWaitTimeout("p.so", 50);
  {
    TestHost host(kHostKindMonitor);
    // The host records the registration but does not pass it on, so the slot never learns the
    // window and StopAll has nowhere to post WM_PLG_CLOSE.
    host.forwardRegistrations = false;
    ASSERT_EQ(host.Load(folder), 1);
    host.control.StartPlugin(0);
    ASSERT_TRUE(host.WaitFor([&] { return host.CountRequests(WM_PLG_REGISTER) == 1; }));
    host.control.StopAll();
    // Unlike the build without plg_zorWaitSignal, this slot counts as stopped once the wait has
    // returned. MayStillRun carries the doubt, and it is what keeps the library loaded.
    EXPECT_FALSE(host.control.Slot(0).IsStarted());
    EXPECT_TRUE(host.control.Slot(0).MayStillRun()) << "its dialog is still open";
  }
  EXPECT_TRUE(LibraryLoaded(path));
}

TEST(PluginStop, StopRightAfterStartForgetsTheRegistrationThatArrivesDuringTheWait) {
  TestPluginFolder folder;
  const std::string path = folder.Add("p.so").string();
  folder.SetWaitTimeout("p.so", 50);
  TestHost host(kHostKindMonitor);
  ASSERT_EQ(host.Load(folder), 1);
  host.control.StartPlugin(0);
  // Not registered yet, so no WM_PLG_CLOSE; the dialog appears and registers while the host waits.
  host.control.StopAll();
  // Nothing in this test waits for messages, so the registration can only have been handled inside
  // StopAll.
  EXPECT_EQ(host.CountRequests(WM_PLG_REGISTER), 1u);
  const CPluginAccess &slot = host.control.Slot(0);
  EXPECT_FALSE(slot.IsStarted());
  // The registration did reach the control during the wait. A window left in the slot would make a
  // stopped plug-in look registered.
  EXPECT_EQ(slot.PluginWindow(), nullptr);
  EXPECT_TRUE(slot.MayStillRun());
  EXPECT_FALSE(host.control.AnyListening());
}

TEST(PluginStop, SynchronousRequestDuringTheWaitIsHandled) {
  TestPluginFolder folder;
  folder.Add("p.so");
  TestHost host(kHostKindMonitor);
  ASSERT_EQ(host.Load(folder), 1);
  const TestPluginWindow plugin = host.StartAndWait(0);
  // The plug-in's own thread blocks in a send to the host while the host waits in plg_zorWaitSignal;
  // the dialog closes only after the host has answered.
  plugin.SendBeforeClosing(WM_PLG_GOTO_FRAME, 3, 0);
  // If the host handled no messages while waiting, the send would stay unanswered and the dialog
  // open until the time ran out.
  host.control.StopAll();
  EXPECT_FALSE(host.control.Slot(0).MayStillRun()) << "the wait ended with the dialog gone";
  ASSERT_EQ(host.CountRequests(WM_PLG_GOTO_FRAME), 1u);
  // The registration from the start is recorded too, so there are at least two requests. The last
  // two must be the plug-in's send and then its closing, which shows that the answer came first.
  EXPECT_EQ(host.requests[host.requests.size() - 2].msg, WM_PLG_GOTO_FRAME);
  EXPECT_EQ(host.requests.back().msg, WM_PLG_CLOSED);
}

TEST(PluginClosedByUser, StaysLoadedAndStartsAgainWithANewRegistration) {
  TestPluginFolder folder;
  const std::string path = folder.Add("p.so").string();
  {
    TestHost host(kHostKindMonitor);
    ASSERT_EQ(host.Load(folder), 1);
    const HWND first = host.StartAndWait(0).Handle();
    // The user closes the dialog: the plug-in tells the host.
    plat::PostMessage(first, WM_PLG_CLOSE, 0, 0);
    // The slot changes only when WM_PLG_CLOSED has gone through the host to OnPluginClosed.
    ASSERT_TRUE(host.WaitFor([&] { return !host.control.Slot(0).IsStarted(); }));
    EXPECT_EQ(host.control.Slot(0).PluginWindow(), nullptr);
    EXPECT_TRUE(host.control.Slot(0).IsLoaded());

    // The slot is no longer started, so this calls the entry again and does not raise a window.
    // The library was never unloaded in between, and the new dialog brings a window of its own.
    const TestPluginWindow second = host.StartAndWait(0);
    EXPECT_NE(second.Handle(), first);
    EXPECT_EQ(host.CountRequests(WM_PLG_REGISTER), 2u);
    plat::PostMessage(second.Handle(), WM_PLG_CLOSE, 0, 0);
    ASSERT_TRUE(host.WaitFor([&] { return !host.control.Slot(0).IsStarted(); }));
  }
  // Closed by the user and never waited for: the unload confirms the end first.
  EXPECT_FALSE(LibraryLoaded(path));
}

}  // namespace
