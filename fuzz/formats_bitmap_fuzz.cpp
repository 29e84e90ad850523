// Fuzzes the bitmap reader and reads every pixel it accepts.
#include <cstdint>

#include "formats/bitmap_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  auto bitmap = formats::DecodeBitmap({data, size});
  if (!bitmap) return 0;
  volatile unsigned sum = 0;
  for (std::uint32_t y = 0; y < bitmap->height; ++y) {
    for (std::uint32_t x = 0; x < bitmap->width; ++x) sum = sum + bitmap->PixelAt(x, y)[2];
  }
  return 0;
}
