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

#include "file_bytes.h"
#include "scratch_dir.h"

namespace formats_test {

using ::FileBytes;
using ::PutFile;

// An empty result fails the test but does not stop it, because EXPECT_FALSE is non-fatal: the
// caller goes on with an empty vector. A golden file of zero bytes is reported as missing too.
inline std::vector<std::uint8_t> Golden(const std::string &name) {
  const auto bytes = FileBytes(std::string(ZOR_FORMATS_GOLDEN_DIR) + "/" + name);
  EXPECT_FALSE(bytes.empty()) << "golden file " << name << " missing";
  return bytes;
}

// The cast keeps the low 8 bits, so values wrap past 255: Counting(4, 254) gives 254, 255, 0, 1.
inline std::vector<std::uint8_t> Counting(std::size_t n, std::uint8_t first, std::uint8_t step = 1) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(first + i * step);
  return bytes;
}

}  // namespace formats_test
