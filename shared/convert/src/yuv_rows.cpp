// Row kernels of the viewer's converters that the shared conversion kernels do not have.
#include "yuv_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Tells only that the kernel can be compiled; whether the processor runs it is asked at run time.
#define CONVERT_HAVE_SSSE3 1
#endif

namespace convert {

// Expands packed samples into 3-byte Y, U, V pixels, two pixels for each chroma pair. The plain
// loop takes any number of pairs, with the byte positions given by the order. The vector kernel
// takes blocks of eight groups, stops at the first block with a gap, and leaves the rest to its
// caller, who goes on from the returned count.
void Yuv422PairsToYuv444(const std::uint8_t *src, std::uint8_t *dst, std::size_t pairs, Yuv422Order order) {
  for (std::size_t i = 0; i < pairs; ++i, src += 4, dst += 6) {
    const std::uint8_t u = src[order.u], v = src[order.v];
    dst[0] = src[order.y0];
    dst[1] = u;
    dst[2] = v;
    dst[3] = src[order.y1];
    dst[4] = u;
    dst[5] = v;
  }
}

#if CONVERT_HAVE_SSSE3
namespace {

// Only this function is compiled for SSSE3, so it must be called only after the processor check.
__attribute__((target("ssse3"))) std::size_t Ssse3SampleGroups(const std::uint8_t *src, std::uint8_t *dst,
                                                               std::size_t groups, unsigned level,
                                                               const GroupShuffle &order) {
  const __m128i shuffle = _mm_loadu_si128(reinterpret_cast<const __m128i *>(order.data()));
  // Bytes 1 and 9 are the high bytes of the two groups' first samples; every other byte compares 0
  // to 0.
  const __m128i flags = _mm_setr_epi8(0, 3, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0);
  // Level 3 puts 3 in bytes 1 and 9; a high byte of 0xF7 then matches, since 0xF7 & 3 is 3.
  const __m128i picture = _mm_and_si128(_mm_set1_epi8(static_cast<char>(level)), flags);
  std::size_t g = 0;
  // A whole block must remain, as each pass loads 64 bytes and stores 48. With 20 groups and no
  // gap the result is 16.
  for (; g + 8 <= groups; g += 8, src += 64, dst += 48) {
    const auto at = [src](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16 * k)); };
    const __m128i v0 = at(0), v1 = at(1), v2 = at(2), v3 = at(3);
    const auto isPicture = [&](__m128i v) { return _mm_cmpeq_epi8(_mm_and_si128(v, flags), picture); };
    const __m128i all = _mm_and_si128(_mm_and_si128(isPicture(v0), isPicture(v1)),
                                      _mm_and_si128(isPicture(v2), isPicture(v3)));
    // Leaves before anything of this block is stored, so g counts only finished groups.
    if (_mm_movemask_epi8(all) != 0xFFFF) break;
    // The shuffle's -1 entries zero the top four bytes of each result, which lets the shifted
    // parts be joined by OR.
    const __m128i s0 = _mm_shuffle_epi8(v0, shuffle), s1 = _mm_shuffle_epi8(v1, shuffle),
                  s2 = _mm_shuffle_epi8(v2, shuffle), s3 = _mm_shuffle_epi8(v3, shuffle);
    // Four runs of twelve bytes make three vectors of sixteen.
    const auto put = [dst](int k, __m128i v) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16 * k), v);
    };
    put(0, _mm_or_si128(s0, _mm_slli_si128(s1, 12)));
    // Bytes 4 to 11 of s1 come first, then bytes 0 to 7 of s2; the last four of s2 open the next
    // vector.
    put(1, _mm_or_si128(_mm_srli_si128(s1, 4), _mm_slli_si128(s2, 8)));
    put(2, _mm_or_si128(_mm_srli_si128(s2, 8), _mm_slli_si128(s3, 4)));
  }
  return g;
}

}  // namespace
#endif

std::size_t SampleGroupsToYuv444(const std::uint8_t *src, std::uint8_t *dst, std::size_t groups,
                                 unsigned level, const GroupShuffle &shuffle) {
#if CONVERT_HAVE_SSSE3
  // Static, so the processor is asked once and not for each row.
  static const bool kHasShuffles = __builtin_cpu_supports("ssse3");
  if (kHasShuffles) return Ssse3SampleGroups(src, dst, groups, level, shuffle);
#endif
  (void)src, (void)dst, (void)groups, (void)level, (void)shuffle;
  // Zero sends every group to the caller's own loop.
  return 0;
}

}  // namespace convert
