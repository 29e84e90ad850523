// The plug-in host of ZORMon and ZORView: 32 slots, the loader and the broadcasts to started plug-ins.
#pragma once
#include <array>
#include <filesystem>
#include <string>

#include "plugin/plugin_access.h"
#include "plugin/window_activator.h"

class CPluginControl {
public:
  // `hostKind` is kHostKindMonitor or kHostKindViewer; `activator` raises plug-in windows, null for
  // the widget activator of the window registry (CWidgetWindowActivator).
  explicit CPluginControl(int hostKind, CWindowActivator *activator = nullptr);
  // Stops every plug-in, then unloads the libraries that nothing of theirs runs any more. The host
  // unregisters its window first, so that no request reaches a host that is going away.
  virtual ~CPluginControl();
  CPluginControl(const CPluginControl &) = delete;
  CPluginControl &operator=(const CPluginControl &) = delete;

  // The picture mapping that plug-ins loaded from now on are told to read, in place of the host
  // kind's ("SharedMonPlugin" or "SharedView"): for a host that publishes under another name, such as
  // tests that run side by side.
  void SetMappingName(const std::string &name) { mappingName_ = name; }

  // Loads every file of the folder `subfolder` beside the host program (PLG_FOLDER); returns the count.
  int LoadPlugins(const std::string &subfolder, HWND hostWindow);
  // The same for any folder. Files are tried in the order of their names, so that the menu and the
  // choice of the first 32 do not change from one start to the next; a file that does not load
  // leaves its slot to the next one.
  int LoadPluginsFrom(const std::filesystem::path &folder, HWND hostWindow);
  // Loads one library into the next free slot.
  bool AddPlugin(const std::string &path, HWND hostWindow);

  // The PLUGIN menu command of slot `index`: starts the plug-in or brings it to the front. Indexes
  // outside the loaded plug-ins do nothing.
  bool StartPlugin(int index);
  void StopAll();

  // WM_PLG_REGISTER: slot `slot` gets the plug-in window when it holds a plug-in.
  void RegisterPluginWindow(WPARAM slot, HWND pluginWindow);
  // WM_PLG_CLOSED: the first slot with that window forgets the window and its started state.
  void OnPluginClosed(HWND pluginWindow);

  // Posts to every started and registered plug-in, in slot order.
  void PostToAll(UINT message, WPARAM wParam, LPARAM lParam) const;
  // Whether a post would reach anyone: a plug-in is started and has registered its window.
  bool AnyListening() const;

  // The fixed broadcasts.
  void NotifyFrameSize(int width, int height) const;
  void NotifyFrameBytes(unsigned pixelBytes) const;
  void NotifyNewFrame(unsigned pictureType, int flag, int frameIndex) const;  // NEW_FRAME, then FRAME_INDEX
  void NotifyDisplayFlag(int flag) const;
  void NotifyPeakPosition(int x, int y) const;
  void NotifyPeakValue(int value) const;
  void NotifyMemorySizes(unsigned displayBytes, unsigned sharedBytes) const;
  void NotifyRecordingBytes(unsigned bytes) const;
  // `cutout` must stay valid until the plug-ins have handled the message: they copy it at once.
  void NotifyCutout(const PluginRect *cutout) const;
  void NotifyMonitoringStopped() const;
  void NotifyMonitoringStarted() const;
  void NotifyPictureType(unsigned pictureType) const;
  void NotifySizeChanged(int flag) const;
  void NotifyExpectedSize(int width, int height) const;
  void NotifyRightClick(int frameIndex, LPARAM packedPoint) const;
  void NotifyPixelOffset(LPARAM offset) const;

  int HostKind() const { return hostKind_; }
  int Count() const { return count_; }
  // Slots 0..Count() - 1 hold the loaded plug-ins.
  const CPluginAccess &Slot(int index) const { return slots_.at(static_cast<std::size_t>(index)); }

private:
  int hostKind_;
  int count_ = 0;
  CWidgetWindowActivator widgetActivator_;
  CWindowActivator *activator_;
  std::string mappingName_;
  std::array<CPluginAccess, PLG_MAX_PLUGINS> slots_;
};
