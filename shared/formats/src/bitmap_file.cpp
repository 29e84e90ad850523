// 24-bit bitmap files: headers written and read field by field, rows padded with zeros.
#include "formats/bitmap_file.h"

#include <cstring>
#include <limits>

#include "formats/byte_order.h"
#include "formats/file_io.h"

namespace formats {

namespace {

// Turns blue-green-red pixel rows into 24-bit bitmap files and reads such files back.
// BitmapFileBytes is the shared gate on the way out: it checks the picture size, and both encoders
// rely on its result before they narrow numbers to 32 bits. Writing builds the finished file in
// memory and then hands it to WriteWholeFile. Reading copies no pixels: DecodeBitmap checks the
// headers and returns a view into the caller's bytes, so those bytes must outlive the
// DecodedBitmap and its PixelAt calls.
constexpr std::uint64_t kMaxSide = std::numeric_limits<std::int32_t>::max();

}  // namespace

// Rounds three bytes per pixel up to a multiple of four, as the format demands of each row. Width
// 2 gives 6 + 3 = 9, masked down to 8, so two padding bytes; width 4 gives 12 + 3 = 15, masked to
// 12, so none.
std::uint64_t BitmapRowBytes(std::uint64_t width) { return (width * 3 + 3) & ~std::uint64_t{3}; }

Expected<std::uint64_t> BitmapFileBytes(std::uint64_t width, std::uint64_t height) {
  // The limit on the sides comes first because it keeps the 64-bit product below from wrapping:
  // about 6.4 billion row bytes times 2.1 billion rows still fits. It also lets both sides be
  // stored in the signed 32-bit header fields.
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    return Status::Fail(FormatErrc::kTooLarge, "bitmap: " + std::to_string(width) + " x " +
                                                   std::to_string(height) + " is no picture size");
  }
  const std::uint64_t bytes = kBitmapHeaderBytes + BitmapRowBytes(width) * height;
  // The file header stores the total size in 32 bits, so the headers count towards the limit too.
  if (bytes > std::numeric_limits<std::uint32_t>::max()) {
    return Status::Fail(FormatErrc::kTooLarge, "bitmap: " + std::to_string(width) + " x " +
                                                   std::to_string(height) + " needs more than 4 GiB");
  }
  return bytes;
}

Status EncodeBitmapHeaders(std::uint32_t width, std::uint32_t height,
                           std::span<std::uint8_t, kBitmapHeaderBytes> out) {
  const auto fileBytes = BitmapFileBytes(width, height);
  if (!fileBytes) return fileBytes.status();
  // Cannot wrap or lose bits, since the total passed the 32-bit limit and includes the headers.
  const auto imageBytes = static_cast<std::uint32_t>(*fileBytes - kBitmapHeaderBytes);
  std::uint8_t *p = out.data();
  // BITMAPFILEHEADER
  p[0] = 'B';
  p[1] = 'M';
  StoreLe32(p + 2, static_cast<std::uint32_t>(*fileBytes));
  StoreLe16(p + 6, 0);
  StoreLe16(p + 8, 0);
  // The pixels follow the two headers directly, as a 24-bit bitmap needs no colour table.
  StoreLe32(p + 10, kBitmapHeaderBytes);
  // BITMAPINFOHEADER
  p += kBitmapFileHeaderBytes;
  StoreLe32(p + 0, kBitmapInfoHeaderBytes);
  StoreLe32(p + 4, width);
  StoreLe32(p + 8, height);  // positive: bottom-up rows
  StoreLe16(p + 12, 1);      // planes
  StoreLe16(p + 14, 24);     // bits per pixel
  StoreLe32(p + 16, 0);      // BI_RGB
  StoreLe32(p + 20, imageBytes);
  StoreLe32(p + 24, 0);  // horizontal resolution
  StoreLe32(p + 28, 0);  // vertical resolution
  StoreLe32(p + 32, 0);  // colours used
  StoreLe32(p + 36, 0);  // important colours
  return Status();
}

// Rows of the source start stride bytes apart, which may be more than the pixels need; the bytes
// between rows are not copied.
Expected<std::vector<std::uint8_t>> EncodeBitmap(std::uint32_t width, std::uint32_t height,
                                                 std::span<const std::uint8_t> bgr, std::size_t stride,
                                                 RowOrder order) {
  const auto fileBytes = BitmapFileBytes(width, height);
  if (!fileBytes) return fileBytes.status();
  const std::uint64_t pixelBytes = std::uint64_t{width} * 3;
  // The last row needs just its pixels, not a full stride. With width 2, height 3 and stride 8, 2
  // * 8 + 6 = 22 bytes are enough. The height is at least 1 here, so height - 1 does not wrap.
  if (stride < pixelBytes || (height - 1) * std::uint64_t{stride} + pixelBytes > bgr.size()) {
    return Status::Fail(FormatErrc::kShortData, "bitmap: " + std::to_string(bgr.size()) +
                                                    " pixel bytes are too few for " + std::to_string(width) +
                                                    " x " + std::to_string(height) + " with rows " +
                                                    std::to_string(stride) + " bytes apart");
  }
  std::vector<std::uint8_t> file(static_cast<std::size_t>(*fileBytes), 0);  // padding stays zero
  if (Status s = EncodeBitmapHeaders(width, height, std::span(file).first<kBitmapHeaderBytes>()); !s)
    return s;
  const std::uint64_t rowBytes = BitmapRowBytes(width);
  for (std::uint32_t fileRow = 0; fileRow < height; ++fileRow) {
    // The file is stored bottom row first, so a source in that order is copied straight and the
    // other order is mirrored. With three rows, file row 0 then takes source row 2.
    const std::uint32_t sourceRow = order == RowOrder::kBottomUp ? fileRow : height - 1 - fileRow;
    std::memcpy(file.data() + kBitmapHeaderBytes + fileRow * rowBytes, bgr.data() + sourceRow * stride,
                static_cast<std::size_t>(pixelBytes));
  }
  return file;
}

