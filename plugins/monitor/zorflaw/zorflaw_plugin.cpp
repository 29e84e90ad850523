// ZORFLAW: the dark-pixel inspection.
#include "plgframe/plugin_frame.h"
#include "zorflaw_dialog.h"

// Gives the frame ZORFLAW's name, caps and dialog factory; the empty version selects the library's
// ProductVersion.
plgframe::PluginDefinition plgframe::DefinePlugin() {
  return {"ZORFLAW", PLG_CAPS_BOTH, {}, [] { return new monplg::CZORFLAWDialog; }};
}
