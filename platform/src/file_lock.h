// Byte locks on open file descriptions: they go with the descriptor (and every process that
// shares it), never with a thread, and vanish when the last process holding them ends.
#pragma once
#include <cerrno>
#include <fcntl.h>

namespace plat::detail {

// Takes (F_RDLCK, F_WRLCK) or drops (F_UNLCK) the lock on one byte; `wait` waits for it.
inline bool OfdLock(int fd, short type, off_t byte, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// True when any descriptor holds a lock on the byte; the caller takes none.
inline bool OfdLocked(int fd, off_t byte) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

}  // namespace plat::detail
