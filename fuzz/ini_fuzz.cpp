// Fuzz target: any bytes as an ini file, read through the profile functions and CProfileFile.
// (ZORMon's settings read from such a file: zormon_settings_fuzz.cpp.)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/profile_file.h"
#include "platform/ini.h"

namespace {

// Every profile file lives in memory: every call reads the file again, and the disk would hold a
// run to a few dozen inputs a second.
plat::MemoryProfileFiles &Files() {
  static plat::MemoryProfileFiles files;
  return files;
}

// Nothing is created there.
const std::string kDir = "/zor-fuzz-ini";

void Check(bool ok) {
  if (!ok) std::abort();
}

// A list answer stays inside its buffer and ends with a terminator inside it.
void CheckList(const char *section, const std::string &path, std::uint32_t size) {
  constexpr char kGuard = '\x7f';
  std::vector<char> buffer(size + 16, kGuard);
  const std::uint32_t n =
      plat::GetPrivateProfileString(section, nullptr, "", buffer.data(), size, path.c_str());
  for (std::size_t i = size; i < buffer.size(); ++i) Check(buffer[i] == kGuard);
  if (size >= 2) {
    Check(n <= size - 2);
    Check(buffer[n] == '\0');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string path = kDir + "/ZORMon.ini";
  Files().Set(path, std::string(reinterpret_cast<const char *>(data), size));
  const std::uint32_t listBuffer = size > 0 ? data[0] % 48 : 0;
  CheckList(nullptr, path, listBuffer);

  for (const std::string &section : plat::ProfileSectionNames(path)) {
    CheckList(section.c_str(), path, listBuffer);
    const CProfileFile profile(section, path);
    for (const std::string &key : plat::ProfileKeyNames(section, path)) {
      Check(profile.GetString(key, "").size() <= CProfileFile::kValueBuffer - 1);
      Check(profile.GetBool(key, true) == (profile.GetString(key, "true") == "true"));
      Check(profile.GetBool(key, false) == (profile.GetString(key, "false") == "true"));
      (void)profile.GetInt(key, 0);
    }
  }

  return 0;
}
