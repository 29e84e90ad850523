// CINIHandler: keys of one ini file through the profile functions.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace dru {

class CINIHandler {
public:
  static constexpr std::size_t kPathBuffer = 512;  // paths of 512 characters or more are refused

  // The program's own path with its extension replaced by "ini" (or ".ini" added).
  CINIHandler();
  explicit CINIHandler(const std::string &path);
  virtual ~CINIHandler() = default;

  const std::string &Path() const { return path_; }
  bool Usable() const { return !path_.empty(); }

  // The key's text (default ""), cut to size - 1 characters.
  std::string GetString(const std::string &section, const std::string &key, std::size_t size = 512) const;
  // The key read into 128 characters, as a decimal integer / floating-point number (0 when missing
  // or not a number; the leading number of a text such as "12abc").
  int GetInt(const std::string &section, const std::string &key) const;
  float GetFloat(const std::string &section, const std::string &key) const;
  bool WriteString(const std::string &section, const std::string &key, const std::string &text) const;
  bool WriteInt(const std::string &section, const std::string &key, int value) const;      // "%d"
  bool WriteFloat(const std::string &section, const std::string &key, float value) const;  // "%.2f"

  // The position after the last '.' when it follows the last '/' or '\', else nothing.
  static std::optional<std::size_t> FindExtension(std::string_view path);
  // Removes leading and trailing spaces, tabs, CR and LF in place.
  static void Trim(std::string &text);

private:
  std::string path_;
};

}  // namespace dru
