// zorsim: serves simulated capture boards to the suite's programs until SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "options.h"
#include "platform/process.h"
#include "platform/runtime_dir.h"
#include "platform/usb_port.h"
#include "zorsim/server.h"

// Parses the options and then takes one of three roads: print the help, send one control command
// to a running server, or serve boards itself. Serving builds each board, injects its faults
// before its socket opens, and then sleeps until a stop signal arrives. The exit code is 2 for bad
// options and 1 for a refused command or a board that cannot be served.
int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  std::optional<zorsim::Options> options = zorsim::ParseOptions(args, &error);
  if (!options) {
    std::fprintf(stderr, "zorsim: %s\n%s", error.c_str(), zorsim::Usage());
    return 2;
  }
  if (options->help) {
    std::fputs(zorsim::Usage(), stdout);
    return 0;
  }
  if (!options->controlSocket.empty()) {
    std::string reply;
    plat::ErrorCode r = zorsim::SendControl(options->controlSocket, options->controlCommand, &reply);
    std::fputs(reply.c_str(), stdout);
    if (!reply.empty() && reply.back() != '\n') std::fputc('\n', stdout);
    return r == plat::kErrorSuccess ? 0 : 1;
  }

  // New threads inherit the blocked mask, so a stop signal stays pending until sigwait takes it,
  // even one that arrives while boards are still being set up.
  const sigset_t stops = plat::BlockStopSignals();  // taken below, before any thread starts

  const std::string problem = plat::PrepareUserRuntimeDir();
  const std::string folder = options->folder.empty() ? plat::usb::SimulatorFolder() : options->folder;
  // A problem with the runtime folder is reported just when no folder results; with a folder given
  // in the options, serving goes on.
  if (folder.empty()) {
    std::fprintf(stderr, "zorsim: %s\n", problem.c_str());
    return 1;
  }
  zorsim::SocketServer server(folder);
  for (const zorsim::BoardOptions &b : options->boards) {
    auto board = std::make_shared<zorsim::Board>(b.profile);
    board->SetStrict(b.strict);
    for (const zorsim::Fault &f : b.faults) board->Inject(f);
    plat::ErrorCode r = server.Serve(board, b.name);
    if (r != plat::kErrorSuccess) {
      std::fprintf(stderr, "zorsim: cannot serve %s: %s\n", server.SocketPath(b.name).c_str(),
                   plat::ErrorName(r));
      return 1;
    }
    std::printf("zorsim: %s (%s, class %d, VID_%04X&PID_%04X, %ux%u @ %.2f) at %s\n", b.name.c_str(),
                b.profile.model.c_str(), b.profile.interfaceClass, b.profile.vendorId, b.profile.productId,
                b.profile.width, b.profile.height, b.profile.frameRate, server.SocketPath(b.name).c_str());
  }
  // Output to a pipe or file is buffered, so without this the board lines could stay unseen until
  // the stop.
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stops, &signal);
  server.Stop();
  std::printf("zorsim: stopped\n");
  return 0;
}
