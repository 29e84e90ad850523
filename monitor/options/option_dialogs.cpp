// ZORMon's option dialogs.
#include "option_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "pix/picture_type.h"
#include "recording_messages.h"
#include "zor_usb_control.h"

namespace zormon {

namespace {

// Builds the two option dialogs on a common base and moves values between their controls and one
// shared settings record. The base constructor only creates the shared controls; a subclass
// constructor then places them through the group builders, lays out the columns and finally loads
// the settings into the controls. On OK the base checks and stores the shared fields first and
// calls the subclass to store its own only if they passed. A few values are written to the record
// before OK: the output size button, a picture type without a radio, and the sync settings of the
// MIPI dialog.
constexpr int kCutoutDigits = 5;
constexpr int kShortDigits = 3;

// A maxLength of 0 leaves the text length unlimited. The width is capped at digits + 2 zeros plus
// 12 pixels, so five digits get room for seven. No validator is installed, so the edit accepts any
// text and the check waits until accept().
QLineEdit *NumberEdit(QWidget *parent, int maxLength, int digits) {
  auto *edit = new QLineEdit(parent);
  if (maxLength > 0) edit->setMaxLength(maxLength);
  edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QString(digits + 2, QLatin1Char('0'))) + 12);
  return edit;
}

QGroupBox *Group(const char *title, QWidget *parent) {
  return new QGroupBox(QString::fromUtf8(title), parent);
}

QString Number(int value) { return QString::number(value); }

// Checks the items holding this value and unchecks the rest; a value no item holds leaves the list
// with nothing checked. The current item is not moved.
void CheckValue(QListWidget *list, int value) {
  // Without the blocker each setCheckState would emit itemChanged and run the handler of CheckList
  // again from inside itself.
  const QSignalBlocker blocker(list);
  for (int i = 0; i < list->count(); ++i)
    list->item(i)->setCheckState(list->item(i)->data(Qt::UserRole).toInt() == value ? Qt::Checked
                                                                                    : Qt::Unchecked);
}

// A check list that holds one choice: the item the user checks, by its box, its text or the space
// key, becomes the selected item and the only checked one (with the items of its value). Taking the
// check away leaves the selected item the only checked one; without a selection it stays as it is.
QListWidget *CheckList(QWidget *parent, const CheckListItem *items, std::size_t count) {
  auto *list = new QListWidget(parent);
  for (std::size_t i = 0; i < count; ++i) {
    auto *item = new QListWidgetItem(QString::fromUtf8(items[i].text), list);
    item->setData(Qt::UserRole, items[i].value);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
  }
  const int rows = static_cast<int>(count);
  // The height fits all rows without scrolling, taking the first row's height for every row.
  list->setFixedHeight(list->sizeHintForRow(0) * rows + 2 * list->frameWidth() + 2);
  // Connected after the items are filled, so their initial unchecking does not reach the handler.
  // With A current, checking B makes B current and CheckValue then clears A; unchecking B leaves
  // it current, so it is checked again.
  QObject::connect(list, &QListWidget::itemChanged, list, [list](QListWidgetItem *changed) {
    // A click on the box toggles the check without selecting the item: the checked item is the choice.
    if (changed->checkState() == Qt::Checked) list->setCurrentItem(changed);
    const QListWidgetItem *selected = list->currentItem();
    // CheckValue sets checks without a current item, so a list just filled from the settings can
    // have a checked item and still arrive here with none current.
    if (selected == nullptr) return;
    CheckValue(list, selected->data(Qt::UserRole).toInt());
  });
  // A click on the text does not toggle the box by itself. Setting the check here raises
  // itemChanged, and the handler above clears the other items.
  QObject::connect(list, &QListWidget::itemClicked, list, [](QListWidgetItem *clicked) {
    if (clicked->checkState() != Qt::Checked) clicked->setCheckState(Qt::Checked);
  });
  return list;
}

}  // namespace

// ---- Shared controls -------------------------------------------------------------------------------

