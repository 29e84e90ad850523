// ZORView's frame view: painting at the zoom, scrolling, stepping, playback and the mouse.
#include "zorview_view.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/window_frame.h"
#include "plugin/overlay_painter.h"
#include "plugin/plugin_draw.h"
#include "widgets/picture_area.h"

namespace zorview {

namespace {
const QColor kBackground = ToQColor(0x808080);
}  // namespace

QRect FitIntoWorkArea(const QRect &window, const QRect &workArea) {
  int left = window.x(), top = window.y();
  const int right = left + window.width(), bottom = top + window.height();
  const int areaRight = workArea.x() + workArea.width(), areaBottom = workArea.y() + workArea.height();
  if (right > areaRight) left -= right - areaRight;
  if (left < workArea.x()) left = workArea.x();
  if (bottom > areaBottom) top -= bottom - areaBottom;
  if (top < workArea.y()) top = workArea.y();
  return QRect(left, top, window.width(), window.height());
}

std::string FrameCounterText(int number, int count) {
  char text[48];
  std::snprintf(text, sizeof text, "Frame %d / %d", number, count);
  return text;
}

std::string ZoomPaneText(double zoom) {
  char text[48];
  if (zoom < 1)
    std::snprintf(text, sizeof text, "x1/%-3.0f ", zoom > 0 ? 1 / zoom : 0.0);
  else
    std::snprintf(text, sizeof text, "x%-2.0f ", zoom);
  return text;
}

std::string SizePaneText(int width, int height) {
  char text[48];
  std::snprintf(text, sizeof text, "%d x %d ", width, height);
  return text;
}

int ScrollPosition(int position, int limit, int action, int trackPosition) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      return std::max(0, position - 1);
    case QAbstractSlider::SliderSingleStepAdd:
      return std::min(limit, position + 1);
    case QAbstractSlider::SliderPageStepSub:
      return std::max(0, position - CZORViewView::kPageStep);
    case QAbstractSlider::SliderPageStepAdd:
      return std::min(limit, position + CZORViewView::kPageStep);
    case QAbstractSlider::SliderToMinimum:
      return 0;
    case QAbstractSlider::SliderToMaximum:
      return limit;
    case QAbstractSlider::SliderMove:
      return trackPosition;
    default:
      return position;
  }
}

CZORViewView::CZORViewView(CViewHost &host, std::unique_ptr<CZOROptions> settings, QWidget *parent)
    : QAbstractScrollArea(parent), host_(host), settings_(std::move(settings)) {
  // Every paint covers the whole client area: the picture, then the gray background around it.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(true);
  // The window fits pictures of any size; the scroll area's own minimum would keep small ones framed.
  setMinimumSize(1, 1);
  for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
    bar->setSingleStep(1);
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) { OnScrollAction(bar, action); });
  }
  playback_.setInterval(kPlaybackPeriodMs);
  playback_.setTimerType(Qt::PreciseTimer);  // a coarse timer may run 5 % fast
  connect(&playback_, &QTimer::timeout, this, &CZORViewView::OnTimerTick);
}

CZORViewView::~CZORViewView() = default;  // the settings write themselves back

void CZORViewView::DropDecoder() { decoder_.reset(); }

void CZORViewView::ForgetPicture() {
  zoomedWidth_ = zoomedHeight_ = 0;
  UpdateScrollBars();
}

void CZORViewView::SetDecoder(std::unique_ptr<CRecordingDataAnalyze> decoder) { decoder_ = std::move(decoder); }

void CZORViewView::Render(bool notify) {
  viewport()->update();
  if (!decoder_) return;
  CFrameInfo *frame = decoder_->CurrentFrame();
  const double z = settings_->Zoom;
  if (frame == nullptr) {
    host_.SetStatusPanes(FrameCounterText(0, 0), z, 0, 0);
    return;
  }
  const int w = frame->width, h = frame->height;
  if (static_cast<int>(h * z) != zoomedHeight_ || static_cast<int>(w * z) != zoomedWidth_) {
    zoomedHeight_ = static_cast<int>(h * z);
    zoomedWidth_ = static_cast<int>(w * z);
    const bool outer = std::exchange(rendering_, true);
    ApplyAutoWindowSize();
    UpdateScrollBars();
    rendering_ = outer;
    // The repaint after a resize is a full render: it notifies.
    notify = true;
  }
  if (frame->GetDIB() == nullptr) return;
  host_.SetStatusPanes(FrameCounterText(decoder_->CurrentFrameIndex() + 1, decoder_->FrameCount()), z, w, h);
  const int index = decoder_->CurrentFrameIndex();
  const bool single = index == 0 && decoder_->FrameCount() == 1;
  host_.PublishFrame(*frame, notify, playing_ && !single ? 1 : 0, index);
}

