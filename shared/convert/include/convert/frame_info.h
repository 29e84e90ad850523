// CFrameInfo: one decoded frame of the viewer, its converters, its bitmap, BMP file and plug-in copy.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "pix/pixel.h"
#include "platform/shared_memory.h"

namespace convert {
// Memory for a picture's bytes. Blocks of 2 MiB and more start on a 2 MiB boundary and ask for huge
// pages for their whole 2 MiB pieces: a picture is written once, front to back, right after it is
// allocated, and every small page would cost a fault of its own.
void *AllocatePictureMemory(std::size_t bytes);
void FreePictureMemory(void *p, std::size_t bytes) noexcept;
}  // namespace convert

// Bytes that a resize leaves as the allocator gives them: every byte of a picture or bitmap is
// written once by its converter (what the source does not reach with zeros), so a zero-fill first
// would only double the writes to fresh memory.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U> &) noexcept {}
  T *allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T *>(convert::AllocatePictureMemory(n * sizeof(T)));
  }
  void deallocate(T *p, std::size_t n) noexcept { convert::FreePictureMemory(p, n * sizeof(T)); }
  template <typename U>
  void construct(U *p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void *>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
};
using PictureBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// The picture is held as Y, U, V bytes (3 per pixel, rows from the top), and beside it, once it is
// first asked for, a 24-bit bottom-up bitmap block for drawing. Converters take the bytes of one
// frame as the decoder cuts them out of a recording; each converts whole groups of samples or bytes
// only, never writes past the picture, and leaves pixels that the source does not reach at 0.
//
// A picture holds at most one pixel per source byte given (no layout makes more) and at most
// kMaxPixels pixels; a converter asked for a larger one makes no picture and returns false, so that
// a size field of a damaged file cannot make the viewer allocate what the file never held.
class CFrameInfo {
public:
  static constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;  // 8192 x 8192
  // The plug-in picture block: a 512-byte header, then the pixels.
  static constexpr std::size_t kPluginHeaderBytes = 512;
  static constexpr std::size_t kDibHeaderBytes = 44;  // BITMAPINFOHEADER and 4 zero bytes

  CFrameInfo() = default;
  CFrameInfo(int height, int width, int index) : height(height), width(width), index(index) {}
  virtual ~CFrameInfo() = default;
  CFrameInfo(const CFrameInfo &) = default;
  CFrameInfo &operator=(const CFrameInfo &) = default;
  CFrameInfo(CFrameInfo &&) noexcept = default;
  CFrameInfo &operator=(CFrameInfo &&) noexcept = default;

  // ---- Converters of DAT samples (parallel: polarity 1 when SyncMode is 1; rawDataBit 0 shows a
  // RAW value's top 8 bits, any other value its low 8 bits). ----
  // 16-bit samples, one data byte each; doubles the width first for types 2, 6, 7 and 8.
  bool ConvertSamples16(const std::uint8_t *bytes, std::size_t count, int type, int polarity, int rawDataBit);
  // The same in bands that threads may convert at once. BeginSamples16 makes the picture (false: no
  // picture, and no band is to be converted). A band goes on from the state `from` as
  // ConvertSamples16 would from there and returns the state where it ended: the first that reaches
  // sample `stop.sample`, or one before it whose next group of pixels would not end by pixel
  // `stop.pixel`, or where ConvertSamples16 ends. It writes only pixels before `stop.pixel` (a band
  // that reaches the picture's end writes as ConvertSamples16 does there), so bands whose pixel
  // ranges do not overlap may run at once. When each band ended at the state where the next began,
  // the picture is ConvertSamples16's, once EndSamples16 is given the last band's end pixel.
  struct SampleCursor {
    std::size_t sample = 0;  // the next sample read
    std::size_t pixel = 0;   // the next pixel written
    bool operator==(const SampleCursor &) const = default;
  };
  bool BeginSamples16(std::size_t count, int type);
  // Makes the memory of a picture just begun present, a zero written to each page, so that bands
  // converted at once do not wait for each other's first writes to a page.
  void TouchPicture();
  SampleCursor ConvertSamples16Band(const std::uint8_t *bytes, std::size_t count, int type, int polarity,
                                    int rawDataBit, SampleCursor from, SampleCursor stop);
  void EndSamples16(std::size_t written);
  // 32-bit samples (data in bytes 0-1, RGB24 also byte 2) and 64-bit samples (data in bytes 0-3).
  bool ConvertSamples32(const std::uint8_t *bytes, std::size_t count, int type, int polarity, int rawDataBit);
  bool ConvertSamples64(const std::uint8_t *bytes, std::size_t count, int type, int polarity, int rawDataBit);
  // One of the three by the recording's data_width 1, 2 or 3; false for any other width.
  bool ConvertParallelSamples(const std::uint8_t *bytes, std::size_t count, int dataWidth, int polarity,
                              int type, int rawDataBit);
  // 64-bit MIPI samples; picture samples have bits 32 and 34 set.
  bool ConvertMipiSamples(const std::uint8_t *bytes, std::size_t count, int type, int rawDataBit);
  // RGB565 from pairs of 16-bit samples, whatever the recording's width; `code` is the RGB565
  // format code of CRGB::Rgb565Unpack (the decoder gives 1).
  bool ConvertRgb565Samples(const std::uint8_t *bytes, std::size_t count, int code, int polarity);

