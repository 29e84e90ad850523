// Row kernels of the viewer's converters that the shared conversion kernels do not have.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "pix/picture_type.h"

namespace convert {

// 4:2:2 pairs to 3-byte Y, U, V pixels, both pixels of a pair taking the pair's own chroma (the
// shared Yuv422RowToYuv444Averaged averages neighbouring pairs, which the viewer does not).
void Yuv422PairsToYuv444(const std::uint8_t *src, std::uint8_t *dst, std::size_t pairs, Yuv422Order order);

// The byte shuffle of two groups of four 16-bit DAT samples (data in each sample's low byte) to their
// four 3-byte Y, U, V pixels: output byte k of a group is byte take[k] of the group's eight.
using GroupShuffle = std::array<std::int8_t, 16>;
constexpr GroupShuffle MakeGroupShuffle(const std::array<std::uint8_t, 6> &take) {
  GroupShuffle shuffle{};
  for (std::size_t k = 0; k < 16; ++k)
    shuffle[k] = k < 12 ? static_cast<std::int8_t>(k / 6 * 8 + take[k % 6]) : std::int8_t{-1};
  return shuffle;
}

// Converts groups as `shuffle` takes them, eight at a time for as long as the first sample of each is
// a picture sample (its high byte's bits 0-1 equal to `level`), and returns how many it converted: a
// multiple of eight, at most `groups`; the caller takes the rest one group at a time. Reads 8 * groups
// bytes at most and writes 6 per group converted. Returns 0 on processors without byte shuffles.
std::size_t SampleGroupsToYuv444(const std::uint8_t *src, std::uint8_t *dst, std::size_t groups,
                                 unsigned level, const GroupShuffle &shuffle);

}  // namespace convert
