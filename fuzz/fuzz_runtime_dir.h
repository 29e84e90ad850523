// A runtime folder of the fuzzing process's own (for the board library's shared section, locks and
// mappings), removed with everything in it when the process ends.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

inline void UseOwnRuntimeDir() {
  static char dir[] = "/tmp/zor-fuzz-XXXXXX";
  if (::mkdtemp(dir) == nullptr) std::abort();
  ::setenv("XDG_RUNTIME_DIR", dir, 1);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
}
