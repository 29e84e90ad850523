// Lanelens: the MIPI CSI-2 capture analysis plug-in of ZORView (and ZORMon).
#include "lanelens_dialog.h"
#include "plgframe/plugin_frame.h"

plgframe::PluginDefinition plgframe::DefinePlugin() {
  return {"Lanelens", PLG_CAPS_BOTH, {}, [] { return new lanelens::CEdgelensDlg; }};
}
