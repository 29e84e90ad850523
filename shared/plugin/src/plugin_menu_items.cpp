// A host's PLUGIN menu as data.
#include "plugin/plugin_menu_items.h"

std::vector<PluginMenuItem> PluginMenuItems(const CPluginControl &plugins, int firstCommand, int notFoundCommand) {
  if (plugins.Count() == 0) return {{notFoundCommand, kTextPluginNotFound, false}};
  std::vector<PluginMenuItem> items;
  // StartPluginOfCommand reverses this sum: with `firstCommand` 100, slot 2 becomes command 102.
  for (int i = 0; i < plugins.Count(); ++i) items.push_back({firstCommand + i, plugins.Slot(i).MenuName(), true});
  return items;
}

bool StartPluginOfCommand(CPluginControl &plugins, int firstCommand, int command) {
  const int index = command - firstCommand;
  // This checks against the table size; StartPlugin then narrows it to the loaded slots.
  return index >= 0 && index < PLG_MAX_PLUGINS && plugins.StartPlugin(index);
}
