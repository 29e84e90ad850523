// AVX2 row kernels: 32 pixels per step, bit-exact to the lookup tables.
//
// The YUV kernels do not look the chroma terms up: each table entry is trunc(c x d) with
// d = index - 128, which equals sign(d) x (i x |d| + floor(|d| x F / 65536)) for the integer part i
// of |c| and a 16-bit factor F of its fraction. The factors are searched and proven against the
// tables at compile time, so the vector path cannot drift from the tables.
#include <array>
#include <cstdint>
#include <cstring>

#include "pixel_convert_internal.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PIX_HAVE_AVX2 1
#include <immintrin.h>
#endif

namespace pix::detail {

#if PIX_HAVE_AVX2

namespace {

#define PIX_AVX2 __attribute__((target("avx2")))

struct Factor {
  int whole;           // integer part of |coefficient|
  std::uint16_t frac;  // F: floor(n x frac(|c|)) == (n x F) >> 16 for n = 0..128
  bool found;
};

// The smallest F that reproduces every entry of the table.
constexpr Factor FindFactor(const pixtab::Table &table, double coefficient) {
  const double magnitude = coefficient < 0 ? -coefficient : coefficient;
  const int whole = static_cast<int>(magnitude);
  const double fraction = magnitude - whole;
  const int start = static_cast<int>(fraction * 65536) - 8;
  for (int k = start < 0 ? 0 : start; k < 65536 && k < start + 256; ++k) {
    bool ok = true;
    for (int index = 0; index < 256 && ok; ++index) {
      const int d = index - 128;
      const int n = d < 0 ? -d : d;
      int value = whole * n + ((n * k) >> 16);
      if (d < 0) value = -value;
      if (coefficient < 0) value = -value;
      ok = value == table[index];
    }
    if (ok) return {whole, static_cast<std::uint16_t>(k), true};
  }
  return {0, 0, false};
}

constexpr Factor kTvr = FindFactor(pixtab::Tvr, 1.402);
constexpr Factor kTub = FindFactor(pixtab::Tub, 1.772);
constexpr Factor kTug = FindFactor(pixtab::Tug, -0.3441);
constexpr Factor kTvg = FindFactor(pixtab::Tvg, -0.714);
static_assert(kTvr.found && kTub.found && kTug.found && kTvg.found, "a chroma table has no exact factor");
// The kernel adds |d| once for Tub and Tvr and not at all for Tug and Tvg.
static_assert(kTvr.whole == 1 && kTub.whole == 1 && kTug.whole == 0 && kTvg.whole == 0);

// pshufb masks that interleave three 16-byte planes B, G, R into 48 bytes B G R B G R ...
struct InterleaveMasks {
  std::array<std::array<std::int8_t, 32>, 9> m;  // [part * 3 + plane], both lanes alike
};
constexpr InterleaveMasks MakeInterleaveMasks() {
  InterleaveMasks masks{};
  for (int part = 0; part < 3; ++part)
    for (int plane = 0; plane < 3; ++plane)
      for (int i = 0; i < 32; ++i) {
        const int j = part * 16 + (i & 15);
        masks.m[part * 3 + plane][i] = static_cast<std::int8_t>(j % 3 == plane ? j / 3 : 0x80);
      }
  return masks;
}
constexpr InterleaveMasks kInterleave = MakeInterleaveMasks();

// pshufb masks that repeat each of 16 grey bytes three times.
constexpr std::array<std::array<std::int8_t, 32>, 3> MakeGreyMasks() {
  std::array<std::array<std::int8_t, 32>, 3> masks{};
  for (int part = 0; part < 3; ++part)
    for (int i = 0; i < 32; ++i) masks[part][i] = static_cast<std::int8_t>((part * 16 + (i & 15)) / 3);
  return masks;
}
constexpr auto kGreyMasks = MakeGreyMasks();

PIX_AVX2 inline __m256i LoadMask(const std::array<std::int8_t, 32> &m) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(m.data()));
}

// Loads 64 source bytes so that packing two 16-bit results gives pixels 0-15 in the low lane and
// 16-31 in the high lane: a = bytes 0-15 | 32-47, b = bytes 16-31 | 48-63.
PIX_AVX2 inline void LoadSplit(const std::uint8_t *src, __m256i &a, __m256i &b) {
  const auto *p = reinterpret_cast<const __m128i *>(src);
  a = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(p)), _mm_loadu_si128(p + 2), 1);
  b = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(p + 1)), _mm_loadu_si128(p + 3), 1);
}

