// ScopeH: the row waveform monitor.
#include "plgframe/plugin_frame.h"
#include "scope_dialog.h"

plgframe::PluginDefinition plgframe::DefinePlugin() {
  return {"ScopeH", PLG_CAPS_BOTH, {}, [] { return new monplg::CScopeDialog(monplg::ScopeKind::ScopeH()); }};
}
