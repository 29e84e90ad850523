// The board setting dialogs' logic.
#include "dru/board_setting.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "common/profile_file.h"
#include "dru/board_kind.h"
#include "dru/module_tool.h"
#include "dru/panel_fields.h"

namespace dru {
namespace {

constexpr std::size_t kTimingMarker = 0;  // block byte 256: the first byte of the tail
// Marks data as present: ApplyKexTiming puts it in the first tail byte, where ClippingStatus looks
// for it, and InitDataImage puts it in byte 0 of the initialization data.
constexpr std::uint8_t kPresent = 0x55;
// Upper bound on the entries ColorNames asks for, so the loop ends even when the list has no end
// of its own.
constexpr std::size_t kMaxColors = 16;

// Any nonzero byte selects the second button, so a stored 5 shows as 1 and is saved as 1 by
// ControlsToRecord.
int Radio(std::uint8_t value) { return value != 0 ? 1 : 0; }

// A combo position for a stored value, or -1 (no selection) for one the combo does not list.
int Position(int value, int count) { return value >= 0 && value < count ? value : -1; }

// Stores a 32-bit value low byte first. `blockOffset` counts from the start of the whole block
// while `tail` holds only its second half, so half the block size is subtracted: offset 272
// becomes tail index 16. Offsets below the tail's start or within its last three bytes must not be
// passed, as nothing checks them.
void PutU32(std::array<std::uint8_t, CDruSetting::kTailSize> &tail, std::size_t blockOffset, int value) {
  const std::size_t at = blockOffset - CDruSetting::kBlockSize / 2;
  // The shifts work on the unsigned form, so a negative value is stored as its two's complement
  // bytes.
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) tail[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A frame-rate text the block can hold and give back: whole frames per second up to 120, or a rate
// with decimals whose thousandths fit the 16-bit field.
bool ValidFrameRate(const std::string &text) {
  // Without a dot, `dot` is npos and `whole` takes the entire text; `fraction` then stays empty.
  const std::string_view t = TrimBlanks(text);
  const std::size_t dot = t.find('.');
  const std::string_view whole = t.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
  auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // all_of is true for an empty range, so a missing whole part needs its own test: ".5" is refused
  // here, while "30." goes on to the field check. A sign is no digit and is refused too.
  if (whole.empty() || !digits(whole) || !digits(fraction) || fraction.size() > 3) return false;
  // Limits the size of the number before it is converted: a seven-digit whole part never reaches
  // FrameRateToField.
  if (whole.size() > 6) return false;
  const std::uint32_t field = FrameRateToField(std::string(t));
  if (dot == std::string_view::npos) return field >= 1 && field <= 120;
  // Fields of 120 or less mean whole frames per second, so a rate with decimals must lie above
  // them to be told apart; "0.1", being 100 thousandths, is refused.
  return field > 120 && field <= 0xFFFF;
}

}  // namespace

std::string IntegerMessage(int low, int high) {
  char text[96];
  std::snprintf(text, sizeof text, "Please enter an integer between %d and %d.", low, high);
  return text;
}

// Accepts a whole decimal number with blanks around it and both limits included. `message` is
// written only on failure, so callers read it only when nothing comes back.
std::optional<int> ParseIntegerField(const std::string &text, int low, int high, std::string &message) {
  const std::string_view t = TrimBlanks(text);
  int value = 0;
  const char *begin = t.data();
  const char *end = t.data() + t.size();
  // from_chars takes a minus sign but no plus sign, so a leading plus is skipped by hand.
  if (begin != end && *begin == '+') ++begin;
  const auto [stop, ec] = std::from_chars(begin, end, value);
  // `stop` must reach the end, which refuses "12abc" with the plain message. Digits that overflow
  // an int, such as "99999999999", are still an integer to the user and get the range message
  // instead.
  if (t.empty() || ec != std::errc() || stop != end) {
    message = ec == std::errc::result_out_of_range ? IntegerMessage(low, high) : "Please enter an integer.";
    return std::nullopt;
  }
  if (value < low || value > high) {
    message = IntegerMessage(low, high);
    return std::nullopt;
  }
  return value;
}

// Tells where the endian choice is stored: for these kinds in the low four bits of item 31, for
// others in item 30. RecordToControls and ControlsToRecord both ask here, so loading and saving
// use the same place.
bool EndianInOption31(int kind) {
  for (int k : {1, 2, 4, 9, 10, 11, 15, 16, 24})
    if (kind == k) return true;
  return false;
}

// The position in the array is the value stored in the record, so the order must not change. Kind
// 0 names pixel component orders, the other kinds byte orders.
std::array<const char *, 4> EndianEntries(int kind) {
  if (kind == 0) return {"UYVY/BGRG", "YUYV/GBGR", "VYUY/RGBG", "YVYU/GRGB"};
  return {"D3,D2,D1,D0", "D2,D3,D0,D1", "D1,D0,D3,D2", "D0,D1,D2,D3"};
}

// Stops at the first index without an entry, so a name's position in the result equals its color
// index; entries after a gap are not reached.
std::vector<std::string> ColorNames(const CDruSetting &setting) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kMaxColors; ++i) {
    ColorGuid guid{};
    std::string name;
    if (setting.LookupColorFormat(static_cast<int>(i), guid, name, 127) != 0) break;
    names.push_back(name);
  }
  return names;
}

