// Attaching the shared board state, its scope, the sequence tags and process identities.
#include "shared_state.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <type_traits>

#include "platform/shared_section.h"

namespace zorusb {

static_assert(std::is_standard_layout_v<SharedBoardState> && std::is_trivially_copyable_v<SharedBoardState>,
              "the shared state is raw shared memory");

namespace {

// Attached at the first use rather than at load, so that a process (a test) can choose its scope
// before; detached when the library is unloaded.
struct SharedHolder {
  std::mutex mutex;
  std::atomic<SharedBoardState *> state{nullptr};
  plat::SharedSection section;
  SharedBoardState privateState{};  // stands in when the section cannot be had
  plat::ErrorCode error = plat::kErrorSuccess;

  SharedBoardState *Get() {
    SharedBoardState *s = state.load(std::memory_order_acquire);
    if (s != nullptr) return s;
    std::lock_guard lock(mutex);
    if (state.load(std::memory_order_relaxed) == nullptr) {
      privateState = SharedBoardState{};
      error = section.Attach(ScopedName(kSectionName), sizeof(SharedBoardState));
      state.store(
          error == plat::kErrorSuccess ? static_cast<SharedBoardState *>(section.Data()) : &privateState,
          std::memory_order_release);
    }
    return state.load(std::memory_order_relaxed);
  }
  void Detach() {
    std::lock_guard lock(mutex);
    state.store(nullptr, std::memory_order_release);
    section.Detach();
    error = plat::kErrorSuccess;
  }
};

SharedHolder &Holder() {
  static SharedHolder holder;
  return holder;
}

// Fields of /proc/<pid>/stat: the state letter (field 3) and the start time (field 22).
bool ReadProcStat(std::uint32_t pid, char *state, std::uint64_t *startTicks) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // The command name (field 2) may hold spaces and parentheses: the fields go on after the last ')'.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int index = 3; fields >> field; ++index) {
    if (index == 3) *state = field.empty() ? '?' : field[0];
    if (index == 22) {
      *startTicks = std::strtoull(field.c_str(), nullptr, 10);
      return true;
    }
  }
  return false;
}

}  // namespace

ProcessIdentity ProcessIdentity::Current() {
  ProcessIdentity self;
  self.pid = static_cast<std::uint32_t>(::getpid());
  char state = 0;
  if (!ReadProcStat(self.pid, &state, &self.startTicks)) self.startTicks = 0;
  return self;
}

bool ProcessIdentity::IsAlive() const {
  if (pid == 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  char state = 0;
  std::uint64_t ticks = 0;
  if (!ReadProcStat(pid, &state, &ticks)) return startTicks == 0;  // no /proc: the pid is all we know
  if (state == 'Z' || state == 'X') return false;                  // ended, not yet reaped
  return startTicks == 0 || ticks == startTicks;
}

SharedBoardState &Shared() { return *Holder().Get(); }

std::uint64_t BoardKey(const std::string &instanceId) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : instanceId) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash != 0 ? hash : 1;
}

void ResetBoardDefaults(BoardState &b) {
  b.runState = 0;
  b.clockClass = 0;
  b.monitorSlots = 2;
  b.mode = 6;
  std::uint8_t *image = b.registerImage;
  image[image::kControl] = 0x40;
  image[image::kGpioOut] = 0;
  image[image::kGpioIn] = 0;
  image[image::kBoardKindNumber] = 9;
  constexpr std::uint32_t kDefaultPllKHz = 54000;
  for (int i = 0; i < 4; ++i)
    image[image::kPllFrequency + i] = static_cast<std::uint8_t>(kDefaultPllKHz >> (8 * i));
  image[image::kSync] = 4;
  image[image::kFpgaLow] = 0;
  image[image::kFpgaHigh] = 0;
  image[image::kVSyncInvert] = 0;
  image[image::kSavEav] = 0;
}

std::size_t ClaimBoardEntry(std::uint64_t board, const std::uint64_t *present, std::size_t presentCount) {
  BoardState *entries = Shared().boards;
  for (std::size_t i = 0; i < kBoardEntries; ++i) {
    if (entries[i].board == board) return i;
  }
  // A free entry, or else one of a board that is no longer present: there are as many entries as
  // boards can be present at once.
  std::size_t chosen = kBoardEntries;
  for (std::size_t i = 0; i < kBoardEntries && chosen == kBoardEntries; ++i) {
    if (entries[i].board == 0) chosen = i;
  }
  for (std::size_t i = 0; i < kBoardEntries && chosen == kBoardEntries; ++i) {
    if (std::find(present, present + presentCount, entries[i].board) == present + presentCount) chosen = i;
  }
  if (chosen == kBoardEntries) chosen = 0;  // more boards than entries: not reachable through FindBoards
  entries[chosen] = BoardState{};
  ResetBoardDefaults(entries[chosen]);
  entries[chosen].board = board;
  return chosen;
}

plat::ErrorCode SharedAttachError() {
  Holder().Get();
  return Holder().error;
}

std::string ScopedName(const std::string &name) {
  const char *scope = std::getenv("ZORUSB20_SHARED_SCOPE");
  if (scope == nullptr || scope[0] == '\0') return name;
  std::string suffix(scope);
  for (char &c : suffix) {
    if (c == '/') c = '_';
  }
  return name + "@" + suffix;
}

std::uint32_t NextWriteTag() {
  return std::atomic_ref<std::uint32_t>(Shared().writeSequence).fetch_add(1) + 1;
}
std::uint32_t NextReadTag() { return std::atomic_ref<std::uint32_t>(Shared().readSequence).fetch_add(1) + 1; }

namespace testhooks {
void DetachShared() { Holder().Detach(); }
}  // namespace testhooks

}  // namespace zorusb
