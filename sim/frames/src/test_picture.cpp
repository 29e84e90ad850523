// Rendering of the moving test picture in every picture type.
#include "simframes/test_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zorsim {

namespace {

// Draws colour bars with a box that moves sideways from frame to frame, in the byte layout of the
// chosen picture type. The constructor packs one row of bars and one row of box pixels; Render
// then builds a frame by copying these rows, with no colour conversion per pixel. The picture
// depends on the frame number alone, so frames can be rendered in any order and repeat exactly.
// ColourAt answers for a single pixel from the same bar and box geometry.
std::uint8_t Clamp(double v) {
  const long r = std::lround(v);
  return static_cast<std::uint8_t>(std::clamp<long>(r, 0, 255));
}

// Byte positions of Y0, U, Y1, V inside a 4-byte 4:2:2 pair.
struct PairOrder {
  int y0, u, y1, v;
};

// The 16-bit types share the byte order of their 8-bit namesakes. The result gives positions, so
// YVYU has U at byte 3 and V at byte 1.
PairOrder OrderOf(PictureType layout) {
  switch (layout) {
    case PictureType::kYuy2:
    case PictureType::kYuy216Bit:
      return {0, 1, 2, 3};
    case PictureType::kYvyu:
      return {0, 3, 2, 1};
    case PictureType::kVyuy:
    case PictureType::kVyuy16Bit:
      return {1, 2, 3, 0};
    default:  // U Y0 V Y1
      return {1, 0, 3, 2};
  }
}

}  // namespace

// U and V are centred on 128. The clamp is needed at the extremes: pure blue gives U = 0.5 * 255 +
// 128 = 255.5, which rounds to 256 and is held at 255.
Yuv ToYuv(Rgb c) {
  const double r = c.r, g = c.g, b = c.b;
  return {Clamp(0.299 * r + 0.587 * g + 0.114 * b), Clamp(-0.169 * r - 0.3316 * g + 0.5 * b + 128),
          Clamp(0.5 * r - 0.4186 * g - 0.0813 * b + 128)};
}

std::uint32_t ToRaw(Rgb colour, unsigned bits) {
  const std::uint32_t y = ToYuv(colour).y;
  if (bits <= 8) return y >> (8 - bits);
  // Repeat the top bits of Y below it, so that 0xFF becomes all ones.
  std::uint32_t value = 0;
  int filled = 0;
  // For 10 bits and Y = 0x80, two rounds give 0x8080, and dropping the 6 surplus bits leaves
  // 0x202. For 20 bits, three rounds fill 24 bits and 4 are dropped.
  while (filled < static_cast<int>(bits)) {
    value = (value << 8) | y;
    filled += 8;
  }
  return value >> (filled - static_cast<int>(bits));
}

// The caller provides room for count pixels of the layout. Bytes are written in memory order, and
// SampleStream::WritePicture reads them back by the same order, so the two must change together.
void PackPixels(PictureType layout, const Rgb *colours, std::size_t count, std::uint8_t *out) {
  switch (layout) {
    case PictureType::kRgb565:
      for (std::size_t i = 0; i < count; ++i) {
        const Rgb c = colours[i];
        // Red takes bits 15 to 11, green 10 to 5 and blue 4 to 0; the low byte is stored first.
        const unsigned v = (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3;
        out[2 * i] = static_cast<std::uint8_t>(v);
        out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
      }
      return;
    case PictureType::kRgb24:
      for (std::size_t i = 0; i < count; ++i) {
        out[3 * i] = colours[i].b;
        out[3 * i + 1] = colours[i].g;
        out[3 * i + 2] = colours[i].r;
      }
      return;
    case PictureType::kRgb32:
      for (std::size_t i = 0; i < count; ++i) {
        out[4 * i] = colours[i].b;
        out[4 * i + 1] = colours[i].g;
        out[4 * i + 2] = colours[i].r;
        out[4 * i + 3] = 0;
      }
      return;
    case PictureType::kRaw8:
      for (std::size_t i = 0; i < count; ++i) out[i] = ToYuv(colours[i]).y;
      return;
    case PictureType::kRaw10:
    case PictureType::kRaw12:
    case PictureType::kRaw16:
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = ToRaw(colours[i], RawBits(layout));
        // Raw values go out right-aligned with the high byte first.
        out[2 * i] = static_cast<std::uint8_t>(v >> 8);
        out[2 * i + 1] = static_cast<std::uint8_t>(v);
      }
      return;
    case PictureType::kRaw20:
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = ToRaw(colours[i], 20) << 4;  // left-aligned in 24 bits
        out[3 * i] = static_cast<std::uint8_t>(v >> 16);
        out[3 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        out[3 * i + 2] = static_cast<std::uint8_t>(v);
      }
      return;
    default: {
      const PairOrder o = OrderOf(layout);
      // Two pixels share the U and V of the first one. With an odd count the last pixel has no
      // partner and its bytes are not written.
      for (std::size_t i = 0; i + 1 < count; i += 2) {
        const Yuv first = ToYuv(colours[i]);
        std::uint8_t *pair = out + 2 * i;
        pair[o.y0] = first.y;
        pair[o.y1] = ToYuv(colours[i + 1]).y;
        pair[o.u] = first.u;
        pair[o.v] = first.v;
      }
      return;
    }
  }
}

