// Preview of Monitoring & Save: which row format each picture type is read in, and the conversion.
#include "monsave_preview.h"

#include "formats/frm_format.h"
#include "pix/picture_type.h"

namespace zormon {

namespace {
// Turns a stored frame record into a small B, G, R picture in two steps. PreviewRowFormat chooses
// the pixel layout from the board model and the picture type setting, and ConvertPreview checks a
// record against that layout before it converts the rows. The format can be empty, so a caller
// must test it before converting.
constexpr std::uint32_t kModelZor09 = 9;
}

std::optional<pix::BgrRowFormat> PreviewRowFormat(std::uint32_t boardModel, std::uint32_t pictureType,
                                                  int inputBitWidth, int rowBitMode) {
  using F = pix::BgrRowFormat;
  const auto raw = [&] { return F::Grey16Samples(RawDisplayShift(pictureType, rowBitMode)); };
  if (boardModel == kModelZor09) {
    switch (pictureType) {
      case PT_UYVY:
        // With 16-bit input this type is read in VYUY order, with other widths in UYVY order.
        return F::Yuv422Pairs(inputBitWidth == 16 ? kOrderVyuy : kOrderUyvy);
      case PT_UYVY_16BIT:
        return F::Yuv422Pairs(kOrderUyvy);
      case PT_VYUY:
      case PT_VYUY_16BIT:
        return F::Yuv422Pairs(kOrderVyuy);
      case PT_YUY2:
      case PT_YUY2_16BIT:
        return F::Yuv422Pairs(kOrderYuy2);
      case PT_YVYU:
        return F::Yuv422Pairs(kOrderYvyu);
      case PT_RGB565:
        return F::Rgb565Pixels(pix::Rgb565Layout::FromCode(1));
      case PT_RAW8:
        return F::Grey8Pixels();
      case PT_RAW10:
      case PT_RAW12:
        return raw();
      case PT_RGB24:
        return F::Bgr24Pixels();
      default:
        return std::nullopt;
    }
  }
  switch (pictureType) {
    case PT_YUY2:  // the MIPI boards deliver YUV422 in UYVY order
      return F::Yuv422Pairs(kOrderUyvy);
    case PT_RGB565:
      return F::Rgb565Pixels(pix::Rgb565Layout::FromCode(1, true));
    case PT_RAW8:
      return F::Grey8Pixels();
    case PT_RAW10:
    case PT_RAW12:
    case PT_RAW16:
      return raw();
    default:
      return std::nullopt;
  }
}

bool ConvertPreview(std::span<const std::uint8_t> record, const pix::BgrRowFormat &format,
                    std::uint32_t maxPixels, PreviewPicture &out) {
  const auto header = FrmHeader::Parse(record);
  if (!header) return false;
  // Multiplied in 64 bits, because 65536 x 65536 would wrap to 0 in 32 bits. Since neither side
  // can be 0 past the next test, each is also at most maxPixels.
  const std::uint64_t pixels = std::uint64_t{header->width} * header->height;
  if (pixels == 0 || pixels > maxPixels) return false;
  const int width = static_cast<int>(header->width);
  const int height = static_cast<int>(header->height);
  const std::size_t rowBytes = format.SourceRowBytes(width);
  const std::span<const std::uint8_t> data = record.subspan(FrmHeader::kSize);
  // The span may be longer than the record, as the preview thread passes its whole copy buffer.
  // The header's dataBytes therefore limits the rows too, or bytes left from an earlier frame
  // could be drawn.
  if (rowBytes * static_cast<std::size_t>(height) > std::min<std::size_t>(data.size(), header->dataBytes))
    return false;
  out.width = width;
  out.height = height;
  out.stride = pix::DibStride(width);
  // Refilled with zeros for each picture, so padding at the end of a row holds nothing from the
  // last one.
  out.bgr.assign(out.stride * static_cast<std::size_t>(height), 0);
  const pix::BgrConverter converter(format);
  for (int y = 0; y < height; ++y)
    converter.ConvertRow(data.data() + rowBytes * static_cast<std::size_t>(y),
                         out.bgr.data() + out.stride * static_cast<std::size_t>(y), width);
  return true;
}

}  // namespace zormon
