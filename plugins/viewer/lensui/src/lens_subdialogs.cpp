// The Dat Data Info, Memory Dump and Additional Line Data dialogs.
#include "lensui/lens_subdialogs.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>

#include "lens/sample_texts.h"

namespace lens {

// The frame list as a table: asks the owner's list for each cell, as the owner-data list did.
class CFrameListModel final : public QAbstractTableModel {
public:
  // Holds a reference to the owner's vector, which must outlive the model. The views see the row
  // count last published by UpdateCount, not the vector's present size.
  explicit CFrameListModel(const std::vector<FrameRecord> &frames) : frames_(frames) {}
  // A valid parent means a cell, and cells of a flat table have no children.
  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex &parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(kDatDataInfoColumns.size());
  }
  QVariant data(const QModelIndex &index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return QString::fromStdString(DatDataInfoText(frames_, static_cast<std::size_t>(index.row()),
                                                  static_cast<std::size_t>(index.column())));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return QString::fromLatin1(kDatDataInfoColumns.at(static_cast<std::size_t>(section)));
  }
  // The count may change only between the two reset calls, since views keep their own state for
  // the old rows. The reset also makes them fetch the cell texts again, even when the count is the
  // same.
  void UpdateCount() {
    beginResetModel();
    rows_ = static_cast<int>(frames_.size());
    endResetModel();
  }

private:
  const std::vector<FrameRecord> &frames_;
  int rows_ = 0;
};

CDatDataInfoDlg::CDatDataInfoDlg(const std::vector<FrameRecord> &frames, QWidget *owner,
                                 std::function<void()> onClose)
    : QDialog(owner), model_(new CFrameListModel(frames)), onClose_(std::move(onClose)) {
  setWindowTitle("Dat Data Info");
  resize(560, 300);
  // Hands the model to Qt's parent ownership, so it is deleted with the dialog.
  model_->setParent(this);
  list_ = new QTableView(this);
  list_->setGeometry(8, 8, 544, 284);
  // Comes before the column widths: the header has no sections to size until a model is set.
  list_->setModel(model_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setShowGrid(true);
  list_->setSortingEnabled(false);
  list_->verticalHeader()->hide();
  list_->horizontalHeader()->setSectionsMovable(true);
  list_->setColumnWidth(0, 60);
  for (int c = 1; c < model_->columnCount(); ++c) list_->setColumnWidth(c, 80);
  UpdateCount();
}

void CDatDataInfoDlg::UpdateCount() { model_->UpdateCount(); }

int CDatDataInfoDlg::RowCount() const { return model_->rowCount(); }

// Tells the owner first, then hides; the object itself stays alive until its parent deletes it. An
// empty callback is allowed.
void CDatDataInfoDlg::closeEvent(QCloseEvent *event) {
  if (onClose_) onClose_();
  hide();
  event->accept();
}

namespace {

// Dragging and other actions without a case of their own become kThumb, for which the slider
// position passed alongside tells where to go.
DumpAction ToDumpAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return DumpAction::kLineDown;
    case QAbstractSlider::SliderSingleStepSub: return DumpAction::kLineUp;
    case QAbstractSlider::SliderPageStepAdd: return DumpAction::kPageDown;
    case QAbstractSlider::SliderPageStepSub: return DumpAction::kPageUp;
    case QAbstractSlider::SliderToMinimum: return DumpAction::kTop;
    case QAbstractSlider::SliderToMaximum: return DumpAction::kBottom;
    default: return DumpAction::kThumb;
  }
}

QString Lines(const std::string &crlf) { return QString::fromStdString(crlf).replace("\r\n", "\n"); }

}  // namespace

