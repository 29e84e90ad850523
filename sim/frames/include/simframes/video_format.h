// Picture types the simulated camera sends and the units in which the board counts their widths.
#pragma once
#include <cstdint>

namespace zorsim {

// Byte layout of one frame as the board delivers it (the monitor's picture type codes).
enum class PictureType : std::uint32_t {
  kUyvy = 0,        // 4:2:2, U Y0 V Y1
  kRgb565 = 1,      // 2 bytes per pixel, low byte first
  kRaw8 = 2,        // 1 byte per pixel
  kYuy2 = 3,        // Y0 U Y1 V
  kYvyu = 4,        // Y0 V Y1 U
  kVyuy = 5,        // V Y0 U Y1
  kRaw10 = 6,       // 2 bytes per sample, high byte first
  kRaw12 = 7,       // 2 bytes per sample, high byte first
  kRaw16 = 8,       // 2 bytes per sample, high byte first
  kRaw20 = 9,       // 3 bytes per sample, the first byte holds the top 8 bits
  kUyvy16Bit = 10,  // as kUyvy, from a 16-bit bus
  kVyuy16Bit = 11,  // as kVyuy, from a 16-bit bus
  kYuy216Bit = 12,  // as kYuy2, from a 16-bit bus
  kRgb24 = 13,      // B, G, R
  kRgb32 = 14,      // B, G, R, 0
};
inline constexpr std::uint32_t kPictureTypeCount = 15;

// CSI-2 data types the MIPI board receives.
namespace mipi {
inline constexpr std::uint8_t kYuv422_8Bit = 0x1E;
inline constexpr std::uint8_t kRgb888 = 0x24;
inline constexpr std::uint8_t kRaw8 = 0x2A;
inline constexpr std::uint8_t kRaw10 = 0x2B;
inline constexpr std::uint8_t kRaw12 = 0x2C;
inline constexpr std::uint8_t kRaw16 = 0x2E;
inline constexpr std::uint8_t kRaw20 = 0x2F;
}  // namespace mipi

enum class CameraBus : std::uint8_t { kParallel, kMipi };

// What the camera in front of the board sends and how the board's receiver takes it.
struct VideoFormat {
  CameraBus bus = CameraBus::kParallel;
  // Parallel boards: the layout of the camera's bytes. MIPI boards take it from the data type.
  PictureType pictureType = PictureType::kUyvy;
  std::uint8_t mipiDataType = mipi::kYuv422_8Bit;
  // Parallel: 8 (one byte per clock) or 16 and 32 (one pixel per clock). MIPI: the receiver's
  // output width (8 or 16), which changes only how RGB888 lines are counted.
  unsigned busBits = 8;
};

// True for a known picture type or data type and a bus width of 8, 16 or 32 bits.
bool IsValid(const VideoFormat &format);

// The byte layout of the frames: the picture type on a parallel board; on a MIPI board the layout
// the data type arrives in (YUV422 as U Y0 V Y1, RAW8, RAW10..RAW20, RGB888 as B, G, R).
PictureType FrameLayout(const VideoFormat &format);

unsigned BytesPerPixel(PictureType layout);
bool IsYuv422(PictureType layout);
// Significant bits of a RAW sample (8 to 20); 0 for layouts that are not RAW.
unsigned RawBits(PictureType layout);

// Widths in the frame header and in the receiver's width register are counted in board units:
// units = pixels * num / den. A parallel board counts bus clocks (one byte per clock on the 8-bit
// bus, one pixel per clock on the wider ones); a MIPI board counts 32-bit receiver words, except
// that RGB888 on the 8-bit output is counted in pixel pairs. These are the units the board library
// scales back to pixels by its capture mode and data type.
struct WidthUnit {
  std::uint32_t num = 1;
  std::uint32_t den = 1;
};
WidthUnit HeaderWidthUnit(const VideoFormat &format);
std::uint32_t ToHeaderWidth(const VideoFormat &format, std::uint32_t pixels);

// The pixel step at which widths and left edges are whole board units and whole 4:2:2 pairs.
std::uint32_t PixelAlignment(const VideoFormat &format);

// The window registers' x and width as the library writes them (pixel pairs on a MIPI board,
// bytes for 2-byte pixels on the 8-bit bus, pixels otherwise), turned back into pixels.
std::uint32_t WindowUnitsToPixels(const VideoFormat &format, std::uint32_t units);

}  // namespace zorsim
