// The converters of CFrameInfo: DAT samples of every width and plain pixel bytes to Y, U, V pictures.
#include "convert/frame_info.h"

#include <algorithm>
#include <array>

#include "formats/byte_order.h"
#include "pix/pixel_convert.h"
#include "yuv_rows.h"

namespace {

// The samples of one frame, `Size` bytes each; a sample past the bytes given reads as 0. The size is
// a template argument so that each converter loop reads its samples without a switch per sample.
template <unsigned Size>
class Samples {
public:
  Samples(const std::uint8_t *bytes, std::size_t count) : bytes_(bytes), count_(bytes ? count / Size : 0) {}

  std::size_t Count() const { return count_; }
  std::uint64_t Word(std::size_t i) const {
    if (i >= count_) return 0;
    const std::uint8_t *p = bytes_ + i * Size;
    if constexpr (Size == 2) {
      return formats::LoadLe16(p);
    } else if constexpr (Size == 4) {
      return formats::LoadLe32(p);
    } else {
      return formats::LoadLe64(p);
    }
  }
  unsigned Byte(std::size_t i, unsigned k) const { return static_cast<unsigned>(Word(i) >> (8 * k)) & 0xFF; }

  // Parallel samples: both sync bits of the flag unit at `level` (3 for polarity 0, 0 for 1).
  bool IsPicture(std::size_t i, unsigned level) const {
    constexpr unsigned kFlagShift = Size == 2 ? 0 : (Size == 4 ? 16 : 32);
    return i < count_ && (static_cast<unsigned>(Word(i) >> (kFlagShift + 8)) & 3) == level;
  }
  // MIPI samples: DE and VS of virtual channel 0.
  bool IsMipiPicture(std::size_t i) const {
    const std::uint64_t w = Word(i);
    return i < count_ && ((w >> 32) & 1) && ((w >> 34) & 1);
  }

private:
  const std::uint8_t *bytes_;
  std::size_t count_;
};

unsigned PictureLevel(int polarity) { return polarity == 1 ? 0u : 3u; }

// Writes pixels one after the other until the picture is full. A sink for a band of the picture
// writes only the band's pixels, and takes a group of pixels only when the whole group fits in it.
class PixelSink {
public:
  explicit PixelSink(PictureBytes &yuv) : out_(yuv.data()), picture_(yuv.size() / 3), end_(picture_) {}
  PixelSink(PictureBytes &yuv, std::size_t first, std::size_t end)
      : out_(yuv.data()),
        picture_(yuv.size() / 3),
        end_(std::min(end, picture_)),
        next_(std::min(first, end_)) {}

