// Tests of the monitoring blocks: headers read as the board library reads them, for every format.
#include "simframes/frame_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zorsim {
namespace {

// Reads a big-endian header word; the caller makes sure that the block is long enough.
std::uint32_t Word(const std::vector<std::uint8_t> &block, std::size_t i) {
  return std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
         std::uint32_t{block[4 * i + 2]} << 8 | block[4 * i + 3];
}

// How the monitor sets the board up for a picture type, and how the library then scales widths.
struct LibraryView {
  // A second model of the width rules, kept apart from HeaderWidthUnit and WindowUnitsToPixels.
  // The tests pass register values and header words through it, so a mistake in the simulator's
  // rules is not repeated in the expected values.
  unsigned mode;  // capture mode word
  bool wide;      // 16-bit data bus bit of the register image
  bool mipi;
  std::uint8_t dataType;

  // The low two bits give the pixel class that scaling looks at; bit 2 only matters for the bus
  // width. Modes 2 and 6 are therefore both class 2, and mode 15 is class 3.
  unsigned m() const { return mode & 3; }

  // The monitor's mode word for a picture type and input width.
  static LibraryView For(PictureType type, unsigned inputBits, bool mipi, std::uint8_t dataType) {
    // The mode depends on the picture type alone, except in the default case, where a 16-bit input
    // turns mode 2 into 6.
    unsigned mode = 0;
    switch (type) {
      case PictureType::kRaw8:
        mode = 1;
        break;
      case PictureType::kRaw10:
      case PictureType::kRaw12:
      case PictureType::kRaw16:
      case PictureType::kRaw20:
        mode = 5;
        break;
      case PictureType::kUyvy16Bit:
      case PictureType::kVyuy16Bit:
      case PictureType::kYuy216Bit:
        mode = 6;
        break;
      case PictureType::kRgb24:
        mode = 15;
        break;
      default:
        mode = inputBits == 16 ? 6 : 2;
        break;
    }
    // The data-width setting sets the bus bit; on a parallel board mode bit 2 forces it on.
    const bool wide = inputBits != 8 || (!mipi && (mode & 4) != 0);
    return {mode, wide, mipi, dataType};
  }

  // Widths as the frame-header call hands them out (header words 2 and 6).
  std::uint32_t HeaderWidth(std::uint32_t w) const {
    // Undoes ToHeaderWidth, and the order of the tests matters: a wide bus settles classes 2 and 3
    // before the MIPI data type is looked at. MIPI RAW8 stores 640 pixels as 160 and gets them
    // back times 4; UYVY on an 8-bit parallel bus stores 1280 and gets them back halved.
    if (wide && m() == 3) return w;
    if (wide && m() == 2) return mipi ? w * 2 : w;
    if (mipi) return dataType == 0x2F ? w : dataType == 0x2A ? w * 4 : w * 2;
    if (m() == 2) return w / 2;
    return w;
  }