void CZORViewView::UpdateScrollBars() { SetPictureScrollRanges(*this, {zoomedWidth_, zoomedHeight_}, 1); }

void CZORViewView::ApplyAutoWindowSize() {
  if (zoomedWidth_ == 0 || zoomedHeight_ == 0 || !settings_->Display) return;
  QWidget *frame = window();
  if (frame == nullptr || frame == this) return;
  const QRect screen =
      frame->screen() != nullptr ? frame->screen()->availableGeometry() : QRect(0, 0, 4096, 4096);
  // Scroll positions that the new size clamps are no render of their own.
  const bool outerRender = std::exchange(rendering_, true);
  struct Restore {
    bool &flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{rendering_, outerRender};
  // The window manager's title bar and borders take room of the screen too.
  const QSize room = plat::RoomForWindow(*frame, screen.size());
  // Twice: the first resize may change the border (a menu bar that wraps). The border counts no
  // scroll bar, so a window that had them (maximised for a larger picture) comes back without.
  for (int pass = 0; pass < 2; ++pass) {
    const QSize border = WindowBorderAround(*this), outer = frame->size();
    const WindowFit fit = FitWindow({zoomedWidth_, zoomedHeight_}, border, room);
    if (fit.maximise) {
      frame->showMaximized();
      return;
    }
    const bool restored = frame->isMaximized() || frame->isMinimized();
    if (restored) frame->showNormal();
    // Never narrower than the window can be (its menu, tool bar and status panes).
    const int width = std::max(fit.width, frame->minimumWidth());
    if (!restored && width == outer.width() && fit.height == outer.height()) break;
    frame->resize(width, fit.height);
  }
  // A window that grew past the screen's edge moves back onto it, so that the picture stays visible.
  const QRect placed = frame->frameGeometry();
  const QRect fitted = FitIntoWorkArea(placed, screen);
  if (fitted.topLeft() != placed.topLeft()) frame->move(fitted.topLeft());
}

void CZORViewView::OnRun() {
  if (!decoder_) return;
  playback_.start();
  playing_ = true;
  host_.SetRunButton(0);
  host_.EnableStopItem(true);
}

void CZORViewView::OnStop() {
  playback_.stop();
  playing_ = false;
  host_.SetRunButton(1);
  host_.EnableStopItem(false);
}

void CZORViewView::OnTimerTick() {
  if (!decoder_) return;
  if (decoder_->GoToFrame(decoder_->CurrentFrameIndex() + 1)) {
    Render(true);
    return;
  }
  decoder_->GoToFrame(0);
  Render(true);
  OnStop();
}

void CZORViewView::AfterStep() {
  Render(true);
  ApplyAutoWindowSize();
}

void CZORViewView::OnNext() {
  if (!decoder_) return;
  decoder_->GoToFrame(decoder_->CurrentFrameIndex() + 1);
  AfterStep();
}

void CZORViewView::OnPrev() {
  if (!decoder_) return;
  decoder_->GoToFrame(decoder_->CurrentFrameIndex() - 1);
  AfterStep();
}

void CZORViewView::OnResizeNext() {
  if (!decoder_) return;
  decoder_->NextSizeChange();
  AfterStep();
}

void CZORViewView::OnResizePrev() {
  if (!decoder_) return;
  decoder_->PrevSizeChange();
  AfterStep();
}

void CZORViewView::OnZoomUp() {
  if (!decoder_ || !(settings_->Zoom < kZoomUpLimit)) return;
  settings_->Zoom *= 2;
  Render(true);
}

void CZORViewView::OnZoomDown() {
  if (!decoder_ || !(settings_->Zoom > kZoomDownLimit)) return;
  settings_->Zoom *= 0.5;
  Render(true);
}

void CZORViewView::OnScrollAction(QScrollBar *bar, int action) {
  // Qt moves a page by the page step, which also sizes the thumb; this view pages by 5 pixels.
  if (action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub)
    bar->setSliderPosition(ScrollPosition(bar->value(), bar->maximum(), action, bar->sliderPosition()));
}

void CZORViewView::scrollContentsBy(int, int) {
  if (rendering_)
    viewport()->update();
  else
    Render(true);
}

void CZORViewView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  if (decoder_) UpdateScrollBars();
}