// Stores 16 bytes; streamed to a 16-byte aligned destination that is not read again soon (a picture
// for another process, a bitmap larger than the cache): streaming stores skip reading the destination
// lines into the cache first.
PIX_AVX2 inline void Put16(bool stream, std::uint8_t *dst, __m128i v) {
  auto *q = reinterpret_cast<__m128i *>(dst);
  if (stream)
    _mm_stream_si128(q, v);
  else
    _mm_storeu_si128(q, v);
}

// Stores three 96-byte parts: o0, o1, o2 hold bytes 0-15, 16-31, 32-47 of the first 48 in their
// low lanes and of the second 48 in their high lanes. Six 16-byte stores rather than three lane
// permutes and three 32-byte stores: cores that split 32-byte operations in two take a lane permute
// as several operations, and the stores cost the same bytes either way.
PIX_AVX2 inline void PutParts(bool stream, std::uint8_t *dst, __m256i o0, __m256i o1, __m256i o2) {
  Put16(stream, dst, _mm256_castsi256_si128(o0));
  Put16(stream, dst + 16, _mm256_castsi256_si128(o1));
  Put16(stream, dst + 32, _mm256_castsi256_si128(o2));
  Put16(stream, dst + 48, _mm256_extracti128_si256(o0, 1));
  Put16(stream, dst + 64, _mm256_extracti128_si256(o1, 1));
  Put16(stream, dst + 80, _mm256_extracti128_si256(o2, 1));
}

// Whether a row kernel asked to stream can: a step writes 96 bytes, so an aligned row start keeps
// every store aligned.
inline bool Streams(bool asked, const std::uint8_t *dst) {
  return asked && (reinterpret_cast<std::uintptr_t>(dst) & 31) == 0;
}

// Writes 32 pixels from planes whose low lanes hold pixels 0-15 and high lanes 16-31.
PIX_AVX2 inline __m256i InterleavePart(int part, __m256i b, __m256i g, __m256i r) {
  const __m256i mb = LoadMask(kInterleave.m[part * 3 + 0]);
  const __m256i mg = LoadMask(kInterleave.m[part * 3 + 1]);
  const __m256i mr = LoadMask(kInterleave.m[part * 3 + 2]);
  return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, mb), _mm256_shuffle_epi8(g, mg)),
                         _mm256_shuffle_epi8(r, mr));
}

// The three parts are written out rather than looped over: a loop that the compiler keeps would hold
// them on the stack, and the stores would wait on those spills.
PIX_AVX2 inline void StoreBgr(bool stream, std::uint8_t *dst, __m256i b, __m256i g, __m256i r) {
  PutParts(stream, dst, InterleavePart(0, b, g, r), InterleavePart(1, b, g, r), InterleavePart(2, b, g, r));
}

PIX_AVX2 inline void StoreGrey(bool stream, std::uint8_t *dst, __m256i grey) {
  PutParts(stream, dst, _mm256_shuffle_epi8(grey, LoadMask(kGreyMasks[0])),
           _mm256_shuffle_epi8(grey, LoadMask(kGreyMasks[1])),
           _mm256_shuffle_epi8(grey, LoadMask(kGreyMasks[2])));
}

// After a row's streamed stores: they are in memory before anyone is told of the row.
PIX_AVX2 inline void EndStream(bool stream) {
  if (stream) _mm_sfence();
}

// The 4:2:2 kernel keeps each pair's chroma terms where they are computed and adds them to both
// lumas as they stand and swapped: Y0 + Tub and Y1 + Tvr in one vector, Y1 + Tub and Y0 + Tvr in
// another, and G beside them. Every pixel's three sums then lie in three packed registers, and the
// final byte shuffles, which must run anyway, put them in B G R order. No shuffle is spent on
// spreading the chroma to both pixels: cores that split 32-byte operations in two run shuffles on only
// two of their four vector pipes, and those pipes bound the kernel there.
//
// Packed register k, per lane of 16 pixels: 0 holds B and R of pixels 0-7 (the straight sums, then
// the swapped ones), 1 holds G of pixels 0-15, 2 holds B and R of pixels 8-15.
constexpr int Yuv422PackedByte(int pixel, int channel, int &reg) {  // channel 0 B, 1 G, 2 R
  if (channel == 1) {
    reg = 1;
    return pixel;
  }
  reg = pixel < 8 ? 0 : 2;
  const int q = pixel & 7;
  const bool straight = (q & 1) == (channel == 0 ? 0 : 1);  // B of Y0 and R of Y1 are straight sums
  return straight ? q : 8 + (q ^ 1);
}

