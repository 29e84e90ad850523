// The Lanelens main dialog.
#include "lanelens_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <cstdio>
#include <cstdlib>

#include "common/profile_file.h"
#include "lens/sample_texts.h"
#include "lensui/dialog_widgets.h"
#include "lensui/wave_drawer.h"
#include "plgframe/plugin_frame.h"

namespace lanelens {

// Shows a capture of 64-bit samples as a waveform picture that can be zoomed, scrolled, measured
// with two cursors and searched. The base dialog holds the recording and calls in through the
// overrides for painting, mouse, load, scroll and close. zoom_ sets the pixels per sample, on
// which the scroll range, the scroll step and the search step all depend, so a zoom change has to
// reach the scroll range before the view moves. Searches hand their result to Found, which moves
// the view or reports a miss. Settings are read afresh through LoadSettings, while rows_ keeps the
// row list of the last LayoutRows.
const std::array<SearchTarget, 13> kSearchTargets{{
    {"FS (0x00)", {48, 0x3F, 0x00}},
    {"FE (0x01)", {48, 0x3F, 0x01}},
    {"Embedded 8-bit (0x12)", {48, 0x3F, 0x12}},
    {"YUV422 8-bit (0x1E)", {48, 0x3F, 0x1E}},
    {"RGB888 (0x24)", {48, 0x3F, 0x24}},
    {"RAW8 (0x2A)", {48, 0x3F, 0x2A}},
    {"RAW10 (0x2B)", {48, 0x3F, 0x2B}},
    {"RAW12 (0x2C)", {48, 0x3F, 0x2C}},
    {"RAW16 (0x2E)", {48, 0x3F, 0x2E}},
    {"RAW20 (0x2F)", {48, 0x3F, 0x2F}},
    {"ECC[0] Error", {54, 0x7, 1}},
    {"ECC[1] Error", {54, 0x7, 2}},
    {"CRC Error", {54, 0x7, 4}},
}};

namespace {

constexpr const char *kNoMatch = "No matching data was found.";
constexpr double kMinZoom = 0.03125;
constexpr double kMaxZoom = 2.0;
constexpr int kPictureLeft = 70;
constexpr int kPictureTop = 10;
constexpr int kPictureWidth = 1124;
constexpr int kRowPixels = 21;  // one row: 21 u
constexpr int kBasePictureHeight = 112;  // four rows

// The row label ids and texts, in the order the picture draws them.
struct RowLabelText {
  int id;
  const char *text;
};
// The channel ids run in threes from kRowVs0 in the order VS, HS, DE: 18046 + 3 * 2 + 1 = 18053 is
// HS2. DrawLanelensRows and the option dialog compute ids by this formula, so the numbering must
// not change here alone.
constexpr RowLabelText kRowLabels[] = {
    {kRowClock, "DCK"},   {kRowData3, "D24-31"}, {kRowData2, "D16-23"}, {kRowData1, "D08-15"},
    {kRowData0, "D00-07"}, {kRowDataType, "DT"},  {kRowVcid, "VCID"},   {18046, "VS0"},
    {18047, "HS0"},       {18048, "DE0"},        {18049, "VS1"},        {18050, "HS1"},
    {18051, "DE1"},       {18052, "VS2"},        {18053, "HS2"},        {18054, "DE2"},
    {18055, "VS3"},       {18056, "HS3"},        {18057, "DE3"},
};

// The sync signals of the jump combo box: mask in the flag unit, active high for channels 1 to 3.
struct SyncSignal {
  const char *item;
  std::uint16_t mask;
  bool followsSyncMode;  // channel 0 takes its polarity from SyncMode
};
// Channel n has DE at bit 3n and VS at bit 3n + 2, so VS1 is bit 5, 0x20. These are the sample
// bits from 32 up, moved down by 32. The table order is the combo box order, which SyncJump uses
// as an index.
constexpr SyncSignal kSyncSignals[] = {{"VS0", 0x4, true},    {"DE0", 0x1, true},    {"VS1", 0x20, false},
                                       {"DE1", 0x8, false},   {"VS2", 0x100, false}, {"DE2", 0x40, false},
                                       {"VS3", 0x800, false}, {"DE3", 0x200, false}};

}  // namespace

CEdgelensDlg::CEdgelensDlg() : lens::CLensDialog(lens::LensForm::Lanelens) {
  setWindowTitle(QString::fromStdString("Lanelens V" + plgframe::PluginVersion()));
  BuildControls();
  // InitView
  SetZoom(1);
  // Needs the zoom set just before, since the range depends on the pixels per sample.
  UpdateScrollRange();
  LayoutRows();
  UpdateTimeDisplay(0);
  lineA_->setChecked(LoadSettings().AdditionalLine() != 0);
  syncCombo_->setCurrentIndex(0);
  // setChecked does not emit clicked, so the handlers that enable the matching input do not run
  // here and the two enabled states are set by hand.
  dataTypeMode_->setChecked(true);
  targetCombo_->setEnabled(true);
  otherType_->setEnabled(false);
  targetCombo_->setCurrentIndex(0);
  CreateMemoryDump();
  // The presets must be known before ApplyWindowSize selects one by the DataWidth setting.
  SetHeightPresets({0, 8, 16, 64}, kRowPixels);
  ApplyWindowSize();
  // Makes A the active cursor. The setting written here follows the box that was ticked from that
  // same setting above.
  OnAdditionalLineA();
}

CEdgelensDlg::~CEdgelensDlg() = default;

// Controls under the picture get y 0 and pass their vertical offset to Below, because the picture
// height can change. PlaceBelowPicture comes last, when all of them have been passed on.
void CEdgelensDlg::BuildControls() {
  SetPictureGeometry({kPictureLeft, kPictureTop, kPictureWidth, kBasePictureHeight, 184});
  for (const RowLabelText &r : kRowLabels) AddRowLabel(r.id, r.text, 56);
  zoomOut_ = Below(lens::MakeButton(this, "Zoom Out", kPictureLeft, 0, 80), 26);
  zoomIn_ = Below(lens::MakeButton(this, "Zoom In", kPictureLeft + 84, 0, 80), 26);
  zoomEdit_ = Below(lens::MakeReadOnlyEdit(this, kPictureLeft + 168, 0, 90), 26);
  time_ = new QLabel(this);
  time_->setGeometry(kPictureLeft + 266, 0, 130, 24);
  Below(time_, 26);
  lineA_ = new QCheckBox("Additional Line A", this);
  lineA_->setGeometry(kPictureLeft + 404, 0, 140, 24);
  Below(lineA_, 26);
  lineB_ = new QCheckBox("Additional Line B", this);
  lineB_->setGeometry(kPictureLeft + 548, 0, 140, 24);
  Below(lineB_, 26);
  auto *distanceLabel = new QLabel("B - A Clock", this);
  distanceLabel->setGeometry(kPictureLeft + 700, 0, 80, 24);
  Below(distanceLabel, 26);
  distance_ = Below(lens::MakeReadOnlyEdit(this, kPictureLeft + 782, 0, 120), 26);
  dataInfoButton_ = Below(lens::MakeButton(this, "DataInfo", kPictureLeft + 1024, 0, 100), 26);

  auto *typeLabel = new QLabel("Data type :", this);
  typeLabel->setGeometry(kPictureLeft, 0, 76, 24);
  Below(typeLabel, 56);
  dataType_ = Below(lens::MakeReadOnlyEdit(this, kPictureLeft + 78, 0, 140), 56);
  auto *channelLabel = new QLabel("Virtual Channel ID :", this);
  channelLabel->setGeometry(kPictureLeft + 230, 0, 130, 24);
  Below(channelLabel, 56);
  channel_ = Below(lens::MakeReadOnlyEdit(this, kPictureLeft + 362, 0, 60), 56);
  memoryDumpButton_ = Below(lens::MakeButton(this, "MemoryDump", kPictureLeft + 1024, 0, 100), 56);

  auto *syncGroup = new QGroupBox("Sync Jump", this);
  syncGroup->setGeometry(kPictureLeft, 0, 340, 64);
  Below(syncGroup, 88);
  syncCombo_ = new QComboBox(syncGroup);
  syncCombo_->setGeometry(8, 26, 70, 24);
  for (const SyncSignal &s : kSyncSignals) syncCombo_->addItem(s.item);
  const char *syncButtons[] = {"↑ Prev", "Next ↑", "↓ Prev", "Next ↓"};
  for (int k = 0; k < 4; ++k) {
    QPushButton *b = lens::MakeButton(syncGroup, syncButtons[k], 84 + 62 * k, 26, 58);
    // k is captured by value because the loop variable is gone when the button is clicked. With
    // VS1 (index 2) and "Next ↑" (k 1) the code is 4 * 2 + 1 = 9.
    connect(b, &QPushButton::clicked, this, [this, k] { SyncJump(4 * syncCombo_->currentIndex() + k); });
  }

  auto *lineGroup = new QGroupBox("Line Jump", this);
  lineGroup->setGeometry(kPictureLeft + 348, 0, 170, 64);
  Below(lineGroup, 88);
  lineCount_ = new QSpinBox(lineGroup);
  lineCount_->setGeometry(8, 26, 80, 24);
  // The sign gives the direction: negative counts jump backwards, and 0 does nothing.
  lineCount_->setRange(-4000, 4000);
  lineCount_->setValue(1);
  connect(lens::MakeButton(lineGroup, "Jump", 94, 26, 66), &QPushButton::clicked, this, &CEdgelensDlg::LineJump);

  auto *typeGroup = new QGroupBox("Data Type Jump", this);
  typeGroup->setGeometry(kPictureLeft + 526, 0, 490, 64);
  Below(typeGroup, 88);
  // Radio buttons exclude each other among siblings only, so this pair, as children of the group
  // box, is independent of the three placed directly on the dialog below.
  dataTypeMode_ = new QRadioButton("Data Type", typeGroup);
  dataTypeMode_->setGeometry(8, 20, 100, 20);
  otherTypeMode_ = new QRadioButton("Other Type", typeGroup);
  otherTypeMode_->setGeometry(8, 40, 100, 20);
  targetCombo_ = new QComboBox(typeGroup);
  targetCombo_->setGeometry(112, 26, 180, 24);
  for (const SearchTarget &t : kSearchTargets) targetCombo_->addItem(t.item);
  auto *hex = new QLabel("0x", typeGroup);
  hex->setGeometry(298, 26, 18, 24);
  otherType_ = new QLineEdit(typeGroup);
  otherType_->setGeometry(316, 26, 50, 24);
  connect(lens::MakeButton(typeGroup, "Prev", 368, 26, 58), &QPushButton::clicked, this, [this] { FindDataValue(false); });
  connect(lens::MakeButton(typeGroup, "Next", 428, 26, 58), &QPushButton::clicked, this, [this] { FindDataValue(true); });
  connect(dataTypeMode_, &QRadioButton::clicked, this, [this] {
    targetCombo_->setEnabled(true);
    otherType_->setEnabled(false);
  });
  connect(otherTypeMode_, &QRadioButton::clicked, this, [this] {
    targetCombo_->setEnabled(false);
    otherType_->setEnabled(true);
  });
  optionButton_ = Below(lens::MakeButton(this, "Option", kPictureLeft + 1024, 0, 100), 114);

  // Present as the dialog has them; nothing reads them.
  auto *fromLabel = new QLabel("From current line", this);
  fromLabel->setGeometry(kPictureLeft, 0, 120, 22);
  Below(fromLabel, 154);
  const char *places[] = {"Top Line", "Bottom Line", "Current"};
  for (int i = 0; i < 3; ++i) {
    auto *r = new QRadioButton(places[i], this);
    r->setGeometry(kPictureLeft + 124 + 104 * i, 0, 100, 22);
    Below(r, 154);
    if (i == 2) r->setChecked(true);
  }

  connect(zoomOut_, &QPushButton::clicked, this, &CEdgelensDlg::ZoomOut);
  connect(zoomIn_, &QPushButton::clicked, this, &CEdgelensDlg::ZoomIn);
  connect(lineA_, &QCheckBox::clicked, this, &CEdgelensDlg::OnAdditionalLineA);
  connect(lineB_, &QCheckBox::clicked, this, &CEdgelensDlg::OnAdditionalLineB);
  connect(optionButton_, &QPushButton::clicked, this, &CEdgelensDlg::OnOption);
  PlaceBelowPicture(kBasePictureHeight);
}

// Only stores the zoom and refreshes its controls. Callers must then update the scroll range, move
// the view and repaint, as ZoomOut and ZoomIn do.
void CEdgelensDlg::SetZoom(double zoom) {
  zoom_ = zoom;
  char text[32];
  std::snprintf(text, sizeof text, "%f", zoom);
  zoomEdit_->setText(text);
  zoomIn_->setEnabled(picture_->width() >= 2 * static_cast<int>(PixelsPerSample()));
}

void CEdgelensDlg::ZoomOut() {
  SetZoom(zoom_ / 2);
  UpdateScrollRange();
  // The scroll position is in pixels, so it scales with the zoom to keep the same sample at the
  // left edge: 3200 at 32 pixels per sample and 1600 at 16 are both sample 100.
  SetViewPosition(ScrollPosition() / 2);
  picture_->update();
  // Comes after SetZoom, which sets the state of the Zoom In button only; the limit for Zoom Out
  // is kept here.
  if (zoom_ <= kMinZoom) zoomOut_->setEnabled(false);
  zoomIn_->setEnabled(true);
}

void CEdgelensDlg::ZoomIn() {
  SetZoom(zoom_ * 2);
  // The range has to grow before the position is doubled, or the new position could lie beyond the
  // old maximum.
  UpdateScrollRange();
  SetViewPosition(ScrollPosition() * 2);
  picture_->update();
  // Must follow SetZoom, which may have enabled the button again by its own width test.
  if (zoom_ >= kMaxZoom) zoomIn_->setEnabled(false);
  zoomOut_->setEnabled(true);
}

// Pixels per scroll line: 8 at zoom 1 and 16 at zoom 2. Below zoom 0.125 the product would
// truncate to 0 and scrolling would stall, so the inverse is used: zoom 0.0625 gives 2 / 0.5 = 4.
std::int64_t CEdgelensDlg::ScrollStep() const {
  const double eightZ = 8.0 * zoom_;
  return eightZ >= 1.0 ? static_cast<std::int64_t>(eightZ) : static_cast<std::int64_t>(2.0 / eightZ);
}

void CEdgelensDlg::LayoutRows() {
  // The list is kept for painting, so that labels and waveforms use the same rows until the next
  // layout.
  rows_ = LoadSettings().Rows();
  LayoutRowLabels(rows_, unit_);
}

void CEdgelensDlg::ApplyWindowSize() {
  ApplyHeightPreset(LoadSettings().DataWidth());
  // The labels are laid out again once the picture has its new height.
  LayoutRows();
}

// Keeps at most one box ticked by clearing the other one. That does not emit clicked, so the other
// handler is not triggered. The cursor becomes active even if its own box was just unticked.
void CEdgelensDlg::SelectCursor(int n) {
  (n == 0 ? lineB_ : lineA_)->setChecked(false);
  activeCursor_ = n;
}

void CEdgelensDlg::StoreAdditionalLine() {
  // This key alone: the other settings stay as the file has them.
  lens::EdgelensOption settings(lens::LensForm::Lanelens, SettingsOwner());
  settings.ComposeIniPath();
  // Only box A is recorded: 0 stands both for line B and for no line at all.
  CProfileFile(settings.Section(), settings.IniPath()).WriteInt(lens::kKeyAdditionalLine, lineA_->isChecked() ? 1 : 0);
}

void CEdgelensDlg::OnAdditionalLineA() {
  SelectCursor(0);
  StoreAdditionalLine();
  picture_->update();
}

void CEdgelensDlg::OnAdditionalLineB() {
  SelectCursor(1);
  StoreAdditionalLine();
  picture_->update();
}

bool CEdgelensDlg::AnyCursorBox() const { return lineA_->isChecked() || lineB_->isChecked(); }

// Takes microseconds, while the cursors hold nanoseconds, hence the division by 1000 for the
// distance.
void CEdgelensDlg::UpdateTimeDisplay(double microseconds) {
  time_->setText(lens::MicrosecondsText(microseconds));
  // Sample 0 is the initial value and counts as not placed; until both cursors have another
  // sample, the distance text is left as it is.
  if (cursors_[0].sample != 0 && cursors_[1].sample != 0) {
    distance_->setText(lens::MicrosecondsText((cursors_[1].time - cursors_[0].time) / 1000.0));
  }
}

void CEdgelensDlg::ShowSampleInfo(std::uint64_t sample) {
  dataType_->setText(QString::fromStdString(lens::DataTypeName(static_cast<unsigned>((sample >> 48) & 0x3F))));
  channel_->setText(QString::fromStdString(lens::VirtualChannelText(sample)));
}

void CEdgelensDlg::PictureMouseMove(const QPoint &point) {
  const lens::ViewScale scale = Scale();
  // Stored even while the cursor is locked, because PictureMouseUp shows this time after a click.
  mouseTime_ = scale.TimeAt(point.x(), Frequency());
  if (locked_) return;
  UpdateTimeDisplay(mouseTime_);
  const std::int64_t n = scale.SampleAt(point.x());
  // The mouse can be left of the first sample or right of the last, so the index is checked before
  // the sample is read.
  if (Loaded() && n >= 0 && n < SampleCount() && AnyCursorBox()) ShowSampleInfo(Samples().Word(static_cast<std::size_t>(n)));
  // The active cursor follows the mouse even with both boxes clear; it is just not drawn then. A
  // time of 1.5 microseconds is stored as 1500.
  cursors_[static_cast<std::size_t>(activeCursor_)] = {n, static_cast<int>(mouseTime_ * 1000)};
  if (AnyCursorBox()) picture_->update();
}

// A click inside the picture toggles the lock. Locking leaves the cursor where the last move put
// it, and unlocking moves it to the click at once. A release outside the picture changes no lock.
void CEdgelensDlg::PictureMouseUp(const QPoint &point) {
  if (!AnyCursorBox()) return;
  if (picture_->rect().contains(point)) {
    locked_ = !locked_;
    if (!locked_) {
      const lens::ViewScale scale = Scale();
      const double t = scale.TimeAt(point.x(), Frequency());
      cursors_[static_cast<std::size_t>(activeCursor_)] = {scale.SampleAt(point.x()), static_cast<int>(t * 1000)};
      picture_->update();
    }
  }
  UpdateTimeDisplay(mouseTime_);
}

// The step is 1 while a sample is at least 2 pixels wide, which holds down to zoom 0.0625. At
// 0.03125 a sample is 1 pixel wide and the step is 2.
std::size_t CEdgelensDlg::SearchStep() const {
  const double p = PixelsPerSample();
  return static_cast<int>(p) >= 2 ? 1 : static_cast<std::size_t>(2.0 / p);
}

// Common end of all jumps. An empty result and sample 0 both count as no match: the message
// appears and the view stays. Otherwise the sample is also remembered through RememberFound.
bool CEdgelensDlg::Found(std::optional<std::size_t> m) {
  if (!m || *m == 0) {
    ErrorBoxes().ShowExclamation(kNoMatch);
    return false;
  }
  SetViewPosition(Scale().ScrollOf(static_cast<std::int64_t>(*m)) - 20);
  RememberFound(*m);
  picture_->update();
  return true;
}

// Splits the code into signal and kind: 13 is signal 3 (DE1) and kind 1 ("Next ↑"). The expected
// flag value is the mask for an active-high signal and 0 for an active-low one.
void CEdgelensDlg::SyncJump(int code) {
  if (!Loaded()) return;
  const SyncSignal &signal = kSyncSignals[std::clamp(code / 4, 0, 7)];
  // Channels 1 to 3 are taken as active high whatever SyncMode says; channel 0 is active high only
  // in mode 0.
  const bool high = !signal.followsSyncMode || LoadSettings().SyncMode() == 0;
  const auto kind = static_cast<lens::SyncJumpKind>(code % 4);
  const bool forward = kind == lens::SyncJumpKind::kNextStart || kind == lens::SyncJumpKind::kNextEnd;
  Found(lens::SyncJump(Samples(), SearchStart(forward), SearchStep(), kind, signal.mask, high ? signal.mask : 0));
  SyncFrameToHost();
}

// Repeats the start-of-DE0 search as often as the count says, so 3 goes three starts forward and
// -2 two back. Every round asks SearchStart for its starting point again.
void CEdgelensDlg::LineJump() {
  if (!Loaded()) return;
  const int n = lineCount_->value();
  const bool high = LoadSettings().SyncMode() == 0;
  const auto kind = n > 0 ? lens::SyncJumpKind::kNextStart : lens::SyncJumpKind::kPrevStart;
  for (int i = 0; i < std::abs(n); ++i) {
    Found(lens::SyncJump(Samples(), SearchStart(n > 0), SearchStep(), kind, 0x1, high ? 0x1 : 0));
  }
}

void CEdgelensDlg::FindDataValue(bool forward) {
  if (!Loaded()) return;
  lens::FieldTest test;
  if (otherTypeMode_->isChecked()) {
    // The text is read as hexadecimal with or without "0x"; text without a leading hex number
    // gives 0.
    const unsigned long value = std::strtoul(otherType_->text().toStdString().c_str(), nullptr, 16);
    test = {48, 0x3F, value & 0xFFFF};
  } else {
    test = kSearchTargets[static_cast<std::size_t>(std::clamp(targetCombo_->currentIndex(), 0, 12))].test;
  }
  std::optional<std::size_t> m;
  // The tests address bits 48 and up, which only 8-byte samples have. For another size the result
  // stays empty and Found reports no match.
  if (SampleSize() == 8) m = lens::FindDataValue(Samples(), SearchStart(forward), SearchStep(), forward, test);
  Found(m);
}

void CEdgelensDlg::OnOption() {
  // One option dialog at a time. The QPointer becomes null when the closed dialog is deleted, and
  // only then can another be opened.
  if (option_) return;
  option_ = new CEdgelensOptionDlg(LoadSettings(), this);
  option_->setAttribute(Qt::WA_DeleteOnClose);
  // The option dialog saves its settings before it emits accepted, so reading them again here
  // yields the new rows.
  connect(option_, &QDialog::accepted, this, [this] {
    LayoutRows();
    ApplyWindowSize();
    picture_->update();
  });
  option_->open();
}

// After a load cursor A is active again and line B is unticked; box A keeps its state.
void CEdgelensDlg::AfterLoad() { OnAdditionalLineA(); }

// Pixel 0 is the left edge, so after a scroll the time shown is that of the edge, not of the
// mouse.
void CEdgelensDlg::AfterScroll() { UpdateTimeDisplay(Scale().TimeAt(0, Frequency())); }

void CEdgelensDlg::OnClosing() {
  CLensDialog::OnClosing();
  // Rejecting discards unsaved input, so closing the main dialog does not store half-made choices.
  if (option_) option_->reject();
}

// The axis is drawn even without a recording, the rows only with one. The cursors come last so
// that they lie over the waveforms.
void CEdgelensDlg::PaintPicture(QPainter &painter, const QSize &size) {
  const lens::SampleWords samples = Samples();
  const lens::EdgelensOption settings = LoadSettings();
  lens::CWaveDrawer drawer(painter, samples, Scale(), size.height(), unit_, kPastEndSample);
  drawer.Background();
  // A stored frequency of 0 is replaced by 1, so the axis is not given a zero rate.
  drawer.TimeAxis(settings.Frequency() == 0 ? 1 : settings.Frequency(), 20);
  if (Loaded()) {
    ParseForRepaint();
    DrawLanelensRows(drawer, rows_, settings.PixelPola() == 1);
  }
  // One ticked box shows both cursors, A in yellow and B in orange, so that their distance can be
  // seen.
  if (AnyCursorBox()) {
    drawer.Cursor(cursors_[0].sample, QColor(255, 255, 0));
    drawer.Cursor(cursors_[1].sample, QColor(255, 128, 0));
  }
}

void DrawLanelensRows(lens::CWaveDrawer &drawer, const std::vector<int> &rows, bool clockInverted) {
  // Gives the position of the first entry with this id, or -1 for a row that is not shown. A
  // repeated id is therefore drawn once.
  const auto rowOf = [&](int id) {
    const auto it = std::find(rows.begin(), rows.end(), id);
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
  };
  const lens::CWaveDrawer::BitStyle style;
  if (const int k = rowOf(kRowClock); k >= 0) drawer.ClockRow(drawer.Baseline(k), clockInverted, style);
  const std::pair<int, unsigned> bytes[] = {{kRowData3, 24}, {kRowData2, 16}, {kRowData1, 8}, {kRowData0, 0}};
  for (const auto &[id, shift] : bytes) {
    if (const int k = rowOf(id); k >= 0) drawer.ByteRow(drawer.Baseline(k), shift, 0xFF);
  }
  if (const int k = rowOf(kRowDataType); k >= 0) drawer.ByteRow(drawer.Baseline(k), 48, 0x3F);
  if (const int k = rowOf(kRowVcid); k >= 0) drawer.ByteRow(drawer.Baseline(k), 44, 0xF);
  // Sample bits 32 + 3n, 33 + 3n, 34 + 3n: DE, HS and VS of channel n (labels VS, HS, DE upward).
  for (unsigned bit = 32; bit < 44; ++bit) {
    const unsigned channel = (bit - 32) / 3;
    const unsigned which = (bit - 32) % 3;  // 0 DE, 1 HS, 2 VS
    // Bits run DE, HS, VS upward but ids run VS, HS, DE, hence the 2 - which. Bit 37 is channel 1,
    // VS: 18046 + 3 + 0 = 18049.
    const int id = kRowVs0 + static_cast<int>(3 * channel) + (2 - static_cast<int>(which));
    if (const int k = rowOf(id); k >= 0) drawer.BitRow(drawer.Baseline(k), bit, style);
  }
}

}  // namespace lanelens
