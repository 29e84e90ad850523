// CFrameInfo: the worked values of every converter, the bitmap and BMP file, and the plug-in copy.
#include "convert/frame_info.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "formats/bitmap_file.h"
#include "formats/byte_order.h"
#include "pix/pixel.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Pixel = std::array<int, 3>;

// Returns the pixel in Y, U, V order, so one EXPECT_EQ compares all three components. The
// arguments here are column then row, while the CFrameInfo constructor takes height, width and
// index: CFrameInfo(1, 2, 0) is one row of two pixels.
Pixel At(const CFrameInfo &f, int x, int y) {
  const CYUV p = f.GetYUV(x, y);
  return {p.Y, p.U, p.V};
}

// 16-bit parallel samples: each data byte with both sync bits at the picture level of polarity 0.
Bytes Picture16(std::initializer_list<std::uint8_t> data) {
  Bytes out;
  // Each data byte becomes a two-byte sample with its sync bits in the second byte: {0x10, 0x20}
  // gives 10 03 20 03.
  for (std::uint8_t d : data) out.insert(out.end(), {d, 0x03});
  return out;
}
// 32- and 64-bit samples: data word, flag unit with both sync bits set.
Bytes Picture32(std::initializer_list<std::uint32_t> data) {
  Bytes out;
  // The low 16 bits of the value are stored, low byte first, and byte 2 stays 0: 0x3322 gives 22
  // 33 00 03. A test that needs byte 2 sets it afterwards.
  for (std::uint32_t d : data) out.insert(out.end(), {std::uint8_t(d), std::uint8_t(d >> 8), 0x00, 0x03});
  return out;
}
Bytes Picture64(std::initializer_list<std::uint32_t> data, std::uint8_t flags = 0x03) {
  // The vector starts zeroed, so bytes 4, 6 and 7 of each 8-byte sample stay 0 after the data
  // (bytes 0 to 3) and the flags (byte 5) are stored.
  Bytes out(8 * data.size());
  std::size_t i = 0;
  for (std::uint32_t d : data) {
    formats::StoreLe32(&out[8 * i], d);
    out[8 * i + 5] = flags;
    ++i;
  }
  return out;
}
// Passing 0 for the flags clears the parallel sync bits too, so these samples count as blank for
// the MIPI walk.
Bytes Mipi(std::initializer_list<std::uint32_t> data) { return Picture64(data, 0); }
// MIPI picture samples have bits 32 and 34 (DE and VS of channel 0).
Bytes MipiPicture(std::initializer_list<std::uint32_t> data) {
  Bytes out = Picture64(data, 0);
  // Byte 4 holds bits 32 to 39, so 0x05 sets bits 32 and 34. Both are needed for a MIPI picture
  // sample.
  for (std::size_t i = 0; i < data.size(); ++i) out[8 * i + 4] = 0x05;
  return out;
}

