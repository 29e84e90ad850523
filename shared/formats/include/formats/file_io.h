// File output that never leaves a half-written file under the final name, and bounded file input.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "formats/status.h"

namespace formats {

enum class WriteMode {
  // Written to a fresh file beside the target and renamed over it by Commit(); a failed or abandoned
  // write leaves the target as it was. For files that are complete or worthless (".dat", ".bmp").
  kReplace,
  // As kReplace without the flush before the rename: each file still appears whole or not at all, but
  // is left to the system's write-back, as a folder of exported bitmaps, written as fast as a copy.
  kReplaceUnflushed,
  // Created or truncated under the final name and written in place; what was written stays when a
  // later write fails. For files that grow during a run (frame and index files of Monitoring & Save).
  kDirect,
};

class OutputFile {
public:
  OutputFile() = default;
  ~OutputFile();  // abandons an uncommitted file
  OutputFile(OutputFile &&other) noexcept;
  OutputFile &operator=(OutputFile &&other) noexcept;
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  Status Open(const std::string &path, WriteMode mode);
  // Writes every byte or fails (a short write is a failure); pieces go out in one gathered write
  // where the system takes them whole.
  Status Write(std::span<const std::uint8_t> bytes);
  Status Write(std::initializer_list<std::span<const std::uint8_t>> pieces);
  Status WriteZeros(std::uint64_t count);
  // kDirect: cuts the file back to its first `size` bytes and goes on writing there, also after a
  // failed write (a writer that hit a full disk keeps its whole records and drops the torn one).
  Status Truncate(std::uint64_t size);
  // kReplace: flushes to the disk and renames onto the target. kDirect: closes.
  Status Commit();
  // Closes without committing; a kReplace file is removed.
  void Abandon();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string &Path() const { return path_; }
  std::uint64_t BytesWritten() const { return written_; }

private:
  Status WriteGathered(std::vector<std::span<const std::uint8_t>> pieces);
  Status Failed(const char *what, int err);

  int fd_ = -1;
  WriteMode mode_ = WriteMode::kDirect;
  std::string path_;
  std::string tempPath_;
  std::uint64_t written_ = 0;
  bool failed_ = false;
};

// Writes `bytes` as the whole content of `path` (kReplace, or kReplaceUnflushed).
Status WriteWholeFile(const std::string &path, std::span<const std::uint8_t> bytes,
                      WriteMode mode = WriteMode::kReplace);


// The whole file, when it is a regular file of at most maxBytes bytes (kTooLarge otherwise).
Expected<std::vector<std::uint8_t>> ReadWholeFile(const std::string &path, std::uint64_t maxBytes);
// The first `count` bytes of a file, or all of it when it is shorter.
Expected<std::vector<std::uint8_t>> ReadFilePrefix(const std::string &path, std::uint64_t count);

// A file opened for reading at 64-bit offsets; reads never pass its end.
class InputFile {
public:
  InputFile() = default;
  ~InputFile();
  InputFile(InputFile &&other) noexcept;
  InputFile &operator=(InputFile &&other) noexcept;
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;

  Status Open(const std::string &path);
  // Takes ownership of an open descriptor (a pipe is refused: the size must be known).
  Status Adopt(int fd);
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  std::uint64_t Size() const { return size_; }
  // Reads exactly out.size() bytes at `offset`; kShortData when the file ends before.
  Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;

private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace formats
