// The per-user folder: every object one user's processes share (mapped files, shared sections and
// their presence locks, named mutexes, instance locks, sockets) lives in it, and nobody else can
// enter it, so nobody else can create, squat, open or replace a name in it.
#pragma once
#include <string>
#include <vector>

namespace plat {

// $XDG_RUNTIME_DIR/zor; without a usable XDG_RUNTIME_DIR, /dev/shm/zor-<uid> (memory-backed, like
// the runtime folder), then /tmp/zor-<uid>. Each is created 0700 and used only when it is a folder
// (not a link) of this user that nobody else can enter; a name another user took first is passed
// over. When another user took both, /dev/shm/zor-<uid>-<random> (or under /tmp), whose name only
// the note "~/.cache/zor/runtime-folder" knows. The folder is found once and held open; it is checked
// again on every call. Empty when there is no such folder at all, or when the folder vanished while
// the program ran (a log-out's clean-up): that is said once on stderr, and the folder is not made
// again, since a folder of that name may now be somebody else's.
std::string UserRuntimeDir();

// The handle of the folder UserRuntimeDir names, held from the first call on: objects in the folder
// are made and opened relative to it (openat), never through its name, so that they stay in this
// user's folder whatever takes the name. -1 when UserRuntimeDir is empty. Not to be closed.
int UserRuntimeDirHandle();

// For a program's start: gives back the memory of the mappings whose creators are gone (killed
// ones too), and says why this user has no per-user folder; empty when there is one.
std::string PrepareUserRuntimeDir();

namespace detail {
// The first of `candidates` that is, or can be made, a folder of this user closed to others.
std::string FirstPrivateFolder(const std::vector<std::string> &candidates);
// True when `dir` is a folder (not a link) owned by this user that nobody else can enter or write.
bool IsPrivateFolder(const std::string &dir);
// The folder "<base>/<prefix>XXXXXX" named by the note "runtime-folder" in `noteDir` (a private
// folder), made again when it is gone; a new one under the first base that allows it, and a note
// naming it, when the note is missing or names a folder that is not this user's private one.
std::string KeptPrivateFolder(const std::string &noteDir, const std::vector<std::string> &bases,
                              const std::string &prefix);
}  // namespace detail

}  // namespace plat