TEST(FrameInfoSamples, SixteenBitYuvGroups) {
  CFrameInfo uyvy(1, 2, 0);
  const Bytes group = Picture16({0x10, 0x20, 0x30, 0x40});
  // The third argument is the picture type, which fixes the order of the four bytes; the fourth is
  // the sync polarity. Type 0 reads 10 20 30 40 as U Y V Y, so the pixels have Y 0x20 and 0x40 and
  // share U 0x10 and V 0x30. Type 5 swaps U and V, type 3 reads Y U Y V and type 4 reads Y V Y U.
  ASSERT_TRUE(uyvy.ConvertSamples16(group.data(), group.size(), 0, 0, 0));
  EXPECT_EQ(At(uyvy, 0, 0), (Pixel{0x20, 0x10, 0x30}));
  EXPECT_EQ(At(uyvy, 1, 0), (Pixel{0x40, 0x10, 0x30}));
  CFrameInfo vyuy(1, 2, 0);
  ASSERT_TRUE(vyuy.ConvertSamples16(group.data(), group.size(), 5, 0, 0));
  EXPECT_EQ(At(vyuy, 0, 0), (Pixel{0x20, 0x30, 0x10}));
  EXPECT_EQ(At(vyuy, 1, 0), (Pixel{0x40, 0x30, 0x10}));
  CFrameInfo yuy2(1, 2, 0);
  ASSERT_TRUE(yuy2.ConvertSamples16(group.data(), group.size(), 3, 0, 0));
  EXPECT_EQ(At(yuy2, 1, 0), (Pixel{0x30, 0x20, 0x40}));
  CFrameInfo yvyu(1, 2, 0);
  ASSERT_TRUE(yvyu.ConvertSamples16(group.data(), group.size(), 4, 0, 0));
  EXPECT_EQ(At(yvyu, 0, 0), (Pixel{0x10, 0x40, 0x20}));

  // Polarity 1: the picture level is both sync bits at 0; samples at the other level are skipped.
  Bytes inverted = group;
  // Sync bits sit in the odd bytes, so clearing those changes the level and leaves the picture
  // data as it was.
  for (std::size_t i = 1; i < inverted.size(); i += 2) inverted[i] = 0;
  CFrameInfo low(1, 2, 0);
  ASSERT_TRUE(low.ConvertSamples16(inverted.data(), inverted.size(), 0, 1, 0));
  EXPECT_EQ(At(low, 0, 0), (Pixel{0x20, 0x10, 0x30}));
  CFrameInfo wrongLevel(1, 2, 0);
  // The call still returns true when no sample is at the picture level: the result is a picture of
  // zeros, not a failure.
  ASSERT_TRUE(wrongLevel.ConvertSamples16(inverted.data(), inverted.size(), 0, 0, 0));
  EXPECT_EQ(At(wrongLevel, 0, 0), (Pixel{0, 0, 0}));
}

TEST(FrameInfoSamples, SixteenBitRealignmentAndRaw) {
  // Two blank samples before the group: the walk moves on by two to meet it.
  Bytes samples = {0x00, 0x00, 0x00, 0x00};
  const Bytes group = Picture16({0x10, 0x20, 0x30, 0x40});
  samples.insert(samples.end(), group.begin(), group.end());
  CFrameInfo f(1, 2, 0);
  ASSERT_TRUE(f.ConvertSamples16(samples.data(), samples.size(), 0, 0, 0));
  EXPECT_EQ(At(f, 1, 0), (Pixel{0x40, 0x10, 0x30}));

  // RAW-8bit: the decoder's width 640 for 1280 samples becomes 1280 pixels, one per sample.
  Bytes raw;
  // The cast keeps the low eight bits, so sample 1279 (0x4FF) carries 0xFF. The walk halves the
  // width for 2-byte samples because a YUV pixel takes two of them; RAW-8 takes one, so the
  // converter has to double the width again.
  for (int i = 0; i < 1280; ++i) raw.insert(raw.end(), {static_cast<std::uint8_t>(i), 0x03});
  CFrameInfo line(1, 640, 0);
  ASSERT_TRUE(line.ConvertSamples16(raw.data(), raw.size(), 2, 0, 0));
  EXPECT_EQ(line.width, 1280);
  EXPECT_EQ(At(line, 1279, 0), (Pixel{1279 & 0xFF, 128, 128}));

  // A last group whose samples are not all there is not converted.
  const Bytes cut = Picture16({0x10, 0x20, 0x30});
  CFrameInfo part(1, 2, 0);
  // Three samples cannot fill the four-sample group, so even pixel 0, whose own Y, U and V are all
  // present, stays zero.
  ASSERT_TRUE(part.ConvertSamples16(cut.data(), cut.size(), 0, 0, 0));
  EXPECT_EQ(At(part, 0, 0), (Pixel{0, 0, 0}));
}

