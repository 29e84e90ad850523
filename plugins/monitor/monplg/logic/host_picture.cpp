// The host's picture mapping as the monitor plug-ins read it.
#include "host_picture.h"

#include <algorithm>
#include <utility>

#include "common/common_helpers.h"
#include "plugin/plugin_api.h"

namespace monplg {

// Reads the host's picture from a named mapping, past its header, either from the start or just
// the pixels of one trace. The reading methods first go through EnsureOpen, which retries a failed
// open on the next call and shows its message once per run of failures.
CHostPicture::CHostPicture(std::string mappingName, CMessageBoxPort *boxes)
    : name_(std::move(mappingName)), boxes_(boxes) {}

bool CHostPicture::EnsureOpen() {
  if (mapping_.IsOpen()) return true;
  if (mapping_.Open(name_, plat::NamedMapping::Access::ReadOnly) == plat::kErrorSuccess) {
    reported_ = false;
    return true;
  }
  if (boxes_ != nullptr && !reported_) boxes_->ShowExclamation(kTextSharedMemoryNotSecured);
  reported_ = true;
  return false;
}

std::size_t CHostPicture::Capacity() {
  if (!EnsureOpen() || mapping_.Size() < PLG_PICTURE_HEADER_BYTES) return 0;
  return mapping_.Size() - PLG_PICTURE_HEADER_BYTES;
}

std::optional<std::size_t> CHostPicture::Copy(std::span<std::uint8_t> out) {
  if (!EnsureOpen()) return std::nullopt;
  const std::size_t count = std::min(out.size(), Capacity());
  if (count == 0) return 0;
  return mapping_.Read(PLG_PICTURE_HEADER_BYTES, out.data(), count);
}

bool CHostPicture::CopyTrace(std::span<std::uint8_t> out, const TraceLayout &layout) {
  if (!EnsureOpen()) return false;
  const std::size_t size = std::min(out.size(), Capacity());
  const auto copy = [&](std::size_t at, std::size_t bytes) {
    // Bytes keep their picture offset in `out`, and the rest of `out` stays untouched. With a size
    // of 1000, 3 bytes at 998 are cut to 2.
    if (at < size) mapping_.Read(PLG_PICTURE_HEADER_BYTES + at, out.data() + at, std::min(bytes, size - at));
  };
  if (layout.count <= 0) return true;
  if (layout.advance == 1) {  // a row at full scale: its pixels lie one after the other
    // One read replaces many: 100 pixels of 3 bytes are 300 bytes at once.
    copy(layout.ByteOffset(0), static_cast<std::size_t>(layout.count) * layout.pixelBytes);
  } else {
    for (int i = 0; i < layout.count; ++i) copy(layout.ByteOffset(i), layout.pixelBytes);
  }
  return true;
}

}  // namespace monplg
