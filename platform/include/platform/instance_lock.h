// One running instance of a program per user: the stand-in of a named mutex created with its caller
// as owner, whose "already exists" tells a second start.
#pragma once
#include <string>

namespace plat {

class InstanceLock {
public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock &) = delete;
  InstanceLock &operator=(const InstanceLock &) = delete;

  // True when this process is now the one instance of `name`; false when another process of the
  // user holds it (or the user's runtime folder is unusable). The lock goes with the process, so
  // an instance that crashed never blocks the next start.
  bool Acquire(const std::string &name);
  void Release();
  bool Held() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

}  // namespace plat
