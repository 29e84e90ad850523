// The default message box port.
#include "common/message_box.h"

#include <atomic>
#include <cstdio>

namespace {

// Holds the process-wide message box port as an atomic pointer that is not owned, with a
// standard-error port to fall back on.
class StandardErrorBoxes final : public CMessageBoxPort {
public:
  void ShowExclamation(const std::string &text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

StandardErrorBoxes g_standardError;
std::atomic<CMessageBoxPort *> g_installed{nullptr};

}  // namespace

CMessageBoxPort &DefaultMessageBoxes() {
  // Loaded once, so the null test and the dereference see the same pointer.
  CMessageBoxPort *port = g_installed.load();
  return port != nullptr ? *port : g_standardError;
}

void SetDefaultMessageBoxes(CMessageBoxPort *port) { g_installed.store(port); }
