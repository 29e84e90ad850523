// ZORView's DAT information and Jump dialogs.
#include "viewer_dialogs.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "decoder/recording_data_analyze.h"
#include "option_dialog.h"

namespace zorview {

namespace {

// Enter and Esc close a dialog without buttons, as OK and Cancel would.
bool ClosesOnKey(QDialog &dialog, QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      // With WA_DeleteOnClose set, close() leaves the deletion to the event loop, so the dialog is
      // still valid when the key handler returns. The result true keeps the key from QDialog.
      dialog.close();
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string HeaderFieldHex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    // Room for two digits, the blank and the terminating zero.
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", b);
    text += hex;
  }
  return text;
}

std::string HeaderFieldValue(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    if (b == 0) break;
    text += static_cast<char>(b);
  }
  return text.empty() ? std::string("0") : text;
}

std::string HeaderFieldNumber(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  // Goes from the highest byte down, so the bytes 34 12 give 0x12, then 0x1234, shown as 4660.
  // Bytes past the eighth are ignored, as they would not fit the 64-bit value, and an empty span
  // gives 0.
  for (std::size_t i = std::min<std::size_t>(bytes.size(), 8); i-- > 0;) value = value << 8 | bytes[i];
  return std::to_string(value);
}

namespace {

// The VALUE of a header field: its text for the text fields, its number for the others.
std::string FieldValueText(const DatHeaderField &field,
                           std::span<const std::uint8_t, DatHeader::kSize> header) {
  const std::span<const std::uint8_t> bytes = header.subspan(field.offset, field.size);
  for (const std::string_view text : {"ID", "start_date", "start_time", "start_millisec"})
    if (field.name == text) return HeaderFieldValue(bytes);
  if (field.name == "scan_rate") {
    char number[32];
    // The rate is a floating-point number, so its bytes read as an integer would mean nothing.
    // Fifteen digits print a double 0.1 as 0.1, without the rounding tail that 17 digits show.
    std::snprintf(number, sizeof number, "%.15g", DatHeader::Decode(header).scan_rate);
    return number;
  }
  return HeaderFieldNumber(bytes);
}

}  // namespace

CDatInfoDialog::CDatInfoDialog(QWidget *parent) : QDialog(parent), list_(new QTableWidget(0, 3, this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("DAT Infomation");
  list_->setObjectName(QString::number(IDC_LIST));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
}

void CDatInfoDialog::SetHeader(std::span<const std::uint8_t, DatHeader::kSize> header) {
  // The labels come first because they create the header items that the alignment loop below uses.
  // Rows are appended to those already present, so a second call would list the fields again.
  list_->setHorizontalHeaderLabels({"PARAM", "HEX", "VALUE"});
  list_->verticalHeader()->hide();
  list_->setShowGrid(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // With sorting on, a filled row could move, and the last row would no longer be the one just
  // added.
  list_->setSortingEnabled(false);
  list_->horizontalHeader()->setSectionsMovable(true);
  list_->horizontalHeader()->setSectionsClickable(false);
  for (int column = 0; column < 3; ++column) {
    list_->horizontalHeaderItem(column)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->setColumnWidth(column, 70);
  }
  for (const DatHeaderField &field : kDatHeaderFields) {
    AddRow(std::string(field.name), header.data() + field.offset, field.size);
    // AddRow has put the bytes in as text; this replaces them by the value fitting the field. A
    // count stored as 00 04 would read "0" as text and becomes 1024 here.
    list_->item(list_->rowCount() - 1, 2)->setText(QString::fromLatin1(FieldValueText(field, header)));
  }
  list_->resizeColumnsToContents();
  // Measured after the columns have taken their final widths. The window may grow wider but does
  // not shrink below its present width.
  resize(std::max(width(), list_->horizontalHeader()->length() + 24),
         list_->verticalHeader()->length() + list_->horizontalHeader()->height() + 8);
}

void CDatInfoDialog::AddRow(const std::string &name, const std::uint8_t *bytes, int size) {
  // A negative size becomes an empty field with the VALUE "0"; cast directly it would turn into a
  // huge length.
  const std::span<const std::uint8_t> field(bytes, static_cast<std::size_t>(std::max(size, 0)));
  const int row = list_->rowCount();
  list_->insertRow(row);
  list_->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(name)));
  list_->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(HeaderFieldHex(field))));
  // Header text fields are the board's bytes: shown as Latin-1 so that no byte is dropped.
  list_->setItem(row, 2, new QTableWidgetItem(QString::fromLatin1(HeaderFieldValue(field))));
}

