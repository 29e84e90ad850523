// A stop signal ends a Qt Widgets program as its user would close it, whatever box or dialog is
// open at the time.
//
// The boxes and dialogs open over the program are closed first, as Escape closes them (a question
// counts as answered No or Cancel), and so is every box that comes up on the way out; then the
// program's window is closed through its close box, which keeps what a close keeps. A window
// that refuses to close yet (for example while work it waits for is being stopped) is asked again
// until it closes.
#pragma once
#include <functional>

class QWidget;

namespace plat {

// From now on the first SIGTERM, SIGINT or SIGHUP closes the program as above; `window` answers
// the program's window (none yet while it is being built). The same signal again ends the
// program at once. Call once, after the QApplication exists.
void CloseWindowOnTerminationSignals(std::function<QWidget *()> window);

// The same close without a signal, for the program's own tests.
void CloseWindowAsOnTermination(std::function<QWidget *()> window);

}  // namespace plat
