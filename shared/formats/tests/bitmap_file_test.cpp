// 24-bit bitmap files: the golden layout, row order and padding, untrusted input and the names.
#include "formats/bitmap_file.h"

#include <gtest/gtest.h>

#include "formats/byte_order.h"
#include "test_support.h"

using formats::FormatErrc;
using formats::RowOrder;

namespace {

// The golden picture: 3 x 2 pixels, top row first, pixel bytes 1..18 in B, G, R order.
const std::vector<std::uint8_t> kTopDown = formats_test::Counting(18, 1);

// A row of 3 pixels has 9 bytes but takes 12 in the file. Comparing with the golden bytes
// therefore also proves that the 3 padding bytes are zero.
TEST(BitmapFile, WritesTheGoldenFileWithZeroPadding) {
  formats_test::ScratchDir dir;
  ASSERT_TRUE(formats::WriteBitmapFile(dir.File("a.bmp"), 3, 2, kTopDown, 9, RowOrder::kTopDown));
  EXPECT_EQ(formats_test::FileBytes(dir.File("a.bmp")), formats_test::Golden("bitmap_3x2.bmp"));

  // The same picture handed over bottom-up, rows 12 bytes apart with junk in the gaps.
  std::vector<std::uint8_t> bottomUp(24, 0xEE);
  // The lower row, bytes 10 to 18, goes first and the upper one follows at offset 12.
  std::copy(kTopDown.begin() + 9, kTopDown.end(), bottomUp.begin());
  std::copy(kTopDown.begin(), kTopDown.begin() + 9, bottomUp.begin() + 12);
  // Must give the same file as the top-down input: rows are taken by the stride of 12, and the
  // 0xEE bytes in the gaps must not reach the padding.
  auto file = formats::EncodeBitmap(3, 2, bottomUp, 12, RowOrder::kBottomUp);
  ASSERT_TRUE(file) << file.message();
  EXPECT_EQ(*file, formats_test::Golden("bitmap_3x2.bmp"));
}

// File rows are padded to a multiple of 4: width 1 needs 3 bytes and gets 4, width 5 needs 15 and
// gets 16, and width 4 needs exactly 12.
TEST(BitmapFile, RowBytesAndSizes) {
  const std::pair<std::uint64_t, std::uint64_t> rows[] = {{1, 4},  {2, 8},  {3, 12},
                                                          {4, 12}, {5, 16}, {1920, 5760}};
  for (const auto &[width, bytes] : rows) EXPECT_EQ(formats::BitmapRowBytes(width), bytes) << width;
  EXPECT_EQ(*formats::BitmapFileBytes(1920, 1080), 54u + 5760u * 1080u);
  EXPECT_EQ(formats::BitmapFileBytes(0, 10).code(), FormatErrc::kTooLarge);
  // Two rows of about 6.4 GB each pass what the 32-bit size field of a bitmap can hold.
  EXPECT_EQ(formats::BitmapFileBytes(0x7FFFFFFF, 2).code(), FormatErrc::kTooLarge);
  EXPECT_EQ(formats::EncodeBitmap(3, 2, kTopDown, 9, RowOrder::kTopDown).ok(), true);
  // Three rows of 9 bytes need 27 and 18 are there. In the next line the stride of 8 is shorter
  // than a row.
  EXPECT_EQ(formats::EncodeBitmap(3, 3, kTopDown, 9, RowOrder::kTopDown).code(), FormatErrc::kShortData);
  EXPECT_EQ(formats::EncodeBitmap(3, 2, kTopDown, 8, RowOrder::kTopDown).code(), FormatErrc::kShortData);
}

// The golden file stores its lower row first, yet PixelAt counts rows from the top, so (0, 0) is
// the first pixel of the source picture.
TEST(BitmapFile, DecodesWhatItWrites) {
  const auto golden = formats_test::Golden("bitmap_3x2.bmp");
  auto bitmap = formats::DecodeBitmap(golden);
  ASSERT_TRUE(bitmap) << bitmap.message();
  EXPECT_EQ(bitmap->width, 3u);
  EXPECT_EQ(bitmap->height, 2u);
  EXPECT_TRUE(bitmap->bottomUp);
  EXPECT_EQ(bitmap->PixelAt(0, 0), (std::array<std::uint8_t, 3>{1, 2, 3}));
  // Row 1 begins with byte value 10, so its third pixel holds 16, 17 and 18.
  EXPECT_EQ(bitmap->PixelAt(2, 1), (std::array<std::uint8_t, 3>{16, 17, 18}));

  // A top-down bitmap (negative height) of another writer reads the same way.
  auto topDown = golden;
  // Offset 22 is the height field: 14 bytes of file header plus 8. The two 12-byte rows at 54 and
  // 66 are then swapped to suit the new order.
  formats::StoreLe32(topDown.data() + 22, static_cast<std::uint32_t>(-2));
  std::copy(golden.begin() + 66, golden.end(), topDown.begin() + 54);
  std::copy(golden.begin() + 54, golden.begin() + 66, topDown.begin() + 66);
  bitmap = formats::DecodeBitmap(topDown);
  ASSERT_TRUE(bitmap) << bitmap.message();
  EXPECT_FALSE(bitmap->bottomUp);
  EXPECT_EQ(bitmap->PixelAt(0, 0), (std::array<std::uint8_t, 3>{1, 2, 3}));
}

// Each case damages one spot of an otherwise valid file, so the expected code can be traced to
// that spot.
TEST(BitmapFile, RefusesBrokenFilesWithAReason) {
  const auto golden = formats_test::Golden("bitmap_3x2.bmp");
  struct Case {
    const char *what;
    std::size_t offset;  // where the 32-bit value goes; SIZE_MAX: cut the file instead
    std::uint32_t value;
    FormatErrc code;
  };
  // The golden file has 54 header bytes and 24 pixel bytes, so the cuts to 53 and 77 each miss by
  // one. The value at 14 + 12 covers two 16-bit fields: 1 plane, then 32 bits per pixel. The most
  // negative height has no positive counterpart in 32 bits, so a plain sign change would overflow.
  // The huge sizes must fail on the missing pixels and not wrap to a small need.
  const Case cases[] = {
      {"header cut", SIZE_MAX, 53, FormatErrc::kShortHeader},
      {"pixels cut", SIZE_MAX, 77, FormatErrc::kShortData},
      {"no signature", 0, 0x0000'4D41, FormatErrc::kBadField},
      {"32 bits per pixel", 14 + 12, 0x0020'0001, FormatErrc::kBadField},
      {"compressed", 14 + 16, 1, FormatErrc::kBadField},
      {"width 0", 14 + 4, 0, FormatErrc::kBadField},
      {"negative width", 14 + 4, 0xFFFFFFFD, FormatErrc::kBadField},
      {"height 0", 14 + 8, 0, FormatErrc::kBadField},
      {"most negative height", 14 + 8, 0x80000000, FormatErrc::kBadField},
      {"huge height", 14 + 8, 0x7FFFFFFF, FormatErrc::kShortData},
      {"huge width", 14 + 4, 0x7FFFFFFF, FormatErrc::kShortData},
      {"pixels beyond the file", 10, 0xFFFFFFF0, FormatErrc::kShortData},
      {"pixels inside the headers", 10, 20, FormatErrc::kBadField},
      {"information header too long", 14, 0xFFFFFFFF, FormatErrc::kBadField},
      {"information header too short", 14, 12, FormatErrc::kBadField},
  };
  for (const auto &c : cases) {
    // A fresh copy per case keeps the damage from adding up.
    auto bytes = golden;
    if (c.offset == SIZE_MAX) {
      bytes.resize(c.value);
    } else {
      formats::StoreLe32(bytes.data() + c.offset, c.value);
    }
    const auto bitmap = formats::DecodeBitmap(bytes);
    EXPECT_EQ(bitmap.code(), c.code) << c.what << ": " << bitmap.message();
  }
}

// The 999 milliseconds must not show up in the names. An export folder gives the same form of path
// with or without a trailing slash, and the last argument becomes the number before the extension.
TEST(BitmapFile, SnapshotAndExportNames) {
  const formats::LocalTime t{2025, 1, 14, 9, 30, 5, 999};
  EXPECT_EQ(formats::SnapshotBitmapName(t, 1920, 1080), "BmpSnapShot/20250114093005-1920x1080.bmp");
  EXPECT_EQ(formats::ExportBitmapName("/out", t, 640, 480, 12), "/out/20250114093005-640x480-12.bmp");
  EXPECT_EQ(formats::ExportBitmapName("/out/", t, 640, 480, 1), "/out/20250114093005-640x480-1.bmp");
}

}  // namespace
