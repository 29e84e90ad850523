// The texts of the Color Bar readout.
#include "common/color_bar.h"

#include <cstdio>

// Turns one pixel and a block of raw bytes into display texts, using two independent functions
// that keep no state between calls.
ColorBarReadout MakeColorBarReadout(int x, int y, const CRGB &rgb, const CYUV &yuv) {
  ColorBarReadout readout;
  readout.mouse = std::to_string(x) + "," + std::to_string(y);
  readout.r = std::to_string(rgb.R);
  readout.g = std::to_string(rgb.G);
  readout.b = std::to_string(rgb.B);
  readout.y = std::to_string(yuv.Y);
  readout.u = std::to_string(yuv.U);
  readout.v = std::to_string(yuv.V);
  // Each channel is cut to its low 8 bits, so an out-of-range value cannot spill into a
  // neighbouring channel.
  readout.swatch = (static_cast<std::uint32_t>(rgb.R) & 0xFF) |
                   (static_cast<std::uint32_t>(rgb.G) & 0xFF) << 8 |
                   (static_cast<std::uint32_t>(rgb.B) & 0xFF) << 16;
  return readout;
}

std::string ColorBarDumpText(std::span<const std::uint8_t, kColorBarDumpBytes> dump) {
  std::string text;
  // A line takes 24 characters: 16 hex digits, 7 commas and the line end.
  text.reserve(8 * 24);
  for (std::size_t row = 0; row < 8; ++row) {
    const std::uint8_t *b = &dump[row * 8];
    char line[32];
    std::snprintf(line, sizeof line, "%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X\n", b[0], b[1], b[2], b[3],
                  b[4], b[5], b[6], b[7]);
    text += line;
  }
  return text;
}
