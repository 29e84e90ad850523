// ZORMon's handling of the requests its plug-ins post to the main frame's window.
#pragma once
#include <string>

#include "common/message_box.h"
#include "formats/local_time.h"
#include "plugin/plugin_control.h"
#include "plugin/plugin_draw.h"
#include "zor_options.h"

// What the main frame does for the requests; it implements this.
class CPluginRequestFrame {
public:
  virtual ~CPluginRequestFrame() = default;
  // The view's draw step; does nothing until the first Monitoring Start has made the view known.
  virtual void RedrawView() = 0;
  virtual bool IsMonitoring() const = 0;
  virtual void MonitoringStart() = 0;
  virtual void MonitoringStop() = 0;
  // Plug-in drawing mode: frames are only published, not painted.
  virtual void SetPluginDrawMode(bool on) = 0;
  // Stop monitoring after the next captured frame (non-zero).
  virtual void SetStopAfterFrame(int request) = 0;
  virtual void SetExpectedSize(int width, int height) = 0;
  virtual void ShowView(bool show) = 0;
  // The newest shown frame as a 24-bit bitmap file, and as a raw frame file (FrmHeader + data).
  virtual bool SaveNewestBitmap(const std::string &path) = 0;
  virtual bool SaveNewestRawFrame(const std::string &path) = 0;
  // The frame width and height of the last board status.
  virtual void LastStatusFrameSize(int &width, int &height) const = 0;
  // The clipboard's text, empty when it holds none.
  virtual std::string ClipboardText() = 0;
};

class CMonitorPluginRequests {
public:
  static constexpr const char *kSnapshotFolder = "BmpSnapShot";

  CMonitorPluginRequests(CPluginRequestFrame &frame, CZOROptions &settings, CPluginControl &plugins,
                         CPluginDraw &overlay, CMessageBoxPort &boxes = DefaultMessageBoxes(),
                         formats::LocalClock clock = formats::LocalNow);

  // Handles one request of a plug-in; false for a message that is none of ZORMon's requests (such as
  // WM_PLG_GOTO_FRAME, which only the viewer answers). The window's result is 0 either way.
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam);

  // Tells the plug-ins the cut-out (WM_PLG_CUTOUT with the address of the host's copy): after a
  // plug-in set it, and after the option dialog.
  void AnnounceCutout(const PluginRect &cutout);
  const PluginRect &AnnouncedCutout() const { return announcedCutout_; }

  // "BmpSnapShot/<local time %Y%m%d%H%M%S>-<width>x<height>.bmp", relative to the current folder.
  std::string SnapshotPath(int width, int height) const;

private:
  void SetCutout(const PluginRect *cutout, bool restart);
  void Snapshot();

  CPluginRequestFrame &frame_;
  CZOROptions &settings_;
  CPluginControl &plugins_;
  CPluginDraw &overlay_;
  CMessageBoxPort &boxes_;
  formats::LocalClock clock_;
  // Where WM_PLG_CUTOUT points the plug-ins: it lives as long as the host.
  PluginRect announcedCutout_{};
};
