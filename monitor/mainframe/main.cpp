// ZORMon: the live camera monitor.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "platform/module.h"
#include "platform/runtime_dir.h"
#include "platform/window_termination.h"
#include "zor_usb20_port.h"
#include "zormon_app.h"

namespace {

// A box with an OK button and the exclamation icon.
class CQtMessageBoxes final : public CMessageBoxPort {
public:
  void ShowExclamation(const std::string &text) override {
    QMessageBox::warning(QApplication::activeWindow(), "ZORMon", QString::fromStdString(text));
  }
};

}  // namespace

int main(int argc, char **argv) {
  // The debug log first: it is switched on by "Debug.txt" beside the program.
  CDebugLog debugLog(plat::ExecutablePath());
  QApplication app(argc, argv);
  QApplication::setApplicationName("ZORMon");
  if (const std::string problem = plat::PrepareUserRuntimeDir(); !problem.empty()) {
    // Without the folder nothing can be shared or locked: the program cannot run at all.
    std::fprintf(stderr, "%s: %s\n", "ZORMon", problem.c_str());
    if (QGuiApplication::platformName() != "offscreen")
      QMessageBox::critical(nullptr, QString::fromUtf8("ZORMon"), QString::fromStdString(problem));
    return 1;
  }
  CQtMessageBoxes boxes;
  SetDefaultMessageBoxes(&boxes);
  CZorUsb20Library library;
  MainFramePorts ports;
  ports.library = &library;
  ports.boxes = &boxes;
  int result = 0;
  {
    CZORMonApp zormon(debugLog, ports);
    if (!zormon.InitInstance()) return 1;
    plat::CloseWindowOnTerminationSignals([&zormon]() -> QWidget * { return zormon.MainFrame(); });
    result = app.exec();
    zormon.ExitInstance();
  }
  SetDefaultMessageBoxes(nullptr);
  return result;
}
