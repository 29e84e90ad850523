// The frame every plug-in of the suite is built on: its answer to the host, the start of its main
// dialog and the wait for its end.
//
// A plug-in built with zor_add_frame_plugin (CMake) defines plgframe::DefinePlugin() once; the frame
// supplies the three exports from it. The exports run on the host's user-interface thread, which is
// also the thread of every widget of the plug-in.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "plugin/plugin_api.h"

namespace plgframe {

class CPluginDialog;

// What a plug-in tells the frame about itself.
struct PluginDefinition {
  std::string name;         // the PLUGIN menu name, first field of the info text
  int caps = PLG_CAPS_BOTH;  // PluginCaps answered to the host
  // The version text (second field of the info text, end of the dialog captions). Empty: the
  // ProductVersion of the plug-in's own file.
  std::function<std::string()> version;
  // Creates the main dialog of one run, on the user-interface thread. The frame registers it with
  // the host, shows it, and owns it until it closes; every run gets a fresh dialog.
  std::function<CPluginDialog *()> createDialog;
};

// Defined by each plug-in.
PluginDefinition DefinePlugin();

// What the host told plg_zorGetPluginInfo and plg_zorCreatePlugin.
struct HostLink {
  HWND hostWindow = nullptr;  // every message to the host goes here; null until described
  int hostMode = PLG_HOST_VIEWER;
  std::string mappingName;  // the host's picture mapping
  int slotIndex = -1;       // handed back in WM_PLG_REGISTER
};
const HostLink &Host();

// The plug-in's own file, and its name without extension (the section of its settings).
std::filesystem::path PluginPath();
std::string PluginBaseName();
// The version text of the definition, computed once.
const std::string &PluginVersion();

// How long plg_zorWaitSignal waits at most: PLG_WAIT_SIGNAL_TIMEOUT_MS, or the milliseconds in the
// environment variable ZOR_PLG_WAIT_SIGNAL_MS (tests shorten the wait with it).
std::chrono::milliseconds WaitSignalBound();

// The three exports' work (plugin_exports.cpp forwards to them).
int GetPluginInfo(HWND hostWindow, int hostMode, const char *mappingName, char *info, int *caps);
int CreatePlugin(int slotIndex);
HWND WaitSignal();

}  // namespace plgframe