// pshufb masks that take the bytes of output part p (16 of the lane's 48) from packed register k.
constexpr std::array<std::array<std::int8_t, 32>, 9> MakeYuv422StoreMasks() {
  std::array<std::array<std::int8_t, 32>, 9> masks{};
  for (int part = 0; part < 3; ++part)
    for (int reg = 0; reg < 3; ++reg)
      for (int i = 0; i < 32; ++i) {
        const int j = part * 16 + (i & 15);
        int from = 0;
        const int at = Yuv422PackedByte(j / 3, j % 3, from);
        masks[part * 3 + reg][i] = static_cast<std::int8_t>(from == reg ? at : 0x80);
      }
  return masks;
}
constexpr auto kYuv422Store = MakeYuv422StoreMasks();
constexpr bool TakesNothing(const std::array<std::int8_t, 32> &mask) {
  for (const std::int8_t m : mask)
    if (m >= 0) return false;
  return true;
}
// The kernel leaves out the shuffles that would take nothing: part 0 has no byte of pixels 8-15 and
// part 2 none of pixels 0-7.
static_assert(TakesNothing(kYuv422Store[0 * 3 + 2]) && TakesNothing(kYuv422Store[2 * 3 + 0]));

// The constants of the 4:2:2 kernel.
struct Yuv422Constants {
  __m256i toCanonical;  // reorders each pair to U Y0 V Y1
  __m256i bias128, lumaOffset, lowByte;
  __m256i fracBR;  // F of Tub in the U lanes, of Tvr in the V lanes
  __m256i fracG;   // F of Tug in the U lanes, of Tvg in the V lanes
  __m256i swap;    // swaps the two 16-bit lanes of each pair
};

PIX_AVX2 inline Yuv422Constants MakeYuv422Constants(const BgrRowFormat &f) {
  Yuv422Constants k;
  alignas(32) std::int8_t order[32];
  for (int i = 0; i < 32; i += 4) {
    order[i + 0] = static_cast<std::int8_t>((i & 15) + f.order.u);
    order[i + 1] = static_cast<std::int8_t>((i & 15) + f.order.y0);
    order[i + 2] = static_cast<std::int8_t>((i & 15) + f.order.v);
    order[i + 3] = static_cast<std::int8_t>((i & 15) + f.order.y1);
  }
  k.toCanonical = _mm256_load_si256(reinterpret_cast<const __m256i *>(order));
  k.bias128 = _mm256_set1_epi16(128);
  k.lumaOffset = _mm256_set1_epi16(static_cast<std::int16_t>(f.lumaOffset));
  k.lowByte = _mm256_set1_epi16(0xFF);
  k.fracBR = _mm256_set1_epi32(static_cast<int>(kTub.frac | (static_cast<std::uint32_t>(kTvr.frac) << 16)));
  k.fracG = _mm256_set1_epi32(static_cast<int>(kTug.frac | (static_cast<std::uint32_t>(kTvg.frac) << 16)));
  k.swap = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7, 4, 5, 10,
                            11, 8, 9, 14, 15, 12, 13);
  return k;
}

// 16 pixels (8 canonical pairs) to 16-bit sums: `br` holds B of Y0 and R of Y1, `rb` B of Y1 and R
// of Y0, `g` G of Y0 and Y1.
PIX_AVX2 inline void Yuv422ToSums16(const Yuv422Constants &k, __m256i pairs, __m256i &br, __m256i &rb,
                                    __m256i &g) {
  const __m256i y = _mm256_add_epi16(_mm256_srli_epi16(pairs, 8), k.lumaOffset);      // Y0 Y1
  const __m256i ySwapped = _mm256_shuffle_epi8(y, k.swap);                            // Y1 Y0
  const __m256i d = _mm256_sub_epi16(_mm256_and_si256(pairs, k.lowByte), k.bias128);  // U-128 V-128
  const __m256i n = _mm256_abs_epi16(d);
  // Tub (U lanes) and Tvr (V lanes): whole part 1.
  const __m256i terms = _mm256_sign_epi16(_mm256_add_epi16(n, _mm256_mulhi_epu16(n, k.fracBR)), d);
  // trunc(0.3441 d) and trunc(0.714 d); both coefficients are negative, so G's term is minus their sum.
  const __m256i gParts = _mm256_sign_epi16(_mm256_mulhi_epu16(n, k.fracG), d);
  br = _mm256_add_epi16(y, terms);
  rb = _mm256_add_epi16(ySwapped, terms);
  g = _mm256_sub_epi16(y, _mm256_add_epi16(gParts, _mm256_shuffle_epi8(gParts, k.swap)));
}

