// The three exports of a plug-in built on the frame; compiled into each plug-in library itself, so
// that they stay visible while everything else of the plug-in is hidden.
#include "plgframe/plugin_frame.h"

PLG_EXPORT int plg_zorGetPluginInfo(HWND hostWindow, int hostMode, const char *mappingName, char *info,
                                    int *caps) {
  return plgframe::GetPluginInfo(hostWindow, hostMode, mappingName, info, caps);
}

PLG_EXPORT int plg_zorCreatePlugin(int slotIndex) { return plgframe::CreatePlugin(slotIndex); }

PLG_EXPORT HWND plg_zorWaitSignal(void) { return plgframe::WaitSignal(); }