  // ---- Converters of plain pixel bytes (frame file records, AVI frames, raw chunks): `count`
  // pixel bytes from bytes + offset. ----
  bool ConvertFrameBytes(const std::uint8_t *bytes, std::size_t count, int type, int rawDataBit,
                         std::size_t offset);
  bool ConvertRgb565Bytes(const std::uint8_t *bytes, std::size_t count, int code, std::size_t offset);
  bool ConvertRgb24Bytes(const std::uint8_t *bytes, std::size_t count, std::size_t offset);

  // ---- The picture ----
  // A picture whose size still matches width and height (callers may change both).
  bool HasPicture() const { return !yuv_.empty() && yuv_.size() == Pixels() * 3; }
  std::span<const std::uint8_t> Yuv() const { return yuv_; }
  std::span<const std::uint8_t> Rgb565() const { return rgb565_; }  // empty unless an RGB565 source
  // Bytes of one bitmap row: 3 x width padded to a multiple of 4.
  std::size_t RowBytes() const;

  // The bitmap block (info header, 4 zero bytes, rows), built when absent; null without a picture.
  // Rows start at block + kDibHeaderBytes.
  const std::uint8_t *GetDIB();
  std::size_t DibSize() const { return dib_.size(); }
  // Fills buffer with the bitmap block, or with a whole BMP file image when asFile; false without a
  // picture or when capacity is too small (44 or 54 bytes + rows).
  bool BuildBitmap(std::uint8_t *buffer, std::size_t capacity, bool asFile) const;
  std::size_t BitmapBytes(bool asFile) const;
  // Writes the picture as a BMP file, whole or not at all; false without a picture or when the file
  // cannot be written. Without `flush` the file is left to the system's write-back (a batch export).
  bool SaveBitmap(const std::string &path, bool flush = true) const;

  // The plug-in picture block: 2 bytes per pixel for RGB565 sources, else Y, U, V. The size of the
  // block, or 0 when there is no picture or it does not fit (512 + pixels > size).
  std::size_t PluginPictureBytes() const;
  std::size_t CopyToPluginPicture(std::span<std::uint8_t> block) const;
  // The same block at offset 0 of a writable mapping of at least mappingSize bytes.
  std::size_t CopyToSharedMemory(plat::NamedMapping &mapping, std::size_t mappingSize) const;

  // The pixel at column x, row y; zero outside the picture.
  CRGB GetRGB(int x, int y) const;
  CYUV GetYUV(int x, int y) const;

  void FreeDib() { PictureBytes().swap(dib_); }
  void FreeRgb565() { PictureBytes().swap(rgb565_); }
  void FreeYuv() { PictureBytes().swap(yuv_); }

  int height = -1;
  int width = -1;
  int index = -1;

private:
  // A Y, U, V buffer for width x height, not yet written; false (and no picture) when the size is
  // refused.
  bool Allocate(std::uint64_t sourceBytes, bool withRgb565);
  // Ends a conversion that wrote the first `written` pixels: the rest become zero, and the bitmap
  // block of an earlier picture is dropped (GetDIB builds the new one).
  void Finish(std::size_t written);
  void WriteRows(std::uint8_t *rows) const;
  std::uint64_t Pixels() const;

  PictureBytes yuv_;
  PictureBytes rgb565_;
  PictureBytes dib_;
};