MemoryDumpDialog::MemoryDumpDialog(QWidget *owner, std::function<void(int)> gotoFrame)
    : QDialog(owner), gotoFrame_(std::move(gotoFrame)) {
  setWindowTitle("Memory Dump");
  setFixedSize(610, 276);
  QFont courier("Courier");
  courier.setStyleHint(QFont::TypeWriter);
  courier.setFixedPitch(true);
  courier.setPixelSize(15);  // 11 points

  auto *frameLabel = new QLabel("Frame No", this);
  frameLabel->setGeometry(10, 10, 70, 22);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setGeometry(80, 10, 420, 24);
  number_ = new QSpinBox(this);
  number_->setGeometry(510, 10, 80, 24);
  // The upper end is the largest int, not the frame count, so the box accepts numbers beyond the
  // last frame.
  number_->setRange(0, 0x7FFFFFFF);
  number_->setButtonSymbols(QAbstractSpinBox::NoButtons);
  header_ = new QLineEdit(this);
  header_->setGeometry(104, 42, 476, 24);
  offsets_ = new QPlainTextEdit(this);
  offsets_->setGeometry(8, 68, 96, 200);
  bytes_ = new QPlainTextEdit(this);
  bytes_->setGeometry(104, 68, 476, 200);
  scroll_ = new QScrollBar(Qt::Vertical, this);
  scroll_->setGeometry(582, 68, 18, 200);
  for (QWidget *w : std::initializer_list<QWidget *>{header_, offsets_, bytes_}) w->setFont(courier);
  for (QPlainTextEdit *e : {offsets_, bytes_}) {
    e->setReadOnly(true);
    e->setLineWrapMode(QPlainTextEdit::NoWrap);
    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  header_->setReadOnly(true);
  header_->setText(MemoryDumpModel::kHeader);
  header_->setCursorPosition(0);

  // Qt emits this signal when the slider position has moved but its value has not, so the handlers
  // read sliderPosition() and not value().
  connect(slider_, &QAbstractSlider::actionTriggered, this, [this](int action) {
    if (!showing_) SliderAction(action);
  });
  connect(scroll_, &QAbstractSlider::actionTriggered, this, [this](int action) {
    if (!showing_) ScrollAction(action);
  });
  // A typed number is only stored in the model; it does not jump to the frame by itself.
  connect(number_, &QSpinBox::editingFinished, this, [this] { model_.SetFrameNumber(number_->value()); });
  // Gives the widgets a defined empty state through Show() before any recording arrives.
  SetData({}, false, nullptr);
}

void MemoryDumpDialog::SetData(std::span<const std::uint8_t> samples, bool loaded,
                               const std::vector<FrameRecord> *frames) {
  model_.SetData(samples, loaded, frames);
  Show();
}

// Shows the frame chosen outside, as when the picture is scrolled. The model may answer with a
// frame to go to, which is passed back to the owner; the owner's guard ends the circle when the
// owner started it.
void MemoryDumpDialog::SetFrame(int n) {
  Goto(model_.SetFrame(n));
  Show();
}

void MemoryDumpDialog::SliderAction(int action) {
  // Passes on the number in the box first, so the action starts from what the user sees there.
  model_.SetFrameNumber(number_->value());
  const int position = slider_->sliderPosition();
  const auto frame = model_.OnSlider(ToDumpAction(action), position);
  // The widgets are brought up to date before the callback runs, because the owner may act on the
  // new frame at once.
  Show();
  Goto(frame);
}

void MemoryDumpDialog::ScrollAction(int action) {
  const auto frame = model_.OnScroll(ToDumpAction(action), scroll_->sliderPosition());
  Show();
  Goto(frame);
}

// Does nothing when the model asked for no jump or no callback was given.
void MemoryDumpDialog::Goto(std::optional<int> frame) {
  if (frame && gotoFrame_) gotoFrame_(*frame);
}

// Copies the model's state into the widgets. showing_ makes the slider and scroll bar handlers
// ignore anything that happens meanwhile, so that a refresh is not taken for a user action.
void MemoryDumpDialog::Show() {
  showing_ = true;
  // Ranges are set before values, because setValue() cuts a value to the range in force. With no
  // frames the range is 1 to 1, not an inverted 1 to 0.
  slider_->setRange(1, std::max(1, model_.FrameCount()));
  slider_->setValue(model_.FrameNumber());
  number_->setValue(model_.FrameNumber());
  const auto maximum = model_.ScrollMaximum();
  // The model counts in 64 bits and the scroll bar in int: a maximum of 3000000000 is cut to
  // 2147483647.
  scroll_->setRange(0, static_cast<int>(std::clamp<std::int64_t>(maximum, 0, 0x7FFFFFFF)));
  scroll_->setValue(static_cast<int>(model_.ScrollPosition()));
  offsets_->setPlainText(OffsetText());
  bytes_->setPlainText(BytesText());
  showing_ = false;
}

QString MemoryDumpDialog::OffsetText() const { return Lines(model_.OffsetText()); }
QString MemoryDumpDialog::BytesText() const { return Lines(model_.BytesText()); }

AdditionalLineData::AdditionalLineData(std::vector<ValueEntry> values, QWidget *owner)
    : QDialog(owner), values_(std::move(values)) {
  setWindowTitle("Additional Line Data");
  resize(230, 260);
  list_ = new QTableWidget(this);
  list_->setGeometry(8, 8, 214, 244);
  list_->setColumnCount(2);
  list_->setHorizontalHeaderLabels({"Value Name", "Value"});
  list_->setColumnWidth(0, 100);
  list_->setColumnWidth(1, 100);
  list_->verticalHeader()->hide();
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPixelSize(12);
  list_->setFont(fixed);
  Fill();
}

// The sample number is kept even while the dialog is hidden; the cells are rebuilt only while it
// is visible.
void AdditionalLineData::SetValue(std::uint64_t sample) {
  sample_ = sample;
  if (isVisible()) Fill();
}

// Column 0 gives the name, any other column the value worked out for the current sample. A row
// outside the list gives an empty text.
QString AdditionalLineData::Text(int row, int column) const {
  if (row < 0 || static_cast<std::size_t>(row) >= values_.size()) return {};
  const ValueEntry &e = values_[static_cast<std::size_t>(row)];
  return QString::fromStdString(column == 0 ? e.name : ValueText(e, sample_));
}

void AdditionalLineData::Fill() {
  list_->setRowCount(static_cast<int>(values_.size()));
  for (int r = 0; r < list_->rowCount(); ++r) {
    // The table owns its items and deletes the one it replaces, so filling again does not pile up
    // old items.
    for (int c = 0; c < 2; ++c) list_->setItem(r, c, new QTableWidgetItem(Text(r, c)));
  }
}

}  // namespace lens
