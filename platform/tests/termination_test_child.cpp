// Helper program of the stop-signal tests: a Qt program that creates a mapping, says "ready" and
// runs until it is closed; its close says "closing", the end of its event loop "closed".
#include <QCoreApplication>
#include <cstdio>

#include "platform/shared_memory.h"
#include "platform/termination.h"

namespace {

void Say(const char *line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  QCoreApplication app(argc, argv);
  plat::NamedMapping mapping;
  if (mapping.Create(argv[1], 1 << 20) != plat::kErrorSuccess) return 3;
  plat::CloseOnTerminationSignals([] { Say("closing"); });
  Say("ready");
  const int result = app.exec();
  Say("closed");
  return result;
}
