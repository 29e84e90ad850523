// ZORMon's handling of plug-in requests.
#include "plugin_requests.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// Two overloads let one short name serve both message parameters; a value wider than int keeps
// only its low bits.
int I(WPARAM value) { return static_cast<int>(value); }
int I(LPARAM value) { return static_cast<int>(value); }

}  // namespace

CMonitorPluginRequests::CMonitorPluginRequests(CPluginRequestFrame &frame, CZOROptions &settings,
                                               CPluginControl &plugins, CPluginDraw &overlay,
                                               CMessageBoxPort &boxes, formats::LocalClock clock)
    : frame_(frame),
      settings_(settings),
      plugins_(plugins),
      overlay_(overlay),
      boxes_(boxes),
      clock_(std::move(clock)) {}

// True means the message was recognised, not that it changed anything: a cut-out request without a
// rectangle also returns true.
bool CMonitorPluginRequests::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PLG_LINE0:
    case WM_PLG_LINE1:
      overlay_.SetLine(message == WM_PLG_LINE0 ? 0 : 1, I(wParam), I(lParam));
      frame_.RedrawView();
      break;
    case WM_PLG_CLOSED:
      plugins_.OnPluginClosed(reinterpret_cast<HWND>(wParam));
      break;
    case WM_PLG_DISPLAY:
      // Exactly 1 switches the display on; 0, 2 and other values switch it off.
      settings_.Display = wParam == 1;
      break;
    case WM_PLG_RECT_SHOW:
    case WM_PLG_RECT_HIDE:
      overlay_.ShowRect(message == WM_PLG_RECT_SHOW);
      frame_.RedrawView();
      break;
    case WM_PLG_RECT_MOVE:
      // Moving does not redraw, so a plug-in that moves and then sizes the rectangle causes one
      // redraw, at the size request.
      overlay_.MoveRect(I(wParam), I(lParam));
      break;
    case WM_PLG_RECT_SIZE:
      overlay_.SizeRect(I(wParam), I(lParam));
      overlay_.ShowRect(true);
      frame_.RedrawView();
      break;
    case WM_PLG_HOST_DRAW:
      frame_.SetPluginDrawMode(false);
      break;
    case WM_PLG_PLUGIN_DRAW:
      frame_.SetPluginDrawMode(true);
      break;
    case WM_PLG_SNAPSHOT:
      Snapshot();
      break;
    case WM_PLG_REGISTER:
      plugins_.RegisterPluginWindow(wParam, reinterpret_cast<HWND>(lParam));
      break;
    case WM_PLG_CUTOUT:
      SetCutout(reinterpret_cast<const PluginRect *>(wParam), lParam == 0);
      break;
    case WM_PLG_MONITOR_STOP:
      frame_.MonitoringStop();
      break;
    case WM_PLG_MONITOR_START:
      frame_.MonitoringStart();
      break;
    case WM_PLG_PICTURE_TYPE:
      // A wParam of 1 only queries. Either way the answer is read back from the settings, so a
      // query reports the type in force.
      if (wParam != 1) settings_.PictureType = I(lParam);
      plugins_.NotifyPictureType(static_cast<unsigned>(settings_.PictureType));
      break;
    case WM_PLG_STOP_AFTER_FRAME:
      // The stop request is set before monitoring starts, so it is already in place when the first
      // frame arrives.
      frame_.SetStopAfterFrame(I(wParam));
      if (lParam != 0) frame_.MonitoringStart();
      break;
    case WM_PLG_EXPECTED_SIZE:
      frame_.SetExpectedSize(I(wParam), I(lParam));
      plugins_.NotifyExpectedSize(I(wParam), I(lParam));
      break;
    case WM_PLG_SHOW_VIEW:
      // Only the lowest bit counts: 1 and 3 show the view, 2 hides it.
      frame_.ShowView((lParam & 1) != 0);
      break;
    case WM_PLG_SAVE_BITMAP:
      frame_.SaveNewestBitmap(frame_.ClipboardText());
      break;
    case WM_PLG_SAVE_RAW: {
      // The clipboard is read once, so the path shown and the path written stay the same even if
      // its text changes while the box is open.
      const std::string path = frame_.ClipboardText();
      boxes_.ShowExclamation(path);
      frame_.SaveNewestRawFrame(path);
      break;
    }
    case WM_PLG_IGNORED1:
    case WM_PLG_IGNORED2:
    case WM_PLG_IGNORED3:
      break;
    default:
      return false;
  }
  return true;
}

void CMonitorPluginRequests::AnnounceCutout(const PluginRect &cutout) {
  // The member is filled before its address is sent. Each announcement reuses this storage, so a
  // plug-in that reads late sees the newest cut-out.
  announcedCutout_ = cutout;
  plugins_.NotifyCutout(&announcedCutout_);
}

void CMonitorPluginRequests::SetCutout(const PluginRect *cutout, bool restart) {
  // A plug-in that sends no rectangle asks for nothing; following the null pointer would end the host.
  if (cutout == nullptr) return;
  const PluginRect wanted = *cutout;  // before anything else runs: the plug-in's copy may not last
  // Monitoring is stopped before the setting changes, so no capture runs across the change. The
  // restart below depends on the flag alone: with lParam 0, even an idle monitor is started.
  if (frame_.IsMonitoring()) frame_.MonitoringStop();
  settings_.CutOutSize = {wanted.left, wanted.top, wanted.right, wanted.bottom};
  AnnounceCutout(wanted);
  if (restart) frame_.MonitoringStart();
}

std::string CMonitorPluginRequests::SnapshotPath(int width, int height) const {
  // With 32-bit values each number takes at most 11 characters; with "-", "x", ".bmp" and the
  // terminator that makes 29, within the 32 bytes.
  char size[32];
  std::snprintf(size, sizeof size, "-%dx%d.bmp", width, height);
  return std::string(kSnapshotFolder) + "/" + formats::TimeStampText(clock_()) + size;
}

void CMonitorPluginRequests::Snapshot() {
  std::error_code ec;
  // The error_code overload does not throw on file system errors, and an existing folder is no
  // error. The result is not looked at, so the save is tried in either case.
  std::filesystem::create_directory(kSnapshotFolder, ec);
  int width = 0, height = 0;
  frame_.LastStatusFrameSize(width, height);
  frame_.SaveNewestBitmap(SnapshotPath(width, height));
}
