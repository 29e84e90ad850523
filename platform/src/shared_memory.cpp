// Named shared memory mappings on POSIX shared memory objects.
#include "platform/shared_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace plat {
namespace {

ErrorCode FromErrno(int e) {
  switch (e) {
    case ENOENT: return kErrorFileNotFound;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case ENOMEM:
    case ENOSPC:
    case EFBIG: return kErrorNotEnoughMemory;
    case EINVAL:
    case ENAMETOOLONG: return kErrorInvalidParameter;
    default: return kErrorGenFailure;
  }
}

}  // namespace

std::string SharedObjectName(const std::string &name) {
  std::string safe = name;
  std::replace(safe.begin(), safe.end(), '/', '_');
  return "/zor-" + std::to_string(::getuid()) + "-" + safe;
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
    owner_ = std::exchange(other.owner_, false);
    ownerFd_ = std::exchange(other.ownerFd_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

// The creator holds a shared lock on its object for as long as it lives; an object that nobody
// holds so was left by a creator that crashed.
static bool TakeOwnerLock(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

ErrorCode NamedMapping::Create(const std::string &name, std::size_t size) {
  Close();
  if (size == 0 || name.empty()) return kErrorInvalidParameter;
  const std::string object = SharedObjectName(name);
  bool existed = false;
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) break;
    fd = ::shm_open(object.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 && TakeOwnerLock(fd, F_WRLCK)) {
      // Left behind by a creator that is gone: start afresh under the name.
      ::close(fd);
      fd = -1;
      ::shm_unlink(object.c_str());
      continue;
    }
    existed = fd >= 0;
  }
  if (fd < 0) return FromErrno(errno);

  std::size_t realSize = size;
  if (!existed) {
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      const int e = errno;
      ::close(fd);
      ::shm_unlink(object.c_str());
      return FromErrno(e);
    }
  } else {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
      ::close(fd);
      return kErrorGenFailure;
    }
    realSize = static_cast<std::size_t>(st.st_size);
  }
  void *p = ::mmap(nullptr, realSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  const int e = errno;
  if (p == MAP_FAILED || (!existed && !TakeOwnerLock(fd, F_RDLCK))) {
    if (p != MAP_FAILED) ::munmap(p, realSize);
    ::close(fd);
    if (!existed) ::shm_unlink(object.c_str());
    return FromErrno(e);
  }
  if (existed) ::close(fd);
  else ownerFd_ = fd;
  data_ = p;
  size_ = realSize;
  alreadyExisted_ = existed;
  writable_ = true;
  owner_ = !existed;
  name_ = name;
  return kErrorSuccess;
}

ErrorCode NamedMapping::Open(const std::string &name, Access access) {
  Close();
  if (name.empty()) return kErrorInvalidParameter;
  const bool rw = access == Access::ReadWrite;
  const int fd = ::shm_open(SharedObjectName(name).c_str(), rw ? O_RDWR : O_RDONLY, 0600);
  if (fd < 0) return FromErrno(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
    ::close(fd);
    return kErrorGenFailure;
  }
  const auto realSize = static_cast<std::size_t>(st.st_size);
  void *p = ::mmap(nullptr, realSize, rw ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
  const int e = errno;
  ::close(fd);
  if (p == MAP_FAILED) return FromErrno(e);
  data_ = p;
  size_ = realSize;
  alreadyExisted_ = true;
  writable_ = rw;
  owner_ = false;
  name_ = name;
  return kErrorSuccess;
}

void NamedMapping::Close() {
  if (data_ != nullptr) {
    ::munmap(data_, size_);
    // Readers keep their view; the name goes with its creator, like a mapping whose last
    // creating handle is closed.
    if (owner_) ::shm_unlink(SharedObjectName(name_).c_str());
  }
  if (ownerFd_ >= 0) ::close(ownerFd_);
  ownerFd_ = -1;
  data_ = nullptr;
  size_ = 0;
  alreadyExisted_ = false;
  writable_ = false;
  owner_ = false;
  name_.clear();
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
  const int fd = ::shm_open(SharedObjectName(name).c_str(), O_RDONLY, 0600);
  if (fd < 0) return 0;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0;
  ::close(fd);
  return ok && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

}  // namespace plat
