// The host's picture mapping as the monitor plug-ins read it.
#include "host_picture.h"

#include <algorithm>
#include <utility>

#include "common/common_helpers.h"
#include "plugin/plugin_api.h"

namespace monplg {

// Reads the picture bytes that follow a fixed header in the host's named mapping. Copy and
// Capacity open the mapping on demand through EnsureOpen, so one that is missing at first can be
// found by a later call.
CHostPicture::CHostPicture(std::string mappingName, CMessageBoxPort *boxes)
    : name_(std::move(mappingName)), boxes_(boxes) {}

bool CHostPicture::EnsureOpen() {
  if (mapping_.IsOpen()) return true;
  if (mapping_.Open(name_, plat::NamedMapping::Access::ReadOnly) == plat::kErrorSuccess) {
    reported_ = false;
    return true;
  }
  // Repeated failures show one message; a successful open re-arms it.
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
  // Zero means open but nothing to copy, unlike nullopt for no mapping.
  if (count == 0) return 0;
  return mapping_.Read(PLG_PICTURE_HEADER_BYTES, out.data(), count);
}

}  // namespace monplg
