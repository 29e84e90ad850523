// DRUUpdater's message boxes, open-file dialog, waits and board chooser on Qt.
#include "app/qt_ports.h"

#include <QFileDialog>
#include <QMessageBox>
#include <thread>

#include "app/sel_board_dlg.h"
#include "msgdialog/file_filter.h"
#include "msgdialog/message_text.h"

namespace dru {
namespace {

// Carries the tool's requests to Qt and brings the answers back. A message request becomes a modal
// box whose pressed button is mapped to an Answer, and a file or board request runs a dialog whose
// cancelling comes back as nullopt. Waits block the calling thread. The message box and the file
// dialog take their parent from a QPointer set through SetOwner, which reads as null before that
// call and again once the window is destroyed.
QMessageBox::Icon QtIcon(Icon icon) {
  switch (icon) {
    case Icon::Information:
      return QMessageBox::Information;
    case Icon::Error:
      return QMessageBox::Critical;
    case Icon::Question:
      return QMessageBox::Question;
    case Icon::Exclamation:
    case Icon::Default:
      break;
  }
  return QMessageBox::Warning;
}

}  // namespace

Answer CQtMessagePort::Show(const MessageRequest &request) {
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  if (request.buttons == Buttons::OkCancel) buttons = QMessageBox::Ok | QMessageBox::Cancel;
  if (request.buttons == Buttons::YesNo) buttons = QMessageBox::Yes | QMessageBox::No;
  QMessageBox box(QtIcon(EffectiveIcon(request)), QString::fromStdString(request.caption), QString(), buttons,
                  request.owned ? owner_.data() : nullptr);
  msgdialog::SetMessageText(box, request.text);
  switch (box.exec()) {
    case QMessageBox::Ok:
      return Answer::Ok;
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    // Cancel lands here with any other result. A Yes/No request has no Cancel button to report, so
    // it answers No.
    default:
      return request.buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
  }
}

std::optional<std::string> CQtFileChooser::ChooseFileToOpen(const std::string &title,
                                                            const std::string &filter,
                                                            const std::string &initialPath) {
  const QString path = QFileDialog::getOpenFileName(owner_.data(), QString::fromStdString(title),
                                                    QString::fromStdString(initialPath),
                                                    QString::fromStdString(QtFileFilter(filter)));
  // Qt reports a cancelled dialog as an empty path.
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

void CThreadWaiter::Wait(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

std::optional<int> CQtBoardChooser::Choose(const std::vector<std::string> &labels) {
  CSelBoardDlg chooser(labels);
  if (chooser.exec() != QDialog::Accepted) return std::nullopt;
  return chooser.Choice();
}

}  // namespace dru
