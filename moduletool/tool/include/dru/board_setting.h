// The board setting dialogs' logic: the controls of the board setting dialog, the advanced and
// clipping dialogs against the setting record, the I2C initialisation data, the KEX generator
// timing and the stand-alone setting-values file.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dru/dru_setting.h"
#include "dru/zor_usb_control.h"
#include "kex/convert_params.h"

namespace dru {

class CModuleTool;

// A value typed out of range, refused before anything is stored: the field and the message.
struct FieldError {
  int controlId;
  std::string message;
};
// "Please enter an integer." or "Please enter an integer between %d and %d."
std::string IntegerMessage(int low, int high);
// A whole decimal number within [low, high] from a typed text, else the message.
std::optional<int> ParseIntegerField(const std::string &text, int low, int high, std::string &message);

// The board setting dialog's controls (radio pairs as 0 or 1, combos as positions, edits as text).
struct SettingControls {
  int ckinSelect = 0;      // 1029 / 1030, option 16
  int ckinDivide = 0;      // 1031 / 1032, option 17
  int embeddedSync = 0;    // 1045 / 1046, option 24
  int clockEdge = 0;       // 1049 / 1050, option 26
  int hsyncPolarity = 0;   // 1051 / 1052, option 27
  int vsyncPolarity = 0;   // 1053 / 1054, option 28
  int dePolarity = 0;      // 1057 / 1058, option 25
  int deInputMode = 0;     // 1055 / 1056, option 32
  int decimation = 0;      // 1060, option 33
  int endian = 0;          // 1059, low nibble of option 31 or option 30 by kind
  int bitShift = 0;        // 1061, high nibble of option 31
  int hdmiOutputFull = 0;  // 1037 / 1038, bit 0 of option 34
  std::string uvcWidth;    // 1113
  std::string uvcHeight;   // 1114
  std::string uvcFps;      // 1112
  int uvcColor = 0;        // 1111
  int uvcBoardId = 0;      // 1118
};

// Kinds whose Endian Mode / Bit Shift order lives in the low nibble of option 31.
bool EndianInOption31(int kind);
// The four entries of the Endian Mode / Bit Shift combo for a kind.
std::array<const char *, 4> EndianEntries(int kind);
// The colour list's names, at most 16, up to the first index that does not resolve.
std::vector<std::string> ColorNames(const CDruSetting &setting);
// The clipping status text: "ON" / "OFF", or for a KEX-03 "Valid" / "Invalid" of its timing area.
std::string ClippingStatus(const CDruSetting &setting, const std::string &model);

SettingControls RecordToControls(const CDruSetting &setting, int kind);
// Stores the controls into the record; nothing is stored when a field is out of range.
std::optional<FieldError> ControlsToRecord(const SettingControls &controls, CDruSetting &setting, int kind);

// The KEX generator timing into the record's timing area (block bytes 256 on).
void ApplyKexTiming(CDruSetting &setting, const KEX::KexGeneratorTiming &timing);

// The input size the board detects, for the clipping dialog; -1 x -1 when it cannot be read.
struct DetectedSize {
  int width = -1;
  int height = -1;
};
DetectedSize DetectInputSize(CZorUsbControl &usb);

// The clipping dialog's values and rules.
struct ClippingValues {
  int enabled = 0;
  int x0 = 0;
  int width = 0;
  int y0 = 0;
  int height = 0;
};
struct ClippingTexts {
  std::string x0, width, y0, height;
};
std::string DetectedText(const DetectedSize &detected);
// x0 and y0 that centre the window in the detected input; unchanged where it does not fit.
ClippingValues Centered(const ClippingValues &values, const DetectedSize &detected);
// The typed texts within the dialog's limits, or the field at fault.
std::optional<ClippingValues> ParseClipping(bool enabled, const ClippingTexts &texts, FieldError &error);

// The advanced dialog's combos.
struct AdvancedControls {
  int i2cFrequency = 0;    // 1111: 100kHz, 200kHz, 400kHz
  int i2cDelay = 0;        // 1113
  int sw1Function = 0;     // 1112
  int hdmiInputRange = 0;  // 1114
  int dphy = 0;            // 1116
  int rawProcessing = 0;   // 1117
};
AdvancedControls RecordToAdvanced(const CDruSetting &setting);
void AdvancedToRecord(const AdvancedControls &controls, CDruSetting &setting);

// The I2C initialisation data region.
inline constexpr const char *kNoInitData = "(No init data)";
// The text stored in the region, or "(No init data)" when its first byte is not 0x55.
std::string ReadInitDataText(CZorUsbControl &usb);
// The 64 KiB region image of an initialisation text: 0x55, the text (at most 65,534 bytes), zeros.
std::vector<std::uint8_t> InitDataImage(const std::string &text);
// The 64 bytes that mark the region empty.
std::vector<std::uint8_t> ClearedInitData();

// The advanced dialog's Set... and Clear: the init data from a text file the user chooses, or the
// region marked empty; each answers the text to show afterwards (nothing when Set... was cancelled
// or the file did not open).
std::optional<std::string> SetInitDataFromFile(CModuleTool &tool);
std::string ClearInitData(CModuleTool &tool);

// The dialog's values in a file of their own ("<application>.dru"): read and written by nothing
// in the program, kept with the record they describe.
class DruSettingValues {
public:
  std::array<std::uint8_t, 10> options{};
  std::string currentDirectory;
  std::string section;
  std::string filePath;
  int uvcHeight = 720;
  int uvcWidth = 1280;
  int uvcColor = 0;
  std::string uvcFps = "30";
  int boardId = 0;

  std::uint8_t Option(int i) const { return options.at(static_cast<std::size_t>(i)); }
  void SetOption(int i, std::uint8_t value) { options.at(static_cast<std::size_t>(i)) = value; }

  // section = the application name; path = directory + "/" + application name + ".dru".
  void MakeFilePath(const std::string &directory, const std::string &appName);
  int Load(const std::string &directory, const std::string &appName);
  bool Save() const;
  // The colour list entry of the application's ini file in `directory`.
  static int GetColorEntry(const std::string &directory, const std::string &appName, int index,
                           ColorGuid &guid, std::string &name, std::size_t nameSize);
};

}  // namespace dru
