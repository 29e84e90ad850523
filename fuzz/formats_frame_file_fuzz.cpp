// Fuzzes the frame file readers: the walk in memory and the record-by-record reader of a file agree.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "formats/frm_format.h"

// Walks the input in memory first, then puts the same bytes in an anonymous memory file and reads
// them back record by record; both passes must give the same record offsets.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  std::vector<std::uint64_t> walked;
  FrameRecordWalker walker(bytes);
  while (auto record = walker.Next()) {
    if (record->data.data() + record->data.size() > data + size) __builtin_trap();
    walked.push_back(record->offset);
  }

  const int fd = ::memfd_create("fuzz-frm", MFD_CLOEXEC);
  // A failed create or short write skips the input, since it tells nothing about the readers.
  if (fd < 0) return 0;
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  FrameFileReader reader;
  if (!reader.Adopt(fd)) return 0;
  std::vector<std::uint64_t> read;
  std::vector<std::uint8_t> frame;
  while (auto record = reader.Next()) {
    read.push_back(record->offset);
    frame.resize(record->header.dataBytes);
    if (!reader.ReadData(*record, frame)) __builtin_trap();
  }
  // Comparing status codes too catches readers that stop after the same record for different
  // reasons.
  if (read != walked || reader.status().code() != walker.status().code()) __builtin_trap();
  return 0;
}
