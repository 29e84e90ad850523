// Tests of one live frame: buffer sizes, the 24-bit bitmap of every picture type, the plug-in picture,
// the pixel readout and the raw dump, on small hand-made frames.
#include "frame_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "pix/pixel.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Camera, window and frame get the same size, so the tests need only one pair of sides. The rate
// is in hundredths, so 3000 means 30 frames per second.
FrameHeader HeaderOf(std::uint32_t width, std::uint32_t height) {
  FrameHeader h{};
  h.status = 2;
  h.word1 = 2;
  h.cameraWidth = h.windowWidth = h.frameWidth = width;
  h.cameraHeight = h.windowHeight = h.frameHeight = height;
  h.frameRate = 3000;
  return h;
}

// The defaults describe 8-bit UYVY on board model 9, and each test names only what differs.
// Designated initializers must follow the declaration order, so moving a field breaks the callers
// that use them.
struct Settings {
  std::uint32_t pictureType = PT_UYVY;
  int boardModel = 9;
  int inputBitWidth = 8;
  int rgb565Format = 1;
  int rawShift = 0;
};

// A frame of the given settings holding `pixels` (row-major, top row first) at the head of its buffer.
void Load(CFrameData &frame, const Settings &s, std::uint32_t width, std::uint32_t height,
          const Bytes &pixels) {
  // The format has to be set before SetHeader, because the picture type and board model decide how
  // many bytes the buffer gets.
  frame.format = {s.pictureType, s.boardModel, s.inputBitWidth, s.rgb565Format, s.rawShift};
  ASSERT_TRUE(frame.SetHeader(HeaderOf(width, height)));
  // The comparison is with the rounded buffer, not the frame, so a short source is fine: 8 bytes
  // of UYVY go into a 64-byte buffer. Bytes after the source keep whatever the buffer held.
  ASSERT_LE(pixels.size(), frame.BufferSize());
  std::memcpy(frame.Pixels(), pixels.data(), pixels.size());
}

// B, G, R of the display conversion of (Y, U, V), by the pixel class.
std::array<std::uint8_t, 3> DisplayBgr(int y, int u, int v) {
  // The pixel class returns R, G, B, while bitmaps store B, G, R, hence the reversed order on
  // return.
  std::uint8_t r = 0, g = 0, b = 0;
  CRGB().YuvToRgbBytes(y, u, v, r, g, b);
  return {b, g, r};
}

Bytes Concat(std::initializer_list<std::array<std::uint8_t, 3>> pixels) {
  Bytes out;
  for (const auto &p : pixels) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A grey pixel has three equal bytes, so the channel order does not matter here.
Bytes Grey(std::initializer_list<std::uint8_t> values) {
  Bytes out;
  for (std::uint8_t v : values) out.insert(out.end(), {v, v, v});
  return out;
}

// ---- Buffer sizes ----------------------------------------------------------------------------------

struct SizeCase {
  std::uint32_t pictureType;
  int boardModel;
  std::uint32_t width, height;
  std::uint32_t bufferSize;
};

class FrameBufferSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FrameBufferSize, IsPixelsTimesBytesPerPixelRoundedTo64) {
  const SizeCase &c = GetParam();
  CFrameData frame;
  frame.format.pictureType = c.pictureType;
  frame.format.boardModel = c.boardModel;
  ASSERT_TRUE(frame.SetHeader(HeaderOf(c.width, c.height)));
  EXPECT_EQ(frame.BufferSize(), c.bufferSize);
  // The start must lie on a 64-byte boundary, in addition to the size being a multiple of 64.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(frame.Pixels()) % 64, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameBufferSize,
                         ::testing::Values(SizeCase{PT_UYVY, 9, 640, 480,
                                                    614400},  // 2 bytes whatever the input width
                                           SizeCase{PT_RAW8, 6, 641, 480, 307712},  // 307680 rounded up
                                           SizeCase{PT_RGB24, 9, 3, 3, 64},         // 27 bytes rounded up
                                           SizeCase{PT_RGB32, 9, 10, 10, 448},      // 4 bytes on model 9
                                           SizeCase{PT_RGB32, 6, 10, 10, 256},      // 2 bytes elsewhere
                                           SizeCase{PT_RAW20, 6, 10, 10, 320},      // 3 bytes on MIPI boards
                                           SizeCase{PT_RAW20, 9, 10, 10, 256},      // 2 bytes on model 9
                                           SizeCase{PT_RAW16, 9, 1920, 1080, 4147200}));

TEST(FrameData, KeepsItsBufferWhileTheSizeStaysAndReplacesItOnAChange) {
  CFrameData frame;
  // At 2 bytes per pixel this is 64 x 4 x 2 = 512 bytes, and 32 x 8 x 2 below is 512 again, so the
  // buffer must stay where it is.
  ASSERT_TRUE(frame.SetHeader(HeaderOf(64, 4)));
  const std::uint8_t *first = frame.Pixels();
  ASSERT_TRUE(frame.SetHeader(HeaderOf(32, 8)));  // other sides, same size
  EXPECT_EQ(frame.Pixels(), first);
  ASSERT_TRUE(frame.SetHeader(HeaderOf(64, 8)));
  // Checks the size rather than the address, since an allocator may hand out the same address
  // again after a release.
  EXPECT_EQ(frame.BufferSize(), 1024u);
  // A side of zero is not an error: SetHeader succeeds, but the frame has no buffer and Pixels()
  // is null.
  ASSERT_TRUE(frame.SetHeader(HeaderOf(0, 8)));
  EXPECT_EQ(frame.BufferSize(), 0u);
  EXPECT_EQ(frame.Pixels(), nullptr);
}