  // The monitor window's registers as the monitoring start writes them.
  WindowRegisters Window(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) const {
    // Only x and width are scaled, lines never are. For x 64 and width 320, MIPI writes 32 and
    // 160, UYVY on an 8-bit parallel bus writes 128 and 640, and a 16-bit bus leaves them as they
    // are.
    if (mipi) return {x / 2, y, w / 2, h};
    const std::uint32_t f = m() == 2 && !wide ? 2 : 1;
    return {x * f, y, w * f, h};
  }
};

// Bytes per pixel of a frame as delivered, by picture type.
unsigned DeliveredBytesPerPixel(PictureType t) {
  // A table of its own, so that the frame size is not checked against the function that produced
  // it.
  switch (t) {
    case PictureType::kRaw8:
      return 1;
    case PictureType::kRaw20:
    case PictureType::kRgb24:
      return 3;
    default:
      return 2;
  }
}

// Pairs what the camera sends with how the monitor is set. The two differ on purpose in places: a
// 32-bit bus goes with the input setting 16, and for MIPI the picture type is in monitorType only.
struct FormatCase {
  std::string name;
  VideoFormat format;
  PictureType monitorType;  // the picture type the monitor is set to
  unsigned inputBits;       // the monitor's data-input width setting
};

VideoFormat Parallel(PictureType type, unsigned bus) { return {CameraBus::kParallel, type, 0, bus}; }
VideoFormat Mipi(std::uint8_t dataType, unsigned bus) {
  // The picture type is a filler here, since FrameLayout goes by the data type on MIPI.
  return {CameraBus::kMipi, PictureType::kUyvy, dataType, bus};
}

// The names become parts of GoogleTest test names, so they must be unique and hold only letters,
// digits and underscores.
std::vector<FormatCase> AllFormats() {
  return {
      {"Uyvy8", Parallel(PictureType::kUyvy, 8), PictureType::kUyvy, 8},
      {"Uyvy16", Parallel(PictureType::kUyvy, 16), PictureType::kUyvy, 16},
      {"Yuy2_8", Parallel(PictureType::kYuy2, 8), PictureType::kYuy2, 8},
      {"Yvyu8", Parallel(PictureType::kYvyu, 8), PictureType::kYvyu, 8},
      {"Vyuy16", Parallel(PictureType::kVyuy, 16), PictureType::kVyuy, 16},
      {"Rgb565_8", Parallel(PictureType::kRgb565, 8), PictureType::kRgb565, 8},
      {"Raw8_8", Parallel(PictureType::kRaw8, 8), PictureType::kRaw8, 8},
      {"Raw10_16", Parallel(PictureType::kRaw10, 16), PictureType::kRaw10, 16},
      {"Raw12_16", Parallel(PictureType::kRaw12, 16), PictureType::kRaw12, 16},
      {"Raw16_32", Parallel(PictureType::kRaw16, 32), PictureType::kRaw16, 16},
      {"Raw20_32", Parallel(PictureType::kRaw20, 32), PictureType::kRaw20, 16},
      {"Uyvy16Bit", Parallel(PictureType::kUyvy16Bit, 16), PictureType::kUyvy16Bit, 16},
      {"Vyuy16Bit", Parallel(PictureType::kVyuy16Bit, 16), PictureType::kVyuy16Bit, 16},
      {"Yuy216Bit", Parallel(PictureType::kYuy216Bit, 16), PictureType::kYuy216Bit, 16},
      {"Rgb24", Parallel(PictureType::kRgb24, 16), PictureType::kRgb24, 16},
      {"MipiYuv8", Mipi(0x1E, 8), PictureType::kYuy2, 8},
      {"MipiYuv16", Mipi(0x1E, 16), PictureType::kYuy2, 16},
      {"MipiRaw8", Mipi(0x2A, 8), PictureType::kRaw8, 8},
      {"MipiRaw10", Mipi(0x2B, 8), PictureType::kRaw10, 8},
      {"MipiRaw12", Mipi(0x2C, 16), PictureType::kRaw12, 16},
      {"MipiRaw16", Mipi(0x2E, 8), PictureType::kRaw16, 8},
      {"MipiRaw20", Mipi(0x2F, 8), PictureType::kRaw20, 8},
      {"MipiRgb888_8", Mipi(0x24, 8), PictureType::kRgb24, 8},
      {"MipiRgb888_16", Mipi(0x24, 16), PictureType::kRgb24, 16},
  };
}

class FrameBlocks : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FrameBlocks, TheLibraryReadsTheWindowsPixelSizeAndTheFrameFollowsTheHeader) {
  const FormatCase c = GetParam();
  const bool mipi = c.format.bus == CameraBus::kMipi;
  const LibraryView lib = LibraryView::For(c.monitorType, c.inputBits, mipi, c.format.mipiDataType);
  MonitorSetup setup;
  setup.format = c.format;
  setup.cameraWidth = 640;
  setup.cameraHeight = 480;
  // 64 and 320 are multiples of 4, the coarsest step of any format here, so the window must come
  // back without snapping.
  setup.window = lib.Window(64, 40, 320, 200);
  setup.framePeriodMicros = 33366;
  setup.mipiRegisters = {0x11, 0x22, 0x33, 0x44, 0x55};
  const FrameBlockWriter writer(setup);
  ASSERT_EQ(writer.window(), (Rect{64, 40, 320, 200}));

  // BlockBytes covers header and pixels. WriteFrame fills a buffer that the caller has already
  // sized.
  std::vector<std::uint8_t> block(writer.BlockBytes());
  writer.WriteFrame(17, 3, block);
  const unsigned bpp = DeliveredBytesPerPixel(FrameLayout(c.format));
  EXPECT_EQ(block.size(), 512u + 320u * 200u * bpp);
  EXPECT_EQ(Word(block, 0), 1u);
  EXPECT_EQ(Word(block, 1), 17u);
  EXPECT_EQ(lib.HeaderWidth(Word(block, 2)), 640u) << "camera width";
  EXPECT_EQ(Word(block, 3), 480u);
  EXPECT_EQ(Word(block, 4), setup.window.width) << "window width as its register holds it";
  EXPECT_EQ(Word(block, 5), 200u);
  EXPECT_EQ(lib.HeaderWidth(Word(block, 6)), 320u) << "frame width";
  EXPECT_EQ(Word(block, 7), 200u);
  // 33366 microseconds are 29.97 frames per second: 100000000 / 33366 rounds down to 2997.
  EXPECT_EQ(100000000u / Word(block, 8), 2997u) << "the rate times 100";
  EXPECT_EQ(Word(block, 9), 3u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(Word(block, 34 + i), mipi ? setup.mipiRegisters[i] : 0u);
  // Words 33 and 39 lie on either side of the five receiver words, and 127 is the last word of the
  // 512-byte header, so values written one place off show up here.
  for (std::size_t i : {10u, 20u, 33u, 39u, 127u}) EXPECT_EQ(Word(block, i), 0u) << "word " << i;

  // The pixels are the test picture's frame 17, cut to the window.
  const TestPicture &picture = writer.picture();
  std::vector<std::uint8_t> frame(picture.FrameBytes(writer.window()));
  picture.Render(17, writer.window(), frame);
  // Rendering the same frame number and window again must give the same bytes, which start right
  // after the header.
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), block.begin() + 512));
}

