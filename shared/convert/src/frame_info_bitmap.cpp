// CFrameInfo's bitmap block, BMP file, plug-in picture copy and pixel readout.
#include <algorithm>
#include <array>
#include <cstring>

#include "convert/frame_info.h"
#include "formats/bitmap_file.h"
#include "formats/byte_order.h"
#include "pix/pixel_convert.h"

// Turns the stored Y, U, V picture into the forms that viewers, files and plug-ins take, and reads
// single pixels back out of it. One row writer fills both bitmap layouts, which differ only in the
// header before the rows. The display block is built on first request and kept in dib_ until
// Finish or a failed build frees it, so whatever changes the pixels must end with Finish or a
// stale bitmap stays on show. Saving reuses that block when it exists. Sizes come out as 0 without
// a picture, and the copy and build methods take that 0 as refusal.
std::size_t CFrameInfo::RowBytes() const { return width > 0 ? pix::DibStride(width) : 0; }

std::size_t CFrameInfo::BitmapBytes(bool asFile) const {
  if (!HasPicture()) return 0;
  // Widened before the multiplication, so a large picture does not overflow int.
  const std::size_t rows = RowBytes() * static_cast<std::size_t>(height);
  return (asFile ? formats::kBitmapHeaderBytes : kDibHeaderBytes) + rows;
}

// The rows bottom-up, each pixel's B, G, R from its Y, U, V through CRGB::YuvToRgb (no display
// offset), each row padded with zeros.
void CFrameInfo::WriteRows(std::uint8_t *rows) const {
  const pix::BgrConverter converter(pix::BgrRowFormat::Yuv444Pixels(0));
  // The source rows lie end to end at 3 * width bytes; only the output rows are padded to
  // RowBytes().
  converter.ConvertBottomUp(yuv_.data(), 3 * static_cast<std::size_t>(width), width, height, rows,
                            RowBytes());
}

bool CFrameInfo::BuildBitmap(std::uint8_t *buffer, std::size_t capacity, bool asFile) const {
  const std::size_t bytes = BitmapBytes(asFile);
  if (bytes == 0 || buffer == nullptr || capacity < bytes) return false;
  std::array<std::uint8_t, formats::kBitmapHeaderBytes> headers{};
  // Encoded into a local array first, so a refused size leaves the caller's buffer untouched.
  if (!formats::EncodeBitmapHeaders(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                    headers)) {
    return false;
  }
  std::uint8_t *rows = nullptr;
  if (asFile) {
    std::memcpy(buffer, headers.data(), headers.size());
    rows = buffer + formats::kBitmapHeaderBytes;
  } else {
    // A memory bitmap has no file header, so the copy starts at the info header behind it.
    std::memcpy(buffer, headers.data() + formats::kBitmapFileHeaderBytes, formats::kBitmapInfoHeaderBytes);
    // The block's header area is longer than the info header; the rest is zeroed because the
    // caller's buffer may hold old bytes.
    std::memset(buffer + formats::kBitmapInfoHeaderBytes, 0,
                kDibHeaderBytes - formats::kBitmapInfoHeaderBytes);
    rows = buffer + kDibHeaderBytes;
  }
  WriteRows(rows);
  return true;
}

// `written` counts pixels, not bytes. With 8 pixels and 5 written, yuv_ bytes 15 to 23 are
// cleared, so no earlier picture shows through. The guards keep the start of the fill from passing
// the end.
void CFrameInfo::Finish(std::size_t written) {
  if (3 * written < yuv_.size())
    std::fill(yuv_.begin() + static_cast<std::ptrdiff_t>(3 * written), yuv_.end(), 0);
  if (2 * written < rgb565_.size())
    std::fill(rgb565_.begin() + static_cast<std::ptrdiff_t>(2 * written), rgb565_.end(), 0);
  // The bitmap of an earlier picture is gone; the new one is built when it is first asked for, so
  // that decoding a whole recording writes each picture once and only frames shown get a bitmap.
  FreeDib();
}

