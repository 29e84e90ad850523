// Helpers shared by the bulk-data readers: opening untrusted paths and small reads for chunk walks.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/file_io.h"

namespace KEX::detail {

// Opens a regular file for reading without blocking on a FIFO or a device that a list may name.
formats::Status OpenInput(const std::string &path, formats::InputFile &out);

// Reads at increasing offsets through one window, so that walking many small chunk headers costs
// one system call per window rather than one per header.
class ChunkReader {
public:
  explicit ChunkReader(const formats::InputFile &file) : file_(file) {}

  // Exactly out.size() bytes at `offset`; false when they pass the end of the file.
  bool Read(std::uint64_t offset, std::span<std::uint8_t> out);
  bool U32(std::uint64_t offset, std::uint32_t &value);
  std::uint64_t Size() const { return file_.Size(); }

private:
  // Small: headers of large frame chunks each cost one window, so it must not cost much more than one.
  static constexpr std::size_t kWindow = 4096;
  const formats::InputFile &file_;
  std::vector<std::uint8_t> window_;
  std::uint64_t base_ = 0;
};

inline bool IsFourcc(const std::uint8_t *p, const char (&id)[5]) {
  return p[0] == static_cast<std::uint8_t>(id[0]) && p[1] == static_cast<std::uint8_t>(id[1]) &&
         p[2] == static_cast<std::uint8_t>(id[2]) && p[3] == static_cast<std::uint8_t>(id[3]);
}
inline bool IsZeroFourcc(const std::uint8_t *p) { return (p[0] | p[1] | p[2] | p[3]) == 0; }
// RIFF chunks are padded to an even size.
inline std::uint64_t PaddedSize(std::uint32_t size) { return (std::uint64_t{size} + 1) & ~std::uint64_t{1}; }

}  // namespace KEX::detail
