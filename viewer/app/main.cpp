// ZORView: the recording viewer.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <sys/stat.h>

#include "main_frame.h"
#include "platform/instance_lock.h"
#include "platform/runtime_dir.h"
#include "platform/window_termination.h"
#include "recent_files.h"
#include "viewer_texts.h"

namespace {

// A box with an OK button and the exclamation icon, over the viewer's window.
class CQtMessageBoxes final : public CMessageBoxPort {
public:
  void ShowExclamation(const std::string &text) override {
    QWidget *parent = QApplication::activeWindow() != nullptr ? QApplication::activeWindow() : owner;
    QMessageBox::warning(parent, zorview::kAppName, QString::fromStdString(text));
  }
  QWidget *owner = nullptr;
};

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(zorview::kAppName);
  if (const std::string problem = plat::PrepareUserRuntimeDir(); !problem.empty()) {
    // Without the folder nothing can be shared or locked: the program cannot run at all.
    std::fprintf(stderr, "%s: %s\n", zorview::kAppName, problem.c_str());
    if (QGuiApplication::platformName() != "offscreen")
      QMessageBox::critical(nullptr, QString::fromUtf8(zorview::kAppName), QString::fromStdString(problem));
    return 1;
  }

  // A second start raises the running viewer and ends without a window of its own.
  plat::InstanceLock instance;
  if (!instance.Acquire(zorview::kAppName)) {
    if (HWND running = plat::FindWindow(zorview::kAppName); running != nullptr)
      plat::PostMessage(running, zorview::WM_ZORVIEW_ACTIVATE, 0, 0);
    return 0;
  }

  // A file named on the command line becomes the document, which reads nothing: it is only listed
  // among the recent files. One that cannot be opened ends the program.
  if (argc > 1) {
    struct stat st {};
    if (::stat(argv[1], &st) != 0 || !S_ISREG(st.st_mode)) {
      std::fprintf(stderr, "ZORView: cannot open %s\n", argv[1]);
      return 1;
    }
    zorview::CRecentFileList(zorview::RecentFilesPath()).Add(argv[1]);
  }

  CQtMessageBoxes boxes;
  SetDefaultMessageBoxes(&boxes);
  int result = 0;
  {
    zorview::ViewerPorts ports;
    ports.boxes = &boxes;
    zorview::CMainFrame frame(ports);
    boxes.owner = &frame;
    plat::CloseWindowOnTerminationSignals([&frame]() -> QWidget * { return &frame; });
    frame.show();
    result = app.exec();
  }
  SetDefaultMessageBoxes(nullptr);
  return result;
}
