// The bulk-data pixel converter: the current frame of a set as a 32-bit picture (B, G, R, 0 per pixel).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kex/bulk_data.h"
#include "kex/convert_params.h"

namespace KEX {

// Format codes of the generator (the PictureType field of ConvertParams); 8 and 9 convert as 2 and
// 3, 13 is grey.
enum KexFormat : int {
  KEX_FMT_YUY2 = 0,
  KEX_FMT_YVYU = 1,
  KEX_FMT_UYVY = 2,
  KEX_FMT_VYUY = 3,
  KEX_FMT_RGB565 = 4,
  KEX_FMT_RAW8 = 5,
  KEX_FMT_RAW10 = 6,
  KEX_FMT_RAW12 = 7,
  KEX_FMT_RAW14 = 10,
  KEX_FMT_RAW16 = 11,
  KEX_FMT_RGB24 = 12,
};

// Source bytes per pixel as the picture buffer is sized: 1 for codes 5, 6 and 7; 3 for 12 and 13;
// 2 for every other code.
int GetBytesPerPixel(int code);

// Byte offsets of the two lumas and the chroma within one group of a code; u and v are -1 for codes
// without chroma (grey).
struct ComponentOffsets {
  int y0 = 0;
  int y1 = 0;
  int u = -1;
  int v = -1;
  friend bool operator==(const ComponentOffsets &, const ComponentOffsets &) = default;
};
ComponentOffsets GetComponentOffsets(int code, int memoryAssign, int byteOrder);

// The two bytes of an RGB565 pixel: 0 and 1 of each 2 with memory assignment 16, 1 and 3 of each 4
// with 8.
struct Rgb565Offsets {
  int first = 0;
  int second = 1;
};
Rgb565Offsets GetRgb565Offsets(int memoryAssign);

// Branches of the converter. Each writes 4-byte B, G, R, 0 pixels into `out`, converts whole groups
// of the source only, stops when `out` is full, and returns the pixels written.
// 4:2:2, grey and RAW codes; groups of 4 bytes (8 with memory assignment 8), RAW-8 of 2 (4).
std::size_t ConvertYuvRaw(std::span<const std::uint8_t> src, std::span<std::uint8_t> out, int code,
                          int memoryAssign, int byteOrder);
// Two grey values per unit of 6 (bit width 24) or 8 (32) bytes; nothing for other bit widths.
std::size_t ConvertPackedRaw(std::span<const std::uint8_t> src, std::span<std::uint8_t> out, int code,
                             int bitWidth, int byteOrder);
std::size_t ConvertRgb24ToBgrx(std::span<const std::uint8_t> src, std::span<std::uint8_t> out);
std::size_t ConvertRgb565ToBgrx(std::span<const std::uint8_t> src, std::span<std::uint8_t> out,
                                int memoryAssign);

// The BITMAPINFOHEADER of the last converted picture.
struct BitmapHeader {
  std::uint32_t biSize = 0;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 0;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
  std::int32_t extra = 0;  // the int that follows the header

  std::array<std::uint8_t, 40> Encode() const;  // the 40 header bytes, little-endian
  friend bool operator==(const BitmapHeader &, const BitmapHeader &) = default;
};

class CKEXGeneratorViewBulkData {
public:
  CKEXGeneratorViewBulkData() = default;
  virtual ~CKEXGeneratorViewBulkData() = default;

  // Converts the set's current frame by the params' format code and memory assignment (in raw mode
  // also its raw geometry and byte order). 1, or 0 when an RGB24 frame is shorter than its picture
  // or the set has no frame. Pixels the source does not cover keep what the buffer held.
  int Convert(CKEXBulkData &set, const ConvertParams &params);

  std::span<const std::uint8_t> GetPicture() const { return picture_; }
  std::size_t GetPictureSize() const { return picture_.size(); }
  // The header and its extra int; returns the picture size.
  std::size_t GetBitmapHeader(BitmapHeader &out) const {
    out = header_;
    return picture_.size();
  }
  const BitmapHeader &GetBitmapHeader() const { return header_; }

private:
  BitmapHeader header_;
  std::vector<std::uint8_t> picture_;
};

// A view of a frame buffer with three ints of its shape.
class FrameBufferView {
public:
  FrameBufferView() = default;
  FrameBufferView(const std::uint8_t *data, std::size_t size, int width, int height, int format)
      : data_(data), size_(size), width_(width), height_(height), format_(format) {}

  void Clear() { *this = FrameBufferView(); }
  const std::uint8_t *Data() const { return data_; }
  std::size_t Size() const { return size_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Format() const { return format_; }
  void SetData(const std::uint8_t *data, std::size_t size) {
    data_ = data;
    size_ = size;
  }
  void SetWidth(int width) { width_ = width; }
  void SetHeight(int height) { height_ = height; }
  void SetFormat(int format) { format_ = format; }

private:
  const std::uint8_t *data_ = nullptr;
  std::size_t size_ = 0;
  int width_ = 0;
  int height_ = 0;
  int format_ = 0;
};

// c x (a / b) in integers; 0 when b is 0.
int ScaleByRatio(int a, int b, int c);

}  // namespace KEX