PIX_AVX2 inline __m256i TakeBytes(__m256i packed, int mask) {
  return _mm256_shuffle_epi8(packed, LoadMask(kYuv422Store[mask]));
}

template <bool kCanonical, bool kStream>
PIX_AVX2 void Yuv422Row(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width) {
  const Yuv422Constants k = MakeYuv422Constants(f);
  const bool stream = Streams(kStream, dst);
  int x = 0;
  for (; x + 32 <= width; x += 32, src += 64, dst += 96) {
    __m256i a, c;
    LoadSplit(src, a, c);
    if constexpr (!kCanonical) {
      a = _mm256_shuffle_epi8(a, k.toCanonical);
      c = _mm256_shuffle_epi8(c, k.toCanonical);
    }
    __m256i br0, rb0, g0, br1, rb1, g1;
    Yuv422ToSums16(k, a, br0, rb0, g0);
    Yuv422ToSums16(k, c, br1, rb1, g1);
    // packus clamps to 0..255, which is exactly the clamp after the whole sum.
    const __m256i p0 = _mm256_packus_epi16(br0, rb0), p1 = _mm256_packus_epi16(g0, g1),
                  p2 = _mm256_packus_epi16(br1, rb1);
    const __m256i o0 = _mm256_or_si256(TakeBytes(p0, 0), TakeBytes(p1, 1));
    const __m256i o1 = _mm256_or_si256(_mm256_or_si256(TakeBytes(p0, 3), TakeBytes(p1, 4)), TakeBytes(p2, 5));
    const __m256i o2 = _mm256_or_si256(TakeBytes(p1, 7), TakeBytes(p2, 8));
    PutParts(stream, dst, o0, o1, o2);
  }
  EndStream(stream);
  if (x < width) ScalarYuv422(f, src, dst, width - x);
}

// pshufb masks that gather plane p (Y, U or V) of 16 pixels from part k of their 48 bytes.
constexpr std::array<std::array<std::int8_t, 32>, 9> MakeDeinterleaveMasks() {
  std::array<std::array<std::int8_t, 32>, 9> masks{};
  for (int part = 0; part < 3; ++part)
    for (int plane = 0; plane < 3; ++plane)
      for (int i = 0; i < 32; ++i) {
        const int at = 3 * (i & 15) + plane;
        masks[part * 3 + plane][i] = static_cast<std::int8_t>(at / 16 == part ? at % 16 : 0x80);
      }
  return masks;
}
constexpr auto kDeinterleave = MakeDeinterleaveMasks();

PIX_AVX2 inline __m256i GatherPlane(__m256i a, __m256i b, __m256i c, int plane) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, LoadMask(kDeinterleave[plane])),
                                         _mm256_shuffle_epi8(b, LoadMask(kDeinterleave[3 + plane]))),
                         _mm256_shuffle_epi8(c, LoadMask(kDeinterleave[6 + plane])));
}

struct Yuv444Constants {
  __m256i bias128, lumaOffset, fracUb, fracVr, fracUg, fracVg;
};