COptionDialogBase::COptionDialogBase(CZOROptions &settings, QWidget *parent, CMessageBoxPort *boxes,
                                     const char *title)
    : QDialog(parent), settings_(settings), boxes_(boxes != nullptr ? *boxes : DefaultMessageBoxes()) {
  // The settings are held by reference and must outlive the dialog. A null boxes pointer selects
  // the default message boxes.
  setWindowTitle(QString::fromUtf8(title));
  // Without a status the camera size stays 0 x 0, and the size fields and OutputSize work with
  // those zeros.
  if (settings_.status != nullptr) {
    cameraWidth_ = static_cast<int>(settings_.status->boardStatus.cameraWidth);
    cameraHeight_ = static_cast<int>(settings_.status->boardStatus.cameraHeight);
  }
  cameraWidthEdit_ = NumberEdit(this, kCutoutDigits, kCutoutDigits);
  cameraHeightEdit_ = NumberEdit(this, kCutoutDigits, kCutoutDigits);
  // The camera size comes from the board, so these two are for display only and are skipped by the
  // Tab key.
  for (QLineEdit *shown : {cameraWidthEdit_, cameraHeightEdit_}) {
    shown->setReadOnly(true);
    shown->setFocusPolicy(Qt::NoFocus);
  }
  // The loop variable is a reference to the pointer, so the assignment fills cut_ itself.
  for (QLineEdit *&edit : cut_) edit = NumberEdit(this, kCutoutDigits, kCutoutDigits);
  recTimeout_ = NumberEdit(this, kShortDigits, kShortDigits);
  // The 0 means no length limit here; the 6 only sets the visible width.
  monTimeout_ = NumberEdit(this, 0, 6);
  displayMemory_ = NumberEdit(this, kShortDigits, kShortDigits);
  sharedMemory_ = NumberEdit(this, kShortDigits, kShortDigits);
  autoWindow_ = new QCheckBox(QStringLiteral("Auto Window Size"), this);
  double_ = new QRadioButton(QStringLiteral("Double"), this);
  ring_ = new QRadioButton(QStringLiteral("Ring"), this);
  // The radios start with the dialog as their common parent. The button groups make each pair
  // exclusive on its own, wherever its radios are placed later.
  auto *buffering = new QButtonGroup(this);
  buffering->addButton(double_);
  buffering->addButton(ring_);
  ringSize_ = new QComboBox(this);
  // Only the index of the choice is read and set, never its text, so this order has to match the
  // comboIndex used by ChoiceOfMonitorMode and MonitorModeOfChoice.
  ringSize_->addItems({QStringLiteral("4"), QStringLiteral("8"), QStringLiteral("12"), QStringLiteral("16")});
  rawMsb_ = new QRadioButton(QStringLiteral("8bit from MSB"), this);
  rawLsb_ = new QRadioButton(QStringLiteral("8bit from the LSB"), this);
  auto *raw = new QButtonGroup(this);
  raw->addButton(rawMsb_);
  raw->addButton(rawLsb_);
}

// Adding a control to a group's layout makes the group its parent. As each shared control exists
// once, a dialog calls each group builder once.
QWidget *COptionDialogBase::CameraGroup() {
  QGroupBox *group = Group("Camera Output Size", this);
  auto *form = new QFormLayout(group);
  form->addRow(QStringLiteral("Width"), cameraWidthEdit_);
  form->addRow(QStringLiteral("Height"), cameraHeightEdit_);
  return group;
}

QWidget *COptionDialogBase::CutoutGroup() {
  QGroupBox *group = Group("Cutout Setting", this);
  auto *grid = new QGridLayout(group);
  const char *labels[4] = {"X", "Y", "Width", "Height"};
  // Row i shows cut_[i]. ShowSharedSettings, OnOutputSize and accept() rely on the same order of
  // X, Y, width and height.
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), group), i, 0);
    grid->addWidget(cut_[static_cast<std::size_t>(i)], i, 1);
  }
  auto *outputSize = new QPushButton(QStringLiteral("OutputSize"), group);
  connect(outputSize, &QPushButton::clicked, this, &COptionDialogBase::OnOutputSize);
  grid->addWidget(outputSize, 4, 0, 1, 2);
  return group;
}

QWidget *COptionDialogBase::RecordingGroup() {
  QGroupBox *group = Group("Recording", this);
  auto *row = new QHBoxLayout(group);
  row->addWidget(new QLabel(QStringLiteral("Timeout"), group));
  row->addWidget(recTimeout_);
  row->addWidget(new QLabel(QStringLiteral("[s]"), group));
  row->addStretch(1);
  return group;
}

