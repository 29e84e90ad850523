// The bulk-data pixel converter over the shared pixel classes and row kernels.
#include "kex/generator_view.h"

#include <algorithm>
#include <climits>

#include "formats/byte_order.h"
#include "pix/pixel.h"
#include "pix/pixel_convert.h"

namespace KEX {

namespace {

// Writes pixels through CRGB::YuvToRgbBytes into 4-byte B, G, R, 0 slots until the output is full.
class BgrxWriter {
public:
  // Capacity counts whole 4-byte slots, so 1 to 3 spare bytes at the end of the output are never
  // written: 10 bytes hold 2 pixels.
  explicit BgrxWriter(std::span<std::uint8_t> out) : out_(out), capacity_(out.size() / 4) {}

  bool Full() const { return written_ >= capacity_; }
  std::size_t Written() const { return written_; }
  // Neither Next nor Advance checks the capacity. A caller that writes through the pointer must
  // first limit itself by Room, as ConvertPairsFast does, and then advance by exactly the pixels
  // it wrote.
  std::uint8_t *Next() { return out_.data() + 4 * written_; }
  void Advance(std::size_t pixels) { written_ += pixels; }
  std::size_t Room() const { return capacity_ - written_; }

  void Yuv(int y, int u, int v) {
    // Bgr tests this again. Testing here first saves the colour conversion for a pixel that would
    // be dropped.
    if (Full()) return;
    CRGB c;
    std::uint8_t r, g, b;
    c.YuvToRgbBytes(y, u, v, r, g, b);
    Bgr(b, g, r);
  }
  void Bgr(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    if (Full()) return;
    std::uint8_t *p = Next();
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = 0;
    ++written_;
  }

private:
  std::span<std::uint8_t> out_;
  std::size_t capacity_;
  std::size_t written_ = 0;
};

// Grey values (Y, 128, 128) through CRGB::YuvToRgbBytes, once per value rather than per pixel.
struct GreyTable {
  std::array<std::uint8_t, 256> value{};
  GreyTable() {
    for (int y = 0; y < 256; ++y) {
      CRGB c;
      std::uint8_t r, g, b;
      c.YuvToRgbBytes(y, 128, 128, r, g, b);
      value[static_cast<std::size_t>(y)] = g;  // R = G = B for neutral chroma
    }
  }
};
// The table is built on the first call and shared afterwards. Initialisation of a local static is
// thread-safe, so concurrent first calls still build it once.
const GreyTable &Grey() {
  static const GreyTable table;
  return table;
}

void PutGrey(BgrxWriter &w, unsigned y) {
  // The mask keeps the low 8 bits, so callers must shift a sample until its wanted bits are bits 0
  // to 7. Higher bits are dropped rather than saturated: 0x1FF gives 255, but 0x100 gives 0.
  const std::uint8_t v = Grey().value[y & 0xFF];
  w.Bgr(v, v, v);
}

// 4-byte groups whose offsets form a 4:2:2 pair go through the shared row kernel (which adds the
// same 19 to Y as CRGB::YuvToRgbBytes), a block of pixels at a time.
std::size_t ConvertPairsFast(std::span<const std::uint8_t> src, BgrxWriter &w, const ComponentOffsets &o) {
  // The narrowing casts need four offsets from 0 to 3; a -1 would become 255. ConvertYuvRaw
  // ensures this by calling here just for chroma codes in the 4-byte layout.
  const Yuv422Order order{static_cast<std::uint8_t>(o.y0), static_cast<std::uint8_t>(o.y1),
                          static_cast<std::uint8_t>(o.u), static_cast<std::uint8_t>(o.v)};
  const pix::BgrConverter converter(pix::BgrRowFormat::Yuv422Pairs(order, pixtab::kDisplayLumaOffset));
  constexpr std::size_t kBlockPairs = 1024;
  std::uint8_t bgr[2 * kBlockPairs * 3];
  // The smaller of input and output sets the count, and halving Room rounds down. With 12 source
  // bytes and 5 free slots, min(3, 2) gives 2 pairs, and the fifth slot is left for the step after
  // the loop.
  std::size_t pairs = std::min(src.size() / 4, w.Room() / 2);
  const std::uint8_t *in = src.data();
  while (pairs > 0) {
    const std::size_t n = std::min(pairs, kBlockPairs);
    // The kernel writes 3 bytes per pixel, so a full block of 2048 pixels exactly fills the
    // 6144-byte buffer. The buffer is needed because the output has 4 bytes per pixel.
    converter.ConvertRow(in, bgr, static_cast<int>(2 * n));
    std::uint8_t *out = w.Next();
    for (std::size_t i = 0; i < 2 * n; ++i) {
      out[4 * i] = bgr[3 * i];
      out[4 * i + 1] = bgr[3 * i + 1];
      out[4 * i + 2] = bgr[3 * i + 2];
      out[4 * i + 3] = 0;
    }
    w.Advance(2 * n);
    in += 4 * n;
    pairs -= n;
  }
  // A last pixel that fits alone (an odd output size) still takes its pair's first half.
  if (!w.Full() && static_cast<std::size_t>(in - src.data()) + 4 <= src.size()) {
    // Here `in` stands just past the converted pairs, so these offsets read the next unconverted
    // group.
    w.Yuv(in[o.y0], in[o.u], in[o.v]);
  }
  return w.Written();
}

}  // namespace

// Convert uses this count to size its output from the source bytes. Codes not listed, negative
// ones included, count as 2 bytes, so the result is never 0 and can be divided by.
int GetBytesPerPixel(int code) {
  switch (code) {
    case 5:
    case 6:
    case 7:
      return 1;
    case 12:
    case 13:
      return 3;
    default:
      return 2;
  }
}

// Gives the byte positions of one two-pixel group. A -1 in the last two places marks a code
// without chroma, which ConvertYuvRaw recognises by a negative `u`.
ComponentOffsets GetComponentOffsets(int code, int memoryAssign, int byteOrder) {
  const int w = memoryAssign == 8 ? 1 : 0;
  const int s = byteOrder != 0 ? 1 : 0;
  // With memoryAssign other than 8, byteOrder 0 gives b=0, c=1, d=3, e=2, and a nonzero byteOrder
  // gives b=1, c=0, d=2, e=3: the two bytes of each 16-bit half change places. With memoryAssign 8
  // and byteOrder 0 they are 1, 3, 7 and 5, which needs an 8-byte group.
  const int b = s + w;
  const int c = (1 - s) | (2 * w);
  const int d = (1 - s) | 2 | (4 * w);
  const int e = s + 3 * w + 2;
  switch (code) {
    case 0:
      return {b, e, c, d};
    case 1:
      return {b, e, d, c};
    case 2:
    case 8:
      return {c, d, b, e};
    case 3:
    case 9:
      return {c, d, e, b};
    case 5:
      // This code takes two neighbouring bytes, 0 and 1 in the narrow layout, which is why
      // ConvertYuvRaw gives it a group half as long as the others.
      return {b, c, -1, -1};
    case 6:
    case 11:
      return {c, d, -1, -1};
    default:
      return {b, e, -1, -1};
  }
}

Rgb565Offsets GetRgb565Offsets(int memoryAssign) {
  // For memoryAssign 8 the two bytes are the second ones of two 16-bit halves, so
  // ConvertRgb565ToBgrx has to step 4 bytes per pixel instead of 2.
  return memoryAssign == 8 ? Rgb565Offsets{1, 3} : Rgb565Offsets{0, 1};
}

std::size_t ConvertYuvRaw(std::span<const std::uint8_t> src, std::span<std::uint8_t> out, int code,
                          int memoryAssign, int byteOrder) {
  BgrxWriter w(out);
  const bool wide = memoryAssign == 8;
  // A group is the source bytes for two pixels. It must be larger than the highest offset read
  // from it, since the loop below checks bounds once per group.
  const std::size_t group = code == 5 ? (wide ? 4 : 2) : (wide ? 8 : 4);
  const ComponentOffsets o = GetComponentOffsets(code, memoryAssign, byteOrder);
  const bool swapped = byteOrder != 0;
  // A shift of 0 or more also selects the 16-bit sample path. It brings the top 8 bits of the
  // sample down to bits 0 to 7: 0x3FF >> 2, 0xFFF >> 4 and 0x3FFF >> 6 all give 255.
  int shift = -1;  // RAW-10, -12 and -14 codes
  if (code == 6) shift = 2;
  if (code == 7) shift = 4;
  if (code == 10) shift = 6;

  // The row kernel takes 4-byte pairs, so the wide layout, whose offsets reach 7, stays with the
  // loop below, as do the codes without chroma.
  if (shift < 0 && code != 11 && o.u >= 0 && !wide) {
    return ConvertPairsFast(src, w, o);
  }
  // A source tail shorter than one group is ignored. If the output fills up after the first pixel
  // of a group, the writer drops the second.
  for (std::size_t i = 0; i + group <= src.size() && !w.Full(); i += group) {
    const std::uint8_t *g = src.data() + i;
    if (shift >= 0) {
      // Swapped means the low byte comes first. Unswapped bytes 0x03, 0xFF make 0x3FF, which a
      // shift of 2 turns into grey level 255.
      const unsigned first = swapped ? (g[1] << 8 | g[0]) : (g[0] << 8 | g[1]);
      const unsigned second = swapped ? (g[3] << 8 | g[2]) : (g[2] << 8 | g[3]);
      PutGrey(w, first >> shift);
      PutGrey(w, second >> shift);
    } else if (code == 11) {
      PutGrey(w, swapped ? g[1] : g[0]);
      PutGrey(w, swapped ? g[3] : g[2]);
    } else if (o.u < 0) {  // RAW-8, grey and codes without chroma
      PutGrey(w, g[o.y0]);
      PutGrey(w, g[o.y1]);
    } else {
      // Both pixels of the group share one U and one V; just their Y differs.
      w.Yuv(g[o.y0], g[o.u], g[o.v]);
      w.Yuv(g[o.y1], g[o.u], g[o.v]);
    }
  }
  return w.Written();
}

std::size_t ConvertPackedRaw(std::span<const std::uint8_t> src, std::span<std::uint8_t> out, int code,
                             int bitWidth, int byteOrder) {
  // Other widths leave the output untouched and report 0 pixels.
  if (bitWidth != 24 && bitWidth != 32) return 0;
  BgrxWriter w(out);
  const std::size_t unit = bitWidth == 24 ? 6 : 8;
  const bool swapped = byteOrder != 0;
  for (std::size_t i = 0; i + unit <= src.size() && !w.Full(); i += unit) {
    const std::uint8_t *p = src.data() + i;
    // Widening to unsigned before shifting matters for B(0) << 24: as an int, a byte of 0x80 or
    // more would reach the sign bit.
    const auto B = [p](int k) { return static_cast<std::uint32_t>(p[k]); };
    std::uint32_t t, o, m, y0, y1;
    if (bitWidth == 24) {
      // Each 24-bit word holds one pixel. Code 0 shows bits 2 to 9 of it, other codes bits 12 to
      // 19, since PutGrey masks what lies above. A word of 0x0003FC with code 0 gives 255.
      t = swapped ? (B(2) << 16 | B(1) << 8 | B(0)) : (B(0) << 16 | B(1) << 8 | B(2));
      o = swapped ? (B(5) << 8 | B(4)) : (B(3) << 8 | B(4));
      m = swapped ? B(3) : B(5);
      y0 = code == 0 ? t >> 2 : t >> 12;
      // The second word is split into its upper 16 bits `o` and its low byte `m`. Joining them as
      // o << 6 | m >> 2 equals the whole word >> 2, and o >> 4 equals the word >> 12, so both
      // pixels use the same bits.
      y1 = code == 0 ? (o << 6 | m >> 2) : o >> 4;
    } else {
      t = swapped ? (B(3) << 24 | B(2) << 16 | B(1) << 8 | B(0))
                  : (B(0) << 24 | B(1) << 16 | B(2) << 8 | B(3));
      o = swapped ? (B(6) << 16 | B(5) << 8 | B(4)) : (B(4) << 16 | B(5) << 8 | B(6));
      m = swapped ? B(4) : B(6);
      y0 = code == 0 ? t >> 2 : t >> 18;
      y1 = code == 0 ? (o << 6 | m >> 2) : o >> 10;
    }
    PutGrey(w, y0);
    PutGrey(w, y1);
  }
  return w.Written();
}

std::size_t ConvertRgb24ToBgrx(std::span<const std::uint8_t> src, std::span<std::uint8_t> out) {
  BgrxWriter w(out);
  // The source bytes already lie in B, G, R order and keep it: 1, 2, 3 becomes 1, 2, 3, 0. No luma
  // offset is applied here.
  for (std::size_t i = 0; i + 3 <= src.size() && !w.Full(); i += 3) w.Bgr(src[i], src[i + 1], src[i + 2]);
  return w.Written();
}

std::size_t ConvertRgb565ToBgrx(std::span<const std::uint8_t> src, std::span<std::uint8_t> out,
                                int memoryAssign) {
  BgrxWriter w(out);
  const Rgb565Offsets o = GetRgb565Offsets(memoryAssign);
  const std::size_t step = memoryAssign == 8 ? 4 : 2;
  for (std::size_t i = 0; i + step <= src.size() && !w.Full(); i += step) {
    CRGB rgb;
    rgb.Rgb565Unpack(src[i + static_cast<std::size_t>(o.first)], src[i + static_cast<std::size_t>(o.second)],
                     1);
    // Going through YUV and back gives these pixels the same luma offset as the YUV formats, so
    // the result differs from the plainly unpacked colour.
    const CYUV yuv(rgb);
    w.Yuv(yuv.Y, yuv.U, yuv.V);
  }
  return w.Written();
}

std::array<std::uint8_t, 40> BitmapHeader::Encode() const {
  // Storing field by field at fixed offsets keeps the 40 bytes independent of the host's byte
  // order and struct padding. Negative sizes are stored as their two's complement.
  std::array<std::uint8_t, 40> b{};
  formats::StoreLe32(&b[0], biSize);
  formats::StoreLe32(&b[4], static_cast<std::uint32_t>(biWidth));
  formats::StoreLe32(&b[8], static_cast<std::uint32_t>(biHeight));
  formats::StoreLe16(&b[12], biPlanes);
  formats::StoreLe16(&b[14], biBitCount);
  formats::StoreLe32(&b[16], biCompression);
  formats::StoreLe32(&b[20], biSizeImage);
  formats::StoreLe32(&b[24], static_cast<std::uint32_t>(biXPelsPerMeter));
  formats::StoreLe32(&b[28], static_cast<std::uint32_t>(biYPelsPerMeter));
  formats::StoreLe32(&b[32], biClrUsed);
  formats::StoreLe32(&b[36], biClrImportant);
  return b;
}

// Reads the set's current frame into picture_ and describes it in header_. It returns 1 on
// success; on 0, header_ keeps its previous contents, because it is filled last.
int CKEXGeneratorViewBulkData::Convert(CKEXBulkData &set, const ConvertParams &params) {
  const int code = params.pictureType;
  const int assign = params.memoryAssign;
  FrmHeader frame;
  if (!set.GetHeader(frame)) return 0;
  // 64 bits hold both the unsigned sizes of a frame header and the signed, possibly negative sizes
  // from the parameters.
  std::int64_t width = frame.width;
  std::int64_t height = frame.height;
  int bitWidth = 16;
  int byteOrder = 0;
  // Only in this mode can the bit width differ from 16 or the byte order from 0; otherwise the
  // size is the frame header's.
  if (params.rawMode == ConvertParams::kRawModeFromFields) {
    width = params.rawWidth;
    height = params.rawHeight;
    bitWidth = params.rawBitWidth;
    byteOrder = params.rawEndian;
  }
  // The frame as the set holds it: never more bytes than its buffer has.
  const std::span<const std::uint8_t> frameData = set.GetFrameData();
  const std::span<const std::uint8_t> src =
      frameData.first(static_cast<std::size_t>(std::min<std::uint64_t>(frame.dataBytes, frameData.size())));
  // The output size follows from the bytes present, not from width x height. Dividing first drops
  // a partial pixel: 7 bytes at 2 per pixel make 3 pixels, or 12 output bytes.
  const std::size_t pictureSize = src.size() / static_cast<std::size_t>(GetBytesPerPixel(code)) * 4;
  if (pictureSize != picture_.size()) picture_.assign(pictureSize, 0);

  // Negative sizes count as 0, because a direct cast to unsigned would turn them into huge values.
  const std::uint64_t pixels = static_cast<std::uint64_t>(std::max<std::int64_t>(width, 0)) *
                               static_cast<std::uint64_t>(std::max<std::int64_t>(height, 0));
  // The two RGB codes are tested first, so they keep their own converters even when the parameters
  // ask for a bit width of 24 or 32.
  if (code == KEX_FMT_RGB565) {
    ConvertRgb565ToBgrx(src, picture_, assign);
  } else if (code == KEX_FMT_RGB24) {
    // Dividing the source size avoids overflow in pixels * 3. A 16 x 6 picture has 96 pixels and
    // so needs at least 288 bytes.
    if (pixels > src.size() / 3) return 0;  // fewer than width x height x 3 bytes
    ConvertRgb24ToBgrx(src, picture_);
  } else if (params.rawMode == ConvertParams::kRawModeFromFields && (bitWidth == 24 || bitWidth == 32)) {
    ConvertPackedRaw(src, picture_, code, bitWidth, byteOrder);
  } else {
    ConvertYuvRaw(src, picture_, code, assign, byteOrder);
  }

  header_ = BitmapHeader{};
  header_.biSize = 40;
  // Frame header sizes above INT_MAX do not fit the signed field and are limited to it.
  header_.biWidth = static_cast<std::int32_t>(std::clamp<std::int64_t>(width, INT_MIN, INT_MAX));
  header_.biHeight = static_cast<std::int32_t>(std::clamp<std::int64_t>(height, INT_MIN, INT_MAX));
  header_.biPlanes = 1;
  header_.biBitCount = 24;
  header_.biCompression = 0;
  header_.biSizeImage =
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3);
  header_.biXPelsPerMeter = 1;
  header_.biYPelsPerMeter = 1;
  return 1;
}

// The division truncates before the multiplication, so (7, 2, 10) gives 30, not 35, and a positive
// `a` below `b` gives 0. A zero divisor gives 0 as well.
int ScaleByRatio(int a, int b, int c) { return b == 0 ? 0 : c * (a / b); }

}  // namespace KEX