TEST(FrameData, RefusesAHeaderLargerThanTheBoardCanDeliver) {
  CFrameData frame;
  // Starts from a frame that has a buffer, so that the refusals below must also drop the old one
  // and not merely fail to take a new one.
  ASSERT_TRUE(frame.SetHeader(HeaderOf(16, 16)));
  // 2^32 - 1 on both sides would wrap a 32-bit product; 16384 x 8192 x 2 is 256 MiB, past the limit.
  for (auto [w, h] : {std::pair{0xFFFFFFFFu, 0xFFFFFFFFu}, std::pair{16384u, 8192u}}) {
    // Wrapped to 32 bits, the first product of sides would be 1 and pass as a tiny frame. The
    // second is over the limit by just the 512 bytes of the block header.
    EXPECT_FALSE(frame.SetHeader(HeaderOf(w, h)));
    EXPECT_EQ(frame.BufferSize(), 0u);
    EXPECT_EQ(frame.FrameBytes(), 0u);
    std::vector<std::uint8_t> dib(64, 0xAA);
    // The calls that follow show that a refused header leaves nothing to read: each reader reports
    // failure, zero bytes or a zero pixel instead of touching a null buffer.
    EXPECT_FALSE(frame.ConvertToDib(dib, false, false));
    EXPECT_EQ(frame.PluginPictureBytes(false), 0u);
    EXPECT_EQ(frame.GetPixelYuv(1, 1).Y, 0);
  }
}

// ---- 24-bit bitmaps --------------------------------------------------------------------------------