// Bar width, box side and step are even and at least 2, so colour edges fall between 4:2:2 pairs
// and do not split one. A 640 x 480 picture gets bars of 80, a box of 120 and steps of 10.
TestPicture::TestPicture(PictureType layout, std::uint32_t width, std::uint32_t height)
    : layout_(layout),
      width_(width),
      height_(height),
      barWidth_(std::max<std::uint32_t>(2, (width / 8) & ~1u)),
      boxSide_(std::max<std::uint32_t>(2, (std::min(width, height) / 4) & ~1u)),
      boxStep_(std::max<std::uint32_t>(2, (width / 64) & ~1u)),
      bytesPerPixel_(BytesPerPixel(layout)) {
  boxSide_ = std::min(boxSide_, std::max<std::uint32_t>(2, width & ~1u));
  std::vector<Rgb> colours(width);
  for (std::uint32_t x = 0; x < width; ++x) colours[x] = kBarColours[BarAt(x)];
  barRow_.resize(std::size_t{width} * bytesPerPixel_);
  PackPixels(layout, colours.data(), width, barRow_.data());
  const std::vector<Rgb> box(boxSide_, kBoxColour);
  boxRow_.resize(std::size_t{boxSide_} * bytesPerPixel_);
  PackPixels(layout, box.data(), boxSide_, boxRow_.data());
}

std::size_t TestPicture::BarAt(std::uint32_t x) const {
  // Columns left over by rounding the bar width down belong to the last bar, which keeps the index
  // in range.
  return std::min<std::size_t>(x / barWidth_, kBarColours.size() - 1);
}

Rect TestPicture::BoxAt(std::uint64_t frame) const {
  const std::uint32_t span = width_ > boxSide_ ? width_ - boxSide_ : 0;
  // With width 640, box 120 and step 10 the span is 520, giving 53 positions from 0 to 520; frame
  // 53 starts again at 0.
  const std::uint64_t positions = span / boxStep_ + 1;  // left edges 0, step, 2 step, ... up to span
  const auto x = static_cast<std::uint32_t>(frame % positions * boxStep_);
  const std::uint32_t side = std::min(boxSide_, height_);
  // The box is centred vertically, and its sides are cut for pictures smaller than the box.
  return {x, (height_ - side) / 2, std::min(boxSide_, width_ - x), side};
}

Rgb TestPicture::ColourAt(std::uint64_t frame, std::uint32_t x, std::uint32_t y) const {
  const Rect box = BoxAt(frame);
  // The lower bound is tested first because the unsigned subtraction after it would wrap for a
  // pixel before the box.
  if (x >= box.x && x - box.x < box.width && y >= box.y && y - box.y < box.height) return kBoxColour;
  return kBarColours[BarAt(x)];
}

std::size_t TestPicture::FrameBytes(const Rect &window) const {
  return std::size_t{window.width} * window.height * bytesPerPixel_;
}

// The window must lie inside the picture, as rows are copied without clipping, and out must hold
// FrameBytes(window) bytes. For 4:2:2 layouts the window has to start on an even column to keep
// the byte order of the pairs.
void TestPicture::Render(std::uint64_t frame, const Rect &window, std::span<std::uint8_t> out) const {
  const std::size_t rowBytes = std::size_t{window.width} * bytesPerPixel_;
  const Rect box = BoxAt(frame);
  // The box's columns inside the window.
  const std::uint32_t left = std::max(box.x, window.x);
  // When box and window share no column, right is not above left, and the check in the loop skips
  // the box.
  const std::uint32_t right = std::min(box.x + box.width, window.x + window.width);
  std::uint8_t *row = out.data();
  for (std::uint32_t r = 0; r < window.height; ++r, row += rowBytes) {
    std::memcpy(row, barRow_.data() + std::size_t{window.x} * bytesPerPixel_, rowBytes);
    const std::uint32_t y = window.y + r;
    if (left < right && y >= box.y && y - box.y < box.height) {
      // Copying from the start of boxRow_ also works when the window cuts off the box's left side,
      // because the box has a single colour.
      std::memcpy(row + std::size_t{left - window.x} * bytesPerPixel_, boxRow_.data(),
                  std::size_t{right - left} * bytesPerPixel_);
    }
  }
}

}  // namespace zorsim
