// Tests of the lookup tables and the pixel value classes CRGB and CYUV.
#include "pix/pixel.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "pix/pixel_tables.h"

namespace {

// The table is held by reference, so a row checks the library's own table rather than a copy of
// it.
struct TableCase {
  const char *name;
  const pixtab::Table &table;
  int at0, at128, at255;
};

TEST(PixelTables, EntriesAtTheEndsAndTheMiddle) {
  // The four T tables are centred on index 128, so they give 0 there and change sign across it:
  // Tvr[0] is 1.402 x -128 = -179.456, cut to -179. The others start from 0 at index 0.
  const TableCase cases[] = {
      {"Tvr", pixtab::Tvr, -179, 0, 178}, {"Tug", pixtab::Tug, 44, 0, -43}, {"Tvg", pixtab::Tvg, 91, 0, -90},
      {"Tub", pixtab::Tub, -226, 0, 225}, {"Yr", pixtab::Yr, 0, 38, 76},    {"Yg", pixtab::Yg, 0, 75, 149},
      {"Yb", pixtab::Yb, 0, 14, 29},      {"Ur", pixtab::Ur, 0, -21, -43},  {"Ug", pixtab::Ug, 0, -42, -84},
      {"UbVr", pixtab::UbVr, 0, 64, 127}, {"Vg", pixtab::Vg, 0, -53, -106}, {"Vb", pixtab::Vb, 0, -10, -20},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.table[0], c.at0);
    EXPECT_EQ(c.table[128], c.at128);
    EXPECT_EQ(c.table[255], c.at255);
  }
}

TEST(PixelTables, TruncateTowardZeroOnBothSides) {
  // 1.402 x -1 = -1.402 truncates to -1, not -2; 1.402 x 1 = 1.402 to 1.
  EXPECT_EQ(pixtab::Tvr[127], -1);
  EXPECT_EQ(pixtab::Tvr[129], 1);
  EXPECT_EQ(pixtab::UbVr[255], 127);  // 127.5
}

// A set display flag sends the row through YuvToRgbBytes, a clear one through YuvToRgb.
struct YuvCase {
  int y, u, v;
  bool display;
  int r, g, b;
};

TEST(CRGB, YuvToRgbWorkedValues) {
  // Row (128, 0, 255) adds table entries to Y: R = 128 + 178 = 306, clamped to 255; G = 128 + 44 -
  // 90 = 82; B = 128 - 226 = -98, clamped to 0.
  const YuvCase cases[] = {
      {0, 128, 128, false, 0, 0, 0},
      {0, 128, 128, true, 19, 19, 19},
      {240, 128, 128, true, 255, 255, 255},
      {128, 0, 255, false, 255, 82, 0},
      // G = 255 + 44 - 90: the sum leaves the range on the way and is clamped only at the end.
      {255, 0, 255, false, 255, 209, 29},
      {0, 255, 0, false, 0, 48, 225},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "," << c.u << "," << c.v << (c.display ? " display" : ""));
    CRGB rgb;
    if (c.display) {
      // No display row expects 1, so an output left unwritten fails the comparison.
      std::uint8_t r = 1, g = 1, b = 1;
      rgb.YuvToRgbBytes(c.y, c.u, c.v, r, g, b);
      EXPECT_EQ((CRGB{r, g, b}), (CRGB{c.r, c.g, c.b}));
    } else {
      rgb.YuvToRgb(c.y, c.u, c.v);
    }
    // Checked on both paths: YuvToRgbBytes must fill the object as well as its output bytes.
    EXPECT_EQ(rgb, (CRGB{c.r, c.g, c.b}));
  }
}

