// The Edgelens option dialog.
#include "edgelens_option.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>

namespace edgelens {
namespace {

// Radio buttons of one group box that exclude each other; none is checked to begin with.
QRadioButton *Radio(QGroupBox *box, QButtonGroup *group, const char *text, int x, int y, int width = 100) {
  auto *r = new QRadioButton(text, box);
  r->setGeometry(x, y, width, 22);
  // The group makes the buttons exclusive; the box is their parent, so x and y count from its
  // corner.
  group->addButton(r);
  return r;
}

}  // namespace

// The settings passed in only fill the controls; accept() loads them afresh before it writes.
CEdgelensOptionDlg::CEdgelensOptionDlg(lens::EdgelensOption settings, QWidget *parent)
    : QDialog(parent), settings_(std::move(settings)) {
  setWindowTitle("Edgelens Option");
  setFixedSize(360, 250);

  auto *sync = new QGroupBox("Sync Mode", this);
  sync->setGeometry(10, 8, 165, 80);
  auto *syncGroup = new QButtonGroup(this);
  lowActive_ = Radio(sync, syncGroup, "Low Active", 12, 24);
  highActive_ = Radio(sync, syncGroup, "High Active", 12, 48);

  auto *clock = new QGroupBox("Pixel Clock", this);
  clock->setGeometry(185, 8, 165, 80);
  auto *clockGroup = new QButtonGroup(this);
  lowEdge_ = Radio(clock, clockGroup, "Low Edge", 12, 24);
  highEdge_ = Radio(clock, clockGroup, "High Edge", 12, 48);

  auto *width = new QGroupBox("Data Width", this);
  width->setGeometry(10, 96, 340, 56);
  auto *widthGroup = new QButtonGroup(this);
  const char *widths[] = {"8bit", "16bit", "24bit", "32bit"};
  // The index is also the data width setting: 0 for 8 bits up to 3 for 32 bits.
  for (int i = 0; i < 4; ++i) widths_[static_cast<std::size_t>(i)] = Radio(width, widthGroup, widths[i], 12 + 82 * i, 24, 78);

  auto *frequencyLabel = new QLabel("Frequency", this);
  frequencyLabel->setGeometry(14, 168, 80, 22);
  frequency_ = new QLineEdit(this);
  frequency_->setGeometry(96, 166, 170, 24);
  auto *unit = new QLabel("KHz", this);
  unit->setGeometry(272, 168, 40, 22);

  auto *set = new QPushButton("Set", this);
  set->setGeometry(170, 214, 84, 26);
  set->setDefault(true);
  auto *cancel = new QPushButton("Cancel", this);
  cancel->setGeometry(264, 214, 84, 26);
  // accept is virtual, so this reaches the override below, which saves.
  connect(set, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Values outside the choices check no radio button.
  if (settings_.SyncMode() == 0) lowActive_->setChecked(true);
  if (settings_.SyncMode() == 1) highActive_->setChecked(true);
  if (settings_.PixelPola() == 0) highEdge_->setChecked(true);
  if (settings_.PixelPola() == 1) lowEdge_->setChecked(true);
  // The stored number is used as an array index, so it is checked first.
  if (settings_.DataWidth() >= 0 && settings_.DataWidth() <= 3) {
    widths_[static_cast<std::size_t>(settings_.DataWidth())]->setChecked(true);
  }
  frequency_->setText(QString::asprintf("%.4f", settings_.Frequency()));
}

void CEdgelensOptionDlg::accept() {
  // Loading again keeps the current stored values of settings this dialog does not show, such as
  // the additional line, which the main dialog saves itself.
  settings_.Load();
  // If no button of a group is checked, none of its setters runs and the loaded value stays.
  if (lowActive_->isChecked()) settings_.SetSyncMode(0);
  if (highActive_->isChecked()) settings_.SetSyncMode(1);
  if (lowEdge_->isChecked()) settings_.SetPixelPola(1);
  if (highEdge_->isChecked()) settings_.SetPixelPola(0);
  // atof returns 0 for text that does not start with a number.
  settings_.SetFrequency(std::atof(frequency_->text().toStdString().c_str()));
  for (int i = 0; i < 4; ++i) {
    if (widths_[static_cast<std::size_t>(i)]->isChecked()) settings_.SetDataWidth(i);
  }
  // Must come before QDialog::accept, whose accepted signal makes the main dialog read the stored
  // settings.
  settings_.Save();
  QDialog::accept();
}

}  // namespace edgelens
