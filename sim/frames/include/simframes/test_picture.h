// The simulated camera's moving test picture: eight colour bars with a grey box gliding across.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "simframes/video_format.h"

namespace zorsim {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb &, const Rgb &) = default;
};

// Full-range Y, U, V of a colour (Y = 0.299 R + 0.587 G + 0.114 B, chroma centred on 128).
struct Yuv {
  std::uint8_t y = 0, u = 128, v = 128;
  friend bool operator==(const Yuv &, const Yuv &) = default;
};
Yuv ToYuv(Rgb colour);

// A RAW sample of `bits` bits whose top 8 bits are the colour's Y (the low bits repeat Y's top bits,
// so that full white is all ones).
std::uint32_t ToRaw(Rgb colour, unsigned bits);

// A rectangle in camera pixels.
struct Rect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect &, const Rect &) = default;
};

// White, yellow, cyan, green, magenta, red, blue, black, left to right.
inline constexpr std::array<Rgb, 8> kBarColours{{{255, 255, 255},
                                                 {255, 255, 0},
                                                 {0, 255, 255},
                                                 {0, 255, 0},
                                                 {255, 0, 255},
                                                 {255, 0, 0},
                                                 {0, 0, 255},
                                                 {0, 0, 0}}};
inline constexpr Rgb kBoxColour{128, 128, 128};

// Writes `count` pixels of `colours` in `layout` (count even for 4:2:2 layouts; a pair takes the
// chroma of its first pixel). `out` holds count * BytesPerPixel(layout) bytes.
void PackPixels(PictureType layout, const Rgb *colours, std::size_t count, std::uint8_t *out);

// The picture of a camera of the given size. Every bar edge and every box position falls on an
// even pixel, so no 4:2:2 pair straddles two colours.
class TestPicture {
public:
  TestPicture(PictureType layout, std::uint32_t width, std::uint32_t height);

  PictureType layout() const { return layout_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

  // The bar under column x.
  std::size_t BarAt(std::uint32_t x) const;
  // The box in frame n: it moves `BoxStep()` pixels to the right per frame and starts again at
  // the left edge when it reaches the right one.
  Rect BoxAt(std::uint64_t frame) const;
  std::uint32_t BoxStep() const { return boxStep_; }
  // The colour of camera pixel (x, y) in frame n.
  Rgb ColourAt(std::uint64_t frame, std::uint32_t x, std::uint32_t y) const;

  // Bytes of a frame cut to `window`: width * height * BytesPerPixel(layout).
  std::size_t FrameBytes(const Rect &window) const;
  // Writes frame n cut to `window` (inside the picture, x and width even for 4:2:2 layouts) into
  // `out`, rows one after the other without padding. `out` holds at least FrameBytes(window).
  void Render(std::uint64_t frame, const Rect &window, std::span<std::uint8_t> out) const;

private:
  PictureType layout_;
  std::uint32_t width_;
  std::uint32_t height_;
  std::uint32_t barWidth_;
  std::uint32_t boxSide_;
  std::uint32_t boxStep_;
  unsigned bytesPerPixel_;
  std::vector<std::uint8_t> barRow_;  // one whole camera row of bars, packed
  std::vector<std::uint8_t> boxRow_;  // one row of the box, packed
};

}  // namespace zorsim
