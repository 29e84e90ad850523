// Fuzz target: any bytes as an ini file, read through the profile functions, CProfileFile and
// ZORMon's settings, which must come out in range and survive their own save unchanged.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/profile_file.h"
#include "platform/ini.h"
#include "zor_options.h"

namespace {

// A folder of this process for the file under test, removed at exit.
struct WorkFolder {
  WorkFolder() {
    // Memory-backed when possible: every settings save rewrites the file once per key.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    path = (base / "zor-fuzz-ini-XXXXXX").string();
    if (::mkdtemp(path.data()) == nullptr) std::abort();
  }
  ~WorkFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

const std::string &WorkDir() {
  static const WorkFolder folder;
  return folder.path;
}

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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
  const std::string path = WorkDir() + "/ZORMon.ini";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  }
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

  // Loading repairs what would break the program; one save later the file is a fixed point.
  std::string afterFirstSave;
  {
    const CZOROptions options(WorkDir());
    Check(options.Zoom >= CZOROptions::kMinZoom && options.Zoom <= CZOROptions::kMaxZoom);
    Check(options.SharedMemorySizeMByte >= 1 &&
          options.SharedMemorySizeMByte <= CZOROptions::kMaxSharedMemoryMByte);
    Check(options.DisplayMemorySizeMByte >= 1 &&
          options.DisplayMemorySizeMByte <= CZOROptions::kMaxDisplayMemoryMByte);
    Check(options.MonSavePreTimeNum >= 0);
    Check(options.MonSaveFileName.size() <= CProfileFile::kValueBuffer - 1);
  }
  { const CZOROptions reloaded(WorkDir()); }
  afterFirstSave = ReadAll(path);
  { const CZOROptions again(WorkDir()); }
  Check(ReadAll(path) == afterFirstSave);
  return 0;
}
