// The shared main dialog of the viewer plug-ins: host messages, the recording copy and the frame sync.
#include "lensui/lens_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "platform/window_frame.h"
#include "plgframe/message_boxes.h"
#include "plgframe/plugin_frame.h"

namespace lens {

// Keeps a copy of the host's recording and holds the wave picture, the scroll bar, the memory dump
// and the host on the same frame. Host messages enter through OnHostMessage; LoadRecording then
// copies the samples, resets the scroll range, reparses the frames and asks for a repaint, which
// reaches PaintPicture through the picture widget. Scrolling takes the opposite way: the frame at
// the left edge goes out to the host and the memory dump. Both directions share frameSyncGuard_,
// which stops one notification from setting off the next.
CWavePicture::CWavePicture(CLensDialog *owner) : QWidget(owner), owner_(owner) {
  setMouseTracking(true);
  // Every pixel is painted from an off-screen picture: nothing to erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// The widget's background is not erased beforehand, so PaintPicture has to cover the whole of
// size() or old pixels stay on screen.
void CWavePicture::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  owner_->PaintPicture(painter, size());
}

void CWavePicture::mouseMoveEvent(QMouseEvent *event) { owner_->PictureMouseMove(event->position().toPoint()); }

void CWavePicture::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) owner_->PictureMouseUp(event->position().toPoint());
}

namespace {
std::filesystem::path &OwnerOfNewDialogs() {
  static std::filesystem::path owner;
  return owner;
}
}  // namespace

// Has to run before a dialog is constructed, since the constructor reads the path once; with an
// empty path the dialog takes plgframe::PluginPath().
void CLensDialog::SetSettingsOwnerOfNewDialogs(std::filesystem::path path) { OwnerOfNewDialogs() = std::move(path); }

CLensDialog::CLensDialog(LensForm form, QWidget *parent)
    : CPluginDialog(parent),
      form_(form),
      settingsOwner_(OwnerOfNewDialogs().empty() ? plgframe::PluginPath() : OwnerOfNewDialogs()) {
  picture_ = new CWavePicture(this);
  scrollBar_ = new CWideScrollBar(this);
  // update() only queues the paint, so the host hears of the new frame before the picture is
  // redrawn.
  scrollBar_->onScrolled = [this](std::int64_t) {
    AfterScroll();
    picture_->update();
    SyncFrameToHost();
  };
  ownBoxes_ = std::make_unique<plgframe::CDialogMessageBoxes>(this, plgframe::PluginBaseName());
  ownErrorBoxes_ = std::make_unique<plgframe::CDialogMessageBoxes>(this, "Error");
}

CLensDialog::~CLensDialog() = default;

// Loads anew on each call and caches nothing, so a changed setting shows at the next call;
// ParseFrames relies on this to notice a new sync mode.
EdgelensOption CLensDialog::LoadSettings() const {
  EdgelensOption settings(form_, settingsOwner_);
  settings.Load();
  return settings;
}

CMessageBoxPort &CLensDialog::Boxes() const { return boxes_ != nullptr ? *boxes_ : *ownBoxes_; }

CMessageBoxPort &CLensDialog::ErrorBoxes() const { return boxes_ != nullptr ? *boxes_ : *ownErrorBoxes_; }

SampleWords CLensDialog::Samples() const {
  if (!recording_.Loaded()) return {};
  return SampleWords(recording_.SampleBytes(), sampleSize_);
}

// Parses only when a new recording has cleared parseValid_ or the sync mode has changed. A failed
// parse is remembered too, so repaints do not repeat it.
bool CLensDialog::ParseFrames() {
  if (!recording_.Loaded()) {
    frames_.clear();
    framesOk_ = false;
    return false;
  }
  const int syncMode = LoadSettings().SyncMode();
  if (parseValid_ && parsedSyncMode_ == syncMode) return framesOk_;
  const unsigned parseBytes = SampleBytesOfDataWidth(recording_.Header().data_width);
  if (parseBytes == 0) {
    frames_.clear();
    framesOk_ = false;
  } else {
    FrameParse parse = lens::ParseFrames(SampleWords(recording_.SampleBytes(), parseBytes), SignalsFor(syncMode));
    // The result moves into the same vector object, because the memory dump and the frame list
    // were given its address.
    frames_ = std::move(parse.frames);
    framesOk_ = parse.ok;
  }
  parsedSyncMode_ = syncMode;
  parseValid_ = true;
  return framesOk_;
}

