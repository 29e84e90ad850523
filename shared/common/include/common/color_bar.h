// The texts of the Color Bar readout: the pixel under the mouse, its R, G, B, Y, U, V, the swatch
// colour and the 8 x 8 hexadecimal dump of the raw bytes there.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "pix/pixel.h"

// Bytes of the raw dump: 8 rows of 8.
inline constexpr std::size_t kColorBarDumpBytes = 64;

struct ColorBarReadout {
  std::string mouse;  // "x,y"
  std::string r, g, b, y, u, v;
  std::uint32_t swatch = 0xFFFFFF;  // R | G << 8 | B << 16, each 8 bits
  friend bool operator==(const ColorBarReadout &, const ColorBarReadout &) = default;
};

// The readout of picture point (x, y) with its RGB and YUV values.
ColorBarReadout MakeColorBarReadout(int x, int y, const CRGB &rgb, const CYUV &yuv);

// Eight lines "%02X,%02X,%02X,%02X,%02X,%02X,%02X,%02X\n", line i from bytes 8i .. 8i + 7.
std::string ColorBarDumpText(std::span<const std::uint8_t, kColorBarDumpBytes> dump);

// The row and column labels beside and above the dump.
inline constexpr const char *kColorBarDumpRowLabels = "0x\n1x\n2x\n3x\n4x\n5x\n6x\n7x";
inline constexpr const char *kColorBarDumpColumnLabels = "x0,x1,x2,x3,x4,x5,x6,x7";
