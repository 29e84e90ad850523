// The rules of ZORMon's option dialogs without a window: how their fields are read and checked,
// the picture-type radios with the input widths each allows, and the ring-size and width codes.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zor_options.h"

namespace zormon {

// A field read as an unsigned decimal number and taken as a signed 32-bit value, as the dialogs
// compare it: anything that is not such a number (a negative one included) reads 0, and a number
// above 2^31 - 1 reads negative.
int OptionFieldValue(std::string_view text);

// A field read as a signed decimal number, as the monitoring time-out is; none when it holds no such
// number of the int range.
std::optional<int> OptionSignedFieldValue(std::string_view text);

// The fields both dialogs check at OK, as typed.
struct OptionFieldTexts {
  std::string x, y, width, height, displayMByte, sharedMByte, recordingTimeout, monitoringTimeout;
};

// Checks the fields in the dialogs' order and stores them into the settings only when every one
// passes: the cut-out (empty when it is the whole camera picture), both memory sizes and both
// time-outs. The number of the first refused value's message, or 0.
int ApplyOptionFields(const OptionFieldTexts &fields, int cameraWidth, int cameraHeight,
                      CZOROptions &settings);

// The cut-out as the dialogs show it: the settings' rectangle, or the whole camera picture (which
// is then stored) when it is empty.
struct CutoutFields {
  int x = 0, y = 0, width = 0, height = 0;
};
CutoutFields ShownCutout(CZOROptions &settings, int cameraWidth, int cameraHeight);

// The picture-type radios of the parallel dialog, in the order OK looks at them.
struct PictureTypeChoice {
  int id;
  const char *text;
  std::uint32_t pictureType;
  std::uint8_t widthMask;  // bit 0 "8bit", 1 "16bit", 2 "24bit", 3 "32bit"
  bool rawDisplay;         // the RAW display group is enabled
  bool enabled = true;
};
inline constexpr std::array<PictureTypeChoice, 10> kPictureTypeRadios{{
    {1010, "UYVY", 0, 0b0011, false},
    {1011, "RGB565", 1, 0b0011, false},
    {1018, "YUY2", 3, 0b0011, false},
    {1017, "YVYU", 4, 0b0011, false},
    {1019, "VYUY", 5, 0b0011, false},
    {1016, "RAW-8bit", 2, 0b0001, false},
    {1020, "RAW-10bit", 6, 0b0010, true},
    {1021, "RAW-12bit", 7, 0b0010, true},
    {1022, "RGB24", 13, 0b0100, false},
    {1023, "RGB32", 14, 0b1000, false, false},
}};
// The radio of a picture type; none for the types the parallel dialog has no radio for (8 to 12).
const PictureTypeChoice *RadioOfPictureType(int pictureType);

// The data-width radios "8bit", "16bit", "24bit", "32bit" (index 0 to 3).
inline constexpr std::array<int, 4> kInputWidths{8, 16, 24, 32};
// The radio checked for a DataInputBitWidth; none for other values.
std::optional<int> WidthRadioOf(int dataInputBitWidth);
// DataInputBitWidth of the checked radio: "32bit" stores 24, none checked stores 8.
int StoredInputWidth(std::optional<int> checkedRadio);
// Of the radios `mask` enables, the one to be checked: the checked one while it stays enabled,
// else the first enabled one.
std::optional<int> WidthRadioAfterMask(std::uint8_t mask, std::optional<int> checkedRadio);

// The Monitoring "Double"/"Ring" choice: the ring-size combo's index ("4", "8", "12", "16") and
// whether "Ring" is checked, for a MonMode; and the MonMode of a choice.
struct MonitorModeChoice {
  bool ring = false;
  int comboIndex = 3;
};
MonitorModeChoice ChoiceOfMonitorMode(int monMode);
int MonitorModeOfChoice(const MonitorModeChoice &choice);

// The check-list items of the MIPI dialog: text and value, in their order.
struct CheckListItem {
  const char *text;
  int value;
};
inline constexpr std::array<CheckListItem, 7> kDataTypeItems{{{"0x1E:YUV422 8-bit", 0x1E},
                                                              {"0x24:RGB888", 0x24},
                                                              {"0x2A:RAW8", 0x2A},
                                                              {"0x2B:RAW10", 0x2B},
                                                              {"0x2C:RAW12", 0x2C},
                                                              {"0x2E:RAW16", 0x2E},
                                                              {"0x2F:RAW20       ", 0x2F}}};
inline constexpr std::array<CheckListItem, 4> kLaneItems{
    {{"4 Lane", 4}, {"3 Lane", 3}, {"2 Lane", 2}, {"1 Lane", 1}}};
inline constexpr std::array<CheckListItem, 4> kVirtualChannelItems{
    {{"VC0", 0}, {"VC1", 1}, {"VC2", 2}, {"VC3", 3}}};

}  // namespace zormon
