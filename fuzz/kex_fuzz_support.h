// Shared pieces of the bulk-data fuzz targets: a private folder, whole-file writes, a silent box.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "common/message_box.h"

namespace kexfuzz {

class SilentBoxes : public CMessageBoxPort {
public:
  void ShowExclamation(const std::string &) override {}
};

// One folder per fuzzing process, removed when it ends.
class Folder {
public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kex-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ::abort();
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

inline Folder &Dir() {
  static Folder folder;
  return folder;
}

inline void Write(const std::string &path, const std::uint8_t *data, std::size_t size) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) ::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) ::abort();
  std::fclose(f);
}

}  // namespace kexfuzz
