// Tests of the board kind table, the kind sets and the flash layout of each kind.
#include "dru/board_kind.h"

#include <gtest/gtest.h>

namespace dru {
namespace {

struct KindCase {
  char c0, c1;
  std::uint32_t variant;
  int kind;
};

// One or more cases per row of the kind table, in its order; pairs such as U/u in both cases.
constexpr KindCase kKindTable[] = {
    {'K', 'R', 0, 11},   {'K', 'b', 0, 24}, {'K', 'B', 0, 10}, {'K', 'r', 0, 10}, {'K', 'M', 0, 10},
    {'R', 'U', 0, 9},    {'S', 'u', 0, 9},  {'T', 'U', 0, 9},  {'R', 'O', 0, 21}, {'S', 'O', 0, 21},
    {'T', 'o', 0, 0},    {'R', 'H', 0, 23}, {'S', 'b', 0, 23}, {'T', 'H', 0, 23}, {'R', 'h', 0, 0},
    {'R', 'M', 0, 0},    {'S', 'W', 0, 0},  {'U', 'b', 0, 24}, {'U', 'U', 0, 15}, {'U', 'u', 0, 15},
    {'U', 'O', 0, 25},   {'U', 'o', 0, 16}, {'U', 'M', 0, 16}, {'U', 'W', 0, 16}, {'D', 'U', 0, 31},
    {'D', 'u', 0, 31},   {'D', 'M', 0, 32}, {'D', 'm', 0, 32}, {'D', 'O', 0, 27}, {'D', 'o', 0, 27},
    {'D', 'W', 0, 33},   {'D', 'b', 0, 33}, {'E', 'U', 0, 41}, {'E', 'u', 0, 41}, {'E', 'M', 0, 42},
    {'E', 'm', 0, 42},   {'E', 'O', 0, 28}, {'E', 'o', 0, 28}, {'E', 'W', 0, 43}, {'w', 'W', 1, 38},
    {'w', 'M', 1, 38},   {'w', 'W', 0, 39}, {'w', 'W', 2, 39}, {'X', 'H', 0, 9},  {'X', 'M', 0, 9},
    {'H', 'W', 0, 4},    {'O', 'W', 0, 4},  {'k', 'W', 0, 4},  {'H', 'U', 0, 1},  {'H', 'u', 0, 1},
    {'O', 'U', 0, 1},    {'O', 'V', 0, 1},  {'O', 'H', 0, 26}, {'O', 'M', 0, 20}, {'O', 'v', 0, 20},
    {'H', 'M', 0, 0},    {'W', 'M', 0, 0},  {'H', 'V', 0, 20}, {'H', 'H', 0, 20}, {'x', 'm', 0, 20},
    {'\0', '\0', 0, 20},
};

TEST(BoardKind, EveryRowOfTheTable) {
  for (const KindCase &c : kKindTable)
    EXPECT_EQ(BoardKindFromCode(c.c0, c.c1, c.variant), c.kind)
        << "code '" << c.c0 << c.c1 << "' variant " << c.variant;
}

TEST(BoardKind, KindSets) {
  const int large[] = {10, 11, 15, 16, 21, 22, 23, 24, 25, 27, 31, 32, 33, 38, 39};
  const int u[] = {10, 11, 15, 16, 23, 24};
  const int probe2[] = {20, 21, 22, 25, 27, 28};
  const int enabled[] = {0, 1, 4, 9, 23, 24, 26};
  auto in = [](int kind, const auto &set) {
    return std::find(std::begin(set), std::end(set), kind) != std::end(set);
  };
  for (int kind = 0; kind <= 45; ++kind) {
    EXPECT_EQ(IsLargeFlashKind(kind), in(kind, large)) << kind;
    EXPECT_EQ(HasUpdateLayoutU(kind), in(kind, u)) << kind;
    EXPECT_EQ(UsesUsbProbeVariant2(kind), in(kind, probe2)) << kind;
    EXPECT_EQ(KeepsBoardCommandsEnabled(kind), in(kind, enabled)) << kind;
  }
}

struct LayoutCase {
  int kind;
  const char *model;
  std::uint32_t flash, setting, init, fpga, fx3, maxFpga;
};

constexpr LayoutCase kLayouts[] = {
    {10, "KEX-03", 0x1000000, 0xFF0000, 0xFE0000, 0x340000, 0x2C0000, 0x280000},
    {24, "DRU-05CL", 0x1000000, 0xFF0000, 0xFE0000, 0x340000, 0x2C0000, 0x280000},
    {39, "x", 0x1000000, 0xFF0000, 0xFE0000, 0x340000, 0x2C0000, 0x280000},
    {9, "DRU-03U", 0x200000, 0x1F0000, 0x1E0000, 0x80000, 0x180000, 0x80000},
    {1, "DRU-03W", 0x200000, 0x1F0000, 0x1E0000, 0, 0x180000, 0x80000},
    {1, "DRU-03W-MIPI", 0x200000, 0x1F0000, 0x1E0000, 0, 0x180000, 0x80000},
    {9, "KEX-03 (HDMI-UVC)", 0x200000, 0x1F0000, 0x1E0000, 0x80000, 0x100000, 0x80000},
    {9, "DRU-03W[3]", 0x200000, 0x1F0000, 0x1E0000, 0x80000, 0x180000, 0x80000},
    {0, "DRU-03W", 0x200000, 0x1F0000, 0x1E0000, 0, 0x100000, 0x80000},
    {20, "TAQ-03", 0x200000, 0x1F0000, 0x1E0000, 0, 0x100000, 0x80000},
    {41, "x", 0x200000, 0x1F0000, 0x1E0000, 0, 0x100000, 0x80000},
};

TEST(FlashLayout, AddressesOfEachKind) {
  for (const LayoutCase &c : kLayouts) {
    const FlashLayout layout = LayoutFor(c.kind, c.model);
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.model);
    EXPECT_EQ(layout.flashSize, c.flash);
    EXPECT_EQ(layout.settingBlock, c.setting);
    EXPECT_EQ(layout.initData, c.init);
    EXPECT_EQ(layout.defaultFpga, c.fpga);
    EXPECT_EQ(layout.defaultFx3, c.fx3);
    EXPECT_EQ(layout.maxFpgaImage, c.maxFpga);
    EXPECT_EQ(layout.ImageAreaEnd(), c.init);
    // Every default image fits its region at the largest FPGA size; the board data ends the flash.
    EXPECT_TRUE(layout.FitsRegion(layout.defaultFpga, layout.maxFpgaImage));
    EXPECT_EQ(layout.RegionEnd(layout.settingBlock), layout.flashSize);
    EXPECT_EQ(layout.RegionEnd(layout.initData), layout.settingBlock);
    EXPECT_TRUE(std::is_sorted(layout.regionStarts.begin(), layout.regionStarts.end()));
  }
}

TEST(FlashLayout, UpdateButtonOffsetsStayInTheirRegions) {
  // Large layout: FPGA A to D and USB controller A to D of the update buttons, CrossLink areas 1 to 3.
  const FlashLayout large = LayoutFor(10, "KEX-03");
  for (std::uint32_t fpga : {0x000000u, 0x340000u, 0x600000u, 0x900000u})
    EXPECT_TRUE(large.FitsRegion(fpga, large.maxFpgaImage)) << std::hex << fpga;
  for (std::uint32_t fx3 : {0x300000u, 0x2C0000u, 0x8C0000u, 0xBC0000u}) {
    EXPECT_EQ(large.RegionEnd(fx3), fx3 + 0x40000) << std::hex << fx3;
  }
  // The CrossLink areas: an area image itself stays below 0x40000 bytes; the last area is followed by
  // the board's init data.
  EXPECT_EQ(large.RegionEnd(0xC00000), 0xC40000u);
  EXPECT_EQ(large.RegionEnd(0xC40000), 0xC80000u);
  EXPECT_EQ(large.RegionEnd(0xC80000), 0xFE0000u);
  EXPECT_FALSE(large.FitsRegion(0x2C0000, 0x40001));  // would run into the second USB controller image
  EXPECT_FALSE(large.FitsRegion(0x1000000, 1));

  // Large boards outside layout U update at the small boards' offsets, inside the updater region.
  const FlashLayout largeOther = LayoutFor(21, "DRU-06");
  EXPECT_EQ(largeOther.RegionEnd(0x000000), 0x080000u);
  EXPECT_EQ(largeOther.RegionEnd(0x080000), 0x100000u);
  EXPECT_EQ(largeOther.RegionEnd(0x100000), 0x180000u);
  EXPECT_EQ(largeOther.RegionEnd(0x180000), 0x2C0000u);
  EXPECT_EQ(largeOther.RegionEnd(0x2C0000), 0x300000u);
  EXPECT_EQ(largeOther.RegionEnd(0x340000), 0xC00000u);  // no FPGA image C or D on these boards
  EXPECT_TRUE(largeOther.FitsRegion(0x600000, 0x5C0000));

  const FlashLayout small = LayoutFor(9, "DRU-03U");
  EXPECT_TRUE(small.FitsRegion(0x080000, 0x80000));
  EXPECT_FALSE(small.FitsRegion(0x080000, 0x80001));
  EXPECT_EQ(small.RegionEnd(0x100000), 0x180000u);
  EXPECT_EQ(small.RegionEnd(0x180000), 0x1E0000u);
  EXPECT_FALSE(small.FitsRegion(0x1F0000, 0x10001));

  const FlashLayout withC = LayoutFor(26, "TAQ-03");
  EXPECT_EQ(withC.RegionEnd(0x100000), 0x140000u);
  EXPECT_EQ(withC.RegionEnd(0x140000), 0x160000u);
  EXPECT_TRUE(withC.FitsRegion(0x160000, withC.maxFpgaImage));
}

}  // namespace
}  // namespace dru