struct DibCase {
  std::string name;
  Settings settings;
  std::uint32_t width;  // one row
  Bytes source;
  Bytes expectedBgr;  // 3 x width bytes
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures; without
// it the parameter would appear as a dump of its raw bytes.
void PrintTo(const DibCase &c, std::ostream *os) { *os << c.name; }

class FrameDib : public ::testing::TestWithParam<DibCase> {};

TEST_P(FrameDib, DecodesTheRowAsTheBoardModelSays) {
  const DibCase &c = GetParam();
  CFrameData frame;
  Load(frame, c.settings, c.width, 1, c.source);
  // Rows are padded to 4 bytes: width 4 gives 12 bytes and no padding, width 2 gives 6 bytes and a
  // stride of 8, so the two-pixel cases also test the padding.
  const std::size_t stride = (3 * c.width + 3) & ~3u;
  // The 8 bytes beyond the stride are a guard: they must still hold 0xAA after the conversion.
  Bytes dib(stride + 8, 0xAA);  // stale bytes, as a reused picture buffer holds
  ASSERT_TRUE(frame.ConvertToDib(dib, false, false));
  EXPECT_EQ(Bytes(dib.begin(), dib.begin() + 3 * c.width), c.expectedBgr);
  // Padding must be written as zeros, not skipped, or stale bytes of an earlier picture would end
  // up in saved bitmaps.
  EXPECT_EQ(Bytes(dib.begin() + 3 * c.width, dib.begin() + stride), Bytes(stride - 3 * c.width, 0));
  EXPECT_EQ(dib[stride], 0xAA) << "wrote past the bitmap";
}

// Four black pixels of 3 bytes. Types that a board model does not decode still convert
// successfully, but to this row.
const Bytes kBlack4(12, 0);

std::vector<DibCase> DibCases() {
  const Settings m9{};
  // Takes the settings by value, so each call changes a copy and the base settings stay as they
  // are for the next case.
  auto with = [](Settings s, std::uint32_t type, int model = 9) {
    s.pictureType = type;
    s.boardModel = model;
    return s;
  };
  Settings uyvy16 = with(m9, PT_UYVY);
  uyvy16.inputBitWidth = 16;
  Settings uyvy12 = with(m9, PT_UYVY);
  uyvy12.inputBitWidth = 12;
  Settings rgb565Code2 = with(m9, PT_RGB565);
  rgb565Code2.rgb565Format = 2;
  // RAW samples are read with the first byte high and then shifted right by rawShift: 0x0200 >> 2
  // is 128, while without a shift the low byte 0 remains. Likewise 0x0ABC >> 4 gives 0xAB, and
  // 0x1234 >> 8 gives 0x12.
  Settings raw10Msb = with(m9, PT_RAW10);
  raw10Msb.rawShift = 2;
  Settings raw12Msb = with(m9, PT_RAW12);
  raw12Msb.rawShift = 4;
  Settings raw16Mipi = with(m9, PT_RAW16, 6);
  raw16Mipi.rawShift = 8;

  // Two 4:2:2 pairs in every byte order: pair 1 (Y0 50, Y1 100, U 90, V 200), pair 2 (Y0 0, Y1 236,
  // U 128, V 128).
  const Bytes expected422 = Concat({DisplayBgr(50, 90, 200), DisplayBgr(100, 90, 200),
                                    DisplayBgr(0, 128, 128), DisplayBgr(236, 128, 128)});
  // The same two pairs in four byte orders, so one expected row serves them all. U and V differ in
  // the first pair, which makes swapped chroma visible. In the bitmap both pixels of a pair use
  // that pair's own chroma; the averaging with the next pair belongs to the plug-in picture alone.
  const Bytes uyvy{90, 50, 200, 100, 128, 0, 128, 236};
  const Bytes yuy2{50, 90, 100, 200, 0, 128, 236, 128};
  const Bytes yvyu{50, 200, 100, 90, 0, 128, 236, 128};
  const Bytes vyuy{200, 50, 90, 100, 128, 0, 128, 236};
  // The 24-bit type already has the bitmap's byte order, so the expected row is the source itself.
  const Bytes rgb24{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

  return {
      // Board model 9.
      {"Uyvy8Bit", with(m9, PT_UYVY), 4, uyvy, expected422},
      {"Uyvy16Bit", uyvy16, 4, uyvy, expected422},
      {"UyvyOtherInputWidthIsBlack", uyvy12, 4, uyvy, kBlack4},
      {"Uyvy16BitCode", with(m9, PT_UYVY_16BIT), 4, uyvy, expected422},
      // (0xF8, 0x00) as (A, B): code 1 gives R 0, G 28, B 192; code 2 gives R 248.
      {"Rgb565DefaultCode", with(m9, PT_RGB565), 2, {0xF8, 0x00, 0x00, 0xF8}, {192, 28, 0, 0, 0, 248}},
      {"Rgb565Code2", rgb565Code2, 2, {0xF8, 0x00, 0x00, 0xF8}, {0, 0, 248, 192, 28, 0}},
      {"Raw8", with(m9, PT_RAW8), 4, {0, 17, 128, 255}, Grey({0, 17, 128, 255})},
      {"Yuy2", with(m9, PT_YUY2), 4, yuy2, expected422},
      {"Yuy216BitCode", with(m9, PT_YUY2_16BIT), 4, yuy2, expected422},
      {"Yvyu", with(m9, PT_YVYU), 4, yvyu, expected422},
      {"Vyuy", with(m9, PT_VYUY), 4, vyuy, expected422},
      {"Vyuy16BitCode", with(m9, PT_VYUY_16BIT), 4, vyuy, expected422},
      // RAW-10 (0x03, 0xFF) shows 255 in both RowBitModes; (0x02, 0x00) 128 from the MSB, 0 from the LSB.
      {"Raw10FromMsb", raw10Msb, 2, {0x03, 0xFF, 0x02, 0x00}, Grey({255, 128})},
      {"Raw10FromLsb", with(m9, PT_RAW10), 2, {0x03, 0xFF, 0x02, 0x00}, Grey({255, 0})},
      {"Raw12FromMsb", raw12Msb, 2, {0x0A, 0xBC, 0x0F, 0xFF}, Grey({0xAB, 0xFF})},
      {"Rgb24Copied", with(m9, PT_RGB24), 4, rgb24, rgb24},
      {"Raw16IsBlack", with(m9, PT_RAW16), 4, Bytes(8, 77), kBlack4},
      {"Raw20IsBlack", with(m9, PT_RAW20), 4, Bytes(8, 77), kBlack4},
      {"Rgb32IsBlack", with(m9, PT_RGB32), 4, Bytes(16, 77), kBlack4},
      // Every other board model.
      {"MipiRgb565BytesSwapped",
       with(m9, PT_RGB565, 6),
       2,
       {0x00, 0xF8, 0xF8, 0x00},
       {192, 28, 0, 0, 0, 248}},
      {"MipiRaw8", with(m9, PT_RAW8, 6), 4, {0, 17, 128, 255}, Grey({0, 17, 128, 255})},
      {"MipiYuv422IsUyvy", with(m9, PT_YUY2, 6), 4, uyvy, expected422},
      {"MipiRaw10", with(m9, PT_RAW10, 6), 2, {0x03, 0xFF, 0x02, 0x00}, Grey({255, 0})},
      {"MipiRaw16FromMsb", raw16Mipi, 2, {0x12, 0x34, 0xFE, 0x01}, Grey({0x12, 0xFE})},
      {"MipiRaw20FirstByte",
       with(m9, PT_RAW20, 6),
       2,
       {0x9A, 0xBC, 0xDE, 0x11, 0x22, 0x33},
       Grey({0x9A, 0x11})},
      {"MipiRgb24Copied", with(m9, PT_RGB24, 6), 4, rgb24, rgb24},
      {"MipiUyvyIsBlack", with(m9, PT_UYVY, 6), 4, uyvy, kBlack4},
      {"MipiYvyuIsBlack", with(m9, PT_YVYU, 6), 4, yvyu, kBlack4},
      {"MipiVyuyIsBlack", with(m9, PT_VYUY, 6), 4, vyuy, kBlack4},
      {"MipiUyvy16BitCodeIsBlack", with(m9, PT_UYVY_16BIT, 6), 4, uyvy, kBlack4},
      {"MipiVyuy16BitCodeIsBlack", with(m9, PT_VYUY_16BIT, 6), 4, vyuy, kBlack4},
      {"MipiYuy216BitCodeIsBlack", with(m9, PT_YUY2_16BIT, 6), 4, yuy2, kBlack4},
      {"MipiRgb32IsBlack", with(m9, PT_RGB32, 6), 4, Bytes(8, 77), kBlack4},
  };
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryPictureType, FrameDib, ::testing::ValuesIn(DibCases()),
                         [](const auto &info) { return info.param.name; });

TEST(FrameDib, RowsAreBottomUpAndPaddedWithZeros) {
  CFrameData frame;
  Load(frame, {.pictureType = PT_RAW8}, 3, 2, {1, 2, 3, 4, 5, 6});
  // Three pixels take 9 bytes, padded to a stride of 12. The bottom source row (4, 5, 6) comes
  // first, because bitmap rows run from the bottom up.
  Bytes dib(2 * 12, 0xAA);
  ASSERT_TRUE(frame.ConvertToDib(dib, false, false));
  const Bytes expected{4, 4, 4, 5, 5, 5, 6, 6, 6, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0, 0};
  EXPECT_EQ(dib, expected);
}

TEST(FrameDib, WritesTheFileAndInformationHeaders) {
  CFrameData frame;
  Load(frame, {.pictureType = PT_RAW8}, 3, 2, {1, 2, 3, 4, 5, 6});
  // Reads byte by byte because the file header's fields are not aligned: the file size, for one,
  // starts at offset 2.
  const auto le32 = [](const Bytes &b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
  };

  // The file form has 14 + 40 = 54 bytes of headers, then two rows of 12 bytes, which makes the 78
  // checked below as the file size.
  ASSERT_EQ(frame.DibBytes(false, true), 54u + 24u);
  Bytes file(54 + 24, 0xAA);
  ASSERT_TRUE(frame.ConvertToDib(file, false, true));
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(le32(file, 2), 78u);   // file size
  EXPECT_EQ(le32(file, 6), 0u);    // reserved
  EXPECT_EQ(le32(file, 10), 54u);  // pixel offset
  EXPECT_EQ(le32(file, 14), 40u);
  EXPECT_EQ(le32(file, 18), 3u);
  EXPECT_EQ(le32(file, 22), 2u);                // positive: bottom-up
  // Two 16-bit fields read as one value: 1 plane in the low half and 24 bits per pixel in the high
  // half.
  EXPECT_EQ(le32(file, 26), 1u | (24u << 16));  // planes, bit count
  EXPECT_EQ(le32(file, 30), 0u);                // no compression
  EXPECT_EQ(le32(file, 34), 24u);               // image size
  // The last four fields of the information header, resolution and palette counts, must be cleared
  // over the stale 0xAA.
  EXPECT_EQ(Bytes(file.begin() + 38, file.begin() + 54), Bytes(16, 0));
  EXPECT_EQ(file[54], 4);  // the bottom row first

  // The information header alone: the clipboard's form.
  ASSERT_EQ(frame.DibBytes(true, false), 40u + 24u);
  Bytes info(40 + 24, 0xAA);
  ASSERT_TRUE(frame.ConvertToDib(info, true, false));
  // The information header and the pixels must be the same in both forms; only the 14 bytes in
  // front differ.
  EXPECT_EQ(Bytes(info.begin(), info.begin() + 40), Bytes(file.begin() + 14, file.begin() + 54));
  EXPECT_EQ(Bytes(info.begin() + 40, info.end()), Bytes(file.begin() + 54, file.end()));
}

TEST(FrameDib, RefusesADestinationOneByteShortAndWritesNothing) {
  CFrameData frame;
  Load(frame, {.pictureType = PT_UYVY}, 6, 4, Bytes(48, 100));
  // Six pixels take 18 bytes, padded to 20. Four rows make 80 bytes, so the three forms need 80,
  // 120 and 134.
  const std::size_t stride = 20;
  for (auto [info, file] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
    const std::size_t need = stride * 4 + (file ? 54 : (info ? 40 : 0));
    ASSERT_EQ(frame.DibBytes(info, file), need);
    Bytes dib(need - 1, 0xAA);
    EXPECT_FALSE(frame.ConvertToDib(dib, info, file));
    // Any changed byte would mean that headers or rows were written before the size was checked.
    EXPECT_EQ(dib, Bytes(need - 1, 0xAA));
  }
  EXPECT_FALSE(frame.ConvertToDib({}, false, false));
}

TEST(FrameDib, RefusesAFrameWithoutPixelsOrWhoseTypeNeedsMoreThanItsBuffer) {
  CFrameData empty;
  // Large enough for both frames below, so each refusal comes from the frame and not from the
  // destination.
  Bytes dib(1024, 0xAA);
  EXPECT_FALSE(empty.ConvertToDib(dib, false, false));

  CFrameData frame;
  // 16 x 8 is a multiple of 64, so the buffer has no rounding to spare. After the change of type,
  // the last pixel (15, 7) would start at byte 7 x 48 + 45 = 381, far past the 128 bytes held.
  Load(frame, {.pictureType = PT_RAW8}, 16, 8, Bytes(128, 1));  // a 128-byte buffer
  frame.format.pictureType = PT_RGB24;                          // now needs 384 bytes
  EXPECT_FALSE(frame.ConvertToDib(dib, false, false));
  EXPECT_EQ(frame.PluginPictureBytes(false), 0u);
  EXPECT_EQ(frame.GetPixelYuv(15, 7).Y, 0);
}

// ---- Plug-in picture -------------------------------------------------------------------------------

TEST(PluginPicture, BytesPerPictureType) {
  struct Case {
    std::uint32_t type;
    int model;
    int inputBitWidth;
    std::uint32_t bytes;  // of a 640 x 480 frame
  };
  // 921600 bytes, as 3 bytes are written per pixel whatever the source type. RGB565 keeps its
  // 2-byte pixels and needs 614400. Zero marks combinations without a copy, such as UYVY at an
  // input width of 10.
  const std::uint32_t yuv = 640 * 480 * 3;
  for (const Case &c : {Case{PT_UYVY, 9, 8, yuv}, Case{PT_UYVY, 9, 16, yuv}, Case{PT_UYVY, 9, 10, 0},
                        Case{PT_RGB565, 9, 8, 614400}, Case{PT_RAW8, 9, 8, yuv}, Case{PT_YUY2, 6, 8, yuv},
                        Case{PT_YVYU, 9, 8, yuv}, Case{PT_VYUY, 9, 8, yuv}, Case{PT_RAW10, 9, 8, yuv},
                        Case{PT_RAW12, 6, 8, yuv}, Case{PT_RAW16, 6, 8, 0}, Case{PT_RAW20, 6, 8, 0},
                        Case{PT_UYVY_16BIT, 9, 8, yuv}, Case{PT_VYUY_16BIT, 9, 8, yuv},
                        Case{PT_YUY2_16BIT, 9, 8, 0}, Case{PT_RGB24, 9, 8, 0}, Case{PT_RGB32, 9, 8, 0}}) {
    CFrameData frame;
    frame.format = {c.type, c.model, c.inputBitWidth, 1, 0};
    ASSERT_TRUE(frame.SetHeader(HeaderOf(640, 480)));
    EXPECT_EQ(frame.PluginPictureBytes(false), c.bytes) << "type " << c.type;
    // The header is counted even where no pixels are copied, so a block for such a type is 512
    // bytes and not empty.
    EXPECT_EQ(frame.PluginPictureBytes(true), c.bytes + 512) << "type " << c.type;
  }
}

struct PluginCase {
  std::string name;
  std::uint32_t type;
  std::uint32_t width;
  Bytes source;  // one row
  Bytes yuv;     // 3 bytes per pixel
};

void PrintTo(const PluginCase &c, std::ostream *os) { *os << c.name; }

class PluginPictureCopy : public ::testing::TestWithParam<PluginCase> {};

TEST_P(PluginPictureCopy, WritesTheHeaderThenYuvPixels) {
  const PluginCase &c = GetParam();
  CFrameData frame;
  Load(frame, {.pictureType = c.type}, c.width, 1, c.source);
  // One byte more than the block needs; it must keep its 0xAA to show that the copy ends where it
  // should.
  Bytes block(512 + c.yuv.size() + 1, 0xAA);
  ASSERT_TRUE(frame.CopyToPluginPicture(block));
  EXPECT_EQ(std::memcmp(block.data(), &frame.Header(), 512), 0);
  // For RGB24 the expected pixels are empty: the copy still succeeds and delivers the header
  // alone. RAW10 puts its first byte into Y without applying the shift, so 0x03, 0xFF gives 3
  // here, where the bitmap shows 255.
  EXPECT_EQ(Bytes(block.begin() + 512, block.end() - 1), c.yuv);
  EXPECT_EQ(block.back(), 0xAA);
}

// The second pixel of a pair takes U/2 + U'/2 of its pair and the next (101 and 51 give 75, not 76);
// the last pair of the row keeps its own chroma.
INSTANTIATE_TEST_SUITE_P(
    Cases, PluginPictureCopy,
    ::testing::Values(PluginCase{"UyvyWidth2", PT_UYVY, 2, {101, 10, 201, 11}, {10, 101, 201, 11, 101, 201}},
                      PluginCase{"UyvyWidth4",
                                 PT_UYVY,
                                 4,
                                 {101, 10, 201, 11, 51, 12, 151, 13},
                                 {10, 101, 201, 11, 75, 175, 12, 51, 151, 13, 51, 151}},
                      PluginCase{"Yuy2",
                                 PT_YUY2,
                                 4,
                                 {10, 101, 11, 201, 12, 51, 13, 151},
                                 {10, 101, 201, 11, 75, 175, 12, 51, 151, 13, 51, 151}},
                      PluginCase{"Yvyu",
                                 PT_YVYU,
                                 4,
                                 {10, 201, 11, 101, 12, 151, 13, 51},
                                 {10, 101, 201, 11, 75, 175, 12, 51, 151, 13, 51, 151}},
                      PluginCase{"Vyuy16BitCode",
                                 PT_VYUY_16BIT,
                                 4,
                                 {201, 10, 101, 11, 151, 12, 51, 13},
                                 {10, 101, 201, 11, 75, 175, 12, 51, 151, 13, 51, 151}},
                      PluginCase{"Raw8", PT_RAW8, 2, {7, 250}, {7, 128, 128, 250, 128, 128}},
                      PluginCase{
                          "Raw10HighByte", PT_RAW10, 2, {0x03, 0xFF, 0x02, 0x00}, {3, 128, 128, 2, 128, 128}},
                      PluginCase{"Rgb565AsDelivered", PT_RGB565, 2, {1, 2, 3, 4}, {1, 2, 3, 4}},
                      PluginCase{"Rgb24HeaderOnly", PT_RGB24, 2, {1, 2, 3, 4, 5, 6}, {}}),
    [](const auto &info) { return info.param.name; });

// The one-pass conversion writes exactly the bytes of the bitmap conversion and the plug-in copy done
// apart, for every picture type on both board models, at widths that end inside and outside a vector
// step, odd widths included.
TEST(PluginPicture, OnePassWritesTheBytesOfTheTwoConversions) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(11);
  for (int model : {9, 6})
    for (std::uint32_t type = 0; type <= PT_RGB32; ++type)
      for (int inputBits : {8, 16, 10})
        for (std::uint32_t width : {1u, 2u, 5u, 34u, 66u, 99u}) {
          SCOPED_TRACE("model " + std::to_string(model) + " type " + std::to_string(type) + " input " +
                       std::to_string(inputBits) + " width " + std::to_string(width));
          CFrameData frame;
          const std::uint32_t height = 3;
          // RAW10 gets a shift of 2 so that its bitmap takes bits from both bytes of a sample; the
          // other types run without a shift.
          frame.format = {type, model, inputBits, 2, type == PT_RAW10 ? 2 : 0};
          ASSERT_TRUE(frame.SetHeader(HeaderOf(width, height)));
          // Fills the whole buffer, rounding included, so that a read past the frame's end brings
          // in random bytes instead of zeros that might go unnoticed.
          for (std::uint32_t i = 0; i < frame.BufferSize(); ++i)
            frame.Pixels()[i] = static_cast<std::uint8_t>(rng());
          // The block gets 7 spare bytes, and the comparisons below cover them as well: neither
          // way of converting may touch them.
          Bytes dib(frame.DibBytes(false, false), 0xAA), block(frame.PluginPictureBytes(true) + 7, 0xAA);
          // Copied before any conversion, so both ways start from the same stale bytes and a byte
          // left unwritten by just one of them shows up as a difference.
          Bytes fusedDib = dib, fusedBlock = block;
          ASSERT_TRUE(frame.ConvertToDib(dib, false, false));
          ASSERT_TRUE(frame.CopyToPluginPicture(block));
          // It tells how far it has read after every row, up to the whole frame.
          std::vector<std::size_t> read;
          ASSERT_TRUE(frame.ConvertToDibAndPluginPicture(fusedDib, fusedBlock,
                                                         [&read](std::size_t n) { read.push_back(n); }));
          ASSERT_EQ(fusedDib, dib);
          ASSERT_EQ(fusedBlock, block);
          // One report per row, never falling. The last equals the frame's own bytes without the
          // rounding: a one-pixel-wide type of 2 bytes ends at 6, although its buffer holds 64.
          ASSERT_EQ(read.size(), height);
          EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
          EXPECT_EQ(read.back(), frame.FrameBytes());
        }
}

// A full-HD bitmap is streamed past the cache when its rows start aligned; its bytes are those of
// the plain row-by-row conversion, with the one-pass conversion and without, in aligned memory and not.
TEST(PluginPicture, LargeBitmapsHoldThePlainConversionsBytes) {
  std::mt19937 rng(5);
  for (std::uint32_t type : {PT_UYVY, PT_YUY2, PT_RAW8, PT_RGB565}) {
    SCOPED_TRACE("type " + std::to_string(type));
    CFrameData frame;
    const std::uint32_t width = 1920, height = 1080;
    frame.format = {type, 9, 8, 2, 0};
    ASSERT_TRUE(frame.SetHeader(HeaderOf(width, height)));
    for (std::uint32_t i = 0; i < frame.BufferSize(); ++i)
      frame.Pixels()[i] = static_cast<std::uint8_t>(rng());
    // 1920 x 3 = 5760 bytes is a multiple of both 4 and 64. The rows need no padding, and if the
    // first row starts on a 64-byte boundary, so do all the others.
    const std::size_t stride = pix::DibStride(static_cast<int>(width));
    Bytes want(frame.DibBytes(false, false));
    // The reference rows come from the scalar converter, so the faster paths are compared with the
    // plain one and not with themselves.
    const pix::BgrConverter plain(pix::DisplayRowFormat(frame.format), pix::Isa::Scalar);
    // Source row y lands in bitmap row height - 1 - y. FrameBytes divided by the height is the
    // source stride: 3840 for the 2-byte types and 1920 for RAW8.
    for (std::uint32_t y = 0; y < height; ++y)
      plain.ConvertRow(frame.Pixels() + std::size_t{y} * (frame.FrameBytes() / height),
                       &want[(height - 1 - y) * stride], static_cast<int>(width));
    // The 16 extra bytes leave room for the second offset, where the bitmap starts 16 bytes past a
    // cache line and, with this stride, no row is aligned.
    std::vector<std::uint8_t, pix::CacheLineAllocator<std::uint8_t>> aligned(want.size() + 16, 0xAA);
    Bytes block(frame.PluginPictureBytes(true), 0xAA), twoPassBlock = block;
    ASSERT_TRUE(frame.CopyToPluginPicture(twoPassBlock));
    for (const std::size_t offset : {std::size_t{0}, std::size_t{16}}) {
      const std::span<std::uint8_t> dib(aligned.data() + offset, want.size());
      std::fill(aligned.begin(), aligned.end(), 0xAA);
      ASSERT_TRUE(frame.ConvertToDib(dib, false, false));
      ASSERT_TRUE(std::equal(want.begin(), want.end(), dib.begin())) << "offset " << offset;
      // Refilled so that the bitmap of the conversion just checked cannot pass for the result of
      // the next one.
      std::fill(aligned.begin(), aligned.end(), 0xAA);
      ASSERT_TRUE(frame.ConvertToDibAndPluginPicture(dib, block));
      ASSERT_TRUE(std::equal(want.begin(), want.end(), dib.begin())) << "one pass, offset " << offset;
      ASSERT_EQ(block, twoPassBlock);
    }
  }
}

TEST(PluginPicture, OnePassWritesNothingWhereEitherConversionWouldFail) {
  CFrameData frame;
  Load(frame, {.pictureType = PT_UYVY}, 4, 2, Bytes(16, 9));
  Bytes dib(frame.DibBytes(false, false), 0xAA), block(frame.PluginPictureBytes(true), 0xAA);
  Bytes shortDib(dib.size() - 1, 0xAA), shortBlock(block.size() - 1, 0xAA);
  // In each call one destination is a byte short and the other is large enough. The large one must
  // stay untouched too, so both sizes have to be checked before the first row is written.
  EXPECT_FALSE(frame.ConvertToDibAndPluginPicture(shortDib, block));
  EXPECT_FALSE(frame.ConvertToDibAndPluginPicture(dib, shortBlock));
  EXPECT_EQ(dib, Bytes(dib.size(), 0xAA));
  EXPECT_EQ(block, Bytes(block.size(), 0xAA));
  EXPECT_EQ(shortBlock, Bytes(shortBlock.size(), 0xAA));
  CFrameData empty;
  EXPECT_FALSE(empty.ConvertToDibAndPluginPicture(dib, block));
}

TEST(PluginPicture, RefusesAMappingTooSmallForTheBlock) {
  CFrameData frame;
  Load(frame, {.pictureType = PT_RAW8}, 4, 2, Bytes(8, 9));
  // 4 x 2 pixels at 3 bytes make 24, plus the 512-byte header, less one byte. Not even the header
  // may be written, although it would fit.
  Bytes block(512 + 24 - 1, 0xAA);
  EXPECT_FALSE(frame.CopyToPluginPicture(block));
  EXPECT_EQ(block, Bytes(512 + 24 - 1, 0xAA));
}

// ---- Pixel readout ---------------------------------------------------------------------------------

void ExpectYuv(const CYUV &v, int y, int u, int w, const std::string &where) {
  EXPECT_EQ(v.Y, y) << where;
  EXPECT_EQ(v.U, u) << where;
  EXPECT_EQ(v.V, w) << where;
}

// CYUV also carries the R, G, B it was made from. Comparing those tests the decoded source
// directly, apart from the conversion to Y, U, V.
std::array<int, 3> SourceRgb(const CYUV &v) { return {v.R, v.G, v.B}; }

TEST(PixelReadout, OutsideTheFrameOrWithoutOneIsZero) {
  CFrameData empty;
  ExpectYuv(empty.GetPixelYuv(0, 0), 0, 0, 0, "no frame");
  CFrameData frame;
  // The pixels are 200, so a wrong read shows. Pixels (4, 0) and (0, 2) would fall at bytes 4 and
  // 8, both inside the 64-byte buffer: a check of the buffer alone would let them through, so the
  // coordinates must be checked against the sides.
  Load(frame, {.pictureType = PT_RAW8}, 4, 2, Bytes(8, 200));
  for (auto [x, y] : {std::pair{4, 0}, std::pair{0, 2}, std::pair{-1, 0}, std::pair{0, -1}})
    ExpectYuv(frame.GetPixelYuv(x, y), 0, 0, 0, std::to_string(x) + "," + std::to_string(y));
}

TEST(PixelReadout, UyvyPairsByThePixelPosition) {
  CFrameData frame;
  Load(frame, {.pictureType = PT_UYVY}, 4, 1, {101, 10, 201, 11, 51, 12, 151, 13});
  ExpectYuv(frame.GetPixelYuv(0, 0), 10, 101, 201, "even");
  // The odd pixel blends its pair's chroma with the next pair's: U is 50 + 25 = 75 and V is 100 +
  // 75 = 175, each half rounded down first.
  ExpectYuv(frame.GetPixelYuv(1, 0), 11, 75, 175, "odd");
  // No pair follows the last one, so the pixel keeps 51 and 151 unblended.
  ExpectYuv(frame.GetPixelYuv(3, 0), 13, 51, 151, "odd and last");
}

// Every 4:2:2 order reads out the values of the plug-in picture, pixel by pixel, including the odd
// pixel of the first pair, which finds no pair before it to borrow from.
TEST(PixelReadout, MatchesThePluginPictureForEveryYuv422Order) {
  std::mt19937 rng(7);
  // PT_YUY2_16BIT is left out because it has no plug-in copy to compare with.
  for (std::uint32_t type : {PT_UYVY, PT_UYVY_16BIT, PT_YUY2, PT_YVYU, PT_VYUY, PT_VYUY_16BIT}) {
    const std::uint32_t width = 6, height = 3;
    Bytes source(2 * width * height);
    for (auto &b : source) b = static_cast<std::uint8_t>(rng());
    CFrameData frame;
    Load(frame, {.pictureType = type}, width, height, source);
    Bytes block(frame.PluginPictureBytes(true));
    ASSERT_TRUE(frame.CopyToPluginPicture(block));
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x) {
        // Pixels follow the header row by row from the top, without padding: pixel (1, 2) of this
        // 6-wide frame starts at 512 + 3 x 13 = 551.
        const std::uint8_t *p = &block[512 + 3 * (y * width + x)];
        ExpectYuv(frame.GetPixelYuv(static_cast<int>(x), static_cast<int>(y)), p[0], p[1], p[2],
                  "type " + std::to_string(type) + " at " + std::to_string(x) + "," + std::to_string(y));
      }
  }
}

