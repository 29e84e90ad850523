// The waveform monitors' dialogs.
#include "scope_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

#include "pix/picture_type.h"
#include "plgframe/plugin_frame.h"
#include "plugin_files.h"
#include "scope_plot.h"

namespace monplg {
namespace {

// The plot: 256 values by 720 rows (ScopeV) or 1280 columns by 256 values (ScopeH), in a bitmap one
// pixel larger each way, at (15, 15) or (50, 15) of the dialog.
QRect PlotRect(const ScopeAxis &axis) {
  // QRect's right() and bottom() are the last pixel inside, so ScopeV's plot ends at x 271 and y
  // 735; BuildControls places the other controls from these edges.
  return axis.column ? QRect(15, 15, 257, 721) : QRect(50, 15, 1281, 257);
}

// The picture type the host announced last; it outlives the dialog, so that the next run of the
// plug-in starts with it.
int &StoredPictureType() {
  // Until the host announces a type, pixels are read as three bytes Y, U, V, because only
  // PT_RGB565 is decoded differently.
  static int type = PT_UYVY;
  return type;
}

// The plot area: paints what the dialog draws into its bitmap.
class CPlotView final : public QWidget {
public:
  CPlotView(CScopeDialog *dialog, QWidget *parent) : QWidget(parent), dialog_(dialog) {
    // The image covers the whole widget at each paint, so Qt need not erase the background first,
    // which would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    // More than drawing: PaintPlot also adopts a new picture size and ends a single Read, so both
    // happen only when the widget is painted.
    dialog_->PaintPlot(image_);
    QPainter(this).drawImage(0, 0, image_);
  }

private:
  CScopeDialog *dialog_;
  QImage image_;
};

// The column or row edit: the arrow keys step the up-down control.
class CCursorEdit final : public QLineEdit {
public:
  CCursorEdit(std::function<void(int)> step, QWidget *parent) : QLineEdit(parent), step_(std::move(step)) {}

protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
      step_(event->key() == Qt::Key_Up ? 1 : -1);
      return;
    }
    QLineEdit::keyPressEvent(event);
  }

private:
  std::function<void(int)> step_;
};

}  // namespace

ScopeKind ScopeKind::ScopeV() { return {ScopeAxis::ScopeV(), "ScopeV", "Scope-V V", "X Cursor", WM_PLG_LINE0, 2}; }
ScopeKind ScopeKind::ScopeH() { return {ScopeAxis::ScopeH(), "ScopeH", "Scope-H V", "Y Cursor", WM_PLG_LINE1, 1}; }

// The order counts. boxes_ is built before host_, which keeps a pointer to it, and the controls
// must exist before the ranges and settings are applied to them.
CScopeDialog::CScopeDialog(const ScopeKind &kind)
    : kind_(kind),
      iniPath_(PluginIniPath(std::string(kind.section) + ".ini")),
      boxes_(this, plgframe::PluginBaseName()),
      host_(plgframe::Host().mappingName, &boxes_) {
  BuildControls();
  // No picture size is known yet, so Extent() is 0 and the scroll bar starts hidden.
  UpdateScrollRange(0, kind_.axis.column ? 256 : 1280);
  // Starts with the widest range, so that a saved cursor is kept until PaintPlot narrows the range
  // to the real picture.
  SetCursorRange(0, kMaxScopeCursor);
  ApplySettings();
  // ApplySettings checks the box by setChecked, which emits no clicked signal; OnHalfScale
  // therefore does not run and the scale is set here.
  scale_ = settings_.halfScale ? 0.5 : 1.0;
  setWindowTitle(QString::fromStdString(kind_.caption + plgframe::PluginVersion()));
  setWindowIcon(ScopeIcon(kind_.axis.column, plgframe::Host().hostMode));
}

