// The list of recently opened recordings: four entries, newest first, kept in the user's configuration.
#pragma once
#include <string>
#include <vector>

namespace zorview {

// "<$XDG_CONFIG_HOME or ~/.config>/ZOR_V3XX/ZORView.ini", section "Recent File List", keys "File1" to
// "File4": where the framework kept the list under the company key "ZOR_V3XX".
std::string RecentFilesPath();

class CRecentFileList {
public:
  static constexpr std::size_t kSize = 4;
  explicit CRecentFileList(std::string iniPath);

  const std::vector<std::string> &Files() const { return files_; }
  // Puts the path first (once) and writes the list; false when it cannot be written.
  bool Add(const std::string &path);

private:
  std::string iniPath_;
  std::vector<std::string> files_;
};

}  // namespace zorview