  bool Full() const { return next_ >= picture_; }
  // Whether a group of `pixels` is to be written: always in the picture's last band, where the
  // pixels past the end are left out as the picture's own end leaves them out.
  bool Takes(std::size_t pixels) const { return end_ == picture_ || Room() >= pixels; }
  void Put(unsigned y, unsigned u, unsigned v) {
    if (next_ >= end_) return;
    std::uint8_t *p = out_ + 3 * next_++;
    p[0] = static_cast<std::uint8_t>(y);
    p[1] = static_cast<std::uint8_t>(u);
    p[2] = static_cast<std::uint8_t>(v);
  }
  void PutRgb(unsigned r, unsigned g, unsigned b) {
    const CYUV yuv(CRGB(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)));
    Put(static_cast<unsigned>(yuv.Y), static_cast<unsigned>(yuv.U), static_cast<unsigned>(yuv.V));
  }
  std::size_t Next() const { return next_; }
  // Room for `pixels` more pixels, written straight through At() and then counted with Advance().
  std::size_t Room() const { return end_ - next_; }
  std::uint8_t *At() const { return out_ + 3 * next_; }
  void Advance(std::size_t pixels) { next_ += pixels; }

private:
  std::uint8_t *out_;
  std::size_t picture_;  // pixels of the whole picture
  std::size_t end_;      // of the band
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
  if (width <= 0 || height <= 0) return 0;
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

bool CFrameInfo::Allocate(std::uint64_t sourceBytes, bool withRgb565) {
  const std::uint64_t pixels = Pixels();
  FreeYuv();
  FreeRgb565();
  FreeDib();
  if (pixels == 0 || pixels > kMaxPixels || pixels > sourceBytes) return false;
  yuv_.resize(static_cast<std::size_t>(pixels * 3));
  if (withRgb565) rgb565_.resize(static_cast<std::size_t>(pixels * 2));
  return true;
}

// ---- DAT samples --------------------------------------------------------------------------------
//
// Each converter picks, once per frame, a loop made for its sample size and layout; the loops walk
// the samples exactly as a single loop over every layout would.

namespace {

// The 4:2:2 layouts of four 16-bit samples a group: for each byte of the group's two Y, U, V pixels,
// the byte of the group's eight it is (the data byte of sample k is byte 2k).
constexpr bool IsFourSampleYuv(int type) { return type == 0 || type == 3 || type == 4 || type == 5; }
template <int Type>
constexpr std::array<std::uint8_t, 6> kGroupBytes = [] {
  const auto pixels = [](std::uint8_t y0, std::uint8_t u, std::uint8_t v, std::uint8_t y1) {
    return std::array<std::uint8_t, 6>{y0, u, v, y1, u, v};
  };
  if constexpr (Type == 0) return pixels(2, 0, 4, 6);  // U Y0 V Y1
  if constexpr (Type == 3) return pixels(0, 2, 6, 4);  // Y0 U Y1 V
  if constexpr (Type == 4) return pixels(0, 6, 2, 4);  // Y0 V Y1 U
  return pixels(2, 4, 0, 6);                           // V Y0 U Y1
}();

// The two pixels of one group of 16-bit samples of layout `Type` (not 13), from the group's first
// sample at `p`, as Y, U, V at `o`; the same values as the checked loop below puts.
template <int Type>
inline void PutGroup16(const std::uint8_t *p, std::uint8_t *o, int shift) {
  const auto d = [p](std::size_t k) { return p[2 * k]; };
  const auto w = [p](std::size_t k) { return static_cast<unsigned>(p[2 * k] | p[2 * k + 1] << 8); };
  const auto put = [o](std::size_t n, unsigned y, unsigned u, unsigned v) {
    o[3 * n] = static_cast<std::uint8_t>(y);
    o[3 * n + 1] = static_cast<std::uint8_t>(u);
    o[3 * n + 2] = static_cast<std::uint8_t>(v);
  };
  if constexpr (IsFourSampleYuv(Type)) {
    for (std::size_t k = 0; k < 6; ++k) o[k] = p[kGroupBytes<Type>[k]];
  } else if constexpr (Type == 11) {
    put(0, d(1), d(2), d(0));
    put(1, d(3), d(2), d(0));
  } else if constexpr (Type == 2) {
    put(0, d(0), 128, 128);
    put(1, d(1), 128, 128);
  } else if constexpr (Type == 6) {
    put(0, (w(0) >> shift) & 0xFF, 128, 128);
    put(1, (w(1) >> shift) & 0xFF, 128, 128);
  } else if constexpr (Type == 10) {
    put(0, w(0) >> 10, d(0), d(1));
    put(1, w(1) >> 10, d(0), d(1));
  } else if constexpr (Type == 12) {
    put(0, d(0), w(0) >> 10, w(1) >> 10);
    put(1, d(1), w(0) >> 10, w(1) >> 10);
  }
}

// 16-bit samples of one layout (`Type`; 6 stands for all three RAW types), from sample `i` on until a
// group would begin at or after sample `stop`; returns the sample reached.
template <int Type>
std::size_t ConvertSamples16As(const std::uint8_t *bytes, const Samples<2> &s, PixelSink &out, unsigned level,
                               int shift, std::size_t i, std::size_t stop) {
  constexpr std::size_t step = Type == 0 || Type == 3 || Type == 4 || Type == 5 ? 4 : (Type == 2 ? 2 : 1);
  // Samples the layout reads at a group.
  constexpr std::size_t span = Type == 0 || Type == 3 || Type == 4 || Type == 5 || Type == 11 ? 4 : 2;
  const auto d = [&](std::size_t k) { return s.Byte(k, 0); };  // the data byte
  const auto w = [&](std::size_t k) { return static_cast<unsigned>(s.Word(k)); };
  while (i < stop && i + span <= s.Count() && !out.Full()) {
    if constexpr (Type != 13) {
      // A run of groups that each begin with a picture sample before `stop`, lie whole in the samples
      // and fit whole in the picture: the flag is the only check left per group, and the stores need
      // none.
      const std::size_t groups =
          std::min({(s.Count() - span - i) / step + 1, out.Room() / 2, (stop - i + step - 1) / step});
      const std::uint8_t *p = bytes + 2 * i;
      std::uint8_t *o = out.At();
      std::size_t g = 0;
      if constexpr (IsFourSampleYuv(Type)) {
        static constexpr convert::GroupShuffle kShuffle = convert::MakeGroupShuffle(kGroupBytes<Type>);
        if ((p[1] & 3u) == level) g = convert::SampleGroupsToYuv444(p, o, groups, level, kShuffle);
        p += 2 * step * g;
        o += 6 * g;
      }
      for (; g < groups && (p[1] & 3u) == level; ++g, p += 2 * step, o += 6) PutGroup16<Type>(p, o, shift);
      if (g != 0) {
        out.Advance(2 * g);
        i += g * step;
        continue;
      }
    }
    if (!s.IsPicture(i, level)) {
      // Re-alignment: a picture sample two places on marks a group that began off step. The samples
      // between the lines are passed here in one go, a step at a time as the loop would pass them.
      do {
        if (s.IsPicture(i + 2, level)) {
          i += step == 4 ? 2 : 1;
          break;
        }
        i += step;
      } while (i < stop && i + span <= s.Count() && !s.IsPicture(i, level));
      continue;
    }
    if (!out.Takes(Type == 13 ? 1 : 2)) break;  // the group's pixels reach into the next band
    if constexpr (Type == 0) {
      out.Put(d(i + 1), d(i), d(i + 2));
      out.Put(d(i + 3), d(i), d(i + 2));
    } else if constexpr (Type == 3) {
      out.Put(d(i), d(i + 1), d(i + 3));
      out.Put(d(i + 2), d(i + 1), d(i + 3));
    } else if constexpr (Type == 4) {
      out.Put(d(i), d(i + 3), d(i + 1));
      out.Put(d(i + 2), d(i + 3), d(i + 1));
    } else if constexpr (Type == 5 || Type == 11) {
      out.Put(d(i + 1), d(i + 2), d(i));
      out.Put(d(i + 3), d(i + 2), d(i));
    } else if constexpr (Type == 2) {
      out.Put(d(i), 128, 128);
      out.Put(d(i + 1), 128, 128);
    } else if constexpr (Type == 6) {
      out.Put((w(i) >> shift) & 0xFF, 128, 128);
      out.Put((w(i + 1) >> shift) & 0xFF, 128, 128);
    } else if constexpr (Type == 10) {
      out.Put(w(i) >> 10, d(i), d(i + 1));
      out.Put(w(i + 1) >> 10, d(i), d(i + 1));
    } else if constexpr (Type == 12) {
      out.Put(d(i), w(i) >> 10, w(i + 1) >> 10);
      out.Put(d(i + 1), w(i) >> 10, w(i + 1) >> 10);
    } else if constexpr (Type == 13) {
      out.PutRgb(d(i + 1), w(i) >> 8, d(i));
    }
    i += step;
  }
  return i;
}

}  // namespace

bool CFrameInfo::BeginSamples16(std::size_t count, int type) {
  // The decoder halves the picture-sample count of 16-bit recordings; RAW pixels take one sample.
  if (type == 2 || IsRaw16(type)) width *= 2;
  return Allocate(count, false);
}

CFrameInfo::SampleCursor CFrameInfo::ConvertSamples16Band(const std::uint8_t *bytes, std::size_t count,
                                                          int type, int polarity, int rawDataBit,
                                                          SampleCursor from, SampleCursor stop) {
  const Samples<2> s(bytes, count);
  PixelSink out(yuv_, from.pixel, stop.pixel);
  const unsigned level = PictureLevel(polarity);
  const int shift = RawShift(type, rawDataBit);
  std::size_t i = from.sample;
  stop.sample = std::min(stop.sample, s.Count());
  switch (type) {
    case 0:
      i = ConvertSamples16As<0>(bytes, s, out, level, shift, i, stop.sample);
      break;
    case 2:
      i = ConvertSamples16As<2>(bytes, s, out, level, shift, i, stop.sample);
      break;
    case 3:
      i = ConvertSamples16As<3>(bytes, s, out, level, shift, i, stop.sample);
      break;
    case 4:
      i = ConvertSamples16As<4>(bytes, s, out, level, shift, i, stop.sample);
      break;
    case 5:
      i = ConvertSamples16As<5>(bytes, s, out, level, shift, i, stop.sample);
      break;
    case 6:
    case 7:
    case 8:
      i = ConvertSamples16As<6>(bytes, s, out, level, shift, i, stop.sample);
      break;
    case 10:
      i = ConvertSamples16As<10>(bytes, s, out, level, shift, i, stop.sample);
      break;
    case 11:
      i = ConvertSamples16As<11>(bytes, s, out, level, shift, i, stop.sample);
      break;
    case 12:
      i = ConvertSamples16As<12>(bytes, s, out, level, shift, i, stop.sample);
      break;
    case 13:
      i = ConvertSamples16As<13>(bytes, s, out, level, shift, i, stop.sample);
      break;
    default:  // 1, 9 and codes out of range have no layout
      break;
  }
  return {i, out.Next()};
}

void CFrameInfo::TouchPicture() {
  // Every pixel is written or zeroed at the end, so the zeros change nothing the picture shows.
  constexpr std::size_t kPage = 4096;
  for (std::size_t k = 0; k < yuv_.size(); k += kPage) yuv_[k] = 0;
}

void CFrameInfo::EndSamples16(std::size_t written) { Finish(written); }

bool CFrameInfo::ConvertSamples16(const std::uint8_t *bytes, std::size_t count, int type, int polarity,
                                  int rawDataBit) {
  if (!BeginSamples16(count, type)) return false;
  const SampleCursor end =
      ConvertSamples16Band(bytes, count, type, polarity, rawDataBit, {}, {count, yuv_.size() / 3});
  Finish(end.pixel);
  return true;
}

namespace {

// The layouts shared by 32- and 64-bit samples.
enum class WideLayout { kUyvy, kYuyv, kNextGroupChroma, kRgb24, kRaw };

template <unsigned Size, WideLayout Layout>
void ConvertWideSamplesAs(const Samples<Size> &s, PixelSink &out, unsigned level, int shift,
                          std::uint64_t mask) {
  constexpr std::size_t step = Layout == WideLayout::kRgb24 ? 1 : 2;
  const auto b = [&](std::size_t k, unsigned n) { return s.Byte(k, n); };
  const auto low = [&](std::size_t k) { return s.Word(k) & 0xFFFFFFFFu; };
  std::size_t i = 0;
  while (i + step <= s.Count() && !out.Full()) {
    if (!s.IsPicture(i, level)) {
      i += step == 2 && s.IsPicture(i + 1, level) ? 1 : step;
      continue;
    }
    if constexpr (Layout == WideLayout::kUyvy) {
      out.Put(b(i, 0), b(i, 1), b(i + 1, 1));
      out.Put(b(i + 1, 0), b(i, 1), b(i + 1, 1));
    } else if constexpr (Layout == WideLayout::kYuyv) {
      out.Put(b(i, 1), b(i, 0), b(i + 1, 0));
      out.Put(b(i + 1, 1), b(i, 0), b(i + 1, 0));
    } else if constexpr (Layout == WideLayout::kNextGroupChroma) {
      // samples 2 and 3 are those of the following group
      out.Put(b(i + 1, 1), b(i + 2, 0), b(i, 0));
      out.Put(b(i + 3, 1), b(i + 2, 0), b(i, 0));
    } else if constexpr (Layout == WideLayout::kRgb24) {
      out.PutRgb(b(i, 2), b(i, 1), b(i, 0));
    } else {
      out.Put(static_cast<unsigned>(((low(i) & mask) >> shift) & 0xFF), 128, 128);
      out.Put(static_cast<unsigned>(((low(i + 1) & mask) >> shift) & 0xFF), 128, 128);
    }
    i += step;
  }
}

template <unsigned Size>
void ConvertWideSamples(const Samples<Size> &s, PixelSink &out, int type, int polarity, int rawDataBit) {
  const unsigned level = PictureLevel(polarity);
  const int shift = RawShift(type, rawDataBit);
  const std::uint64_t mask = RawMask(type);
  switch (type) {
    case 0:
    case 10:
      ConvertWideSamplesAs<Size, WideLayout::kUyvy>(s, out, level, shift, mask);
      break;
    case 3:
    case 12:
      ConvertWideSamplesAs<Size, WideLayout::kYuyv>(s, out, level, shift, mask);
      break;
    case 5:
    case 11:
      ConvertWideSamplesAs<Size, WideLayout::kNextGroupChroma>(s, out, level, shift, mask);
      break;
    case 13:
      ConvertWideSamplesAs<Size, WideLayout::kRgb24>(s, out, level, shift, mask);
      break;
    case 6:
    case 7:
    case 8:
      ConvertWideSamplesAs<Size, WideLayout::kRaw>(s, out, level, shift, mask);
      break;
    default:  // no layout
      break;
  }
}

// MIPI samples: the data word of each picture sample holds two pixels (one for RGB24).
enum class MipiLayout { kYuv, kRgb24, kRaw };

template <MipiLayout Layout>
void ConvertMipiSamplesAs(const Samples<8> &s, PixelSink &out, int shift, std::uint64_t mask) {
  for (std::size_t i = 0; i < s.Count() && !out.Full(); ++i) {
    if (!s.IsMipiPicture(i)) continue;
    const std::uint64_t data = s.Word(i) & 0xFFFFFFFFu;
    const auto b = [data](unsigned n) { return static_cast<unsigned>(data >> (8 * n)) & 0xFF; };
    if constexpr (Layout == MipiLayout::kYuv) {
      out.Put(b(2), b(3), b(1));
      out.Put(b(0), b(3), b(1));
    } else if constexpr (Layout == MipiLayout::kRgb24) {
      out.PutRgb(b(2), b(1), b(0));
    } else {
      out.Put(static_cast<unsigned>((((data >> 16) & mask) >> shift) & 0xFF), 128, 128);
      out.Put(static_cast<unsigned>(((data & mask) >> shift) & 0xFF), 128, 128);
    }
  }
}

}  // namespace

bool CFrameInfo::ConvertSamples32(const std::uint8_t *bytes, std::size_t count, int type, int polarity,
                                  int rawDataBit) {
  if (!Allocate(count, false)) return false;
  PixelSink out(yuv_);
  ConvertWideSamples(Samples<4>(bytes, count), out, type, polarity, rawDataBit);
  Finish(out.Next());
  return true;
}

bool CFrameInfo::ConvertSamples64(const std::uint8_t *bytes, std::size_t count, int type, int polarity,
                                  int rawDataBit) {
  if (!Allocate(count, false)) return false;
  PixelSink out(yuv_);
  ConvertWideSamples(Samples<8>(bytes, count), out, type, polarity, rawDataBit);
  Finish(out.Next());
  return true;
}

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
  const Samples<8> s(bytes, count);
  PixelSink out(yuv_);
  const int shift = RawShift(type, rawDataBit);
  const std::uint64_t mask = RawMask(type);
  if (type == 0 || type == 3 || type == 5 || type == 10 || type == 11 || type == 12) {
    ConvertMipiSamplesAs<MipiLayout::kYuv>(s, out, shift, mask);
  } else if (type == 13) {
    ConvertMipiSamplesAs<MipiLayout::kRgb24>(s, out, shift, mask);
  } else if (IsRaw16(type)) {
    ConvertMipiSamplesAs<MipiLayout::kRaw>(s, out, shift, mask);
  }
  Finish(out.Next());
  return true;
}