QWidget *COptionDialogBase::MonitoringGroup() {
  QGroupBox *group = Group("Monitoring", this);
  auto *grid = new QGridLayout(group);
  grid->addWidget(new QLabel(QStringLiteral("Timeout"), group), 0, 0);
  grid->addWidget(monTimeout_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("[s] : 0 = Infinity"), group), 0, 2);
  grid->addWidget(double_, 1, 0);
  grid->addWidget(ring_, 2, 0);
  // The size box stays enabled while Double is chosen; its index is passed on together with the
  // ring flag.
  grid->addWidget(ringSize_, 2, 1);
  return group;
}

QWidget *COptionDialogBase::MemoryGroup() {
  auto *box = new QWidget(this);
  auto *form = new QFormLayout(box);
  form->setContentsMargins(0, 0, 0, 0);
  // The row is created without a parent; addRow hands it to the form, which then owns it.
  const auto withUnit = [box](QLineEdit *edit) {
    auto *row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(new QLabel(QStringLiteral("MB"), box));
    row->addStretch(1);
    return row;
  };
  form->addRow(QStringLiteral("Display Memory Size"), withUnit(displayMemory_));
  form->addRow(QStringLiteral("Shared Memory Size"), withUnit(sharedMemory_));
  form->addRow(autoWindow_);
  return box;
}

// Call this once, after the groups have been added: the stretches at the end push them to the top
// of their columns, and the outer layout is installed on the dialog itself.
void COptionDialogBase::PlaceColumns(QBoxLayout *left, QBoxLayout *right) {
  left->addStretch(1);
  right->addStretch(1);
  auto *columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(ButtonRow());
}

