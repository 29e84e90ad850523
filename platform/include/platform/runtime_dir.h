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
// over. Empty when there is no such folder at all.
std::string UserRuntimeDir();

namespace detail {
// The first of `candidates` that is, or can be made, a folder of this user closed to others.
std::string FirstPrivateFolder(const std::vector<std::string> &candidates);
// True when `dir` is a folder (not a link) owned by this user that nobody else can enter or write.
bool IsPrivateFolder(const std::string &dir);
}  // namespace detail

}  // namespace plat
