// Picture type codes of captured frames and the byte layout behind each.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

// Stored as the ini key "PictureType", carried in frame-file headers and in the hand-over and
// plug-in messages; unsigned 32-bit on every boundary.
enum PictureType : std::uint32_t {
  PT_UYVY = 0,         // 4:2:2, U Y0 V Y1
  PT_RGB565 = 1,       // 2 bytes per pixel; byte and channel order by the RGB565 format code
  PT_RAW8 = 2,         // 1 byte per pixel, grey
  PT_YUY2 = 3,         // Y0 U Y1 V (MIPI YUV422 8-bit on boards other than model 9, laid out as UYVY)
  PT_YVYU = 4,         // Y0 V Y1 U
  PT_VYUY = 5,         // V Y0 U Y1
  PT_RAW10 = 6,        // 2 bytes per sample, first byte high
  PT_RAW12 = 7,        // 2 bytes per sample, first byte high
  PT_RAW16 = 8,        // 2 bytes per sample, first byte high
  PT_RAW20 = 9,        // 3 bytes per sample, first byte the top 8 bits
  PT_UYVY_16BIT = 10,  // as PT_UYVY, from a 16-bit input bus
  PT_VYUY_16BIT = 11,  // as PT_VYUY, from a 16-bit input bus
  PT_YUY2_16BIT = 12,  // as PT_YUY2, from a 16-bit input bus
  PT_RGB24 = 13,       // 3 bytes per pixel B, G, R (the order of a 24-bit bitmap row)
  PT_RGB32 = 14,       // 4 bytes per pixel; offered disabled and decoded by no converter
};

inline constexpr std::uint32_t kPictureTypeCount = 15;

// How the bytes of one frame are laid out.
enum class PixelLayout : std::uint8_t { Yuv422, Rgb565, Grey8, Raw16, Raw24, Bgr24, Bgrx32 };

// Byte positions of the two luma and the two chroma values inside one 4-byte 4:2:2 pair.
struct Yuv422Order {
  std::uint8_t y0, y1, u, v;
  friend constexpr bool operator==(const Yuv422Order &, const Yuv422Order &) = default;
};
inline constexpr Yuv422Order kOrderUyvy{1, 3, 0, 2};
inline constexpr Yuv422Order kOrderYuy2{0, 2, 1, 3};
inline constexpr Yuv422Order kOrderYvyu{0, 2, 3, 1};
inline constexpr Yuv422Order kOrderVyuy{1, 3, 2, 0};

struct PictureTypeInfo {
  PictureType code;
  std::string_view name;     // "PT_UYVY"
  std::string_view caption;  // caption in the option dialogs; empty for codes that no dialog sets
  PixelLayout layout;
  std::uint8_t bytesPerPixel;  // as delivered (a 4:2:2 pair is 4 bytes for 2 pixels)
  Yuv422Order order;           // meaningful for PixelLayout::Yuv422 only
  std::uint8_t rawBits;        // significant bits of a RAW sample; 0 for other layouts
};

// The description of a code, or none for a code outside 0..14.
std::optional<PictureTypeInfo> DescribePictureType(std::uint32_t code);

// The right shift that turns a 2-byte RAW sample (read big-endian) into its 8-bit display value:
// 2, 4, 8 and 12 for RAW-10, -12, -16 and -20 bit with `RowBitMode` 0 ("8bit from MSB"); 0 for any
// other mode, which shows the sample's second byte unchanged. 0 for codes that are not RAW.
int RawDisplayShift(std::uint32_t code, int rowBitMode);

// The picture type that the MIPI option dialog derives from a CSI-2 data type; RAW8 (2) for a
// data type it does not know.
PictureType PictureTypeFromMipiDataType(int dataType);
