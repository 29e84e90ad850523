// Closing a Widgets program from outside: a timer of the application's thread closes what is in
// the way, again and again, because boxes stacked in nested event loops unwind one at a time and
// the code under them may open the next.
#include "platform/window_termination.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "platform/termination.h"

namespace plat {
namespace {

// Short against a person's patience, long against the cost of a look at the top-level widgets.
constexpr int kStepMilliseconds = 20;

class WindowCloser : public QObject {
public:
  WindowCloser(std::function<QWidget *()> window, QObject *parent)
      : QObject(parent), window_(std::move(window)) {
    timer_.setInterval(kStepMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
    timer_.start();
  }

  void Step() {
    if (!window_ && seen_ == nullptr) {
      // The window is gone: the program is ending, or a test is over.
      timer_.stop();
      deleteLater();
      return;
    }
    QWidget *window = Window();
    const bool blocked = CloseWhatIsInTheWay(window);
    // A box of the window's own close path runs in a nested loop of that close: it is closed
    // above, and the close goes on when it returns.
    if (blocked || closing_ || window == nullptr || !window->isVisible()) {
      if (!closing_ && !blocked && window != nullptr) QCoreApplication::quit();
      return;
    }
    closing_ = true;
    QPointer<QWidget> guard(window);
    QPointer<WindowCloser> self(this);
    window->close();
    if (self == nullptr) return;  // the window went during its close, and took this with it
    closing_ = false;
    if (guard == nullptr || !guard->isVisible()) QCoreApplication::quit();
  }

private:
  QWidget *Window() {
    if (window_) {
      if (QWidget *window = window_()) {
        window_ = nullptr;
        seen_ = window;
      }
    }
    return seen_;
  }

  // Closes open menus and every modal dialog other than `window`; true while one is still shown.
  static bool CloseWhatIsInTheWay(QWidget *window) {
    while (QWidget *popup = QApplication::activePopupWidget()) {
      if (!popup->close()) break;
    }
    // A dialog's end may take others with it: each is looked at only while it still exists.
    std::vector<QPointer<QDialog>> dialogs;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
      if (auto *dialog = qobject_cast<QDialog *>(widget); dialog != nullptr && dialog != window)
        dialogs.emplace_back(dialog);
    }
    bool blocked = false;
    for (const QPointer<QDialog> &dialog : dialogs) {
      if (dialog == nullptr || !dialog->isVisible() || !dialog->isModal()) continue;
      dialog->reject();
      if (dialog != nullptr && dialog->isVisible()) blocked = true;
    }
    return blocked;
  }

  std::function<QWidget *()> window_;  // asked until it answers a window
  QPointer<QWidget> seen_;
  QTimer timer_;
  bool closing_ = false;
};

}  // namespace

void CloseWindowAsOnTermination(std::function<QWidget *()> window) {
  auto *closer = new WindowCloser(std::move(window), QCoreApplication::instance());
  closer->Step();
}

void CloseWindowOnTerminationSignals(std::function<QWidget *()> window) {
  WatchTerminationSignals([window = std::move(window)] { CloseWindowAsOnTermination(window); });
}

}  // namespace plat
