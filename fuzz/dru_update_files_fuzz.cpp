// Fuzz target: what DRUUpdater reads of update files and of the board's flash: the combined image's
// file name (versions and offset) and a CrossLink area's status bytes.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "dru/crosslink.h"
#include "dru/flash_updates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char *>(data), size);
  const std::string_view name = dru::FileNameOf(path);
  if (name.size() > path.size()) std::abort();
  if (const auto versions = dru::VersionsFromFileName(name)) {
    if (versions->updater < 0 || versions->updater > 999 || versions->fx3 < 0 || versions->fx3 > 999)
      std::abort();
  }
  if (const auto offset = dru::MultiOffsetFromFileName(name)) {
    if ((*offset & 0xFFFF) != 0) std::abort();
  }

  std::array<std::uint8_t, dru::kCrossLinkStatusSize> head{};
  std::memcpy(head.data(), data, std::min(size, head.size()));
  for (int area = 0; area < 3; ++area) {
    const std::string status = dru::AreaStatusText(area, head);
    if (status.empty() || status.size() > 100) std::abort();
  }
  return 0;
}
