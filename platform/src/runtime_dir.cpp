// The per-user folder for everything one user's processes share.
#include "platform/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace plat {
namespace detail {

bool IsPrivateFolder(const std::string &dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 0077) == 0;
}

std::string FirstPrivateFolder(const std::vector<std::string> &candidates) {
  for (const std::string &dir : candidates) {
    // mkdir never follows a link and the umask can only narrow 0700; a folder that was there
    // already is checked before it is trusted.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) continue;
    if (IsPrivateFolder(dir)) return dir;
  }
  return {};
}

}  // namespace detail

std::string UserRuntimeDir() {
  std::vector<std::string> candidates;
  const char *xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') candidates.push_back(std::string(xdg) + "/zor");
  const std::string uid = std::to_string(::geteuid());
  candidates.push_back("/dev/shm/zor-" + uid);
  candidates.push_back("/tmp/zor-" + uid);
  return detail::FirstPrivateFolder(candidates);
}

}  // namespace plat
