/* The contract header as a C plug-in sees it. */
#include "plugin/plugin_api.h"

int PluginApiCheckFromC(void) {
  PluginPicture picture = {0};
  PluginRect rect = {1, 2, 3, 4};
  PluginInfoText info = {0};
  return (int)sizeof picture + rect.right + (int)sizeof info + WM_PLG_GOTO_FRAME;
}
