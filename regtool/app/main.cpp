// ZORctl: the camera register tool. One dialog; the program ends when it closes.
#include <QApplication>
#include <QDir>

#include "app/qt_ports.h"
#include "app/zorctl_dlg.h"
#include "ctl/ctl_strings.h"
#include "ctl/zor_usb_control.h"
#include "platform/window_termination.h"
#include "startup/startup_sender.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(ctl::kAppName));
  QApplication::setWindowIcon(ZorCtlIcon());

  CZorUsb20Library library;
  CZorUsbControl board(library);
  CQtMessageBoxes messages;
  CQtFileChooser files;
  startup::SteadySleeper sleeper;
  CZORctlDlg dialog(board, messages, files, sleeper, QDir::currentPath().toStdString());
  messages.SetOwner(&dialog);
  files.SetOwner(&dialog);
  plat::CloseWindowOnTerminationSignals([&dialog] { return &dialog; });
  dialog.exec();
  return 0;
}