void CScopeDialog::BuildControls() {
  const bool column = kind_.axis.column;
  const QRect plot = PlotRect(kind_.axis);
  plot_ = new CPlotView(this, this);
  plot_->setGeometry(plot);

  // The value scale beside the plot: under it for ScopeV, right-aligned left of it for ScopeH.
  const char *scaleTexts[] = {"0", "64", "128", "192", "255"};
  for (int i = 0; i < 5; ++i) {
    auto *label = new QLabel(scaleTexts[i], this);
    // The labels stand 64 pixels apart, so the last one, "255", is placed at 256.
    const int value = i * 64;
    if (column) {
      label->setGeometry(plot.left() + value - 10, plot.bottom() + 4, 24, 16);
      label->setAlignment(Qt::AlignHCenter);
    } else {
      label->setGeometry(4, plot.top() + 256 - value - 8, 40, 16);
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  scrollBar_ = new QScrollBar(column ? Qt::Vertical : Qt::Horizontal, this);
  scrollBar_->setGeometry(column ? QRect(plot.right() + 3, plot.top(), 17, plot.height())
                                 : QRect(plot.left(), plot.bottom() + 3, plot.width(), 17));
  scrollBar_->setPageStep(10);
  connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int v) { OnScrolled(v); });

  // The controls: a column right of ScopeV's plot, a row under ScopeH's.
  const int x0 = column ? plot.right() + 30 : plot.left();
  const int y0 = column ? plot.top() : plot.bottom() + 30;
  int at = 0;
  // Places a control at the running offset and moves the offset on by its size and a gap of 6: in
  // ScopeV's column a box 22 high advances it by 28.
  const auto place = [&](QWidget *w, int length, int height = 22) {
    w->setGeometry(column ? QRect(x0, y0 + at, length, height) : QRect(x0 + at, y0, length, height));
    at += (column ? height : length) + 6;
  };
  const char *traceTexts[] = {"Y", "U", "V", "R", "G", "B"};
  for (int i = 0; i < kTraceCount; ++i) {
    traceBoxes_[i] = new QCheckBox(traceTexts[i], this);
    place(traceBoxes_[i], 44);
    // clicked comes from the user only, unlike toggled, so restoring the saved states does not run
    // these handlers.
    connect(traceBoxes_[i], &QCheckBox::clicked, this, [this, i](bool checked) {
      settings_.view[static_cast<std::size_t>(i)] = checked;
      InvalidatePlot();
    });
  }
  at += 10;
  cursorBox_ = new QCheckBox(kind_.cursorText, this);
  place(cursorBox_, 90);
  connect(cursorBox_, &QCheckBox::clicked, this, [this](bool checked) { OnCursorBox(checked); });

  edit_ = new CCursorEdit([this](int delta) { OnUpDown(delta); }, this);
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  // Holding an arrow button down repeats clicked, and with it OnUpDown.
  for (QToolButton *b : {up_, down_}) b->setAutoRepeat(true);
  const int editAt = at;
  place(edit_, 60, 24);
  const QRect e = edit_->geometry();
  up_->setGeometry(e.right() + 2, e.top(), 18, 12);
  down_->setGeometry(e.right() + 2, e.top() + 12, 18, 12);
  // In the row the arrow buttons stand after the edit, so the offset must also pass their width;
  // in the column they stand beside it and take no extra height.
  if (!column) at = editAt + 60 + 26;
  // textChanged also follows setText, so values set by the program take the same path as typed
  // ones, as long as the text really changes.
  connect(edit_, &QLineEdit::textChanged, this, [this] { OnEditChanged(); });
  connect(edit_, &QLineEdit::editingFinished, this, [this] { OnEditFinished(); });
  connect(up_, &QToolButton::clicked, this, [this] { OnUpDown(1); });
  connect(down_, &QToolButton::clicked, this, [this] { OnUpDown(-1); });

  at += 10;
  realtimeBox_ = new QCheckBox("Realtime", this);
  place(realtimeBox_, 90);
  connect(realtimeBox_, &QCheckBox::clicked, this, [this](bool checked) { settings_.realtime = checked; });
  readButton_ = new QPushButton("Read", this);
  // Keeps Enter in another control from pressing Read.
  readButton_->setAutoDefault(false);
  place(readButton_, 80, 26);
  connect(readButton_, &QPushButton::clicked, this, [this] { OnRead(); });
  at += 10;
  halfScaleBox_ = new QCheckBox("1/2Scale", this);
  place(halfScaleBox_, 90);
  connect(halfScaleBox_, &QCheckBox::clicked, this, [this](bool checked) { OnHalfScale(checked); });

  if (column)
    SetContentSize(QSize(x0 + 120, plot.bottom() + 28));
  else
    SetContentSize(QSize(plot.right() + 16, y0 + 40));
}

void CScopeDialog::ApplySettings() {
  settings_ = LoadScopeSettings(iniPath_, kind_.section);
  // The cursor box is still unchecked at this point, so the edit's change signal sends no line
  // message to the host.
  SetEditValue(ClampCursor(settings_.cursor, cursorLower_, cursorUpper_));
  settings_.cursor = ReadClamped();
  for (int i = 0; i < kTraceCount; ++i) traceBoxes_[i]->setChecked(settings_.view[static_cast<std::size_t>(i)]);
  cursorBox_->setChecked(settings_.viewCursor);
  realtimeBox_->setChecked(settings_.realtime);
  halfScaleBox_->setChecked(settings_.halfScale);
}

