// Brings a plug-in's window to the front in a Qt host: the widget behind a window handle of this
// process is restored, shown, raised and activated.
#pragma once
#include "plugin/plugin_access.h"

class CWidgetWindowActivator final : public CWindowActivator {
public:
  // Windows of other processes, unknown handles and windows that are not widgets are left alone.
  void SetForegroundWindow(HWND window) override;
};
