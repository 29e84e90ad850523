// ZORMon's PLUGIN menu: one item per loaded plug-in, or the grayed "Plugin not found".
#pragma once
#include <string>
#include <vector>

#include "plugin/plugin_control.h"

struct PluginMenuItem {
  int command;
  std::string text;
  bool enabled;
  friend bool operator==(const PluginMenuItem &, const PluginMenuItem &) = default;
};

// The item the menu resource carries while no plug-in is loaded.
inline constexpr int kCommandPluginNotFound = 32789;
inline constexpr const char *kTextPluginNotFound = "Plugin not found";
// The block of PLG_MAX_PLUGINS command identifiers of the plug-in items; no other command of the
// main frame uses them.
inline constexpr int kCommandFirstPlugin = 33000;

// The items of the popup "PLUGIN (&P)" after loading: the slots' menu names in slot order with
// kCommandFirstPlugin + slot index, or the grayed "Plugin not found" when nothing loaded.
std::vector<PluginMenuItem> MonitorPluginMenu(const CPluginControl &plugins);

// A chosen item: starts (or raises) the plug-in of that command; commands outside the loaded
// plug-ins do nothing. False when nothing started.
bool OnPluginCommand(CPluginControl &plugins, int command);
