// ZORMon's PLUGIN menu: one item per loaded plug-in, or the grayed "Plugin not found".
#pragma once
#include <vector>

#include "plugin/plugin_menu_items.h"

// The item the menu resource carries while no plug-in is loaded.
inline constexpr int kCommandPluginNotFound = 32789;
// The block of PLG_MAX_PLUGINS command identifiers of the plug-in items; no other command of the
// main frame uses them.
inline constexpr int kCommandFirstPlugin = 33000;

// The items of the popup "PLUGIN (&P)" after loading.
inline std::vector<PluginMenuItem> MonitorPluginMenu(const CPluginControl &plugins) {
  return PluginMenuItems(plugins, kCommandFirstPlugin, kCommandPluginNotFound);
}

// A chosen item: starts (or raises) the plug-in of that command. False when nothing started.
inline bool OnPluginCommand(CPluginControl &plugins, int command) {
  return StartPluginOfCommand(plugins, kCommandFirstPlugin, command);
}
