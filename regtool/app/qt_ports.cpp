// ZORctl's message boxes and open-file dialog on Qt.
#include "app/qt_ports.h"

#include <QFileDialog>
#include <QMessageBox>

#include "ctl/ctl_strings.h"
#include "msgdialog/message_text.h"

// Shows the panel's messages and file choice as modal Qt dialogs over the owner. The owner is held
// in a QPointer, so once it is destroyed they open without a parent.
void CQtMessageBoxes::ShowExclamation(const std::string &text) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(ctl::kAppName), QString(), QMessageBox::Ok,
                  owner_.data());
  msgdialog::SetMessageText(box, text);
  box.exec();
}

std::optional<std::string> CQtFileChooser::ChooseFileToOpen(const std::string &title,
                                                            const std::string &filter) {
  const QString path = QFileDialog::getOpenFileName(owner_.data(), QString::fromStdString(title), QString(),
                                                    QString::fromStdString(QtFileFilter(filter)));
  // Qt returns an empty path on Cancel; callers get nullopt instead of an empty name.
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}
