// Parts of the window messages that the tests look at from inside; not for the programs.
#pragma once
#include <cstddef>
#include <string>

#include "platform/win_types.h"

namespace plat::detail {

// The half of FindWindow that looks for another process: a handle that posts over the socket of
// the window titled `title`, even when this process has such a window itself.
HWND ConnectWindowByTitle(const std::string &title);

// The socket a window titled `title` listens on; empty when no socket can carry that title.
std::string SocketPathForTitle(const std::string &title);

// Sends to `hwnd` that wait for its thread and have not been taken up yet.
std::size_t PendingSendCount(HWND hwnd);

}  // namespace plat::detail