// For KEX-03, in any case of letters, the answer depends on the timing marker that ApplyKexTiming
// sets; for other models it depends on the clipping switch.
std::string ClippingStatus(const CDruSetting &setting, const std::string &model) {
  if (EqualsNoCase(model, "KEX-03")) return setting.tail[kTimingMarker] == kPresent ? "Valid" : "Invalid";
  return setting.clipping.enabled ? "ON" : "OFF";
}

// Turns stored bytes into control positions. Values a combo does not list become -1, which
// ControlsToRecord later takes as "leave the stored value alone".
SettingControls RecordToControls(const CDruSetting &setting, int kind) {
  SettingControls c;
  c.ckinSelect = Radio(setting.Item(16));
  c.ckinDivide = Radio(setting.Item(17));
  c.embeddedSync = Radio(setting.Item(24));
  c.clockEdge = Radio(setting.Item(26));
  c.hsyncPolarity = Radio(setting.Item(27));
  c.vsyncPolarity = Radio(setting.Item(28));
  c.dePolarity = Radio(setting.Item(25));
  c.deInputMode = Radio(setting.Item(32));
  c.decimation = Position(setting.Item(33), 4);
  // Item 31 is shared: the low four bits hold the endian for some kinds and the high four the bit
  // shift. A value of 0x21 gives endian 1 and bit shift 2.
  c.endian = Position(EndianInOption31(kind) ? setting.Item(31) & 0x0F : setting.Item(30), 4);
  c.bitShift = Position(setting.Item(31) >> 4, 4);
  // Only the low four bits count here; the high four are the HDMI input range that
  // RecordToAdvanced reads.
  c.hdmiOutputFull = (setting.Item(34) & 0x0F) != 0 ? 1 : 0;
  c.uvcWidth = std::to_string(setting.uvcWidth);
  c.uvcHeight = std::to_string(setting.uvcHeight);
  c.uvcFps = setting.uvcFrameRate.substr(0, 127);
  // A negative index, meaning no color chosen, shows as the first entry.
  c.uvcColor = std::max(setting.uvcColorIndex, 0);
  c.uvcBoardId = setting.uvcBoardId >= 0 && setting.uvcBoardId <= 8 ? setting.uvcBoardId : 0;
  return c;
}