TEST(FrameInfoSamples, WideSamplesRawAndRgb) {
  struct Case {
    std::uint32_t data;
    int rawDataBit;
    int y;
  };
  // With rawDataBit 0 the ten-bit value loses its two lowest bits: 0x100 >> 2 is 0x40. With 1 the
  // low eight bits are taken: 0x100 & 0xFF is 0. 0x3FF gives 0xFF both ways, so 0x100 is the value
  // that tells them apart.
  for (const Case c :
       {Case{0x3FF, 0, 0xFF}, Case{0x3FF, 1, 0xFF}, Case{0x100, 0, 0x40}, Case{0x100, 1, 0x00}}) {
    const Bytes s = Picture32({c.data, c.data});
    CFrameInfo f(1, 2, 0);
    ASSERT_TRUE(f.ConvertSamples32(s.data(), s.size(), 6, 0, c.rawDataBit));
    EXPECT_EQ(At(f, 0, 0), (Pixel{c.y, 128, 128})) << std::hex << c.data << " bit " << c.rawDataBit;
  }
  // 64-bit UYVY: (s0.b0, s0.b1, s1.b1), (s1.b0, s0.b1, s1.b1).
  const Bytes wide = Picture64({0x2211, 0x4433});
  CFrameInfo f(1, 2, 0);
  // The third argument is the sample width code, and 3 means 8-byte samples. Two samples make a
  // pixel pair: s0 holds 11 22 and s1 holds 33 44, so both pixels take U from 0x22 and V from
  // 0x44.
  ASSERT_TRUE(f.ConvertParallelSamples(wide.data(), wide.size(), 3, 0, 0, 0));
  EXPECT_EQ(At(f, 0, 0), (Pixel{0x11, 0x22, 0x44}));
  EXPECT_EQ(At(f, 1, 0), (Pixel{0x33, 0x22, 0x44}));
  // VYUY takes samples 2 and 3 from the following group; past the end they read as 0.
  const Bytes four = Picture32({0x0100, 0x0302, 0x0504, 0x0706});
  CFrameInfo v(1, 4, 0);
  // The samples hold 00 01, 02 03, 04 05 and 06 07. Pixel 0 takes Y from s1's high byte (03), U
  // from s2's low byte (04) and V from s0's low byte (00); pixel 1 takes Y from s3 (07). The next
  // group starts at s2, so pixel 3 has V 04, while its Y and U would come from samples 5 and 4,
  // which do not exist.
  ASSERT_TRUE(v.ConvertSamples32(four.data(), four.size(), 5, 0, 0));
  EXPECT_EQ(At(v, 0, 0), (Pixel{0x03, 0x04, 0x00}));
  EXPECT_EQ(At(v, 1, 0), (Pixel{0x07, 0x04, 0x00}));
  EXPECT_EQ(At(v, 3, 0), (Pixel{0x00, 0x00, 0x04}));
  // RGB24 in 32-bit samples: R in byte 2.
  Bytes rgb = Picture32({0x3322});
  // The sample is now 22 33 FF 03: B, G, R and the flags. The expected value goes through CYUV
  // itself, so this checks where the bytes lie and not the colour formula.
  rgb[2] = 0xFF;
  CFrameInfo r(1, 1, 0);
  ASSERT_TRUE(r.ConvertSamples32(rgb.data(), rgb.size(), 13, 0, 0));
  const CYUV expected(CRGB(0xFF, 0x33, 0x22));
  EXPECT_EQ(At(r, 0, 0), (Pixel{expected.Y, expected.U, expected.V}));
  // 4 is not one of the sample width codes 1, 2 and 3, so the call refuses the data.
  EXPECT_FALSE(r.ConvertParallelSamples(rgb.data(), rgb.size(), 4, 0, 13, 0));
}

