// Field reading, checks and the radio and combo codes of ZORMon's option dialogs.
#include "option_rules.h"

#include <charconv>
#include <cstdint>

#include "recording_messages.h"

namespace zormon {

namespace {
// Turns the typed texts of the option dialogs into settings, and setting codes into radio and
// combo positions and back. At OK the texts go through ApplyOptionFields(), which reads them with
// the two field readers and writes to the caller's CZOROptions after the last check has passed.
// ShownCutout() may write to the settings while a dialog is only being filled. The radio, width
// and monitor-mode functions are plain lookups that keep no state between calls.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}
}  // namespace

std::optional<int> OptionSignedFieldValue(std::string_view text) {
  text = Trimmed(text);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars() stops at the first character it cannot use, so the end is compared too: "5s"
  // gives 5 without an error and is still refused.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

int OptionFieldValue(std::string_view text) {
  text = Trimmed(text);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return static_cast<int>(value);
}

CutoutFields ShownCutout(CZOROptions &settings, int cameraWidth, int cameraHeight) {
  // This write outlasts a Cancel; an OK with unchanged fields turns the whole picture back into
  // the empty rectangle.
  if (settings.CutOutSize.IsEmpty()) settings.CutOutSize = {0, 0, cameraWidth, cameraHeight};
  const CZOROptions::Rect &c = settings.CutOutSize;
  return {c.left, c.top, c.right - c.left, c.bottom - c.top};
}

int ApplyOptionFields(const OptionFieldTexts &f, int cameraWidth, int cameraHeight, CZOROptions &settings) {
  const int x = OptionFieldValue(f.x), y = OptionFieldValue(f.y);
  const int w = OptionFieldValue(f.width), h = OptionFieldValue(f.height);
  const int display = OptionFieldValue(f.displayMByte), shared = OptionFieldValue(f.sharedMByte);
  // The signs come before the parity, so a width of 4294967295, read as -1, is a bad value and not
  // an odd width.
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || display <= 0 || shared <= 0 ||
      shared > CZOROptions::kMaxSharedMemoryMByte || display > CZOROptions::kMaxDisplayMemoryMByte)
    return kMsgBadValue;
  if (w % 2 != 0) return kMsgOddCutoutWidth;
  // A cut-out that reaches past the int range would wrap: refused like any other bad value.
  if (static_cast<std::int64_t>(x) + w > INT32_MAX || static_cast<std::int64_t>(y) + h > INT32_MAX)
    return kMsgBadValue;
  const int recording = OptionFieldValue(f.recordingTimeout);
  if (recording < 1) return kMsgBadRecordingTimeout;
  // A negative time-out (or none at all) is refused, never taken as 0, which means no time-out.
  const std::optional<int> monitoringField = OptionSignedFieldValue(f.monitoringTimeout);
  if (!monitoringField || *monitoringField < 0) return kMsgBadMonitoringTimeout;
  const int monitoring = *monitoringField;

  const CZOROptions::Rect cut{x, y, x + w, y + h};
  // On a 640 x 480 camera, 640 x 480 at 0, 0 is stored empty and so follows a later change of the
  // camera size; at X 2 it is stored as 2, 0, 642, 480.
  settings.CutOutSize = cut == CZOROptions::Rect{0, 0, cameraWidth, cameraHeight} ? CZOROptions::Rect{} : cut;
  settings.DisplayMemorySizeMByte = display;
  settings.SharedMemorySizeMByte = shared;
  settings.RECTIMEOUT = recording;
  settings.MONTIMEOUT = monitoring;
  return 0;
}

const PictureTypeChoice *RadioOfPictureType(int pictureType) {
  for (const PictureTypeChoice &radio : kPictureTypeRadios)
    if (static_cast<int>(radio.pictureType) == pictureType) return &radio;
  return nullptr;
}

std::optional<int> WidthRadioOf(int dataInputBitWidth) {
  for (int i = 0; i < static_cast<int>(kInputWidths.size()); ++i)
    if (kInputWidths[static_cast<std::size_t>(i)] == dataInputBitWidth) return i;
  return std::nullopt;
}

int StoredInputWidth(std::optional<int> checkedRadio) {
  if (!checkedRadio) return 8;
  // A width of 32, shown as index 3, is therefore shown as index 2 after it has been stored.
  return *checkedRadio == 3 ? 24 : kInputWidths[static_cast<std::size_t>(*checkedRadio)];
}

std::optional<int> WidthRadioAfterMask(std::uint8_t mask, std::optional<int> checkedRadio) {
  // With the mask 0b0010 of RAW-10bit a checked index 1 stays, while index 0 gives way to 1.
  if (checkedRadio && (mask & (1u << *checkedRadio)) != 0) return checkedRadio;
  for (int i = 0; i < 4; ++i)
    if ((mask & (1u << i)) != 0) return i;
  return std::nullopt;
}

MonitorModeChoice ChoiceOfMonitorMode(int monMode) {
  switch (monMode) {
    case 4:
      return {true, 0};
    case 8:
      return {true, 1};
    case 12:
      return {true, 2};
    case 16:
      return {true, 3};
    default:
      // Index 3 leaves the combo at "16" under "Double"; MonitorModeOfChoice() ignores it then, so
      // mode 7 comes back as 2.
      return {false, 3};
  }
}

int MonitorModeOfChoice(const MonitorModeChoice &choice) {
  if (!choice.ring) return 2;
  switch (choice.comboIndex) {
    case 0:
      return 4;
    case 1:
      return 8;
    case 2:
      return 12;
    default:
      return 16;
  }
}

}  // namespace zormon
