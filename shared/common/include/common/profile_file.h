// Typed access to one section of one ini file, shared by every program and plug-in.
#pragma once
#include <string>

// Booleans are stored as the texts "true" and "false", integers as decimal text. A missing file,
// section or key reads as the default.
class CProfileFile {
public:
  CProfileFile(std::string section, std::string iniPath);

  const std::string &Section() const { return section_; }
  const std::string &IniPath() const { return iniPath_; }

  // True exactly when the stored text is "true" (case-sensitive, whole text). A key present with
  // an empty value reads as false, whatever the default.
  bool GetBool(const std::string &key, bool def) const;
  // The stored text, at most 127 characters (longer values are cut).
  std::string GetString(const std::string &key, const std::string &def) const;
  // The stored text read as a decimal integer with the rules of GetPrivateProfileInt.
  int GetInt(const std::string &key, int def) const;
  // GetInt, with `def` for a value outside [low, high]: a setting the program cannot use is read as
  // its default.
  int GetIntIn(const std::string &key, int def, int low, int high) const;

  // Writes return false when the file cannot be written; the settings code may ignore it.
  bool WriteString(const std::string &key, const std::string &value) const;
  bool WriteInt(const std::string &key, int value) const;
  bool WriteBool(const std::string &key, bool value) const;

  // The size of the buffer the reads go through, terminator included.
  static constexpr unsigned kValueBuffer = 128;

private:
  std::string section_;
  std::string iniPath_;
};

// `value` when it lies in [low, high], else `fallback`. A NaN lies in no range.
template <class T>
constexpr T InRangeOr(T value, T low, T high, T fallback) {
  return value >= low && value <= high ? value : fallback;
}
