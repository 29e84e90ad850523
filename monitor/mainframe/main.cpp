// ZORMon: the live camera monitor.
#include <QApplication>
#include <QMessageBox>

#include "main_frame.h"
#include "platform/termination.h"
#include "zor_usb20_port.h"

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
  QApplication app(argc, argv);
  QApplication::setApplicationName("ZORMon");
  CQtMessageBoxes boxes;
  SetDefaultMessageBoxes(&boxes);
  CZorUsb20Library library;
  MainFramePorts ports;
  ports.library = &library;
  ports.boxes = &boxes;
  int result = 0;
  {
    CMainFrame frame(ports);
    plat::CloseOnTerminationSignals([&frame] { frame.close(); });
    frame.show();
    result = app.exec();
  }
  SetDefaultMessageBoxes(nullptr);
  return result;
}
