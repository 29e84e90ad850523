// Shared helpers of the format tests: a scratch folder, golden files and file contents.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace formats_test {

// A fresh folder per test, removed afterwards.
class ScratchDir {
public:
  ScratchDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string,
    // which then holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "zor-formats-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string &name) const { return (path_ / name).string(); }
  const std::filesystem::path &Path() const { return path_; }
  // Every entry of the folder, hidden temporary files included.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    // Directory order is unspecified, so sort the names before comparing them with a fixed list.
    for (const auto &entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

private:
  std::filesystem::path path_;
};

inline std::vector<std::uint8_t> FileBytes(const std::string &path) {
  // A file that cannot be opened gives an empty vector, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void PutFile(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> Golden(const std::string &name) {
  const auto bytes = FileBytes(std::string(ZOR_FORMATS_GOLDEN_DIR) + "/" + name);
  // EXPECT records the failure but lets the test run on, so the caller still receives the empty
  // vector.
  EXPECT_FALSE(bytes.empty()) << "golden file " << name << " missing";
  return bytes;
}

inline std::vector<std::uint8_t> Counting(std::size_t n, std::uint8_t first, std::uint8_t step = 1) {
  std::vector<std::uint8_t> bytes(n);
  // Values wrap at 256: Counting(4, 250, 3) gives 250, 253, 0, 3.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(first + i * step);
  return bytes;
}

}  // namespace formats_test
