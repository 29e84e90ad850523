// Tests of the moving test picture: every picture type's bytes read back by its own layout.
#include "simframes/test_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zorsim {
namespace {

// The bars left to right, then the box: RGB and the full-range Y, U, V they must arrive as.
struct Expected {
  Rgb rgb;
  // Y follows 0.299 R + 0.587 G + 0.114 B: red gives 0.299 * 255 = 76. Values past the range are
  // held at its end, as red's V is at 255.
  Yuv yuv;
};
// The order matters: WantAt returns an index into this table.
constexpr std::array<Expected, 9> kExpected{{
    {{255, 255, 255}, {255, 128, 128}},  // white
    {{255, 255, 0}, {226, 0, 149}},      // yellow
    {{0, 255, 255}, {179, 171, 1}},      // cyan
    {{0, 255, 0}, {150, 43, 21}},        // green
    {{255, 0, 255}, {105, 212, 235}},    // magenta
    {{255, 0, 0}, {76, 85, 255}},        // red
    {{0, 0, 255}, {29, 255, 107}},       // blue
    {{0, 0, 0}, {0, 128, 128}},          // black
    {{128, 128, 128}, {128, 128, 128}},  // the box
}};
constexpr std::size_t kBox = 8;

// What one pixel of a frame reads as, by the byte layout of its picture type.
struct Pixel {
  // Tells which one of the three values below was filled in; Matches looks at that one alone.
  enum Kind { kYuv, kRgb, kRaw } kind;
  Yuv yuv;
  Rgb rgb;
  // The sample moved down to bit 0, whatever its alignment in the bytes.
  std::uint32_t raw = 0;
};

// Byte positions of Y0, U, Y1, V in a 4:2:2 pair, straight from the layout table.
struct PairLayout {
  int y0, u, y1, v;
};

// Uses only the byte positions written out here, not the library's own conversion, so a wrong byte
// order in Render shows up as a wrong colour.
Pixel ReadPixel(PictureType type, const std::uint8_t *row, std::uint32_t x) {
  auto pair = [&](PairLayout l) {
    // Two pixels share four bytes and one U and V. Pixel 5 is the second of the pair at row + 8,
    // so it takes y1.
    const std::uint8_t *p = row + 4 * (x / 2);
    return Pixel{Pixel::kYuv, {p[x % 2 ? l.y1 : l.y0], p[l.u], p[l.v]}, {}, 0};
  };
  switch (type) {
    case PictureType::kUyvy:
    case PictureType::kUyvy16Bit:
      return pair({1, 0, 3, 2});
    case PictureType::kYuy2:
    case PictureType::kYuy216Bit:
      return pair({0, 1, 2, 3});
    case PictureType::kYvyu:
      return pair({0, 3, 2, 1});
    case PictureType::kVyuy:
    case PictureType::kVyuy16Bit:
      return pair({1, 2, 3, 0});
    case PictureType::kRgb565: {
      // Low byte first, with red in the top five bits. The fields are only shifted up to 8 bits,
      // so full red reads as 31 << 3 = 248, not 255.
      const unsigned v = row[2 * x] | row[2 * x + 1] << 8;
      return {Pixel::kRgb,
              {},
              {static_cast<std::uint8_t>((v >> 11) << 3), static_cast<std::uint8_t>(((v >> 5) & 0x3F) << 2),
               static_cast<std::uint8_t>((v & 0x1F) << 3)},
              0};
    }
    case PictureType::kRaw8:
      return {Pixel::kRaw, {}, {}, row[x]};
    case PictureType::kRaw10:
    case PictureType::kRaw12:
    case PictureType::kRaw16:
      // These samples are stored high byte first, unlike RGB565.
      return {Pixel::kRaw, {}, {}, std::uint32_t{row[2 * x]} << 8 | row[2 * x + 1]};
    case PictureType::kRaw20: {
      const std::uint8_t *p = row + 3 * x;
      // EXPECT is used because an ASSERT can only stand in a function that returns void.
      EXPECT_EQ(p[2] & 0x0F, 0) << "RAW20 is left-aligned in its three bytes";
      return {Pixel::kRaw, {}, {}, (std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]) >> 4};
    }
    case PictureType::kRgb24:
      // Blue is stored first, red last.
      return {Pixel::kRgb, {}, {row[3 * x + 2], row[3 * x + 1], row[3 * x]}, 0};
    case PictureType::kRgb32:
      EXPECT_EQ(row[4 * x + 3], 0);
      return {Pixel::kRgb, {}, {row[4 * x + 2], row[4 * x + 1], row[4 * x]}, 0};
  }
  // A type outside the switch yields a kYuv pixel.
  return {};
}

