// The stop signals of a desktop session (SIGTERM at logout or from kill, SIGINT from a terminal,
// SIGHUP when the terminal goes) end a program through its normal close path, so that it releases
// what it shares with other processes as a user's close would.
#pragma once
#include <functional>

namespace plat {

// From now on the first SIGTERM, SIGINT or SIGHUP runs `close` on the thread of the application
// object (for example closing the main window), then ends its event loop. The same signal again
// ends the program at once. Call once, after the QCoreApplication exists.
void CloseOnTerminationSignals(std::function<void()> close);

// The same for a caller that ends its event loop itself: the first signal runs `onSignal` on the
// application's thread, and nothing more.
void WatchTerminationSignals(std::function<void()> onSignal);

}  // namespace plat
