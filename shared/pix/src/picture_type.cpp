// The table of picture types.
#include "pix/picture_type.h"

#include <array>

namespace {

// The position of a row is its code, because DescribePictureType indexes with the code: a new type
// goes at the position of its enum value. A row left out would still compile, as the remaining
// elements are zero-filled.
constexpr std::array<PictureTypeInfo, kPictureTypeCount> kTypes{{
    {PT_UYVY, "PT_UYVY", "UYVY", PixelLayout::Yuv422, 2, kOrderUyvy, 0},
    {PT_RGB565, "PT_RGB565", "RGB565", PixelLayout::Rgb565, 2, {}, 0},
    {PT_RAW8, "PT_RAW8", "RAW-8bit", PixelLayout::Grey8, 1, {}, 8},
    {PT_YUY2, "PT_YUY2", "YUY2", PixelLayout::Yuv422, 2, kOrderYuy2, 0},
    {PT_YVYU, "PT_YVYU", "YVYU", PixelLayout::Yuv422, 2, kOrderYvyu, 0},
    {PT_VYUY, "PT_VYUY", "VYUY", PixelLayout::Yuv422, 2, kOrderVyuy, 0},
    {PT_RAW10, "PT_RAW10", "RAW-10bit", PixelLayout::Raw16, 2, {}, 10},
    {PT_RAW12, "PT_RAW12", "RAW-12bit", PixelLayout::Raw16, 2, {}, 12},
    {PT_RAW16, "PT_RAW16", "RAW-16bit", PixelLayout::Raw16, 2, {}, 16},
    {PT_RAW20, "PT_RAW20", "RAW-20bit", PixelLayout::Raw24, 3, {}, 20},
    {PT_UYVY_16BIT, "PT_UYVY_16BIT", "", PixelLayout::Yuv422, 2, kOrderUyvy, 0},
    {PT_VYUY_16BIT, "PT_VYUY_16BIT", "", PixelLayout::Yuv422, 2, kOrderVyuy, 0},
    {PT_YUY2_16BIT, "PT_YUY2_16BIT", "", PixelLayout::Yuv422, 2, kOrderYuy2, 0},
    {PT_RGB24, "PT_RGB24", "RGB24", PixelLayout::Bgr24, 3, {}, 0},
    {PT_RGB32, "PT_RGB32", "RGB32", PixelLayout::Bgrx32, 4, {}, 0},
}};

}  // namespace

// Code 14 gives the PT_RGB32 row and 15 gives none. The code is unsigned, so a negative number
// converted to it is also out of range.
std::optional<PictureTypeInfo> DescribePictureType(std::uint32_t code) {
  if (code >= kTypes.size()) return std::nullopt;
  return kTypes[code];
}

// Each shift is the sample's significant bits less 8, which leaves the top 8 bits: the RAW-10
// sample 0x02A8 shifted right by 2 gives 0xAA.
int RawDisplayShift(std::uint32_t code, int rowBitMode) {
  if (rowBitMode != 0) return 0;
  switch (code) {
    case PT_RAW10:
      return 2;
    case PT_RAW12:
      return 4;
    case PT_RAW16:
      return 8;
    case PT_RAW20:
      return 12;
    default:
      return 0;
  }
}

// A caller cannot tell an unknown data type from a real RAW8: 0x2A and 0x2D, which has no case,
// both give PT_RAW8.
PictureType PictureTypeFromMipiDataType(int dataType) {
  switch (dataType) {
    case 0x1E:
      return PT_YUY2;
    case 0x24:
      return PT_RGB24;
    case 0x2A:
      return PT_RAW8;
    case 0x2B:
      return PT_RAW10;
    case 0x2C:
      return PT_RAW12;
    case 0x2E:
      return PT_RAW16;
    case 0x2F:
      return PT_RAW20;
    default:
      return PT_RAW8;
  }
}
