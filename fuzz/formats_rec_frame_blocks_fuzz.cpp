// Fuzzes the two-bank frame recording walk; bank 1 starts where the first input byte says.
#include <cstdint>

#include "formats/rec_frame_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint64_t bank1 = std::uint64_t{data[0]} * 64;
  const std::uint64_t recorded = std::uint64_t{data[1]} * 64;
  const std::span<const std::uint8_t> buffer(data + 2, size - 2);
  TwoBankFrameWalker walker(buffer, recorded, bank1);
  std::size_t frames = 0;
  while (auto frame = walker.Next()) {
    if (frame->data.data() + frame->data.size() > buffer.data() + buffer.size()) __builtin_trap();
    if (++frames > buffer.size()) __builtin_trap();  // every frame takes at least 65 bytes
  }
  return 0;
}
