// Fuzz target: DRUUpdater's register panel fields and byte lists, as typed or read from its ini file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dru/board_setting.h"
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

  // The board setting dialog's typed fields: a refused value leaves the record as it was.
  std::string message;
  if (const auto value = dru::ParseIntegerField(std::string(text), 0, 8191, message)) {
    if (*value < 0 || *value > 8191) std::abort();
  } else if (message.empty()) {
    std::abort();
  }
  dru::CDruSetting setting;
  dru::SettingControls controls = dru::RecordToControls(setting, 9);
  controls.uvcFps = std::string(text);
  controls.ckinSelect = 1;
  if (const auto error = dru::ControlsToRecord(controls, setting, 9)) {
    if (setting.Item(16) != 0) std::abort();
  } else {
    std::uint8_t block[512];
    setting.ToRom(block, sizeof block);
    dru::CDruSetting back;
    back.FromRom(block, sizeof block);
    if (dru::FrameRateToField(back.uvcFrameRate) != dru::FrameRateToField(setting.uvcFrameRate)) std::abort();
  }
  return 0;
}