// The pixel a colour must read as.
bool Matches(PictureType type, const Pixel &got, const Expected &want, std::string *why) {
  switch (got.kind) {
    case Pixel::kYuv:
      if (got.yuv == want.yuv) return true;
      *why = "yuv " + std::to_string(got.yuv.y) + "," + std::to_string(got.yuv.u) + "," +
             std::to_string(got.yuv.v);
      return false;
    case Pixel::kRgb: {
      Rgb expected = want.rgb;
      // Cuts the colour to the bits RGB565 keeps, matching the plain shifts in ReadPixel: white
      // becomes 248, 252, 248.
      if (type == PictureType::kRgb565)
        expected = {std::uint8_t(expected.r & 0xF8), std::uint8_t(expected.g & 0xFC),
                    std::uint8_t(expected.b & 0xF8)};
      if (got.rgb == expected) return true;
      *why = "rgb " + std::to_string(got.rgb.r) + "," + std::to_string(got.rgb.g) + "," +
             std::to_string(got.rgb.b);
      return false;
    }
    case Pixel::kRaw: {
      const unsigned bits = RawBits(type);
      // The top 8 bits carry Y; white fills every bit.
      const bool ok = got.raw >> (bits - 8) == want.yuv.y && got.raw < (1u << bits) &&
                      (want.yuv.y != 255 || got.raw == (1u << bits) - 1);
      if (!ok) *why = "raw " + std::to_string(got.raw);
      return ok;
    }
  }
  return false;
}

struct LayoutCase {
  PictureType type;
  unsigned bytesPerPixel;
};

class TestPictureLayouts : public ::testing::TestWithParam<LayoutCase> {};

// An even width keeps the 4:2:2 pairs whole and gives bars of 20 pixels.
constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 48;

std::vector<std::uint8_t> RenderFrame(const TestPicture &picture, std::uint64_t frame, Rect window) {
  std::vector<std::uint8_t> bytes(picture.FrameBytes(window));
  picture.Render(frame, window, bytes);
  return bytes;
}

// The bar index (or kBox) that each pixel must show, from the picture's geometry: eight bars of
// width/8 pixels (even), the last one taking the rest, and a square box that steps to the right.
std::size_t WantAt(const TestPicture &picture, std::uint64_t frame, std::uint32_t x, std::uint32_t y) {
  // The box is tested before the bars because it covers them. Its place is taken from the picture
  // itself; the box's movement has its own test.
  const Rect box = picture.BoxAt(frame);
  if (x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height) return kBox;
  // With bars of 20 pixels, x = 39 gives bar 1. The limit of 7 gives any pixels left over on the
  // right to the last bar.
  return std::min<std::size_t>(x / ((kWidth / 8) & ~1u), 7);
}

TEST_P(TestPictureLayouts, EveryPixelReadsBackByTheLayoutOfItsType) {
  const LayoutCase c = GetParam();
  const TestPicture picture(c.type, kWidth, kHeight);
  // The row offsets below are computed from this size, so a mismatch has to end the test here.
  ASSERT_EQ(BytesPerPixel(c.type), c.bytesPerPixel);
  for (std::uint64_t frame : {0u, 1u, 7u}) {
    const Rect whole{0, 0, kWidth, kHeight};
    const std::vector<std::uint8_t> bytes = RenderFrame(picture, frame, whole);
    ASSERT_EQ(bytes.size(), std::size_t{kWidth} * kHeight * c.bytesPerPixel);
    // Each frame stops after five wrong pixels, so one wrong layout does not report thousands.
    int failures = 0;
    for (std::uint32_t y = 0; y < kHeight && failures < 5; ++y) {
      const std::uint8_t *row = bytes.data() + std::size_t{y} * kWidth * c.bytesPerPixel;
      for (std::uint32_t x = 0; x < kWidth && failures < 5; ++x) {
        const std::size_t want = WantAt(picture, frame, x, y);
        std::string why;
        if (!Matches(c.type, ReadPixel(c.type, row, x), kExpected[want], &why)) {
          ADD_FAILURE() << "frame " << frame << " pixel " << x << "," << y << " want #" << want << " got "
                        << why;
          ++failures;
        }
      }
    }
  }
}

