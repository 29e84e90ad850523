// Sample words and the walk over runs of equal fields, 64 bytes at a time.
#include "lens/sample_layout.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace lens {
namespace {

// Answers where a bit field of the samples first stops having a given value, forward or backward.
// Fits turns the field into a mask and value over the whole sample word, Repeat spreads both over
// 16 bytes, and the walks then skip equal samples in steps of 64 and 16 bytes before testing
// single words. The flag searches are the same walks with the flag unit's bit position as shift. A
// forward walk that finds nothing returns its end, a backward one kNone.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// A 16-byte pattern of the low `sampleBytes` bytes of `word`, repeated once per sample.
__m128i Repeat(std::uint64_t word, unsigned sampleBytes) {
  alignas(16) std::uint8_t bytes[16];
  for (unsigned i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * (i % sampleBytes)));
  return _mm_load_si128(reinterpret_cast<const __m128i *>(bytes));
}

// Whether every sample of the 16 bytes at p has (word & mask) == value.
inline bool AllEqual(const std::uint8_t *p, __m128i mask, __m128i value) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, mask), value)) == 0xFFFF;
}

// The same for 64 bytes, with one test.
inline bool AllEqual64(const std::uint8_t *p, __m128i mask, __m128i value) {
  const auto differs = [&](int k) {
    return _mm_xor_si128(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k)), mask), value);
  };
  // XOR leaves a nonzero byte wherever a sample differs, and OR keeps it, so the result is all
  // zero only when all 64 bytes match.
  const __m128i any = _mm_or_si128(_mm_or_si128(differs(0), differs(1)), _mm_or_si128(differs(2), differs(3)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
}

}  // namespace

unsigned SampleBytesOfDataWidth(std::uint16_t dataWidth) {
  switch (dataWidth) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    default: return 0;
  }
}

// A sample size of 0 gives a count of 0, and both walks return on that before they divide by the
// size. The bytes are not copied and must outlive this object.
SampleWords::SampleWords(std::span<const std::uint8_t> bytes, unsigned sampleBytes)
    : bytes_(bytes.data()),
      count_(sampleBytes != 0 ? bytes.size() / sampleBytes : 0),
      sampleBytes_(sampleBytes),
      flagsOffset_(sampleBytes == 2 ? 0 : sampleBytes == 4 ? 2 : 4) {}

std::uint64_t SampleWords::Word(std::size_t i) const {
  // Samples of 2 or 4 bytes fill only the low part, so the rest has to start at 0.
  std::uint64_t w = 0;
  std::memcpy(&w, bytes_ + i * sampleBytes_, sampleBytes_);  // little-endian machine
  return w;
}

std::uint16_t SampleWords::Flags(std::size_t i) const {
  std::uint16_t u;
  std::memcpy(&u, bytes_ + i * sampleBytes_ + flagsOffset_, 2);
  return u;
}

std::size_t SampleWords::NextFlagsChange(std::size_t from, std::uint16_t mask, std::uint16_t value) const {
  // The byte offset 0, 2 or 4 becomes a shift of 0, 16 or 32 bits.
  return NextFieldChange(from, 8 * flagsOffset_, mask, value);
}

std::size_t SampleWords::PreviousFlagsChange(std::size_t from, std::uint16_t mask, std::uint16_t value) const {
  return PreviousFieldChange(from, 8 * flagsOffset_, mask, value);
}

std::size_t SampleWords::NextFieldChange(std::size_t from, unsigned shift, std::uint64_t mask,
                                         std::uint64_t value, std::size_t end) const {
  end = std::min(end, count_);
  // Lets a caller pass the index just past the last sample, as the frame parse does after a run of
  // one at the end.
  if (from >= end) return end;
  std::uint64_t wordMask, wordValue;
  if (!Fits(shift, mask, value, &wordMask, &wordValue)) return from;  // no sample can hold the value
  const __m128i m = Repeat(wordMask, sampleBytes_);
  const __m128i v = Repeat(wordValue, sampleBytes_);
  const std::size_t perBlock = 64 / sampleBytes_;
  const std::size_t perVector = 16 / sampleBytes_;
  // A wide step is taken only if it fits before the end and holds no difference; otherwise the
  // narrower ones close in on the exact sample. With 22 equal 4-byte samples the walk goes 16,
  // then 4, then two single ones.
  std::size_t i = from;
  while (i + perBlock <= end && AllEqual64(bytes_ + i * sampleBytes_, m, v)) i += perBlock;
  while (i + perVector <= end && AllEqual(bytes_ + i * sampleBytes_, m, v)) i += perVector;
  for (; i < end; ++i) {
    if ((Word(i) & wordMask) != wordValue) return i;
  }
  return end;
}

std::size_t SampleWords::PreviousFieldChange(std::size_t from, unsigned shift, std::uint64_t mask,
                                             std::uint64_t value) const {
  if (from >= count_) return kNone;
  std::uint64_t wordMask, wordValue;
  if (!Fits(shift, mask, value, &wordMask, &wordValue)) return from;
  const __m128i m = Repeat(wordMask, sampleBytes_);
  const __m128i v = Repeat(wordValue, sampleBytes_);
  const std::size_t perBlock = 64 / sampleBytes_;
  const std::size_t perVector = 16 / sampleBytes_;
  // From sample 9 with 4-byte samples, i starts at 10: the 16-byte steps test samples 6-9 and 2-5,
  // and the single ones 1 and 0.
  std::size_t i = from + 1;  // samples below i are left to look at
  while (i >= perBlock && AllEqual64(bytes_ + (i - perBlock) * sampleBytes_, m, v)) i -= perBlock;
  while (i >= perVector && AllEqual(bytes_ + (i - perVector) * sampleBytes_, m, v)) i -= perVector;
  while (i > 0) {
    --i;
    if ((Word(i) & wordMask) != wordValue) return i;
  }
  return kNone;
}

// For a 2-byte sample with shift 8 and mask 0x1FF, value 0x001 gives word mask 0xFF00 and word
// value 0x0100. Value 0x100 would need bit 16, which the sample lacks, so the result is false.
bool SampleWords::Fits(unsigned shift, std::uint64_t mask, std::uint64_t value, std::uint64_t *wordMask,
                       std::uint64_t *wordValue) const {
  shift %= 64;
  // A masked field cannot show a bit outside its mask.
  if ((value & ~mask) != 0) return false;
  // The 8-byte case stands apart because shifting a 64-bit value by 64 is undefined.
  const std::uint64_t widthMask =
      sampleBytes_ == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * sampleBytes_)) - 1;
  // Field bits above the word, or above the sample, read 0.
  *wordMask = (mask << shift) & widthMask;
  *wordValue = value << shift;
  // The first test catches bits pushed out of the 64-bit word, such as 0x10 shifted by 60; the
  // second catches bits beyond a shorter sample.
  return (*wordValue >> shift) == value && (*wordValue & widthMask) == *wordValue;
}

}  // namespace lens
