// The settings of the viewer plug-ins, in an ini file beside the plug-in: EdgelensOption in the form
// of Lanelens (row list, fixed 100000 kHz clock) or of Edgelens (rows from the bus width).
#pragma once
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace lens {

// The key names, shared by every part of the plug-ins.
inline constexpr const char *kKeySyncMode = "SyncMode";
inline constexpr const char *kKeyAdditionalLine = "AdditionalLine";
inline constexpr const char *kKeyPixelPola = "PixelPola";
inline constexpr const char *kKeyFrequency = "frequency";
inline constexpr const char *kKeyDataWidth = "DataWidth";
inline constexpr const char *kKeyValueCount = "ValueCnt";
inline constexpr const char *kKeyValueAddress = "ValueAdr%d";
inline constexpr const char *kKeyValueWidth = "ValueWidth%d";
inline constexpr const char *kKeyValueName = "ValueName%d";
inline constexpr const char *kKeyRow = "data_%d";

enum class LensForm { Lanelens, Edgelens };

// The ids of Lanelens' rows, which its "data_%d" keys store.
enum LanelensRowId : int {
  kRowClock = 17004,
  kRowVs0 = 18046,  // VS0, HS0, DE0, VS1, ... DE3: 18046 .. 18057
  kRowVcid = 18058,
  kRowDataType = 18059,
  kRowData0 = 18060,  // D00-07
  kRowData1 = 18061,  // D08-15
  kRowData2 = 18062,  // D16-23
  kRowData3 = 18063,  // D24-31
};

// A value cut out of a 64-bit sample for the Additional Line Data dialog.
struct ValueEntry {
  std::string name;
  std::int32_t shift = 0;  // bit position of the lowest bit, taken modulo 64
  std::int32_t width = 0;  // bytes: 1, 2 or 4; other widths show nothing
  friend bool operator==(const ValueEntry &, const ValueEntry &) = default;
};

// The 8 significant digits of `value` narrowed to single precision, with a decimal point always
// present before any exponent: 27000.12345 gives "27000.123", 54000 gives "54000.".
std::string EightDigits(double value);

class EdgelensOption {
public:
  // `pluginPath` is the plug-in's own file: the ini file is that path with ".ini", the section its
  // file name without extension.
  EdgelensOption(LensForm form, std::filesystem::path pluginPath);
  virtual ~EdgelensOption() = default;

  void ComposeIniPath();
  int Load();
  int Save();

  const std::vector<int> &Rows() const { return rows_; }
  void SetRows(std::vector<int> rows) { rows_ = std::move(rows); }
  int SyncMode() const { return syncMode_; }
  int AdditionalLine() const { return additionalLine_; }
  int PixelPola() const { return pixelPola_; }
  double Frequency() const { return frequency_; }
  int DataWidth() const { return dataWidth_; }
  const std::vector<ValueEntry> &Values() const { return values_; }
  void SetSyncMode(int v) { syncMode_ = v; }
  void SetAdditionalLine(int v) { additionalLine_ = v; }
  void SetPixelPola(int v) { pixelPola_ = v; }
  void SetFrequency(double v) { frequency_ = v; }
  void SetDataWidth(int v) { dataWidth_ = v; }

  const std::string &Section() const { return section_; }
  const std::string &IniPath() const { return iniPath_; }

  // Lanelens ignores the stored frequency and always runs at this clock (10 ns per sample).
  static constexpr double kLanelensFrequency = 100000.0;
  // The largest clock single precision holds; a larger stored one reads as the default.
  static constexpr double kMaxFrequency = std::numeric_limits<float>::max();
  // The most values "ValueCnt" may name: one of each width at every bit position of a sample.
  static constexpr int kMaxValues = 3 * 64;

private:
  LensForm form_;
  std::filesystem::path pluginPath_;
  std::vector<int> rows_;
  int syncMode_ = 0;
  int additionalLine_ = 0;
  int pixelPola_ = 0;
  double frequency_ = 1.0;
  int dataWidth_ = 2;
  std::string section_;
  std::string iniPath_;
  std::vector<ValueEntry> values_;
};

}  // namespace lens
