// Fixtures for tests of plug-ins built on the frame: copies of real plug-in libraries in a plug-in
// folder, their dialogs, their exports, and a short bound for plg_zorWaitSignal.
#pragma once
#include <dlfcn.h>
#include <stdlib.h>

#include <QWidget>
#include <filesystem>
#include <string>

#include "platform/messages.h"
#include "testplugin/test_host.h"

// A plug-in folder holding copies of built plug-ins; each copy is a library of its own to the loader,
// and keeps its settings file beside it in the temporary folder.
class PluginCopies : public TestPluginFolder {
public:
  std::string AddCopy(const std::string &builtLibrary, const std::string &file) const {
    const auto target = Plg() / file;
    std::filesystem::copy_file(builtLibrary, target, std::filesystem::copy_options::overwrite_existing);
    return target.string();
  }
};

// The dialog widget behind a plug-in's registered window (plug-ins run in the test's process).
inline QWidget *DialogOf(HWND window) { return qobject_cast<QWidget *>(plat::WindowObject(window)); }

// An export of a library this process has loaded already.
template <typename Fn>
Fn LoadedExport(const std::string &path, const char *name) {
  void *handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  auto fn = reinterpret_cast<Fn>(::dlsym(handle, name));
  ::dlclose(handle);
  return fn;
}

// Shortens plg_zorWaitSignal's bound for one test.
class ShortWaitSignal {
public:
  explicit ShortWaitSignal(int milliseconds) {
    ::setenv("ZOR_PLG_WAIT_SIGNAL_MS", std::to_string(milliseconds).c_str(), 1);
  }
  ~ShortWaitSignal() { ::unsetenv("ZOR_PLG_WAIT_SIGNAL_MS"); }
  ShortWaitSignal(const ShortWaitSignal &) = delete;
  ShortWaitSignal &operator=(const ShortWaitSignal &) = delete;
};
