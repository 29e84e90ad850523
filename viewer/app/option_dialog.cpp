// ZORView's option dialog.
#include "option_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cctype>
#include <climits>

namespace zorview {

// Skips leading blanks and tabs, takes one optional sign, then reads digits up to the first other
// character. "640px" gives 640, "-12" gives -12, and text with no leading number, such as "" or
// "abc", gives 0 with no error reported.
int LeadingDecimal(const std::string &text) {
  long long value = 0;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // The cast keeps isdigit defined for bytes above 127, which are negative where char is signed.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) value = INT_MAX;  // a long number stays the largest int, never wraps
  }
  // Since the magnitude stops at INT_MAX, the lowest result is -INT_MAX, so both the negation and
  // the cast fit an int.
  return static_cast<int>(negative ? -value : value);
}

// Builds the controls first and loads the settings into them last. The pointer is kept, not
// copied: it must not be null and must stay valid until the dialog is done, because accept()
// writes through it.
COptionDialog::COptionDialog(CZOROptions *settings, QWidget *parent) : QDialog(parent), settings_(settings) {
  setWindowTitle("Option");
  auto *video = new QGroupBox("Video", this);
  auto *grid = new QGridLayout(video);

  // Registers each radio under its id, which is how the loading code, accept() and Button() find
  // it. The parent matters too: Qt makes radios with the same parent exclusive, so the sync pair
  // and the display bit pair need no button group.
  const auto radio = [this](QWidget *parent, int id, const char *text) {
    auto *button = new QRadioButton(text, parent);
    buttons_[id] = button;
    return button;
  };

  auto *sync = new QGroupBox("SyncMode (DAT file only)", video);
  auto *syncLayout = new QVBoxLayout(sync);
  syncLayout->addWidget(radio(sync, IDC_LOW_ACTIVE, "LowActive"));
  syncLayout->addWidget(radio(sync, IDC_HIGH_ACTIVE, "HighActive"));
  grid->addWidget(sync, 0, 0);

  auto *display = new QGroupBox("Display", video);
  auto *displayLayout = new QVBoxLayout(display);
  auto *autoSize = new QCheckBox("Auto Window Size", display);
  buttons_[IDC_AUTO_WINDOW_SIZE] = autoSize;
  displayLayout->addWidget(autoSize);
  displayLayout->addStretch();
  grid->addWidget(display, 1, 0);

  auto *pictures = new QGroupBox("PictureType", video);
  auto *pictureLayout = new QGridLayout(pictures);
  auto *pictureGroup = new QButtonGroup(this);
  int n = 0;
  for (const PictureRadio &p : kPictureRadios) {
    QRadioButton *button = radio(pictures, p.id, p.text);
    pictureGroup->addButton(button, p.id);
    // Fills columns of six from the top: the eighth radio, n = 7, lands in row 1 of column 1.
    pictureLayout->addWidget(button, n % 6, n / 6);
    ++n;
    // The handler looks up the two display bit radios, which are created further down, so no
    // picture radio may be toggled before they exist.
    connect(button, &QAbstractButton::toggled, this, [this] { UpdateRawBitControls(); });
  }
  // The user can't pick it, but a disabled radio can still be checked from code, so a setting of
  // this type is shown and survives OK.
  buttons_[IDC_RGB32]->setEnabled(false);
  grid->addWidget(pictures, 0, 1, 2, 1);

  rawBitGroup_ = new QGroupBox("RAW Data Display Bit", video);
  auto *rawBitLayout = new QVBoxLayout(rawBitGroup_);
  rawBitLayout->addWidget(radio(rawBitGroup_, IDC_FROM_MSB, "8bit from MSB"));
  rawBitLayout->addWidget(radio(rawBitGroup_, IDC_FROM_LSB, "8bit from the LSB"));
  grid->addWidget(rawBitGroup_, 2, 1);

  auto *raw = new QGroupBox(".raw/.bin File Format", video);
  auto *rawLayout = new QGridLayout(raw);
  const std::pair<int, const char *> editRows[] = {
      {IDC_RAW_WIDTH, "Width ="}, {IDC_RAW_HEIGHT, "Height ="}, {IDC_RAW_BIT_WIDTH, "Bit Width ="}};
  int row = 0;
  for (const auto &[id, label] : editRows) {
    rawLayout->addWidget(new QLabel(label, raw), row, 0);
    edits_[id] = new QLineEdit(raw);
    rawLayout->addWidget(edits_[id], row++, 1);
  }
  byteOrder_ = new QComboBox(raw);
  byteOrder_->addItems({"Little Endian", "Big Endian"});
  rawLayout->addWidget(byteOrder_, row, 0, 1, 2);
  grid->addWidget(raw, 2, 0);

  auto *buttons = new QDialogButtonBox(this);
  auto *ok = new QPushButton("OK");
  ok->setDefault(true);
  buttons->addButton(ok, QDialogButtonBox::AcceptRole);
  buttons->addButton(new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ")), QDialogButtonBox::RejectRole);
  // accept() is virtual, so OK runs the override below, which stores the settings; cancelling
  // leaves them untouched.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(video);
  layout->addWidget(buttons);

  // The dialog's start: the settings shown.
  if (settings_->SyncMode == 0) buttons_[IDC_LOW_ACTIVE]->setChecked(true);
  // With a SyncMode other than 0 or 1 neither radio is checked, and accept() then keeps the old
  // value.
  if (settings_->SyncMode == 1) buttons_[IDC_HIGH_ACTIVE]->setChecked(true);
  for (const PictureRadio &p : kPictureRadios)
    if (p.pictureType == settings_->PictureType) buttons_[p.id]->setChecked(true);
  buttons_[settings_->RawDataBit != 0 ? IDC_FROM_LSB : IDC_FROM_MSB]->setChecked(true);
  autoSize->setChecked(settings_->Display);
  edits_[IDC_RAW_WIDTH]->setText(QString::number(settings_->rawWidth));
  edits_[IDC_RAW_HEIGHT]->setText(QString::number(settings_->rawHeight));
  edits_[IDC_RAW_BIT_WIDTH]->setText(QString::number(settings_->rawBitWidth));
  byteOrder_->setCurrentIndex(settings_->littleEndian != 0 ? 0 : 1);
  // Needed even after the loading above: toggled fires only on a change, so a PictureType that
  // matches no radio would leave the display bit group enabled.
  UpdateRawBitControls();
}

QAbstractButton *COptionDialog::Button(int id) const {
  const auto found = buttons_.find(id);
  return found == buttons_.end() ? nullptr : found->second;
}

QLineEdit *COptionDialog::Edit(int id) const {
  const auto found = edits_.find(id);
  return found == edits_.end() ? nullptr : found->second;
}

// Enables the display bit choice only for the four listed types. Disabling doesn't uncheck, so
// accept() still stores the choice made earlier.
void COptionDialog::UpdateRawBitControls() {
  bool wide = false;
  for (int id : {IDC_RAW10, IDC_RAW12, IDC_RAW16, IDC_RAW20}) wide |= buttons_.at(id)->isChecked();
  rawBitGroup_->setEnabled(wide);
  buttons_.at(IDC_FROM_MSB)->setEnabled(wide);
  buttons_.at(IDC_FROM_LSB)->setEnabled(wide);
}

// Copies the controls into the settings, then closes the dialog, so the caller finds them updated
// once it returns. A group with nothing checked leaves its setting as it was.
void COptionDialog::accept() {
  if (buttons_.at(IDC_LOW_ACTIVE)->isChecked())
    settings_->SyncMode = 0;
  else if (buttons_.at(IDC_HIGH_ACTIVE)->isChecked())
    settings_->SyncMode = 1;
  for (const PictureRadio &p : kPictureRadios) {
    if (buttons_.at(p.id)->isChecked()) {
      settings_->PictureType = p.pictureType;
      break;
    }
  }
  if (buttons_.at(IDC_FROM_MSB)->isChecked())
    settings_->RawDataBit = 0;
  else if (buttons_.at(IDC_FROM_LSB)->isChecked())
    settings_->RawDataBit = 1;
  settings_->Display = buttons_.at(IDC_AUTO_WINDOW_SIZE)->isChecked();
  settings_->rawWidth = LeadingDecimal(edits_.at(IDC_RAW_WIDTH)->text().toStdString());
  settings_->rawHeight = LeadingDecimal(edits_.at(IDC_RAW_HEIGHT)->text().toStdString());
  settings_->rawBitWidth = LeadingDecimal(edits_.at(IDC_RAW_BIT_WIDTH)->text().toStdString());
  // Mirrors the loading: index 0, Little Endian, is stored as 1 and index 1 as 0.
  settings_->littleEndian = byteOrder_->currentIndex() == 0 ? 1 : 0;
  QDialog::accept();
}

}  // namespace zorview
