// Pixel value classes over the shared lookup tables.
#include "pix/pixel.h"

#include "pix/pixel_tables.h"

using pixtab::Clamp255;

// Converts single pixels between RGB and YUV through shared integer tables and unpacks 5-6-5
// colours held in two bytes. Table terms are summed first and clamped afterwards, so a partial sum
// may leave the byte range. The floating-point constructors scale by 255 and truncate without
// clamping.
CRGB::CRGB(float r, float g, float b)
    : R(static_cast<int>(r * 255)), G(static_cast<int>(g * 255)), B(static_cast<int>(b * 255)) {}

CRGB::CRGB(double r, double g, double b)
    : R(static_cast<int>(r * 255)), G(static_cast<int>(g * 255)), B(static_cast<int>(b * 255)) {}

// Codes 2, 4 and 6 take `a` as the high byte, the others `b`. With code 2, a = 0xF8 and b = 0x1F
// give R 248, G 0, B 248.
void CRGB::Rgb565Unpack(std::uint8_t a, std::uint8_t b, int formatCode) {
  switch (formatCode) {
    case 2:
      R = a & 0xF8;
      G = ((a & 7) << 5) | ((b >> 3) & 0x1C);
      B = (b & 0x1F) << 3;
      break;
    case 4:
      R = (b & 0x1F) << 3;
      G = ((a & 7) << 5) | ((b >> 3) & 0x1C);
      B = a & 0xF8;
      break;
    // Same layout as code 2 with the empty low bits set, so a full field reaches 255 instead of
    // 248 or 252, and a zero field becomes 7 or 3.
    case 6:
      R = (a & 0xF8) | 7;
      G = ((a & 7) << 5) | ((b >> 3) & 0x1C) | 3;
      B = ((b & 0x1F) << 3) | 7;
      break;
    case 3:
      R = (a & 0x1F) << 3;
      G = ((b & 7) << 5) | ((a >> 3) & 0x1C);
      B = b & 0xF8;
      break;
    default:
      R = b & 0xF8;
      G = ((b & 7) << 5) | ((a >> 3) & 0x1C);
      B = (a & 0x1F) << 3;
      break;
  }
}

// Chroma indexes are masked so that an out-of-range argument cannot read outside a table.
void CRGB::YuvToRgb(int y, int u, int v) {
  u &= 0xFF;
  v &= 0xFF;
  R = Clamp255(y + pixtab::Tvr[v]);
  G = Clamp255(y + pixtab::Tug[u] + pixtab::Tvg[v]);
  B = Clamp255(y + pixtab::Tub[u]);
}

// Overwrites this object's R, G and B as well; the casts lose nothing because YuvToRgb has clamped
// them.
void CRGB::YuvToRgbBytes(int y, int u, int v, std::uint8_t &r, std::uint8_t &g, std::uint8_t &b) {
  YuvToRgb(y + pixtab::kDisplayLumaOffset, u, v);
  r = static_cast<std::uint8_t>(R);
  g = static_cast<std::uint8_t>(G);
  b = static_cast<std::uint8_t>(B);
}

CYUV::CYUV(const CRGB &c) : R(c.R), G(c.G), B(c.B) {
  // Only the table indexes are masked; the copied R, G and B keep their full values.
  const int r = c.R & 0xFF, g = c.G & 0xFF, b = c.B & 0xFF;
  Y = Clamp255(pixtab::Yr[r] + pixtab::Yg[g] + pixtab::Yb[b]);
  U = Clamp255(pixtab::Ur[r] + pixtab::Ug[g] + pixtab::UbVr[b] + 128);
  V = Clamp255(pixtab::UbVr[r] + pixtab::Vg[g] + pixtab::Vb[b] + 128);
}

CYUV::CYUV(float y, float u, float v)
    : Y(static_cast<int>(y * 255)), U(static_cast<int>(u * 255)), V(static_cast<int>(v * 255)) {}

CYUV::CYUV(double y, double u, double v)
    : Y(static_cast<int>(y * 255)), U(static_cast<int>(u * 255)), V(static_cast<int>(v * 255)) {}

CRGB CYUV::ToRgb() const {
  CRGB c;
  c.YuvToRgb(Y, U, V);
  return c;
}
