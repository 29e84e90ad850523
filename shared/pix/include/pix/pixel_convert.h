// Row conversion kernels shared by the frame store, the viewer's converters and the plug-ins.
//
// A converter is configured once with the layout of the source rows and then called per row or
// per picture. Every kernel computes exactly what CRGB / CYUV compute pixel by pixel; the vector
// paths are checked against the lookup tables for every input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>

#include "pix/picture_type.h"
#include "pix/pixel_tables.h"

namespace pix {

// A bitmap of this many bytes or more is streamed to memory as it is converted: it is far larger
// than a core's cache, so the lines of a cached write would each be read in first only to be
// overwritten, and most would have left the cache again before anyone reads them. A smaller one is
// written through the cache, where its reader finds it. (The plug-in picture's form follows the
// cache the processor reports: pix/store_form.h.)
constexpr std::size_t kStreamedPictureBytes = std::size_t{2} << 20;

// Memory that starts at a cache line: a bitmap in it has rows that BgrConverter::StreamRow can stream.
template <class T>
struct CacheLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{64};
  CacheLineAllocator() = default;
  template <class U>
  CacheLineAllocator(const CacheLineAllocator<U> &) {}
  T *allocate(std::size_t n) { return static_cast<T *>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T *p, std::size_t) { ::operator delete(p, kAlignment); }
  template <class U>
  bool operator==(const CacheLineAllocator<U> &) const {
    return true;
  }
};

// Instruction sets a kernel may use; Best is the widest that this processor has.
enum class Isa : std::uint8_t { Scalar, Avx2, Best };
bool IsaAvailable(Isa isa);

// Where the bits of a 2-byte RGB565 pixel are, as stored in memory.
struct Rgb565Layout {
  bool firstByteHigh = false;  // the first byte in memory holds the top 5 bits
  bool blueOnTop = false;      // the top 5 bits are blue (BGR channel order)
  bool fillLowBits = false;    // R and B get | 7, G gets | 3

  // The layout of CRGB::Rgb565Unpack(a, b, formatCode) when the caller passes (first byte, second
  // byte) as (a, b), or (second, first) with `swapped`.
  static Rgb565Layout FromCode(int formatCode, bool swapped = false);
  friend constexpr bool operator==(const Rgb565Layout &, const Rgb565Layout &) = default;
};

// The layout of one source row and how it becomes 24-bit B, G, R pixels.
struct BgrRowFormat {
  enum class Source : std::uint8_t {
    None,    // nothing is converted; the destination keeps its bytes
    Yuv422,  // 4-byte pairs in `order`; both pixels share the pair's chroma
    Yuv444,  // 3 bytes per pixel Y, U, V
    Rgb565,  // 2 bytes per pixel in `rgb565`
    Grey8,   // 1 byte per pixel
    Grey16,  // 2-byte RAW samples shown through `rawShift`
    Grey24,  // 3-byte RAW samples shown by their first byte
    Bgr24,   // 3 bytes per pixel B, G, R, copied
  };
  Source source = Source::None;
  Yuv422Order order = kOrderUyvy;
  // Added to Y before the chroma terms: 19 for the display bitmaps, 0 for the readout colours.
  int lumaOffset = pixtab::kDisplayLumaOffset;
  Rgb565Layout rgb565;
  // Grey16: 0 shows the sample's second byte; otherwise the sample read big-endian is shifted
  // right by it and its low 8 bits are shown.
  int rawShift = 0;

  static BgrRowFormat Yuv422Pairs(Yuv422Order order, int lumaOffset = pixtab::kDisplayLumaOffset);
  static BgrRowFormat Yuv444Pixels(int lumaOffset = pixtab::kDisplayLumaOffset);
  static BgrRowFormat Rgb565Pixels(Rgb565Layout layout);
  static BgrRowFormat Grey8Pixels();
  static BgrRowFormat Grey16Samples(int rawShift);
  static BgrRowFormat Grey24Samples();
  static BgrRowFormat Bgr24Pixels();

  // Source bytes of one row of `width` pixels.
  std::size_t SourceRowBytes(int width) const;
};

// The display decoding of the frame store: how a live frame of a picture type becomes the 24-bit
// bitmap on a board model. Source None where the frame store writes nothing for the type.
struct DisplaySettings {
  std::uint32_t pictureType = PT_UYVY;
  int boardModel = 9;
  int inputBitWidth = 8;  // `DataInputBitWidth`
  int rgb565Format = 1;   // `Rgb565ByteSwap`
  int rawShift = 0;       // RawDisplayShift(pictureType, RowBitMode)
};
BgrRowFormat DisplayRowFormat(const DisplaySettings &settings);
// Bytes one pixel takes in a live frame buffer of the picture type on the board model.
int FrameBytesPerPixel(std::uint32_t pictureType, int boardModel);

// Bytes of one 24-bit bitmap row: 3 x width padded to a multiple of 4.
constexpr std::size_t DibStride(int width) {
  return (3 * static_cast<std::size_t>(width) + 3) & ~static_cast<std::size_t>(3);
}

class BgrConverter {
public:
  explicit BgrConverter(const BgrRowFormat &format, Isa isa = Isa::Best);

  const BgrRowFormat &Format() const { return format_; }
  // True when the format converts anything (Source is not None).
  bool Converts() const { return format_.source != BgrRowFormat::Source::None; }

  // Writes 3 x width bytes B, G, R at dst from one source row. An odd 4:2:2 width ends with a
  // half pair; its missing chroma reads as 128.
  void ConvertRow(const std::uint8_t *src, std::uint8_t *dst, int width) const;
  // The same bytes, with stores that bypass the cache where dst is 32-byte aligned: for a picture
  // larger than the cache, whose lines would otherwise each be read in only to be overwritten.
  void StreamRow(const std::uint8_t *src, std::uint8_t *dst, int width) const;

  // Writes a picture of width x height source rows (srcStride bytes apart) as the pixel rows of
  // a bottom-up 24-bit bitmap: destination row 0 is the last source row; rows are dstStride
  // bytes apart (at least 3 x width) and the bytes after each row's pixels are zeroed.
  void ConvertBottomUp(const std::uint8_t *src, std::size_t srcStride, int width, int height,
                       std::uint8_t *dst, std::size_t dstStride) const;

  using RowFunction = void (*)(const BgrRowFormat &, const std::uint8_t *, std::uint8_t *, int);

private:
  BgrRowFormat format_;
  RowFunction row_;
  RowFunction streamRow_;
};

// Rows of 3-byte Y, U, V pixels (the plug-in picture, the viewer's decoded frames).

// 4:2:2 pairs: the first pixel takes the pair's chroma, the second the mean of its pair's and the
// next pair's (each half an integer division); the last pair of the row keeps its own chroma. An
// odd width ends with a half pair whose missing bytes read as 128. Isa::Scalar runs the plain loop
// that the faster paths are checked against. With `stream`, the stores bypass the cache where dst is
// 32-byte aligned (see pix/store_form.h).
void Yuv422RowToYuv444Averaged(const std::uint8_t *src, std::uint8_t *dst, int width, Yuv422Order order,
                               Isa isa = Isa::Best, bool stream = false);
// B, G, R pixels through CYUV(CRGB(R, G, B)).
void Bgr24RowToYuv444(const std::uint8_t *src, std::uint8_t *dst, int width);
// RGB565 pixels through CYUV(CRGB) of the unpacked colour.
void Rgb565RowToYuv444(const std::uint8_t *src, std::uint8_t *dst, int width, Rgb565Layout layout);

}  // namespace pix