// Code 3 on a MIPI board is YUV422 8-bit in UYVY order: the plug-in picture and the readout take luma
// and chroma from the bytes the bitmap takes them from.
TEST(PluginPicture, MipiYuv422FollowsTheBitmapsByteOrder) {
  const Bytes uyvy{101, 10, 201, 11, 51, 12, 151, 13};
  CFrameData frame;
  // The picture type names YUY2 but the board model is 6, so the bytes must be read in UYVY order:
  // Y is the second byte, 10, and not the first.
  Load(frame, {.pictureType = PT_YUY2, .boardModel = 6}, 4, 1, uyvy);
  Bytes block(frame.PluginPictureBytes(true));
  ASSERT_TRUE(frame.CopyToPluginPicture(block));
  EXPECT_EQ(Bytes(block.begin() + 512, block.end()),
            (Bytes{10, 101, 201, 11, 75, 175, 12, 51, 151, 13, 51, 151}));
  ExpectYuv(frame.GetPixelYuv(0, 0), 10, 101, 201, "even");
  ExpectYuv(frame.GetPixelYuv(1, 0), 11, 75, 175, "odd");

  Bytes dib(frame.DibBytes(false, false));
  ASSERT_TRUE(frame.ConvertToDib(dib, false, false));
  // The first pixel of a pair has unblended chroma in the plug-in picture, so its Y, U, V can be
  // converted and compared with the bitmap. With one row, the bottom-up order makes no difference.
  const auto bgr = DisplayBgr(block[512], block[513], block[514]);
  EXPECT_EQ(Bytes(dib.begin(), dib.begin() + 3), Bytes(bgr.begin(), bgr.end())) << "the bitmap's first pixel";

  // The same bytes on model 9 are read as Y, U, Y, V, so the first pixel becomes 101, 10, 11.
  Load(frame, {.pictureType = PT_YUY2, .boardModel = 9}, 4, 1, uyvy);
  ExpectYuv(frame.GetPixelYuv(0, 0), 101, 10, 11, "YUY2 on model 9");
}