bool CFrameInfo::ConvertRgb565Samples(const std::uint8_t *bytes, std::size_t count, int code, int polarity) {
  if (!Allocate(count, true)) return false;
  const Samples<2> s(bytes, count);
  PixelSink out(yuv_);
  const unsigned level = PictureLevel(polarity);
  for (std::size_t i = 0; i + 2 <= s.Count() && !out.Full(); i += 2) {
    if (!s.IsPicture(i, level)) continue;
    const auto first = static_cast<std::uint8_t>(s.Byte(i, 0));
    const auto second = static_cast<std::uint8_t>(s.Byte(i + 1, 0));
    rgb565_[2 * out.Next()] = first;
    rgb565_[2 * out.Next() + 1] = second;
    CRGB rgb;
    rgb.Rgb565Unpack(first, second, code);
    out.PutRgb(static_cast<unsigned>(rgb.R), static_cast<unsigned>(rgb.G), static_cast<unsigned>(rgb.B));
  }
  Finish(out.Next());
  return true;
}

// ---- Plain pixel bytes --------------------------------------------------------------------------

bool CFrameInfo::ConvertFrameBytes(const std::uint8_t *bytes, std::size_t count, int type, int rawDataBit,
                                   std::size_t offset) {
  if (bytes == nullptr) count = 0;
  if (!Allocate(count, false)) return false;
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
  std::size_t written = 0;
  if (pairs) {
    // Whole pairs while both of their pixels fit; a last pixel alone takes its pair's first half.
    const std::size_t whole = std::min(count / 4, pixels / 2);
    convert::Yuv422PairsToYuv444(src, dst, whole, order);
    written = 2 * whole;
    if (pixels % 2 == 1 && whole < count / 4) {
      ++written;
      const std::uint8_t *p = src + 4 * whole;
      std::uint8_t *q = dst + 6 * whole;
      q[0] = p[order.y0];
      q[1] = p[order.u];
      q[2] = p[order.v];
    }
  } else if (type == 2 || type == 9) {
    const std::size_t n = std::min(count / 2 * 2, pixels);
    written = n;
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint8_t y = type == 2 ? src[k] : static_cast<std::uint8_t>(rawDataBit);
      dst[3 * k] = y;
      dst[3 * k + 1] = type == 2 ? 128 : y;
      dst[3 * k + 2] = type == 2 ? 128 : y;
    }
  } else if (IsRaw16(type)) {
    const int shift = RawShift(type, rawDataBit);
    const std::size_t n = std::min(count / 4 * 2, pixels);
    written = n;
    for (std::size_t k = 0; k < n; ++k) {
      dst[3 * k] = static_cast<std::uint8_t>(((src[2 * k] << 8) | src[2 * k + 1]) >> shift);
      dst[3 * k + 1] = 128;
      dst[3 * k + 2] = 128;
    }
  }
  Finish(written);
  return true;
}

bool CFrameInfo::ConvertRgb565Bytes(const std::uint8_t *bytes, std::size_t count, int code,
                                    std::size_t offset) {
  if (bytes == nullptr) count = 0;
  if (!Allocate(count, true)) return false;
  const std::size_t n = std::min(count / 2, yuv_.size() / 3);
  std::copy_n(bytes + offset, 2 * n, rgb565_.begin());
  pix::Rgb565RowToYuv444(bytes + offset, yuv_.data(), static_cast<int>(n), pix::Rgb565Layout::FromCode(code));
  Finish(n);
  return true;
}

bool CFrameInfo::ConvertRgb24Bytes(const std::uint8_t *bytes, std::size_t count, std::size_t offset) {
  if (bytes == nullptr) count = 0;
  if (!Allocate(count, false)) return false;
  const std::size_t n = std::min(count / 3, yuv_.size() / 3);
  pix::Bgr24RowToYuv444(bytes + offset, yuv_.data(), static_cast<int>(n));
  Finish(n);
  return true;
}
