// zorusbd: the user's board broker. Claims the real boards that the user's programs open and serves
// each to all of them over the board-socket protocol; ends a short while after its last client.
// The USB port starts it on demand; a second one finds the first running and leaves.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "broker.h"
#include "platform/process.h"
#include "platform/runtime_dir.h"
#include "platform/usb_port.h"
#include "platform/usb_socket_wire.h"

namespace {

constexpr const char *kUsage =
    "usage: zorusbd [--linger-ms N] [--foreground]\n"
    "Shares the capture boards of this user's programs; started by them when needed.\n"
    "  --linger-ms N   stay N ms after the last client leaves (default 3000)\n"
    "  --foreground    keep the terminal and the output (for a look at what it does)\n";

struct Options {
  long lingerMs = 3000;
  bool foreground = false;
  bool help = false;
};

bool Parse(int argc, char **argv, Options *options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options->help = true;
    } else if (arg == "--foreground") {
      options->foreground = true;
    } else if (arg == "--linger-ms" && i + 1 < argc) {
      char *end = nullptr;
      options->lingerMs = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || options->lingerMs < 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

// A broker runs apart from the program that started it: its own session (the terminal's signals
// to that program do not reach it), no inherited descriptors, no output into the starter's pipes.
void Detach() {
  ::setsid();
  ::close_range(3, ~0U, 0);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
  if (null > 2) ::close(null);
}

// The broker's lock, held for its whole life: one broker per user. -1 while another one serves.
int TakeLock(const std::string &socketPath) {
  const int dir = plat::UserRuntimeDirHandle();
  const int fd =
      dir < 0 ? -1 : ::openat(dir, "zorusbd.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  for (int attempt = 0;; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    // Held: by a broker that serves (leave it be), or by one on its way out (wait for it).
    if (const int probe = plat::usb::wire::Connect(socketPath); probe >= 0 || attempt == 200) {
      if (probe >= 0) ::close(probe);
      ::close(fd);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  if (!Parse(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!options.foreground) Detach();

  const sigset_t stops = plat::BlockStopSignals();  // taken below, before any thread starts

  const std::string problem = plat::PrepareUserRuntimeDir();
  const std::string socketPath = plat::usb::BrokerSocketPath();
  if (socketPath.empty()) {
    std::fprintf(stderr, "zorusbd: %s\n", problem.c_str());
    return 1;
  }
  const int lock = TakeLock(socketPath);
  if (lock < 0) {
    std::printf("zorusbd: already running at %s\n", socketPath.c_str());
    return 0;
  }

  plat::usb::Broker broker({plat::usb::MakeClaimingLibusbBackend(),
                            plat::usb::MakeSimulatorBackend(plat::usb::SimulatorFolder())});
  if (const plat::ErrorCode error = broker.Listen(socketPath); error != plat::kErrorSuccess) {
    std::fprintf(stderr, "zorusbd: cannot serve %s: %s\n", socketPath.c_str(), plat::ErrorName(error));
    return 1;
  }
  std::printf("zorusbd: serving at %s\n", socketPath.c_str());
  std::fflush(stdout);

  const auto linger = std::chrono::milliseconds(options.lingerMs);
  const timespec tick{0, 50 * 1000 * 1000};
  for (;;) {
    const int signal = sigtimedwait(&stops, nullptr, &tick);
    if (signal > 0 || broker.IdleTime() >= linger) break;
  }
  broker.Stop();  // the socket goes before the lock: the next broker finds neither in its way
  ::close(lock);
  std::printf("zorusbd: stopped\n");
  return 0;
}