// Returns nothing on success, or the control id and message of the first refused field, so the
// caller can point the user to it.
std::optional<FieldError> ControlsToRecord(const SettingControls &c, CDruSetting &setting, int kind) {
  // Every field is checked before anything is stored, so a refused value leaves the record whole.
  std::string message;
  const auto width = ParseIntegerField(c.uvcWidth, 0, 0xFFFF, message);
  if (!width) return FieldError{1113, message};
  const auto height = ParseIntegerField(c.uvcHeight, 0, 0xFFFF, message);
  if (!height) return FieldError{1114, message};
  if (!ValidFrameRate(c.uvcFps))
    return FieldError{1112,
                      "Please enter a frame rate from 1 to 120, or with up to three decimals up to 65.535."};

  setting.SetItem(16, static_cast<std::uint8_t>(c.ckinSelect));
  setting.SetItem(17, static_cast<std::uint8_t>(c.ckinDivide));
  setting.SetItem(24, static_cast<std::uint8_t>(c.embeddedSync));
  setting.SetItem(26, static_cast<std::uint8_t>(c.clockEdge));
  setting.SetItem(27, static_cast<std::uint8_t>(c.hsyncPolarity));
  setting.SetItem(28, static_cast<std::uint8_t>(c.vsyncPolarity));
  setting.SetItem(25, static_cast<std::uint8_t>(c.dePolarity));
  setting.SetItem(32, static_cast<std::uint8_t>(c.deInputMode));
  if (c.decimation >= 0) setting.SetItem(33, static_cast<std::uint8_t>(c.decimation));
  // Endian and bit shift are merged into one local copy, so each keeps the other's bits. From
  // 0x21, endian 3 gives 0x23 and bit shift 1 then gives 0x13.
  std::uint8_t option31 = setting.Item(31);
  if (c.endian >= 0) {
    if (EndianInOption31(kind))
      option31 = static_cast<std::uint8_t>((option31 & 0xF0) | c.endian);
    else
      setting.SetItem(30, static_cast<std::uint8_t>(c.endian));
  }
  if (c.bitShift >= 0) option31 = static_cast<std::uint8_t>((option31 & 0x0F) | c.bitShift << 4);
  setting.SetItem(31, option31);
  // Replaces only the low four bits, as the high four belong to the advanced dialog's input range.
  setting.SetItem(34, static_cast<std::uint8_t>((setting.Item(34) & 0xF0) | (c.hdmiOutputFull ? 1 : 0)));
  setting.uvcWidth = *width;
  setting.uvcHeight = *height;
  setting.uvcFrameRate = std::string(TrimBlanks(c.uvcFps));
  setting.uvcColorIndex = c.uvcColor;
  setting.uvcBoardId = c.uvcBoardId;
  return std::nullopt;
}

// Fills the timing part of the tail in the record only; nothing is sent to the board here. VSSP
// and HSPR are each stored at two neighbouring offsets, and tail bytes not named below keep their
// old contents.
void ApplyKexTiming(CDruSetting &setting, const KEX::KexGeneratorTiming &timing) {
  auto &tail = setting.tail;
  tail[kTimingMarker] = kPresent;
  PutU32(tail, 272, timing.VSSP);
  PutU32(tail, 276, timing.VSSP);
  PutU32(tail, 280, timing.VSPP);
  PutU32(tail, 288, timing.HSSP);
  PutU32(tail, 292, timing.HSIP);
  PutU32(tail, 296, timing.HSPP);
  PutU32(tail, 304, timing.HSPR);
  PutU32(tail, 308, timing.HSPR);
  PutU32(tail, 320, timing.DESP);
  PutU32(tail, 324, timing.DEIP);
  PutU32(tail, 328, timing.DEPP);
  PutU32(tail, 332, timing.DEPR);
  PutU32(tail, 352, timing.PicWidth);
  PutU32(tail, 356, timing.PicHeight);
}

// Reads the three registers in turn and gives up at the first failure, returning a default
// DetectedSize.
DetectedSize DetectInputSize(CZorUsbControl &usb) {
  std::uint32_t count = 0, height = 0, bus = 0;
  if (!usb.ReadFpgaRegister32(0x10000040, count) || !usb.ReadFpgaRegister32(0x10000044, height) ||
      !usb.ReadFpgaRegister32(0xB0000004, bus))
    return {};
  // The width register counts bus words: 16 bytes of them for bus codes 2 and 3, 8 for 1, 32 for 0.
  static constexpr int kBytesPerCount[4] = {32, 8, 16, 16};
  // The product is formed in 64 bits because a 32-bit count times 32 can exceed an int. A count of
  // 960 with bus code 0 gives 960 * 32 / 16 = 1920; with code 1 a count of 3840 gives the same
  // width.
  const long long width = static_cast<long long>(count) * kBytesPerCount[bus & 3] / 16;
  // Capped at the largest int, since a wrapped negative size would be shown as "(Error)" by
  // DetectedText.
  return {static_cast<int>(std::min<long long>(width, 0x7FFFFFFF)),
          static_cast<int>(std::min<std::uint32_t>(height, 0x7FFFFFFF))};
}

