// A host's PLUGIN menu as data: one item per loaded plug-in, or the grayed "Plugin not found".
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

inline constexpr const char *kTextPluginNotFound = "Plugin not found";

// The items after loading: the slots' menu names in slot order with `firstCommand` + slot index, or
// the grayed "Plugin not found" with `notFoundCommand` when nothing loaded.
std::vector<PluginMenuItem> PluginMenuItems(const CPluginControl &plugins, int firstCommand, int notFoundCommand);

// A chosen item: starts (or raises) the plug-in of `command`, whose items begin at `firstCommand`;
// commands outside the loaded plug-ins do nothing. False when nothing started.
bool StartPluginOfCommand(CPluginControl &plugins, int firstCommand, int command);
