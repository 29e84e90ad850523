// The board setting dialog, its advanced, clipping and DIP switch dialogs, and the list chooser.
#include "app/setting_dlgs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/update_dlg.h"
#include "dru/board_kind.h"
#include "kex/convert_params.h"
#include "msgdialog/dialog_widgets.h"

namespace dru {
namespace {

using msgdialog::NewButton;
using msgdialog::NewEdit;

// Shows a board's CDruSetting record in a dialog and writes the edited fields back to it. Opening
// copies the record into the widgets; Set collects them into SettingControls and converts these
// back, and a refused field keeps the dialog open. The advanced and clipping dialogs share the
// same record and write to it on their own OK, without waiting for Set. Widgets carry object names
// built from a kind and a number, such as "edit1113", and both error reporting and lookups depend
// on those names. The DIP switch dialog and the list chooser don't touch the record.
QComboBox *NewCombo(QWidget *parent, int id, std::initializer_list<const char *> items) {
  auto *combo = new QComboBox(parent);
  combo->setObjectName(QStringLiteral("combo%1").arg(id));
  for (const char *item : items) combo->addItem(QString::fromUtf8(item));
  return combo;
}

// With id 0 the label gets no object name, so a lookup by number can't find it.
QLabel *NewLabel(QWidget *parent, const char *text, int id = 0) {
  auto *label = new QLabel(QString::fromUtf8(text), parent);
  if (id) label->setObjectName(QStringLiteral("label%1").arg(id));
  return label;
}

// A position past the end clears the selection: in a list of four entries, 3 is selected but 4
// becomes -1.
void Select(QComboBox *combo, int position) {
  combo->setCurrentIndex(position < combo->count() ? position : -1);
}

// Refuses a field: the message, then the field gets the focus with its text selected.
void Refuse(CModuleTool &owner, QWidget *dialog, const FieldError &error) {
  owner.Message({error.message, owner.AppName()});
  // If the id names no line edit in this dialog, the message is still shown and only the focus
  // step is left out.
  if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("edit%1").arg(error.controlId))) {
    edit->setFocus();
    edit->selectAll();
  }
}

}  // namespace

// ---- Board setting dialog ----------------------------------------------------------------------