ViewScale CLensDialog::Scale() const {
  return ViewScale{PixelsPerSample(), scrollBar_->WidePosition(), picture_->width()};
}

void CLensDialog::SetViewPosition(std::int64_t position) { scrollBar_->SetWidePosition(position); }

// The range is the recording's width in pixels less one picture width, so the far end puts the
// last sample at the right edge: 4000 pixels of samples in an 800 pixel picture scroll from 0 to
// 3200.
void CLensDialog::UpdateScrollRange() {
  const ViewScale scale = Scale();
  scrollBar_->SetWideRange(recording_.Loaded() ? scale.ScrollOf(SampleCount()) - scale.width : 0);
  scrollBar_->SetLineStep(ScrollStep());
}

void CLensDialog::SyncFrameToHost() {
  if (frames_.empty() || !recording_.Loaded()) return;
  // Frame records are looked up by byte offset: left sample 100 with 4-byte samples asks for byte
  // 400.
  const std::uint64_t leftByte = static_cast<std::uint64_t>(Scale().LeftSample()) * sampleSize_;
  const std::size_t n = RecordCovering(frames_, leftByte);
  if (n == 0) return;
  // While the guard is set, a frame index coming back from the host and a GotoFrame call from the
  // memory dump are both ignored; without it they would scroll the picture again.
  frameSyncGuard_ = true;
  SendToHost(WM_PLG_GOTO_FRAME, static_cast<WPARAM>(n), 0);
  MemoryDumpToFrame(static_cast<int>(n));
  frameSyncGuard_ = false;
}

// Runs as the memory dump's callback, with n counted from 1. A number outside the list leaves the
// scroll position alone but is still sent to the host.
void CLensDialog::GotoFrame(int n) {
  if (frameSyncGuard_) return;
  if (n >= 1 && static_cast<std::size_t>(n) <= frames_.size()) {
    ScrollToSample(static_cast<std::int64_t>(frames_[static_cast<std::size_t>(n - 1)].FirstSample() / sampleSize_));
  }
  picture_->update();
  frameSyncGuard_ = true;
  SendToHost(WM_PLG_GOTO_FRAME, static_cast<WPARAM>(n), 0);
  frameSyncGuard_ = false;
}

// A repeated forward search goes on from the last hit as long as the view has not moved since.
// With the left edge at 100 and a hit at 130 it starts at 130; after scrolling, or backwards, it
// starts at the left edge.
std::size_t CLensDialog::SearchStart(bool forward) const {
  const auto g = static_cast<std::size_t>(std::max<std::int64_t>(0, Scale().LeftSample()));
  if (forward && lastFound_ && ScrollPosition() == positionOfFind_ && *lastFound_ > g) return *lastFound_;
  return g;
}

// Call it after scrolling to the hit: SearchStart compares the position stored here with the
// current one.
void CLensDialog::RememberFound(std::size_t sample) {
  lastFound_ = sample;
  positionOfFind_ = ScrollPosition();
}

void CLensDialog::LoadRecording(const std::string &mapping, bool skipUnchanged) {
  const CRecordingCopy::Load result = recording_.LoadFrom(mapping, skipUnchanged, Boxes());
  if (result != CRecordingCopy::Load::kLoaded) return;
  sampleSize_ = SampleSizeFor(recording_.Header());
  // Must be cleared before ParseFrames, which would otherwise return the previous recording's
  // frames when the sync mode is the same.
  parseValid_ = false;
  UpdateScrollRange();
  ParseFrames();
  if (memoryDump_ != nullptr) memoryDump_->SetData(recording_.SampleBytes(), Loaded(), &frames_);
  AfterLoad();
  picture_->update();
}