// 16 pixels of 16-bit Y, U, V to 16-bit B, G, R.
PIX_AVX2 inline void Yuv444ToBgr16(const Yuv444Constants &k, __m256i y, __m256i u, __m256i v, __m256i &b,
                                   __m256i &g, __m256i &r) {
  y = _mm256_add_epi16(y, k.lumaOffset);
  const __m256i du = _mm256_sub_epi16(u, k.bias128), dv = _mm256_sub_epi16(v, k.bias128);
  const __m256i nu = _mm256_abs_epi16(du), nv = _mm256_abs_epi16(dv);
  const __m256i cb = _mm256_sign_epi16(_mm256_add_epi16(nu, _mm256_mulhi_epu16(nu, k.fracUb)), du);
  const __m256i cr = _mm256_sign_epi16(_mm256_add_epi16(nv, _mm256_mulhi_epu16(nv, k.fracVr)), dv);
  // Both G coefficients are negative: G's term is minus the two truncated magnitudes with signs.
  const __m256i cg = _mm256_add_epi16(_mm256_sign_epi16(_mm256_mulhi_epu16(nu, k.fracUg), du),
                                      _mm256_sign_epi16(_mm256_mulhi_epu16(nv, k.fracVg), dv));
  b = _mm256_add_epi16(y, cb);
  r = _mm256_add_epi16(y, cr);
  g = _mm256_sub_epi16(y, cg);
}

template <bool kStream>
PIX_AVX2 void Yuv444Row(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width) {
  const bool stream = Streams(kStream, dst);
  const Yuv444Constants k{_mm256_set1_epi16(128),
                          _mm256_set1_epi16(static_cast<std::int16_t>(f.lumaOffset)),
                          _mm256_set1_epi16(static_cast<std::int16_t>(kTub.frac)),
                          _mm256_set1_epi16(static_cast<std::int16_t>(kTvr.frac)),
                          _mm256_set1_epi16(static_cast<std::int16_t>(kTug.frac)),
                          _mm256_set1_epi16(static_cast<std::int16_t>(kTvg.frac))};
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 32 <= width; x += 32, src += 96, dst += 96) {
    // Pixels 0-15 in the low lanes, 16-31 in the high lanes.
    const auto *p = reinterpret_cast<const __m128i *>(src);
    const __m256i a =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(p)), _mm_loadu_si128(p + 3), 1);
    const __m256i b =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(p + 1)), _mm_loadu_si128(p + 4), 1);
    const __m256i c =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(p + 2)), _mm_loadu_si128(p + 5), 1);
    const __m256i y = GatherPlane(a, b, c, 0), u = GatherPlane(a, b, c, 1), v = GatherPlane(a, b, c, 2);
    __m256i b0, g0, r0, b1, g1, r1;
    Yuv444ToBgr16(k, _mm256_unpacklo_epi8(y, zero), _mm256_unpacklo_epi8(u, zero),
                  _mm256_unpacklo_epi8(v, zero), b0, g0, r0);
    Yuv444ToBgr16(k, _mm256_unpackhi_epi8(y, zero), _mm256_unpackhi_epi8(u, zero),
                  _mm256_unpackhi_epi8(v, zero), b1, g1, r1);
    StoreBgr(stream, dst, _mm256_packus_epi16(b0, b1), _mm256_packus_epi16(g0, g1),
             _mm256_packus_epi16(r0, r1));
  }
  EndStream(stream);
  if (x < width) ScalarYuv444(f, src, dst, width - x);
}

template <bool kStream>
PIX_AVX2 void Yuv422Any(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width) {
  if (f.order == kOrderUyvy)
    Yuv422Row<true, kStream>(f, src, dst, width);
  else
    Yuv422Row<false, kStream>(f, src, dst, width);
}

// The three 5-6-5 fields of 16 pixels, each in the top bits of a 16-bit lane.
struct Rgb565Constants {
  __m256i swap, top5, mid6, fill5, fill6;
  bool firstByteHigh;
};

PIX_AVX2 inline void SplitRgb565(const Rgb565Constants &k, __m256i w, __m256i &top, __m256i &mid,
                                 __m256i &low) {
  if (k.firstByteHigh) w = _mm256_shuffle_epi8(w, k.swap);  // the load is little-endian
  top = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(w, 8), k.top5), k.fill5);
  mid = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(w, 3), k.mid6), k.fill6);
  low = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(w, 3), k.top5), k.fill5);
}

PIX_AVX2 inline __m256i ByteSwap16() {
  return _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8,
                          11, 10, 13, 12, 15, 14);
}