bool CZORViewView::ClientToPicture(int x, int y, int &pictureX, int &pictureY) const {
  if (x < 0 || y < 0 || x >= zoomedWidth_ || y >= zoomedHeight_) return false;
  const double z = settings_->Zoom;
  pictureX = static_cast<int>((x + horizontalScrollBar()->value()) / z);
  pictureY = static_cast<int>((y + verticalScrollBar()->value()) / z);
  return true;
}

void CZORViewView::mouseMoveEvent(QMouseEvent *event) {
  QAbstractScrollArea::mouseMoveEvent(event);
  if (!decoder_ || decoder_->CurrentFrame() == nullptr) return;
  int px = 0, py = 0;
  const QPoint p = event->position().toPoint();
  if (!ClientToPicture(p.x(), p.y(), px, py)) return;
  const CFrameInfo &frame = *decoder_->CurrentFrame();
  host_.UpdateColorBar(px, py, frame.GetRGB(px, py), frame.GetYUV(px, py));
}

void CZORViewView::mouseReleaseEvent(QMouseEvent *event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    int px = 0, py = 0;
    if (!decoder_ || !ClientToPicture(p.x(), p.y(), px, py)) return;
    if (const int offset = decoder_->PixelOffsetAt(px, py); offset != 0) host_.NotifyPixelOffset(offset);
  } else if (event->button() == Qt::RightButton) {
    if (decoder_) host_.NotifyRightClick(decoder_->CurrentFrameIndex(), p.x(), p.y());
    QAbstractScrollArea::mouseReleaseEvent(event);
  } else {
    QAbstractScrollArea::mouseReleaseEvent(event);
  }
}

void CZORViewView::paintEvent(QPaintEvent *) {
  QPainter painter(viewport());
  const QRect client = viewport()->rect();
  CFrameInfo *frame = decoder_ ? decoder_->CurrentFrame() : nullptr;
  const std::uint8_t *dib = frame != nullptr ? frame->GetDIB() : nullptr;
  int drawnW = 0, drawnH = 0;
  const int sx = horizontalScrollBar()->value(), sy = verticalScrollBar()->value();
  if (dib != nullptr && frame->width > 0 && frame->height > 0) {
    const double z = settings_->Zoom;
    const int w = frame->width, h = frame->height;
    drawnW = static_cast<int>(w * z);
    drawnH = static_cast<int>(h * z);
    // The bitmap rows are bottom-up: the image is drawn mirrored into the zoomed rectangle.
    const QImage image(dib + CFrameInfo::kDibHeaderBytes, w, h, static_cast<qsizetype>(frame->RowBytes()),
                       QImage::Format_BGR888);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Client pixel (x, y) shows picture pixel ((x + sx) / z, (y + sy) / z), the one the mouse reads:
    // the nearest-pixel sampling at the pixel's centre is moved back by just under half a pixel.
    constexpr double kToCorner = 0.5 - 1.0 / 256;
    painter.translate(kToCorner - sx, kToCorner - sy + h * z);
    painter.scale(z, -z);
    painter.drawImage(QPoint(0, 0), image);
    painter.restore();
    if (const CPluginDraw *overlay = host_.Overlay(); overlay != nullptr) {
      COverlayPainter canvas(painter);
      overlay->Draw(canvas, sx, sy, w, h, z);
    }
  }
  const int visibleW = drawnW - sx, visibleH = drawnH - sy;
  if (visibleH < client.height())
    painter.fillRect(0, std::max(0, visibleH), client.width(), client.height(), kBackground);
  if (visibleW < client.width())
    painter.fillRect(std::max(0, visibleW), 0, client.width(), client.height(), kBackground);
}

}  // namespace zorview