void CDatInfoDialog::keyPressEvent(QKeyEvent *event) {
  if (!ClosesOnKey(*this, event)) QDialog::keyPressEvent(event);
}

CJumpToDialog::CJumpToDialog(QWidget *parent, std::function<void()> frameChanged)
    : QDialog(parent),
      frameChanged_(std::move(frameChanged)),
      slider_(new QSlider(Qt::Horizontal, this)),
      edit_(new QLineEdit(this)),
      count_(new QLabel("100", this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("JumpTo");
  auto *grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Frame", this), 0, 1);
  grid->addWidget(edit_, 1, 1);
  grid->addWidget(new QLabel("1", this), 2, 0);
  grid->addWidget(slider_, 2, 1);
  grid->addWidget(count_, 2, 2);
  slider_->setMinimumWidth(240);
  slider_->setRange(1, 100);
  // Connected after setRange, which already moves the slider from 0 to 1. Until Bind supplies a
  // decoder, both handlers return at once.
  connect(slider_, &QSlider::valueChanged, this, [this](int position) { OnSliderMoved(position); });
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString &text) { OnEditChanged(text); });
}

void CJumpToDialog::Bind(CRecordingDataAnalyze *decoder) {
  decoder_ = decoder;
  // Setting the slider and the edit sends their change signals; the flag makes both handlers
  // ignore them, so binding does not move the decoder to frame 1.
  syncing_ = true;
  const int count = decoder != nullptr ? decoder->FrameCount() : 0;
  // With no decoder or no frames the slider stays at 1 .. 1, while the count text shows 0.
  slider_->setRange(1, std::max(1, count));
  slider_->setValue(slider_->minimum());
  edit_->setText(QString::number(slider_->value()));
  count_->setText(QString::number(count));
  syncing_ = false;
}

void CJumpToDialog::OnSliderMoved(int position) {
  if (syncing_ || decoder_ == nullptr) return;
  // setText calls OnEditChanged before it returns; the flag stops that call from going to the
  // frame a second time.
  syncing_ = true;
  edit_->setText(QString::number(position));
  syncing_ = false;
  // The dialog counts frames from 1, the decoder from 0.
  decoder_->GoToFrame(position - 1);
  if (frameChanged_) frameChanged_();
}

void CJumpToDialog::OnEditChanged(const QString &text) {
  if (syncing_ || decoder_ == nullptr) return;
  int n = LeadingDecimal(text.toStdString());
  // A cleared field or text without a leading number leaves the current frame alone while the user
  // is still typing.
  if (n <= 0) return;
  // A number past the end goes to the last frame: 500 of 120 frames selects 120, and the edit
  // keeps the typed text.
  n = std::min(n, decoder_->FrameCount());
  syncing_ = true;
  // Without the flag OnSliderMoved would rewrite the edit under the user's typing, turning "12a"
  // into "12".
  slider_->setValue(n);
  syncing_ = false;
  if (decoder_->GoToFrame(n - 1) && frameChanged_) frameChanged_();
}

void CJumpToDialog::keyPressEvent(QKeyEvent *event) {
  if (!ClosesOnKey(*this, event)) QDialog::keyPressEvent(event);
}

}  // namespace zorview