template <bool kStream>
PIX_AVX2 void Rgb565Row(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width) {
  const bool stream = Streams(kStream, dst);
  const Rgb565Layout l = f.rgb565;
  const Rgb565Constants k{ByteSwap16(),
                          _mm256_set1_epi16(0xF8),
                          _mm256_set1_epi16(0xFC),
                          _mm256_set1_epi16(l.fillLowBits ? 7 : 0),
                          _mm256_set1_epi16(l.fillLowBits ? 3 : 0),
                          l.firstByteHigh};
  int x = 0;
  for (; x + 32 <= width; x += 32, src += 64, dst += 96) {
    __m256i a, c;
    LoadSplit(src, a, c);
    __m256i t0, m0, l0, t1, m1, l1;
    SplitRgb565(k, a, t0, m0, l0);
    SplitRgb565(k, c, t1, m1, l1);
    const __m256i top = _mm256_packus_epi16(t0, t1), mid = _mm256_packus_epi16(m0, m1),
                  low = _mm256_packus_epi16(l0, l1);
    if (l.blueOnTop)
      StoreBgr(stream, dst, top, mid, low);
    else
      StoreBgr(stream, dst, low, mid, top);
  }
  EndStream(stream);
  if (x < width) ScalarRgb565(f, src, dst, width - x);
}

template <bool kStream>
PIX_AVX2 void Grey8Row(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width) {
  const bool stream = Streams(kStream, dst);
  int x = 0;
  for (; x + 32 <= width; x += 32, src += 32, dst += 96)
    StoreGrey(stream, dst, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src)));
  EndStream(stream);
  if (x < width) ScalarGrey8(f, src, dst, width - x);
}

PIX_AVX2 inline __m256i RawToGrey(__m256i w, bool secondByte, __m128i shift, __m256i swap, __m256i lowByte) {
  if (secondByte) return _mm256_srli_epi16(w, 8);  // the load is little-endian: the second byte is high
  return _mm256_and_si256(_mm256_srl_epi16(_mm256_shuffle_epi8(w, swap), shift), lowByte);
}

template <bool kStream>
PIX_AVX2 void Grey16Row(const BgrRowFormat &f, const std::uint8_t *src, std::uint8_t *dst, int width) {
  const bool stream = Streams(kStream, dst);
  const bool secondByte = f.rawShift == 0;
  const __m128i shift = _mm_cvtsi32_si128(f.rawShift & 15);
  const __m256i swap = ByteSwap16(), lowByte = _mm256_set1_epi16(0xFF);
  int x = 0;
  for (; x + 32 <= width; x += 32, src += 64, dst += 96) {
    __m256i a, c;
    LoadSplit(src, a, c);
    StoreGrey(stream, dst,
              _mm256_packus_epi16(RawToGrey(a, secondByte, shift, swap, lowByte),
                                  RawToGrey(c, secondByte, shift, swap, lowByte)));
  }
  EndStream(stream);
  if (x < width) ScalarGrey16(f, src, dst, width - x);
}

// The plug-in picture: 8 pairs become 48 bytes Y0 U V Y1 U' V', written as three 16-byte parts. Part
// k reads the 16 source bytes from pair 2k on, so one pshufb finds every own byte of the part in them,
// and a second the averaged chroma in the means of the same window and the one a pair later. The
// kernel stays in 16-byte registers: every byte it moves stays inside its part, and cores that split
// 32-byte operations in two would pay for the lane crossings that wider parts need.
struct AveragedMasks {
  __m128i own[3], averaged[3];
};

// The mask bytes of an order: own[part], then averaged[part].
struct AveragedMaskBytes {
  alignas(16) std::int8_t own[3][16], averaged[3][16];
};

constexpr AveragedMaskBytes MakeAveragedMaskBytes(Yuv422Order o) {
  const std::uint8_t at[6] = {o.y0, o.u, o.v, o.y1, o.u, o.v};  // per output byte of a pair
  AveragedMaskBytes b{};
  for (int part = 0; part < 3; ++part)
    for (int i = 0; i < 16; ++i) {
      const int j = part * 16 + i, pair = j / 6, r = j % 6;
      const auto index = static_cast<std::int8_t>(4 * pair - 8 * part + at[r]);
      b.own[part][i] = r < 4 ? index : std::int8_t(-128);
      b.averaged[part][i] = r < 4 ? std::int8_t(-128) : index;
    }
  return b;
}

// The masks of the frame store's four orders, built at compile time: building them for each row
// would cost about as much as converting a short row.
constexpr Yuv422Order kKnownOrders[] = {kOrderUyvy, kOrderYuy2, kOrderYvyu, kOrderVyuy};
constexpr AveragedMaskBytes kKnownMasks[] = {
    MakeAveragedMaskBytes(kOrderUyvy), MakeAveragedMaskBytes(kOrderYuy2), MakeAveragedMaskBytes(kOrderYvyu),
    MakeAveragedMaskBytes(kOrderVyuy)};

