// Row kernels of the viewer's converters that the shared conversion kernels do not have.
#include "yuv_rows.h"

namespace convert {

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

}  // namespace convert