LRESULT CLensDialog::OnHostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  const plgframe::HostLink &host = plgframe::Host();
  switch (msg) {
    case WM_PLG_NEW_FRAME:
      if (host.hostMode != PLG_HOST_MONITOR) {
        LoadRecording(RecordingMappingName(kViewerRecordingMapping, host.mappingName), true);
      }
      break;
    case WM_PLG_RECORDING:
      // Only ZORMon announces recordings, and always in "SharedMonr", whichever host the plug-in is in.
      LoadRecording(RecordingMappingName(kMonitorRecordingMapping, host.mappingName), false);
      break;
    case WM_PLG_FRAME_INDEX:
      if (frameSyncGuard_) break;
      // The host counts frames from 0 and the memory dump from 1, so index 4 becomes frame 5.
      MemoryDumpToFrame(static_cast<int>(wParam) + 1);
      if (wParam < frames_.size() && recording_.Loaded()) {
        ScrollToSample(static_cast<std::int64_t>(frames_[wParam].FirstSample() / sampleSize_));
        picture_->update();
      }
      break;
    case WM_PLG_PIXEL_OFFSET:
      ScrollToSample(static_cast<std::int64_t>(lParam));
      picture_->update();
      break;
    case WM_PLG_FRAME_SIZE:
      frameWidth_ = static_cast<int>(wParam);
      frameHeight_ = static_cast<int>(lParam);
      break;
    default:  // WM_PLG_FRAME_BYTES and the rest: accepted
      break;
  }
  return 0;
}

void CLensDialog::SetPictureGeometry(const PictureGeometry &geometry) {
  geometry_ = geometry;
  picture_->setGeometry(geometry.left, geometry.top, geometry.width, geometry.baseHeight);
  Below(scrollBar_, 2);
}

void CLensDialog::KeepBelowPicture(QWidget *widget, int offset) { belowPicture_.emplace_back(widget, offset); }

// Stores the present x of each widget, so call it while they stand at their full-width places.
// PlaceBelowPicture works from these stored values, which keeps repeated calls from adding up.
void CLensDialog::NarrowOnSmallScreens(int pixels, const std::vector<QWidget *> &rightHand) {
  narrowable_ = pixels;
  for (QWidget *w : rightHand) rightHand_.emplace_back(w, w->x());
}

void CLensDialog::PlaceBelowPicture(int pictureHeight) {
  int width = geometry_.width;
  if (const QScreen *screen = QApplication::primaryScreen(); screen != nullptr && narrowable_ > 0) {
    // The window's borders need a few pixels of the screen too, and a dialog too tall for the screen
    // the width of its vertical scroll bar.
    const QSize room = plat::RoomForWindow(*this, screen->availableGeometry().size());
    const int tall = geometry_.top + pictureHeight + geometry_.marginBelow > room.height()
                         ? style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                         : 0;
    // With left 100, width 800, a 16 pixel margin and a room of 850 the excess is 66; if
    // narrowable_ allows it, the picture shrinks to 734 and the right-hand widgets move left by
    // 66.
    const int excess = geometry_.left + geometry_.width + 16 + tall - room.width();
    width -= std::clamp(excess, 0, narrowable_);
  }
  for (auto &[w, x] : rightHand_) w->move(x - (geometry_.width - width), w->y());
  picture_->resize(width, pictureHeight);
  const int bottom = geometry_.top + pictureHeight;
  for (auto &[w, offset] : belowPicture_) w->move(w->x(), bottom + offset);
  scrollBar_->setGeometry(geometry_.left, bottom + 2, width, 17);
  SetContentSize(QSize(geometry_.left + width + 16, bottom + geometry_.marginBelow));
}

// Only differences from preset 0 are used later, so the dialog's current height cancels out: 2
// extra rows of 21 pixels against none make the picture 42 pixels taller.
void CLensDialog::SetHeightPresets(const std::array<int, 4> &extraRows, int rowPixels) {
  const int h = height();
  for (std::size_t i = 0; i < presetHeights_.size(); ++i) presetHeights_[i] = h + extraRows[i] * rowPixels;
}