// The masks of one of the four orders in registers; false for any other order.
PIX_AVX2 inline bool MasksFor(Yuv422Order o, AveragedMasks &m) {
  for (std::size_t i = 0; i < std::size(kKnownOrders); ++i) {
    if (!(o == kKnownOrders[i])) continue;
    for (int part = 0; part < 3; ++part) {
      m.own[part] = _mm_load_si128(reinterpret_cast<const __m128i *>(kKnownMasks[i].own[part]));
      m.averaged[part] = _mm_load_si128(reinterpret_cast<const __m128i *>(kKnownMasks[i].averaged[part]));
    }
    return true;
  }
  return false;
}

PIX_AVX2 inline __m128i Load16(const std::uint8_t *p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// Part k of a step: the 16 output bytes of pairs 2k on.
PIX_AVX2 inline __m128i AveragedPart(const AveragedMasks &m, int part, __m128i one, const std::uint8_t *src) {
  const __m128i own = Load16(src + 8 * part);
  const __m128i next = Load16(src + 8 * part + 4);
  // a / 2 + b / 2: the rounded-up mean is one more exactly when either byte is odd.
  const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(own, next), _mm_and_si128(_mm_or_si128(own, next), one));
  return _mm_or_si128(_mm_shuffle_epi8(own, m.own[part]), _mm_shuffle_epi8(mean, m.averaged[part]));
}

// One step: 16 pixels from 32 source bytes and the pair after them (bytes 32-35). The parts are
// written out, as in StoreBgr, so that the masks stay in registers.
PIX_AVX2 inline void AveragedStep(const AveragedMasks &m, __m128i one, bool stream, const std::uint8_t *src,
                                  std::uint8_t *dst) {
  Put16(stream, dst, AveragedPart(m, 0, one, src));
  Put16(stream, dst + 16, AveragedPart(m, 1, one, src));
  Put16(stream, dst + 32, AveragedPart(m, 2, one, src));
}

}  // namespace

PIX_AVX2 int Avx2Yuv422ToYuv444Averaged(const std::uint8_t *src, std::uint8_t *dst, int width,
                                        Yuv422Order order, bool streamed) {
  AveragedMasks m;
  if (!MasksFor(order, m)) return 0;
  const __m128i one = _mm_set1_epi8(1);
  const bool stream = Streams(streamed, dst);
  int x = 0;
  for (; x + 18 <= width; x += 16, src += 32, dst += 48) AveragedStep(m, one, stream, src, dst);
  if (width - x >= 16) {
    // The row's last 16 pixels (and maybe a half pair): their last pair has no whole pair after it
    // and keeps its own chroma. The step reads a copy with room for the pair it would average with,
    // and the last pixel's chroma is then put back.
    alignas(16) std::uint8_t last[36] = {};
    std::memcpy(last, src, 32);
    AveragedStep(m, one, stream, last, dst);
    EndStream(stream);
    dst[46] = src[28 + order.u];
    dst[47] = src[28 + order.v];
    return x + 16;
  }
  EndStream(stream);
  return x;
}

bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

namespace {

template <bool kStream>
RowFunction Avx2RowOf(BgrRowFormat::Source source) {
  switch (source) {
    case BgrRowFormat::Source::Yuv422:
      return Yuv422Any<kStream>;
    case BgrRowFormat::Source::Yuv444:
      return Yuv444Row<kStream>;
    case BgrRowFormat::Source::Rgb565:
      return Rgb565Row<kStream>;
    case BgrRowFormat::Source::Grey8:
      return Grey8Row<kStream>;
    case BgrRowFormat::Source::Grey16:
      return Grey16Row<kStream>;
    default:
      return nullptr;
  }
}

}  // namespace

RowFunction Avx2Row(BgrRowFormat::Source source, bool stream) {
  return stream ? Avx2RowOf<true>(source) : Avx2RowOf<false>(source);
}

#else

bool CpuHasAvx2() { return false; }
int Avx2Yuv422ToYuv444Averaged(const std::uint8_t *, std::uint8_t *, int, Yuv422Order, bool) { return 0; }
RowFunction Avx2Row(BgrRowFormat::Source, bool) { return nullptr; }

#endif

}  // namespace pix::detail
