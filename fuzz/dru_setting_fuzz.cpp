// Fuzzes the unpacking of a board setting block: any block loads, and a packed block reloads unchanged.
#include <cstdlib>
#include <cstring>

#include "dru/dru_setting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  dru::CDruSetting setting;
  if (setting.FromRom(data, size) != 0) return 0;
  std::uint8_t packed[dru::CDruSetting::kBlockSize];
  std::uint8_t again[dru::CDruSetting::kBlockSize];
  setting.ToRom(packed, sizeof packed);
  dru::CDruSetting reloaded;
  reloaded.FromRom(packed, sizeof packed);
  reloaded.ToRom(again, sizeof again);
  if (std::memcmp(packed, again, sizeof packed) != 0) std::abort();
  return 0;
}
