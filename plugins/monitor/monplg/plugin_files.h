// Where a monitor plug-in keeps its settings, and its icon.
#pragma once
#include <QIcon>
#include <string>

namespace monplg {

// The settings file `fileName` in the plug-in's own folder: "plg" beside the host program.
std::string PluginIniPath(const std::string &fileName);

// The dialog icon of a waveform monitor, drawn for the host it runs under: a trace running down
// (ScopeV) or across (ScopeH), green under ZORMon and blue under ZORView.
QIcon ScopeIcon(bool column, int hostMode);

}  // namespace monplg
