// Window-modal message boxes of the plug-in dialogs.
#include "plgframe/message_boxes.h"

#include <QMessageBox>

namespace plgframe {

void CDialogMessageBoxes::ShowExclamation(const std::string &text) {
  if (owner_.isNull()) return;
  auto *box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(caption_), QString::fromStdString(text),
                              QMessageBox::Ok, owner_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace plgframe