TEST(PixelReadout, GreyRgbAndOtherTypes) {
  CFrameData frame;
  Load(frame, {.pictureType = PT_RAW8}, 2, 2, {1, 2, 3, 4});
  ExpectYuv(frame.GetPixelYuv(1, 1), 4, 128, 128, "raw8");

  Load(frame, {.pictureType = PT_RAW10, .rawShift = 2}, 2, 1, {0x03, 0xFF, 0x02, 0x00});
  ExpectYuv(frame.GetPixelYuv(0, 0), 255, 128, 128, "raw10 from the MSB");
  ExpectYuv(frame.GetPixelYuv(1, 0), 128, 128, 128, "raw10 from the MSB");
  // The shift applies when a pixel is read and does not affect the buffer size, so it can change
  // without loading the frame again. Sample 0x0200 now shows its low byte, 0.
  frame.format.rawShift = 0;
  ExpectYuv(frame.GetPixelYuv(1, 0), 0, 128, 128, "raw10 from the LSB");

  // RGB565 always reads (first byte, second byte), also on a MIPI board; the readout keeps the source RGB.
  Load(frame, {.pictureType = PT_RGB565, .boardModel = 6, .rgb565Format = 2}, 2, 1, {0xF8, 0x00, 0, 0});
  const CYUV red = frame.GetPixelYuv(0, 0);
  EXPECT_EQ(SourceRgb(red), (std::array<int, 3>{248, 0, 0}));
  ExpectYuv(red, CYUV(CRGB(248, 0, 0)).Y, CYUV(CRGB(248, 0, 0)).U, CYUV(CRGB(248, 0, 0)).V, "rgb565");

  Load(frame, {.pictureType = PT_RGB24}, 2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 30, 20, 10});
  // Pixel (1, 1) starts at byte 3 x (1 x 2 + 1) = 9, where B, G, R are 30, 20, 10; the readout
  // returns them as R, G, B.
  const CYUV rgb = frame.GetPixelYuv(1, 1);
  EXPECT_EQ(SourceRgb(rgb), (std::array<int, 3>{10, 20, 30}));

  // Any other type: the byte at 2 x width x y + x, as R with G and B at 128.
  Load(frame, {.pictureType = PT_RAW16, .boardModel = 6}, 4, 2, {0, 0, 0, 0, 0, 0, 0, 0, 60, 61, 62, 63});
  // The offset is 2 x 4 x 1 + 2 = 10, which holds 62. The row step counts 2 bytes per pixel, but x
  // is added without doubling.
  const CYUV other = frame.GetPixelYuv(2, 1);
  EXPECT_EQ(SourceRgb(other), (std::array<int, 3>{62, 128, 128}));
}

