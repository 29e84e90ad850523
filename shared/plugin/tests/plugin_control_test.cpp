// The host: 32 slots out of many files, registration by slot, and the broadcasts to started plug-ins.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "testplugin/test_host.h"

namespace {

// Checks how one CPluginControl hands out its slots, accepts registrations and spreads
// notifications over several plug-ins at once. Files fill the slots in name order, a plug-in
// registers its window under the slot index it was started with, and notifications go to the
// plug-ins that are both started and registered. What arrived is read back from the records of the
// plug-ins' own windows. Notifications are posted, so the records are complete only after the
// queue has been settled.
std::string FileName(int i) {
  char name[16];
  // Two digits keep name order and number order the same: "p02.so" sorts before "p10.so", which
  // "p2.so" would not.
  std::snprintf(name, sizeof name, "p%02d.so", i);
  return name;
}

TEST(PluginControl, FortyFilesLoadTheFirstThirtyTwoAndEachMenuItemStartsItsOwn) {
  TestPluginFolder folder;
  for (int i = 39; i >= 0; --i) folder.Add(FileName(i));  // created out of order on purpose
  TestHost host(kHostKindMonitor);
  ASSERT_EQ(host.Load(folder), PLG_MAX_PLUGINS);

  for (int i = 0; i < PLG_MAX_PLUGINS; ++i) {
    // The menu name is the file name without its extension, so "p07.so" gives "p07".
    EXPECT_EQ(host.control.Slot(i).MenuName(), FileName(i).substr(0, 3)) << "files are taken in name order";
    EXPECT_TRUE(host.control.StartPlugin(i));
  }
  // The first index past the end and a negative one are both refused. The eight files beyond the
  // limit got no slot, so no index reaches them.
  EXPECT_FALSE(host.control.StartPlugin(PLG_MAX_PLUGINS));
  EXPECT_FALSE(host.control.StartPlugin(-1));
  ASSERT_TRUE(host.WaitFor([&] { return host.CountRequests(WM_PLG_REGISTER) == PLG_MAX_PLUGINS; }));
  for (int i = 0; i < PLG_MAX_PLUGINS; ++i) {
    const HWND window = host.control.Slot(i).PluginWindow();
    ASSERT_NE(window, nullptr);
    // Asks the plug-in itself which index it was started with. Each library keeps its own state,
    // so a mixed-up slot would answer with another number.
    EXPECT_EQ(TestPluginWindow(window).Slot(), i) << "slot " << i << " started its own plug-in";
  }
}

TEST(PluginControl, RegistrationNeedsALoadedSlot) {
  TestPluginFolder folder;
  folder.Add("a.so");
  folder.Add("b.so");
  TestHost host(kHostKindMonitor);
  ASSERT_EQ(host.Load(folder), 2);
  // A made-up handle is enough, because the test only compares the stored value.
  const HWND stranger = reinterpret_cast<HWND>(0x1234);
  // With two plug-ins loaded, slot 2 is in range but empty, the next value is just past the end,
  // and the last has all bits set, which would turn into -1 if it were narrowed to int.
  for (const WPARAM slot : {WPARAM{2}, WPARAM{PLG_MAX_PLUGINS}, ~WPARAM{0}}) {
    host.control.RegisterPluginWindow(slot, stranger);
  }
  EXPECT_EQ(host.control.Slot(0).PluginWindow(), nullptr);
  EXPECT_EQ(host.control.Slot(1).PluginWindow(), nullptr);
  EXPECT_EQ(host.control.Slot(2).PluginWindow(), nullptr);
  // A loaded slot accepts a window even though its plug-in was never started.
  host.control.RegisterPluginWindow(1, stranger);
  EXPECT_EQ(host.control.Slot(1).PluginWindow(), stranger);
}

TEST(PluginControl, ClosedWindowsThatNoSlotHoldsChangeNothing) {
  TestPluginFolder folder;
  folder.Add("a.so");
  TestHost host(kHostKindMonitor);
  ASSERT_EQ(host.Load(folder), 1);
  host.StartAndWait(0);
  host.control.OnPluginClosed(reinterpret_cast<HWND>(0x1234));
  // Null is also what a slot without a window holds, so it must not be taken for a match.
  host.control.OnPluginClosed(nullptr);
  EXPECT_TRUE(host.control.Slot(0).IsListening());
}

// Three plug-ins: two started and registered, one loaded only.
class PluginBroadcast : public testing::Test {
protected:
  void SetUp() override {
    for (const char *name : {"a.so", "b.so", "c.so"}) folder_.Add(name);
    ASSERT_EQ(host_.Load(folder_), 3);
    windows_.push_back(host_.StartAndWait(0));
    // Slot 1 stays unstarted, so the second entry of windows_ belongs to slot 2.
    windows_.push_back(host_.StartAndWait(2));
  }

  // What each started plug-in received, once everything posted has arrived.
  std::vector<std::vector<TestPluginRecord>> Received() {
    TestHost::Settle();
    std::vector<std::vector<TestPluginRecord>> out;
    for (const auto &w : windows_) out.push_back(w.Records());
    return out;
  }