TEST(FrameInfoSamples, MipiSamples) {
  const Bytes s = MipiPicture({0x44332211});
  CFrameInfo yuv(1, 2, 0);
  // The word is read from its top byte down: 0x44332211 is U 44, Y 33, V 22, Y 11, so one MIPI
  // sample gives two pixels.
  ASSERT_TRUE(yuv.ConvertMipiSamples(s.data(), s.size(), 0, 0));
  EXPECT_EQ(At(yuv, 0, 0), (Pixel{0x33, 0x44, 0x22}));
  EXPECT_EQ(At(yuv, 1, 0), (Pixel{0x11, 0x44, 0x22}));
  const Bytes raw = MipiPicture({0x03FF0100});
  CFrameInfo r(1, 2, 0);
  // Each 16-bit half holds a ten-bit pixel, the high half first: 0x3FF >> 2 is 0xFF and 0x100 >> 2
  // is 0x40.
  ASSERT_TRUE(r.ConvertMipiSamples(raw.data(), raw.size(), 6, 0));
  EXPECT_EQ(At(r, 0, 0), (Pixel{0xFF, 128, 128}));
  EXPECT_EQ(At(r, 1, 0), (Pixel{0x40, 128, 128}));
  const Bytes blank = Mipi({0x44332211});
  CFrameInfo none(1, 2, 0);
  ASSERT_TRUE(none.ConvertMipiSamples(blank.data(), blank.size(), 0, 0));
  EXPECT_EQ(At(none, 0, 0), (Pixel{0, 0, 0}));
}

