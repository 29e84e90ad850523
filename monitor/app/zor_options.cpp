// Loading and saving ZORMon's settings.
#include "zor_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <variant>

#include "pix/picture_type.h"

namespace {

constexpr const char *kApplicationName = "ZORMon";

std::string CurrentDirectory() {
  std::error_code ec;
  const auto dir = std::filesystem::current_path(ec);
  return ec ? std::string(".") : dir.string();
}

std::string IniPathIn(const std::string &directory) { return directory + "/" + kApplicationName + ".ini"; }

std::string Hex(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
  return text;
}

// Hexadecimal digits up to the first other character; no digit gives 0.
int ParseHex(const std::string &text) {
  return static_cast<int>(static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16)));
}

enum class Form { Boolean, IntAsBoolean, Decimal, Hexadecimal, ZoomText, Text };
using Field = std::variant<bool *, int *, double *, std::string *>;

struct Key {
  const char *name;
  Form form;
  bool saved;
  Field (*field)(CZOROptions &);
  // For a number with a fixed set of meanings: whether a loaded value is one of them. Any other
  // value read from the file gives way to the default, so that garbage is neither used nor saved.
  bool (*known)(int) = nullptr;
};

#define ZOR_FIELD(member) [](CZOROptions &o) -> Field { return &o.member; }

constexpr bool IsPictureType(int v) { return v >= 0 && v <= 14; }
constexpr bool IsMonitorMode(int v) { return v == 2 || v == 4 || v == 8 || v == 12 || v == 16; }
constexpr bool IsSaveFormat(int v) { return v >= 0 && v <= 2; }
// The MIPI dialog's lists store -1 when nothing is checked.
constexpr bool IsMipiDataType(int v) {
  return v == -1 || v == 0x1E || v == 0x24 || v == 0x2A || v == 0x2B || v == 0x2C || v == 0x2E || v == 0x2F;
}
constexpr bool IsLaneCount(int v) { return v == -1 || (v >= 1 && v <= 4); }
constexpr bool IsVirtualChannel(int v) { return v >= -1 && v <= 3; }
constexpr bool IsFlag(int v) { return v == 0 || v == 1; }
constexpr bool IsInputWidth(int v) { return v == 8 || v == 16 || v == 24 || v == 32; }
// The option dialog takes three digits for the recording time-out.
constexpr bool IsRecordingTimeout(int v) { return v >= 1 && v <= 999; }
constexpr bool IsMonitorTimeout(int v) { return v >= 0; }
// The Recording dialog's limits.
constexpr bool IsRecordingFrames(int v) { return v >= 1 && v <= 9999; }
constexpr bool IsRecordingMByte(int v) { return v >= 1 && v <= 256; }
// Monitoring & Save runs for 1 to 3600 s; a preview interval longer than the longest run shows none.
constexpr bool IsSaveSeconds(int v) { return v >= 1 && v <= 3600; }
constexpr bool IsPreviewSeconds(int v) { return v >= 0 && v <= 3600; }
constexpr bool IsPositive(int v) { return v >= 1; }
// The RGB565 format codes 0 to 6.
constexpr bool IsRgb565Format(int v) { return v >= 0 && v <= 6; }