QWidget *COptionDialogBase::ButtonRow() {
  auto *buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok_->setDefault(true);
  buttons->addButton(QStringLiteral("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
  // accept() is the override below, so OK closes the dialog only after the fields have passed.
  // Cancel goes to reject() and drops what was typed.
  connect(buttons, &QDialogButtonBox::accepted, this, &COptionDialogBase::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &COptionDialogBase::reject);
  return buttons;
}

// Called by the subclass constructors before they load their own controls. It sets controls only
// and leaves the settings as they are.
void COptionDialogBase::ShowSharedSettings() {
  cameraWidthEdit_->setText(Number(cameraWidth_));
  cameraHeightEdit_->setText(Number(cameraHeight_));
  const CutoutFields cut = ShownCutout(settings_, cameraWidth_, cameraHeight_);
  cut_[0]->setText(Number(cut.x));
  cut_[1]->setText(Number(cut.y));
  cut_[2]->setText(Number(cut.width));
  cut_[3]->setText(Number(cut.height));
  autoWindow_->setChecked(settings_.Display);
  displayMemory_->setText(Number(settings_.DisplayMemorySizeMByte));
  sharedMemory_->setText(Number(settings_.SharedMemorySizeMByte));
  recTimeout_->setText(Number(settings_.RECTIMEOUT));
  monTimeout_->setText(Number(settings_.MONTIMEOUT));
  // The one stored mode value splits into a ring flag and a combo index; accept() joins them again
  // with MonitorModeOfChoice.
  const MonitorModeChoice mode = ChoiceOfMonitorMode(settings_.MonMode);
  ringSize_->setCurrentIndex(mode.comboIndex);
  (mode.ring ? ring_ : double_)->setChecked(true);
}

void COptionDialogBase::OnOutputSize() {
  // The record changes on the click, before OK. A 1280 x 720 camera gives {0, 0, 1280, 720}; since
  // left and top are 0, right and bottom equal the width and height shown.
  settings_.CutOutSize = {0, 0, cameraWidth_, cameraHeight_};
  // The edits show the rectangle's left, top, right and bottom.
  cut_[0]->setText(Number(0));
  cut_[1]->setText(Number(0));
  cut_[2]->setText(Number(cameraWidth_));
  cut_[3]->setText(Number(cameraHeight_));
}

// With neither radio checked the result is 1, the same as for the LSB choice.
int COptionDialogBase::RowBitModeChosen() const { return rawMsb_->isChecked() ? 0 : 1; }

void COptionDialogBase::accept() {
  OptionFieldTexts fields;
  fields.x = cut_[0]->text().toStdString();
  fields.y = cut_[1]->text().toStdString();
  fields.width = cut_[2]->text().toStdString();
  fields.height = cut_[3]->text().toStdString();
  fields.displayMByte = displayMemory_->text().toStdString();
  fields.sharedMByte = sharedMemory_->text().toStdString();
  fields.recordingTimeout = recTimeout_->text().toStdString();
  fields.monitoringTimeout = monTimeout_->text().toStdString();
  // The texts go in unconverted, and 0 means they were accepted. Any other result is the number of
  // the message to show, and the early return keeps the dialog open and skips the stores below.
  if (const int refused = ApplyOptionFields(fields, cameraWidth_, cameraHeight_, settings_); refused != 0) {
    boxes_.ShowExclamation(std::string(RecordingMessageText(refused)));
    return;
  }
  settings_.Display = autoWindow_->isChecked();
  settings_.MonMode = MonitorModeOfChoice({ring_->isChecked(), ringSize_->currentIndex()});
  // Runs the subclass override. It comes after the check so that a refused shared field leaves the
  // dialog's own settings untouched.
  StoreOwnSettings();
  QDialog::accept();
}

// ---- Dialog 135 ----------------------------------------------------------------------------------

CZOR09OptionDialog::CZOR09OptionDialog(CZOROptions &settings, QWidget *parent, CMessageBoxPort *boxes)
    : COptionDialogBase(settings, parent, boxes, "Option") {
  QGroupBox *typeGroup = Group("Picture Type", this);
  auto *typeGrid = new QGridLayout(typeGroup);
  auto *typeButtons = new QButtonGroup(this);
  // Two columns in the order the parallel bus delivers them: 4:2:2 and RGB565, then RAW and RGB.
  for (std::size_t i = 0; i < kPictureTypeRadios.size(); ++i) {
    const PictureTypeChoice &radio = kPictureTypeRadios[i];
    auto *button = new QRadioButton(QString::fromLatin1(radio.text), typeGroup);
    // A disabled type still shows its radio, which keeps the grid positions and the indexes of
    // pictureTypes_ in step with the table.
    button->setEnabled(radio.enabled);
    typeButtons->addButton(button);
    pictureTypes_[i] = button;
    // Five rows to a column: i = 7 lands in row 2 of column 1.
    typeGrid->addWidget(button, static_cast<int>(i % 5), static_cast<int>(i / 5));
    // clicked comes from the user and not from setChecked, so the constructor has to set the width
    // radios and the RAW group itself. The index is captured by value because i ends with the
    // loop.
    connect(button, &QRadioButton::clicked, this, [this, i] { OnPictureType(kPictureTypeRadios[i]); });
  }

  // Disabling this group greys out both RAW radios but keeps their choice, which is still stored
  // on OK.
  rawGroup_ = Group("RAW Data Display Bit", this);
  auto *rawLayout = new QVBoxLayout(rawGroup_);
  rawLayout->addWidget(rawMsb_);
  rawLayout->addWidget(rawLsb_);

  QGroupBox *widthGroup = Group("Data Input Bit Width", this);
  auto *widthLayout = new QHBoxLayout(widthGroup);
  auto *widthButtons = new QButtonGroup(this);
  // The index i links the label in kInputWidths, the radio in widths_ and bit i of a type's width
  // mask.
  for (std::size_t i = 0; i < widths_.size(); ++i) {
    widths_[i] = new QRadioButton(QStringLiteral("%1bit").arg(kInputWidths[i]), widthGroup);
    widthButtons->addButton(widths_[i]);
    widthLayout->addWidget(widths_[i]);
  }

  QGroupBox *syncGroup = Group("Sync Mode", this);
  auto *syncLayout = new QHBoxLayout(syncGroup);
  // These two have no button group and exclude each other through their common parent. The clock
  // edge pair therefore needs a group box of its own, or all four would form one choice.
  lowActive_ = new QRadioButton(QStringLiteral("Low Active"), syncGroup);
  highActive_ = new QRadioButton(QStringLiteral("High Active"), syncGroup);
  syncLayout->addWidget(lowActive_);
  syncLayout->addWidget(highActive_);
  vsyncInvert_ = new QCheckBox(QStringLiteral("Input VSync Invert"), this);
  savEav_ = new QCheckBox(QStringLiteral("SAV/EAV"), this);
  QGroupBox *timingGroup = Group("Data Input Timing", this);
  auto *timingLayout = new QHBoxLayout(timingGroup);
  lowEdge_ = new QRadioButton(QStringLiteral("Pixel Clock Low Edge"), timingGroup);
  highEdge_ = new QRadioButton(QStringLiteral("Pixel Clock High Edge"), timingGroup);
  timingLayout->addWidget(lowEdge_);
  timingLayout->addWidget(highEdge_);

  auto *left = new QVBoxLayout;
  left->addWidget(CameraGroup());
  left->addWidget(CutoutGroup());
  left->addWidget(RecordingGroup());
  left->addWidget(MonitoringGroup());
  left->addWidget(MemoryGroup());
  auto *right = new QVBoxLayout;
  right->addWidget(typeGroup);
  right->addWidget(rawGroup_);
  right->addWidget(widthGroup);
  right->addWidget(syncGroup);
  right->addWidget(vsyncInvert_);
  right->addWidget(savEav_);
  right->addWidget(timingGroup);
  PlaceColumns(left, right);

  // Initialisation: a type without a radio (from a MIPI board) becomes UYVY in the settings at once.
  ShowSharedSettings();
  const PictureTypeChoice *chosen = RadioOfPictureType(settings_.PictureType);
  if (chosen == nullptr) {
    // RadioOfPictureType returns null when no radio stands for the stored type. The replacement
    // stays in the record even if the dialog is cancelled.
    settings_.PictureType = PT_UYVY;
    chosen = RadioOfPictureType(PT_UYVY);
  }
  PictureTypeRadio(chosen->id)->setChecked(true);
  rawGroup_->setEnabled(chosen->rawDisplay);
  (settings_.SyncMode ? highActive_ : lowActive_)->setChecked(true);
  (settings_.EdgeMode ? highEdge_ : lowEdge_)->setChecked(true);
  vsyncInvert_->setChecked(settings_.VSyncInvert);
  savEav_->setChecked(settings_.SAVEAV);
  // A value other than 0 or 1 checks neither radio, and RowBitModeChosen then stores 1.
  if (settings_.RowBitMode == 0) rawMsb_->setChecked(true);
  if (settings_.RowBitMode == 1) rawLsb_->setChecked(true);
  if (const auto width = WidthRadioOf(settings_.DataInputBitWidth))
    widths_[static_cast<std::size_t>(*width)]->setChecked(true);
  // Has to follow the restoring of the stored width, because it looks at the checked radio to
  // decide whether another one must take over.
  EnableWidthRadios(chosen->widthMask);
}

// An id that is not in the table gives nullptr, so callers using an arbitrary id must test the
// result.
QRadioButton *CZOR09OptionDialog::PictureTypeRadio(int id) const {
  for (std::size_t i = 0; i < kPictureTypeRadios.size(); ++i)
    if (kPictureTypeRadios[i].id == id) return pictureTypes_[i];
  return nullptr;
}

std::optional<int> CZOR09OptionDialog::CheckedWidth() const {
  for (std::size_t i = 0; i < widths_.size(); ++i)
    if (widths_[i]->isChecked()) return static_cast<int>(i);
  return std::nullopt;
}

// Bit i enables radio i, so a mask of 0x6 enables the second and third. If the first was checked,
// the choice moves to the second, the first one enabled.
void CZOR09OptionDialog::EnableWidthRadios(std::uint8_t mask) {
  for (std::size_t i = 0; i < widths_.size(); ++i) widths_[i]->setEnabled((mask & (1u << i)) != 0);
  const std::optional<int> keep = WidthRadioAfterMask(mask, CheckedWidth());
  // An empty result, or one that is already checked, leaves the radios as they are.
  if (keep && keep != CheckedWidth()) widths_[static_cast<std::size_t>(*keep)]->setChecked(true);
}

// A new type can change the checked width as well, because its mask may exclude the current one.
void CZOR09OptionDialog::OnPictureType(const PictureTypeChoice &radio) {
  EnableWidthRadios(radio.widthMask);
  rawGroup_->setEnabled(radio.rawDisplay);
}

void CZOR09OptionDialog::StoreOwnSettings() {
  // The first checked radio decides; if none is checked the stored picture type stays.
  for (std::size_t i = 0; i < kPictureTypeRadios.size(); ++i) {
    if (pictureTypes_[i]->isChecked()) {
      settings_.PictureType = static_cast<int>(kPictureTypeRadios[i].pictureType);
      break;
    }
  }
  // Stored as the negation of the low radio, so true stands for high active, matching how the
  // constructor picks the radio. The edge mode works the same way.
  settings_.SyncMode = !lowActive_->isChecked();
  settings_.EdgeMode = !lowEdge_->isChecked();
  settings_.VSyncInvert = vsyncInvert_->isChecked();
  settings_.SAVEAV = savEav_->isChecked();
  settings_.RowBitMode = RowBitModeChosen();
  // CheckedWidth may be empty, and StoredInputWidth turns that case into a stored value too.
  settings_.DataInputBitWidth = StoredInputWidth(CheckedWidth());
}

// ---- Dialog 103 ----------------------------------------------------------------------------------

CDRU06OptionDialog::CDRU06OptionDialog(CZOROptions &settings, QWidget *parent, CMessageBoxPort *boxes)
    : COptionDialogBase(settings, parent, boxes, "Option") {
  QGroupBox *mipi = Group("MIPI Setting", this);
  auto *grid = new QGridLayout(mipi);
  dataTypes_ = CheckList(mipi, kDataTypeItems.data(), kDataTypeItems.size());
  lanes_ = CheckList(mipi, kLaneItems.data(), kLaneItems.size());
  channels_ = CheckList(mipi, kVirtualChannelItems.data(), kVirtualChannelItems.size());
  grid->addWidget(new QLabel(QStringLiteral("Select Data Type"), mipi), 0, 0);
  // The data type list spans three rows, so the lane list, the channel label and the channel list
  // stack up beside it.
  grid->addWidget(dataTypes_, 1, 0, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("Select the number of lanes"), mipi), 0, 1);
  grid->addWidget(lanes_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Select a virtual channel"), mipi), 2, 1);
  grid->addWidget(channels_, 3, 1);
  embedded_ = new QCheckBox(QStringLiteral("Including embedded line"), mipi);
  autoRecover_ = new QCheckBox(QStringLiteral("MIPI Error Auto Recovery"), mipi);
  grid->addWidget(embedded_, 4, 0, 1, 2);
  grid->addWidget(autoRecover_, 5, 0, 1, 2);
  auto *rawRow = new QHBoxLayout;
  rawRow->addWidget(new QLabel(QStringLiteral("RAW data display bit : "), mipi));
  // Here the RAW radios sit directly in the MIPI group and stay enabled for every data type.
  rawRow->addWidget(rawMsb_);
  rawRow->addWidget(rawLsb_);
  rawRow->addStretch(1);
  grid->addLayout(rawRow, 6, 0, 1, 2);

  auto *left = new QVBoxLayout;
  left->addWidget(CameraGroup());
  left->addWidget(CutoutGroup());
  auto *right = new QVBoxLayout;
  right->addWidget(mipi);
  right->addWidget(RecordingGroup());
  right->addWidget(MonitoringGroup());
  right->addWidget(MemoryGroup());
  PlaceColumns(left, right);

  // Initialisation: the parallel receiver's sync settings do not apply to a MIPI board.
  ShowSharedSettings();
  // These are cleared in the record as soon as the dialog is built, so Cancel does not bring the
  // earlier values back.
  settings_.SyncMode = false;
  settings_.VSyncInvert = false;
  settings_.SAVEAV = false;
  // A stored value missing from the list leaves it with no check, and ListValue reports -1 until
  // the user picks an item.
  CheckValue(dataTypes_, settings_.SelectDataType);
  CheckValue(lanes_, settings_.SelectNumberOfLanes);
  CheckValue(channels_, settings_.SelectVirtualChannel);
  // Any nonzero value counts as on and is stored back as 1.
  embedded_->setChecked(settings_.IncludingEmbeddesLine != 0);
  autoRecover_->setChecked(settings_.MipiErrAutoRecover != 0);
  (settings_.RowBitMode == 0 ? rawMsb_ : rawLsb_)->setChecked(true);
}

// Items that share a value are checked together, so stopping at the first one gives the same
// result.
int CDRU06OptionDialog::ListValue(const QListWidget *list) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) return list->item(i)->data(Qt::UserRole).toInt();
  return -1;
}

void CDRU06OptionDialog::StoreOwnSettings() {
  settings_.SelectDataType = ListValue(dataTypes_);
  settings_.SelectNumberOfLanes = ListValue(lanes_);
  settings_.SelectVirtualChannel = ListValue(channels_);
  settings_.IncludingEmbeddesLine = embedded_->isChecked() ? 1 : 0;
  settings_.MipiErrAutoRecover = autoRecover_->isChecked() ? 1 : 0;
  // Must follow the store of SelectDataType, since the picture type is derived from the new
  // choice; the user does not pick it in this dialog.
  settings_.PictureType = static_cast<int>(PictureTypeFromMipiDataType(settings_.SelectDataType));
  settings_.RowBitMode = RowBitModeChosen();
}

}  // namespace zormon