TEST(FrameInfoBytes, PlainPixelBytes) {
  const Bytes raw12{0x12, 0x34, 0x56, 0x78};
  CFrameInfo msb(1, 2, 0), lsb(1, 2, 0);
  // The fourth argument chooses how the two bytes of a RAW12 pixel combine. For 12 34, 0 gives
  // 0x23, the middle digits of 0x1234, and 1 gives 0x34, the second byte.
  ASSERT_TRUE(msb.ConvertFrameBytes(raw12.data(), raw12.size(), 7, 0, 0));
  ASSERT_TRUE(lsb.ConvertFrameBytes(raw12.data(), raw12.size(), 7, 1, 0));
  EXPECT_EQ(At(msb, 0, 0), (Pixel{0x23, 128, 128}));
  EXPECT_EQ(At(lsb, 0, 0), (Pixel{0x34, 128, 128}));

  // A record's pixels start at an offset; 4:2:2 pairs keep their own chroma.
  const Bytes record{0xAA, 0xAA, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
  CFrameInfo uyvy(2, 2, 0);
  // The size counts from the offset: 8 bytes after the first 2 cover the 2 x 2 picture. Pixel (1,
  // 1) needs the record's last byte, which lies beyond the first 8 bytes of the record.
  ASSERT_TRUE(uyvy.ConvertFrameBytes(record.data(), 8, 0, 0, 2));
  EXPECT_EQ(At(uyvy, 0, 0), (Pixel{0x20, 0x10, 0x30}));
  EXPECT_EQ(At(uyvy, 1, 0), (Pixel{0x40, 0x10, 0x30}));
  EXPECT_EQ(At(uyvy, 1, 1), (Pixel{0x80, 0x50, 0x70}));
  CFrameInfo type9(1, 2, 0);
  ASSERT_TRUE(type9.ConvertFrameBytes(raw12.data(), 2, 9, 1, 0));
  EXPECT_EQ(At(type9, 1, 0), (Pixel{1, 1, 1}));

  CFrameInfo rgb(1, 1, 0);
  // The bytes are in B, G, R order, the reverse of CRGB's arguments.
  const Bytes bgr{0x10, 0x20, 0xF0};
  ASSERT_TRUE(rgb.ConvertRgb24Bytes(bgr.data(), bgr.size(), 0));
  const CYUV fromRgb(CRGB(0xF0, 0x20, 0x10));
  EXPECT_EQ(At(rgb, 0, 0), (Pixel{fromRgb.Y, fromRgb.U, fromRgb.V}));

  CFrameInfo rgb565(1, 2, 0);
  const Bytes pairs{0x00, 0xF8, 0x1F, 0x00};
  ASSERT_TRUE(rgb565.ConvertRgb565Bytes(pairs.data(), pairs.size(), 1, 0));
  CRGB red;
  red.Rgb565Unpack(0x00, 0xF8, 1);
  const CYUV redYuv(red);
  EXPECT_EQ(At(rgb565, 0, 0), (Pixel{redYuv.Y, redYuv.U, redYuv.V}));
  // Besides the YUV picture, the frame keeps the RGB565 source bytes unchanged;
  // CopyToPluginPicture publishes those for such a source.
  EXPECT_EQ(Bytes(rgb565.Rgb565().begin(), rgb565.Rgb565().end()), pairs);
}

TEST(FrameInfoBytes, RefusesPicturesTheSourceCannotFill) {
  const Bytes few(10, 1);
  // 100000 x 100000 is 10^10 pixels, more than 32 bits can count, so a size product held in 32
  // bits would wrap and could let this picture through.
  CFrameInfo huge(100000, 100000, 0);
  EXPECT_FALSE(huge.ConvertFrameBytes(few.data(), few.size(), 2, 0, 0));
  EXPECT_FALSE(huge.HasPicture());
  EXPECT_EQ(huge.GetDIB(), nullptr);
  CFrameInfo negative(-1, 4, 0);
  EXPECT_FALSE(negative.ConvertFrameBytes(few.data(), few.size(), 2, 0, 0));
  CFrameInfo fits(2, 5, 0);
  // The limit itself is accepted: 2 x 5 RAW-8 pixels need exactly the ten bytes given.
  EXPECT_TRUE(fits.ConvertFrameBytes(few.data(), few.size(), 2, 0, 0));
  EXPECT_FALSE(fits.ConvertFrameBytes(nullptr, 10, 2, 0, 0));
  // A picture whose size the caller changed is no picture any more.
  CFrameInfo changed(2, 5, 0);
  ASSERT_TRUE(changed.ConvertFrameBytes(few.data(), few.size(), 2, 0, 0));
  changed.width = 500;
  EXPECT_FALSE(changed.HasPicture());
  // Column 400 lies inside the changed width but far outside the ten pixels held, so a bounds
  // check against width alone would read past the buffer. The default colour comes back instead.
  EXPECT_EQ(changed.GetRGB(400, 1), CRGB());
}

// Pictures are allocated without a zero-fill: every converter writes what its source reaches and
// zeros the rest, also in memory that held another picture before (here the same frame's).
TEST(FrameInfoBytes, PixelsTheSourceDoesNotReachAreZeroInReusedMemory) {
  struct Case {
    const char *name;
    std::function<bool(CFrameInfo &, const Bytes &)> convert;
    Bytes full;  // enough for every pixel, all of them bright
    Bytes part;  // the first pixels only
    // How many leading pixels, in row order, `part` can set; from this one up to pixel 31
    // everything must be zero. It depends on the format: four 16-bit UYVY samples make 2 pixels,
    // and 32 bytes make 16 pixels at two bytes each but 10 whole ones of RGB24, with 2 bytes left
    // over.
    int reached;
  };
  std::vector<Case> cases;
  const auto repeat = [](const Bytes &unit, std::size_t n) {
    Bytes out;
    for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
  };
  cases.push_back(
      {"16-bit UYVY samples",
       [](CFrameInfo &f, const Bytes &b) { return f.ConvertSamples16(b.data(), b.size(), 0, 0, 0); },
       repeat(Picture16({0xF0}), 64), repeat(Picture16({0xF0}), 4), 2});
  cases.push_back(
      {"64-bit UYVY samples",
       [](CFrameInfo &f, const Bytes &b) { return f.ConvertSamples64(b.data(), b.size(), 0, 0, 0); },
       repeat(Picture64({0xF0F0F0F0}), 64), repeat(Picture64({0xF0F0F0F0}), 2), 2});
  cases.push_back(
      {"MIPI UYVY samples",
       [](CFrameInfo &f, const Bytes &b) { return f.ConvertMipiSamples(b.data(), b.size(), 0, 0); },
       repeat(MipiPicture({0xF0F0F0F0}), 64), repeat(MipiPicture({0xF0F0F0F0}), 1), 2});
  cases.push_back(
      {"RGB565 samples",
       [](CFrameInfo &f, const Bytes &b) { return f.ConvertRgb565Samples(b.data(), b.size(), 1, 0); },
       repeat(Picture16({0xFF, 0xFF}), 64), repeat(Picture16({0xFF, 0xFF}), 3), 3});
  // Plain bytes: 32 bytes (as many as the picture's pixels, the least it takes) reach fewer pixels.
  cases.push_back(
      {"UYVY bytes",
       [](CFrameInfo &f, const Bytes &b) { return f.ConvertFrameBytes(b.data(), b.size(), 0, 0, 0); },
       Bytes(256, 0xF0), Bytes(32, 0xF0), 16});
  cases.push_back(
      {"RAW12 bytes",
       [](CFrameInfo &f, const Bytes &b) { return f.ConvertFrameBytes(b.data(), b.size(), 7, 1, 0); },
       Bytes(256, 0xF0), Bytes(32, 0xF0), 16});
  cases.push_back({"RGB24 bytes",
                   [](CFrameInfo &f, const Bytes &b) { return f.ConvertRgb24Bytes(b.data(), b.size(), 0); },
                   Bytes(256, 0xF0), Bytes(32, 0xF0), 10});
  cases.push_back(
      {"RGB565 bytes",
       [](CFrameInfo &f, const Bytes &b) { return f.ConvertRgb565Bytes(b.data(), b.size(), 1, 0); },
       Bytes(256, 0xFF), Bytes(32, 0xFF), 16});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CFrameInfo frame(4, 8, 0);
    ASSERT_TRUE(c.convert(frame, c.full));
    // Without a bright last pixel from the first conversion, the zeros checked below would prove
    // nothing about overwriting old contents.
    ASSERT_NE(At(frame, 7, 3), (Pixel{0, 0, 0}));
    // The source falls short: the picture is as large, with only its first pixels set.
    Bytes part = c.part;
    // A source with fewer bytes than the picture has pixels would be refused, so short parts grow
    // to 32 bytes. The single 8-byte MIPI sample gains three zero samples, which lack the sync
    // bits and set no pixel.
    part.resize(std::max<std::size_t>(part.size(), 32), 0);  // samples that are not picture samples
    ASSERT_TRUE(c.convert(frame, part));
    ASSERT_TRUE(frame.HasPicture());
    for (int i = c.reached; i < 32; ++i)
      EXPECT_EQ(At(frame, i % 8, i / 8), (Pixel{0, 0, 0})) << "pixel " << i;
    // RGB565 takes two bytes a pixel, so the unreached part starts at twice `reached`. The loop
    // does nothing when the frame holds no such bytes.
    for (std::size_t i = 2 * static_cast<std::size_t>(c.reached); i < frame.Rgb565().size(); ++i)
      EXPECT_EQ(frame.Rgb565()[i], 0) << "RGB565 byte " << i;
  }
}

