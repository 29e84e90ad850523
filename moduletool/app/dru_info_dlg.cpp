// DRU Info.
#include "app/dru_info_dlg.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace dru {

// Shows a text about the board and renews it on a repeating timer for as long as the dialog
// exists. Each tick asks the info object for the whole text and replaces what is shown, so nothing
// piles up. The timer is a child of the dialog, so its ticks end with it.
CDRUInfoDlg::CDRUInfoDlg(CZorUsbControl &usb, QWidget *parent)
    : QDialog(parent), info_(usb), text_(new QPlainTextEdit(this)), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("dialog138"));
  setWindowTitle(QStringLiteral("DRU Info"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  text_->setObjectName(QStringLiteral("edit1112"));
  text_->setReadOnly(true);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  resize(340, 520);
  connect(timer_, &QTimer::timeout, this, &CDRUInfoDlg::Tick);
  timer_->start(CDruInfo::kPeriodMs);
  // The first reading at once rather than after a blank second.
  Tick();
}

void CDRUInfoDlg::Tick() {
  QString text = QString::fromStdString(info_.Tick());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text_->setPlainText(text);
}

}  // namespace dru
