// Tests of the picture type table and the codes derived from settings.
#include "pix/picture_type.h"

#include <gtest/gtest.h>

namespace {

// Pins the picture type table and the values derived through it. Codes are expected to run from 0
// without gaps, each described by an entry that carries the same code, while 15 and the largest
// 32-bit value give no description. The remaining tests compare captions, layouts, shifts and MIPI
// mappings with literals, so a change to one of those values must be made here too.
TEST(PictureType, EveryCodeIsDescribedInOrder) {
  for (std::uint32_t code = 0; code < kPictureTypeCount; ++code) {
    const auto info = DescribePictureType(code);
    ASSERT_TRUE(info.has_value()) << code;
    EXPECT_EQ(info->code, code);
  }
  // The bound is a literal, not kPictureTypeCount, so describing a code 15 makes this line fail
  // until it is moved.
  EXPECT_FALSE(DescribePictureType(15).has_value());
  EXPECT_FALSE(DescribePictureType(0xFFFFFFFFu).has_value());
}

TEST(PictureType, CaptionsAndLayouts) {
  struct Case {
    std::uint32_t code;
    const char *caption;
    PixelLayout layout;
    int bytes;
  };
  const Case cases[] = {
      {PT_UYVY, "UYVY", PixelLayout::Yuv422, 2},      {PT_RGB565, "RGB565", PixelLayout::Rgb565, 2},
      {PT_RAW8, "RAW-8bit", PixelLayout::Grey8, 1},   {PT_YUY2, "YUY2", PixelLayout::Yuv422, 2},
      {PT_YVYU, "YVYU", PixelLayout::Yuv422, 2},      {PT_VYUY, "VYUY", PixelLayout::Yuv422, 2},
      {PT_RAW10, "RAW-10bit", PixelLayout::Raw16, 2}, {PT_RAW12, "RAW-12bit", PixelLayout::Raw16, 2},
      {PT_RAW16, "RAW-16bit", PixelLayout::Raw16, 2}, {PT_RAW20, "RAW-20bit", PixelLayout::Raw24, 3},
      {PT_UYVY_16BIT, "", PixelLayout::Yuv422, 2},    {PT_VYUY_16BIT, "", PixelLayout::Yuv422, 2},
      {PT_YUY2_16BIT, "", PixelLayout::Yuv422, 2},    {PT_RGB24, "RGB24", PixelLayout::Bgr24, 3},
      {PT_RGB32, "RGB32", PixelLayout::Bgrx32, 4},
  };
  for (const auto &c : cases) {
    const auto info = DescribePictureType(c.code);
    // Must be an ASSERT: the lines below dereference info.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->caption, c.caption) << c.code;
    EXPECT_EQ(info->layout, c.layout) << c.code;
    EXPECT_EQ(info->bytesPerPixel, c.bytes) << c.code;
  }
  // The 16-bit bus variants keep the byte order of their 8-bit twins.
  EXPECT_EQ(DescribePictureType(PT_UYVY_16BIT)->order, kOrderUyvy);
  EXPECT_EQ(DescribePictureType(PT_VYUY_16BIT)->order, kOrderVyuy);
  EXPECT_EQ(DescribePictureType(PT_YUY2_16BIT)->order, kOrderYuy2);
  EXPECT_EQ(DescribePictureType(PT_YVYU)->order, kOrderYvyu);
}

TEST(PictureType, RawDisplayShift) {
  // With 0 as second argument the shift leaves the top eight bits of the sample: 10 - 2, 12 - 4,
  // 16 - 8 and 20 - 12 are all 8. The nonzero values tried give 0, which shows the low byte.
  EXPECT_EQ(RawDisplayShift(PT_RAW10, 0), 2);
  EXPECT_EQ(RawDisplayShift(PT_RAW12, 0), 4);
  EXPECT_EQ(RawDisplayShift(PT_RAW16, 0), 8);
  EXPECT_EQ(RawDisplayShift(PT_RAW20, 0), 12);
  EXPECT_EQ(RawDisplayShift(PT_RAW10, 1), 0);
  EXPECT_EQ(RawDisplayShift(PT_RAW12, 7), 0);
  EXPECT_EQ(RawDisplayShift(PT_UYVY, 0), 0);
}

TEST(PictureType, FromMipiDataType) {
  EXPECT_EQ(PictureTypeFromMipiDataType(0x2A), PT_RAW8);
  EXPECT_EQ(PictureTypeFromMipiDataType(0x1E), PT_YUY2);
  EXPECT_EQ(PictureTypeFromMipiDataType(0x2B), PT_RAW10);
  EXPECT_EQ(PictureTypeFromMipiDataType(0x2C), PT_RAW12);
  EXPECT_EQ(PictureTypeFromMipiDataType(0x2E), PT_RAW16);
  EXPECT_EQ(PictureTypeFromMipiDataType(0x2F), PT_RAW20);
  EXPECT_EQ(PictureTypeFromMipiDataType(0x24), PT_RGB24);
  // Values outside the list above, here a negative one and 0x30, fall back to PT_RAW8.
  EXPECT_EQ(PictureTypeFromMipiDataType(-1), PT_RAW8);
  EXPECT_EQ(PictureTypeFromMipiDataType(0x30), PT_RAW8);
}

}  // namespace
