// Helper program for the multi-process platform tests: does one thing, reports on stdout.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/module.h"
#include "platform/shared_memory.h"
#include "platform/shared_section.h"

namespace {

void Say(const std::string &line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

const char *ResultName(plat::SharedMutex::LockResult r) {
  switch (r) {
    case plat::SharedMutex::LockResult::Acquired:
      return "acquired";
    case plat::SharedMutex::LockResult::Abandoned:
      return "abandoned";
    case plat::SharedMutex::LockResult::TimedOut:
      return "timeout";
    default:
      return "failed";
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];

  if (mode == "hold-mutex" && argc == 3) {  // lock and keep it until killed
    plat::NamedMutex m;
    if (m.Open(argv[2]) != plat::kErrorSuccess) return 3;
    Say(ResultName(m.Lock()));
    for (;;) ::pause();
  }
  if (mode == "lock-mutex" && argc == 3) {  // try once, report, release
    plat::NamedMutex m;
    if (m.Open(argv[2]) != plat::kErrorSuccess) return 3;
    Say("locking");
    const auto r = m.Lock(std::chrono::milliseconds(30000));
    Say(ResultName(r));
    if (r == plat::SharedMutex::LockResult::Acquired || r == plat::SharedMutex::LockResult::Abandoned)
      m.Unlock();
    return 0;
  }
  if (mode == "section" && argc == 4) {  // attach, report, store a byte, stay until stdin closes
    plat::SharedSection s;
    if (s.Attach(argv[2], 4096) != plat::kErrorSuccess) return 3;
    auto *bytes = static_cast<unsigned char *>(s.Data());
    Say(std::string(s.WasFirst() ? "first " : "joined ") + std::to_string(bytes[0]));
    bytes[0] = static_cast<unsigned char>(std::atoi(argv[3]));
    Say("stored");
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
  }
  if (mode == "create-mapping" && argc == 4) {  // create a mapping and keep it until killed
    plat::NamedMapping m;
    if (m.Create(argv[2], static_cast<size_t>(std::atol(argv[3]))) != plat::kErrorSuccess) return 3;
    Say(m.AlreadyExisted() ? "existed" : "created");
    for (;;) ::pause();
  }
  if (mode == "version") {
    Say(plat::ProductVersion());
    return 0;
  }
  if (mode == "version-when-asked") {  // the version once standard input closes
    Say("ready");
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    Say(plat::ProductVersion());
    return 0;
  }
  if (mode == "args") {  // echo every argument on a line of its own
    for (int i = 2; i < argc; ++i) Say(argv[i]);
    return 0;
  }
  return 2;
}
