// ZORMon's live view: conversion of the newest frame, painting at the zoom, overlay and hand-over.
#include "zormon_view.h"

#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <optional>

#include "pix/picture_type.h"
#include "platform/window_frame.h"
#include "plugin/overlay_painter.h"
#include "plugin/plugin_control.h"
#include "widgets/color_bar_dialog.h"
#include "widgets/picture_area.h"

namespace {
constexpr int kMinimumPictureWidth = 320;
const QColor kBackground = ToQColor(0x40403F);
}  // namespace

AutoWindowSize FitWindowToPicture(int pictureWidth, int pictureHeight, double zoom, int borderWidth,
                                  int borderHeight, int screenWidth, int screenHeight) {
  // Only the width has a lower bound. A 640 x 480 picture at zoom 0.25 scales to 160 x 120 and is
  // fitted as 320 x 120.
  return FitWindow({std::max(static_cast<int>(pictureWidth * zoom), kMinimumPictureWidth),
                    static_cast<int>(pictureHeight * zoom)},
                   {borderWidth, borderHeight}, {screenWidth, screenHeight});
}

// Reverses the scroll and zoom that paintEvent applies; zoom must not be zero. With scroll 10 and
// zoom 2, client x 25 gives 35 / 2 = 17, the fraction dropped. The result is not limited to the
// picture, so a point beyond its edge gives a pixel position outside it.
PicturePoint ClientToPicture(int clientX, int clientY, int scrollX, int scrollY, double zoom) {
  return {static_cast<int>((clientX + scrollX) / zoom), static_cast<int>((clientY + scrollY) / zoom)};
}

CZORMonView::CZORMonView(QWidget *parent) : QAbstractScrollArea(parent) {
  // Qt does not erase an opaque widget first, so paintEvent has to cover the whole viewport, the
  // strips beside and below the picture included.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt sends move events only while a button is held, and the Color Bar window
  // would not follow the mouse.
  viewport()->setMouseTracking(true);
  horizontalScrollBar()->setSingleStep(2);
  verticalScrollBar()->setSingleStep(2);
}

bool CZORMonView::DrawNewestFrame() {
  if (context_.store == nullptr) return false;
  // From here the frame is held for display; both the failing and the normal way out have to call
  // ReleaseDisplayed.
  CFrameData *frame = context_.store->TakeForDisplay();
  if (frame == nullptr) return false;
  const int w = static_cast<int>(frame->Width());
  const int h = static_cast<int>(frame->Height());
  if (w != frameWidth_ || h != frameHeight_ || picture_.empty()) {
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets (15 + 3) & ~3
    // = 16, while 640 needs 1920 and stays there.
    stride_ = (3 * w + 3) & ~3;
    picture_.assign(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(h), 0);
    frameWidth_ = w;
    frameHeight_ = h;
  }
  // Runs after the frame size is stored, because AutoSizeWindow works from frameWidth_ and
  // frameHeight_.
  if (context_.autoWindowSize != nullptr && *context_.autoWindowSize) AutoSizeWindow();
  // The scroll ranges change only with the frame size or the zoom. This comparison also picks up a
  // zoom set before the first picture, for which SetZoom leaves the scaled size alone.
  if (static_cast<int>(h * zoom_) != scaledHeight_ || static_cast<int>(w * zoom_) != scaledWidth_) {
    scaledWidth_ = static_cast<int>(w * zoom_);
    scaledHeight_ = static_cast<int>(h * zoom_);
    UpdateScrollBars();
  }
  // The setting is copied in before the conversion, so a change takes effect with the next frame
  // drawn.
  if (context_.rgb565Format != nullptr) frame->format.rgb565Format = *context_.rgb565Format;
  // A frame that the plug-ins get too is converted into the bitmap and their picture in one pass,
  // which the peak search follows row by row.
  const std::span<std::uint8_t> block = PublishTarget(*frame);
  // Filled only while a plug-in listens and there is an overlay to take the result. The combined
  // conversion feeds it through ReadTo; after a plain ConvertToDib it gets no such calls before
  // Finish.
  std::optional<CPeakScan> peak;
  if (context_.plugins != nullptr && context_.overlay != nullptr && context_.plugins->AnyListening())
    peak.emplace(FramePeakScan(*frame));
  const bool converted =
      !picture_.empty() &&
      (block.empty() ? frame->ConvertToDib(picture_, false, false)
                     : frame->ConvertToDibAndPluginPicture(picture_, block, [&peak](std::size_t read) {
                         if (peak) peak->ReadTo(read);
                       }));
  // A picture buffer of zero size ends here too. No repaint is asked for, frameShown is not called
  // and the plug-ins are told nothing.
  if (!converted) {
    context_.store->ReleaseDisplayed();
    return false;
  }
  if (peak) peak->Finish(*context_.overlay);
  hasPicture_ = true;
  if (context_.frameShown) context_.frameShown();
  // This only schedules the paint. paintEvent later reads picture_ and not the frame, so the frame
  // can be released below without waiting for it.
  viewport()->update();
  if (!block.empty())
    AnnouncePluginPicture(*context_.plugins, *context_.overlay, CFramePictureSource(*frame));
  context_.store->ReleaseDisplayed();
  return true;
}

