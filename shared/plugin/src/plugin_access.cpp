// One plug-in slot: load, start, stop and unload a plug-in library.
#include "plugin/plugin_access.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/messages.h"

namespace {

// Libraries that are never unloaded because code of theirs may still run; reachable until the process
// ends, so that nothing unloads them at exit either.
struct KeptLibraries {
  std::mutex mutex;
  std::vector<std::unique_ptr<plat::Module>> modules;
};
KeptLibraries &Kept() {
  static auto *kept = new KeptLibraries;
  return *kept;
}

template <typename Fn>
Fn Export(const plat::Module &module, const char *name) {
  return reinterpret_cast<Fn>(module.Symbol(name));
}

}  // namespace

CPluginAccess::~CPluginAccess() {
  Stop();
  Unload();
}

void CPluginAccess::SetSlot(int hostKind, HWND hostWindow, int slotIndex, CWindowActivator *activator) {
  hostKind_ = hostKind;
  hostWindow_ = hostWindow;
  slotIndex_ = slotIndex;
  activator_ = activator;
}

bool CPluginAccess::Load(const std::string &path) {
  Unload();
  auto module = std::make_unique<plat::Module>();
  if (!module->Load(path)) return false;
  const auto getInfo = Export<PlgGetPluginInfoFn>(*module, PLG_EXPORT_GET_PLUGIN_INFO);
  if (getInfo == nullptr) return false;

  const bool viewerHost = hostKind_ == kHostKindViewer;
  const std::string mapping = !mappingName_.empty()
                                  ? mappingName_
                                  : std::string(viewerHost ? PLG_MAPPING_VIEWER : PLG_MAPPING_MONITOR);
  char name[PLG_NAME_BUFFER_SIZE] = {};
  mapping.copy(name, sizeof name - 1);
  PluginInfoText info = {};
  int caps = 0;
  getInfo(hostWindow_, viewerHost ? PLG_HOST_VIEWER : PLG_HOST_MONITOR, name, info, &caps);
  info_ = SplitPluginInfoText(info);

  switch (caps & PLG_CAPS_KIND_MASK) {
    case PLG_CAPS_MONITOR:
      pluginKind_ = kPluginKindMonitor;
      break;
    case PLG_CAPS_VIEWER:
      pluginKind_ = kPluginKindViewer;
      break;
    case PLG_CAPS_BOTH:
      pluginKind_ = kPluginKindBoth;
      break;
    default:
      return false;
  }
  if (pluginKind_ != kPluginKindBoth && static_cast<int>(pluginKind_) != hostKind_) return false;

  module_ = std::move(module);
  started_ = false;
  pluginWindow_ = nullptr;
  autoStart_ = (caps & PLG_CAPS_START_MASK) == PLG_CAPS_AUTOSTART;
  return autoStart_ ? Start() : true;
}

bool CPluginAccess::Start() {
  if (module_ == nullptr) return false;
  if (started_) {
    if (activator_ != nullptr) activator_->SetForegroundWindow(pluginWindow_);
    return true;
  }
  if (info_.entryName.empty()) return false;
  const auto entry = Export<PlgCreatePluginFn>(*module_, info_.entryName.c_str());
  if (entry == nullptr) return false;
  started_ = true;
  mayBeRunning_ = true;
  confirmAtUnload_ = false;
  entry(slotIndex_);
  return true;
}

bool CPluginAccess::Stop() {
  if (started_ && pluginWindow_ != nullptr) {
    plat::PostMessage(pluginWindow_, WM_PLG_CLOSE, 0, 0);
    pluginWindow_ = nullptr;
  }
  if (started_) {
    const auto wait = Export<PlgWaitSignalFn>(*module_, PLG_EXPORT_WAIT_SIGNAL);
    if (wait == nullptr) return false;
    // The wait handles this thread's messages, so requests of the plug-in may arrive meanwhile: the
    // slot is marked as leaving first, so that no notification goes out, and a registration that
    // arrives during the wait belongs to the run that is ending.
    started_ = false;
    mayBeRunning_ = wait() != nullptr;
    pluginWindow_ = nullptr;
    confirmAtUnload_ = false;
  }
  return true;
}

bool CPluginAccess::PostToPlugin(UINT message, WPARAM wParam, LPARAM lParam) const {
  return IsListening() && plat::PostMessage(pluginWindow_, message, wParam, lParam);
}

void CPluginAccess::ForgetClosed() {
  pluginWindow_ = nullptr;
  if (started_) confirmAtUnload_ = true;  // its dialog is closing right now
  started_ = false;
}

const std::string &CPluginAccess::Path() const {
  static const std::string none;
  return module_ != nullptr ? module_->Path() : none;
}

int CPluginAccess::KeptLibraryCount() {
  std::lock_guard lock(Kept().mutex);
  return static_cast<int>(Kept().modules.size());
}

void CPluginAccess::Unload() {
  if (module_ == nullptr) return;
  // A plug-in that the user closed was never waited for: its dialog may still be on its way out.
  if (mayBeRunning_ && confirmAtUnload_) {
    const auto wait = Export<PlgWaitSignalFn>(*module_, PLG_EXPORT_WAIT_SIGNAL);
    mayBeRunning_ = wait == nullptr || wait() != nullptr;
  }
  if (mayBeRunning_) {
    std::lock_guard lock(Kept().mutex);
    Kept().modules.push_back(std::move(module_));
  }
  module_.reset();
  mayBeRunning_ = false;
  confirmAtUnload_ = false;
  started_ = false;
  pluginWindow_ = nullptr;
}
