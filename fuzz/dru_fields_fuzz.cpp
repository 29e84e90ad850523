// Fuzz target: DRUUpdater's register panel fields and byte lists, as typed or read from its ini file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dru/panel_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const std::string_view trimmed = dru::TrimBlanks(text);
  if (trimmed.size() > text.size()) std::abort();

  if (const auto value = dru::HexValue(trimmed)) {
    if (!dru::IsHexText(trimmed) || trimmed.empty()) std::abort();
  }
  if (const auto bytes = dru::ParseHexList(text)) {
    // Every byte comes from a token of at least one character and its separator.
    if (bytes->size() > text.size()) std::abort();
    if (dru::FormatBytes(*bytes).size() != (bytes->empty() ? 0 : bytes->size() * 3 - 1)) std::abort();
  } else if (!text.empty()) {
    std::abort();
  }
  if (const auto count = dru::ParseReadCount(trimmed)) {
    if (trimmed.empty()) std::abort();
  }
  return 0;
}