// An empty span makes DrawNewestFrame convert for the screen alone and skip the announcement to
// the plug-ins.
std::span<std::uint8_t> CZORMonView::PublishTarget(const CFrameData &frame) {
  if (context_.plugins == nullptr || context_.overlay == nullptr || context_.pluginMapping == nullptr)
    return {};
  return PluginPictureTarget(*context_.plugins, *context_.pluginMapping, frame.PluginPictureBytes(true));
}

void CZORMonView::Redraw() {
  // A newly drawn frame has already scheduled its repaint, so the update here is for the old
  // picture only.
  if (!DrawNewestFrame() && hasPicture_) viewport()->update();
}

// picture_ and the frame size stay as they were, so a repaint in this mode still shows the last
// picture that DrawNewestFrame converted.
bool CZORMonView::PublishOnly() {
  if (context_.store == nullptr) return false;
  CFrameData *frame = context_.store->TakeForDisplay();
  if (frame == nullptr) return false;
  if (context_.frameShown) context_.frameShown();
  Publish(*frame);
  context_.store->ReleaseDisplayed();
  return true;
}

void CZORMonView::Publish(const CFrameData &frame) {
  if (context_.plugins == nullptr || context_.overlay == nullptr || context_.pluginMapping == nullptr) return;
  PublishToPlugins(*context_.plugins, *context_.overlay, *context_.pluginMapping, CFramePictureSource(frame));
}

void CZORMonView::SetZoom(double zoom) {
  zoom_ = zoom;
  // Before the first picture there is no size to scale; the stored zoom is applied when
  // DrawNewestFrame gets a frame.
  if (!hasPicture_) return;
  scaledWidth_ = static_cast<int>(frameWidth_ * zoom_);
  scaledHeight_ = static_cast<int>(frameHeight_ * zoom_);
  UpdateScrollBars();
  if (context_.autoWindowSize != nullptr && *context_.autoWindowSize) AutoSizeWindow();
  viewport()->update();
}

void CZORMonView::AutoSizeWindow() {
  QWidget *frame = window();
  // window() returns the view itself when it stands alone, and then there is no main window to
  // size.
  if (frame == nullptr || frame == this || frameWidth_ == 0) return;
  if (frame->isMinimized()) return;
  const QRect screen =
      frame->screen() != nullptr ? frame->screen()->availableGeometry() : QRect(0, 0, 4096, 4096);
  // The border counts no scroll bar, so that a window sized with them shows none afterwards; the
  // window manager's frame has to fit the screen too.
  const QSize border = WindowBorderAround(*this);
  const QSize room = plat::RoomForWindow(*frame, screen.size());
  const AutoWindowSize fit = FitWindowToPicture(frameWidth_, frameHeight_, zoom_, border.width(),
                                                border.height(), room.width(), room.height());
  // This is called for each drawn frame while the setting is on, so the window's state and size
  // are changed only where they differ.
  if (fit.maximise) {
    if (!frame->isMaximized()) frame->showMaximized();
    return;
  }
  if (frame->isMaximized() || frame->isFullScreen()) frame->showNormal();
  // Never smaller than the window can be (the tool bar and the status panes).
  const QSize least = frame->minimumSizeHint();
  const QSize wanted(std::max(fit.width, least.width()), std::max(fit.height, least.height()));
  if (wanted != frame->size()) frame->resize(wanted);
  // A window that now reaches past the screen's edge moves back onto it.
  const QRect placed = frame->frameGeometry();
  // With the screen's right edge at 1919 and the window's at 2019, dx is -100; a window inside the
  // screen gets 0. The max with the screen's left and top below keeps the title corner visible
  // when the window is larger than the screen.
  const int dx = std::min(0, screen.right() - placed.right()),
            dy = std::min(0, screen.bottom() - placed.bottom());
  if (dx != 0 || dy != 0)
    frame->move(std::max(screen.left(), frame->x() + dx), std::max(screen.top(), frame->y() + dy));
}

