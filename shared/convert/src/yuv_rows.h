// Row kernels of the viewer's converters that the shared conversion kernels do not have.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pix/picture_type.h"

namespace convert {

// 4:2:2 pairs to 3-byte Y, U, V pixels, both pixels of a pair taking the pair's own chroma (the
// shared Yuv422RowToYuv444Averaged averages neighbouring pairs, which the viewer does not).
void Yuv422PairsToYuv444(const std::uint8_t *src, std::uint8_t *dst, std::size_t pairs, Yuv422Order order);

}  // namespace convert