TEST(FrameInfoBitmap, RowsAreBottomUpAndPaddedToFourBytes) {
  // 639 pixels take 1917 bytes and are padded to 1920; 640 fill 1920 exactly. Both widths
  // therefore share the same row and file sizes, and the padding is all that differs.
  for (int width : {639, 640}) {
    Bytes grey(static_cast<std::size_t>(width) * 480, 0);
    for (std::size_t i = 0; i < grey.size(); ++i)
      grey[i] = static_cast<std::uint8_t>(i / width);  // row number
    CFrameInfo f(480, width, 0);
    ASSERT_TRUE(f.ConvertFrameBytes(grey.data(), grey.size(), 2, 0, 0));
    EXPECT_EQ(f.RowBytes(), 1920u);
    EXPECT_EQ(f.BitmapBytes(true), 54u + 1920 * 480);
    const std::uint8_t *dib = f.GetDIB();
    ASSERT_NE(dib, nullptr);
    // The pixels start at byte 44 here, although the header stored in front gives its own size as
    // 40. In the file they follow 54 bytes, so the two offsets must not be mixed up.
    EXPECT_EQ(f.DibSize(), 44u + 1920 * 480);
    EXPECT_EQ(formats::LoadLe32(dib), 40u);
    EXPECT_EQ(formats::LoadLe32(dib + 4), static_cast<std::uint32_t>(width));
    EXPECT_EQ(formats::LoadLe32(dib + 8), 480u);
    EXPECT_EQ(formats::LoadLe32(dib + 20), 1920u * 480);
    // The first stored row is the picture's last: grey 479 & 0xFF through YuvToRgb.
    CRGB last;
    last.YuvToRgb(479 & 0xFF, 128, 128);
    EXPECT_EQ(dib[44], last.B);
    if (width == 639) {
      EXPECT_EQ(dib[44 + 1917], 0) << "padding";
    }

    Bytes file(f.BitmapBytes(true));
    // A buffer one byte too small is refused rather than filled in part.
    EXPECT_FALSE(f.BuildBitmap(file.data(), file.size() - 1, true));
    ASSERT_TRUE(f.BuildBitmap(file.data(), file.size(), true));
    auto decoded = formats::DecodeBitmap(file);
    ASSERT_TRUE(decoded.ok()) << decoded.message();
    // Decoding the file with separate code and comparing a pixel of the top row and one of the
    // bottom row catches a missing or doubled row flip.
    EXPECT_EQ(decoded->PixelAt(3, 0)[0], f.GetRGB(3, 0).B);
    EXPECT_EQ(decoded->PixelAt(3, 479)[2], f.GetRGB(3, 479).R);
  }
}

