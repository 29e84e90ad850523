// The plug-in side of the host protocol: the answer to the host, the dialog's start and the wait for
// its end.
#include "plgframe/plugin_frame.h"

#include <QApplication>
#include <QObject>
#include <QPointer>
#include <cstdio>
#include <cstdlib>

#include "platform/messages.h"
#include "platform/module.h"
#include "plgframe/plugin_dialog.h"

namespace plgframe {
namespace {

// Lives as long as the library: what the host stored and the dialogs of this plug-in.
struct FrameState {
  HostLink host;
  // The dialog of the current run; null when the plug-in is not running or its dialog is closing.
  QPointer<CPluginDialog> current;
  // The newest dialog that still exists, closing or not: the library must outlive it.
  QPointer<CPluginDialog> newest;
};

FrameState &State() {
  static FrameState state;
  return state;
}

const PluginDefinition &Definition() {
  static const PluginDefinition definition = DefinePlugin();
  return definition;
}

// Any address inside this library finds its file.
const char kMarker = 0;

}  // namespace

const HostLink &Host() { return State().host; }

std::filesystem::path PluginPath() { return plat::ModulePathOf(&kMarker); }

std::string PluginBaseName() { return PluginPath().stem().string(); }

const std::string &PluginVersion() {
  static const std::string version =
      Definition().version ? Definition().version() : plat::ProductVersionOf(PluginPath().string());
  return version;
}

std::chrono::milliseconds WaitSignalBound() {
  if (const char *text = std::getenv("ZOR_PLG_WAIT_SIGNAL_MS"); text != nullptr && *text != '\0') {
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end == '\0' && value >= 0 && value <= PLG_WAIT_SIGNAL_TIMEOUT_MS) return std::chrono::milliseconds(value);
  }
  return std::chrono::milliseconds(PLG_WAIT_SIGNAL_TIMEOUT_MS);
}

int GetPluginInfo(HWND hostWindow, int hostMode, const char *mappingName, char *info, int *caps) {
  FrameState &s = State();
  s.host.hostMode = hostMode;
  s.host.hostWindow = hostWindow;
  s.host.mappingName = mappingName != nullptr ? mappingName : "";
  if (caps != nullptr) *caps = Definition().caps;
  if (info == nullptr) return 0;
  const int written = std::snprintf(info, PLG_INFO_TEXT_SIZE, PLG_INFO_TEXT_FORMAT, Definition().name.c_str(),
                                    PluginVersion().c_str(), PLG_EXPORT_CREATE_PLUGIN);
  return written < PLG_INFO_TEXT_SIZE ? written : PLG_INFO_TEXT_SIZE - 1;
}

int CreatePlugin(int slotIndex) {
  State().host.slotIndex = slotIndex;
  // The dialog is made on the user-interface thread once the host's command has returned.
  QMetaObject::invokeMethod(
      qApp,
      [slotIndex] {
        FrameState &s = State();
        if (s.current && !s.current->IsClosing()) {
          s.current->raise();  // already running: the host raises it itself, this is a safety net
          return;
        }
        if (!Definition().createDialog) return;
        CPluginDialog *dialog = Definition().createDialog();
        if (dialog == nullptr) return;
        s.current = dialog;
        s.newest = dialog;
        dialog->Open(slotIndex);
      },
      Qt::QueuedConnection);
  return 1;
}

HWND WaitSignal() {
  FrameState &s = State();
  // Posted events arrive in order: once this marker has arrived, so has everything posted before the
  // call (a queued creation, the host's WM_PLG_CLOSE).
  bool delivered = false;
  QObject marker;
  QMetaObject::invokeMethod(
      &marker, [&] { delivered = true; }, Qt::QueuedConnection);
  plat::WaitHandlingMessages([&] { return delivered && s.newest.isNull(); }, WaitSignalBound());
  return s.newest ? s.newest->Window() : nullptr;
}

}  // namespace plgframe
