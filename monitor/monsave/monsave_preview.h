// The small preview picture of Monitoring & Save: a frame record turned into 24-bit B, G, R rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pix/pixel_convert.h"

namespace zormon {

// A picture of top-down rows, `stride` bytes apart, 3 bytes B, G, R per pixel.
struct PreviewPicture {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  std::vector<std::uint8_t> bgr;
};

// How the preview reads a frame of `pictureType` (the setting, not the record's header) on a board
// of `boardModel`; none for the types the preview does not draw. RAW samples show the 8 bits that
// `rowBitMode` names.
std::optional<pix::BgrRowFormat> PreviewRowFormat(std::uint32_t boardModel, std::uint32_t pictureType,
                                                  int inputBitWidth, int rowBitMode);

// Converts one frame record (FrmHeader and data) into `out`. False, with `out` left alone, when the
// type is not drawn, the frame has more than `maxPixels` pixels or its data are shorter than its
// rows need.
bool ConvertPreview(std::span<const std::uint8_t> record, const pix::BgrRowFormat &format,
                    std::uint32_t maxPixels, PreviewPicture &out);

}  // namespace zormon
