// Fuzz target: any bytes as the info buffer a plug-in filled, split as the hosts split it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugin/plugin_api.h"
#include "plugin/plugin_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // The host's buffer: 128 bytes, cleared, of which the plug-in may have filled every one.
  char buffer[PLG_INFO_TEXT_SIZE] = {};
  std::memcpy(buffer, data, size < sizeof buffer ? size : sizeof buffer);
  const PluginInfoFields f = SplitPluginInfoText(buffer);

  const std::string seen(buffer, ::strnlen(buffer, PLG_INFO_TEXT_SIZE - 1));
  std::size_t from = 0;
  for (const std::string *field : {&f.menuName, &f.version, &f.entryName}) {
    if (field->find(',') != std::string::npos) std::abort();
    if (field->empty()) continue;
    // Fields come in order out of what the host's buffer holds.
    const std::size_t at = seen.find(*field, from);
    if (at == std::string::npos) std::abort();
    from = at + field->size();
  }
  // An empty field is followed only by empty ones.
  if (f.menuName.empty() && !(f.version.empty() && f.entryName.empty())) std::abort();
  if (f.version.empty() && !f.entryName.empty()) std::abort();
  return 0;
}