  TestPluginFolder folder_;
  // Declared after folder_, so the host is destroyed first.
  TestHost host_{kHostKindMonitor};
  std::vector<TestPluginWindow> windows_;
};

struct NotifyCase {
  const char *name;
  std::function<void(const CPluginControl &)> notify;
  // A list, because one call can post several messages: NotifyNewFrame(10, 1, 7) posts
  // WM_PLG_NEW_FRAME and then WM_PLG_FRAME_INDEX with 7.
  std::vector<TestPluginRecord> expected;
};

// Lives for the whole run because the message carries its address, which the plug-ins read only
// after NotifyCutout has returned. A local of the notifying lambda would be gone by then.
const PluginRect kCutout{1, 2, 3, 4};

TEST_F(PluginBroadcast, EachNotificationReachesEveryListeningPluginOnly) {
  // Most values pass through unchanged. The right click is the exception: its first argument is
  // cut to 16 bits, so 0x12345 arrives as 0x2345, while the second keeps 30 in its upper half and
  // 40 in its lower.
  const std::vector<NotifyCase> cases = {
      {"FrameSize", [](auto &c) { c.NotifyFrameSize(640, 480); }, {{WM_PLG_FRAME_SIZE, 640, 480}}},
      {"FrameBytes", [](auto &c) { c.NotifyFrameBytes(921600); }, {{WM_PLG_FRAME_BYTES, 921600, 0}}},
      {"NewFrame",
       [](auto &c) { c.NotifyNewFrame(10, 1, 7); },
       {{WM_PLG_NEW_FRAME, 10, 1}, {WM_PLG_FRAME_INDEX, 7, 0}}},
      {"DisplayFlag", [](auto &c) { c.NotifyDisplayFlag(1); }, {{WM_PLG_DISPLAY, 1, 0}}},
      {"PeakPosition", [](auto &c) { c.NotifyPeakPosition(4, 3); }, {{WM_PLG_PEAK_POS, 4, 3}}},
      {"PeakValue", [](auto &c) { c.NotifyPeakValue(200); }, {{WM_PLG_PEAK_VALUE, 200, 0}}},
      {"MemorySizes",
       [](auto &c) { c.NotifyMemorySizes(32u << 20, 128u << 20); },
       {{WM_PLG_MEMORY_SIZES, 32u << 20, 128 << 20}}},
      {"RecordingBytes", [](auto &c) { c.NotifyRecordingBytes(4096); }, {{WM_PLG_RECORDING, 4096, 0}}},
      {"Cutout",
       [](auto &c) { c.NotifyCutout(&kCutout); },
       {{WM_PLG_CUTOUT, reinterpret_cast<WPARAM>(&kCutout), 0}}},
      {"MonitoringStopped", [](auto &c) { c.NotifyMonitoringStopped(); }, {{WM_PLG_MONITOR_STOP, 0, 0}}},
      {"MonitoringStarted", [](auto &c) { c.NotifyMonitoringStarted(); }, {{WM_PLG_MONITOR_START, 0, 0}}},
      {"PictureType", [](auto &c) { c.NotifyPictureType(6); }, {{WM_PLG_PICTURE_TYPE, 6, 0}}},
      {"SizeChanged", [](auto &c) { c.NotifySizeChanged(1); }, {{WM_PLG_STOP_AFTER_FRAME, 1, 0}}},
      {"ExpectedSize", [](auto &c) { c.NotifyExpectedSize(800, 600); }, {{WM_PLG_EXPECTED_SIZE, 800, 600}}},
      {"RightClick",
       [](auto &c) { c.NotifyRightClick(0x12345, (30 << 16) | 40); },
       {{WM_PLG_RIGHT_CLICK, 0x2345, (30 << 16) | 40}}},
      {"PixelOffset", [](auto &c) { c.NotifyPixelOffset(123456); }, {{WM_PLG_PIXEL_OFFSET, 0, 123456}}},
  };
  // All cases run first and the whole sequence is compared once, so an extra, missing or reordered
  // message fails as well as a wrong value.
  std::vector<TestPluginRecord> expected;
  for (const auto &c : cases) {
    c.notify(host_.control);
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  }
  const auto received = Received();
  for (const auto &r : received) EXPECT_EQ(r, expected);
  // The cut-out reached the plug-ins as the host's rectangle, copied at once.
  const auto cutout = windows_[0].Cutout();
  ASSERT_TRUE(cutout.has_value());
  EXPECT_EQ(cutout->right, 3);
}

TEST_F(PluginBroadcast, NegativeValuesAreSignExtendedAsTheHostsWidenThem) {
  host_.control.NotifyPeakPosition(-1, -2);
  const auto received = Received();
  ASSERT_EQ(received[0].size(), 1u);
  EXPECT_EQ(static_cast<int>(received[0][0].wParam), -1);
  // The check through int passes even if only the low 32 bits are set. This one needs every bit,
  // so where WPARAM has 64 bits, a -1 widened as unsigned to 0xFFFFFFFF would fail here.
  EXPECT_EQ(received[0][0].wParam, ~WPARAM{0});
  EXPECT_EQ(received[0][0].lParam, -2);
}

TEST_F(PluginBroadcast, AnyListeningFollowsStartedAndRegisteredPlugins) {
  EXPECT_TRUE(host_.control.AnyListening());
  host_.control.StopAll();
  EXPECT_FALSE(host_.control.AnyListening());
  host_.control.NotifyFrameSize(1, 1);  // reaches no one, and fails nowhere
}

TEST(PluginControlIdle, NoPluginNoListener) {
  TestHost host(kHostKindViewer);
  EXPECT_EQ(host.control.Count(), 0);
  EXPECT_FALSE(host.control.AnyListening());
  EXPECT_EQ(host.control.HostKind(), kHostKindViewer);
}

}  // namespace
