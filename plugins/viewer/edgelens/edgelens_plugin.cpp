// Edgelens: the parallel-bus logic analysis plug-in of ZORView (and ZORMon).
#include "edgelens_dialog.h"
#include "plgframe/plugin_frame.h"

plgframe::PluginDefinition plgframe::DefinePlugin() {
  return {"Edgelens", PLG_CAPS_BOTH, {}, [] { return new edgelens::CEdgelensDlg; }};
}
