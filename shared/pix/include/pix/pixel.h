// Pixel value classes: RGB565 unpacking and RGB <-> YUV through the shared lookup tables.
#pragma once
#include <cstdint>

class CRGB {
public:
  CRGB() = default;
  CRGB(int r, int g, int b) : R(r), G(g), B(b) {}
  // The two bytes of an RGB565 pixel, high byte first (format code 2).
  CRGB(std::uint8_t hi, std::uint8_t lo) { Rgb565Unpack(hi, lo, 2); }
  // Components in 0..1; each becomes the integer part of x * 255.
  CRGB(float r, float g, float b);
  CRGB(double r, double g, double b);

  // Sets R, G, B from the two bytes a, b of an RGB565 pixel, in the order the caller passes them,
  // by the format code (the setting `Rgb565ByteSwap`): 2, 4 and 6 take a as the high byte (RGB,
  // BGR, RGB with the low bits filled), 3 takes b as the high byte in BGR order and every other
  // code b as the high byte in RGB order.
  void Rgb565Unpack(std::uint8_t a, std::uint8_t b, int formatCode);
  // R = y + Tvr[v], G = y + Tug[u] + Tvg[v], B = y + Tub[u], each clamped to 0..255 after the
  // whole sum. Serves the single-pixel readouts.
  void YuvToRgb(int y, int u, int v);
  // As YuvToRgb with y + 19: the display conversion. Also writes the clamped components out.
  void YuvToRgbBytes(int y, int u, int v, std::uint8_t &r, std::uint8_t &g, std::uint8_t &b);

  friend bool operator==(const CRGB &, const CRGB &) = default;

  std::int32_t R = 0;
  std::int32_t G = 0;
  std::int32_t B = 0;
};

class CYUV {
public:
  CYUV() = default;
  // Y, U (+128), V (+128) through the RGB-to-YUV tables, each clamped to 0..255; keeps the source.
  explicit CYUV(const CRGB &c);
  CYUV(unsigned y, unsigned u, unsigned v) : Y(y & 0xFF), U(u & 0xFF), V(v & 0xFF) {}
  CYUV(int y, int u, int v) : Y(y), U(u), V(v) {}
  explicit CYUV(const std::uint8_t *p) : Y(p[0]), U(p[1]), V(p[2]) {}
  CYUV(float y, float u, float v);
  CYUV(double y, double u, double v);

  // The pixel in RGB through CRGB::YuvToRgb (no display offset).
  CRGB ToRgb() const;

  std::int32_t Y = 0;
  std::int32_t U = 0;
  std::int32_t V = 0;
  // The RGB this value was made from; zero unless made from a CRGB.
  std::int32_t R = 0;
  std::int32_t G = 0;
  std::int32_t B = 0;
};
