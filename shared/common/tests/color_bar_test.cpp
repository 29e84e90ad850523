// The Color Bar readout texts and the raw dump.
#include "common/color_bar.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

namespace {

// Checks the decimal texts, the swatch's byte order and the dump's line layout by calling both
// functions directly with fixed values.
TEST(ColorBarReadout, ValuesAsDecimalTextsAndTheSwatchInColorRefOrder) {
  const ColorBarReadout readout = MakeColorBarReadout(65, 7, CRGB(255, 128, 1), CYUV(81, 90, 240));
  EXPECT_EQ(readout.mouse, "65,7");
  EXPECT_EQ(readout.r, "255");
  EXPECT_EQ(readout.g, "128");
  EXPECT_EQ(readout.b, "1");
  EXPECT_EQ(readout.y, "81");
  EXPECT_EQ(readout.u, "90");
  EXPECT_EQ(readout.v, "240");
  // Red 0xFF is the lowest byte, green 0x80 the middle, blue 0x01 the highest; three different
  // values reveal swapped channels.
  EXPECT_EQ(readout.swatch, 0x0180FFu);
  EXPECT_EQ(MakeColorBarReadout(0, 0, CRGB(0, 0, 0), CYUV(0, 128, 128)).swatch, 0u);
}

TEST(ColorBarReadout, DumpIsEightLinesOfEightUpperCaseBytes) {
  std::array<std::uint8_t, kColorBarDumpBytes> bytes{};
  // The 64 bytes run from 0xC0 to 0xFF without repeating, so a misplaced byte shows.
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0xC0});
  const std::string text = ColorBarDumpText(bytes);
  EXPECT_EQ(text.substr(0, 24), "C0,C1,C2,C3,C4,C5,C6,C7\n");
  EXPECT_EQ(text.substr(7 * 24), "F8,F9,FA,FB,FC,FD,FE,FF\n");
  EXPECT_EQ(text.size(), 8u * 24u);
  bytes.fill(0);
  // Index 9 is row 1, column 1; the value needs both a leading zero and an upper-case letter.
  bytes[9] = 0x0A;
  EXPECT_EQ(ColorBarDumpText(bytes).substr(24, 24), "00,0A,00,00,00,00,00,00\n");
}

}  // namespace