TEST_P(TestPictureLayouts, AWindowIsTheSameCutOfThePicture) {
  const LayoutCase c = GetParam();
  const TestPicture picture(c.type, kWidth, kHeight);
  // The left edge is even, so the 4:2:2 pairs of the window fall on the same pixels as those of
  // the whole picture.
  const Rect window{36, 10, 64, 20};
  const std::vector<std::uint8_t> whole = RenderFrame(picture, 5, {0, 0, kWidth, kHeight});
  const std::vector<std::uint8_t> cut = RenderFrame(picture, 5, window);
  ASSERT_EQ(cut.size(), std::size_t{64} * 20 * c.bytesPerPixel);
  for (std::uint32_t r = 0; r < window.height; ++r) {
    // The whole picture steps by its full width, the cut by the window's. At 2 bytes per pixel,
    // row 0 is compared from byte (10 * 160 + 36) * 2 = 3272.
    const auto *from = whole.data() + (std::size_t{window.y + r} * kWidth + window.x) * c.bytesPerPixel;
    const auto *to = cut.data() + std::size_t{r} * window.width * c.bytesPerPixel;
    ASSERT_TRUE(std::equal(to, to + window.width * c.bytesPerPixel, from)) << "row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllPictureTypes, TestPictureLayouts,
    ::testing::Values(LayoutCase{PictureType::kUyvy, 2}, LayoutCase{PictureType::kRgb565, 2},
                      LayoutCase{PictureType::kRaw8, 1}, LayoutCase{PictureType::kYuy2, 2},
                      LayoutCase{PictureType::kYvyu, 2}, LayoutCase{PictureType::kVyuy, 2},
                      LayoutCase{PictureType::kRaw10, 2}, LayoutCase{PictureType::kRaw12, 2},
                      LayoutCase{PictureType::kRaw16, 2}, LayoutCase{PictureType::kRaw20, 3},
                      LayoutCase{PictureType::kUyvy16Bit, 2}, LayoutCase{PictureType::kVyuy16Bit, 2},
                      LayoutCase{PictureType::kYuy216Bit, 2}, LayoutCase{PictureType::kRgb24, 3},
                      LayoutCase{PictureType::kRgb32, 4}),
    [](const auto &info) { return "Type" + std::to_string(static_cast<int>(info.param.type)); });

TEST(TestPicture, TheBoxMovesRightByItsStepAndStartsAgainAtTheLeft) {
  const TestPicture picture(PictureType::kUyvy, 640, 480);
  const Rect first = picture.BoxAt(0);
  EXPECT_EQ(first.x, 0u);
  EXPECT_EQ(first.width, first.height);
  EXPECT_EQ(first.y, (480 - first.height) / 2);
  EXPECT_EQ(picture.BoxAt(1).x, picture.BoxStep());
  EXPECT_GT(picture.BoxStep(), 0u);
  // Walk until it wraps: it never leaves the picture and every left edge is even.
  std::uint64_t frame = 1;
  // Ends when the box is back at the left edge; the limit inside keeps a box that never wraps from
  // looping for ever.
  for (; picture.BoxAt(frame).x != 0; ++frame) {
    const Rect box = picture.BoxAt(frame);
    ASSERT_EQ(box.x % 2, 0u);
    ASSERT_LE(box.x + box.width, 640u);
    ASSERT_EQ(box.x, picture.BoxAt(frame - 1).x + picture.BoxStep()) << "frame " << frame;
    ASSERT_LT(frame, 1000u);
  }
  // The box must stand in at least two places away from the left edge before it wraps.
  EXPECT_GT(frame, 2u);
}

TEST(TestPicture, TinyPicturesStayInsideTheirBytes) {
  // By the geometry in WantAt these widths give bars of 0 pixels, so the picture must not depend
  // on dividing by the bar width.
  for (std::uint32_t width : {1u, 2u, 3u, 4u}) {
    for (std::uint32_t height : {1u, 2u}) {
      const TestPicture picture(PictureType::kRgb24, width, height);
      const Rect whole{0, 0, width, height};
      for (std::uint64_t frame = 0; frame < 4; ++frame) {
        const Rect box = picture.BoxAt(frame);
        EXPECT_LE(box.x + box.width, width);
        EXPECT_LE(box.y + box.height, height);
        // Eight marked bytes follow the frame, and Render is handed the span with them in it. It
        // must stop after FrameBytes rather than fill what it is given.
        std::vector<std::uint8_t> bytes(picture.FrameBytes(whole) + 8, 0xEE);
        picture.Render(frame, whole, bytes);
        for (std::size_t i = picture.FrameBytes(whole); i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0xEE);
      }
    }
  }
}

// The low bits have to be filled from Y as well: shifting alone would give 0x3FC for 10-bit white
// and 0x800 for 12-bit grey, instead of 0x3FF and 0x808.
TEST(TestPicture, RawSamplesSpreadYOverTheirBits) {
  EXPECT_EQ(ToRaw({255, 255, 255}, 10), 0x3FFu);
  EXPECT_EQ(ToRaw({255, 255, 255}, 20), 0xFFFFFu);
  EXPECT_EQ(ToRaw({0, 0, 0}, 16), 0u);
  EXPECT_EQ(ToRaw({128, 128, 128}, 12), 0x808u);
  EXPECT_EQ(ToRaw({128, 128, 128}, 8), 0x80u);
}

}  // namespace
}  // namespace zorsim
