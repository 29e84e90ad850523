// The Edgelens main dialog.
#include "edgelens_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "lens/navigation.h"
#include "lensui/dialog_widgets.h"
#include "plgframe/plugin_frame.h"

namespace edgelens {
namespace {

// Shows a recording of a parallel bus as rows of waveforms and lets the user zoom, scroll, measure
// time and jump between sync edges. The bus width setting yields a list of label ids, and a row's
// index in that list places both its label and its waveform. Settings are read from the store
// again at each use, so a change counts once it is saved and the layout or picture is refreshed.
// Zoom sets the pixels per sample, on which painting, mouse position and jump stride depend. The
// constructor must build the controls before it sets the zoom, and the additional-line window
// before OnAdditionalLine runs.
constexpr int kPictureLeft = 60;
constexpr int kPictureTop = 10;
constexpr int kPictureWidth = 1048;
constexpr int kRowPixels = 21;
constexpr int kBasePictureHeight = 280;  // twelve rows
const QColor kRed(255, 0, 0);

}  // namespace

int DataBitLabel(int bit) {
  static constexpr int kHigh[] = {17022, 17024, 17029, 17030, 17031, 17032, 17033, 17034,
                                  17035, 17039, 17040, 17044, 17049, 17050, 17053, 17057};
  // The ids run downwards for bits 0 to 15 (bit 0 is 17021, bit 15 is 17006) but have gaps above
  // that, hence the table. Out of range gives 0, which no row uses.
  if (bit < 0 || bit > 31) return 0;
  return bit < 16 ? 17021 - bit : kHigh[bit - 16];
}

std::vector<int> RowsOfDataWidth(int dataWidth) {
  std::vector<int> rows{kRowVSync, kRowHSync, kRowClock, kRowBlank};
  // Values outside 0..3 fall to the nearest end: 7 gives 32 data bits, -1 gives 8.
  const int highest = dataWidth >= 3 ? 31 : dataWidth == 2 ? 23 : dataWidth == 1 ? 15 : 7;
  for (int bit = highest; bit >= 0; --bit) rows.push_back(DataBitLabel(bit));
  return rows;
}

void DrawEdgelensRows(lens::CWaveDrawer &drawer, const std::vector<int> &rows, unsigned flagBase, bool clockInverted) {
  lens::CWaveDrawer::BitStyle style;
  style.errorColours = false;
  style.hatch = kRed;
  // A row's position in the list is its line in the picture; -1 means this bus width does not have
  // the row, and it is skipped.
  const auto rowOf = [&](int id) {
    const auto it = std::find(rows.begin(), rows.end(), id);
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
  };
  if (const int k = rowOf(kRowVSync); k >= 0) drawer.BitRow(drawer.Baseline(k), flagBase + 8, style);
  if (const int k = rowOf(kRowHSync); k >= 0) drawer.BitRow(drawer.Baseline(k), flagBase + 9, style);
  if (const int k = rowOf(kRowClock); k >= 0) drawer.ClockRow(drawer.Baseline(k), clockInverted, style);
  // All 32 bits are tried, so the list alone decides which are drawn. With 24 bits, CD23 is at
  // index 4 and CD3 at index 24.
  for (int bit = 31; bit >= 0; --bit) {
    if (const int k = rowOf(DataBitLabel(bit)); k >= 0) drawer.BitRow(drawer.Baseline(k), static_cast<unsigned>(bit), style);
  }
}

CEdgelensDlg::CEdgelensDlg() : lens::CLensDialog(lens::LensForm::Edgelens) {
  setWindowTitle(QString::fromStdString("Edgelens V" + plgframe::PluginVersion()));
  BuildControls();
  // Needs the zoom controls and the picture's width from BuildControls.
  SetZoom(1);
  UpdateScrollRange();
  LayoutRows();
  time_->setText(lens::MicrosecondsText(0));
  additionalLine_->setChecked(LoadSettings().AdditionalLine() != 0);
  RowLabel(kRowBlank)->setText("");
  CreateMemoryDump();
  // Extra rows over the twelve of the 8-bit bus, indexed by the data width setting: 12, 20, 28 and
  // 36 rows. ApplyWindowSize picks from them, so they are set first.
  SetHeightPresets({0, 8, 16, 24}, kRowPixels);
  ApplyWindowSize();
  additional_ = new lens::AdditionalLineData(LoadSettings().Values(), this);
  OnAdditionalLine();
}

CEdgelensDlg::~CEdgelensDlg() = default;

void CEdgelensDlg::BuildControls() {
  SetPictureGeometry({kPictureLeft, kPictureTop, kPictureWidth, kBasePictureHeight, 124});
  const auto label = [this](int id, const QString &text) { AddRowLabel(id, text, 52); };
  label(kRowVSync, "VSync");
  label(kRowHSync, "HSync");
  label(kRowClock, "DCK");
  label(kRowBlank, "CD-Data");
  // Labels exist for all 32 bits whatever the width; LayoutRows later arranges those in use.
  for (int bit = 0; bit < 32; ++bit) label(DataBitLabel(bit), QString("CD%1").arg(bit));

  additionalLine_ = new QCheckBox("Additional Line", this);
  additionalLine_->setGeometry(kPictureLeft, 0, 130, 24);
  // The controls under the picture are created at y = 0 and registered with their distance from
  // it; PlaceBelowPicture puts them in place once all are known.
  Below(additionalLine_, 26);
  auto *frequency = new QLabel("Frequency", this);
  frequency->setGeometry(kPictureLeft + 140, 0, 70, 24);
  Below(frequency, 26);
  time_ = new QLabel(this);
  time_->setGeometry(kPictureLeft + 212, 0, 130, 24);
  Below(time_, 26);
  zoomEdit_ = lens::MakeReadOnlyEdit(this, kPictureLeft + 350, 0, 90);
  Below(zoomEdit_, 26);
  zoomDown_ = lens::MakeButton(this, "ZoomDown", kPictureLeft + 446, 0, 84);
  Below(zoomDown_, 26);
  zoomUp_ = lens::MakeButton(this, "ZoomUp", kPictureLeft + 534, 0, 84);
  Below(zoomUp_, 26);

  auto *sync = new QGroupBox("Sync Jump", this);
  sync->setGeometry(kPictureLeft, 0, 340, 60);
  Below(sync, 56);
  const char *texts[] = {"←VSync", "→VSync", "←HSync", "→HSync"};
  const SyncJumpKind kinds[] = {SyncJumpKind::kPrevVSync, SyncJumpKind::kNextVSync, SyncJumpKind::kPrevHSync,
                                SyncJumpKind::kNextHSync};
  for (int i = 0; i < 4; ++i) {
    QPushButton *b = lens::MakeButton(sync, texts[i], 8 + 82 * i, 26, 78);
    // The kind is captured by value because the array is gone when the button is clicked.
    connect(b, &QPushButton::clicked, this, [this, kind = kinds[i]] { SyncJump(kind); });
  }
  memoryDumpButton_ = lens::MakeButton(this, "MemoryDump", kPictureLeft + 736, 0, 100);
  Below(memoryDumpButton_, 82);
  optionButton_ = lens::MakeButton(this, "Option", kPictureLeft + 842, 0, 100);
  Below(optionButton_, 82);
  dataInfoButton_ = lens::MakeButton(this, "DataInfo", kPictureLeft + 948, 0, 100);
  Below(dataInfoButton_, 82);

  // The clicked signal comes from the user only, not from setChecked, so the constructor can
  // restore the tick before additional_ exists. Code that calls setChecked must call
  // OnAdditionalLine itself.
  connect(additionalLine_, &QCheckBox::clicked, this, &CEdgelensDlg::OnAdditionalLine);
  connect(zoomDown_, &QPushButton::clicked, this, &CEdgelensDlg::ZoomDown);
  connect(zoomUp_, &QPushButton::clicked, this, &CEdgelensDlg::ZoomUp);
  connect(optionButton_, &QPushButton::clicked, this, &CEdgelensDlg::OnOption);
  // Narrower, the picture still reaches past the zoom controls and the buttons past Sync Jump.
  NarrowOnSmallScreens(300, {memoryDumpButton_, optionButton_, dataInfoButton_});
  PlaceBelowPicture(kBasePictureHeight);
}

unsigned CEdgelensDlg::SampleSizeFor(const DatHeader &header) const {
  const unsigned bytes = lens::SampleBytesOfDataWidth(header.data_width);
  return bytes != 0 ? bytes : 2;
}

unsigned CEdgelensDlg::FlagBit(unsigned k) const {
  // The 16 flag bits start at sample bit 0, 16 or 32 for 2, 4 or 8 bytes. VSync, flag bit 8, is
  // thus sample bit 8, 24 or 40.
  return k + (SampleSize() == 8 ? 32 : SampleSize() == 4 ? 16 : 0);
}

std::int64_t CEdgelensDlg::ScrollStep() const {
  // Grows in both directions from zoom 1: zoom 4 gives 4, zoom 0.25 gives 8.
  return zoom_ >= 1.0 ? static_cast<std::int64_t>(zoom_) : static_cast<std::int64_t>(2.0 / zoom_);
}

void CEdgelensDlg::SetZoom(double zoom) {
  zoom_ = zoom;
  zoomEdit_->setText(QString::asprintf("%f", zoom));
  // Another doubling is offered while two samples at the present zoom fit the picture. At a width
  // of 1048, zoom 128 passes (2 x 512 = 1024) and zoom 256 does not.
  zoomUp_->setEnabled(picture_->width() >= 2 * static_cast<int>(4 * zoom));
}

void CEdgelensDlg::ZoomDown() {
  // Zooms made by halving 1 are exact in a double, so the limit of 1/512 is reached exactly, after
  // nine steps.
  if (zoom_ / 2 < kMinZoom) return;
  SetZoom(zoom_ / 2);
  UpdateScrollRange();
  SetViewPosition(ScrollPosition() / 2);
  zoomDown_->setEnabled(zoom_ / 2 >= kMinZoom);
  picture_->update();
}

void CEdgelensDlg::ZoomUp() {
  SetZoom(zoom_ * 2);
  UpdateScrollRange();
  // The position scales with the zoom, which keeps the same sample at the left edge; the range is
  // updated before it.
  SetViewPosition(ScrollPosition() * 2);
  zoomDown_->setEnabled(true);
  picture_->update();
}

void CEdgelensDlg::LayoutRows() {
  rows_ = RowsOfDataWidth(LoadSettings().DataWidth());
  LayoutRowLabels(rows_, unit_);
}

void CEdgelensDlg::ApplyWindowSize() {
  ApplyHeightPreset(LoadSettings().DataWidth());
  LayoutRows();
}

void CEdgelensDlg::OnAdditionalLine() {
  lens::EdgelensOption settings = LoadSettings();
  settings.SetAdditionalLine(additionalLine_->isChecked() ? 1 : 0);
  settings.Save();
  // The value window serves 8-byte samples only, while the cursor line in the picture needs just
  // the tick. AfterLoad calls this again because a new recording can change the sample size.
  if (additionalLine_->isChecked() && SampleSize() == 8) {
    additional_->show();
  } else if (additional_->isVisible()) {
    additional_->hide();
  }
  picture_->update();
}

void CEdgelensDlg::SyncJump(SyncJumpKind kind) {
  if (!Loaded()) return;
  const bool vsync = kind == SyncJumpKind::kNextVSync || kind == SyncJumpKind::kPrevVSync;
  const bool forward = kind == SyncJumpKind::kNextVSync || kind == SyncJumpKind::kNextHSync;
  const bool high = LoadSettings().SyncMode() == 0;
  const std::uint64_t mask = vsync ? 0x100 : 0x200;
  // In sync mode 0 a set bit is active, in other modes a cleared one.
  const lens::FieldTest active{FlagBit(0), mask, high ? mask : 0};
  const double p = PixelsPerSample();
  // Below 2 pixels per sample the search strides over two pixels' worth of samples: at zoom 0.25 a
  // sample is 1 pixel wide and the step is 2.
  const std::size_t step = p >= 2 ? 1 : static_cast<std::size_t>(2.0 / p);
  // Forward: an inactive sample marks, the next active one is the target. Back: an active sample
  // marks, the first inactive one before it stops, and the target is the sample after that.
  const auto target = lens::JumpFrom(Samples(), SearchStart(forward), step, forward, active, !forward);
  if (target) {
    ScrollToSample(static_cast<std::int64_t>(*target));
    RememberFound(*target);
    picture_->update();
  }
  SyncFrameToHost();
}

void CEdgelensDlg::OnOption() {
  // The pointer clears itself when the dialog is deleted on closing, so this stops a second dialog
  // only while one exists.
  if (option_) return;
  option_ = new CEdgelensOptionDlg(LoadSettings(), this);
  option_->setAttribute(Qt::WA_DeleteOnClose);
  // The option dialog saves before it emits accepted, so ApplyWindowSize already reads the new
  // width here.
  connect(option_, &QDialog::accepted, this, [this] {
    ApplyWindowSize();
    picture_->update();
  });
  option_->open();
}

void CEdgelensDlg::AfterLoad() { OnAdditionalLine(); }

void CEdgelensDlg::AfterScroll() { time_->setText(lens::MicrosecondsText(Scale().TimeAt(0, Frequency()))); }

void CEdgelensDlg::OnClosing() {
  CLensDialog::OnClosing();
  if (option_) option_->reject();
  if (additional_ != nullptr) additional_->hide();
}

void CEdgelensDlg::PictureMouseMove(const QPoint &point) {
  const lens::ViewScale scale = Scale();
  // Set before the lock is tested, so the time follows the mouse even while the cursor line stands
  // still.
  time_->setText(lens::MicrosecondsText(scale.TimeAt(point.x(), Frequency())));
  if (locked_) return;
  const std::int64_t n = scale.SampleAt(point.x());
  // The point may lie past the last sample, where there is no word to read.
  if (SampleSize() == 8 && Loaded() && n >= 0 && n < SampleCount()) {
    additional_->SetValue(Samples().Word(static_cast<std::size_t>(n)));
  }
  cursor_ = point;
  if (additionalLine_->isChecked()) picture_->update();
}

void CEdgelensDlg::PictureMouseUp(const QPoint &point) {
  if (!additionalLine_->isChecked()) return;
  // Locking keeps the position of the last move; unlocking takes the clicked one.
  locked_ = !locked_;
  if (!locked_) {
    cursor_ = point;
    picture_->update();
  }
}

void CEdgelensDlg::PaintPicture(QPainter &painter, const QSize &size) {
  const lens::EdgelensOption settings = LoadSettings();
  const lens::SampleWords samples = Samples();
  // Past the last sample the sync rows show their inactive level and the data bits 0.
  const std::uint64_t pastEnd = settings.SyncMode() != 0 ? std::uint64_t{0x300} << FlagBit(0) : 0;
  lens::CWaveDrawer drawer(painter, samples, Scale(), size.height(), unit_, pastEnd);
  drawer.Background();
  // A frequency of 0 gives no time scale, so the axis gets 1 instead.
  drawer.TimeAxis(settings.Frequency() == 0 ? 1 : settings.Frequency(), 36);
  if (Loaded()) {
    ParseForRepaint();
    DrawEdgelensRows(drawer, rows_, FlagBit(0), settings.PixelPola() == 1);
  }
  // Drawn last so that it lies over the rows.
  if (additionalLine_->isChecked()) drawer.CursorLine(cursor_.x(), kRed);
}

}  // namespace edgelens