std::string DetectedText(const DetectedSize &detected) {
  if (detected.width < 0 || detected.height < 0) return "(Error)";
  // Only two zeros mean no input; with one zero the size is still printed, such as "1920 x 0".
  if (detected.width == 0 && detected.height == 0) return "(No Input)";
  char text[48];
  std::snprintf(text, sizeof text, "%d x %d", detected.width, detected.height);
  return text;
}

// Each axis is handled alone: an input 1920 wide with a clipping width of 1280 gives x0 = 320.
// Where the clipping is larger than the input, or no size was detected, the old offset stays.
ClippingValues Centered(const ClippingValues &values, const DetectedSize &detected) {
  ClippingValues centered = values;
  if (detected.width <= 0 || detected.height <= 0) return centered;
  if (detected.width - values.width >= 0) centered.x0 = (detected.width - values.width) / 2;
  if (detected.height - values.height >= 0) centered.y0 = (detected.height - values.height) / 2;
  return centered;
}

// The fields are checked even when clipping is off. `error` is set only on failure and names the
// first bad field in the table's order.
std::optional<ClippingValues> ParseClipping(bool enabled, const ClippingTexts &texts, FieldError &error) {
  struct Field {
    const std::string &text;
    int id, low, high;
    // A pointer to member lets one loop store each parsed number in its own field of the result.
    int ClippingValues::*member;
  };
  const Field fields[] = {{texts.x0, 1113, 0, 8191, &ClippingValues::x0},
                          {texts.width, 1114, 1, 8192, &ClippingValues::width},
                          {texts.y0, 1115, 0, 8191, &ClippingValues::y0},
                          {texts.height, 1116, 1, 8191, &ClippingValues::height}};
  ClippingValues values;
  values.enabled = enabled ? 1 : 0;
  for (const Field &field : fields) {
    std::string message;
    const auto value = ParseIntegerField(field.text, field.low, field.high, message);
    if (!value) {
      error = {field.id, message};
      return std::nullopt;
    }
    values.*field.member = *value;
  }
  return values;
}

AdvancedControls RecordToAdvanced(const CDruSetting &setting) {
  AdvancedControls c;
  const std::uint8_t frequency = setting.Item(36);
  // Codes 1 and 6 have positions of their own and everything else shows as position 0.
  // AdvancedToRecord writes 15 for position 0, so saving replaces an unlisted code with 15.
  c.i2cFrequency = frequency == 1 ? 2 : frequency == 6 ? 1 : 0;
  c.i2cDelay = Position(setting.Item(37), 1);
  c.sw1Function = Position(setting.Item(35), 4);
  c.hdmiInputRange = Position(setting.Item(34) >> 4, 2);
  const std::uint8_t dphy = setting.Item(38);
  // 255 is shown as the first choice; other values above 3 leave the combo without a selection.
  c.dphy = dphy == 255 ? 0 : Position(dphy, 4);
  const std::uint8_t raw = setting.Item(19);
  // The choice sits in the high four bits, so 0x20 gives 2. Values from 0xF0 up count as 0, and
  // 0x40 to 0xEF give no selection.
  c.rawProcessing = raw > 239 ? 0 : Position(raw >> 4, 4);
  return c;
}

