// Fuzzes the frame list reader (".frmt").
#include <cstdint>

#include "formats/frame_index.h"

// Parses the input as list text; lines of an accepted list must be non-empty and free of CR and
// LF.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  auto lines = FrameIndexFile::ParseLines({data, size}, 64);
  if (lines) {
    for (const auto &line : *lines) {
      if (line.empty() || line.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    }
  }
  return 0;
}
