// Board opening, the open flags with their owners, and the pipe table.
#include "ownership.h"

#include <unistd.h>

#include "ZORUSB20.h"
#include "polls.h"
#include "shared_state.h"
#include "transport.h"

namespace zorusb {
namespace {

bool ValidKind(int kind) { return kind == kKindMonitor || kind == kKindControl; }

const ProcessIdentity &Self() {
  // Computed once per process (again after a fork).
  static ProcessIdentity self;
  if (self.pid != static_cast<std::uint32_t>(::getpid())) self = ProcessIdentity::Current();
  return self;
}

// A flag counts while its owner runs; the flag of a process that died without closing is free.
bool HeldByOther(const SharedBoardState &s, int slot) {
  if (s.openFlag[slot] == 0) return false;
  if (s.openOwner[slot] == Self()) return true;  // this process: a second open of the same kind
  return s.openOwner[slot].IsAlive();
}

void ClearFlag(SharedBoardState &s, int slot) {
  s.openFlag[slot] = 0;
  s.openOwner[slot] = ProcessIdentity{};
}

// Board handle and pipe table for the selected board; false when any part fails.
bool OpenBoardAndPipes(ProcessState &p) {
  if (p.device->OpenBoardDevice(p.selectedBoard) != plat::kErrorSuccess) return false;
  const std::uint8_t dataOut = p.firstClass ? kDataOutEndpointFirstClass : kDataOutEndpointSecondClass;
  const std::uint8_t dataIn = p.firstClass ? kDataInEndpointFirstClass : kDataInEndpointSecondClass;
  PipeTable pipes;
  if (FindPipe(kCommandEndpoint, &pipes.command) != kOk || FindPipe(kReplyEndpoint, &pipes.reply) != kOk ||
      FindPipe(dataOut, &pipes.dataOut) != kOk || FindPipe(dataIn, &pipes.dataIn) != kOk) {
    return false;
  }
  p.pipes = pipes;
  return true;
}

}  // namespace

std::uint32_t OpenKind(int kind) {
  ProcessState &p = Process();
  if (p.device == nullptr) return ZORUSB20_RET_ERROR_NOT_OPEN;
  if (SharedAttachError() != plat::kErrorSuccess) return Win32Failure(SharedAttachError());
  if (p.mutex == nullptr) {
    auto mutex = std::make_unique<plat::NamedMutex>();
    const plat::ErrorCode error = mutex->Open(ScopedName(kMutexName));
    if (error != plat::kErrorSuccess) {
      p.device->KeepError(error);
      return Win32Failure(error);
    }
    p.mutex = std::move(mutex);
  }

  bool firstClass = true;
  if (p.device->FindBoards(&firstClass) == 0) return ZORUSB20_RET_ERROR_OPEN;

  // The whole open runs under the mutex: the flag test and set, and the board handle and pipe
  // table that the process's other threads will use.
  IoLock lock;
  if (!lock.ok()) return lock.code();
  if (!ValidKind(kind)) return ZORUSB20_RET_ERROR_PARAM;
  SharedBoardState &s = Shared();
  const int slot = kind - 1;
  if (HeldByOther(s, slot)) return ZORUSB20_RET_ERROR_DOUBLE_OPEN;
  // The monitor kind's holder died without closing: a run it left is no run of anybody's.
  const bool deadMonitor = kind == kKindMonitor && s.openFlag[slot] != 0 && !(s.openOwner[slot] == Self());
  s.openFlag[slot] = 1;
  s.openOwner[slot] = Self();
  const bool boardOpen = p.OpenCount() > 0;
  p.heldKinds |= 1u << slot;
  if (!boardOpen) {  // else the other kind already opened the board in this process
    p.firstClass = firstClass;
    if (!OpenBoardAndPipes(p)) {
      ClearFlag(s, slot);
      p.heldKinds &= ~(1u << slot);
      return ZORUSB20_RET_ERROR_OPEN;
    }
    BindOpenBoard(p);
  }
  if (deadMonitor) EndRunsOfDeadMonitor();
  return kOk;
}

std::uint32_t CloseKind(int kind) {
  ProcessState &p = Process();
  if (p.mutex == nullptr) return ValidKind(kind) ? kOk : ZORUSB20_RET_ERROR_PARAM;  // never opened
  IoLock lock;
  if (!lock.ok()) return lock.code();
  if (!ValidKind(kind)) return ZORUSB20_RET_ERROR_PARAM;
  SharedBoardState &s = Shared();
  const int slot = kind - 1;
  // Only the holder gives a kind up (or anyone, once the holder is gone): a close by a process
  // that never opened this kind must not take it from the process that did.
  if (s.openFlag[slot] != 0 && (s.openOwner[slot] == Self() || !s.openOwner[slot].IsAlive()))
    ClearFlag(s, slot);
  p.heldKinds &= ~(1u << slot);
  return kOk;
}

void ReleaseOwnership(ProcessState &p) {
  if (p.heldKinds == 0 || p.mutex == nullptr) return;
  IoLock lock;
  SharedBoardState &s = Shared();
  for (int slot = 0; slot < 2; ++slot) {
    if ((p.heldKinds & (1u << slot)) != 0 && s.openOwner[slot] == Self()) ClearFlag(s, slot);
  }
  p.heldKinds = 0;
}

}  // namespace zorusb