// Every key in the order of loading; saving walks the same order and skips the unsaved ones.
constexpr Key kKeys[] = {
    {"MonSaveInterlase", Form::IntAsBoolean, true, ZOR_FIELD(MonSaveInterlase)},
    {"SyncMode", Form::Boolean, true, ZOR_FIELD(SyncMode)},
    {"EdgeMode", Form::Boolean, true, ZOR_FIELD(EdgeMode)},
    {"VSyncInvert", Form::Boolean, true, ZOR_FIELD(VSyncInvert)},
    {"SAVEAV", Form::Boolean, true, ZOR_FIELD(SAVEAV)},
    {"MonSavePreTimeNum", Form::Decimal, true, ZOR_FIELD(MonSavePreTimeNum), IsPreviewSeconds},
    {"MonSavePreviewFlag", Form::Boolean, true, ZOR_FIELD(MonSavePreviewFlag)},
    {"MonSaveFileName", Form::Text, true, ZOR_FIELD(MonSaveFileName)},
    {"MonSaveTimeNum", Form::Decimal, true, ZOR_FIELD(MonSaveTimeNum), IsSaveSeconds},
    {"MonSaveFrameNum", Form::Decimal, true, ZOR_FIELD(MonSaveFrameNum), IsPositive},
    {"MonSaveFrames", Form::Boolean, true, ZOR_FIELD(MonSaveFrames)},
    {"MonMode", Form::Decimal, true, ZOR_FIELD(MonMode), IsMonitorMode},
    {"Display", Form::Boolean, true, ZOR_FIELD(Display)},
    {"Zoom", Form::ZoomText, true, ZOR_FIELD(Zoom)},
    {"PictureType", Form::Decimal, true, ZOR_FIELD(PictureType), IsPictureType},
    {"isFrames", Form::Boolean, true, ZOR_FIELD(isFrames)},
    {"FrameNum", Form::Decimal, true, ZOR_FIELD(FrameNum), IsRecordingFrames},
    {"MByteNum", Form::Decimal, true, ZOR_FIELD(MByteNum), IsRecordingMByte},
    {"CutOutSizeLeft", Form::Decimal, true, ZOR_FIELD(CutOutSize.left)},
    {"CutOutSizeTop", Form::Decimal, true, ZOR_FIELD(CutOutSize.top)},
    {"CutOutSizeRight", Form::Decimal, true, ZOR_FIELD(CutOutSize.right)},
    {"CutOutSizeBottom", Form::Decimal, true, ZOR_FIELD(CutOutSize.bottom)},
    {"SharedMemorySizeMByte", Form::Decimal, true, ZOR_FIELD(SharedMemorySizeMByte)},
    {"DisplayMemorySizeMByte", Form::Decimal, true, ZOR_FIELD(DisplayMemorySizeMByte)},
    {"STSERR_MSG", Form::Boolean, false, ZOR_FIELD(STSERR_MSG)},
    {"RECTIMEOUT", Form::Decimal, true, ZOR_FIELD(RECTIMEOUT), IsRecordingTimeout},
    {"MONTIMEOUT", Form::Decimal, true, ZOR_FIELD(MONTIMEOUT), IsMonitorTimeout},
    {"MonSaveFormat", Form::Decimal, true, ZOR_FIELD(MonSaveFormat), IsSaveFormat},
    {"SelectDataType", Form::Hexadecimal, true, ZOR_FIELD(SelectDataType), IsMipiDataType},
    {"SelectNumberOfLanes", Form::Decimal, true, ZOR_FIELD(SelectNumberOfLanes), IsLaneCount},
    {"SelectVirtualChannel", Form::Decimal, true, ZOR_FIELD(SelectVirtualChannel), IsVirtualChannel},
    {"IncludingEmbeddesLine", Form::Decimal, true, ZOR_FIELD(IncludingEmbeddesLine), IsFlag},
    {"WindowX", Form::Decimal, true, ZOR_FIELD(WindowX)},
    {"WindowY", Form::Decimal, true, ZOR_FIELD(WindowY)},
    {"WindowWidth", Form::Decimal, true, ZOR_FIELD(WindowWidth)},
    {"WindowHeight", Form::Decimal, true, ZOR_FIELD(WindowHeight)},
    {"RowBitMode", Form::Decimal, true, ZOR_FIELD(RowBitMode), IsFlag},
    {"DataInputBitWidth", Form::Decimal, true, ZOR_FIELD(DataInputBitWidth), IsInputWidth},
    {"Rgb565ByteSwap", Form::Decimal, false, ZOR_FIELD(Rgb565ByteSwap), IsRgb565Format},
    {"MipiErrAutoRecover", Form::Decimal, true, ZOR_FIELD(MipiErrAutoRecover), IsFlag},
};

#undef ZOR_FIELD

}  // namespace

int PictureTypeOfMipiDataType(int dataType) {
  switch (dataType) {
    case 0x1E: return 3;
    case 0x24: return 13;
    case 0x2A: return 2;
    case 0x2B: return 6;
    case 0x2C: return 7;
    case 0x2E: return 8;
    case 0x2F: return 9;
    default: return 2;
  }
}

int MonitorPictureType(std::uint32_t boardModel, int pictureType, int selectDataType) {
  constexpr std::uint32_t kModelZor09 = 9;
  if (boardModel == kModelZor09) return pictureType;
  switch (pictureType) {
    case PT_RGB565:
    case PT_RAW8:
    case PT_YUY2:
    case PT_RAW10:
    case PT_RAW12:
    case PT_RAW16:
    case PT_RAW20:
    case PT_RGB24: return pictureType;
    default: return PictureTypeOfMipiDataType(selectDataType);
  }
}

