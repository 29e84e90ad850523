// ScopeV: the column waveform monitor.
#include "plgframe/plugin_frame.h"
#include "scope_dialog.h"

plgframe::PluginDefinition plgframe::DefinePlugin() {
  return {"ScopeV", PLG_CAPS_BOTH, {}, [] { return new monplg::CScopeDialog(monplg::ScopeKind::ScopeV()); }};
}
