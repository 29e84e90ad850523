// Helper of broker_monitor_bench: a broker process whose board lives inside it, as a real board
// lives in zorusbd (the board's reads land straight in the client's shared buffer). Serves on the
// broker socket of XDG_RUNTIME_DIR, prints the board's device path and identifier, and stops at
// SIGTERM.  Usage: broker_bench_board RATE
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "broker.h"
#include "platform/process.h"
#include "zorsim/inprocess.h"

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  const sigset_t stops = plat::BlockStopSignals();
  zorsim::BoardProfile profile = *zorsim::FindProfile("parallel2");
  profile.width = 1920;
  profile.height = 1080;
  profile.frameRate = std::atof(argv[1]);
  auto sim = std::make_shared<zorsim::InProcessBackend>();
  sim->Add(profile)->SetJournalCapacity(16);
  std::vector<plat::usb::DeviceInterface> members;
  sim->List(plat::usb::kSecondInterfaceClass, &members);
  plat::usb::Broker broker({sim});
  if (members.empty() || broker.Listen(plat::usb::BrokerSocketPath()) != plat::kErrorSuccess) return 1;
  std::printf("%s\t%s\n", members[0].devicePath.c_str(), members[0].instanceId.c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stops, &signal);
  return 0;
}
