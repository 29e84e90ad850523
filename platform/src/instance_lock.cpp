// One running instance per user, by an open-file-description lock in the user's runtime folder.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include "file_lock.h"
#include "platform/runtime_dir.h"

namespace plat {

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Acquire(const std::string &name) {
  Release();
  if (name.empty() || name.find('/') != std::string::npos) return false;
  const int dir = UserRuntimeDirHandle();
  if (dir < 0) return false;
  const std::string file = name + ".instance";
  const int fd = ::openat(dir, file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (!detail::OfdLock(fd, F_WRLCK, 0, false)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void InstanceLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace plat
