// ZORMon's live view: the newest frame as a 24-bit bitmap at the zoom, scrolled, with the plug-ins' overlay.
#pragma once
#include <QAbstractScrollArea>
#include <cstdint>
#include <functional>
#include <optional>
#include <QPoint>
#include <span>
#include <vector>

#include "frame_data.h"
#include "frame_picture.h"
#include "plugin/plugin_draw.h"
#include "plugin_publisher.h"
#include "widgets/picture_area.h"

class CColorBarDialog;
class CPluginControl;
namespace plat {
class NamedMapping;
}

// The main window's size for a picture with Display on: FitWindow for the picture at the zoom, taken
// as at least 320 wide.
using AutoWindowSize = WindowFit;
AutoWindowSize FitWindowToPicture(int pictureWidth, int pictureHeight, double zoom, int borderWidth,
                                  int borderHeight, int screenWidth, int screenHeight);

// The picture pixel under a client point at the zoom and scroll position.
struct PicturePoint {
  int x = 0, y = 0;
  friend bool operator==(const PicturePoint &, const PicturePoint &) = default;
};
PicturePoint ClientToPicture(int clientX, int clientY, int scrollX, int scrollY, double zoom);

// What the view needs of its main frame.
struct ViewContext {
  CFrameDataControl *store = nullptr;
  CPluginControl *plugins = nullptr;
  CPluginDraw *overlay = nullptr;
  plat::NamedMapping *pluginMapping = nullptr;
  const int *rgb565Format = nullptr;     // the `Rgb565ByteSwap` setting
  const bool *autoWindowSize = nullptr;  // the `Display` setting
  std::function<void()> frameShown;      // a frame was shown or published (the frame-interval list)
};

class CZORMonView : public QAbstractScrollArea {
public:
  explicit CZORMonView(QWidget *parent = nullptr);

  void SetContext(ViewContext context) { context_ = std::move(context); }
  // Converts, paints and publishes the newest filled frame; true when there was one. Without a new
  // frame nothing is repainted.
  bool DrawNewestFrame();
  // The draw step a plug-in's overlay request asks for: the newest filled frame, or without one the
  // last picture again, so that the overlay shows as it is now.
  void Redraw();
  // Plug-in drawing mode: publishes the newest filled frame without painting it.
  bool PublishOnly();
  void SetZoom(double zoom);
  double Zoom() const { return zoom_; }
  int FrameWidth() const { return frameWidth_; }
  int FrameHeight() const { return frameHeight_; }
  bool HasPicture() const { return hasPicture_; }
  // The bottom-up 24-bit rows of the shown picture.
  const std::vector<std::uint8_t, pix::CacheLineAllocator<std::uint8_t>> &Picture() const { return picture_; }
  // Sizes the main window to the picture (Display on).
  void AutoSizeWindow();

  // The Color Bar window the pixel under the mouse goes to; null while it is closed.
  void SetColorBar(CColorBarDialog *colorBar) { colorBar_ = colorBar; }
  // Shows the pixel at the client point (the cursor's when none) of the last shown frame in the
  // Color Bar window: position, R, G, B, Y, U, V and the raw bytes there. Nothing while it is closed.
  void ShowPixelInfo(std::optional<QPoint> client);

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mouseMoveEvent(QMouseEvent *event) override;

private:
  void UpdateScrollBars();
  void Publish(const CFrameData &frame);
  // Where the frame's plug-in picture goes; empty when it is not published.
  std::span<std::uint8_t> PublishTarget(const CFrameData &frame);

  ViewContext context_;
  CColorBarDialog *colorBar_ = nullptr;
  double zoom_ = 1.0;
  int scaledWidth_ = 0, scaledHeight_ = 0;
  bool hasPicture_ = false;
  std::vector<std::uint8_t, pix::CacheLineAllocator<std::uint8_t>> picture_;  // rows streamed when large
  int frameWidth_ = 0, frameHeight_ = 0;
  int stride_ = 0;
};
