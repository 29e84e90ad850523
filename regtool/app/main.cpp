// ZORctl: the camera register tool. One dialog; the program ends when it closes.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <cstdio>

#include "app/qt_ports.h"
#include "app/zorctl_dlg.h"
#include "ctl/ctl_strings.h"
#include "ctl/zor_usb_control.h"
#include "platform/runtime_dir.h"
#include "platform/window_termination.h"
#include "startup/startup_sender.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(ctl::kAppName));
  QApplication::setWindowIcon(ZorCtlIcon());
  if (const std::string problem = plat::PrepareUserRuntimeDir(); !problem.empty()) {
    // Without the folder nothing can be shared or locked: the program cannot run at all.
    std::fprintf(stderr, "%s: %s\n", ctl::kAppName, problem.c_str());
    if (QGuiApplication::platformName() != "offscreen")
      QMessageBox::critical(nullptr, QString::fromUtf8(ctl::kAppName), QString::fromStdString(problem));
    return 1;
  }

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
