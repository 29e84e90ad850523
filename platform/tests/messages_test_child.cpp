// Helper program of the window-message tests: finds a window of another process by its title and
// posts messages to it. Exit code 0 when every post was accepted, 3 without a window, 4 when a post
// was refused.
#include <cstdlib>
#include <string>

#include "platform/messages.h"

int main(int argc, char **argv) {
  if (argc != 5 || std::string(argv[1]) != "post") return 2;
  const std::string title = argv[2];
  const int count = std::atoi(argv[3]);
  const UINT msg = static_cast<UINT>(std::strtoul(argv[4], nullptr, 0));
  const HWND window = plat::FindWindow(title);
  if (window == nullptr) return 3;
  // Arguments that use all 64 bits, so that a narrowed or sign-mangled field shows.
  for (int i = 0; i < count; ++i) {
    if (!plat::PostMessage(window, msg, ~WPARAM{0} - static_cast<WPARAM>(i), -1 - static_cast<LPARAM>(i)))
      return 4;
  }
  return 0;
}
