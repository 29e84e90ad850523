// OutputFile writes through a temporary file and a rename; InputFile reads at bounded offsets.
#include "formats/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

namespace formats {

namespace {

// Writes and reads files through owned descriptors, turning system errors into Status values. A
// writer goes from Open through any number of writes to Commit; unless the mode is kDirect, the
// bytes gather in a temporary file that Commit renames over the target. Leaving without Commit
// removes that temporary file, so early returns need no cleanup. A failed write sets failed_,
// which blocks further writes until Truncate or a new Open clears it. The reader fixes the file's
// size at opening and checks each read against it.
constexpr std::size_t kZeroBlockBytes = 64 * 1024;
const std::uint8_t kZeroBlock[kZeroBlockBytes] = {};

std::string ErrnoText(int err) { return std::strerror(err); }

// A name beside the target that no other writer picks: hidden, with process id, a counter and a
// random part, created exclusively.
std::string TemporaryNameFor(const std::string &path) {
  static std::atomic<unsigned> counter{0};
  static thread_local std::mt19937 random{std::random_device{}()};
  const auto slash = path.find_last_of('/');
  // The temporary file stays in the target's folder, since a rename cannot cross file systems. For
  // "out/a.dat" the name starts with "out/.a.dat.part-".
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + name + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(random() % 1000000);
}

}  // namespace

// In a mode with a temporary file, what was not committed is deleted. A file written in place
// keeps what it holds.
OutputFile::~OutputFile() { Abandon(); }

OutputFile::OutputFile(OutputFile &&other) noexcept { *this = std::move(other); }

OutputFile &OutputFile::operator=(OutputFile &&other) noexcept {
  if (this != &other) {
    // Whatever this object was still writing is given up before it takes over the other's file.
    Abandon();
    // The source is left with -1, so the descriptor has one owner and is closed once.
    fd_ = std::exchange(other.fd_, -1);
    mode_ = other.mode_;
    path_ = std::move(other.path_);
    tempPath_ = std::move(other.tempPath_);
    written_ = std::exchange(other.written_, 0);
    failed_ = std::exchange(other.failed_, false);
  }
  return *this;
}

Status OutputFile::Open(const std::string &path, WriteMode mode) {
  Abandon();
  path_ = path;
  mode_ = mode;
  written_ = 0;
  failed_ = false;
  if (path.empty()) return Status::Fail(FormatErrc::kIo, "no file name given");
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return Status::Fail(FormatErrc::kIo, path + ": is a folder");
  }
  if (mode == WriteMode::kDirect) {
    // The target is emptied at once in this mode, so its old content is gone even if no write
    // follows.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return Failed("cannot create", errno);
    return Status();
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    tempPath_ = TemporaryNameFor(path);
    fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) return Status();
    // A name that is already taken is worth another try with a fresh one; any other error would
    // just repeat.
    if (errno != EEXIST) break;
  }
  const int err = errno;
  // Forgetting the name matters: after a collision it belongs to someone else's file, which
  // Abandon would otherwise delete.
  tempPath_.clear();
  return Failed("cannot create", err);
}

Status OutputFile::Failed(const char *what, int err) {
  failed_ = true;
  return Status::Fail(FormatErrc::kIo, path_ + ": " + what + ": " + ErrnoText(err));
}

Status OutputFile::Write(std::span<const std::uint8_t> bytes) { return WriteGathered({bytes}); }

Status OutputFile::Write(std::initializer_list<std::span<const std::uint8_t>> pieces) {
  return WriteGathered(std::vector<std::span<const std::uint8_t>>(pieces));
}

// Each piece points at the same zero block, so a long run costs no memory for its content. 150000
// bytes become two pieces of 65536 and one of 18928.
Status OutputFile::WriteZeros(std::uint64_t count) {
  // At most IOV_MAX blocks per gathered write.
  while (count > 0) {
    std::vector<std::span<const std::uint8_t>> pieces;
    while (count > 0 && pieces.size() < IOV_MAX) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeroBlockBytes));
      pieces.emplace_back(kZeroBlock, n);
      count -= n;
    }
    if (Status s = WriteGathered(std::move(pieces)); !s) return s;
  }
  return Status();
}

// Writes the pieces in order, as if joined. On failure part of them may already be in the file,
// and written_ includes that part.
Status OutputFile::WriteGathered(std::vector<std::span<const std::uint8_t>> pieces) {
  if (fd_ < 0) return Status::Fail(FormatErrc::kIo, path_ + ": not open for writing");
  if (failed_) return Status::Fail(FormatErrc::kIo, path_ + ": an earlier write failed");
  std::vector<iovec> iov;
  iov.reserve(pieces.size());
  for (const auto &piece : pieces) {
    // Empty pieces are dropped, so a call with nothing to write succeeds without a system call and
    // a result of zero below means no progress. The cast is needed because iovec has no const
    // form; writev just reads.
    if (!piece.empty()) iov.push_back({const_cast<std::uint8_t *>(piece.data()), piece.size()});
  }
  std::size_t first = 0;
  while (first < iov.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
    const ssize_t n = ::writev(fd_, iov.data() + first, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed("write failed", errno);
    }
    // Reported as a full disk, because trying again without progress could loop forever.
    if (n == 0) return Failed("write failed", ENOSPC);
    written_ += static_cast<std::uint64_t>(n);
    // Step over what went out; a piece written in part is continued from where it stopped.
    auto left = static_cast<std::size_t>(n);
    // With pieces of 100 and 50 bytes and 120 written, the first is passed over and the second
    // continues at byte 20 with 30 left.
    while (left > 0 && first < iov.size()) {
      if (left >= iov[first].iov_len) {
        left -= iov[first].iov_len;
        ++first;
      } else {
        iov[first].iov_base = static_cast<std::uint8_t *>(iov[first].iov_base) + left;
        iov[first].iov_len -= left;
        left = 0;
      }
    }
  }
  return Status();
}

