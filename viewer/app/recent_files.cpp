// The recent-file list.
#include "recent_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/ini.h"

namespace zorview {

namespace {
// Loads the numbered keys of one ini section once, in the constructor, and writes them all again
// after each accepted path. The list in memory changes before the write, so when Add returns false
// the new order still holds for the running program.
constexpr const char *kSection = "Recent File List";
std::string Key(std::size_t i) { return "File" + std::to_string(i + 1); }
}  // namespace

std::string RecentFilesPath() {
  std::string base;
  if (const char *config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
    base = config;
  else if (const char *home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    base = std::string(home) + "/.config";
  else
    base = "/tmp";
  return base + "/ZOR_V3XX/ZORView.ini";
}

CRecentFileList::CRecentFileList(std::string iniPath) : iniPath_(std::move(iniPath)) {
  // Empty slots are skipped, so gaps close up: with only File1 and File3 set, files_ holds two
  // entries.
  for (std::size_t i = 0; i < kSize; ++i) {
    char value[4096] = {};
    plat::GetPrivateProfileString(kSection, Key(i).c_str(), "", value, sizeof value, iniPath_.c_str());
    if (value[0] != '\0') files_.emplace_back(value);
  }
}

bool CRecentFileList::Add(const std::string &path) {
  // A name that would break the ini line is not kept.
  if (path.empty() || path.find_first_of("\r\n") != std::string::npos) return false;
  // Erasing first moves a known path to the front instead of listing it twice.
  files_.erase(std::remove(files_.begin(), files_.end(), path), files_.end());
  files_.insert(files_.begin(), path);
  if (files_.size() > kSize) files_.resize(kSize);
  std::error_code ec;
  // An error here is not reported by itself; the writes below decide the result.
  std::filesystem::create_directories(std::filesystem::path(iniPath_).parent_path(), ec);
  bool ok = true;
  for (std::size_t i = 0; i < kSize; ++i) {
    // A null value deletes the key, so a slot past the end keeps no old name.
    const char *value = i < files_.size() ? files_[i].c_str() : nullptr;
    ok &= plat::WritePrivateProfileString(kSection, Key(i).c_str(), value, iniPath_.c_str()) != 0;
  }
  return ok;
}

}  // namespace zorview
