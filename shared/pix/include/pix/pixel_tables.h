// The colour lookup tables that every RGB / YUV conversion of the suite goes through.
//
// Each entry is coefficient x index (index - 128 for the four YUV-to-RGB tables) computed in double
// precision and truncated toward zero. The tables are computed by the compiler, so they are
// exactly those of the original build, and every fast path is checked against them.
#pragma once
#include <array>
#include <cstdint>

namespace pixtab {

using Table = std::array<std::int32_t, 256>;

constexpr Table MakeTable(double coefficient, int bias) {
  Table t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::int32_t>(coefficient * (i - bias));
  return t;
}

// YUV to RGB.
inline constexpr Table Tvr = MakeTable(1.402, 128);    // R from V
inline constexpr Table Tug = MakeTable(-0.3441, 128);  // G from U
inline constexpr Table Tvg = MakeTable(-0.714, 128);   // G from V
inline constexpr Table Tub = MakeTable(1.772, 128);    // B from U

// RGB to YUV.
inline constexpr Table Yr = MakeTable(0.299, 0);
inline constexpr Table Yg = MakeTable(0.587, 0);
inline constexpr Table Yb = MakeTable(0.114, 0);
inline constexpr Table Ur = MakeTable(-0.169, 0);
inline constexpr Table Ug = MakeTable(-0.3316, 0);
inline constexpr Table UbVr = MakeTable(0.5, 0);  // U from B and V from R share one table
inline constexpr Table Vg = MakeTable(-0.4186, 0);
inline constexpr Table Vb = MakeTable(-0.0813, 0);

// The luma offset of the display conversion (`CRGB::YuvToRgbBytes`); the pixel readout uses none.
inline constexpr int kDisplayLumaOffset = 19;

constexpr int Clamp255(int x) { return x < 0 ? 0 : (x > 255 ? 255 : x); }

}  // namespace pixtab
