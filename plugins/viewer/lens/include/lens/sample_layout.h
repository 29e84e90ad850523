// Where a viewer plug-in finds the flag unit of a recording's sample words, and the fast walk over
// runs of equal flags that the frame parse and the edge searches share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace lens {

// Bytes per sample for the header's data_width (1, 2, 3); 0 for any other value.
unsigned SampleBytesOfDataWidth(std::uint16_t dataWidth);

// The samples of a recording copy, read as words of `sampleBytes` (2, 4 or 8) bytes. A partial
// trailing sample is not a sample.
class SampleWords {
public:
  SampleWords() = default;
  SampleWords(std::span<const std::uint8_t> bytes, unsigned sampleBytes);

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  unsigned SampleBytes() const { return sampleBytes_; }
  const std::uint8_t *data() const { return bytes_; }

  // The little-endian word of sample i (i < size()).
  std::uint64_t Word(std::size_t i) const;
  // The 16-bit flag unit: the whole 2-byte sample, the upper half of a 4-byte one, bits 32-47 of an
  // 8-byte one.
  std::uint16_t Flags(std::size_t i) const;

  // The first sample at or after `from` whose (flags & mask) differs from `value`; size() when
  // there is none. Skips 64 bytes at a time over runs.
  std::size_t NextFlagsChange(std::size_t from, std::uint16_t mask, std::uint16_t value) const;
  // The last sample at or before `from` whose (flags & mask) differs from `value`; SIZE_MAX when
  // there is none (from must be below size()).
  std::size_t PreviousFlagsChange(std::size_t from, std::uint16_t mask, std::uint16_t value) const;

  // The same over a whole 64-bit field: the first sample at or after `from` with
  // ((word >> shift) & mask) != value.
  // `end` (at most size()) bounds the walk: it is returned when no sample before it differs.
  std::size_t NextFieldChange(std::size_t from, unsigned shift, std::uint64_t mask, std::uint64_t value) const {
    return NextFieldChange(from, shift, mask, value, count_);
  }
  std::size_t NextFieldChange(std::size_t from, unsigned shift, std::uint64_t mask, std::uint64_t value,
                              std::size_t end) const;
  std::size_t PreviousFieldChange(std::size_t from, unsigned shift, std::uint64_t mask, std::uint64_t value) const;

private:
  // The field as a mask and value over the sample word; false when no sample can hold the value.
  bool Fits(unsigned shift, std::uint64_t mask, std::uint64_t value, std::uint64_t *wordMask,
            std::uint64_t *wordValue) const;

  const std::uint8_t *bytes_ = nullptr;
  std::size_t count_ = 0;
  unsigned sampleBytes_ = 2;
  unsigned flagsOffset_ = 0;
};

}  // namespace lens
