// A host window for tests with plug-ins: records the requests of the plug-ins and passes registration
// and closing on to its CPluginControl, as both programs do, or all requests to a handler of the test.
#pragma once
#include <dlfcn.h>

#include <QObject>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "plugin/plugin_control.h"
#include "testplugin/plugin_folder.h"

using namespace std::chrono_literals;

// Only ever waited out when something is broken.
inline constexpr auto kPatience = 10s;

class RecordingActivator : public CWindowActivator {
public:
  void SetForegroundWindow(HWND window) override { raised.push_back(window); }
  std::vector<HWND> raised;
};

class TestHost : public plat::MessageTarget {
public:
  explicit TestHost(int hostKind) : control(hostKind, &activator) {
    window = plat::RegisterWindow(this, &context_);
  }
  // The window goes first, so that no request reaches a host that is being destroyed.
  ~TestHost() override { plat::UnregisterWindow(window); }

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    requests.push_back({msg, wParam, lParam});
    if (handler) {
      handler(msg, wParam, lParam);
    } else if (msg == WM_PLG_REGISTER && forwardRegistrations) {
      control.RegisterPluginWindow(wParam, reinterpret_cast<HWND>(lParam));
    } else if (msg == WM_PLG_CLOSED) {
      control.OnPluginClosed(reinterpret_cast<HWND>(wParam));
    }
    return 0;
  }

  int Load(const TestPluginFolder &folder) { return control.LoadPluginsFrom(folder.Plg(), window); }

  // Starts slot `index` and waits for its registration.
  TestPluginWindow StartAndWait(int index) {
    control.StartPlugin(index);
    WaitFor([&] { return control.Slot(index).PluginWindow() != nullptr; });
    return TestPluginWindow(control.Slot(index).PluginWindow());
  }

  static bool WaitFor(const std::function<bool()> &condition) {
    return plat::WaitHandlingMessages(condition, kPatience);
  }
  // Lets everything already posted to this thread arrive: posts arrive in order, so once a marker
  // posted now has arrived, so has everything before it.
  static void Settle() {
    bool arrived = false;
    QObject marker;
    QMetaObject::invokeMethod(
        &marker, [&] { arrived = true; }, Qt::QueuedConnection);
    plat::WaitHandlingMessages([&] { return arrived; }, kPatience);
  }

  std::size_t CountRequests(UINT msg) const {
    std::size_t n = 0;
    for (const auto &r : requests) n += r.msg == msg;
    return n;
  }

  RecordingActivator activator;
  CPluginControl control;
  HWND window = nullptr;
  bool forwardRegistrations = true;
  // When set, takes every request in place of the forwarding above.
  std::function<void(UINT, WPARAM, LPARAM)> handler;
  std::vector<TestPluginRecord> requests;

private:
  QObject context_;
};

// Whether the library at `path` is still loaded in this process.
inline bool LibraryLoaded(const std::string &path) {
  void *handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}
