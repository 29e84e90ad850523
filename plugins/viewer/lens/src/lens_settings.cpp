// Loading and saving the viewer plug-ins' settings.
#include "lens/lens_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/profile_file.h"
#include "platform/ini.h"

namespace lens {
namespace {

std::string Key(const char *format, int n) {
  char key[32];
  std::snprintf(key, sizeof key, format, n);
  return key;
}

// The "frequency" text written when the file has none.
const char *DefaultFrequencyText(LensForm form) { return form == LensForm::Lanelens ? "200000." : "54000."; }

constexpr int kRowKeys = 20;

// The clock row and the rows VS0 to D24-31 of the option dialog.
constexpr bool IsRowId(int id) { return id == kRowClock || (id >= kRowVs0 && id <= kRowData3); }

}  // namespace

std::string EightDigits(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.8g", static_cast<double>(static_cast<float>(value)));
  // Like _gcvt, the mantissa always carries its decimal point ("54000.", "1.e+12").
  const char *exponent = std::strpbrk(text, "eE");
  const std::size_t mantissaLength = exponent != nullptr ? static_cast<std::size_t>(exponent - text) : std::strlen(text);
  const std::string mantissa(text, mantissaLength);
  if (mantissa.find_first_of(".ni") != std::string::npos) return text;  // a point already, or inf / nan
  return mantissa + "." + (exponent != nullptr ? exponent : "");
}

EdgelensOption::EdgelensOption(LensForm form, std::filesystem::path pluginPath)
    : form_(form), pluginPath_(std::move(pluginPath)) {}

void EdgelensOption::ComposeIniPath() {
  std::filesystem::path ini = pluginPath_;
  ini.replace_extension(".ini");
  iniPath_ = ini.string();
  section_ = pluginPath_.stem().string();
}

int EdgelensOption::Load() {
  ComposeIniPath();
  const CProfileFile file(section_, iniPath_);
  // Every value is read into the range the plug-in can use; any other value reads as its default.
  syncMode_ = file.GetIntIn(kKeySyncMode, 0, 0, 1);
  additionalLine_ = file.GetIntIn(kKeyAdditionalLine, 0, 0, 1);
  pixelPola_ = file.GetIntIn(kKeyPixelPola, 0, 0, 1);
  const char *frequencyText = DefaultFrequencyText(form_);
  // A negative clock or one that single precision cannot hold has no time axis.
  const double stored = std::atof(file.GetString(kKeyFrequency, frequencyText).c_str());
  frequency_ = static_cast<float>(InRangeOr(stored, 0.0, kMaxFrequency, std::atof(frequencyText)));
  if (form_ == LensForm::Lanelens) frequency_ = kLanelensFrequency;
  dataWidth_ = file.GetIntIn(kKeyDataWidth, 2, 0, 3);

  values_.clear();
  // The file is read again for every key: a count of a few billion would keep the host busy for
  // hours and fill its memory.
  const int count = file.GetIntIn(kKeyValueCount, 0, 0, kMaxValues);
  for (int i = 1; i <= count; ++i) {
    const std::string nameKey = Key(kKeyValueName, i);
    const int width = file.GetInt(Key(kKeyValueWidth, i), 0);
    values_.push_back({file.GetString(nameKey, nameKey), file.GetInt(Key(kKeyValueAddress, i), 0),
                       width == 1 || width == 2 || width == 4 ? width : 0});
  }

  rows_.clear();
  if (form_ == LensForm::Lanelens) {
    // Save numbers the keys from 0, this reads from 1: the first stored row (the clock row, which
    // the option dialog stores twice) is never read back.
    for (int i = 1; i <= kRowKeys; ++i) {
      if (const int id = file.GetInt(Key(kKeyRow, i), 0); IsRowId(id)) rows_.push_back(id);
    }
  }
  return 1;
}

int EdgelensOption::Save() {
  ComposeIniPath();
  const CProfileFile file(section_, iniPath_);
  file.WriteInt(kKeySyncMode, syncMode_);
  file.WriteInt(kKeyAdditionalLine, additionalLine_);
  file.WriteInt(kKeyPixelPola, pixelPola_);
  file.WriteString(kKeyFrequency, EightDigits(frequency_));
  file.WriteInt(kKeyDataWidth, dataWidth_);
  if (form_ == LensForm::Lanelens && !rows_.empty()) {
    for (int i = 0; i < kRowKeys; ++i) {
      plat::WritePrivateProfileString(section_.c_str(), Key(kKeyRow, i).c_str(), nullptr, iniPath_.c_str());
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) file.WriteInt(Key(kKeyRow, static_cast<int>(i)), rows_[i]);
  }
  return 1;
}

}  // namespace lens
