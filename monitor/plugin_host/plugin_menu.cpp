// ZORMon's PLUGIN menu.
#include "plugin_menu.h"

std::vector<PluginMenuItem> MonitorPluginMenu(const CPluginControl &plugins) {
  if (plugins.Count() == 0) return {{kCommandPluginNotFound, kTextPluginNotFound, false}};
  std::vector<PluginMenuItem> items;
  for (int i = 0; i < plugins.Count(); ++i) {
    // The command number carries the slot: slot 2 gets 33002, and OnPluginCommand subtracts the
    // same base to get back to index 2.
    items.push_back({kCommandFirstPlugin + i, plugins.Slot(i).MenuName(), true});
  }
  return items;
}

bool OnPluginCommand(CPluginControl &plugins, int command) {
  const int index = command - kCommandFirstPlugin;
  // The range test runs first: 32789 gives index -211, so StartPlugin isn't called.
  return index >= 0 && index < PLG_MAX_PLUGINS && plugins.StartPlugin(index);
}