void AdvancedToRecord(const AdvancedControls &c, CDruSetting &setting) {
  // A combo left without a selection (a stored value it does not list) keeps the stored value.
  static constexpr std::uint8_t kFrequencies[3] = {15, 6, 1};
  // The upper bound also keeps the index inside the three-entry table.
  if (c.i2cFrequency >= 0 && c.i2cFrequency < 3) setting.SetItem(36, kFrequencies[c.i2cFrequency]);
  if (c.i2cDelay >= 0) setting.SetItem(37, static_cast<std::uint8_t>(c.i2cDelay));
  if (c.sw1Function >= 0) setting.SetItem(35, static_cast<std::uint8_t>(c.sw1Function));
  if (c.hdmiInputRange >= 0)
    setting.SetItem(34, static_cast<std::uint8_t>((setting.Item(34) & 0x0F) | c.hdmiInputRange << 4));
  if (c.dphy >= 0) setting.SetItem(38, static_cast<std::uint8_t>(c.dphy));
  if (c.rawProcessing >= 0)
    setting.SetItem(19, static_cast<std::uint8_t>((setting.Item(19) & 0x0F) | c.rawProcessing << 4));
}

std::string ReadInitDataText(CZorUsbControl &usb) {
  if (!usb.HasInitData()) return kNoInitData;
  const std::uint32_t start = usb.Layout().initData;
  // Starting from zeros means that when a read fails, the part never reached holds no stray text.
  std::vector<std::uint8_t> region(kInitDataSize, 0);
  for (std::uint32_t at = 0; at < kInitDataSize; at += 256)
    if (!usb.SpiRead(256, region.data() + at, static_cast<int>(start + at))) break;
  // Skips the marker in byte 0. The length is bounded because data on the board may lack a closing
  // zero.
  const auto *text = reinterpret_cast<const char *>(region.data() + 1);
  return std::string(text, strnlen(text, kInitDataSize - 1));
}

std::vector<std::uint8_t> InitDataImage(const std::string &text) {
  std::vector<std::uint8_t> image(kInitDataSize, 0);
  image[0] = kPresent;
  // Two bytes are kept back, one for the marker and one for the closing zero; longer text is cut.
  const std::size_t n = std::min<std::size_t>(text.size(), kInitDataSize - 2);
  std::memcpy(image.data() + 1, text.data(), n);
  return image;
}

// Only 64 bytes are needed to clear: the first is 0xFF in place of the marker and the text after
// it is empty.
std::vector<std::uint8_t> ClearedInitData() {
  std::vector<std::uint8_t> cleared(64, 0);
  cleared[0] = 0xFF;
  return cleared;
}