void CZORMonView::UpdateScrollBars() { SetPictureScrollRanges(*this, {scaledWidth_, scaledHeight_}, 6); }

void CZORMonView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

// The distances are not needed: paintEvent reads the scroll bars itself and draws picture and
// overlay anew.
void CZORMonView::scrollContentsBy(int, int) { viewport()->update(); }

void CZORMonView::mouseMoveEvent(QMouseEvent *event) {
  ShowPixelInfo(event->position().toPoint());
  QAbstractScrollArea::mouseMoveEvent(event);
}

void CZORMonView::ShowPixelInfo(std::optional<QPoint> client) {
  if (colorBar_ == nullptr || context_.store == nullptr) return;
  const QPoint at = client ? *client : viewport()->mapFromGlobal(QCursor::pos());
  const PicturePoint p =
      ClientToPicture(at.x(), at.y(), horizontalScrollBar()->value(), verticalScrollBar()->value(), zoom_);
  CYUV yuv;
  std::array<std::uint8_t, CFrameData::kDumpBytes> dump{};
  std::uint32_t pictureType = 0;
  // The values are copied out inside the callback, so nothing refers to the frame after the peek.
  const bool shown = context_.store->PeekLastDisplayed([&](const CFrameData &frame) {
    yuv = frame.GetPixelYuv(p.x, p.y);
    frame.DumpRawBytes(p.x, p.y, dump);
    pictureType = frame.format.pictureType;
  });
  if (!shown) return;
  // RGB pictures show the source values the readout kept; the others their YUV turned to RGB.
  const CRGB rgb =
      pictureType == PT_RGB565 || pictureType == PT_RGB24 ? CRGB(yuv.R, yuv.G, yuv.B) : yuv.ToRgb();
  colorBar_->Update(p.x, p.y, rgb, yuv, dump);
}

void CZORMonView::paintEvent(QPaintEvent *) {
  QPainter painter(viewport());
  // Without a picture both sizes are 0, and the fills at the end cover the whole viewport.
  const int scaledW = hasPicture_ ? static_cast<int>(frameWidth_ * zoom_) : 0;
  const int scaledH = hasPicture_ ? static_cast<int>(frameHeight_ * zoom_) : 0;
  const int sx = horizontalScrollBar()->value();
  const int sy = verticalScrollBar()->value();
  const QRect client = viewport()->rect();
  if (hasPicture_) {
    // The rows are bottom-up: draw the image mirrored vertically into the scaled rectangle.
    const QImage image(picture_.data(), frameWidth_, frameHeight_, stride_, QImage::Format_BGR888);
    painter.save();
    painter.translate(-sx, -sy + scaledH);
    painter.scale(zoom_, -zoom_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPoint(0, 0), image);
    painter.restore();
    // Drawn after restore, since the overlay gets scroll and zoom as arguments and must not be
    // mirrored or scaled again.
    if (context_.overlay != nullptr) {
      COverlayPainter canvas(painter);
      context_.overlay->Draw(canvas, sx, sy, frameWidth_, frameHeight_, zoom_);
    }
  }
  // The part of the scaled picture right of and below the scroll position. For 640 scaled pixels
  // in an 800 wide viewport the fill starts at 640; its excess width is clipped.
  const int visibleW = scaledW - sx, visibleH = scaledH - sy;
  if (visibleH < client.height())
    painter.fillRect(0, std::max(0, visibleH), client.width(), client.height(), kBackground);
  if (visibleW < client.width())
    painter.fillRect(std::max(0, visibleW), 0, client.width(), client.height(), kBackground);
}