void CScopeDialog::closeEvent(QCloseEvent *event) {
  if (!IsClosing()) {
    // The only place where the settings are written: until the dialog closes, changes live in
    // settings_ alone.
    SaveScopeSettings(settings_, iniPath_, kind_.section);
    PostToHost(kind_.lineMessage, 0, 0);  // the host's line goes with the dialog
  }
  plgframe::CPluginDialog::closeEvent(event);
}

void CScopeDialog::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) {
    // Accepted and not passed on, because a dialog's default handling of Esc is to close it.
    event->accept();
    return;
  }
  plgframe::CPluginDialog::keyPressEvent(event);
}

// Type and size are only stored here. They count from the next copy or paint, so they must arrive
// before the WM_PLG_NEW_FRAME they belong to.
LRESULT CScopeDialog::OnHostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PLG_PICTURE_TYPE:
      StoredPictureType() = static_cast<int>(wParam);
      break;
    case WM_PLG_FRAME_SIZE:
      width_ = static_cast<int>(wParam);
      height_ = static_cast<int>(lParam);
      break;
    case WM_PLG_NEW_FRAME:
      CopyPicture();
      break;
    case WM_PLG_MEMORY_SIZES:
      host_.Forget();  // the host made its mapping anew
      break;
    default:
      break;
  }
  return 0;
}

void CScopeDialog::CopyPicture() {
  // Computed in 64 bits, since a large width x height x 3 would overflow an int. Three bytes per
  // pixel also leave room enough for the two of RGB565.
  const std::uint64_t bytes =
      3 * static_cast<std::uint64_t>(std::max(width_, 0)) * static_cast<std::uint64_t>(std::max(height_, 0));
  const std::size_t capacity = host_.Capacity();  // 0 when the mapping cannot be opened (reported once)
  if (capacity == 0) return;
  // A picture that would reach past the mapping is kept as far as the mapping holds it; the traces end
  // where the copy ends.
  const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, capacity));
  // With an unchanged size the old bytes stay, so copy_ can mix pixels of several pictures; only
  // those described by copied_ belong to the latest copy.
  if (copy_.size() != size) copy_.assign(size, 0);
  const TraceLayout layout = CurrentTrace();
  if (!host_.CopyTrace(copy_, layout)) return;
  copied_ = layout;
  present_ = true;
  // Pictures are copied even while nothing is being read, so that Read finds one at once; only the
  // repaint depends on reading_.
  if (reading_) InvalidatePlot();
}

// Takes in the cursor, scroll position, scale, picture size and type, so comparing the result with
// copied_ shows whether copy_ holds the pixels needed now.
TraceLayout CScopeDialog::CurrentTrace() const {
  return TracePixels({copy_, width_, height_, StoredPictureType()}, kind_.axis, settings_.cursor,
                     scrollBar_->value(), scale_);
}

void CScopeDialog::OnRead() {
  if (!present_) {
    boxes_.ShowExclamation(kTextNoPictureYet);
  } else if (reading_) {
    StopReading();
  } else {
    // Not reset by StopReading: the last trace stays on the plot and still follows the cursor and
    // the scroll bar, while reading_ decides whether new pictures cause a repaint.
    drawing_ = true;
    reading_ = true;
    readButton_->setText("Stop");
    InvalidatePlot();
  }
}

void CScopeDialog::StopReading() {
  reading_ = false;
  readButton_->setText("Read");
}

// update() only queues a paint and merges repeated requests, so this can be called even while
// PaintPlot runs, as happens when a new range changes the edit's text.
void CScopeDialog::InvalidatePlot() { plot_->update(); }

void CScopeDialog::PaintPlot(QImage &image) {
  const QRect rect = PlotRect(kind_.axis);
  if (image.size() != rect.size()) image = QImage(rect.size(), QImage::Format_RGB32);
  // A new picture width (ScopeV) or height (ScopeH): the scroll range and the cursor follow it.
  if (present_ && CrossExtent() > 0 && CrossExtent() != cursorUpper_ + 1) {
    UpdateScrollRange(0, Extent() - 1);
    // Ends the condition above until the size changes again: a picture 1920 wide sets ScopeV's
    // cursorUpper_ to 1919. It must come before the trace is laid out, so that the cursor lies
    // inside the picture.
    SetCursorRange(0, CrossExtent() - 1);
  }
  std::vector<ScopeSample> trace;
  // Another row or column than the last picture's copy holds (the cursor, the scroll bar or the scale
  // moved since): it is read from the mapping, which still holds that picture.
  if (present_ && drawing_ && !(CurrentTrace() == copied_) && host_.CopyTrace(copy_, CurrentTrace()))
    copied_ = CurrentTrace();
  if (drawing_ && width_ != 0 && height_ != 0)
    trace = ExtractTrace({copy_, width_, height_, StoredPictureType()}, kind_.axis, settings_.cursor,
                         scrollBar_->value(), scale_);
  // The boxes decide which traces show, as they are now.
  std::array<bool, kTraceCount> shown{};
  for (int i = 0; i < kTraceCount; ++i) shown[static_cast<std::size_t>(i)] = traceBoxes_[i]->isChecked();
  PaintScopePlot(image, kind_.axis, settings_, shown, trace);
  // Without Realtime one Read shows one picture.
  if (reading_ && !settings_.realtime) StopReading();
}

