// Tests of the row conversion kernels: every path against the pixel classes, exhaustively where
// the input space allows it.
#include "pix/pixel_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pix/pixel.h"

namespace {

using pix::BgrConverter;
using pix::BgrRowFormat;
using pix::Isa;
using Source = BgrRowFormat::Source;
using Bytes = std::vector<std::uint8_t>;

// Checks the row converters to BGR and to YUV 4:4:4 on the instruction sets the machine offers.
// Colour results are held against CRGB and CYUV one pixel at a time, over the whole input space
// where that is small enough; mixes of layout, width and alignment are held against another path
// of the converter instead. AvailableIsas adds AVX2 only where it can run, so elsewhere the loops
// over it cover the scalar path alone. Buffers are prefilled with 0xEE where a test has to notice
// bytes written outside the row.
std::vector<Isa> AvailableIsas() {
  std::vector<Isa> isas{Isa::Scalar};
  if (pix::IsaAvailable(Isa::Avx2)) isas.push_back(Isa::Avx2);
  return isas;
}

const char *IsaName(Isa isa) { return isa == Isa::Avx2 ? "avx2" : "scalar"; }

// The standard fixes the sequence mt19937 gives for a seed, so a failing case repeats with the
// same bytes on the next run.
Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto &x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Every (Y, U, V): one picture per U with one row per V, each row holding every Y: as 128 pairs
// with Y0 = i and Y1 = 128 + i, or as 256 three-byte pixels.
void ExpectMatchesTables(Isa isa, BgrRowFormat::Source source, int lumaOffset) {
  const bool pairs = source == Source::Yuv422;
  const BgrConverter conv(
      pairs ? BgrRowFormat::Yuv422Pairs(kOrderUyvy, lumaOffset) : BgrRowFormat::Yuv444Pixels(lumaOffset),
      isa);
  // 512 bytes for pairs and 768 for three-byte pixels, which matches the 2 and 3 bytes per pixel
  // used to place p below.
  const std::size_t rowBytes = conv.Format().SourceRowBytes(256);
  Bytes src(256 * rowBytes), dst(256 * 256 * 3);
  // Even x gives 0 to 127 and odd x gives 128 to 255: x = 0, 1, 2, 3 become 0, 128, 1, 129, and
  // 255 stays 255. Each luma value therefore occurs exactly once in a row, and each pair holds two
  // values 128 apart, so swapping its two lumas shows.
  const auto lumaAt = [](int x) { return (x & 1) ? 128 + x / 2 : x / 2; };
  std::uint64_t mismatches = 0;
  for (int u = 0; u < 256; ++u) {
    for (int v = 0; v < 256; ++v)
      for (int x = 0; x < 256; ++x) {
        // A pair is written whole at its even x, four bytes from x * 2, and already contains the
        // luma of x + 1.
        if (pairs && (x & 1)) continue;
        std::uint8_t *p = &src[v * rowBytes + x * (pairs ? 2 : 3)];
        if (pairs) {
          p[0] = static_cast<std::uint8_t>(u);
          p[1] = static_cast<std::uint8_t>(lumaAt(x));
          p[2] = static_cast<std::uint8_t>(v);
          p[3] = static_cast<std::uint8_t>(lumaAt(x + 1));
        } else {
          p[0] = static_cast<std::uint8_t>(lumaAt(x));
          p[1] = static_cast<std::uint8_t>(u);
          p[2] = static_cast<std::uint8_t>(v);
        }
      }
    // Rows are converted only after all 256 values of V are in place; src is then refilled for the
    // next U, and dst is compared before that happens.
    for (int v = 0; v < 256; ++v) conv.ConvertRow(&src[v * rowBytes], &dst[v * 768], 256);
    for (int v = 0; v < 256; ++v)
      for (int x = 0; x < 256; ++x) {
        const int y = lumaAt(x);
        CRGB ref;
        // The offset is added before the lookup, so the reference receives lumas above 255: with
        // an offset of 19, y = 255 asks for 274. Clamping the sum to a byte here would change the
        // expected colour.
        ref.YuvToRgb(y + lumaOffset, u, v);
        const std::uint8_t *q = &dst[v * 768 + x * 3];
        if (q[0] != ref.B || q[1] != ref.G || q[2] != ref.R) {
          // One sweep compares 256 * 256 * 256, about 16.8 million, pixels. Only the first four
          // mismatches are printed, but all are counted for the check at the end.
          if (++mismatches < 5)
            ADD_FAILURE() << IsaName(isa) << " Y " << y << " U " << u << " V " << v << ": got " << int(q[2])
                          << "," << int(q[1]) << "," << int(q[0]) << " want " << ref.R << "," << ref.G << ","
                          << ref.B;
        }
      }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(PixelConvert, Yuv422DisplayMatchesTablesForEveryInput) {
  for (Isa isa : AvailableIsas()) ExpectMatchesTables(isa, Source::Yuv422, pixtab::kDisplayLumaOffset);
}

TEST(PixelConvert, Yuv422ReadoutColoursMatchTablesForEveryInput) {
  for (Isa isa : AvailableIsas()) ExpectMatchesTables(isa, Source::Yuv422, 0);
}

TEST(PixelConvert, Yuv444MatchesTablesForEveryInput) {
  for (Isa isa : AvailableIsas()) {
    ExpectMatchesTables(isa, Source::Yuv444, 0);
    ExpectMatchesTables(isa, Source::Yuv444, pixtab::kDisplayLumaOffset);
  }
}

TEST(PixelConvert, Yuv422ByteOrders) {
  // One pair A B C D in each order, against YuvToRgbBytes of the components the order names.
  const std::uint8_t pair[4] = {0x10, 0x20, 0x30, 0x40};
  struct Case {
    Yuv422Order order;
    int y0, u, y1, v;
  };
  const Case cases[] = {{kOrderUyvy, 0x20, 0x10, 0x40, 0x30},
                        {kOrderYuy2, 0x10, 0x20, 0x30, 0x40},
                        {kOrderYvyu, 0x10, 0x40, 0x30, 0x20},
                        {kOrderVyuy, 0x20, 0x30, 0x40, 0x10}};
  for (Isa isa : AvailableIsas())
    for (const auto &c : cases) {
      // 40 pairs make 80 pixels: 160 bytes in, 240 bytes out.
      Bytes src(4 * 40), dst(6 * 40);
      for (int i = 0; i < 40; ++i) std::copy(pair, pair + 4, &src[i * 4]);
      // No luma offset is passed, so the comparison also ties the default of Yuv422Pairs to the
      // luma handling inside YuvToRgbBytes.
      BgrConverter(BgrRowFormat::Yuv422Pairs(c.order), isa).ConvertRow(src.data(), dst.data(), 80);
      std::uint8_t r, g, b;
      CRGB ref;
      ref.YuvToRgbBytes(c.y0, c.u, c.v, r, g, b);
      EXPECT_EQ((Bytes{dst[0], dst[1], dst[2]}), (Bytes{b, g, r})) << IsaName(isa);
      ref.YuvToRgbBytes(c.y1, c.u, c.v, r, g, b);
      // Bytes 237 to 239 are pixel 79, the second of the last pair, so y1 is checked here and y0
      // at the first pixel. Together they cover both luma positions and both ends of the row.
      EXPECT_EQ((Bytes{dst[237], dst[238], dst[239]}), (Bytes{b, g, r})) << IsaName(isa);
    }
}

TEST(PixelConvert, Rgb565MatchesUnpackForEveryWordCodeAndByteOrder) {
  Bytes src(65536 * 2), dst(65536 * 3);
  for (int w = 0; w < 65536; ++w) {
    // Pixel w holds the word w with its high byte first, so the index in a failure message is also
    // the input that caused it.
    src[w * 2] = static_cast<std::uint8_t>(w >> 8);
    src[w * 2 + 1] = static_cast<std::uint8_t>(w);
  }
  for (Isa isa : AvailableIsas())
    for (int code = 0; code < 8; ++code)
      for (bool swapped : {false, true}) {
        BgrConverter(BgrRowFormat::Rgb565Pixels(pix::Rgb565Layout::FromCode(code, swapped)), isa)
            .ConvertRow(src.data(), dst.data(), 65536);
        int bad = 0;
        // Stops after three bad words, since one wrong layout could otherwise report up to 65536
        // failures for each combination.
        for (int w = 0; w < 65536 && bad < 3; ++w) {
          const std::uint8_t first = src[w * 2], second = src[w * 2 + 1];
          CRGB ref;
          // The reference has no notion of swapping, so the two bytes are handed over in the
          // opposite order. This keeps the expected value independent of how Rgb565Layout handles
          // its flag.
          if (swapped)
            ref.Rgb565Unpack(second, first, code);
          else
            ref.Rgb565Unpack(first, second, code);
          const std::uint8_t *q = &dst[w * 3];
          if (q[0] != ref.B || q[1] != ref.G || q[2] != ref.R) {
            ++bad;
            ADD_FAILURE() << IsaName(isa) << " code " << code << (swapped ? " swapped" : "") << " word " << w;
          }
        }
      }
}

TEST(PixelConvert, Grey16MatchesRawSampleRuleForEverySample) {
  Bytes src(65536 * 2), dst(65536 * 3);
  for (int w = 0; w < 65536; ++w) {
    // Samples are stored high byte first: w = 0x1234 becomes 0x12, 0x34. The kernel has to
    // assemble them the same way or almost every sample differs.
    src[w * 2] = static_cast<std::uint8_t>(w >> 8);
    src[w * 2 + 1] = static_cast<std::uint8_t>(w);
  }
  for (Isa isa : AvailableIsas())
    for (int shift : {0, 2, 4, 8, 12}) {
      BgrConverter(BgrRowFormat::Grey16Samples(shift), isa).ConvertRow(src.data(), dst.data(), 65536);
      int bad = 0;
      for (int w = 0; w < 65536 && bad < 3; ++w) {
        // Bits above the chosen eight are dropped, not saturated. For w = 0xABCD a shift of 4
        // gives 0xABC and then 0xBC, a shift of 12 gives 0x0A, and a shift of 0 gives 0xCD.
        const int want = shift == 0 ? (w & 0xFF) : ((w >> shift) & 0xFF);
        if (dst[w * 3] != want || dst[w * 3 + 1] != want || dst[w * 3 + 2] != want) {
          ++bad;
          ADD_FAILURE() << IsaName(isa) << " shift " << shift << " sample " << w;
        }
      }
    }
}

TEST(PixelConvert, Raw10WorkedValues) {
  // (0x03, 0xFF) shows 255 from the MSB and from the LSB; (0x02, 0x00) shows 128 and 0.
  const std::uint8_t samples[4] = {0x03, 0xFF, 0x02, 0x00};
  for (Isa isa : AvailableIsas()) {
    std::uint8_t out[6];
    // The samples are 0x3FF and 0x200. The shift of 2 gives 255 and 128; the shift of 0 used next
    // keeps the low bytes, 0xFF and 0x00. out[3] is the first byte of the second pixel.
    BgrConverter(BgrRowFormat::Grey16Samples(RawDisplayShift(PT_RAW10, 0)), isa).ConvertRow(samples, out, 2);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[3], 128);
    BgrConverter(BgrRowFormat::Grey16Samples(RawDisplayShift(PT_RAW10, 1)), isa).ConvertRow(samples, out, 2);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[3], 0);
  }
}

// The scalar kernels define the result; every other path must give the same bytes, at every width
// (vector bodies and scalar tails), and must not write past 3 x width.
TEST(PixelConvert, VectorPathsEqualScalarAtEveryWidth) {
  const BgrRowFormat formats[] = {
      BgrRowFormat::Yuv422Pairs(kOrderUyvy), BgrRowFormat::Yuv422Pairs(kOrderYvyu, 0),
      BgrRowFormat::Yuv444Pixels(),          BgrRowFormat::Rgb565Pixels(pix::Rgb565Layout::FromCode(6, true)),
      BgrRowFormat::Grey8Pixels(),           BgrRowFormat::Grey16Samples(4),
      BgrRowFormat::Grey16Samples(0),        BgrRowFormat::Grey24Samples(),
      BgrRowFormat::Bgr24Pixels(),
  };
  // Sized for the widest source, three bytes per pixel: width 130 needs 390 of these 600 bytes.
  // The same bytes serve all the formats, since any byte pattern is valid input here.
  const Bytes src = RandomBytes(3 * 200, 7);
  for (const auto &f : formats) {
    const BgrConverter scalar(f, Isa::Scalar);
    for (Isa isa : AvailableIsas()) {
      const BgrConverter conv(f, isa);
      for (int width = 1; width <= 130; ++width) {
        // Both buffers carry 16 guard bytes after the row, prefilled alike so that the whole
        // vectors can be compared.
        Bytes want(3 * width + 16, 0xEE), got(3 * width + 16, 0xEE);
        scalar.ConvertRow(src.data(), want.data(), width);
        conv.ConvertRow(src.data(), got.data(), width);
        ASSERT_EQ(got, want) << IsaName(isa) << " source " << int(f.source) << " width " << width;
        // Equality alone would miss an overrun that both converters make with the same bytes, so
        // the guard is also checked against its fill value.
        for (std::size_t i = 3 * width; i < got.size(); ++i) ASSERT_EQ(got[i], 0xEE) << "wrote past the row";
      }
    }
  }
}

// Streamed rows hold the bytes of the plain ones, whether the destination lets them stream (32-byte
// aligned) or not, and nothing past the row is touched.
TEST(PixelConvert, StreamedRowsEqualPlainRows) {
  const BgrRowFormat formats[] = {
      BgrRowFormat::Yuv422Pairs(kOrderUyvy), BgrRowFormat::Yuv422Pairs(kOrderYvyu, 0),
      BgrRowFormat::Yuv444Pixels(),          BgrRowFormat::Rgb565Pixels(pix::Rgb565Layout::FromCode(6, true)),
      BgrRowFormat::Grey8Pixels(),           BgrRowFormat::Grey16Samples(4),
      BgrRowFormat::Grey16Samples(0),        BgrRowFormat::Grey24Samples(),
      BgrRowFormat::Bgr24Pixels(),
  };
  const Bytes src = RandomBytes(3 * 2000, 11);
  // Room for the longest row, 5760 bytes, plus the largest offset of 32 and the 16 guard bytes.
  // The allocator matters: the offsets below say something about alignment only if the buffer
  // itself starts on a 64-byte boundary, which the next line asserts.
  std::vector<std::uint8_t, pix::CacheLineAllocator<std::uint8_t>> got(3 * 2000 + 64 + 16);
  ASSERT_EQ(reinterpret_cast<std::uintptr_t>(got.data()) % 64, 0u);
  for (const auto &f : formats) {
    for (Isa isa : AvailableIsas()) {
      const BgrConverter conv(f, isa);
      for (const int width : {1, 31, 32, 33, 63, 64, 65, 130, 1000, 1920}) {
        // Offsets 0 and 32 leave the row 32-byte aligned, so it may stream, and 32 does so without
        // being 64-byte aligned. Offsets 16 and 3 are the cases that must fall back to plain
        // stores.
        for (const std::size_t offset : {std::size_t{0}, std::size_t{16}, std::size_t{32}, std::size_t{3}}) {
          Bytes want(3 * width + 16, 0xEE);
          // The expected row comes from ConvertRow of the same converter, so a failure here points
          // at the streaming path and not at the colour arithmetic.
          conv.ConvertRow(src.data(), want.data(), width);
          // Refilled for each case; otherwise correct bytes left by an earlier width or offset
          // could hide a row that was not written.
          std::fill(got.begin(), got.end(), 0xEE);
          conv.StreamRow(src.data(), got.data() + offset, width);
          ASSERT_TRUE(std::equal(want.begin(), want.end(), got.begin() + static_cast<std::ptrdiff_t>(offset)))
              << IsaName(isa) << " source " << int(f.source) << " width " << width << " offset " << offset;
          for (std::size_t i = 0; i < offset; ++i) ASSERT_EQ(got[i], 0xEE) << "wrote before the row";
        }
      }
    }
  }
}

TEST(PixelConvert, OddYuv422WidthEndsWithHalfAPair) {
  const std::uint8_t src[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};  // U Y V Y, then U Y
  std::uint8_t dst[9];
  BgrConverter(BgrRowFormat::Yuv422Pairs(kOrderUyvy), Isa::Scalar).ConvertRow(src, dst, 3);
  std::uint8_t r, g, b;
  CRGB ref;
  // The third pixel has luma 0x60 and U 0x50, but its V would lie past the row. The kernel takes
  // 128, neutral chroma, in its place, and must not read a seventh byte.
  ref.YuvToRgbBytes(0x60, 0x50, 128, r, g, b);
  EXPECT_EQ((Bytes{dst[6], dst[7], dst[8]}), (Bytes{b, g, r}));
}

TEST(PixelConvert, SimpleLayouts) {
  const std::uint8_t src[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::uint8_t dst[9];
  BgrConverter(BgrRowFormat::Grey8Pixels()).ConvertRow(src, dst, 3);
  EXPECT_EQ(Bytes(dst, dst + 9), (Bytes{1, 1, 1, 2, 2, 2, 3, 3, 3}));
  BgrConverter(BgrRowFormat::Grey24Samples()).ConvertRow(src, dst, 3);
  // Grey24 shows the first byte of each three-byte sample, here 1, 4 and 7, and ignores the other
  // two.
  EXPECT_EQ(Bytes(dst, dst + 9), (Bytes{1, 1, 1, 4, 4, 4, 7, 7, 7}));
  BgrConverter(BgrRowFormat::Bgr24Pixels()).ConvertRow(src, dst, 3);
  EXPECT_EQ(Bytes(dst, dst + 9), Bytes(src, src + 9));
  // Y, U, V pixels through YuvToRgb with the given luma offset.
  const std::uint8_t yuv[3] = {128, 0, 255};
  BgrConverter(BgrRowFormat::Yuv444Pixels(0)).ConvertRow(yuv, dst, 1);
  // In B, G, R order. Chroma at its extremes drives blue to the lower limit and red to the upper
  // one, while green stays inside the range and so reveals a change in coefficients or rounding.
  EXPECT_EQ(Bytes(dst, dst + 3), (Bytes{0, 82, 255}));
}

TEST(PixelConvert, BottomUpRowsAndZeroedPadding) {
  // 3 x 2 grey picture: stride 12 (9 bytes + 3 padding); the last source row comes first.
  const std::uint8_t src[6] = {1, 2, 3, 4, 5, 6};
  Bytes dst(24, 0xEE);
  for (Isa isa : AvailableIsas()) {
    BgrConverter(BgrRowFormat::Grey8Pixels(), isa).ConvertBottomUp(src, 3, 3, 2, dst.data(), 12);
    EXPECT_EQ(dst, (Bytes{4, 4, 4, 5, 5, 5, 6, 6, 6, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0, 0}));
  }
  // A source of None writes nothing.
  Bytes untouched(24, 0xEE);
  BgrConverter(BgrRowFormat{}).ConvertBottomUp(src, 3, 3, 2, untouched.data(), 12);
  EXPECT_EQ(untouched, Bytes(24, 0xEE));
  // A row is three bytes per pixel rounded up to a multiple of four: 3 becomes 4, 1917 becomes
  // 1920 and 1923 becomes 1924.
  EXPECT_EQ(pix::DibStride(1), 4u);
  EXPECT_EQ(pix::DibStride(639), 1920u);
  EXPECT_EQ(pix::DibStride(641), 1924u);
}

TEST(PixelConvert, DisplayDecodingByTypeAndBoardModel) {
  struct Case {
    std::uint32_t type;
    int model, inputBits;
    Source source;
    Yuv422Order order;
  };
  // The board model changes the meaning of a type. Model 6 reads PT_YUY2 in UYVY order and gives
  // no source for PT_UYVY, and it shows PT_RAW16 and PT_RAW20, which model 9 does not. On model 9
  // the input width counts too: PT_UYVY has no source at 24 bits, while PT_UYVY_16BIT still has
  // one. The unknown type 99 gives None.
  const Case cases[] = {
      {PT_UYVY, 9, 8, Source::Yuv422, kOrderUyvy},
      {PT_UYVY, 9, 16, Source::Yuv422, kOrderUyvy},
      {PT_UYVY, 9, 24, Source::None, {}},
      {PT_UYVY_16BIT, 9, 24, Source::Yuv422, kOrderUyvy},
      {PT_RGB565, 9, 8, Source::Rgb565, {}},
      {PT_RAW8, 9, 8, Source::Grey8, {}},
      {PT_YUY2, 9, 8, Source::Yuv422, kOrderYuy2},
      {PT_YUY2_16BIT, 9, 8, Source::Yuv422, kOrderYuy2},
      {PT_YVYU, 9, 8, Source::Yuv422, kOrderYvyu},
      {PT_VYUY, 9, 8, Source::Yuv422, kOrderVyuy},
      {PT_VYUY_16BIT, 9, 8, Source::Yuv422, kOrderVyuy},
      {PT_RAW10, 9, 16, Source::Grey16, {}},
      {PT_RAW12, 9, 16, Source::Grey16, {}},
      {PT_RAW16, 9, 16, Source::None, {}},
      {PT_RAW20, 9, 16, Source::None, {}},
      {PT_RGB24, 9, 24, Source::Bgr24, {}},
      {PT_RGB32, 9, 24, Source::None, {}},
      {PT_RGB565, 6, 8, Source::Rgb565, {}},
      {PT_RAW8, 6, 8, Source::Grey8, {}},
      {PT_YUY2, 6, 8, Source::Yuv422, kOrderUyvy},
      {PT_RAW10, 6, 8, Source::Grey16, {}},
      {PT_RAW16, 6, 8, Source::Grey16, {}},
      {PT_RAW20, 6, 8, Source::Grey24, {}},
      {PT_RGB24, 6, 8, Source::Bgr24, {}},
      {PT_UYVY, 6, 8, Source::None, {}},
      {PT_YVYU, 6, 8, Source::None, {}},
      {PT_VYUY, 6, 8, Source::None, {}},
      {PT_UYVY_16BIT, 6, 8, Source::None, {}},
      {PT_VYUY_16BIT, 6, 8, Source::None, {}},
      {PT_YUY2_16BIT, 6, 8, Source::None, {}},
      {PT_RGB32, 6, 8, Source::None, {}},
      {99, 9, 8, Source::None, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " model " << c.model << " bits " << c.inputBits);
    // The last two values are the RGB565 code and the raw shift. The shift is expected back
    // unchanged for each Grey16 case, PT_RAW12 and PT_RAW16 included, so the caller has to supply
    // the one that suits the type.
    const BgrRowFormat f = pix::DisplayRowFormat({c.type, c.model, c.inputBits, 1, 2});
    EXPECT_EQ(f.source, c.source);
    // Order and luma offset are compared only for 4:2:2 sources; the empty orders in the other
    // rows of the table are placeholders.
    if (c.source == Source::Yuv422) {
      EXPECT_EQ(f.order, c.order);
      EXPECT_EQ(f.lumaOffset, 19);
    }
    if (c.source == Source::Grey16) {
      EXPECT_EQ(f.rawShift, 2);
    }
  }
  // RGB565 bytes reach Rgb565Unpack as (first, second) on model 9 and (second, first) elsewhere.
  EXPECT_EQ(pix::DisplayRowFormat({PT_RGB565, 9, 8, 2, 0}).rgb565, pix::Rgb565Layout::FromCode(2, false));
  EXPECT_EQ(pix::DisplayRowFormat({PT_RGB565, 6, 8, 2, 0}).rgb565, pix::Rgb565Layout::FromCode(2, true));
}

TEST(PixelConvert, FrameBytesPerPixel) {
  EXPECT_EQ(pix::FrameBytesPerPixel(PT_UYVY, 9), 2);
  EXPECT_EQ(pix::FrameBytesPerPixel(PT_RAW8, 9), 1);
  EXPECT_EQ(pix::FrameBytesPerPixel(PT_RGB24, 9), 3);
  EXPECT_EQ(pix::FrameBytesPerPixel(PT_RGB32, 9), 4);
  // The frame size depends on the model and can differ from the type table, which lists 3 bytes
  // for PT_RAW20 and 4 for PT_RGB32. Model 9 gives 2 for the first and model 6 gives 2 for the
  // second, so buffers sized from DescribePictureType would not match these frames.
  EXPECT_EQ(pix::FrameBytesPerPixel(PT_RAW20, 9), 2);
  EXPECT_EQ(pix::FrameBytesPerPixel(PT_RAW20, 6), 3);
  EXPECT_EQ(pix::FrameBytesPerPixel(PT_RGB32, 6), 2);
  EXPECT_EQ(pix::FrameBytesPerPixel(PT_RAW8, 6), 1);
}

TEST(PixelConvert, PluginYuv444RowsEqualReferenceForEveryOrderAndWidth) {
  struct Case {
    const char *name;
    Yuv422Order order;
  };
  const Case cases[] = {
      {"UYVY", kOrderUyvy},
      {"YUY2", kOrderYuy2},
      {"YVYU", kOrderYvyu},
      {"VYUY", kOrderVyuy},
      {"Y1 V Y0 U", Yuv422Order{2, 0, 3, 1}},  // none of the four: the plain loop serves it
  };
  // Two bytes per pixel at the greatest width tested; each case copies just the part it needs.
  const Bytes random = RandomBytes(2 * 130, 11);
  for (const auto &c : cases)
    for (Isa isa : {Isa::Avx2, Isa::Best})
      for (int width = 1; width <= 130; ++width) {
        // The row alone in its buffer, so a read past it shows under the sanitizers.
        const Bytes src(random.begin(), random.begin() + 2 * width);
        Bytes want(3 * width + 16, 0xEE), got(3 * width + 16, 0xEE);
        pix::Yuv422RowToYuv444Averaged(src.data(), want.data(), width, c.order, Isa::Scalar);
        // AVX2 is requested here without asking whether it is available. The vector kernel
        // converts no pixels on a machine without it, or for the fifth order, and the row must
        // still equal the scalar one.
        pix::Yuv422RowToYuv444Averaged(src.data(), got.data(), width, c.order, isa);
        ASSERT_EQ(got, want) << c.name << " " << IsaName(isa) << " width " << width;
        for (const bool stream : {false, true}) {
          // A destination at a cache line, which the vector path streams to when asked.
          std::vector<std::uint8_t, pix::CacheLineAllocator<std::uint8_t>> aligned(want.size(), 0xEE);
          pix::Yuv422RowToYuv444Averaged(src.data(), aligned.data(), width, c.order, isa, stream);
          ASSERT_TRUE(std::equal(want.begin(), want.end(), aligned.begin()))
              << c.name << " " << IsaName(isa) << " width " << width << " aligned, stream " << stream;
          // And one off every alignment, which the vector path stores to as it is.
          Bytes shifted(want.size() + 1, 0xEE);
          // The extra byte in the buffer makes room for starting at data() + 1, an odd address
          // that no aligned store could accept. Asking for streaming must then change nothing in
          // the result.
          pix::Yuv422RowToYuv444Averaged(src.data(), shifted.data() + 1, width, c.order, isa, stream);
          ASSERT_TRUE(std::equal(want.begin(), want.end(), shifted.begin() + 1))
              << c.name << " " << IsaName(isa) << " width " << width << " unaligned, stream " << stream;
        }
      }
  // Halves that carry in a rounded mean: 255 and 1 average to 127 + 0, not 128.
  const std::uint8_t extremes[8] = {255, 0, 1, 0, 1, 0, 255, 0};
  std::uint8_t out[12];
  pix::Yuv422RowToYuv444Averaged(extremes, out, 4, kOrderUyvy);
  // Bytes 3 to 5 are Y, U and V of the second pixel, the one that takes averaged chroma. Each
  // value is halved before adding, so 255 and 1 give 127 + 0. U falls and V rises between the
  // pairs, which tests the carry in both directions.
  EXPECT_EQ(out[4], 127);
  EXPECT_EQ(out[5], 127);
}

TEST(PixelConvert, Yuv444RowsForPlugins) {
  // Width 2: one pair, no averaging; width 4: the first pair's second pixel takes the mean chroma.
  const std::uint8_t uyvy[8] = {101, 10, 51, 11, 200, 12, 100, 13};
  std::uint8_t out[12];
  pix::Yuv422RowToYuv444Averaged(uyvy, out, 2, kOrderUyvy);
  // The next pair is present in the buffer but outside the width, so it must not be averaged in:
  // the second pixel repeats 101 and 51.
  EXPECT_EQ(Bytes(out, out + 6), (Bytes{10, 101, 51, 11, 101, 51}));
  pix::Yuv422RowToYuv444Averaged(uyvy, out, 4, kOrderUyvy);
  // The second pixel gets 50 + 100 = 150 for U and 25 + 50 = 75 for V, each half rounded down
  // first. The fourth has no pair after it and keeps 200 and 100.
  EXPECT_EQ(Bytes(out, out + 12), (Bytes{10, 101, 51, 11, 150, 75, 12, 200, 100, 13, 200, 100}));

  const Bytes bgr = RandomBytes(3 * 50, 3);
  Bytes yuv(3 * 50);
  pix::Bgr24RowToYuv444(bgr.data(), yuv.data(), 50);
  for (int x = 0; x < 50; ++x) {
    // CRGB takes red first while the row stores blue first, hence the indices counting down.
    const CYUV ref{CRGB{bgr[x * 3 + 2], bgr[x * 3 + 1], bgr[x * 3]}};
    EXPECT_EQ((Bytes{yuv[x * 3], yuv[x * 3 + 1], yuv[x * 3 + 2]}),
              (Bytes{std::uint8_t(ref.Y), std::uint8_t(ref.U), std::uint8_t(ref.V)}));
  }
  const Bytes rgb565 = RandomBytes(2 * 50, 4);
  pix::Rgb565RowToYuv444(rgb565.data(), yuv.data(), 50, pix::Rgb565Layout::FromCode(1));
  for (int x = 0; x < 50; ++x) {
    CRGB c;
    // FromCode(1) without the swap flag corresponds to handing the bytes over in the order they
    // are stored.
    c.Rgb565Unpack(rgb565[x * 2], rgb565[x * 2 + 1], 1);
    const CYUV ref{c};
    EXPECT_EQ((Bytes{yuv[x * 3], yuv[x * 3 + 1], yuv[x * 3 + 2]}),
              (Bytes{std::uint8_t(ref.Y), std::uint8_t(ref.U), std::uint8_t(ref.V)}));
  }
}

}  // namespace
