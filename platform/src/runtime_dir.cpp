// The per-user folder for everything one user's processes share.
#include "platform/runtime_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <optional>

#include "platform/shared_memory.h"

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

namespace {

constexpr const char *kNoteName = "runtime-folder";

// The folder name a note holds, when the note is this user's own and nobody else can change it.
std::string ReadNote(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0022) == 0 &&
      st.st_size > 0 && st.st_size < 4096) {
    text.resize(static_cast<std::size_t>(st.st_size));
    if (::read(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) text.clear();
  }
  ::close(fd);
  return text;
}

// A name a note may hold: "<base>/<prefix>XXXXXX" right under one of the bases.
bool IsKeptName(const std::string &name, const std::vector<std::string> &bases, const std::string &prefix) {
  for (const std::string &base : bases) {
    const std::string start = base + "/" + prefix;
    if (name.size() == start.size() + 6 && name.compare(0, start.size(), start) == 0 &&
        name.find('/', start.size()) == std::string::npos)
      return true;
  }
  return false;
}

// Puts a note holding `name` at `path`: by link() when there is none (of two racing processes the
// first wins), by rename() when it replaces one that names no usable folder.
bool WriteNote(const std::string &path, const std::string &name, bool replace) {
  const std::string part = path + "." + std::to_string(::getpid());
  ::unlink(part.c_str());
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, name.data(), name.size()) == static_cast<ssize_t>(name.size());
  ::close(fd);
  const bool placed = written && (replace ? ::rename(part.c_str(), path.c_str()) == 0
                                          : ::link(part.c_str(), path.c_str()) == 0);
  ::unlink(part.c_str());
  return placed;
}

}  // namespace

std::string KeptPrivateFolder(const std::string &noteDir, const std::vector<std::string> &bases,
                              const std::string &prefix) {
  if (noteDir.empty() || !IsPrivateFolder(noteDir)) return {};
  const std::string note = noteDir + "/" + kNoteName;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::string kept = ReadNote(note);
    if (IsKeptName(kept, bases, prefix)) {
      // After a restart the memory-backed folder is gone: it is made again under the same name,
      // which nobody else knows.
      if ((::mkdir(kept.c_str(), 0700) == 0 || errno == EEXIST) && IsPrivateFolder(kept)) return kept;
    }
    std::string made;
    for (const std::string &base : bases) {
      std::string pattern = base + "/" + prefix + "XXXXXX";
      if (::mkdtemp(pattern.data()) != nullptr) {
        made = pattern;
        break;
      }
    }
    if (made.empty()) return {};
    const bool noNote = ::access(note.c_str(), F_OK) != 0 && errno == ENOENT;
    if (WriteNote(note, made, !noNote) && ReadNote(note) == made) return made;
    ::rmdir(made.c_str());  // another process placed its note first: its folder is the one
  }
  return {};
}

}  // namespace detail

namespace {

// Where the search finds this user's folder now; empty when there is none.
std::string FindUserRuntimeDir() {
  std::vector<std::string> candidates;
  const char *xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') candidates.push_back(std::string(xdg) + "/zor");
  const std::string uid = std::to_string(::geteuid());
  candidates.push_back("/dev/shm/zor-" + uid);
  candidates.push_back("/tmp/zor-" + uid);
  const std::string dir = detail::FirstPrivateFolder(candidates);
  if (!dir.empty()) return dir;

  // Another user took both names first. The folder then gets a random name that only a note in
  // this user's home knows, as the desktop's per-user daemons keep their sockets.
  std::string home;
  const char *homeVar = std::getenv("HOME");
  if (homeVar != nullptr && homeVar[0] == '/') {
    home = homeVar;
  } else if (const passwd *pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr) {
    home = pw->pw_dir;
  }
  if (home.empty()) return {};
  ::mkdir((home + "/.cache").c_str(), 0700);
  const std::string noteDir = home + "/.cache/zor";
  ::mkdir(noteDir.c_str(), 0700);
  return detail::KeptPrivateFolder(noteDir, {"/dev/shm", "/tmp"}, "zor-" + uid + "-");
}

// A folder found once and held open from then on. Its handle is never closed: objects made
// relative to it may be in use on any thread for the program's life.
struct HeldFolder {
  std::string key;  // what the search started from: user, XDG_RUNTIME_DIR and HOME
  std::string path;
  int fd = -1;
  bool told = false;  // that it vanished
};

struct HeldFolders {
  std::mutex mutex;
  std::list<HeldFolder> folders;  // one per search start (tests change the environment)
};

HeldFolders &Held() {
  static HeldFolders held;
  return held;
}

std::string SearchKey() {
  const char *xdg = std::getenv("XDG_RUNTIME_DIR");
  const char *home = std::getenv("HOME");
  return std::to_string(::geteuid()) + '\n' + (xdg != nullptr ? xdg : "") + '\n' +
         (home != nullptr ? home : "");
}

// True when the held folder is still a private folder of this user, under its name.
bool StillThere(const HeldFolder &held) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(held.fd, &opened) == 0 && opened.st_nlink > 0 && S_ISDIR(opened.st_mode) &&
         opened.st_uid == ::geteuid() && (opened.st_mode & 0077) == 0 &&
         ::lstat(held.path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

// The folder of this process's search, found and opened on the first call; nothing when there is
// none, or when it vanished since (said once).
std::optional<HeldFolder> CurrentFolder() {
  HeldFolders &held = Held();
  const std::string key = SearchKey();
  std::lock_guard lock(held.mutex);
  for (HeldFolder &folder : held.folders) {
    if (folder.key != key) continue;
    if (StillThere(folder)) return folder;
    if (!folder.told) {
      folder.told = true;
      std::fprintf(stderr,
                   "The folder of this user's shared objects, %s, was removed or changed while the program "
                   "ran: the shared memory, locks and sockets it held are gone. Start the program again.\n",
                   folder.path.c_str());
    }
    return std::nullopt;
  }
  HeldFolder folder{key, FindUserRuntimeDir(), -1, false};
  if (folder.path.empty()) return std::nullopt;
  folder.fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder.fd < 0) return std::nullopt;
  if (!StillThere(folder)) {  // replaced between the search and the open
    ::close(folder.fd);
    return std::nullopt;
  }
  held.folders.push_back(folder);
  return folder;
}

}  // namespace

std::string UserRuntimeDir() {
  const std::optional<HeldFolder> folder = CurrentFolder();
  return folder ? folder->path : std::string();
}

int UserRuntimeDirHandle() {
  const std::optional<HeldFolder> folder = CurrentFolder();
  return folder ? folder->fd : -1;
}

std::string PrepareUserRuntimeDir() {
  if (!UserRuntimeDir().empty()) {
    RemoveAbandonedMappings();
    return {};
  }
  const std::string uid = std::to_string(::geteuid());
  return "No private folder for this user's shared objects: /dev/shm/zor-" + uid + " and /tmp/zor-" + uid +
         " belong to another user, and the home folder cannot keep one in ~/.cache/zor.";
}

}  // namespace plat