// The pointer leads into dib_, so it holds only until the block is next freed.
const std::uint8_t *CFrameInfo::GetDIB() {
  if (!HasPicture()) return nullptr;
  if (dib_.empty()) {
    dib_.resize(BitmapBytes(false));
    if (!BuildBitmap(dib_.data(), dib_.size(), false)) {
      FreeDib();
      return nullptr;
    }
  }
  return dib_.data();
}

bool CFrameInfo::SaveBitmap(const std::string &path, bool flush) const {
  if (!HasPicture()) return false;
  std::vector<std::uint8_t> built;
  const std::uint8_t *rows = nullptr;
  if (!dib_.empty()) {
    // The cached block holds the same bottom-up rows that WriteRows would make, so only its header
    // is skipped.
    rows = dib_.data() + kDibHeaderBytes;
  } else {
    built.resize(RowBytes() * static_cast<std::size_t>(height));
    WriteRows(built.data());
    rows = built.data();
  }
  const std::span<const std::uint8_t> pixels(rows, RowBytes() * static_cast<std::size_t>(height));
  return formats::WriteBitmapFile(
             path, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), pixels, RowBytes(),
             formats::RowOrder::kBottomUp,
             flush ? formats::WriteMode::kReplace : formats::WriteMode::kReplaceUnflushed)
      .ok();
}

std::size_t CFrameInfo::PluginPictureBytes() const {
  if (!HasPicture()) return 0;
  // The 16-bit picture takes precedence when there is one; CopyToPluginPicture must choose alike,
  // or its size check would not fit its copy.
  return kPluginHeaderBytes + (rgb565_.empty() ? yuv_.size() : rgb565_.size());
}

std::size_t CFrameInfo::CopyToPluginPicture(std::span<std::uint8_t> block) const {
  const std::size_t bytes = PluginPictureBytes();
  if (bytes == 0 || bytes > block.size()) return 0;
  std::uint8_t *p = block.data();
  // Clears the header fields that are not set below.
  std::memset(p, 0, kPluginHeaderBytes);
  formats::StoreLe32(p + 0, 1);
  formats::StoreLe32(p + 8, static_cast<std::uint32_t>(width));
  formats::StoreLe32(p + 12, static_cast<std::uint32_t>(height));
  formats::StoreLe32(p + 24, static_cast<std::uint32_t>(width));
  formats::StoreLe32(p + 28, static_cast<std::uint32_t>(height));
  const PictureBytes &pixels = rgb565_.empty() ? yuv_ : rgb565_;
  // Copied in stored row order without padding, unlike the bitmap rows.
  std::memcpy(p + kPluginHeaderBytes, pixels.data(), pixels.size());
  return bytes;
}

std::size_t CFrameInfo::CopyToSharedMemory(plat::NamedMapping &mapping, std::size_t mappingSize) const {
  if (!mapping.IsOpen() || !mapping.Writable()) return 0;
  // The smaller size wins, so a caller's figure beyond the mapping cannot make the copy run past
  // it.
  const std::size_t size = std::min(mappingSize, mapping.Size());
  return CopyToPluginPicture(std::span<std::uint8_t>(mapping.Data(), size));
}

CRGB CFrameInfo::GetRGB(int x, int y) const {
  CRGB rgb;
  // Checked here as well as in GetYUV, so a point outside gives a default CRGB and not a converted
  // default CYUV.
  if (!HasPicture() || x < 0 || y < 0 || x >= width || y >= height) return rgb;
  const CYUV yuv = GetYUV(x, y);
  rgb.YuvToRgb(yuv.Y, yuv.U, yuv.V);
  return rgb;
}

CYUV CFrameInfo::GetYUV(int x, int y) const {
  if (!HasPicture() || x < 0 || y < 0 || x >= width || y >= height) return CYUV();
  // For width 16, pixel (2, 1) starts at byte 3 * (1 * 16 + 2) = 54.
  const std::uint8_t *p = yuv_.data() + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                             static_cast<std::size_t>(x));
  return CYUV(static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2]));
}
