// The modeless "Color Bar" window and its colour swatch.
#include "widgets/color_bar_dialog.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

CDrawStatc::CDrawStatc(QWidget *parent) : QWidget(parent) {
  // The control paints every pixel itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// The top byte is dropped, so `Color` returns 24 bits. `update` only schedules the repaint, so
// quick changes can merge into one.
void CDrawStatc::SetColor(std::uint32_t colorRef) {
  color_ = colorRef & 0xFFFFFF;
  update();
}

void CDrawStatc::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // Red is the low byte: 0x0000FF paints red and 0xFF0000 blue. The whole area must be filled,
  // since Qt does not erase the background of an opaque widget.
  painter.fillRect(rect(), QColor(color_ & 0xFF, (color_ >> 8) & 0xFF, (color_ >> 16) & 0xFF));
}

// Without the dump, `dump_` stays null, and `Update` and `Text` test for that.
CColorBarDialog::CColorBarDialog(QWidget *parent, bool withDump) : QDialog(parent) {
  setWindowTitle("Color Bar");
  // Closing deletes the object, so it must be created with `new`, and a pointer kept by the owner
  // is invalid after `onDestroyed`.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);

  auto *values = new QGridLayout;
  values->setHorizontalSpacing(6);
  AddField(values, 0, 0, "Mouse:", kMouse)->setMinimumWidth(90);
  AddField(values, 1, 0, "R:", kR);
  AddField(values, 2, 0, "G:", kG);
  AddField(values, 3, 0, "B:", kB);
  AddField(values, 1, 2, "Y:", kY);
  AddField(values, 2, 2, "U:", kU);
  AddField(values, 3, 2, "V:", kV);
  swatch_ = new CDrawStatc(this);
  swatch_->setObjectName("swatch");
  swatch_->setFixedSize(48, 48);
  // Black matches the initial `rgb_`; the swatch's own default is white.
  swatch_->SetColor(0);
  // The swatch spans the three colour rows in column 4, right of the Y, U and V fields.
  values->addWidget(swatch_, 1, 4, 3, 1, Qt::AlignCenter);

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(values);
  if (withDump) {
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto *dumpGrid = new QGridLayout;
    dumpGrid->setSpacing(2);
    auto *columns = new QLabel(kColorBarDumpColumnLabels, this);
    columns->setFont(fixed);
    auto *rows = new QLabel(kColorBarDumpRowLabels, this);
    rows->setFont(fixed);
    rows->setAlignment(Qt::AlignTop);
    dump_ = new QPlainTextEdit(this);
    dump_->setObjectName("dump");
    dump_->setReadOnly(true);
    dump_->setFont(fixed);
    dump_->setLineWrapMode(QPlainTextEdit::NoWrap);
    dump_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dump_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dump_->document()->setDocumentMargin(0);
    const QFontMetrics metrics(fixed);
    const int frame = 2 * dump_->frameWidth() + 4;
    // The room is 24 characters by 8 lines, three characters for each of 8 bytes. Wrapping and
    // scroll bars are off, so a longer dump text needs a larger size here.
    dump_->setFixedSize(metrics.horizontalAdvance(QString(24, 'F')) + frame,
                        metrics.lineSpacing() * 8 + frame);
    // The row labels line up with the dump's lines.
    rows->setContentsMargins(0, dump_->frameWidth() + 1, 0, 0);
    columns->setContentsMargins(dump_->frameWidth() + 1, 0, 0, 0);
    dumpGrid->addWidget(columns, 0, 1);
    dumpGrid->addWidget(rows, 1, 0);
    dumpGrid->addWidget(dump_, 1, 1);
    // The empty third column takes the spare width, so the labels stay close to the dump.
    dumpGrid->setColumnStretch(2, 1);
    layout->addLayout(dumpGrid);
  }
  // The window keeps the size its layout asks for and can't be resized by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

CColorBarDialog::~CColorBarDialog() {
  // This also runs when the parent deletes the dialog, so whatever the callback refers to must
  // still exist then. The fields are still there at this point.
  if (onDestroyed) onDestroyed();
}

// The caption goes into `column` and the field into the next one; the mouse field spans three
// columns to hold both coordinates. `fields_` only refers to the fields, which the dialog owns as
// their parent.
QLineEdit *CColorBarDialog::AddField(QGridLayout *grid, int row, int column, const char *label, int control) {
  auto *edit = new QLineEdit(this);
  edit->setReadOnly(true);
  edit->setObjectName(QString::number(control));
  edit->setMaximumWidth(control == kMouse ? 110 : 48);
  auto *caption = new QLabel(label, this);
  caption->setBuddy(edit);
  grid->addWidget(caption, row, column, Qt::AlignRight);
  grid->addWidget(edit, row, column + 1, 1, control == kMouse ? 3 : 1);
  fields_[control] = edit;
  return edit;
}

// The `[]` lookups rely on the constructor having added all seven fields; a missing one would give
// a null pointer.
void CColorBarDialog::Update(int x, int y, const CRGB &rgb, const CYUV &yuv) {
  const ColorBarReadout readout = MakeColorBarReadout(x, y, rgb, yuv);
  fields_[kMouse]->setText(QString::fromStdString(readout.mouse));
  fields_[kY]->setText(QString::fromStdString(readout.y));
  fields_[kU]->setText(QString::fromStdString(readout.u));
  fields_[kV]->setText(QString::fromStdString(readout.v));
  fields_[kR]->setText(QString::fromStdString(readout.r));
  fields_[kG]->setText(QString::fromStdString(readout.g));
  fields_[kB]->setText(QString::fromStdString(readout.b));
  rgb_ = CRGB(rgb.R, rgb.G, rgb.B);
  swatch_->SetColor(readout.swatch);
}

void CColorBarDialog::Update(int x, int y, const CRGB &rgb, const CYUV &yuv,
                             std::span<const std::uint8_t, kColorBarDumpBytes> dump) {
  Update(x, y, rgb, yuv);
  // In a dialog without the dump the bytes are ignored and the readout is still updated.
  if (dump_ != nullptr) dump_->setPlainText(QString::fromLatin1(ColorBarDumpText(dump)));
}

void CColorBarDialog::SetValueText(int control, int value) {
  // An unknown control is ignored, and so are `kSwatch` and `kDump`, which are not in `fields_`.
  // The swatch and `rgb_` keep their colour.
  if (auto found = fields_.find(control); found != fields_.end())
    found->second->setText(QString::number(value));
}

QString CColorBarDialog::Text(int control) const {
  // The dump is not a line edit and so not in `fields_`. A missing dump or an unknown control
  // gives an empty string, just like an empty field.
  if (control == kDump) return dump_ != nullptr ? dump_->toPlainText() : QString();
  const auto found = fields_.find(control);
  return found != fields_.end() ? found->second->text() : QString();
}