DRUSettingDlg::DRUSettingDlg(CModuleTool &owner, CDruSetting *setting, CZorUsbControl *usb, QWidget *parent)
    : QDialog(parent), owner_(owner), setting_(setting), usb_(usb) {
  setObjectName(QStringLiteral("dialog136"));
  setWindowTitle(QString::fromStdString(g_ModelName + " Setting"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  // Kind 0 has its own captions and makes the HDMI output range available; the other kinds get the
  // UVC frame rate and board ID instead.
  const bool kind0 = g_BoardKind == 0;

  auto *video = new QGroupBox(QStringLiteral("Video / Camera"), this);
  auto *grid = new QGridLayout(video);
  // The order of these nine calls is part of the data format between the widgets and
  // SettingControls. Pair appends to pairs_, and Controls and ShowControls match that list by
  // position, with CKIN Out Select at 0 and HDMI Output Range at 8. A row added or moved here
  // needs the same change in both of their arrays.
  Pair("CKIN Out Select", "54MHz", "48MHz", 1029, video, grid, 0);
  Pair("CKIN Out Divide", "1/1", "1/2", 1031, video, grid, 1);
  Pair("Embedded Sync (BT.656)", "OFF", "ON", 1045, video, grid, 2);
  Pair("Polarity of Pixel Clock Edge", "↑ (L -> H)", "↓ (H -> L)", 1049, video, grid, 3);
  Pair("Polarity of H-Sync", "Low Active", "High Active", 1051, video, grid, 4);
  Pair("Polarity of V-Sync", "Low Active", "High Active", 1053, video, grid, 5);
  Pair("Polarity of DE", "Valid when DE=H", "Valid when DE=L", 1057, video, grid, 6);
  Pair("DE Input Mode (P1)", "OFF", "ON", 1055, video, grid, 7);
  QRadioButton *limited = Pair("HDMI Output Range", "Limited", "Full", 1037, video, grid, 8);
  // Pair returns only the first button, so the row's label and second button are fetched from the
  // grid by position, in columns 0 and 2. The 8 must stay equal to the row passed to Pair, or the
  // lookup meets another row or none.
  auto *rangeLabel = qobject_cast<QLabel *>(grid->itemAtPosition(8, 0)->widget());
  rangeLabel->setObjectName(QStringLiteral("label1133"));
  rangeLabel->setEnabled(kind0);
  limited->setEnabled(kind0);
  qobject_cast<QWidget *>(grid->itemAtPosition(8, 2)->widget())->setEnabled(kind0);

  decimation_ = NewCombo(video, 1060, {"1/1", "1/2", "1/3", "1/4"});
  grid->addWidget(NewLabel(video, "Decimation"), 9, 0);
  grid->addWidget(decimation_, 9, 1, 1, 2);
  // The texts of the four entries depend on the board kind, while the stored value is just the
  // position in the list.
  const auto entries = EndianEntries(g_BoardKind);
  endian_ = NewCombo(video, 1059, {entries[0], entries[1], entries[2], entries[3]});
  bitShift_ = NewCombo(video, 1061, {"0 bit", "2 bit", "4 bit", "6 bit"});
  grid->addWidget(NewLabel(video, kind0 ? "CS Swap Mode / Bit Shift" : "Endian Mode / Bit Shift", 1094), 10,
                  0);
  grid->addWidget(endian_, 10, 1);
  grid->addWidget(bitShift_, 10, 2);

  auto *uvc = new QGroupBox(QStringLiteral("UVC"), this);
  auto *uvcGrid = new QGridLayout(uvc);
  uvcWidth_ = NewEdit(uvc, 1113);
  uvcHeight_ = NewEdit(uvc, 1114);
  uvcFps_ = NewEdit(uvc, 1112);
  uvcFps_->setMaxLength(127);
  // Left empty here because the color names depend on the record; RecordToControls fills the list.
  color_ = NewCombo(uvc, 1111, {});
  boardId_ = NewCombo(uvc, 1118, {"(None)", "1", "2", "3", "4", "5", "6", "7", "8"});
  auto *resolution = new QHBoxLayout;
  resolution->addWidget(uvcWidth_);
  resolution->addWidget(NewLabel(uvc, "x"));
  resolution->addWidget(uvcHeight_);
  auto *fpsLabel = NewLabel(uvc, "UVC FPS", 1116);
  auto *idLabel = NewLabel(uvc, "UVC Board ID", 1119);
  uvcGrid->addWidget(NewLabel(uvc, kind0 ? "Output Resolution" : "UVC Resolution", 1115), 0, 0);
  uvcGrid->addLayout(resolution, 0, 1);
  uvcGrid->addWidget(fpsLabel, 1, 0);
  uvcGrid->addWidget(uvcFps_, 1, 1);
  uvcGrid->addWidget(NewLabel(uvc, kind0 ? "Input Color Space" : "UVC Color Space", 1117), 2, 0);
  uvcGrid->addWidget(color_, 2, 1);
  uvcGrid->addWidget(idLabel, 3, 0);
  uvcGrid->addWidget(boardId_, 3, 1);
  for (QWidget *w : std::initializer_list<QWidget *>{fpsLabel, idLabel, boardId_, uvcFps_})
    w->setEnabled(!kind0);

  // Read-only because the text is derived from the record; it changes only through the Detail
  // button or a reload.
  clippingStatus_ = NewEdit(uvc, 1132);
  clippingStatus_->setReadOnly(true);
  auto *detail = NewButton(uvc, "Detail...", 1130);
  uvcGrid->addWidget(NewLabel(uvc, "Clipping"), 4, 0);
  auto *clipping = new QHBoxLayout;
  clipping->addWidget(clippingStatus_);
  clipping->addWidget(detail);
  uvcGrid->addLayout(clipping, 4, 1);

  auto *firmware = new QGroupBox(QStringLiteral("FPGA / FW Update"), this);
  auto *fwGrid = new QGridLayout(firmware);
  auto *fpga = NewButton(firmware, "FPGA Update...", 1085);
  auto *fx3 = NewButton(firmware, "FX3 Update...", 1083);
  auto *multi = NewButton(firmware, "Multi Update...", 1086);
  fwGrid->addWidget(fpga, 0, 0);
  fwGrid->addWidget(fx3, 1, 0);
  fwGrid->addWidget(multi, 2, 0);
  const char *versionLabels[3] = {"DLL Version", "FX3 Version", "FPGA Version"};
  // The value labels get ids 1088, 1089 and 1090, in the order ShowVersions fills them: library,
  // FX3, FPGA.
  for (int i = 0; i < 3; ++i) {
    fwGrid->addWidget(NewLabel(firmware, versionLabels[i]), i, 1);
    versions_[i] = NewLabel(firmware, "", 1088 + i);
    fwGrid->addWidget(versions_[i], i, 2);
  }
  fwGrid->setColumnStretch(2, 1);

  auto *advanced = NewButton(this, "Advanced Setting...", 1134);
  auto *dip = NewButton(this, "Show DIP SW...", 1128);
  auto *set = NewButton(this, "Set", 1080);
  auto *cancel = NewButton(this, "Cancel", 1077);
  set->setDefault(true);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(advanced);
  buttons->addWidget(dip);
  buttons->addStretch(1);
  buttons->addWidget(set);
  buttons->addWidget(cancel);

  auto *right = new QVBoxLayout;
  right->addWidget(uvc);
  right->addWidget(firmware);
  right->addStretch(1);
  auto *columns = new QHBoxLayout;
  columns->addWidget(video);
  columns->addLayout(right);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addLayout(buttons);

  connect(set, &QPushButton::clicked, this, &DRUSettingDlg::OnSet);
  // The result code tells the caller how the dialog ended: 2 for Cancel, 1 for Set, 0 after an
  // update that asks for closing. Escape is handled by QDialog and also gives 0.
  connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
  connect(detail, &QPushButton::clicked, this, &DRUSettingDlg::OnDetail);
  connect(advanced, &QPushButton::clicked, this, &DRUSettingDlg::OnAdvanced);
  connect(dip, &QPushButton::clicked, this, [this] {
    CDipSWDlg dialog(g_BoardKind, this);
    dialog.exec();
  });
  connect(fpga, &QPushButton::clicked, this, [this] { RunUpdate(CFlashUpdates::SettingDialogUpdate::Fpga); });
  connect(fx3, &QPushButton::clicked, this, [this] { RunUpdate(CFlashUpdates::SettingDialogUpdate::Fx3); });
  connect(multi, &QPushButton::clicked, this,
          [this] { RunUpdate(CFlashUpdates::SettingDialogUpdate::Multi); });

  // Without a record RecordToControls returns at once, and these first entries are what stays
  // selected.
  Select(decimation_, 0);
  Select(endian_, 0);
  Select(boardId_, 0);
  RecordToControls();
  ShowVersions();
}

// Adds one titled row with two exclusive buttons and returns the first. The group ids 0 and 1 are
// the values read back later, while the object names use firstId and the number after it: 1029
// gives "radio1029" and "radio1030". The number after firstId must therefore be free.
QRadioButton *DRUSettingDlg::Pair(const char *title, const char *first, const char *second, int firstId,
                                  QWidget *parent, QGridLayout *grid, int row) {
  auto *a = new QRadioButton(QString::fromUtf8(first), parent);
  auto *b = new QRadioButton(QString::fromUtf8(second), parent);
  a->setObjectName(QStringLiteral("radio%1").arg(firstId));
  b->setObjectName(QStringLiteral("radio%1").arg(firstId + 1));
  // Radio buttons with the same parent exclude one another by default. Without a group for each
  // row, checking a button in one row would clear the choice in the others.
  auto *group = new QButtonGroup(this);
  group->addButton(a, 0);
  group->addButton(b, 1);
  a->setChecked(true);
  pairs_.push_back(group);
  grid->addWidget(NewLabel(parent, title), row, 0);
  grid->addWidget(a, row, 1);
  grid->addWidget(b, row, 2);
  return a;
}

SettingControls DRUSettingDlg::Controls() const {
  SettingControls c;
  // Pointers to the fields in the order in which the constructor called Pair. The loop below runs
  // over pairs_, so the array must have at least as many entries as there are pairs.
  int *radios[] = {&c.ckinSelect,    &c.ckinDivide, &c.embeddedSync, &c.clockEdge,     &c.hsyncPolarity,
                   &c.vsyncPolarity, &c.dePolarity, &c.deInputMode,  &c.hdmiOutputFull};
  for (std::size_t i = 0; i < pairs_.size(); ++i) *radios[i] = pairs_[i]->checkedId() == 1 ? 1 : 0;
  c.decimation = decimation_->currentIndex();
  c.endian = endian_->currentIndex();
  c.bitShift = bitShift_->currentIndex();
  // The three texts are handed on as typed; ControlsToRecord decides whether they are acceptable
  // and names the field that isn't.
  c.uvcWidth = uvcWidth_->text().toStdString();
  c.uvcHeight = uvcHeight_->text().toStdString();
  c.uvcFps = uvcFps_->text().toStdString();
  // An empty list, or a value that Select couldn't match, has index -1. It's read as 0, so a color
  // 5 shown in a list of three entries comes back as 0.
  c.uvcColor = std::max(color_->currentIndex(), 0);
  c.uvcBoardId = std::max(boardId_->currentIndex(), 0);
  return c;
}

void DRUSettingDlg::ShowControls(const SettingControls &c) {
  const int radios[] = {c.ckinSelect,    c.ckinDivide, c.embeddedSync, c.clockEdge,     c.hsyncPolarity,
                        c.vsyncPolarity, c.dePolarity, c.deInputMode,  c.hdmiOutputFull};
  // Zero checks the first button and any other value the second, so a field holding 2 would be
  // read back as 1.
  for (std::size_t i = 0; i < pairs_.size(); ++i) pairs_[i]->button(radios[i] ? 1 : 0)->setChecked(true);
  Select(decimation_, c.decimation);
  Select(endian_, c.endian);
  Select(bitShift_, c.bitShift);
  uvcWidth_->setText(QString::fromStdString(c.uvcWidth));
  uvcHeight_->setText(QString::fromStdString(c.uvcHeight));
  uvcFps_->setText(QString::fromStdString(c.uvcFps));
  Select(color_, c.uvcColor);
  Select(boardId_, c.uvcBoardId);
}

// Loads the whole dialog from the record. The color list is rebuilt before the values are shown,
// because Select compares the position with the number of entries and would clear the selection in
// an empty list.
void DRUSettingDlg::RecordToControls() {
  if (!setting_) return;
  color_->clear();
  for (const std::string &name : ColorNames(*setting_)) color_->addItem(QString::fromStdString(name));
  // The dru:: qualifier is needed: inside the class the plain name finds this method, which hides
  // the conversion function of the same name.
  ShowControls(dru::RecordToControls(*setting_, g_BoardKind));
  clippingStatus_->setText(QString::fromStdString(ClippingStatus(*setting_, g_ModelName)));
}

void DRUSettingDlg::ShowVersions() {
  versions_[0]->setText(QString::fromStdString(CZorUsbControl::LibraryVersion()));
  VersionInfo info{};
  // Only the FX3 and FPGA versions depend on this call. If it fails they show question marks,
  // while the library version set above stays.
  if (owner_.Usb().GetVersionInfo(10, info)) {
    versions_[1]->setText(QString::number(info[0]));
    // Both parts are printed in hexadecimal, the second with at least two digits: info[2] = 1 and
    // info[1] = 5 give "1.05", and info[1] = 26 gives "1.1a".
    versions_[2]->setText(QString::asprintf("%x.%02x", info[2], info[1]));
  } else {
    versions_[1]->setText(QStringLiteral("??????"));
    versions_[2]->setText(QStringLiteral("??????"));
  }
}

// Moves the fields into the record and ends the dialog with 1. On a refused field the message is
// shown, the focus goes to that field and the dialog stays open. Without a record there is nothing
// to convert and the dialog still ends with 1.
void DRUSettingDlg::OnSet() {
  if (setting_) {
    if (const auto error = ControlsToRecord(Controls(), *setting_, g_BoardKind)) {
      Refuse(owner_, this, *error);
      return;
    }
  }
  // With CThreadWaiter this sleeps on the calling thread, so the window doesn't react for these
  // 200 ms.
  owner_.Waiter().Wait(std::chrono::milliseconds(200));
  done(1);
}

// Sets the clipping in one of two ways, chosen by the model name without regard to case. The
// KEX-03 reads its timing from a setting file; other models open the clipping dialog.
void DRUSettingDlg::OnDetail() {
  if (!setting_) return;
  if (!EqualsNoCase(g_ModelName, "KEX-03")) {
    // Without a USB control the size stays at its default value. The clipping dialog's Centering
    // does nothing while either dimension is zero or less.
    const DetectedSize detected = usb_ ? DetectInputSize(*usb_) : DetectedSize{};
    // The dialog gets the address of the record's own clipping area and writes to it on OK, so its
    // result code isn't needed here. The record must outlive the dialog, which it does because
    // exec returns first.
    CClippingSettingDlg clipping(owner_, &setting_->clipping, detected, this);
    clipping.exec();
  } else {
    owner_.Message({g_ModelName, owner_.AppName()});
    const auto path = owner_.Files().ChooseFileToOpen("Select KEX Setting File", KEX::kKexSettingFilter, "");
    // Cancelling the file choice gives no path and leaves the record unchanged.
    if (path) ApplyKexTiming(*setting_, KEX::ReadKexSettingFile(*path));
  }
  // Either branch may have changed the record, so the status text is derived again for both.
  clippingStatus_->setText(QString::fromStdString(ClippingStatus(*setting_, g_ModelName)));
}

// Needs both the record and the USB control: the dialog stores its lists in the first and reads
// the initialization text through the second.
void DRUSettingDlg::OnAdvanced() {
  if (!setting_ || !usb_) {
    owner_.Message({"Can't get USB control interface.", "Error", Icon::Error});
    return;
  }
  CAdvancedSetting advanced(owner_, setting_, usb_, this);
  advanced.exec();
}

// Runs one of the firmware updates with a progress display that belongs to this dialog. When the
// update returns true, the dialog closes with 0; otherwise it stays open for another try.
void DRUSettingDlg::RunUpdate(CFlashUpdates::SettingDialogUpdate update) {
  CQtProgress progress(this);
  CFlashUpdates updates(owner_, progress);
  if (updates.RunFromSettingDialog(update)) done(0);
}

// ---- Advanced settings -----------------------------------------------------------------------

CAdvancedSetting::CAdvancedSetting(CModuleTool &owner, CDruSetting *setting, CZorUsbControl *usb,
                                   QWidget *parent)
    : QDialog(parent), owner_(owner), setting_(setting), usb_(usb), initText_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("dialog145"));
  setWindowTitle(QStringLiteral("Advanced Setting"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  struct Row {
    int id;
    const char *label;
    std::initializer_list<const char *> items;
  };
  // The rows appear in this order, which isn't the order of the ids: 1113 stands before 1112. The
  // position of an item in its list is the value exchanged with the record, so inserting an item
  // in the middle would shift the meaning of those after it.
  const Row rows[] = {
      {1111, "I2C Frequency", {"100kHz", "200kHz", "400kHz"}},
      {1113, "I2C Delay", {"N/A"}},
      {1112, "SW1 Function", {"Reset Pin", "Disabled", "Reset->Init", "Init Setting"}},
      {1114, "HDMI Input Range", {"HDTV Limited", "HDTV Full"}},
      {1116, "DPHY Setting", {"Normal", "Continuous Clock", "No Change", "Long Term HS"}},
      {1117, "RAW Processing", {"Thru", "Raw8 -> YUV Mono", "Raw10 -> YUV Mono", "Raw12 -> YUV Mono"}},
  };
  auto *grid = new QGridLayout;
  int row = 0;
  for (const Row &r : rows) {
    grid->addWidget(NewLabel(this, r.label), row, 0);
    grid->addWidget(NewCombo(this, r.id, r.items), row++, 1);
  }
  // The list has a single "N/A" entry, so there is nothing to choose.
  Combo(1113)->setEnabled(false);
  Combo(1114)->setEnabled(g_BoardKind == 0);
  // The name is searched for "MIPI" at any position, and here upper and lower case do matter,
  // unlike in the KEX-03 test.
  Combo(1116)->setEnabled(g_ModelName.find("MIPI") != std::string::npos);

  initText_->setObjectName(QStringLiteral("edit1115"));
  initText_->setReadOnly(true);
  auto *setInit = NewButton(this, "Set...", 1128);
  auto *clearInit = NewButton(this, "Clear", 1129);
  auto *init = new QGroupBox(QStringLiteral("I2C Initialization Data"), this);
  auto *initLayout = new QGridLayout(init);
  initLayout->addWidget(initText_, 0, 0, 3, 1);
  initLayout->addWidget(setInit, 0, 1);
  initLayout->addWidget(clearInit, 1, 1);
  // Both buttons stay disabled without a USB control, although the dialog itself can be built
  // without one.
  setInit->setEnabled(usb_ != nullptr);
  clearInit->setEnabled(usb_ != nullptr);

  auto *ok = NewButton(this, "OK", 1);
  auto *cancel = NewButton(this, "Cancel", 2);
  ok->setDefault(true);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(init);
  layout->addLayout(buttons);
  resize(420, 420);

  connect(ok, &QPushButton::clicked, this, &CAdvancedSetting::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(setInit, &QPushButton::clicked, this, [this] {
    // When no text comes back, the box keeps what it showed before.
    if (const auto text = SetInitDataFromFile(owner_)) initText_->setPlainText(QString::fromStdString(*text));
  });
  // The initialization text isn't part of Controls, so OK doesn't store it and Cancel doesn't
  // restore it. Both buttons do their work as soon as they are clicked.
  connect(clearInit, &QPushButton::clicked, this,
          [this] { initText_->setPlainText(QString::fromStdString(ClearInitData(owner_))); });

  // Without a record the lists keep their first entries, which Qt selects when items are added to
  // an empty list.
  if (setting_) {
    const AdvancedControls c = RecordToAdvanced(*setting_);
    Select(Combo(1111), c.i2cFrequency);
    Select(Combo(1113), c.i2cDelay);
    Select(Combo(1112), c.sw1Function);
    Select(Combo(1114), c.hdmiInputRange);
    Select(Combo(1116), c.dphy);
    Select(Combo(1117), c.rawProcessing);
  }
  if (usb_) initText_->setPlainText(QString::fromStdString(ReadInitDataText(*usb_)));
}

// Finds a list by the name NewCombo gave it. The search covers only this dialog's children, so the
// setting dialog's own "combo1111" isn't found even though it is this dialog's parent. An id that
// no row uses gives null, which the callers here don't expect.
QComboBox *CAdvancedSetting::Combo(int id) const {
  return findChild<QComboBox *>(QStringLiteral("combo%1").arg(id));
}

AdvancedControls CAdvancedSetting::Controls() const {
  // The braces fill the fields by position, so the delay (1113) has to come before the SW1
  // function (1112), as in the table of rows.
  return {Combo(1111)->currentIndex(), Combo(1113)->currentIndex(), Combo(1112)->currentIndex(),
          Combo(1114)->currentIndex(), Combo(1116)->currentIndex(), Combo(1117)->currentIndex()};
}

// Copies the six list positions into the record before closing. Cancel goes to QDialog::reject and
// skips this step.
void CAdvancedSetting::accept() {
  if (setting_) AdvancedToRecord(Controls(), *setting_);
  QDialog::accept();
}

// ---- Clipping ----------------------------------------------------------------------------------

CClippingSettingDlg::CClippingSettingDlg(CModuleTool &owner, ClippingArea *area, DetectedSize detected,
                                         QWidget *parent)
    : QDialog(parent), owner_(owner), area_(area), detected_(detected) {
  setObjectName(QStringLiteral("dialog142"));
  setWindowTitle(QStringLiteral("Clipping Setting"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  enable_ = new QCheckBox(QStringLiteral("Clipping Enable"), this);
  enable_->setObjectName(QStringLiteral("check1131"));
  auto *detectedEdit = NewEdit(this, 1112);
  detectedEdit->setReadOnly(true);
  detectedEdit->setText(QString::fromStdString(DetectedText(detected_)));

  const char *labels[4] = {"X0", "Width", "Y0", "Height"};
  auto *grid = new QGridLayout;
  grid->addWidget(NewLabel(this, "Detected Resolution"), 0, 0);
  grid->addWidget(detectedEdit, 0, 1);
  grid->addWidget(enable_, 1, 0, 1, 2);
  for (int i = 0; i < 4; ++i) {
    // The ids run from 1113 to 1116 for X0, Width, Y0 and Height. Show, Read and Edit all rely on
    // this order.
    edits_[i] = NewEdit(this, 1113 + i);
    grid->addWidget(NewLabel(this, labels[i]), 2 + i, 0);
    grid->addWidget(edits_[i], 2 + i, 1);
  }

  // The picture beside the fields: the input with the clipping window inside it.
  QPixmap picture(120, 90);
  picture.fill(Qt::white);
  {
    // The painter lives in its own block so that it has finished with the pixmap before the label
    // takes it.
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(4, 4, 111, 81);
    painter.setPen(QPen(QColor(0x20, 0x60, 0xC0), 2, Qt::DashLine));
    painter.drawRect(30, 24, 60, 42);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(8, 18), QStringLiteral("(X0, Y0)"));
  }
  auto *bitmap = new QLabel(this);
  bitmap->setObjectName(QStringLiteral("bitmap144"));
  bitmap->setPixmap(picture);

  auto *centering = NewButton(this, "Centering", 1128);
  auto *ok = NewButton(this, "OK", 1);
  auto *cancel = NewButton(this, "Cancel", 2);
  ok->setDefault(true);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(centering);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *top = new QHBoxLayout;
  top->addLayout(grid);
  top->addWidget(bitmap, 0, Qt::AlignTop);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);

  connect(enable_, &QCheckBox::clicked, this, &CClippingSettingDlg::OnClippingEnable);
  connect(centering, &QPushButton::clicked, this, &CClippingSettingDlg::OnCentering);
  connect(ok, &QPushButton::clicked, this, &CClippingSettingDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Without an area the default values are shown, and accept later has nowhere to store the
  // result.
  ClippingValues values;
  if (area_) values = {area_->enabled ? 1 : 0, area_->x0, area_->width, area_->y0, area_->height};
  Show(values);
  // setChecked doesn't emit clicked, so OnClippingEnable isn't called here and the next line has
  // to set the state of the fields itself.
  enable_->setChecked(values.enabled != 0);
  for (QLineEdit *edit : edits_) edit->setEnabled(values.enabled != 0);
}

// Accepts only 1113 to 1116, without a check; 1115 gives edits_[2], the Y0 field.
QLineEdit *CClippingSettingDlg::Edit(int id) const { return edits_[id - 1113]; }

void CClippingSettingDlg::Show(const ClippingValues &values) {
  const int numbers[4] = {values.x0, values.width, values.y0, values.height};
  for (int i = 0; i < 4; ++i) edits_[i]->setText(QString::number(numbers[i]));
}

// Parses the check box and the four texts together. On failure it has already shown the message
// and moved the focus, so callers only need to stop when they get nullopt.
std::optional<ClippingValues> CClippingSettingDlg::Read() {
  const ClippingTexts texts{edits_[0]->text().toStdString(), edits_[1]->text().toStdString(),
                            edits_[2]->text().toStdString(), edits_[3]->text().toStdString()};
  FieldError error;
  const auto values = ParseClipping(enable_->isChecked(), texts, error);
  if (!values) Refuse(owner_, this, error);
  return values;
}

void CClippingSettingDlg::OnClippingEnable() {
  // Only the editing is switched; the numbers stay in the fields while clipping is off, and Read
  // still passes them to the parser.
  for (QLineEdit *edit : edits_) edit->setEnabled(enable_->isChecked());
}

void CClippingSettingDlg::OnCentering() {
  // Without a detected size there is nothing to centre within, so the button has no effect.
  if (detected_.width <= 0 || detected_.height <= 0) return;
  // The result goes only into the fields. The area itself changes when OK is pressed, so Cancel
  // still discards the centering.
  if (const auto values = Read()) Show(Centered(*values, detected_));
}

// Writes the area only after all fields have been parsed, so a refused value leaves the area as it
// was and the dialog open.
void CClippingSettingDlg::accept() {
  const auto values = Read();
  if (!values) return;
  if (area_) {
    area_->enabled = values->enabled;
    area_->x0 = values->x0;
    area_->y0 = values->y0;
    area_->width = values->width;
    area_->height = values->height;
  }
  QDialog::accept();
}

// ---- DIP switches ------------------------------------------------------------------------------

CDipSWDlg::CDipSWDlg(int kind, QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dialog141"));
  setWindowTitle(QStringLiteral("Dip SW Assignment"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  struct Row {
    int number;
    int id;  // the row's label; its two value labels follow it
    int offId, onId;
    const char *label, *off, *on;
    bool createdEnabled;
  };
  // Switch 6 has no row. The last column is the state before the board kind is considered, and it
  // is final for kinds other than 0, 2 and 3: rows 1 and 8 enabled, the rest greyed.
  static constexpr Row kRows[] = {
      {1, 1120, 1121, 1122, "Function Select", "OFF", "ON", true},
      {2, 1108, 1109, 1110, "Test Color Pattern Mode", "Normal Mode", "8 Colors Bar(V)", false},
      {3, 1091, 1092, 1093, "HDMI Resolution 1", "OFF", "ON", false},
      {4, 1096, 1100, 1101, "HDMI Resolution 2", "OFF", "ON", false},
      {5, 1095, 1098, 1099, "DVI Mode", "OFF", "ON", false},
      {7, 1097, 1102, 1103, "Frame Rate for HDMI", "OFF", "ON", false},
      {8, 1104, 1105, 1106, "Startup Mode", "DRU-03", "DRU-03U", true},
  };
  auto *grid = new QGridLayout;
  grid->addWidget(NewLabel(this, "SW"), 0, 0);
  grid->addWidget(NewLabel(this, "Function"), 0, 1);
  grid->addWidget(NewLabel(this, "OFF"), 0, 2);
  grid->addWidget(NewLabel(this, "ON"), 0, 3);
  int row = 1;
  for (const Row &r : kRows) {
    // Only the numbers 7 and 8 need a name, because the branch for kinds 2 and 3 hides them by id.
    const int numberId = r.number == 7 ? 1123 : r.number == 8 ? 1124 : 0;
    QLabel *labels[4] = {NewLabel(this, std::to_string(r.number).c_str(), numberId),
                         NewLabel(this, r.label, r.id), NewLabel(this, r.off, r.offId),
                         NewLabel(this, r.on, r.onId)};
    for (int column = 0; column < 4; ++column) {
      // The switch numbers stay readable; a row's function and values show whether it applies.
      labels[column]->setEnabled(column == 0 || r.createdEnabled);
      grid->addWidget(labels[column], row, column);
    }
    ++row;
  }
  auto *note = NewLabel(this, "*Valid only when power supply turns ON", 1107);
  auto *ok = NewButton(this, "OK", 1);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(note);
  layout->addWidget(ok, 0, Qt::AlignRight);

  auto label = [this](int id) { return findChild<QLabel *>(QStringLiteral("label%1").arg(id)); };
  // Collects a row's function label and its two value labels, but not its switch number. An
  // unknown id gives an empty vector: harmless in the loops below, but not where the elements are
  // indexed directly.
  auto rowOf = [&](int id) {
    for (const Row &r : kRows)
      if (r.id == id) return std::vector<QLabel *>{label(r.id), label(r.offId), label(r.onId)};
    return std::vector<QLabel *>{};
  };
  if (kind == 0) {
    // For kind 0 these are rows 2, 5, 4, 7 and 3. Row 8 is greyed in turn, and row 1 stays enabled
    // from the table.
    for (int id : {1108, 1095, 1096, 1097, 1091})
      for (QLabel *l : rowOf(id)) l->setEnabled(true);
    for (QLabel *l : rowOf(1104)) l->setEnabled(false);
    note->hide();
  } else if (kind == 2 || kind == 3) {
    // For kinds 2 and 3, rows 1 to 5 keep their switch numbers but show a greyed "Reserved" in
    // place of a function, without values.
    for (int id : {1120, 1108, 1091, 1095, 1096}) {
      const auto labels = rowOf(id);
      labels[0]->setEnabled(false);
      labels[0]->setText(QStringLiteral("Reserved"));
      labels[1]->hide();
      labels[2]->hide();
    }
    // Rows 7 and 8 disappear completely. Since rowOf leaves out the switch numbers, those two are
    // hidden separately below.
    for (int id : {1097, 1104})
      for (QLabel *l : rowOf(id)) l->hide();
    note->hide();
    label(1123)->hide();
    label(1124)->hide();
  }
}

// ---- List chooser ------------------------------------------------------------------------------

CSelectDialog::CSelectDialog(std::vector<std::string> items, QWidget *parent)
    : QDialog(parent), list_(new QListWidget(this)) {
  setObjectName(QStringLiteral("dialog139"));
  setWindowTitle(QStringLiteral("Select Board"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  list_->setObjectName(QStringLiteral("list1129"));
  for (const std::string &item : items) list_->addItem(QString::fromStdString(item));
  // Preselects the first item, so OK without a click chooses position 0.
  if (list_->count() > 0) list_->setCurrentRow(0);
  auto *ok = NewButton(this, "OK", 1);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CSelectDialog::accept);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(ok, 0, Qt::AlignRight);
}

void CSelectDialog::accept() {
  // Taken before the dialog closes; with an empty list the current row is -1, and that is what
  // gets stored.
  selection_ = list_->currentRow();
  QDialog::accept();
}

}  // namespace dru