// Lets a caller recover from a failed write in place: cut back to a size known to be good, then go
// on writing.
Status OutputFile::Truncate(std::uint64_t size) {
  if (fd_ < 0 || mode_ != WriteMode::kDirect) {
    return Status::Fail(FormatErrc::kIo, path_ + ": only a file written in place can be cut back");
  }
  if (size > written_) return Status::Fail(FormatErrc::kIo, path_ + ": cannot cut a file longer");
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return Failed("cannot cut back", errno);
  // Cutting the file does not move the write position; without this the next write would leave a
  // gap of zeros.
  if (::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) return Failed("cannot seek", errno);
  written_ = size;
  failed_ = false;
  return Status();
}

// The order is flush, close, rename, so the target name keeps its old content until the new file
// is complete. Failure at any of these steps removes the temporary file.
Status OutputFile::Commit() {
  if (fd_ < 0) return Status::Fail(FormatErrc::kIo, path_ + ": not open for writing");
  if (failed_) {
    Abandon();
    return Status::Fail(FormatErrc::kIo, path_ + ": not written completely");
  }
  // Flushed before the rename, so the name does not come to point at data that has not reached the
  // disk.
  if (mode_ == WriteMode::kReplace && ::fsync(fd_) != 0) {
    const Status s = Failed("cannot flush to disk", errno);
    Abandon();
    return s;
  }
  // The descriptor is given up before the close is tested, so Abandon cannot close the same number
  // a second time.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) {
    const Status s = Failed("cannot close", errno);
    Abandon();
    return s;
  }
  if (mode_ != WriteMode::kDirect) {
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
      const Status s = Failed("cannot rename the finished file into place", errno);
      Abandon();
      return s;
    }
    // The name no longer exists after the rename; clearing it keeps the destructor from trying to
    // delete it.
    tempPath_.clear();
  }
  return Status();
}

// Can be called repeatedly and on an object that was never opened. In kDirect mode tempPath_ is
// empty, so the target is left in place.
void OutputFile::Abandon() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
  }
}

Status WriteWholeFile(const std::string &path, std::span<const std::uint8_t> bytes, WriteMode mode) {
  OutputFile file;
  // The whole content is at hand, so a request for kDirect is raised to kReplace and the old file
  // survives a failure.
  if (Status s = file.Open(path, mode == WriteMode::kDirect ? WriteMode::kReplace : mode); !s) return s;
  if (Status s = file.Write(bytes); !s) return s;
  return file.Commit();
}

InputFile::~InputFile() { Close(); }

InputFile::InputFile(InputFile &&other) noexcept { *this = std::move(other); }

InputFile &InputFile::operator=(InputFile &&other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

Status InputFile::Open(const std::string &path) {
  Close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::Fail(FormatErrc::kIo, path + ": cannot open: " + ErrnoText(errno));
  Status s = Adopt(fd);
  if (!s) return Status::Fail(s.code(), path + ": " + s.message());
  return s;
}

// Takes ownership of fd at once: it is closed here on failure too, so the caller must not close
// it. The messages carry no path; Open adds it.
Status InputFile::Adopt(int fd) {
  Close();
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Status::Fail(FormatErrc::kIo, "cannot read the file's size: " + ErrnoText(err));
  }
  // Pipes, devices and folders are refused because the bounds checks need a meaningful size.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::Fail(FormatErrc::kIo, "not a regular file");
  }
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  return Status();
}

void InputFile::Close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  size_ = 0;
}

// Fills the whole of out or fails. It reads by offset and moves no file position, so the order of
// calls does not matter.
Status InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (fd_ < 0) return Status::Fail(FormatErrc::kIo, "file not open");
  // Written as a subtraction so that a huge offset cannot wrap. In a file of 100 bytes, 20 bytes
  // at 90 fail because 20 exceeds 10; an empty read at 100 passes.
  if (offset > size_ || out.size() > size_ - offset) {
    return Status::Fail(FormatErrc::kShortData, "read of " + std::to_string(out.size()) + " bytes at " +
                                                    std::to_string(offset) + " passes the end of the file (" +
                                                    std::to_string(size_) + " bytes)");
  }
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::Fail(FormatErrc::kIo, std::string("read failed: ") + ErrnoText(errno));
    }
    if (n == 0) return Status::Fail(FormatErrc::kShortData, "the file ended early (shrunk while read)");
    done += static_cast<std::size_t>(n);
  }
  return Status();
}

Expected<std::vector<std::uint8_t>> ReadWholeFile(const std::string &path, std::uint64_t maxBytes) {
  InputFile file;
  if (Status s = file.Open(path); !s) return s;
  // Checked before memory is taken; a file of exactly maxBytes is accepted.
  if (file.Size() > maxBytes) {
    return Status::Fail(FormatErrc::kTooLarge, path + ": " + std::to_string(file.Size()) +
                                                   " bytes, at most " + std::to_string(maxBytes) + " taken");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
  if (Status s = file.ReadAt(0, bytes); !s) return Status::Fail(s.code(), path + ": " + s.message());
  return bytes;
}

// A file shorter than count is no failure: the result is just shorter, and the caller must check
// its size.
Expected<std::vector<std::uint8_t>> ReadFilePrefix(const std::string &path, std::uint64_t count) {
  InputFile file;
  if (Status s = file.Open(path); !s) return s;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(count, file.Size())));
  if (Status s = file.ReadAt(0, bytes); !s) return Status::Fail(s.code(), path + ": " + s.message());
  return bytes;
}

}  // namespace formats
