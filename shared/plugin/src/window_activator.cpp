// Raising a plug-in's registered window through the window registry.
#include "plugin/window_activator.h"

#include <QWidget>

#include "platform/messages.h"

void CWidgetWindowActivator::SetForegroundWindow(HWND window) {
  auto *widget = qobject_cast<QWidget *>(plat::WindowObject(window));
  if (widget == nullptr) return;
  QWidget *top = widget->window();
  top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
  top->show();
  top->raise();
  top->activateWindow();
}
