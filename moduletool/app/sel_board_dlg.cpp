// The board chooser of DRUUpdater's start-up.
#include "app/sel_board_dlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace dru {

// Fills a drop-down list from the labels found, within the limits on their count and length, and
// lets OK record the selected position. The caller reads Choice only after exec has returned
// Accepted.
CSelBoardDlg::CSelBoardDlg(const std::vector<std::string> &labels, QWidget *parent)
    : QDialog(parent), list_(new QComboBox(this)) {
  setObjectName(QStringLiteral("dialog140"));
  setWindowTitle(QStringLiteral("Select Board"));
  list_->setObjectName(QStringLiteral("combo1111"));
  for (std::size_t i = 0; i < labels.size() && i < kMaxLabels; ++i) {
    // A label of 200 bytes keeps its first 127.
    QString label = QString::fromStdString(labels[i].substr(0, kLabelSize - 1));
    list_->addItem(label);
  }
  list_->setCurrentIndex(0);
  list_->setMinimumContentsLength(28);
  list_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

  auto *ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("button1"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CSelBoardDlg::accept);

  auto *layout = new QHBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addWidget(ok);
}

void CSelBoardDlg::accept() {
  // Stored before the base call ends the dialog; an empty list gives -1.
  choice_ = list_->currentIndex();
  QDialog::accept();
}

}  // namespace dru
