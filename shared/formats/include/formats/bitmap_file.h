// Bitmap files (".bmp") of 24 bits per pixel: headers, writer, reader and the names of snapshots.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_io.h"
#include "formats/local_time.h"
#include "formats/status.h"

namespace formats {

// A 14-byte file header ("BM", file size, two zero words, pixel offset 54) and a 40-byte information
// header (width, positive height, 1 plane, 24 bits, no compression, image size, resolution 0,
// 0 colours), both little-endian, then the rows bottom-up, each pixel B, G, R, each row padded with
// zero bytes to a multiple of 4.
inline constexpr std::size_t kBitmapFileHeaderBytes = 14;
inline constexpr std::size_t kBitmapInfoHeaderBytes = 40;
inline constexpr std::size_t kBitmapHeaderBytes = kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes;

std::uint64_t BitmapRowBytes(std::uint64_t width);  // 3 x width rounded up to a multiple of 4
// The file size of a width x height bitmap; kTooLarge when it does not fit the header's 32 bits or
// a side is 0 or above 2^31 - 1.
Expected<std::uint64_t> BitmapFileBytes(std::uint64_t width, std::uint64_t height);

Status EncodeBitmapHeaders(std::uint32_t width, std::uint32_t height,
                           std::span<std::uint8_t, kBitmapHeaderBytes> out);

enum class RowOrder { kTopDown, kBottomUp };
// A whole bitmap file from B, G, R pixels: `height` rows of 3 x width bytes, `stride` bytes apart,
// in the given order. The padding bytes of the file are zero.
Expected<std::vector<std::uint8_t>> EncodeBitmap(std::uint32_t width, std::uint32_t height,
                                                 std::span<const std::uint8_t> bgr, std::size_t stride,
                                                 RowOrder order);
// The same, written whole or not at all (`mode` kReplace, or kReplaceUnflushed for a batch).
Status WriteBitmapFile(const std::string &path, std::uint32_t width, std::uint32_t height,
                       std::span<const std::uint8_t> bgr, std::size_t stride, RowOrder order,
                       WriteMode mode = WriteMode::kReplace);

// A bitmap read from untrusted bytes: 24-bit, uncompressed, rows inside the bytes present.
struct DecodedBitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool bottomUp = true;  // positive height in the file
  std::uint64_t rowBytes = 0;
  std::span<const std::uint8_t> rows;  // height x rowBytes, in file order
  // Pixel (x, y) with y counted from the top: {B, G, R}.
  std::array<std::uint8_t, 3> PixelAt(std::uint32_t x, std::uint32_t y) const;
};
Expected<DecodedBitmap> DecodeBitmap(std::span<const std::uint8_t> file);

// Names of the bitmap writers.
inline constexpr std::string_view kSnapshotFolder = "BmpSnapShot";
// "BmpSnapShot/<time>-<width>x<height>.bmp", relative to the current directory.
std::string SnapshotBitmapName(const LocalTime &t, std::uint32_t width, std::uint32_t height);
// "<folder>/<time>-<width>x<height>-<frame>.bmp" with the 1-based frame number.
std::string ExportBitmapName(std::string_view folder, const LocalTime &t, std::uint32_t width,
                             std::uint32_t height, int frameNumber);

}  // namespace formats
