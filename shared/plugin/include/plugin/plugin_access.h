// One plug-in slot of a host: loading a plug-in library, starting, stopping and unloading it.
#pragma once
#include <memory>
#include <string>

#include "platform/module.h"
#include "plugin/plugin_api.h"
#include "plugin/plugin_info.h"

// The two hosts that share these classes.
enum PluginHostKind : int {
  kHostKindMonitor = 0,  // ZORMon: host mode PLG_HOST_MONITOR, mapping "SharedMonPlugin"
  kHostKindViewer = 1,   // ZORView: host mode PLG_HOST_VIEWER, mapping "SharedView"
};

// The host's view of a plug-in's kind (the caps' kind bits less one).
enum PluginKind : unsigned char {
  kPluginKindMonitor = 0,  // PLG_CAPS_MONITOR
  kPluginKindViewer = 1,   // PLG_CAPS_VIEWER
  kPluginKindBoth = 2,     // PLG_CAPS_BOTH
};

// Brings a plug-in's window to the front (SetForegroundWindow); the program shell provides it.
class CWindowActivator {
public:
  virtual ~CWindowActivator() = default;
  // `window` may be null: a started plug-in that has not registered yet.
  virtual void SetForegroundWindow(HWND window) = 0;
};

class CPluginAccess {
public:
  CPluginAccess() = default;
  // Stops the plug-in, then unloads its library unless something of it may still run (see Unload).
  virtual ~CPluginAccess();
  CPluginAccess(const CPluginAccess &) = delete;
  CPluginAccess &operator=(const CPluginAccess &) = delete;

  // Stored before a load; `activator` (may be null) raises the window of a started plug-in.
  void SetSlot(int hostKind, HWND hostWindow, int slotIndex, CWindowActivator *activator = nullptr);
  // The picture mapping named to the plug-in in place of the host kind's own (see
  // CPluginControl::SetMappingName); empty for the host kind's.
  void SetMappingName(const std::string &name) { mappingName_ = name; }

  // Loads the library, asks for its information and keeps it when its kind fits the host; starts it
  // at once when it asks for that (the result is then that of Start). False, and no library kept, when
  // it cannot be loaded, lacks plg_zorGetPluginInfo or answers an unfitting kind.
  bool Load(const std::string &path);
  // Calls the entry export with the slot index; a started plug-in is brought to the front instead.
  // False without a library or when the entry export is missing.
  bool Start();
  // Posts WM_PLG_CLOSE to a registered plug-in and calls plg_zorWaitSignal. False, and still marked
  // started, when the plug-in lacks that export.
  bool Stop();
  // Posts to a started and registered plug-in; false otherwise or when the post fails.
  bool PostToPlugin(UINT message, WPARAM wParam, LPARAM lParam) const;

  // WM_PLG_REGISTER for this slot.
  void Register(HWND pluginWindow) { pluginWindow_ = pluginWindow; }
  // WM_PLG_CLOSED: the user closed the plug-in; it stays loaded and can be started again.
  void ForgetClosed();

  bool IsLoaded() const { return module_ != nullptr; }
  bool IsStarted() const { return started_; }
  bool IsListening() const { return started_ && pluginWindow_ != nullptr; }
  int HostKind() const { return hostKind_; }
  PluginKind Kind() const { return pluginKind_; }
  const std::string &MenuName() const { return info_.menuName; }
  const std::string &Version() const { return info_.version; }
  const std::string &EntryName() const { return info_.entryName; }
  bool AutoStart() const { return autoStart_; }
  // A window or a thread of the plug-in may still run its code, so its library must stay loaded.
  bool MayStillRun() const { return mayBeRunning_; }
  HWND HostWindow() const { return hostWindow_; }
  HWND PluginWindow() const { return pluginWindow_; }
  int SlotIndex() const { return slotIndex_; }
  const std::string &Path() const;

  // Number of plug-in libraries this process keeps loaded for good, because a window or a thread of
  // theirs may still run their code.
  static int KeptLibraryCount();

private:
  void Unload();

  int hostKind_ = kHostKindMonitor;
  PluginKind pluginKind_ = kPluginKindMonitor;
  std::unique_ptr<plat::Module> module_;
  std::string mappingName_;
  PluginInfoFields info_;
  bool autoStart_ = false;
  HWND hostWindow_ = nullptr;
  HWND pluginWindow_ = nullptr;
  int slotIndex_ = -1;
  bool started_ = false;
  // The entry export ran and plg_zorWaitSignal has not reported the plug-in gone since.
  bool mayBeRunning_ = false;
  // The user closed it since the last start: its end is confirmed with plg_zorWaitSignal at unload.
  bool confirmAtUnload_ = false;
  CWindowActivator *activator_ = nullptr;
};