TEST(RawDump, CopiesUpToEightRowsOfEightBytes) {
  CFrameData frame;
  Bytes source(10 * 10);
  // Each byte equals its own offset, so a value in the dump tells where it was read: 75 is row 7,
  // column 5.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i);
  Load(frame, {.pictureType = PT_RAW8}, 10, 10, source);
  std::array<std::uint8_t, 64> dump;
  // Stale bytes show that the unused part of the dump is really set to zero and not just left
  // alone.
  dump.fill(0xAA);
  frame.DumpRawBytes(5, 7, dump);  // 3 rows of 5 bytes left
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      EXPECT_EQ(dump[8 * r + c], r < 3 && c < 5 ? (7 + r) * 10 + 5 + c : 0) << r << "," << c;

  // Column 10 is just past the right edge, so nothing is copied, and the bytes of the dump before
  // must be cleared.
  frame.DumpRawBytes(10, 0, dump);
  EXPECT_EQ(dump, (std::array<std::uint8_t, 64>{}));
}

TEST(RawDump, StartAndStrideFollowThePictureType) {
  Bytes source(3 * 4 * 2);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i);
  std::array<std::uint8_t, 64> dump{};
  CFrameData frame;
  Load(frame, {.pictureType = PT_RGB24}, 4, 2, source);
  frame.DumpRawBytes(2, 0, dump);  // 3 x 2 = 6 bytes in, 2 bytes per row (width - x)
  EXPECT_EQ(dump[0], 6);
  EXPECT_EQ(dump[1], 7);
  EXPECT_EQ(dump[2], 0);
  EXPECT_EQ(dump[8], 18);  // stride 3 x width

  Load(frame, {.pictureType = PT_UYVY}, 4, 2, source);
  // Starts at byte 2 x 1 = 2 and takes width - x = 3 bytes per row, a count of bytes and not of
  // pixels: 2, 3, 4 and then zeros. The next row starts at 8 + 2 = 10.
  frame.DumpRawBytes(1, 0, dump);
  EXPECT_EQ(dump[0], 2);
  EXPECT_EQ(dump[3], 0);
  EXPECT_EQ(dump[8], 10);  // stride 2 x width
}

}  // namespace
