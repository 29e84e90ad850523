// Per-user shared sections with presence locks, and the robust recursive shared mutex.
#include "platform/shared_section.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "file_lock.h"
#include "platform/runtime_dir.h"
#include "platform/shared_memory.h"

namespace plat {
namespace {

using detail::OfdLock;

// Byte 0 of the lock file serialises attach and detach; byte 1 is held shared by every process
// attached, so whoever gets it exclusively is alone.
constexpr off_t kGuardByte = 0;
constexpr off_t kPresenceByte = 1;

}  // namespace

SharedSection::~SharedSection() { Detach(); }

ErrorCode SharedSection::Attach(const std::string &name, std::size_t size,
                                const std::function<void(void *)> &initialise) {
  Detach();
  if (size == 0 || name.empty() || name.find('/') != std::string::npos) return kErrorInvalidParameter;
  const int dir = UserRuntimeDirHandle();
  if (dir < 0) return kErrorAccessDenied;
  RemoveAbandonedMappings();
  // The record and its presence lock sit side by side, so that processes that share the lock share
  // the record too. Both are reached through the folder's handle: only this user's processes can
  // open them, so only they can hold the lock.
  const std::string lockName = name + ".lock";
  lockFd_ = ::openat(dir, lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd_ < 0) return kErrorAccessDenied;
  dirFd_ = dir;
  if (!OfdLock(lockFd_, F_WRLCK, kGuardByte, true)) {
    Detach();
    return kErrorGenFailure;
  }

  dataName_ = name + ".section";
  first_ = OfdLock(lockFd_, F_WRLCK, kPresenceByte, false);
  int fd;
  if (first_) {
    // Nobody is attached: whatever a crashed process left behind is discarded.
    ::unlinkat(dir, dataName_.c_str(), 0);
    fd = ::openat(dir, dataName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      ::close(fd);
      fd = -1;
    }
  } else {
    fd = ::openat(dir, dataName_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < size)) {
      ::close(fd);
      fd = -1;
    }
  }
  ErrorCode result = kErrorGenFailure;
  if (fd >= 0) {
    void *p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p != MAP_FAILED) {
      data_ = p;
      size_ = size;
      if (first_ && initialise) initialise(data_);
      // Converting the presence lock to shared is atomic; an absent one is simply taken shared.
      if (OfdLock(lockFd_, F_RDLCK, kPresenceByte, false)) result = kErrorSuccess;
    }
  }
  OfdLock(lockFd_, F_UNLCK, kGuardByte, false);
  if (result != kErrorSuccess) Detach();
  return result;
}

void SharedSection::Detach() {
  if (lockFd_ < 0) return;
  OfdLock(lockFd_, F_WRLCK, kGuardByte, true);
  if (data_ != nullptr) {
    ::munmap(data_, size_);
    if (OfdLock(lockFd_, F_WRLCK, kPresenceByte, false)) ::unlinkat(dirFd_, dataName_.c_str(), 0);
  }
  ::close(lockFd_);  // drops every lock of this descriptor
  lockFd_ = -1;
  dirFd_ = -1;
  data_ = nullptr;
  size_ = 0;
  first_ = false;
}

static_assert(sizeof(pthread_mutex_t) <= SharedMutex::kRecordSize);

// Timed waits count on the monotonic clock, so that a change of the system time neither shortens
// nor lengthens them. ThreadSanitizer does not know pthread_mutex_clocklock (a lock it did not see
// taken would later look like an unlock of a free mutex): its builds wait on the realtime clock.
#if defined(__SANITIZE_THREAD__)
#define ZOR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZOR_THREAD_SANITIZER 1
#endif
#endif
#ifdef ZOR_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
constexpr clockid_t kLockClock = CLOCK_REALTIME;
#else
constexpr clockid_t kLockClock = CLOCK_MONOTONIC;
#endif

void SharedMutex::Initialise(void *where) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(static_cast<pthread_mutex_t *>(where), &attr);
  pthread_mutexattr_destroy(&attr);
}

SharedMutex::LockResult SharedMutex::Lock(std::chrono::milliseconds timeout) {
  auto *m = static_cast<pthread_mutex_t *>(record_);
  int rc;
  if (timeout.count() < 0) {
    rc = pthread_mutex_lock(m);
  } else {
    timespec until{};
    clock_gettime(kLockClock, &until);
    const auto ms = timeout.count();
    until.tv_sec += static_cast<time_t>(ms / 1000);
    until.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
    if (until.tv_nsec >= 1000000000) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000;
    }
#ifdef ZOR_THREAD_SANITIZER
    // Its timed lock takes note of a plain success only; a lock repaired from a dead owner is
    // held all the same.
    __tsan_mutex_pre_lock(m, __tsan_mutex_try_lock);
    rc = pthread_mutex_timedlock(m, &until);
    __tsan_mutex_post_lock(m, rc == EOWNERDEAD ? __tsan_mutex_try_lock : __tsan_mutex_try_lock_failed, 0);
#else
    rc = pthread_mutex_clocklock(m, CLOCK_MONOTONIC, &until);
#endif
  }
  switch (rc) {
    case 0: return LockResult::Acquired;
    case EOWNERDEAD:
      // The owner died holding it (the Windows "abandoned" case): repair and go on.
      pthread_mutex_consistent(m);
      return LockResult::Abandoned;
    case ETIMEDOUT: return LockResult::TimedOut;
    default: return LockResult::Failed;
  }
}

void SharedMutex::Unlock() { pthread_mutex_unlock(static_cast<pthread_mutex_t *>(record_)); }

ErrorCode NamedMutex::Open(const std::string &name) {
  return section_.Attach("mutex-" + name, SharedMutex::kRecordSize, &SharedMutex::Initialise);
}

SharedMutex::LockResult NamedMutex::Lock(std::chrono::milliseconds timeout) {
  if (!section_.Attached()) return SharedMutex::LockResult::Failed;
  return SharedMutex(section_.Data()).Lock(timeout);
}

void NamedMutex::Unlock() {
  if (section_.Attached()) SharedMutex(section_.Data()).Unlock();
}

}  // namespace plat