TEST(FrameInfoBitmap, SavedFileAndCopies) {
  const Bytes grey{10, 20, 30, 40, 50, 60};
  CFrameInfo f(2, 3, 7);
  ASSERT_TRUE(f.ConvertFrameBytes(grey.data(), grey.size(), 2, 0, 0));
  const std::string path = (std::filesystem::temp_directory_path() / "frame_info_test.bmp").string();
  ASSERT_TRUE(f.SaveBitmap(path));
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file is removed before the contents are compared, so a mismatch leaves nothing behind in
  // the temporary folder.
  std::filesystem::remove(path);
  Bytes built(f.BitmapBytes(true));
  ASSERT_TRUE(f.BuildBitmap(built.data(), built.size(), true));
  EXPECT_EQ(file, built);
  EXPECT_FALSE(f.SaveBitmap("/nonexistent-folder/x.bmp"));
  EXPECT_FALSE(CFrameInfo(2, 3, 0).SaveBitmap(path)) << "no picture";

  const CFrameInfo copy = f;
  EXPECT_EQ(copy.index, 7);
  EXPECT_EQ(At(copy, 2, 1), (Pixel{60, 128, 128}));
  // A copy has its own pixel buffer, so changing or destroying one frame cannot affect the other's
  // picture.
  EXPECT_NE(copy.Yuv().data(), f.Yuv().data());
  EXPECT_EQ(CFrameInfo().width, -1);
}

