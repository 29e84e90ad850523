// The plug-in host: loader, menu starts and broadcasts.
#include "plugin/plugin_control.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/module.h"

namespace {

// An int widened as the C compilers of the hosts widen it: sign-extended.
WPARAM W(int value) { return static_cast<WPARAM>(static_cast<LPARAM>(value)); }
LPARAM L(int value) { return static_cast<LPARAM>(value); }

}  // namespace

// A null `activator` falls back to the control's own `widgetActivator_`; one passed in is kept as
// a plain pointer, so it must stay alive while plug-ins can be started.
CPluginControl::CPluginControl(int hostKind, CWindowActivator *activator)
    : hostKind_(hostKind), activator_(activator != nullptr ? activator : &widgetActivator_) {}

// Stops each plug-in while the slots still exist, before their own destructors begin to unload
// libraries.
CPluginControl::~CPluginControl() { StopAll(); }

// Leading separators are cut because `/` on paths lets a rooted right side replace the left:
// "/plg" would lose the executable's folder, "plg" is appended to it.
int CPluginControl::LoadPlugins(const std::string &subfolder, HWND hostWindow) {
  std::string relative = subfolder;
  relative.erase(0, relative.find_first_not_of("/\\"));
  return LoadPluginsFrom(std::filesystem::path(plat::ExecutableDir()) / relative, hostWindow);
}

// Returns the total of filled slots, which includes plug-ins from earlier calls. A folder that
// cannot be opened sets `ec` and adds nothing.
int CPluginControl::LoadPluginsFrom(const std::filesystem::path &folder, HWND hostWindow) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (!it->is_directory(typeError)) files.push_back(it->path());
  }
  // Directory order is unspecified; sorting keeps slot numbers, and so the menu order, the same
  // from run to run.
  std::sort(files.begin(), files.end());
  for (const auto &file : files) {
    if (count_ == PLG_MAX_PLUGINS) break;
    AddPlugin(file.string(), hostWindow);
  }
  return count_;
}

// `count_` grows only after a successful load, so a rejected file leaves its slot to the next one:
// if the second of three files fails, the third gets slot 1.
bool CPluginControl::AddPlugin(const std::string &path, HWND hostWindow) {
  if (count_ == PLG_MAX_PLUGINS) return false;
  CPluginAccess &slot = slots_[static_cast<std::size_t>(count_)];
  slot.SetSlot(hostKind_, hostWindow, count_, activator_);
  // Must come before Load, which hands the mapping name to the plug-in.
  slot.SetMappingName(mappingName_);
  if (!slot.Load(path)) return false;
  ++count_;
  return true;
}

bool CPluginControl::StartPlugin(int index) {
  return index >= 0 && index < count_ && slots_[static_cast<std::size_t>(index)].Start();
}

// Stop waits for each plug-in in turn, so the waits add up. The libraries stay loaded and `count_`
// is unchanged.
void CPluginControl::StopAll() {
  for (int i = 0; i < count_; ++i) slots_[static_cast<std::size_t>(i)].Stop();
}

// `slot` is unsigned, so a negative number arrives as a huge one and this single comparison
// rejects it too.
void CPluginControl::RegisterPluginWindow(WPARAM slot, HWND pluginWindow) {
  if (slot < static_cast<WPARAM>(count_)) slots_[slot].Register(pluginWindow);
}

// The slot only forgets the window here, without waiting; Unload does the waiting later if the
// library has to go.
void CPluginControl::OnPluginClosed(HWND pluginWindow) {
  for (int i = 0; i < count_; ++i) {
    CPluginAccess &slot = slots_[static_cast<std::size_t>(i)];
    if (slot.PluginWindow() == pluginWindow) {
      slot.ForgetClosed();
      return;
    }
  }
}

void CPluginControl::PostToAll(UINT message, WPARAM wParam, LPARAM lParam) const {
  for (int i = 0; i < count_; ++i) slots_[static_cast<std::size_t>(i)].PostToPlugin(message, wParam, lParam);
}

bool CPluginControl::AnyListening() const {
  return std::any_of(slots_.begin(), slots_.begin() + count_, [](const auto &s) { return s.IsListening(); });
}

void CPluginControl::NotifyFrameSize(int width, int height) const {
  PostToAll(WM_PLG_FRAME_SIZE, W(width), L(height));
}
void CPluginControl::NotifyFrameBytes(unsigned pixelBytes) const {
  PostToAll(WM_PLG_FRAME_BYTES, pixelBytes, 0);
}
// One message carries just two values, so the frame index follows in a second one.
void CPluginControl::NotifyNewFrame(unsigned pictureType, int flag, int frameIndex) const {
  PostToAll(WM_PLG_NEW_FRAME, pictureType, L(flag));
  PostToAll(WM_PLG_FRAME_INDEX, W(frameIndex), 0);
}
void CPluginControl::NotifyDisplayFlag(int flag) const { PostToAll(WM_PLG_DISPLAY, W(flag), 0); }
void CPluginControl::NotifyPeakPosition(int x, int y) const { PostToAll(WM_PLG_PEAK_POS, W(x), L(y)); }
void CPluginControl::NotifyPeakValue(int value) const { PostToAll(WM_PLG_PEAK_VALUE, W(value), 0); }
void CPluginControl::NotifyMemorySizes(unsigned displayBytes, unsigned sharedBytes) const {
  PostToAll(WM_PLG_MEMORY_SIZES, displayBytes, static_cast<LPARAM>(sharedBytes));
}
void CPluginControl::NotifyRecordingBytes(unsigned bytes) const { PostToAll(WM_PLG_RECORDING, bytes, 0); }
// Only the address is posted and the call returns at once, so the rectangle must remain valid
// until the plug-ins have handled the message.
void CPluginControl::NotifyCutout(const PluginRect *cutout) const {
  PostToAll(WM_PLG_CUTOUT, reinterpret_cast<WPARAM>(cutout), 0);
}
void CPluginControl::NotifyMonitoringStopped() const { PostToAll(WM_PLG_MONITOR_STOP, 0, 0); }
void CPluginControl::NotifyMonitoringStarted() const { PostToAll(WM_PLG_MONITOR_START, 0, 0); }
void CPluginControl::NotifyPictureType(unsigned pictureType) const {
  PostToAll(WM_PLG_PICTURE_TYPE, pictureType, 0);
}
void CPluginControl::NotifySizeChanged(int flag) const { PostToAll(WM_PLG_STOP_AFTER_FRAME, W(flag), 0); }
void CPluginControl::NotifyExpectedSize(int width, int height) const {
  PostToAll(WM_PLG_EXPECTED_SIZE, W(width), L(height));
}
// Keeps the low 16 bits of the index: 65537 arrives as 1, and -1 as 65535.
void CPluginControl::NotifyRightClick(int frameIndex, LPARAM packedPoint) const {
  PostToAll(WM_PLG_RIGHT_CLICK, static_cast<WPARAM>(frameIndex) & 0xFFFF, packedPoint);
}
void CPluginControl::NotifyPixelOffset(LPARAM offset) const { PostToAll(WM_PLG_PIXEL_OFFSET, 0, offset); }
