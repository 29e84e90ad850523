// Picture layouts and board width units of the simulated camera formats.
#include "simframes/video_format.h"

namespace zorsim {

namespace {

bool IsKnownDataType(std::uint8_t type) {
  switch (type) {
    case mipi::kYuv422_8Bit:
    case mipi::kRgb888:
    case mipi::kRaw8:
    case mipi::kRaw10:
    case mipi::kRaw12:
    case mipi::kRaw16:
    case mipi::kRaw20:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The bus width is checked for both buses, but only the field that the bus uses after that: a MIPI
// format may hold a meaningless pictureType and a parallel one a meaningless mipiDataType.
bool IsValid(const VideoFormat &format) {
  if (format.busBits != 8 && format.busBits != 16 && format.busBits != 32) return false;
  if (format.bus == CameraBus::kMipi) return IsKnownDataType(format.mipiDataType);
  // The cast to unsigned turns a negative enum value into a huge one, so this single comparison
  // rejects values on both sides of the range.
  return static_cast<std::uint32_t>(format.pictureType) < kPictureTypeCount;
}

// On MIPI the layout follows from the data type and pictureType is ignored. The default covers
// 8-bit YUV 4:2:2 and also unknown types, so an unknown type has to be caught by IsValid.
PictureType FrameLayout(const VideoFormat &format) {
  if (format.bus == CameraBus::kParallel) return format.pictureType;
  switch (format.mipiDataType) {
    case mipi::kRgb888:
      return PictureType::kRgb24;
    case mipi::kRaw8:
      return PictureType::kRaw8;
    case mipi::kRaw10:
      return PictureType::kRaw10;
    case mipi::kRaw12:
      return PictureType::kRaw12;
    case mipi::kRaw16:
      return PictureType::kRaw16;
    case mipi::kRaw20:
      return PictureType::kRaw20;
    default:
      return PictureType::kUyvy;
  }
}

unsigned BytesPerPixel(PictureType layout) {
  switch (layout) {
    case PictureType::kRaw8:
      return 1;
    case PictureType::kRaw20:
    case PictureType::kRgb24:
      return 3;
    case PictureType::kRgb32:
      return 4;
    default:
      return 2;
  }
}

bool IsYuv422(PictureType layout) {
  switch (layout) {
    case PictureType::kUyvy:
    case PictureType::kYuy2:
    case PictureType::kYvyu:
    case PictureType::kVyuy:
    case PictureType::kUyvy16Bit:
    case PictureType::kVyuy16Bit:
    case PictureType::kYuy216Bit:
      return true;
    default:
      return false;
  }
}

unsigned RawBits(PictureType layout) {
  switch (layout) {
    case PictureType::kRaw8:
      return 8;
    case PictureType::kRaw10:
      return 10;
    case PictureType::kRaw12:
      return 12;
    case PictureType::kRaw16:
      return 16;
    case PictureType::kRaw20:
      return 20;
    default:
      return 0;
  }
}

// The result is a fraction, header units per pixel. UYVY on an 8-bit parallel bus gives 2/1, so 64
// pixels count as 128; MIPI RAW8 gives 1/4, so they count as 16.
WidthUnit HeaderWidthUnit(const VideoFormat &format) {
  if (format.bus == CameraBus::kParallel) {
    if (format.busBits == 8) return {BytesPerPixel(format.pictureType), 1};
    return {1, 1};
  }
  switch (format.mipiDataType) {
    case mipi::kRaw8:
      return {1, 4};
    case mipi::kRaw20:
      return {1, 1};
    case mipi::kRgb888:
      return format.busBits == 8 ? WidthUnit{1, 2} : WidthUnit{1, 1};
    default:
      return {1, 2};
  }
}

// The product is taken in 64 bits so that doubling or tripling a large width cannot wrap before
// the division. The division rounds down, so a width that is no multiple of the denominator loses
// its remainder.
std::uint32_t ToHeaderWidth(const VideoFormat &format, std::uint32_t pixels) {
  const WidthUnit unit = HeaderWidthUnit(format);
  return static_cast<std::uint32_t>(std::uint64_t{pixels} * unit.num / unit.den);
}

// A window edge on a multiple of this step is exact in header units and in MIPI register pairs,
// and never splits a 4:2:2 pair, whose two pixels share their colour samples. Parallel UYVY goes
// from 1 to 2; MIPI RAW8 stays at 4.
std::uint32_t PixelAlignment(const VideoFormat &format) {
  std::uint32_t step = HeaderWidthUnit(format).den;
  if (format.bus == CameraBus::kMipi) step = step < 2 ? 2 : step;  // the window registers count pairs
  if (IsYuv422(FrameLayout(format)) && step % 2 != 0) step *= 2;
  return step;
}

std::uint32_t WindowUnitsToPixels(const VideoFormat &format, std::uint32_t units) {
  // Doubling 0x80000000 would wrap to 0 and make a far-off window look valid, so large values
  // saturate instead.
  if (format.bus == CameraBus::kMipi) return units > 0x7FFFFFFFu ? 0xFFFFFFFFu : units * 2;
  if (format.busBits == 8 && BytesPerPixel(format.pictureType) == 2) return units / 2;
  return units;
}

}  // namespace zorsim