CZOROptions::Rect CutOutOnCamera(const CZOROptions::Rect &setting, int cameraWidth, int cameraHeight) {
  const CZOROptions::Rect whole{0, 0, cameraWidth, cameraHeight};
  if (setting.IsEmpty()) return whole;
  // A camera that has not told its size yet leaves nothing to fit to: the board waits for it.
  if (cameraWidth <= 0 || cameraHeight <= 0) return setting;
  if (setting.left < 0 || setting.top < 0 || setting.left >= cameraWidth || setting.top >= cameraHeight)
    return whole;
  // Widths stay even: the board takes no other.
  const auto width =
      std::min<std::int64_t>(std::int64_t{setting.right} - setting.left, cameraWidth - setting.left) & ~1;
  const auto height =
      std::min<std::int64_t>(std::int64_t{setting.bottom} - setting.top, cameraHeight - setting.top);
  if (width <= 0) return whole;
  return {setting.left, setting.top, setting.left + static_cast<int>(width),
          setting.top + static_cast<int>(height)};
}

CZOROptions::CZOROptions() : CZOROptions(CurrentDirectory()) {}

CZOROptions::CZOROptions(const std::string &directory) : profile_(kApplicationName, IniPathIn(directory)) {
  Load();
}

CZOROptions::~CZOROptions() { Save(); }

void CZOROptions::Load() {
  for (const Key &key : kKeys) {
    const Field field = key.field(*this);
    switch (key.form) {
      case Form::Boolean: {
        bool *b = std::get<bool *>(field);
        *b = profile_.GetBool(key.name, *b);
        break;
      }
      case Form::IntAsBoolean: {
        int *i = std::get<int *>(field);
        *i = profile_.GetBool(key.name, *i != 0) ? 1 : 0;
        break;
      }
      case Form::Decimal:
      case Form::Hexadecimal: {
        // The member holds its default until the file's value is read.
        int *i = std::get<int *>(field);
        const int fallback = *i;
        *i = key.form == Form::Decimal ? profile_.GetInt(key.name, *i)
                                       : ParseHex(profile_.GetString(key.name, Hex(*i)));
        if (key.known != nullptr && !key.known(*i)) *i = fallback;
        break;
      }
      case Form::ZoomText: {
        double *d = std::get<double *>(field);
        *d = ParseZoomText(profile_.GetString(key.name, FormatZoom(*d)));
        break;
      }
      case Form::Text: {
        std::string *s = std::get<std::string *>(field);
        *s = profile_.GetString(key.name, *s);
        break;
      }
    }
  }
  BringBackBrokenValues();
}

void CZOROptions::BringBackBrokenValues() {
  if (!(Zoom >= kMinZoom && Zoom <= kMaxZoom)) Zoom = kDefaultZoom;  // also a text that is no number
  if (SharedMemorySizeMByte < 1 || SharedMemorySizeMByte > kMaxSharedMemoryMByte)
    SharedMemorySizeMByte = kDefaultSharedMemoryMByte;
  if (DisplayMemorySizeMByte < 1 || DisplayMemorySizeMByte > kMaxDisplayMemoryMByte)
    DisplayMemorySizeMByte = kDefaultDisplayMemoryMByte;
  // A cut-out the Option dialog cannot have stored (a corner left of or above the picture, a corner
  // or a side of more than five digits, an odd width) no board takes: every start would fail.
  const Rect &c = CutOutSize;
  if (!c.IsEmpty() && !(c.left >= 0 && c.top >= 0 && c.left <= kMaxCutOutSide && c.top <= kMaxCutOutSide &&
                        c.right - c.left <= kMaxCutOutSide && c.bottom - c.top <= kMaxCutOutSide &&
                        (c.right - c.left) % 2 == 0))
    CutOutSize = kDefaultCutOut;
}

bool CZOROptions::Save() {
  bool ok = true;
  for (const Key &key : kKeys) {
    if (!key.saved) continue;
    const Field field = key.field(*this);
    switch (key.form) {
      case Form::Boolean:
        ok &= profile_.WriteBool(key.name, *std::get<bool *>(field));
        break;
      case Form::IntAsBoolean:
        ok &= profile_.WriteBool(key.name, *std::get<int *>(field) != 0);
        break;
      case Form::Decimal:
        ok &= profile_.WriteInt(key.name, *std::get<int *>(field));
        break;
      case Form::Hexadecimal:
        ok &= profile_.WriteString(key.name, Hex(*std::get<int *>(field)));
        break;
      case Form::ZoomText:
        ok &= profile_.WriteString(key.name, FormatZoom(*std::get<double *>(field)));
        break;
      case Form::Text:
        ok &= profile_.WriteString(key.name, *std::get<std::string *>(field));
        break;
    }
  }
  return ok;
}
