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
  const std::string dir = UserRuntimeDir();
  if (dir.empty()) return false;
  const std::string path = dir + "/" + name + ".instance";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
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
