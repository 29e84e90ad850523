// The hosts' activator: the widget behind a plug-in's window handle comes to the front.
#include "plugin/window_activator.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QObject>

#include "platform/messages.h"
#include "testplugin/test_host.h"

namespace {

// Checks that CWidgetWindowActivator gets from a window handle to its widget, then restores and
// shows it. Handles come from plat::RegisterWindow, which ties a message target to a QObject, and
// are unregistered again by the test or by DefaultHost. The last test takes the full path: load a
// plug-in, start it, wait for its window to register, minimise the dialog and start the plug-in
// again.
class Silent : public plat::MessageTarget {
public:
  LRESULT HandleMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

TEST(WidgetWindowActivator, RestoresAndShowsTheRegisteredWidget) {
  Silent target;
  QDialog dialog;
  const HWND window = plat::RegisterWindow(&target, &dialog);
  dialog.showMinimized();
  CWidgetWindowActivator activator;
  activator.SetForegroundWindow(window);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.isMinimized());

  dialog.hide();
  activator.SetForegroundWindow(window);
  EXPECT_TRUE(dialog.isVisible()) << "a hidden plug-in window is shown again";
  plat::UnregisterWindow(window);
}

TEST(WidgetWindowActivator, LeavesUnknownHandlesAndPlainObjectsAlone) {
  Silent target;
  QObject plain;
  const HWND window = plat::RegisterWindow(&target, &plain);
  CWidgetWindowActivator activator;
  // Nothing is asserted: the calls only have to return. The first handle is registered but its
  // object is no widget; the other two were never registered.
  activator.SetForegroundWindow(window);
  activator.SetForegroundWindow(nullptr);
  activator.SetForegroundWindow(reinterpret_cast<HWND>(std::uintptr_t{0xDEAD0000}));
  plat::UnregisterWindow(window);
}

// A host built without an activator of its own raises the plug-in's dialog with the widget one.
class DefaultHost : public plat::MessageTarget {
public:
  DefaultHost() : control(kHostKindViewer) { window = plat::RegisterWindow(this, &context_); }
  ~DefaultHost() override { plat::UnregisterWindow(window); }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // The wait for PluginWindow() in the test below depends on this hand-over to the control.
    if (msg == WM_PLG_REGISTER) control.RegisterPluginWindow(wParam, reinterpret_cast<HWND>(lParam));
    return 0;
  }
  CPluginControl control;
  HWND window = nullptr;

private:
  QObject context_;
};

TEST(WidgetWindowActivator, IsTheHostsDefault) {
  TestPluginFolder folder;
  folder.Add("p.so");
  DefaultHost host;
  ASSERT_EQ(host.control.LoadPluginsFrom(folder.Plg(), host.window), 1);
  ASSERT_TRUE(host.control.StartPlugin(0));
  ASSERT_TRUE(TestHost::WaitFor([&] { return host.control.Slot(0).PluginWindow() != nullptr; }));
  auto *dialog = qobject_cast<QWidget *>(plat::WindowObject(host.control.Slot(0).PluginWindow()));
  ASSERT_NE(dialog, nullptr);
  dialog->showMinimized();
  // Starting the running plug-in again succeeds and brings its existing dialog back.
  ASSERT_TRUE(host.control.StartPlugin(0));
  EXPECT_FALSE(dialog->isMinimized());
  EXPECT_TRUE(dialog->isVisible());
  // Stops the plug-in while the host's window is still registered.
  host.control.StopAll();
}

}  // namespace
