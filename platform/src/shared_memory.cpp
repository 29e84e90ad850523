// Named shared memory mappings: memory-backed files in the user's own folder.
//
// A mapping "name" is the file "<UserRuntimeDir()>/name.map". Its creator holds a shared lock on
// byte 0 of the file for as long as it keeps the mapping; a file that nobody holds so was left by
// a creator that is gone. Every change of names in the folder (a creation, the creator's removal,
// the removal of what a gone creator left) happens under an exclusive lock on the folder's
// "mappings.lock", so no two processes change the same name at once. Every file is reached through
// the folder's handle (UserRuntimeDirHandle), so none is ever made or opened in a folder that took
// the name after the user's own vanished.
#include "platform/shared_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "file_lock.h"
#include "platform/runtime_dir.h"

namespace plat {
namespace {

constexpr std::string_view kSuffix = ".map";
constexpr std::string_view kPartSuffix = ".map-new";  // a mapping being made, not yet named
constexpr off_t kOwnerByte = 0;

ErrorCode FromErrno(int e) {
  switch (e) {
    case ENOENT: return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case ELOOP: return kErrorAccessDenied;
    case ENOMEM:
    case ENOSPC:
    case EFBIG: return kErrorNotEnoughMemory;
    case EINVAL:
    case ENAMETOOLONG: return kErrorInvalidParameter;
    default: return kErrorGenFailure;
  }
}

// Holds the folder's lock for name changes for a scope. Only this user's processes can open the
// lock file in the user's folder, so only they can keep it waiting.
class FolderLock {
public:
  explicit FolderLock(int dir) {
    fd_ = dir < 0 ? -1 : ::openat(dir, "mappings.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0 && !detail::OfdLock(fd_, F_WRLCK, 0, true)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // drops the lock
  }
  FolderLock(const FolderLock &) = delete;
  FolderLock &operator=(const FolderLock &) = delete;
  bool Held() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

// True when the file `name` of the folder `dir` is a mapping whose creator is gone (or a part its
// maker left).
bool Abandoned(int dir, const std::string &name) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool abandoned = !detail::OfdLocked(fd, kOwnerByte);
  ::close(fd);
  return abandoned;
}

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Removes every mapping of the folder that its creator left behind. Under the folder lock.
void RemoveAbandoned(int dir) {
  const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR *d = ::fdopendir(listed);
  if (d == nullptr) {
    ::close(listed);
    return;
  }
  while (const dirent *e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (!EndsWith(name, kSuffix) && name.find(kPartSuffix) == std::string_view::npos) continue;
    if (const std::string file(name); Abandoned(dir, file)) ::unlinkat(dir, file.c_str(), 0);
  }
  ::closedir(d);
}

// Opens an existing mapping file of the folder `dir` as it stands; -errno when there is none that a
// creator holds.
int OpenHeld(int dir, const std::string &file, int flags, std::size_t *size) {
  const int fd = ::openat(dir, file.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return -EINVAL;
  }
  if (!detail::OfdLocked(fd, kOwnerByte)) {  // its creator is gone: the name is gone with it
    ::close(fd);
    return -ENOENT;
  }
  *size = static_cast<std::size_t>(st.st_size);
  return fd;
}

// The file of a mapping name in the folder.
std::string MappingFile(const std::string &name) {
  std::string safe = name;
  std::replace(safe.begin(), safe.end(), '/', '_');
  return safe + std::string(kSuffix);
}

}  // namespace

std::string MappingPath(const std::string &name) {
  const std::string dir = UserRuntimeDir();
  if (dir.empty() || name.empty()) return {};
  return dir + "/" + MappingFile(name);
}

void RemoveAbandonedMappings() {
  const int dir = UserRuntimeDirHandle();
  if (dir < 0) return;
  const FolderLock folder(dir);
  if (folder.Held()) RemoveAbandoned(dir);
}

NamedMapping::~NamedMapping() { Close(); }

NamedMapping::NamedMapping(NamedMapping &&other) noexcept { *this = std::move(other); }

NamedMapping &NamedMapping::operator=(NamedMapping &&other) noexcept {
  if (this != &other) {
    Close();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    alreadyExisted_ = std::exchange(other.alreadyExisted_, false);
    writable_ = std::exchange(other.writable_, false);
    ownerFd_ = std::exchange(other.ownerFd_, -1);
    dirFd_ = std::exchange(other.dirFd_, -1);
    name_ = std::move(other.name_);
    file_ = std::move(other.file_);
  }
  return *this;
}

ErrorCode NamedMapping::Create(const std::string &name, std::size_t size) {
  Close();
  if (size == 0 || name.empty()) return kErrorInvalidParameter;
  const int dir = UserRuntimeDirHandle();
  if (dir < 0) return kErrorAccessDenied;
  const std::string file = MappingFile(name);
  const FolderLock folder(dir);
  if (!folder.Held()) return kErrorAccessDenied;
  RemoveAbandoned(dir);

  std::size_t existingSize = 0;
  int fd = OpenHeld(dir, file, O_RDWR, &existingSize);
  const bool existed = fd >= 0;
  if (!existed) {
    if (fd != -ENOENT) return FromErrno(-fd);
    // Made complete under a name of its own, then named: an opener never sees half a mapping.
    const std::string part = file + std::string(kPartSuffix);
    fd = ::openat(dir, part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return FromErrno(errno);
    if (!detail::OfdLock(fd, F_RDLCK, kOwnerByte, false) || ::ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        ::renameat(dir, part.c_str(), dir, file.c_str()) != 0) {
      const int e = errno;
      ::close(fd);
      ::unlinkat(dir, part.c_str(), 0);
      return FromErrno(e);
    }
  }
  // A second creator holds the name too, as a second creating handle keeps a mapping named: the
  // name goes with the last of them.
  if (existed && !detail::OfdLock(fd, F_RDLCK, kOwnerByte, false)) {
    const int e = errno;
    ::close(fd);
    return FromErrno(e);
  }
  const std::size_t realSize = existed ? existingSize : size;
  void *p = ::mmap(nullptr, realSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    const int e = errno;
    ::close(fd);
    if (!existed) ::unlinkat(dir, file.c_str(), 0);
    return FromErrno(e);
  }
  ownerFd_ = fd;
  dirFd_ = dir;
  data_ = p;
  size_ = realSize;
  alreadyExisted_ = existed;
  writable_ = true;
  name_ = name;
  file_ = file;
  return kErrorSuccess;
}

ErrorCode NamedMapping::Open(const std::string &name, Access access) {
  Close();
  if (name.empty()) return kErrorInvalidParameter;
  const int dir = UserRuntimeDirHandle();
  if (dir < 0) return kErrorAccessDenied;
  const bool rw = access == Access::ReadWrite;
  std::size_t realSize = 0;
  const int fd = OpenHeld(dir, MappingFile(name), rw ? O_RDWR : O_RDONLY, &realSize);
  if (fd < 0) return fd == -EINVAL ? kErrorGenFailure : FromErrno(-fd);
  void *p = ::mmap(nullptr, realSize, rw ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
  const int e = errno;
  ::close(fd);
  if (p == MAP_FAILED) return FromErrno(e);
  data_ = p;
  size_ = realSize;
  alreadyExisted_ = true;
  writable_ = rw;
  name_ = name;
  return kErrorSuccess;
}

void NamedMapping::Close() {
  if (data_ != nullptr) {
    ::munmap(data_, size_);
    // Readers keep their view; the name goes with its creators, like a mapping whose last
    // creating handle is closed.
    if (ownerFd_ >= 0) {
      const FolderLock folder(dirFd_);
      struct stat mine {}, named {};
      const bool same = ::fstat(ownerFd_, &mine) == 0 &&
                        ::fstatat(dirFd_, file_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                        mine.st_ino == named.st_ino && mine.st_dev == named.st_dev;
      ::close(ownerFd_);  // drops this creator's presence lock
      ownerFd_ = -1;
      if (same && Abandoned(dirFd_, file_)) ::unlinkat(dirFd_, file_.c_str(), 0);
    }
  }
  if (ownerFd_ >= 0) ::close(ownerFd_);
  ownerFd_ = -1;
  dirFd_ = -1;
  data_ = nullptr;
  size_ = 0;
  alreadyExisted_ = false;
  writable_ = false;
  name_.clear();
  file_.clear();
}

std::size_t NamedMapping::Read(std::size_t offset, void *out, std::size_t count) const {
  if (data_ == nullptr || offset >= size_) return 0;
  const std::size_t n = std::min(count, size_ - offset);
  if (n != 0) std::memcpy(out, Data() + offset, n);  // an empty read may come with no buffer at all
  return n;
}

std::size_t NamedMapping::Write(std::size_t offset, const void *in, std::size_t count) {
  if (data_ == nullptr || !writable_ || offset >= size_) return 0;
  const std::size_t n = std::min(count, size_ - offset);
  if (n != 0) std::memcpy(Data() + offset, in, n);
  return n;
}

std::size_t NamedMapping::SizeOf(const std::string &name) {
  const int dir = UserRuntimeDirHandle();
  if (dir < 0 || name.empty()) return 0;
  std::size_t size = 0;
  const int fd = OpenHeld(dir, MappingFile(name), O_RDONLY, &size);
  if (fd < 0) return 0;
  ::close(fd);
  return size;
}

MappingReader::~MappingReader() { Close(); }

ErrorCode MappingReader::Open(const std::string &name) {
  Close();
  if (name.empty()) return kErrorInvalidParameter;
  const int dir = UserRuntimeDirHandle();
  if (dir < 0) return kErrorAccessDenied;
  std::size_t size = 0;
  const int fd = OpenHeld(dir, MappingFile(name), O_RDONLY, &size);
  if (fd < 0) return fd == -EINVAL ? kErrorGenFailure : FromErrno(-fd);
  fd_ = fd;
  size_ = size;
  return kErrorSuccess;
}

void MappingReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

std::size_t MappingReader::Read(std::size_t offset, void *out, std::size_t count) const {
  if (fd_ < 0 || offset >= size_) return 0;
  const std::size_t n = std::min(count, size_ - offset);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r =
        ::pread(fd_, static_cast<std::uint8_t *>(out) + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

}  // namespace plat
