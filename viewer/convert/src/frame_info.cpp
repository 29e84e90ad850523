// The converters of CFrameInfo: DAT samples of every width and plain pixel bytes to Y, U, V pictures.
#include "convert/frame_info.h"

#include <algorithm>

#include "common/pixel_convert.h"
#include "formats/byte_order.h"
#include "yuv_rows.h"

namespace {

// The samples of one frame; a sample past the bytes given reads as 0.
class Samples {
public:
  // `count` is in bytes and is cut to whole samples: 7 bytes of size 2 give 3 samples. Null bytes
  // give none, so the pointer is never read then.
  Samples(const std::uint8_t *bytes, std::size_t count, unsigned size)
      : bytes_(bytes), count_(bytes ? count / size : 0), size_(size) {}

  std::size_t Count() const { return count_; }
  std::uint64_t Word(std::size_t i) const {
    // Lets a layout look beyond its loop's bound, as types 5 and 11 of ConvertWideSamples do with
    // samples i + 2 and i + 3.
    if (i >= count_) return 0;
    const std::uint8_t *p = bytes_ + i * size_;
    switch (size_) {
      case 2:
        return formats::LoadLe16(p);
      case 4:
        return formats::LoadLe32(p);
      default:
        return formats::LoadLe64(p);
    }
  }
  unsigned Byte(std::size_t i, unsigned k) const { return static_cast<unsigned>(Word(i) >> (8 * k)) & 0xFF; }

  // Parallel samples: both sync bits of the flag unit at their picture level (1 for polarity 0,
  // 0 for polarity 1).
  bool IsPicture(std::size_t i, int polarity) const {
    // Needed although Word gives 0 past the end: with polarity 1 that 0 would pass for a picture
    // sample.
    if (i >= count_) return false;
    // The flag unit starts at bit 0, 16 or 32 for samples of 2, 4 or 8 bytes, and the sync bits
    // are its bits 8 and 9. A 16-bit sample 0x0328 gives sync 3, a picture sample for polarity 0
    // but not for polarity 1.
    const unsigned flagShift = size_ == 2 ? 0 : (size_ == 4 ? 16 : 32);
    const unsigned sync = static_cast<unsigned>(Word(i) >> (flagShift + 8)) & 3;
    return sync == (polarity == 1 ? 0u : 3u);
  }
  // MIPI samples: DE and VS of virtual channel 0.
  bool IsMipiPicture(std::size_t i) const {
    const std::uint64_t w = Word(i);
    return i < count_ && ((w >> 32) & 1) && ((w >> 34) & 1);
  }

private:
  const std::uint8_t *bytes_;
  std::size_t count_;
  unsigned size_;
};

// Writes pixels one after the other until the picture is full.
class PixelSink {
public:
  // Keeps a raw pointer into `yuv`, so the vector must have its final size before the sink is
  // built and must not be resized while it is used.
  PixelSink(std::vector<std::uint8_t> &yuv) : out_(yuv.data()), total_(yuv.size() / 3) {}

  bool Full() const { return next_ >= total_; }
  void Put(unsigned y, unsigned u, unsigned v) {
    // Layouts put pixels in pairs, while the loops test Full just once a group; with an odd pixel
    // count the second of the last pair is dropped here.
    if (Full()) return;
    std::uint8_t *p = out_ + 3 * next_++;
    p[0] = static_cast<std::uint8_t>(y);
    p[1] = static_cast<std::uint8_t>(u);
    p[2] = static_cast<std::uint8_t>(v);
  }
  void PutRgb(unsigned r, unsigned g, unsigned b) {
    const CYUV yuv(CRGB(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)));
    Put(static_cast<unsigned>(yuv.Y), static_cast<unsigned>(yuv.U), static_cast<unsigned>(yuv.V));
  }
  // Index of the pixel that the next Put writes, which lets ConvertRgb565Samples fill its second
  // buffer in step.
  std::size_t Next() const { return next_; }

private:
  std::uint8_t *out_;
  std::size_t total_;
  std::size_t next_ = 0;
};