// Nothing comes back when the user cancels or the file cannot be opened. Otherwise the text is
// returned for display, and the message box tells how the write went.
std::optional<std::string> SetInitDataFromFile(CModuleTool &tool) {
  const char *const key = "I2CInitFileName";
  const auto path = tool.Files().ChooseFileToOpen(CModuleTool::kOpenFileTitle,
                                                  "Text File (*.txt)|*.txt|ALL File (*.*)|*.*||",
                                                  tool.Ini().GetString(key, ""));
  if (!path) return std::nullopt;
  // Kept before the file is opened, so the next dialog starts from this choice even if opening
  // fails.
  tool.Ini().WriteString(key, *path);
  std::ifstream file(*path, std::ios::binary);
  if (!file) {
    tool.Message({"File can't open", "Error"});
    return std::nullopt;
  }
  // The region holds the marker, at most 65,534 bytes of text and a closing zero.
  std::string text(kInitDataSize - 2, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer ends the read early, so gcount gives the real length; a longer
  // file is cut at the buffer's size.
  text.resize(static_cast<std::size_t>(file.gcount()));
  const std::vector<std::uint8_t> image = InitDataImage(text);
  if (tool.Usb().WriteInitData(static_cast<std::uint32_t>(image.size()), image.data()))
    tool.Message({"Write Initialization Data Succeeded.", "Info"});
  else
    tool.Message({"Error: Write Initialization Data Failed.", "Error"});
  // Cut at the first zero byte, as ReadInitDataText does when it reads the region back.
  return text.substr(0, strnlen(text.c_str(), text.size()));
}

std::string ClearInitData(CModuleTool &tool) {
  const std::vector<std::uint8_t> cleared = ClearedInitData();
  if (tool.Usb().WriteInitData(static_cast<std::uint32_t>(cleared.size()), cleared.data()))
    tool.Message({"Clear Initialization Data Succeeded.", "Info"});
  else
    tool.Message({"Error: Clear Initialization Data Failed.", "Error"});
  return kNoInitData;
}

// Sets the section and path that Save relies on, so this or Load must run before Save.
void DruSettingValues::MakeFilePath(const std::string &directory, const std::string &appName) {
  currentDirectory = directory;
  section = appName;
  filePath = directory + "/" + appName + ".dru";
}

// Missing keys take the defaults given here. Values are cut to 8 bits, so 256 in the file becomes
// 0. options[4] has no key and keeps its value.
int DruSettingValues::Load(const std::string &directory, const std::string &appName) {
  MakeFilePath(directory, appName);
  const CProfileFile file(section, filePath);
  options[0] = static_cast<std::uint8_t>(file.GetInt("CKINOutSelect", 0));
  options[1] = static_cast<std::uint8_t>(file.GetInt("CKINOutDivide", 0));
  options[2] = static_cast<std::uint8_t>(file.GetInt("ColorSpaceSelect", 0));
  options[3] = static_cast<std::uint8_t>(file.GetInt("ITU_BT656Mode", 0));
  options[5] = static_cast<std::uint8_t>(file.GetInt("PolarityOfPixelClockEdge", 0));
  options[6] = static_cast<std::uint8_t>(file.GetInt("PolarityOfH-SyncandDE", 0));
  options[7] = static_cast<std::uint8_t>(file.GetInt("PolarityOfV-Sync", 0));
  // Bytes 8 and 9 share one key; the file keeps the later one written.
  options[8] = static_cast<std::uint8_t>(file.GetInt("CSSwapMode", 0));
  options[9] = static_cast<std::uint8_t>(file.GetInt("CSSwapMode", 3));
  uvcWidth = file.GetInt("UVC_Width", 1280);
  uvcHeight = file.GetInt("UVC_Height", 720);
  uvcFps = file.GetString("UVC_FPS", "30");
  uvcColor = file.GetInt("UVC_Color", -1);
  return 1;
}

bool DruSettingValues::Save() const {
  const CProfileFile file(section, filePath);
  bool ok = true;
  // The write stands before `&& ok`, so every key is attempted even after one fails, and a single
  // failure still makes the result false.
  ok = file.WriteInt("CKINOutSelect", options[0]) && ok;
  ok = file.WriteInt("CKINOutDivide", options[1]) && ok;
  ok = file.WriteInt("ColorSpaceSelect", options[2]) && ok;
  ok = file.WriteInt("ITU_BT656Mode", options[3]) && ok;
  ok = file.WriteInt("PolarityOfPixelClockEdge", options[5]) && ok;
  ok = file.WriteInt("PolarityOfH-SyncandDE", options[6]) && ok;
  ok = file.WriteInt("PolarityOfV-Sync", options[7]) && ok;
  ok = file.WriteInt("CSSwapMode", options[8]) && ok;
  ok = file.WriteInt("CSSwapMode", options[9]) && ok;
  ok = file.WriteInt("UVC_Width", uvcWidth) && ok;
  ok = file.WriteInt("UVC_Height", uvcHeight) && ok;
  ok = file.WriteString("UVC_FPS", uvcFps) && ok;
  ok = file.WriteInt("UVC_Color", uvcColor) && ok;
  return ok;
}

int DruSettingValues::GetColorEntry(const std::string &directory, const std::string &appName, int index,
                                    ColorGuid &guid, std::string &name, std::size_t nameSize) {
  // A temporary record does the lookup in the program's .ini file, not in the .dru file that holds
  // the values. Its result is passed on as it is; ColorNames takes a nonzero one as the end of the
  // list.
  CDruSetting lookup;
  lookup.SetColorListFile(directory + "/" + appName + ".ini", appName);
  return lookup.LookupColorFormat(index, guid, name, nameSize);
}

}  // namespace dru
