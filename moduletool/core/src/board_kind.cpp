// DRU board kinds and flash layouts.
#include "dru/board_kind.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace dru {
namespace {

bool Either(char c, char upper) { return c == upper || c == std::tolower(static_cast<unsigned char>(upper)); }

bool In(int kind, std::initializer_list<int> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Region starts: only addresses where an image, area or data block of the board begins, so that a
// write stops short of destroying the next one. Large boards of the update layout U: USB controller
// images B and A, FPGA images B, C (with USB controller image C after it) and D (with D after it),
// the three CrossLink areas, then the board's init data and setting block.
constexpr std::array<std::uint32_t, 12> kLargeRegionsU = {0x2C0000, 0x300000, 0x340000, 0x600000,
                                                          0x8C0000, 0x900000, 0xBC0000, 0xC00000,
                                                          0xC40000, 0xC80000, 0xFE0000, 0xFF0000};
// Other large boards: their update buttons use the 2 MiB offsets (FPGA B, USB controller A and B)
// inside the updater region, then the combined image's regions, the CrossLink areas and the data.
constexpr std::array<std::uint32_t, 11> kLargeRegionsOther = {0x080000, 0x100000, 0x180000, 0x2C0000,
                                                              0x300000, 0x340000, 0xC00000, 0xC40000,
                                                              0xC80000, 0xFE0000, 0xFF0000};
// The 2 MiB layout: FPGA images A and B, USB controller images A and B, init data, setting block.
constexpr std::array<std::uint32_t, 5> kSmallRegions = {0x080000, 0x100000, 0x180000, 0x1E0000, 0x1F0000};
// Kinds 20 and 26 keep a shorter USB controller image B and an FPGA image C behind it.
constexpr std::array<std::uint32_t, 6> kSmallRegionsWithC = {0x080000, 0x100000, 0x140000,
                                                             0x160000, 0x1E0000, 0x1F0000};

}  // namespace

int BoardKindFromCode(char c0, char c1, std::uint32_t variantRegister) {
  switch (c0) {
    case 'K':
      if (c1 == 'R') return 11;
      if (c1 == 'b') return 24;
      return 10;
    case 'R':
    case 'S':
    case 'T':
      if (Either(c1, 'U')) return 9;
      if (c1 == 'O') return 21;
      if (c1 == 'H' || c1 == 'b') return 23;
      return 0;
    case 'U':
      if (c1 == 'b') return 24;
      if (Either(c1, 'U')) return 15;
      if (c1 == 'O') return 25;
      return 16;
    case 'D':
      if (Either(c1, 'U')) return 31;
      if (Either(c1, 'M')) return 32;
      if (Either(c1, 'O')) return 27;
      return 33;
    case 'E':
      if (Either(c1, 'U')) return 41;
      if (Either(c1, 'M')) return 42;
      if (Either(c1, 'O')) return 28;
      return 43;
    case 'w':
      return variantRegister == 1 ? 38 : 39;
    case 'X':
      return 9;
    default:
      break;
  }
  if (c1 == 'W') return 4;
  if (Either(c1, 'U')) return 1;
  if (c0 == 'O') {
    if (c1 == 'V') return 1;
    if (c1 == 'H') return 26;
    return 20;
  }
  return c1 == 'M' ? 0 : 20;
}

bool IsLargeFlashKind(int kind) {
  return In(kind, {10, 11, 15, 16, 21, 22, 23, 24, 25, 27, 31, 32, 33, 38, 39});
}

bool HasUpdateLayoutU(int kind) { return In(kind, {10, 11, 15, 16, 23, 24}); }

bool UsesUsbProbeVariant2(int kind) { return In(kind, {20, 21, 22, 25, 27, 28}); }

bool KeepsBoardCommandsEnabled(int kind) { return In(kind, {0, 1, 4, 9, 23, 24, 26}); }

std::uint32_t FlashLayout::RegionEnd(std::uint32_t address) const {
  const auto next = std::upper_bound(regionStarts.begin(), regionStarts.end(), address);
  return next == regionStarts.end() ? flashSize : *next;
}

bool FlashLayout::FitsRegion(std::uint32_t address, std::uint64_t length) const {
  return address < flashSize && address + length <= RegionEnd(address);
}

FlashLayout LayoutFor(int kind, std::string_view model) {
  FlashLayout layout;
  if (IsLargeFlashKind(kind)) {
    layout.flashSize = 0x1000000;
    layout.settingBlock = 0xFF0000;
    layout.initData = 0xFE0000;
    layout.defaultFpga = kFpgaRegion;
    layout.defaultFx3 = kFx3Region;
    layout.maxFpgaImage = 0x280000;
    if (HasUpdateLayoutU(kind))
      layout.regionStarts = kLargeRegionsU;
    else
      layout.regionStarts = kLargeRegionsOther;
    return layout;
  }
  const bool kind1or9 = kind == 1 || kind == 9;
  layout.flashSize = 0x200000;
  layout.settingBlock = 0x1F0000;
  layout.initData = 0x1E0000;
  layout.defaultFpga = kind1or9 && model != "DRU-03W" && model != "DRU-03W-MIPI" ? 0x80000 : 0;
  layout.defaultFx3 = kind1or9 && model != "KEX-03 (HDMI-UVC)" ? 0x180000 : 0x100000;
  layout.maxFpgaImage = 0x80000;
  if (kind == 20 || kind == 26)
    layout.regionStarts = kSmallRegionsWithC;
  else
    layout.regionStarts = kSmallRegions;
  return layout;
}

}  // namespace dru
