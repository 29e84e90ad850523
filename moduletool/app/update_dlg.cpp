// The update dialog.
#include "app/update_dlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "dru/dru_strings.h"
#include "msgdialog/msg_dialog.h"

namespace dru {

// Builds the update dialog and drives its progress popup. The constructor creates the buttons from
// a table, asks updates_ for its state once, and uses that for the version texts and for which
// buttons are enabled. A click passes through Run to updates_, which reports back through
// progress_: popup and wait cursor on, popup off, wait ended. Destroying the progress object
// undoes whatever is still showing.
CQtProgress::~CQtProgress() {
  ClosePopup();
  EndWait();
}

void CQtProgress::ShowPopup(unsigned stringId) {
  if (!popup_) popup_ = new CMsgDialog([](unsigned id) { return String(id); }, owner_);
  popup_->show();
  popup_->SetMessage(stringId);
  // Override cursors stack in Qt, so a second message during the same wait must not push another:
  // EndWait restores just one.
  if (!waiting_) QApplication::setOverrideCursor(Qt::WaitCursor);
  waiting_ = true;
  // The update keeps this thread busy until it ends: let the popup paint first.
  QApplication::processEvents();
}

void CQtProgress::ClosePopup() {
  delete popup_;
  popup_ = nullptr;
}

void CQtProgress::EndWait() {
  if (waiting_) QApplication::restoreOverrideCursor();
  waiting_ = false;
}

// updates_ receives progress_ by reference, so progress_ has to stay declared before it in the
// class: it is then built first and destroyed last.
CUpdateDlg::CUpdateDlg(CModuleTool &tool, QWidget *parent)
    : QDialog(parent), progress_(this), updates_(tool, progress_) {
  setObjectName(QStringLiteral("dialog146"));
  setWindowTitle(QStringLiteral("Update Dialog"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  struct Place {
    UpdateButton button;
    const char *text;
    int id;
    int row, column;
  };
  static constexpr Place kButtons[] = {
      {UpdateButton::FpgaA, "FPGA Update A...", 1085, 0, 0},
      {UpdateButton::FpgaB, "FPGA Update B...", 1087, 1, 0},
      {UpdateButton::FpgaC, "FPGA Update C...", 1092, 2, 0},
      {UpdateButton::FpgaD, "FPGA Update D...", 1094, 3, 0},
      {UpdateButton::Fx3A, "FX3 Update A...", 1083, 0, 1},
      {UpdateButton::Fx3B, "FX3 Update B...", 1084, 1, 1},
      {UpdateButton::Fx3C, "FX3 Update C...", 1091, 2, 1},
      {UpdateButton::Fx3D, "FX3 Update D...", 1093, 3, 1},
      {UpdateButton::Multi, "Multi Update...", 1086, 4, 0},
  };
  auto *group = new QGroupBox(QStringLiteral("FPGA / FW Update"), this);
  auto *grid = new QGridLayout(group);
  for (const Place &place : kButtons) {
    auto *button = new QPushButton(QString::fromLatin1(place.text), group);
    button->setObjectName(QStringLiteral("button%1").arg(place.id));
    // A focused auto-default button would take Enter as a click and start an update; without it
    // the key reaches keyPressEvent.
    button->setAutoDefault(false);
    buttons_[static_cast<int>(place.button)] = button;
    grid->addWidget(button, place.row, place.column);
    connect(button, &QPushButton::clicked, this, [this, b = place.button] { Run(b); });
  }

  state_ = updates_.Init();
  auto addVersion = [&](int row, const char *label, const std::string &value, int id) {
    grid->addWidget(new QLabel(QString::fromLatin1(label), group), row, 2);
    auto *text = new QLabel(QString::fromStdString(value), group);
    text->setObjectName(QStringLiteral("text%1").arg(id));
    grid->addWidget(text, row, 3);
  };
  addVersion(0, "DLL Version", state_.libraryVersion, 1088);
  addVersion(1, "FX3 Version", state_.fx3Version, 1089);
  addVersion(2, "FPGA Version", state_.fpgaVersion, 1090);
  grid->setColumnMinimumWidth(2, 90);
  grid->setColumnStretch(3, 1);

  // FPGA B, FX3 B and Multi have no flag here and stay enabled.
  Button(UpdateButton::Fx3A)->setEnabled(state_.fx3A);
  Button(UpdateButton::FpgaA)->setEnabled(state_.fpgaA);
  Button(UpdateButton::Fx3C)->setEnabled(state_.fx3C);
  Button(UpdateButton::Fx3D)->setEnabled(state_.fx3D);
  Button(UpdateButton::FpgaC)->setEnabled(state_.fpgaC);
  Button(UpdateButton::FpgaD)->setEnabled(state_.fpgaD);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(group);
  setMinimumWidth(480);
}

void CUpdateDlg::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CUpdateDlg::Run(UpdateButton button) {
  // A true result closes the dialog with 0, the same code as a cancel, while Enter closes it with
  // 1; on false it stays open.
  if (updates_.Run(button)) done(0);
}

}  // namespace dru