// The right shift of a RAW value: its top 8 bits for rawDataBit 0, its low 8 bits otherwise.
int RawShift(int type, int rawDataBit) {
  if (rawDataBit != 0) return 0;
  switch (type) {
    case 6:
      return 2;
    case 7:
      return 4;
    default:
      return 8;
  }
}
std::uint64_t RawMask(int type) {
  switch (type) {
    case 6:
      return 0x3FF;
    case 7:
      return 0xFFF;
    default:
      return 0xFFFF;
  }
}
bool IsRaw16(int type) { return type == 6 || type == 7 || type == 8; }

}  // namespace

std::uint64_t CFrameInfo::Pixels() const {
  // Negative sizes must go before the casts, which would turn them into huge unsigned values. The
  // product is formed in 64 bits, so two large int sizes cannot overflow it.
  if (width <= 0 || height <= 0) return 0;
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

// Drops the old buffers before checking the size, so a refused frame leaves no earlier picture
// behind. Every converter calls this before it writes.
bool CFrameInfo::Allocate(std::uint64_t sourceBytes, bool withRgb565) {
  const std::uint64_t pixels = Pixels();
  FreeYuv();
  FreeRgb565();
  FreeDib();
  // Even the densest layouts need a byte for each pixel, so a size larger than the source is
  // refused before memory is taken. This bound does not promise enough data for wider layouts, so
  // the converters keep their own limits.
  if (pixels == 0 || pixels > kMaxPixels || pixels > sourceBytes) return false;
  // Pixels that the source does not reach keep Y, U and V at 0.
  yuv_.assign(static_cast<std::size_t>(pixels * 3), 0);
  if (withRgb565) rgb565_.assign(static_cast<std::size_t>(pixels * 2), 0);
  return true;
}

// ---- DAT samples --------------------------------------------------------------------------------

bool CFrameInfo::ConvertSamples16(const std::uint8_t *bytes, std::size_t count, int type, int polarity,
                                  int rawDataBit) {
  // The decoder halves the picture-sample count of 16-bit recordings; RAW pixels take one sample.
  if (type == 2 || IsRaw16(type)) width *= 2;
  // Must follow the doubling, so that the buffer fits the final width: 320 becomes 640 before the
  // pixels are counted. The width is changed even when this fails.
  if (!Allocate(count, false)) return false;
  const Samples s(bytes, count, 2);
  PixelSink out(yuv_);
  int step = 1;
  // Types 0, 3, 4 and 5 spread two pixels over four samples, one data byte in each: two Y values
  // and a shared U and V.
  if (type == 0 || type == 1 || type == 3 || type == 4 || type == 5) step = 4;
  if (type == 2) step = 2;
  // Samples the layout reads at a group.
  std::size_t span = 2;
  if (type == 0 || type == 3 || type == 4 || type == 5 || type == 11) span = 4;
  // A type without a layout skips the loop, yet the call succeeds with the zeroed picture.
  const bool hasLayout = type != 1 && type != 9 && type >= 0 && type <= 13;
  const int shift = RawShift(type, rawDataBit);
  const auto d = [&](std::size_t k) { return s.Byte(k, 0); };  // the data byte
  const auto w = [&](std::size_t k) { return static_cast<unsigned>(s.Word(k)); };
  std::size_t i = 0;
  while (hasLayout && i + span <= s.Count() && !out.Full()) {
    if (!s.IsPicture(i, polarity)) {
      // Re-alignment: a picture sample two places on marks a group that began off step.
      if (s.IsPicture(i + 2, polarity)) {
        // With step 4 and the first picture sample at 10, a group tried at 8 fails, sample 10
        // passes, and the next group starts there. Going on to 12 would take U and V from the
        // wrong samples.
        i += step == 4 ? 2 : 1;
      } else {
        i += static_cast<std::size_t>(step);
      }
      continue;
    }
    switch (type) {
      case 0:
        // Data bytes 90, 40, 160, 50 become the pixels (40, 90, 160) and (50, 90, 160): both share
        // U and V.
        out.Put(d(i + 1), d(i), d(i + 2));
        out.Put(d(i + 3), d(i), d(i + 2));
        break;
      case 3:
        out.Put(d(i), d(i + 1), d(i + 3));
        out.Put(d(i + 2), d(i + 1), d(i + 3));
        break;
      case 4:
        out.Put(d(i), d(i + 3), d(i + 1));
        out.Put(d(i + 2), d(i + 3), d(i + 1));
        break;
      case 5:
      case 11:
        out.Put(d(i + 1), d(i + 2), d(i));
        out.Put(d(i + 3), d(i + 2), d(i));
        break;
      case 2:
        out.Put(d(i), 128, 128);
        out.Put(d(i + 1), 128, 128);
        break;
      case 6:
      case 7:
      case 8:
        out.Put((w(i) >> shift) & 0xFF, 128, 128);
        out.Put((w(i + 1) >> shift) & 0xFF, 128, 128);
        break;
      case 10:
        out.Put(w(i) >> 10, d(i), d(i + 1));
        out.Put(w(i + 1) >> 10, d(i), d(i + 1));
        break;
      case 12:
        out.Put(d(i), w(i) >> 10, w(i + 1) >> 10);
        out.Put(d(i + 1), w(i) >> 10, w(i + 1) >> 10);
        break;
      case 13:
        out.PutRgb(d(i + 1), w(i) >> 8, d(i));
        break;
      default:
        break;
    }
    i += static_cast<std::size_t>(step);
  }
  Finish();
  return true;
}

namespace {

// The shared table of 32- and 64-bit samples.
void ConvertWideSamples(const Samples &s, PixelSink &out, int type, int polarity, int rawDataBit) {
  const bool hasLayout = type == 0 || type == 10 || type == 3 || type == 12 || type == 5 || type == 11 ||
                         IsRaw16(type) || type == 13;
  if (!hasLayout) return;
  // Type 13 holds a whole pixel in one sample; the other layouts advance two samples for two
  // pixels.
  const std::size_t step = type == 13 ? 1 : 2;
  const int shift = RawShift(type, rawDataBit);
  const std::uint64_t mask = RawMask(type);
  const auto b = [&](std::size_t k, unsigned n) { return s.Byte(k, n); };
  // Cuts off the upper half of a 64-bit sample, where its flags lie; a 32-bit sample passes
  // unchanged.
  const auto low = [&](std::size_t k) { return s.Word(k) & 0xFFFFFFFFu; };
  std::size_t i = 0;
  while (i + step <= s.Count() && !out.Full()) {
    if (!s.IsPicture(i, polarity)) {
      // When the picture begins at the second sample of a pair, moves on by one so that the pair
      // starts there. With the first picture sample at 5, a try at 4 goes to 5 and not to 6, which
      // would exchange U and V.
      i += step == 2 && s.IsPicture(i + 1, polarity) ? 1 : step;
      continue;
    }
    switch (type) {
      case 0:
      case 10:
        // Each sample has Y in byte 0 and a colour value in byte 1, U in the first and V in the
        // second. Low halves 0x5A28 and 0xA032 give (0x28, 0x5A, 0xA0) and (0x32, 0x5A, 0xA0).
        out.Put(b(i, 0), b(i, 1), b(i + 1, 1));
        out.Put(b(i + 1, 0), b(i, 1), b(i + 1, 1));
        break;
      case 3:
      case 12:
        out.Put(b(i, 1), b(i, 0), b(i + 1, 0));
        out.Put(b(i + 1, 1), b(i, 0), b(i + 1, 0));
        break;
      case 5:
      case 11:  // samples 2 and 3 are those of the following group
        out.Put(b(i + 1, 1), b(i + 2, 0), b(i, 0));
        out.Put(b(i + 3, 1), b(i + 2, 0), b(i, 0));
        break;
      case 13:
        // With polarity 0, the 32-bit sample 0x03FF8010 is a picture sample of R 0xFF, G 0x80 and
        // B 0x10; its top byte holds the sync bits.
        out.PutRgb(b(i, 2), b(i, 1), b(i, 0));
        break;
      default:  // RAW
        // A type 7 value 0xABC gives Y 0xAB when rawDataBit is 0 and 0xBC otherwise. U and V of
        // 128 make the pixel gray.
        out.Put(static_cast<unsigned>(((low(i) & mask) >> shift) & 0xFF), 128, 128);
        out.Put(static_cast<unsigned>(((low(i + 1) & mask) >> shift) & 0xFF), 128, 128);
        break;
    }
    i += step;
  }
}

}  // namespace

bool CFrameInfo::ConvertSamples32(const std::uint8_t *bytes, std::size_t count, int type, int polarity,
                                  int rawDataBit) {
  // Unlike ConvertSamples16, the 32- and 64-bit converters take the width as it stands.
  if (!Allocate(count, false)) return false;
  PixelSink out(yuv_);
  ConvertWideSamples(Samples(bytes, count, 4), out, type, polarity, rawDataBit);
  Finish();
  return true;
}

bool CFrameInfo::ConvertSamples64(const std::uint8_t *bytes, std::size_t count, int type, int polarity,
                                  int rawDataBit) {
  if (!Allocate(count, false)) return false;
  PixelSink out(yuv_);
  ConvertWideSamples(Samples(bytes, count, 8), out, type, polarity, rawDataBit);
  Finish();
  return true;
}

// `dataWidth` is a code, not a number of bits: 1, 2 and 3 select 16-, 32- and 64-bit samples. Any
// other code fails before Allocate, so the present picture stays.
bool CFrameInfo::ConvertParallelSamples(const std::uint8_t *bytes, std::size_t count, int dataWidth,
                                        int polarity, int type, int rawDataBit) {
  switch (dataWidth) {
    case 1:
      return ConvertSamples16(bytes, count, type, polarity, rawDataBit);
    case 2:
      return ConvertSamples32(bytes, count, type, polarity, rawDataBit);
    case 3:
      return ConvertSamples64(bytes, count, type, polarity, rawDataBit);
    default:
      return false;
  }
}

bool CFrameInfo::ConvertMipiSamples(const std::uint8_t *bytes, std::size_t count, int type, int rawDataBit) {
  if (!Allocate(count, false)) return false;
  const Samples s(bytes, count, 8);
  PixelSink out(yuv_);
  // These types share one byte order here, so the choice among them does not change the result.
  const bool yuv = type == 0 || type == 3 || type == 5 || type == 10 || type == 11 || type == 12;
  const bool hasLayout = yuv || IsRaw16(type) || type == 13;
  const int shift = RawShift(type, rawDataBit);
  const std::uint64_t mask = RawMask(type);
  for (std::size_t i = 0; hasLayout && i < s.Count() && !out.Full(); ++i) {
    // Each sample holds whole pixels, so a blank one is skipped by itself and no re-alignment is
    // needed.
    if (!s.IsMipiPicture(i)) continue;
    const std::uint64_t data = s.Word(i) & 0xFFFFFFFFu;
    const auto b = [data](unsigned n) { return static_cast<unsigned>(data >> (8 * n)) & 0xFF; };
    if (yuv) {
      // Data 0x5A28A032 gives (0x28, 0x5A, 0xA0) and (0x32, 0x5A, 0xA0).
      out.Put(b(2), b(3), b(1));
      out.Put(b(0), b(3), b(1));
    } else if (type == 13) {
      out.PutRgb(b(2), b(1), b(0));
    } else {
      // The upper 16 bits are the first pixel, the lower 16 the second. For type 6 with rawDataBit
      // 0, data 0x03FF0200 gives Y 0xFF, then 0x80.
      out.Put(static_cast<unsigned>((((data >> 16) & mask) >> shift) & 0xFF), 128, 128);
      out.Put(static_cast<unsigned>(((data & mask) >> shift) & 0xFF), 128, 128);
    }
  }
  Finish();
  return true;
}

bool CFrameInfo::ConvertRgb565Samples(const std::uint8_t *bytes, std::size_t count, int code, int polarity) {
  if (!Allocate(count, true)) return false;
  const Samples s(bytes, count, 2);
  PixelSink out(yuv_);
  for (std::size_t i = 0; i + 2 <= s.Count() && !out.Full(); i += 2) {
    if (!s.IsPicture(i, polarity)) continue;
    const auto first = static_cast<std::uint8_t>(s.Byte(i, 0));
    const auto second = static_cast<std::uint8_t>(s.Byte(i + 1, 0));
    // The two source bytes are stored before PutRgb moves Next on; afterwards they would land one
    // pixel too far, and for the last pixel beyond the buffer.
    rgb565_[2 * out.Next()] = first;
    rgb565_[2 * out.Next() + 1] = second;
    CRGB rgb;
    rgb.Rgb565Unpack(first, second, code);
    out.PutRgb(static_cast<unsigned>(rgb.R), static_cast<unsigned>(rgb.G), static_cast<unsigned>(rgb.B));
  }
  Finish();
  return true;
}

// ---- Plain pixel bytes --------------------------------------------------------------------------

bool CFrameInfo::ConvertFrameBytes(const std::uint8_t *bytes, std::size_t count, int type, int rawDataBit,
                                   std::size_t offset) {
  // A count of 0 makes Allocate refuse, so the null pointer is not used below.
  if (bytes == nullptr) count = 0;
  if (!Allocate(count, false)) return false;
  // `count` is not reduced by `offset`: the caller must have that many bytes from the offset on.
  const std::uint8_t *src = bytes + offset;
  const std::size_t pixels = yuv_.size() / 3;
  std::uint8_t *dst = yuv_.data();
  Yuv422Order order{};
  bool pairs = true;
  switch (type) {
    case 0:
    case 10:
      order = kOrderUyvy;
      break;
    case 3:
    case 12:
      order = kOrderYuy2;
      break;
    case 4:
      order = kOrderYvyu;
      break;
    case 5:
    case 11:
      order = kOrderVyuy;
      break;
    default:
      pairs = false;
      break;
  }
  if (pairs) {
    // Whole pairs while both of their pixels fit; a last pixel alone takes its pair's first half.
    const std::size_t whole = std::min(count / 4, pixels / 2);
    viewconv::Yuv422PairsToYuv444(src, dst, whole, order);
    // With 5 pixels and 12 bytes, two whole pairs fill pixels 0 to 3 and the third pair, at byte
    // 8, supplies pixel 4.
    if (pixels % 2 == 1 && whole < count / 4) {
      const std::uint8_t *p = src + 4 * whole;
      std::uint8_t *q = dst + 6 * whole;
      q[0] = p[order.y0];
      q[1] = p[order.u];
      q[2] = p[order.v];
    }
  } else if (type == 2 || type == 9) {
    const std::size_t n = std::min(count / 2 * 2, pixels);
    for (std::size_t k = 0; k < n; ++k) {
      // Type 9 reads no source byte: it fills Y, U and V with the low 8 bits of rawDataBit.
      const std::uint8_t y = type == 2 ? src[k] : static_cast<std::uint8_t>(rawDataBit);
      dst[3 * k] = y;
      dst[3 * k + 1] = type == 2 ? 128 : y;
      dst[3 * k + 2] = type == 2 ? 128 : y;
    }
  } else if (IsRaw16(type)) {
    const int shift = RawShift(type, rawDataBit);
    // Two bytes make a pixel, taken in whole groups of four: 10 bytes give 4 pixels.
    const std::size_t n = std::min(count / 4 * 2, pixels);
    for (std::size_t k = 0; k < n; ++k) {
      // High byte first, unlike the little-endian DAT samples. Bytes 0x03, 0xFF of type 6 make
      // 0x3FF, shifted by 2 to 0xFF when rawDataBit is 0.
      dst[3 * k] = static_cast<std::uint8_t>(((src[2 * k] << 8) | src[2 * k + 1]) >> shift);
      dst[3 * k + 1] = 128;
      dst[3 * k + 2] = 128;
    }
  }
  Finish();
  return true;
}

bool CFrameInfo::ConvertRgb565Bytes(const std::uint8_t *bytes, std::size_t count, int code,
                                    std::size_t offset) {
  if (bytes == nullptr) count = 0;
  if (!Allocate(count, true)) return false;
  // Allocate has asked for just one byte a pixel, so 100 pixels may come with 100 bytes: 50 are
  // converted and the rest stay 0.
  const std::size_t n = std::min(count / 2, yuv_.size() / 3);
  std::copy_n(bytes + offset, 2 * n, rgb565_.begin());
  pix::Rgb565RowToYuv444(bytes + offset, yuv_.data(), static_cast<int>(n), pix::Rgb565Layout::FromCode(code));
  Finish();
  return true;
}

bool CFrameInfo::ConvertRgb24Bytes(const std::uint8_t *bytes, std::size_t count, std::size_t offset) {
  if (bytes == nullptr) count = 0;
  if (!Allocate(count, false)) return false;
  // Three bytes make a pixel; an incomplete last one is left out, and pixels without data stay 0.
  const std::size_t n = std::min(count / 3, yuv_.size() / 3);
  pix::Bgr24RowToYuv444(bytes + offset, yuv_.data(), static_cast<int>(n));
  Finish();
  return true;
}