TEST(CRGB, Rgb565UnpackByFormatCode) {
  struct Case {
    std::uint8_t a, b;
    int code;
    int r, g, bl;
  };
  // Codes 2, 4 and 6 take the first byte as the high one: 0xABCD splits into 21, 30, 13, hence
  // 168, 120, 104. Code 4 swaps red and blue; code 6 sets the freed low bits, 168 + 7 = 175. The
  // rest read 0xCDAB, with code 3 swapping red and blue.
  const Case cases[] = {
      {0xF8, 0x00, 2, 248, 0, 0},     {0xF8, 0x00, 1, 0, 28, 192},    {0xAB, 0xCD, 2, 168, 120, 104},
      {0xAB, 0xCD, 4, 104, 120, 168}, {0xAB, 0xCD, 6, 175, 123, 111}, {0xAB, 0xCD, 3, 88, 180, 200},
      {0xAB, 0xCD, 1, 200, 180, 88},  {0xAB, 0xCD, 0, 200, 180, 88},  {0xAB, 0xCD, 5, 200, 180, 88},
      {0xAB, 0xCD, 7, 200, 180, 88},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " bytes " << int(c.a) << "," << int(c.b));
    CRGB rgb;
    rgb.Rgb565Unpack(c.a, c.b, c.code);
    EXPECT_EQ(rgb, (CRGB{c.r, c.g, c.bl}));
  }
  EXPECT_EQ((CRGB{std::uint8_t{0xAB}, std::uint8_t{0xCD}}), (CRGB{168, 120, 104}));  // high byte first
}

TEST(CRGB, ConstructorsFromFractions) {
  // Fractions are scaled by 255 and truncated: 127.5 gives 127.
  EXPECT_EQ((CRGB{0.5, 1.0, 0.0}), (CRGB{127, 255, 0}));
  EXPECT_EQ((CRGB{0.5f, 0.999f, 0.1f}), (CRGB{127, 254, 25}));
  EXPECT_EQ(CRGB{}, (CRGB{0, 0, 0}));
}

TEST(CYUV, FromRgbWorkedValues) {
  struct Case {
    int r, g, b;
    int y, u, v;
  };
  // For red, U = -43 + 128 = 85 and V = 127 + 128 = 255.
  const Case cases[] = {
      {255, 255, 255, 254, 128, 129},  // the truncated tables do not reach 255 for white
      {255, 0, 0, 76, 85, 255},
      {0, 0, 0, 0, 128, 128},
      {0, 0, 255, 29, 255, 108},  // U = 127 + 128 clamps to 255
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    const CYUV yuv{CRGB{c.r, c.g, c.b}};
    EXPECT_EQ(yuv.Y, c.y);
    EXPECT_EQ(yuv.U, c.u);
    EXPECT_EQ(yuv.V, c.v);
    // The source colour must survive the conversion unchanged.
    EXPECT_EQ(yuv.R, c.r);
    EXPECT_EQ(yuv.G, c.g);
    EXPECT_EQ(yuv.B, c.b);
  }
}

TEST(CYUV, OtherConstructorsAndToRgb) {
  // Unsigned arguments keep only their low eight bits, whereas the signed ones below are stored
  // unclamped.
  const CYUV masked{0x1FFu, 0x100u, 0x80u};
  EXPECT_EQ(masked.Y, 255);
  EXPECT_EQ(masked.U, 0);
  EXPECT_EQ(masked.V, 128);
  const CYUV plain{300, -5, 7};
  EXPECT_EQ(plain.Y, 300);
  EXPECT_EQ(plain.U, -5);
  const std::uint8_t bytes[3] = {10, 20, 30};
  const CYUV fromBytes{bytes};
  EXPECT_EQ(fromBytes.Y, 10);
  EXPECT_EQ(fromBytes.V, 30);
  EXPECT_EQ(fromBytes.R, 0);
  const CYUV fractions{0.5, 1.0, 0.25};
  EXPECT_EQ(fractions.Y, 127);
  EXPECT_EQ(fractions.U, 255);
  EXPECT_EQ(fractions.V, 63);
  EXPECT_EQ((CYUV{128, 0, 255}.ToRgb()), (CRGB{255, 82, 0}));
}

}  // namespace
