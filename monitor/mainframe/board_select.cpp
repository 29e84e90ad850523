// The "Board Select" dialog.
#include "board_select.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

// Offers the boards of the latest enumeration in a drop-down list and passes the chosen row to the
// board layer. The constructor ends with a scan, so the list is filled before the dialog is shown,
// and the Scan button repeats the same two steps, enumerate and fill. A row of the list and a
// board index are the same number, so the list must be rebuilt after each enumeration.
std::vector<std::string> BoardSelectEntries(const CZorUsbControl &board) {
  std::vector<std::string> entries;
  for (int i = 0; i < board.GetBoardCount(); ++i) {
    char text[16];
    // The shift drops the lower 16 bits: an identifier of 0x00091234 gives "0009".
    std::snprintf(text, sizeof text, "%04x", board.GetBoardId(i) >> 16);
    entries.emplace_back(text);
  }
  return entries;
}

CBoardSelect::CBoardSelect(CZorUsbControl &board, CMessageBoxPort &boxes, QWidget *parent)
    : QDialog(parent), board_(board), boxes_(boxes), list_(new QComboBox(this)) {
  setWindowTitle("Board Select");
  list_->setObjectName("combo1047");
  list_->setMinimumWidth(120);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton *scan = buttons->addButton("Scan", QDialogButtonBox::ActionRole);
  scan->setObjectName("button3");
  connect(buttons, &QDialogButtonBox::accepted, this, &CBoardSelect::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(scan, &QPushButton::clicked, this, &CBoardSelect::Scan);

  auto *row = new QHBoxLayout;
  row->addWidget(new QLabel("Select", this));
  row->addWidget(list_, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  Scan();
}

void CBoardSelect::Scan() {
  board_.Enumerate();
  Fill();
}

void CBoardSelect::Fill() {
  list_->clear();
  const std::vector<std::string> entries = BoardSelectEntries(board_);
  if (entries.empty()) {
    // The drop-down list shows the text as its only entry.
    list_->addItem(kTextNoBoardEntry);
    list_->setEnabled(false);
    return;
  }
  list_->setEnabled(true);
  for (const std::string &entry : entries) list_->addItem(QString::fromStdString(entry));
  list_->setCurrentIndex(0);
}

void CBoardSelect::accept() {
  // The count is tested first because the "None" entry also sits at index 0 and would otherwise be
  // passed on as board 0.
  selected_ = board_.GetBoardCount() > 0 && board_.SelectBoard(list_->currentIndex());
  if (!selected_) boxes_.ShowExclamation(kTextNoBoardFound);
  QDialog::accept();
}
