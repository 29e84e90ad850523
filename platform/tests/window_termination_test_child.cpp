// Helper program of the window stop-signal tests: a Widgets program whose window is either a
// dialog run by exec() ("dialog") or a main window under the application's loop ("frame").
// Once shown it opens a box, says "ready" from inside it, and opens a question when that box
// returns, as code under a box may; its close shows a box of its own before it says "saved"; the
// end of the program says "ended".
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "platform/window_termination.h"

namespace {

void Say(const char *line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

void OpenBoxes(QWidget *window) {
  QTimer::singleShot(0, [] { Say("ready"); });
  QMessageBox::warning(window, "test", "Invalid Slave Address!!");
  QMessageBox::question(window, "test", "Go on?", QMessageBox::Yes | QMessageBox::No);
}

template <class Base>
class Window : public Base {
protected:
  void closeEvent(QCloseEvent *event) override {
    QMessageBox::warning(this, "test", "Unexpected error during monitoring");
    Say("saved");
    Base::closeEvent(event);
  }
};

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  QApplication app(argc, argv);
  int result = 0;
  if (std::strcmp(argv[1], "dialog") == 0) {
    Window<QDialog> dialog;
    plat::CloseWindowOnTerminationSignals([&dialog] { return &dialog; });
    QTimer::singleShot(0, &dialog, [&dialog] { OpenBoxes(&dialog); });
    result = dialog.exec() == QDialog::Rejected ? 0 : 4;
  } else {
    Window<QMainWindow> frame;
    plat::CloseWindowOnTerminationSignals([&frame] { return &frame; });
    frame.show();
    QTimer::singleShot(0, &frame, [&frame] { OpenBoxes(&frame); });
    result = app.exec();
  }
  Say("ended");
  return result;
}
