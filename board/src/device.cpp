// Board discovery over the two interface classes, the board handle and the per-process state.
#include "device.h"

#include "ZORUSB20.h"
#include "shared_state.h"
#include "transport.h"

namespace zorusb {

// Finds the accepted boards, opens one of them and carries driver requests to it, and holds the
// state that the rest of the library shares within the process. FindBoards fills parallel lists,
// OpenBoardDevice takes an index into them, and BindOpenBoard then ties the process to that
// board's entry in the shared table, which Board() returns from then on. The order matters, since
// an index is only valid for the latest search. Members start at -1, so an open before any search
// fails.
CBulkDevice::CBulkDevice() { members_.fill(-1); }
CBulkDevice::~CBulkDevice() = default;

// firstClass must not be null, as it is written on every path. The old lists are cleared first, so
// no board of an earlier search can still be opened.
unsigned CBulkDevice::FindBoards(bool *firstClass) {
  members_.fill(-1);
  for (auto &path : paths_) path.clear();
  for (auto &id : instanceIds_) id.clear();
  for (const plat::usb::Guid *interfaceClass :
       {&plat::usb::kFirstInterfaceClass, &plat::usb::kSecondInterfaceClass}) {
    // One snapshot of the class, so that member indexes cannot shift while we walk it.
    const std::vector<plat::usb::DeviceInterface> present = plat::usb::ListInterfaces(*interfaceClass);
    // Counts accepted boards apart from the member index, so the lists have no gaps: if members 1
    // and 3 are accepted, members_[0] is 1 and members_[1] is 3.
    unsigned found = 0;
    for (std::size_t member = 0; member < present.size() && member < kMaxBoards; ++member) {
      if (!protocol::IsAcceptedBoard(protocol::ParseInstanceId(present[member].instanceId))) continue;
      members_[found] = static_cast<int>(member);
      paths_[found] = present[member].devicePath;
      instanceIds_[found] = present[member].instanceId;
      ++found;
    }
    if (found > 0) {
      *firstClass = interfaceClass == &plat::usb::kFirstInterfaceClass;
      // Returning here means that boards of the second class are not listed while the first class
      // has an accepted one.
      return found;
    }
  }
  *firstClass = false;
  return 0;
}

plat::ErrorCode CBulkDevice::OpenBoardDevice(unsigned boardIndex) {
  // The old board is closed before the index is checked, so a failed open leaves no board open and
  // an empty instance id.
  board_.reset();
  openInstanceId_.clear();
  if (boardIndex >= kMaxBoards || members_[boardIndex] < 0) {
    lastError_ = plat::kErrorNoMoreItems;
    return lastError_;
  }
  const plat::ErrorCode error = plat::usb::OpenDevice(paths_[boardIndex], &board_);
  if (error != plat::kErrorSuccess) {
    board_.reset();
    lastError_ = error;
  } else {
    openInstanceId_ = instanceIds_[boardIndex];
  }
  return error;
}

plat::ErrorCode CBulkDevice::Control(std::uint32_t code, const void *in, std::uint32_t inSize, void *out,
                                     std::uint32_t outSize, std::chrono::milliseconds timeout) {
  // Cleared first, so a request that never reaches the board does not report the byte count of the
  // one before.
  lastTransferred_ = 0;
  if (board_ == nullptr) {
    lastError_ = plat::kErrorInvalidHandle;
    return lastError_;
  }
  const plat::ErrorCode error = board_->Control(code, in, inSize, out, outSize, &lastTransferred_, timeout);
  // A success leaves the older error in place: LastError() tells of the last failure, not of the
  // last call.
  if (error != plat::kErrorSuccess) lastError_ = error;
  return error;
}

plat::ErrorCode CBulkDevice::Cancel() {
  if (board_ == nullptr) {
    lastError_ = plat::kErrorInvalidHandle;
    return lastError_;
  }
  const plat::ErrorCode error = board_->Cancel();
  if (error != plat::kErrorSuccess) lastError_ = error;
  return error;
}

ProcessState &Process() {
  static ProcessState state;
  return state;
}

BoardState &Board() {
  ProcessState &p = Process();
  // The reference returned depends on the binding, so one taken before BindOpenBoard may name
  // another state afterwards; fetch it again after an open.
  if (p.boardEntry < 0) return p.unboundBoard;
  return Shared().boards[p.boardEntry];
}

void BindOpenBoard(ProcessState &p) {
  std::array<std::uint64_t, kMaxBoards> present{};
  std::size_t count = 0;
  for (std::size_t i = 0; i < kMaxBoards; ++i) {
    // Unused slots are -1 and are skipped, so the keys of the boards present lie together at the
    // front and count tells how many are valid.
    if (p.device->Members()[i] >= 0) present[count++] = BoardKey(p.device->InstanceIds()[i]);
  }
  p.boardEntry =
      static_cast<int>(ClaimBoardEntry(BoardKey(p.device->OpenInstanceId()), present.data(), count));
}

namespace testhooks {

void ResetProcess() {
  ProcessState &p = Process();
  // Replacing the state first sets boardEntry back to -1, so Board() does not look into the shared
  // table after it is detached.
  p = ProcessState{};
  DetachShared();
}

}  // namespace testhooks

// Compares the full code, failure flag and error together, so other Win32 failures do not count as
// a lost board.
bool BoardGone(std::uint32_t code) { return code == (kWin32Failure | plat::kErrorDeviceNotConnected); }

// The run state and set-up flag lie in the board's shared entry, so other processes on that board
// see the change too; frameReady is cleared for this process only.
void EndRunOfGoneBoard() {
  BoardState &s = Board();
  s.runState = ZORUSB20_RUN_IDLE;
  s.monitorStopped = 0;
  s.setUpDone = 0;
  Process().frameReady = false;
}

}  // namespace zorusb
