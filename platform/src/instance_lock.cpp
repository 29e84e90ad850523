// One running instance per user, by an open-file-description lock in the user's runtime folder.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/shared_section.h"

namespace plat {

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Acquire(const std::string &name) {
  Release();
  if (name.empty() || name.find('/') != std::string::npos) return false;
  const std::string dir = UserRuntimeDir();
  if (dir.empty()) return false;
  const std::string path = dir + "/" + name + ".instance";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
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