void CLensDialog::ApplyHeightPreset(int dataWidth) {
  const int preset = std::clamp(dataWidth, 0, 3);
  // Every row of the preset is drawn; a screen too short for them gives the dialog a scroll bar.
  const int extra = presetHeights_[static_cast<std::size_t>(preset)] - presetHeights_[0];
  PlaceBelowPicture(geometry_.baseHeight + extra);
  // Follows the placement because the range depends on the picture's width, which may just have
  // been narrowed.
  UpdateScrollRange();
  picture_->update();
}

void CLensDialog::AddRowLabel(int id, const QString &text, int width) {
  auto *label = new QLabel(text, this);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->resize(width, 16);
  label->hide();
  rowLabels_[id] = label;
}

QLabel *CLensDialog::RowLabel(int id) const {
  const auto it = rowLabels_.find(id);
  return it == rowLabels_.end() ? nullptr : it->second;
}

void CLensDialog::LayoutRowLabels(const std::vector<int> &rows, double unit) {
  for (auto &[id, label] : rowLabels_) label->hide();
  for (const int id : rows) {
    QLabel *label = RowLabel(id);
    if (label == nullptr) continue;
    // The position counts every entry of rows, so an id without a label still leaves its gap. At
    // unit 1, entry 2 gets its top 75 pixels below the picture's top, 12 above the baseline 87 of
    // that row.
    const auto k = static_cast<double>(std::find(rows.begin(), rows.end(), id) - rows.begin());
    const int top = static_cast<int>(std::lround((geometry_.top - 12 * unit) + (21 * k + 45) * unit));
    label->move(geometry_.left - label->width(), top);
    // A row below the picture's bottom (a window the screen kept short) has no label either.
    label->setVisible(top + label->height() <= geometry_.top + picture_->height());
  }
}

double CLensDialog::Frequency() const {
  const double f = LoadSettings().Frequency();
  return f == 0 ? 1 : f;
}

// Both buttons must exist by now. Until this has run memoryDump_ is null, which the other methods
// check for.
void CLensDialog::CreateMemoryDump() {
  memoryDump_ = new MemoryDumpDialog(this, [this](int n) { GotoFrame(n); });
  dataInfoButton_->setEnabled(false);
  if (plgframe::Host().hostMode == PLG_HOST_MONITOR) memoryDumpButton_->hide();
  connect(dataInfoButton_, &QPushButton::clicked, this, &CLensDialog::OnDataInfo);
  connect(memoryDumpButton_, &QPushButton::clicked, this, &CLensDialog::OnMemoryDump);
}

void CLensDialog::OnDataInfo() {
  auto *opened = new CDatDataInfoDlg(frames_, this, {});
  dataInfo_ = opened;
  // Closing hides it and gives the button back; only the newest one is remembered.
  opened->SetOnClose([this, opened] {
    dataInfoButton_->setEnabled(true);
    if (dataInfo_ == opened) dataInfo_ = nullptr;
  });
  opened->show();
  dataInfoButton_->setEnabled(false);
}

void CLensDialog::OnMemoryDump() { memoryDump_->show(); }

void CLensDialog::MemoryDumpToFrame(int n) {
  if (memoryDump_ != nullptr) memoryDump_->SetFrame(n);
}

void CLensDialog::ParseForRepaint() {
  const bool parsed = ParseFrames();
  // The button stays disabled while a list is visible, so a repaint cannot make a second one
  // possible.
  dataInfoButton_->setEnabled(parsed && (dataInfo_.isNull() || !dataInfo_->isVisible()));
  if (dataInfo_ && dataInfo_->isVisible()) dataInfo_->UpdateCount();
}

void CLensDialog::OnClosing() {
  if (memoryDump_ != nullptr) memoryDump_->hide();
}

void CLensDialog::PaintPicture(QPainter &painter, const QSize &size) {
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::black);
}

}  // namespace lens