// Encoding ends before the file system is touched, so a bad size or too few pixels leaves an
// existing file as it was.
Status WriteBitmapFile(const std::string &path, std::uint32_t width, std::uint32_t height,
                       std::span<const std::uint8_t> bgr, std::size_t stride, RowOrder order, WriteMode mode) {
  auto file = EncodeBitmap(width, height, bgr, stride, order);
  if (!file) return file.status();
  return WriteWholeFile(path, *file, mode);
}

// Takes y from the top of the picture whichever way the rows are stored: with height 4 and
// bottom-up rows, y 0 reads stored row 3. The caller must keep x below width and y below height.
// The bytes come back as blue, green, red.
std::array<std::uint8_t, 3> DecodedBitmap::PixelAt(std::uint32_t x, std::uint32_t y) const {
  const std::uint32_t row = bottomUp ? height - 1 - y : y;
  const std::uint8_t *p = rows.data() + row * rowBytes + std::uint64_t{x} * 3;
  return {p[0], p[1], p[2]};
}

Expected<DecodedBitmap> DecodeBitmap(std::span<const std::uint8_t> file) {
  if (file.size() < kBitmapHeaderBytes) {
    return Status::Fail(FormatErrc::kShortHeader,
                        "bitmap: " + std::to_string(file.size()) + " bytes, shorter than its headers");
  }
  const std::uint8_t *p = file.data();
  if (p[0] != 'B' || p[1] != 'M') return Status::Fail(FormatErrc::kBadField, "bitmap: no \"BM\" signature");
  const std::uint32_t pixelOffset = LoadLe32(p + 10);
  const std::uint8_t *info = p + kBitmapFileHeaderBytes;
  const std::uint32_t infoBytes = LoadLe32(info);
  // A longer information header is accepted and its extra fields are ignored. The subtraction
  // cannot wrap, because the file was found to hold both basic headers.
  if (infoBytes < kBitmapInfoHeaderBytes || infoBytes > file.size() - kBitmapFileHeaderBytes) {
    return Status::Fail(FormatErrc::kBadField,
                        "bitmap: information header of " + std::to_string(infoBytes) + " bytes");
  }
  const auto width = static_cast<std::int32_t>(LoadLe32(info + 4));
  const auto height = static_cast<std::int32_t>(LoadLe32(info + 8));
  if (LoadLe16(info + 12) != 1 || LoadLe16(info + 14) != 24 || LoadLe32(info + 16) != 0) {
    return Status::Fail(FormatErrc::kBadField,
                        "bitmap: only 24-bit uncompressed single-plane bitmaps are read");
  }
  // A negative height is legal and means top-down rows. The smallest 32-bit value is refused
  // because its negation does not fit the type.
  if (width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min()) {
    return Status::Fail(FormatErrc::kBadField,
                        "bitmap: size " + std::to_string(width) + " x " + std::to_string(height));
  }
  DecodedBitmap bitmap;
  bitmap.width = static_cast<std::uint32_t>(width);
  bitmap.height = static_cast<std::uint32_t>(height < 0 ? -height : height);
  bitmap.bottomUp = height > 0;
  bitmap.rowBytes = BitmapRowBytes(bitmap.width);
  const std::uint64_t imageBytes = bitmap.rowBytes * bitmap.height;
  // The offset may lie beyond the headers, which leaves room for data between them and the pixels,
  // but it may not point into them.
  if (pixelOffset < kBitmapFileHeaderBytes + std::uint64_t{infoBytes}) {
    return Status::Fail(FormatErrc::kBadField,
                        "bitmap: pixel offset " + std::to_string(pixelOffset) + " lies inside the headers");
  }
  // Testing the offset first keeps the subtraction from wrapping.
  if (pixelOffset > file.size() || imageBytes > file.size() - pixelOffset) {
    return Status::Fail(FormatErrc::kShortData, "bitmap: " + std::to_string(imageBytes) +
                                                    " pixel bytes at offset " + std::to_string(pixelOffset) +
                                                    " pass the end of " + std::to_string(file.size()) +
                                                    " bytes");
  }
  bitmap.rows = file.subspan(pixelOffset, static_cast<std::size_t>(imageBytes));
  return bitmap;
}

std::string SnapshotBitmapName(const LocalTime &t, std::uint32_t width, std::uint32_t height) {
  return std::string(kSnapshotFolder) + "/" + TimeStampText(t) + "-" + std::to_string(width) + "x" +
         std::to_string(height) + ".bmp";
}

// The frame number keeps pictures apart that share a time stamp and a size. An empty folder gives
// a name relative to the working directory, and a slash is added just when the folder lacks one.
std::string ExportBitmapName(std::string_view folder, const LocalTime &t, std::uint32_t width,
                             std::uint32_t height, int frameNumber) {
  std::string name(folder);
  if (!name.empty() && name.back() != '/') name += '/';
  return name + TimeStampText(t) + "-" + std::to_string(width) + "x" + std::to_string(height) + "-" +
         std::to_string(frameNumber) + ".bmp";
}

}  // namespace formats
