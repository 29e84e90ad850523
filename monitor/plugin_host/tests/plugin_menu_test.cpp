// ZORMon's PLUGIN menu: its items and the commands that start plug-ins.
#include "plugin_menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "testplugin/test_host.h"

namespace {

TEST(PluginMenu, WithoutPluginsKeepsTheGrayedPlaceholder) {
  TestPluginFolder folder;
  // A file that is not a plug-in shows that Load counts plug-ins, not folder entries.
  folder.AddText("notes.txt", "no plug-in");
  TestHost host(kHostKindMonitor);
  ASSERT_EQ(host.Load(folder), 0);
  EXPECT_EQ(MonitorPluginMenu(host.control),
            (std::vector<PluginMenuItem>{{kCommandPluginNotFound, "Plugin not found", false}}));
  EXPECT_FALSE(OnPluginCommand(host.control, kCommandPluginNotFound));
  // Index 0 passes the range check here, so the refusal comes from StartPlugin, which has no
  // plug-in in that slot.
  EXPECT_FALSE(OnPluginCommand(host.control, kCommandFirstPlugin));
}

TEST(PluginMenu, OneItemPerSlotAndEachCommandStartsItsOwn) {
  TestPluginFolder folder;
  folder.Add("a.so", std::nullopt, "ScopeV,1.0,plg_zorCreatePlugin");
  folder.Add("b.so", std::nullopt, "ScopeH,1.0,plg_zorCreatePlugin");
  folder.Add("c.so", 2);  // a viewer plug-in: not in ZORMon's menu
  // Slots count accepted plug-ins only: with c.so left out, d.so takes slot 2 and command 33002,
  // not slot 3.
  folder.Add("d.so", std::nullopt, "ZORFLAW,1.0,plg_zorCreatePlugin");
  TestHost host(kHostKindMonitor);
  ASSERT_EQ(host.Load(folder), 3);
  EXPECT_EQ(MonitorPluginMenu(host.control),
            (std::vector<PluginMenuItem>{{kCommandFirstPlugin, "ScopeV", true},
                                         {kCommandFirstPlugin + 1, "ScopeH", true},
                                         {kCommandFirstPlugin + 2, "ZORFLAW", true}}));

  // The three refusals differ: index -1 lies below the block, 3 is inside it but has no plug-in,
  // and PLG_MAX_PLUGINS is the first index past it.
  EXPECT_FALSE(OnPluginCommand(host.control, kCommandFirstPlugin - 1));
  EXPECT_FALSE(OnPluginCommand(host.control, kCommandFirstPlugin + 3));
  EXPECT_FALSE(OnPluginCommand(host.control, kCommandFirstPlugin + PLG_MAX_PLUGINS));
  EXPECT_TRUE(OnPluginCommand(host.control, kCommandFirstPlugin + 2));
  // Starting is not finished when the command returns, so the test waits until the plug-in listens
  // before it uses the window.
  ASSERT_TRUE(host.WaitFor([&] { return host.control.Slot(2).IsListening(); }));
  EXPECT_EQ(TestPluginWindow(host.control.Slot(2).PluginWindow()).Slot(), 2);
  EXPECT_FALSE(host.control.Slot(0).IsStarted());
  EXPECT_FALSE(host.control.Slot(1).IsStarted());
}

}  // namespace
