// CINIHandler: keys of one ini file.
#include "dru/ini_handler.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ini.h"
#include "platform/module.h"

namespace dru {

// Derives the ini path from the executable's own path: "bin/tool.exe" becomes "bin/tool.ini", and
// "bin/tool", which has no extension, gets ".ini" appended.
CINIHandler::CINIHandler() {
  std::string path = plat::ExecutablePath();
  Trim(path);
  if (const auto extension = FindExtension(path))
    path = path.substr(0, *extension) + "ini";
  else
    path += ".ini";
  // Only a path shorter than kPathBuffer is stored, which leaves room for a terminator; a longer
  // one leaves path_ empty.
  if (path.size() < kPathBuffer) path_ = std::move(path);
}

CINIHandler::CINIHandler(const std::string &path) {
  if (path.size() < kPathBuffer) path_ = path;
}

std::string CINIHandler::GetString(const std::string &section, const std::string &key,
                                   std::size_t size) const {
  if (!Usable() || size == 0) return {};
  std::string buffer(size, '\0');
  const unsigned n = plat::GetPrivateProfileString(section.c_str(), key.c_str(), "", buffer.data(),
                                                   static_cast<unsigned>(size), path_.c_str());
  // The padding zeros would otherwise stay part of the string, so it is cut to the count of
  // characters read.
  buffer.resize(n);
  return buffer;
}

int CINIHandler::GetInt(const std::string &section, const std::string &key) const {
  // A missing key and text that does not start with a number both give 0, so a caller cannot tell
  // them from a stored 0; "12abc" gives 12.
  return std::atoi(GetString(section, key, 128).c_str());
}

float CINIHandler::GetFloat(const std::string &section, const std::string &key) const {
  return static_cast<float>(std::atof(GetString(section, key, 128).c_str()));
}

bool CINIHandler::WriteString(const std::string &section, const std::string &key,
                              const std::string &text) const {
  return Usable() &&
         plat::WritePrivateProfileString(section.c_str(), key.c_str(), text.c_str(), path_.c_str());
}

bool CINIHandler::WriteInt(const std::string &section, const std::string &key, int value) const {
  return WriteString(section, key, std::to_string(value));
}

bool CINIHandler::WriteFloat(const std::string &section, const std::string &key, float value) const {
  char text[64];
  // Two decimals are kept, so 0.126 is stored as 0.13 and GetFloat does not return the exact value
  // written. The largest float has 39 digits before the point, which fits the 64 bytes.
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return WriteString(section, key, text);
}

// Returns the position after the last dot, so "tool.exe" gives 5. A dot in a directory name does
// not count: in "a.b/tool" the separator at 3 follows the dot at 1.
std::optional<std::size_t> CINIHandler::FindExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::size_t separator = path.find_last_of("/\\");
  if (separator != std::string_view::npos && separator > dot) return std::nullopt;
  return dot + 1;
}

void CINIHandler::Trim(std::string &text) {
  const char *blanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  // The text has a non-blank character here, so the second search cannot fail. For " a b " first
  // is 1 and last is 3, which keeps three characters.
  text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace dru
