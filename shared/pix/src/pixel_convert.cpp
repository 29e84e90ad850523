// Scalar row kernels, the choice of kernel and the frame store's display decoding.
#include "pix/pixel_convert.h"

#include <cstring>

#include "pixel_convert_internal.h"

namespace pix {

using Source = BgrRowFormat::Source;
using pixtab::Clamp255;

// Turns rows of packed YUV, 5-6-5, grey or BGR pixels into BGR24, and some of them into YUV 4:4:4.
// A BgrRowFormat describes the source bytes; DisplayRowFormat derives one from the frame settings,
// and BgrConverter binds it to row kernels at construction, so later calls go straight through a
// function pointer. The scalar kernels stand in where there is no vector kernel and finish the
// pixels that vector steps leave over. The averaged 4:2:2 path is separate: it picks a loop by
// byte order and runs it on what the vector part has not done.
bool IsaAvailable(Isa isa) {
  switch (isa) {
    case Isa::Scalar:
    case Isa::Best:
      return true;
    case Isa::Avx2:
      return detail::CpuHasAvx2();
  }
  return false;
}

Rgb565Layout Rgb565Layout::FromCode(int formatCode, bool swapped) {
  // Codes 2, 4 and 6 take the first argument as the high byte, every other code the second.
  const bool highIsFirstArgument = formatCode == 2 || formatCode == 4 || formatCode == 6;
  Rgb565Layout layout;
  // The inequality acts as an exclusive or: code 2 has its high byte first when not swapped and
  // second when swapped.
  layout.firstByteHigh = highIsFirstArgument != swapped;
  layout.blueOnTop = formatCode == 3 || formatCode == 4;
  layout.fillLowBits = formatCode == 6;
  return layout;
}

BgrRowFormat BgrRowFormat::Yuv422Pairs(Yuv422Order order, int lumaOffset) {
  BgrRowFormat f;
  f.source = Source::Yuv422;
  f.order = order;
  f.lumaOffset = lumaOffset;
  return f;
}

BgrRowFormat BgrRowFormat::Yuv444Pixels(int lumaOffset) {
  BgrRowFormat f;
  f.source = Source::Yuv444;
  f.lumaOffset = lumaOffset;
  return f;
}

BgrRowFormat BgrRowFormat::Rgb565Pixels(Rgb565Layout layout) {
  BgrRowFormat f;
  f.source = Source::Rgb565;
  f.rgb565 = layout;
  return f;
}

BgrRowFormat BgrRowFormat::Grey8Pixels() {
  BgrRowFormat f;
  f.source = Source::Grey8;
  return f;
}

BgrRowFormat BgrRowFormat::Grey16Samples(int rawShift) {
  BgrRowFormat f;
  f.source = Source::Grey16;
  f.rawShift = rawShift;
  return f;
}

BgrRowFormat BgrRowFormat::Grey24Samples() {
  BgrRowFormat f;
  f.source = Source::Grey24;
  return f;
}

BgrRowFormat BgrRowFormat::Bgr24Pixels() {
  BgrRowFormat f;
  f.source = Source::Bgr24;
  return f;
}

// An odd width still counts two bytes per 4:2:2 pixel: width 5 gives 10 bytes, two whole pairs and
// a half pair, which is what the kernels read. A negative width counts as zero.
std::size_t BgrRowFormat::SourceRowBytes(int width) const {
  const auto w = static_cast<std::size_t>(width < 0 ? 0 : width);
  switch (source) {
    case Source::None:
      return 0;
    case Source::Grey8:
      return w;
    case Source::Yuv422:
    case Source::Rgb565:
    case Source::Grey16:
      return 2 * w;
    case Source::Yuv444:
    case Source::Grey24:
    case Source::Bgr24:
      return 3 * w;
  }
  return 0;
}

BgrRowFormat DisplayRowFormat(const DisplaySettings &s) {
  const auto rgb565 = [&](bool swapped) {
    return BgrRowFormat::Rgb565Pixels(Rgb565Layout::FromCode(s.rgb565Format, swapped));
  };
  if (s.boardModel == 9) {
    switch (s.pictureType) {
      case PT_UYVY:
        // This type is decoded only at input widths of 8 or 16 bits; any other width gets a
        // default-constructed format.
        if (s.inputBitWidth != 8 && s.inputBitWidth != 16) return {};
        return BgrRowFormat::Yuv422Pairs(kOrderUyvy);
      case PT_UYVY_16BIT:
        return BgrRowFormat::Yuv422Pairs(kOrderUyvy);
      case PT_RGB565:
        return rgb565(false);
      case PT_RAW8:
        return BgrRowFormat::Grey8Pixels();
      case PT_YUY2:
      case PT_YUY2_16BIT:
        return BgrRowFormat::Yuv422Pairs(kOrderYuy2);
      case PT_YVYU:
        return BgrRowFormat::Yuv422Pairs(kOrderYvyu);
      case PT_VYUY:
      case PT_VYUY_16BIT:
        return BgrRowFormat::Yuv422Pairs(kOrderVyuy);
      case PT_RAW10:
      case PT_RAW12:
        return BgrRowFormat::Grey16Samples(s.rawShift);
      case PT_RGB24:
        return BgrRowFormat::Bgr24Pixels();
      default:
        return {};
    }
  }
  switch (s.pictureType) {
    case PT_RGB565:
      // The same format code is read with its two bytes exchanged compared with board model 9.
      return rgb565(true);
    case PT_RAW8:
      return BgrRowFormat::Grey8Pixels();
    case PT_YUY2:
      // The byte order depends on the board: model 9 reads this picture type as YUY2, the others
      // as UYVY.
      return BgrRowFormat::Yuv422Pairs(kOrderUyvy);  // MIPI YUV422 8-bit
    case PT_RAW10:
    case PT_RAW12:
    case PT_RAW16:
      return BgrRowFormat::Grey16Samples(s.rawShift);
    case PT_RAW20:
      return BgrRowFormat::Grey24Samples();
    case PT_RGB24:
      return BgrRowFormat::Bgr24Pixels();
    default:
      return {};
  }
}

// The order of the tests matters: RAW8 and RGB24 have the same size on every board, while RGB32
// counts four bytes only on model 9 and RAW20 three only elsewhere. Types not named here count as
// two bytes.
int FrameBytesPerPixel(std::uint32_t pictureType, int boardModel) {
  if (pictureType == PT_RAW8) return 1;
  if (pictureType == PT_RGB24) return 3;
  if (boardModel == 9) return pictureType == PT_RGB32 ? 4 : 2;
  return pictureType == PT_RAW20 ? 3 : 2;
}

namespace detail {

namespace {

// The three chroma terms of a (U, V) pair, ready to add to a luma value.
struct Chroma {
  int r, g, b;
};
// Unlike CRGB::YuvToRgb this does not mask, so u and v must already lie in 0..255; callers pass
// source bytes or the 128 from PairByte.
inline Chroma ChromaOf(int u, int v) {
  return {pixtab::Tvr[v], pixtab::Tug[u] + pixtab::Tvg[v], pixtab::Tub[u]};
}
// The clamp has to come before the cast, otherwise a sum of 260 would wrap to 4 instead of
// saturating at 255.
inline void PutBgr(std::uint8_t *dst, int y, const Chroma &c) {
  dst[0] = static_cast<std::uint8_t>(Clamp255(y + c.b));
  dst[1] = static_cast<std::uint8_t>(Clamp255(y + c.g));
  dst[2] = static_cast<std::uint8_t>(Clamp255(y + c.r));
}
inline void PutGrey(std::uint8_t *dst, std::uint8_t v) { dst[0] = dst[1] = dst[2] = v; }

// A byte beyond the row reads as 128, which is neutral for chroma. With U at index 0 and V at
// index 2, a half pair of two bytes keeps its real U and gets V = 128.
inline int PairByte(const std::uint8_t *pair, int index, int available) {
  return index < available ? pair[index] : 128;
}

}  // namespace

void ScalarYuv422(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width) {
  const Yuv422Order o = f.order;
  int x = 0;
  for (; x + 2 <= width; x += 2, src += 4, dst += 6) {
    const Chroma c = ChromaOf(src[o.u], src[o.v]);
    PutBgr(dst, src[o.y0] + f.lumaOffset, c);
    PutBgr(dst + 3, src[o.y1] + f.lumaOffset, c);
  }
  if (x < width) {  // half a pair: two bytes left in the row
    const Chroma c = ChromaOf(PairByte(src, o.u, 2), PairByte(src, o.v, 2));
    PutBgr(dst, PairByte(src, o.y0, 2) + f.lumaOffset, c);
  }
}

void ScalarYuv444(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width) {
  for (int x = 0; x < width; ++x, src += 3, dst += 3)
    PutBgr(dst, src[0] + f.lumaOffset, ChromaOf(src[1], src[2]));
}

void ScalarRgb565(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width) {
  const Rgb565Layout l = f.rgb565;
  const int fillTop = l.fillLowBits ? 7 : 0, fillMid = l.fillLowBits ? 3 : 0;
  for (int x = 0; x < width; ++x, src += 2, dst += 3) {
    // Builds the word from single bytes, so the result depends on neither the host's byte order
    // nor the alignment of src.
    const unsigned word = l.firstByteHigh ? (src[0] << 8 | src[1]) : (src[1] << 8 | src[0]);
    // Each field moves to the top of its byte before the low bits are filled. The word 0x07E0
    // gives top 0, mid 0xFC and low 0; with fillLowBits it gives 7, 255 and 7.
    const auto top = static_cast<std::uint8_t>(((word >> 8) & 0xF8) | fillTop);
    const auto mid = static_cast<std::uint8_t>(((word >> 3) & 0xFC) | fillMid);
    const auto low = static_cast<std::uint8_t>(((word << 3) & 0xF8) | fillTop);
    dst[0] = l.blueOnTop ? top : low;
    dst[1] = mid;
    dst[2] = l.blueOnTop ? low : top;
  }
}

void ScalarGrey8(const BgrRowFormat &, const std::uint8_t *src, std::uint8_t *dst, int width) {
  for (int x = 0; x < width; ++x, dst += 3) PutGrey(dst, src[x]);
}

void ScalarGrey16(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width) {
  // A shift of zero would keep the low byte of the word built below, which is src[1], so this loop
  // is a shortcut to the same result.
  if (f.rawShift == 0) {
    for (int x = 0; x < width; ++x, src += 2, dst += 3) PutGrey(dst, src[1]);
    return;
  }
  // The mask keeps the shift within 0..15. The cast below then drops higher bits without
  // saturating: bytes 0x12 0x34 with shift 4 give 0x123, stored as 0x23.
  const int shift = f.rawShift & 15;
  for (int x = 0; x < width; ++x, src += 2, dst += 3)
    PutGrey(dst, static_cast<std::uint8_t>((src[0] << 8 | src[1]) >> shift));
}

// Grey comes from the first byte of each three-byte sample; the other two are dropped.
void ScalarGrey24(const BgrRowFormat &, const std::uint8_t *src, std::uint8_t *dst, int width) {
  for (int x = 0; x < width; ++x, src += 3, dst += 3) PutGrey(dst, src[0]);
}

void ScalarBgr24(const BgrRowFormat &, const std::uint8_t *src, std::uint8_t *dst, int width) {
  // The width must not be negative, since the conversion to size_t would make it huge; the
  // BgrConverter methods filter that out. The rows must not overlap.
  std::memcpy(dst, src, 3 * static_cast<std::size_t>(width));
}

}  // namespace detail

namespace {

// Gives row_ a callable target for a format without a source, so ConvertRow needs no null check.
void NoRow(const BgrRowFormat &, const std::uint8_t *, std::uint8_t *, int) {}

BgrConverter::RowFunction ScalarRowFor(Source source) {
  switch (source) {
    case Source::None:
      return NoRow;
    case Source::Yuv422:
      return detail::ScalarYuv422;
    case Source::Yuv444:
      return detail::ScalarYuv444;
    case Source::Rgb565:
      return detail::ScalarRgb565;
    case Source::Grey8:
      return detail::ScalarGrey8;
    case Source::Grey16:
      return detail::ScalarGrey16;
    case Source::Grey24:
      return detail::ScalarGrey24;
    case Source::Bgr24:
      return detail::ScalarBgr24;
  }
  return NoRow;
}

}  // namespace

BgrConverter::BgrConverter(const BgrRowFormat &format, Isa isa) : format_(format) {
  row_ = streamRow_ = nullptr;
  // Best and Avx2 are treated alike, and without CPU support both end up on the scalar kernel.
  if (isa != Isa::Scalar && detail::CpuHasAvx2()) {
    row_ = detail::Avx2Row(format.source);
    streamRow_ = detail::Avx2Row(format.source, true);
  }
  // Avx2Row returns null for sources without a vector kernel, such as Bgr24 and Grey24. row_ must
  // be settled before streamRow_ falls back to it.
  if (row_ == nullptr) row_ = ScalarRowFor(format.source);
  if (streamRow_ == nullptr) streamRow_ = row_;
}

void BgrConverter::ConvertRow(const std::uint8_t *src, std::uint8_t *dst, int width) const {
  if (width > 0) row_(format_, src, dst, width);
}

// Yields the same pixels as ConvertRow. The vector kernels stream only when dst is 32-byte aligned
// and otherwise use ordinary stores.
void BgrConverter::StreamRow(const std::uint8_t *src, std::uint8_t *dst, int width) const {
  if (width > 0) streamRow_(format_, src, dst, width);
}

void BgrConverter::ConvertBottomUp(const std::uint8_t *src, std::size_t srcStride, int width, int height,
                                   std::uint8_t *dst, std::size_t dstStride) const {
  // An early return leaves dst untouched, padding included.
  if (!Converts() || width <= 0 || height <= 0) return;
  const std::size_t pixelBytes = 3 * static_cast<std::size_t>(width);
  // The first source row lands in the last destination row: with height 3 and dstStride 12, output
  // starts at byte 24, then goes to 12 and 0.
  std::uint8_t *out = dst + (static_cast<std::size_t>(height) - 1) * dstStride;
  for (int y = 0; y < height; ++y, src += srcStride, out -= dstStride) {
    row_(format_, src, out, width);
    // Clears the row padding so no stale bytes remain: width 5 with stride 16 has 15 pixel bytes
    // and one zeroed byte. dstStride must be at least 3 * width, or rows would overlap.
    if (dstStride > pixelBytes) std::memset(out + pixelBytes, 0, dstStride - pixelBytes);
  }
}

namespace detail {

void ReferenceYuv422ToYuv444Averaged(const std::uint8_t *src, std::uint8_t *dst, int width, Yuv422Order o) {
  int x = 0;
  for (; x + 2 <= width; x += 2, src += 4, dst += 6) {
    const std::uint8_t u = src[o.u], v = src[o.v];
    dst[0] = src[o.y0];
    dst[1] = u;
    dst[2] = v;
    dst[3] = src[o.y1];
    // Only a whole following pair takes part in the average. At width 5 the pair at x = 2 fails
    // the test and keeps its own chroma, although a half pair follows.
    if (x + 4 <= width) {
      // Each value is halved before adding, so 3 and 5 give 1 + 2 = 3, not 4. The vector step
      // reproduces this rounding, so both must change together.
      dst[4] = static_cast<std::uint8_t>(u / 2 + src[4 + o.u] / 2);
      dst[5] = static_cast<std::uint8_t>(v / 2 + src[4 + o.v] / 2);
    } else {
      dst[4] = u;
      dst[5] = v;
    }
  }
  if (x < width) {
    dst[0] = static_cast<std::uint8_t>(PairByte(src, o.y0, 2));
    dst[1] = static_cast<std::uint8_t>(PairByte(src, o.u, 2));
    dst[2] = static_cast<std::uint8_t>(PairByte(src, o.v, 2));
  }
}

}  // namespace detail

namespace {

// The averaging loop with the byte order known at compile time; the last pair, which keeps its own
// chroma, and a closing half pair are taken out of the loop.
template <Yuv422Order O>
void AveragedRow(const std::uint8_t *__restrict src, std::uint8_t *__restrict dst, int width) {
  const int pairs = width / 2;
  // Starting at 1 leaves the last whole pair out, so the look-ahead of four bytes stays within
  // whole pairs. Width 7 has three pairs: two run here, the third below, then the half pair.
  for (int p = 1; p < pairs; ++p, src += 4, dst += 6) {
    const std::uint8_t u = src[O.u], v = src[O.v];
    dst[0] = src[O.y0];
    dst[1] = u;
    dst[2] = v;
    dst[3] = src[O.y1];
    dst[4] = static_cast<std::uint8_t>(u / 2 + src[4 + O.u] / 2);
    dst[5] = static_cast<std::uint8_t>(v / 2 + src[4 + O.v] / 2);
  }
  if (pairs > 0) {
    dst[0] = src[O.y0];
    dst[1] = dst[4] = src[O.u];
    dst[2] = dst[5] = src[O.v];
    dst[3] = src[O.y1];
    // Moves on to the half pair that an odd width leaves; at width 1 there was no pair and the
    // pointers still stand at the row start.
    src += 4;
    dst += 6;
  }
  if (width & 1) {
    dst[0] = static_cast<std::uint8_t>(detail::PairByte(src, O.y0, 2));
    dst[1] = static_cast<std::uint8_t>(detail::PairByte(src, O.u, 2));
    dst[2] = static_cast<std::uint8_t>(detail::PairByte(src, O.v, 2));
  }
}

using AveragedRowFunction = void (*)(const std::uint8_t *, std::uint8_t *, int);

// The order is a template argument, so each supported order needs its own instantiation; null
// sends the caller to the reference loop, which takes any order.
AveragedRowFunction AveragedRowFor(Yuv422Order order) {
  if (order == kOrderUyvy) return AveragedRow<kOrderUyvy>;
  if (order == kOrderYuy2) return AveragedRow<kOrderYuy2>;
  if (order == kOrderYvyu) return AveragedRow<kOrderYvyu>;
  if (order == kOrderVyuy) return AveragedRow<kOrderVyuy>;
  return nullptr;
}

}  // namespace

void Yuv422RowToYuv444Averaged(const std::uint8_t *src, std::uint8_t *dst, int width, Yuv422Order order,
                               Isa isa, bool stream) {
  if (width <= 0) return;
  const AveragedRowFunction row = AveragedRowFor(order);
  if (isa == Isa::Scalar || row == nullptr) {
    detail::ReferenceYuv422ToYuv444Averaged(src, dst, width, order);
    return;
  }
  // The vector part stops before the last pair, so the rest is a row of its own to the scalar loop:
  // averaging only looks at the next pair.
  const int done =
      detail::CpuHasAvx2() ? detail::Avx2Yuv422ToYuv444Averaged(src, dst, width, order, stream) : 0;
  // Source pixels take two bytes and output pixels three, so 16 finished pixels advance src by 32
  // and dst by 48. `done` is a multiple of 16, which keeps the rest aligned to a pair; a rest of
  // zero writes nothing.
  row(src + 2 * static_cast<std::size_t>(done), dst + 3 * static_cast<std::size_t>(done), width - done);
}

namespace {
// The colours index the tables directly and must lie in 0..255. The sums match those of the CYUV
// constructor from CRGB, so change both together.
inline void PutYuv(std::uint8_t *dst, int r, int g, int b) {
  dst[0] = static_cast<std::uint8_t>(Clamp255(pixtab::Yr[r] + pixtab::Yg[g] + pixtab::Yb[b]));
  dst[1] = static_cast<std::uint8_t>(Clamp255(pixtab::Ur[r] + pixtab::Ug[g] + pixtab::UbVr[b] + 128));
  dst[2] = static_cast<std::uint8_t>(Clamp255(pixtab::UbVr[r] + pixtab::Vg[g] + pixtab::Vb[b] + 128));
}
}  // namespace

void Bgr24RowToYuv444(const std::uint8_t *src, std::uint8_t *dst, int width) {
  for (int x = 0; x < width; ++x, src += 3, dst += 3) PutYuv(dst, src[2], src[1], src[0]);
}

void Rgb565RowToYuv444(const std::uint8_t *src, std::uint8_t *dst, int width, Rgb565Layout layout) {
  std::uint8_t bgr[3];
  const BgrRowFormat f = BgrRowFormat::Rgb565Pixels(layout);
  for (int x = 0; x < width; ++x, src += 2, dst += 3) {
    // Unpacks one pixel at a time through the display kernel, so both paths expand the 5-6-5
    // fields, fill bits included, in the same way.
    detail::ScalarRgb565(f, src, bgr, 1);
    PutYuv(dst, bgr[2], bgr[1], bgr[0]);
  }
}

}  // namespace pix