TEST_P(FrameBlocks, TheNoFrameBlockIsAHeaderThatNoPollTakesForAFrame) {
  const FormatCase c = GetParam();
  MonitorSetup setup;
  setup.format = c.format;
  const FrameBlockWriter writer(setup);
  // The filler makes a checked word that was never written show up as 0xEEEEEEEE rather than pass
  // as 0.
  std::vector<std::uint8_t> block(512, 0xEE);
  writer.WriteNoFrame(block);
  EXPECT_EQ(Word(block, 0), 0u);
  EXPECT_NE(Word(block, 1), 1u) << "word 1 equal to 1 would count as a waiting frame";
  EXPECT_EQ(Word(block, 3), 480u);
  EXPECT_EQ(Word(block, 6), 0u);
  EXPECT_EQ(Word(block, 7), 0u);
  // The setup keeps its defaults apart from the format: 640 x 480 and a period of 33333
  // microseconds.
  EXPECT_EQ(Word(block, 8), 33333u);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, FrameBlocks, ::testing::ValuesIn(AllFormats()),
                         [](const auto &info) { return info.param.name; });

TEST(FrameBlockWindow, RegistersThatMissThePictureSelectTheWholePicture) {
  MonitorSetup setup;
  setup.format = Parallel(PictureType::kUyvy, 8);
  const Rect whole{0, 0, 640, 480};
  // In turn: nothing set, a width without a height, a left edge just past the picture (1280 clocks
  // are pixel 640 on the 8-bit bus), and a top edge just past the last line.
  for (WindowRegisters w : {WindowRegisters{0, 0, 0, 0}, WindowRegisters{0, 0, 1280, 0},
                            WindowRegisters{1280, 0, 64, 64}, WindowRegisters{0, 480, 64, 64}}) {
    setup.window = w;
    EXPECT_EQ(WindowInPixels(setup), whole) << w.x << "," << w.y << " " << w.width << "x" << w.height;
  }
}

TEST(FrameBlockWindow, AWindowIsClippedToThePictureAndSnappedToWholeUnits) {
  MonitorSetup setup;
  setup.format = Parallel(PictureType::kYuy2, 16);
  setup.window = {601, 470, 100, 100};  // odd left edge, reaching past both edges
  // 601 snaps down to 600 to keep the 4:2:2 pair whole; 640 - 600 leaves 40 pixels and 480 - 470
  // leaves 10 lines.
  EXPECT_EQ(WindowInPixels(setup), (Rect{600, 470, 40, 10}));

  setup.format = Mipi(0x2A, 8);     // four RAW8 pixels per receiver word
  setup.window = {5, 0, 161, 480};  // pairs: x 10, width 322 pixels
  // x 10 snaps down to 8, a multiple of four, and the width is rounded by itself from 322 to 320.
  // The old right edge at 332 is not kept, as that would give 324.
  EXPECT_EQ(WindowInPixels(setup), (Rect{8, 0, 320, 480}));
  EXPECT_EQ(ToHeaderWidth(setup.format, 320), 80u);
}

TEST(FrameBlockWindow, HugeRegisterValuesDoNotWrap) {
  MonitorSetup setup;
  setup.format = Mipi(0x1E, 8);
  // The left edge doubles to 0xFFFFFFE0, which still fits and lies far outside, so the whole
  // picture is taken. Adding the width to it in 32 bits would wrap back to a small number.
  setup.window = {0x7FFFFFF0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  EXPECT_EQ(WindowInPixels(setup), (Rect{0, 0, 640, 480}));
  // Here the origin is valid and only the size is huge: the doubled width saturates and is then
  // clipped to the picture.
  setup.window = {0, 0, 0xFFFFFFFF, 0xFFFFFFFF};
  EXPECT_EQ(WindowInPixels(setup), (Rect{0, 0, 640, 480}));
}

}  // namespace
}  // namespace zorsim