TEST(FrameInfoPlugin, PictureBlockForThePlugins) {
  const Bytes grey(16, 9);
  CFrameInfo f(2, 4, 0);
  ASSERT_TRUE(f.ConvertFrameBytes(grey.data(), grey.size(), 2, 0, 0));
  // The 0xEE filler makes unwritten bytes visible: byte 4 must read 0 afterwards, which shows that
  // the header bytes are written and not left as they were.
  Bytes block(512 + 24, 0xEE);
  // A 512-byte header is followed by three bytes a pixel, Y first: 2 x 4 x 3 = 24. The return
  // value is the number of bytes used, and 0 when the block does not fit, even by one byte.
  ASSERT_EQ(f.CopyToPluginPicture(block), 512u + 24);
  EXPECT_EQ(formats::LoadLe32(&block[0]), 1u);
  EXPECT_EQ(formats::LoadLe32(&block[8]), 4u);
  EXPECT_EQ(formats::LoadLe32(&block[12]), 2u);
  EXPECT_EQ(formats::LoadLe32(&block[24]), 4u);
  EXPECT_EQ(formats::LoadLe32(&block[28]), 2u);
  EXPECT_EQ(block[4], 0);
  EXPECT_EQ(block[512], 9);
  EXPECT_EQ(block[513], 128);
  Bytes small(512 + 23);
  EXPECT_EQ(f.CopyToPluginPicture(small), 0u);

  // RGB565 sources publish their two bytes a pixel.
  CFrameInfo rgb(1, 2, 0);
  const Bytes pairs{1, 2, 3, 4};
  ASSERT_TRUE(rgb.ConvertRgb565Bytes(pairs.data(), pairs.size(), 1, 0));
  Bytes out(600);
  // Two pixels at two bytes each give 4 bytes after the header. The result counts those and not
  // the 600 bytes of the buffer.
  ASSERT_EQ(rgb.CopyToPluginPicture(out), 512u + 4);
  EXPECT_EQ(Bytes(out.begin() + 512, out.begin() + 516), pairs);
}

TEST(FrameInfoPlugin, WorkedMappingSizes) {
  // 64 MiB is 67,108,864 bytes. 4096 x 4096 pixels need 50,331,648 + 512 and fit; 5000 x 5000 need
  // 75,000,000 and do not.
  const std::size_t mapping = 64u << 20;
  Bytes source(4096u * 4096u, 0x40);
  CFrameInfo fits(4096, 4096, 0);
  ASSERT_TRUE(fits.ConvertFrameBytes(source.data(), source.size(), 2, 0, 0));
  EXPECT_EQ(fits.PluginPictureBytes(), 4096u * 4096u * 3 + 512);
  Bytes view(mapping);
  EXPECT_EQ(fits.CopyToPluginPicture(view), 4096u * 4096u * 3 + 512);
  fits = CFrameInfo();
  source.assign(5000u * 5000u, 0x40);
  CFrameInfo large(5000, 5000, 0);
  ASSERT_TRUE(large.ConvertFrameBytes(source.data(), source.size(), 2, 0, 0));
  EXPECT_EQ(large.CopyToPluginPicture(view), 0u);

  plat::NamedMapping shared;
  // The process id in the name keeps test processes running at the same time from meeting in one
  // mapping.
  const std::string name = "frame-info-test-" + std::to_string(::getpid());
  ASSERT_EQ(shared.Create(name, 4096), plat::kErrorSuccess);
  CFrameInfo small(2, 4, 0);
  ASSERT_TRUE(small.ConvertFrameBytes(source.data(), 8, 2, 0, 0));
  // The second argument caps the bytes that may be written: 4096 leaves room for the 536 needed,
  // while 535 gives 0. The cap works together with the mapping's own size, so a larger cap gains
  // no space.
  EXPECT_EQ(small.CopyToSharedMemory(shared, 4096), 512u + 24);
  EXPECT_EQ(shared.Data()[8], 4);
  EXPECT_EQ(small.CopyToSharedMemory(shared, 512 + 23), 0u);
  EXPECT_EQ(small.CopyToSharedMemory(shared, 1u << 30), 512u + 24) << "never past the mapping's real size";
}

}  // namespace
