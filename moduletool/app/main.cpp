// DRUUpdater: the module-board tool. One dialog; the program ends when it closes.
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <cstdio>
#include <filesystem>

#include "app/dru_dlg.h"
#include "app/qt_ports.h"
#include "dru/dru_strings.h"
#include "platform/module.h"
#include "platform/runtime_dir.h"
#include "platform/window_termination.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  // The program's own name names its ini file and section, and picks the title.
  const std::string appName = std::filesystem::path(plat::ExecutablePath()).stem().string();
  QApplication::setApplicationName(QString::fromStdString(appName));
  QApplication::setWindowIcon(dru::DruUpdaterIcon());
  if (const std::string problem = plat::PrepareUserRuntimeDir(); !problem.empty()) {
    // Without the folder nothing can be shared or locked: the program cannot run at all.
    std::fprintf(stderr, "%s: %s\n", appName.c_str(), problem.c_str());
    if (QGuiApplication::platformName() != "offscreen")
      QMessageBox::critical(nullptr, QString::fromStdString(appName), QString::fromStdString(problem));
    return 1;
  }
  dru::SetLanguage(dru::LanguageForLocale(QLocale::system().name().toStdString()));

  const std::vector<std::string> arguments(argv + 1, argv + argc);
  dru::CZorUsbControl usb;
  dru::CQtMessagePort messages;
  dru::CQtFileChooser files;
  dru::CThreadWaiter waiter;
  startup::SteadySleeper sleeper;
  dru::CModuleTool tool(usb, {messages, files, waiter, sleeper}, appName, QDir::currentPath().toStdString(),
                        dru::IsDebugCommandLine(arguments));
  dru::CQtBoardChooser chooser;
  dru::CGetUSBVersion probe;
  dru::CZORctlDlg dialog(tool, chooser, probe);
  messages.SetOwner(&dialog);
  files.SetOwner(&dialog);
  plat::CloseWindowOnTerminationSignals([&dialog] { return &dialog; });
  dialog.exec();
  return 0;
}
