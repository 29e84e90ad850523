// Typed access to one ini section over the platform's profile functions.
#include "common/profile_file.h"

#include <cstring>
#include <utility>

#include "platform/ini.h"

// Maps typed reads and writes of one ini section onto the platform's profile functions. The object
// holds just the section name and path, no values, so each read asks the platform again. Booleans
// and written integers travel as strings, while integer reads use the platform's own parser.
CProfileFile::CProfileFile(std::string section, std::string iniPath)
    : section_(std::move(section)), iniPath_(std::move(iniPath)) {}

std::string CProfileFile::GetString(const std::string &key, const std::string &def) const {
  char buffer[kValueBuffer];
  const std::uint32_t n = plat::GetPrivateProfileString(section_.c_str(), key.c_str(), def.c_str(), buffer,
                                                        sizeof buffer, iniPath_.c_str());
  return std::string(buffer, n);
}

bool CProfileFile::GetBool(const std::string &key, bool def) const {
  // The default goes through the same comparison as stored text; a stored "TRUE" or "1" reads as
  // false even when the default is true.
  return GetString(key, def ? "true" : "false") == "true";
}

int CProfileFile::GetInt(const std::string &key, int def) const {
  return plat::GetPrivateProfileInt(section_.c_str(), key.c_str(), def, iniPath_.c_str());
}

int CProfileFile::GetIntIn(const std::string &key, int def, int low, int high) const {
  // The default itself is not range-checked: with range 1 to 8 and default 0, a stored 9 returns
  // 0.
  return InRangeOr(GetInt(key, def), low, high, def);
}

bool CProfileFile::WriteString(const std::string &key, const std::string &value) const {
  return plat::WritePrivateProfileString(section_.c_str(), key.c_str(), value.c_str(), iniPath_.c_str());
}

bool CProfileFile::WriteInt(const std::string &key, int value) const {
  return WriteString(key, std::to_string(value));
}

bool CProfileFile::WriteBool(const std::string &key, bool value) const {
  return WriteString(key, value ? "true" : "false");
}