void CScopeDialog::UpdateScrollRange(int lower, int upper) {
  const ScopeScroll scroll = ScopeScrollRange(kind_.axis, Extent(), scale_, lower, upper);
  scrollBar_->setSingleStep(ScopeStep(scale_));
  if (!scroll.shown) {
    // A hidden bar must stand at 0, because CurrentTrace takes its value as the first pixel
    // whether it is shown or not.
    scrollBar_->setRange(0, 0);
    scrollBar_->setValue(0);
    scrollBar_->hide();
  } else {
    // A current value outside the new range is pulled into it, which reaches OnScrolled through
    // valueChanged.
    scrollBar_->setRange(scroll.lower, scroll.upper);
    scrollBar_->show();
  }
}

void CScopeDialog::OnScrolled(int position) {
  // Changes something at half scale only, where 7 becomes 6. An aligned position stays as it is,
  // so the nested call made by setValue repaints and goes no deeper.
  const int aligned = AlignScrollPosition(position, scale_);
  if (aligned != position) {
    scrollBar_->setValue(aligned);  // comes back here with the aligned position
    return;
  }
  InvalidatePlot();
}

void CScopeDialog::OnHalfScale(bool checked) {
  settings_.halfScale = checked;
  scale_ = checked ? 0.5 : 1.0;
  // Must follow the new scale_, which it reads. With 2160 rows the upper end of ScopeV's bar goes
  // from 1439 to 718 when half scale is switched on.
  UpdateScrollRange(0, Extent() - 1);
}

// Leaves the text alone, so typing is not disturbed: with the range ending at 1919, "5000" counts
// as 1919 while the edit still shows 5000.
int CScopeDialog::ReadClamped() const {
  return ClampCursor(ParseDecimal(edit_->text().toStdString()), cursorLower_, cursorUpper_);
}

void CScopeDialog::SetEditValue(int value) { edit_->setText(QString::number(value)); }

void CScopeDialog::SetCursorRange(int lower, int upper) {
  cursorLower_ = lower;
  // Keeps the range from turning upside down. Both ends are set before ReadClamped, which clamps
  // to them.
  cursorUpper_ = std::max(lower, upper);
  const int value = ReadClamped();
  SetEditValue(value);
  // Setting an equal text emits no signal, so the cursor is stored here as well and not left to
  // OnEditChanged.
  settings_.cursor = value;
}

void CScopeDialog::OnCursorBox(bool checked) {
  settings_.viewCursor = checked;
  if (checked)
    PostToHost(kind_.lineMessage, static_cast<WPARAM>(kind_.lineMode), ReadClamped());
  else
    PostToHost(kind_.lineMessage, 0, 0);
}

// Runs for typing, the arrow keys and buttons and a narrowed range alike, so the host's line
// follows each of these changes while the box is checked.
void CScopeDialog::OnEditChanged() {
  settings_.cursor = ReadClamped();
  if (cursorBox_->isChecked()) PostToHost(kind_.lineMessage, static_cast<WPARAM>(kind_.lineMode), settings_.cursor);
  InvalidatePlot();
}

void CScopeDialog::OnEditFinished() {
  settings_.cursor = ReadClamped();
  // Once editing ends, the text is replaced by the number in use: "007" becomes "7", and an empty
  // edit the clamped 0.
  if (edit_->text() != QString::number(settings_.cursor)) SetEditValue(settings_.cursor);
}

void CScopeDialog::OnUpDown(int delta) {
  // Steps from the clamped cursor and not from the text: with 5000 typed and the range ending at
  // 1919, one step down gives 1918.
  const int value = ClampCursor(settings_.cursor + delta, cursorLower_, cursorUpper_);
  SetEditValue(value);
  settings_.cursor = value;
}

}  // namespace monplg
