// The device object and the per-process state of the library: board handle, member list, pipes,
// ownership, the system-wide mutex and the buffers that frames and recordings are read into.
#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/errors.h"
#include "platform/shared_section.h"
#include "platform/usb_port.h"
#include "protocol.h"
#include "shared_state.h"

namespace zorusb {

inline constexpr std::uint8_t kCommandEndpoint = 0x01;
inline constexpr std::uint8_t kReplyEndpoint = 0x81;
// Data pipes: boards of the first interface class share the command and reply endpoints for data.
inline constexpr std::uint8_t kDataOutEndpointFirstClass = 0x01;
inline constexpr std::uint8_t kDataInEndpointFirstClass = 0x81;
inline constexpr std::uint8_t kDataOutEndpointSecondClass = 0x02;
inline constexpr std::uint8_t kDataInEndpointSecondClass = 0x82;

inline constexpr unsigned kMaxBoards = plat::usb::kMaxMembers;

// One process's handle on the boards' driver (created by ZORUSB30_Init, freed by ZORUSB30_End).
class CBulkDevice {
public:
  CBulkDevice();
  ~CBulkDevice();
  CBulkDevice(const CBulkDevice &) = delete;
  CBulkDevice &operator=(const CBulkDevice &) = delete;

  // Looks for accepted boards under the first interface class, then under the second; the first
  // class that has any wins. Fills the member list and returns the number of boards (0 to 16).
  unsigned FindBoards(bool *firstClass);
  // Opens board `boardIndex` of the last FindBoards (closing a board opened before).
  plat::ErrorCode OpenBoardDevice(unsigned boardIndex);
  bool HasBoard() const { return board_ != nullptr; }
  // Instance id of the open board (empty while none is open). Unlike the device path, it is the
  // same in every process whichever way (directly, through the broker) the process reaches the board.
  const std::string &OpenInstanceId() const { return openInstanceId_; }
  // Instance ids of the boards the last FindBoards accepted.
  const std::array<std::string, kMaxBoards> &InstanceIds() const { return instanceIds_; }

  // One driver request and its completion; keeps the byte count and, on failure, the error.
  plat::ErrorCode Control(std::uint32_t code, const void *in, std::uint32_t inSize, void *out,
                          std::uint32_t outSize, std::chrono::milliseconds timeout);
  // Ends the request in progress on the board from any thread.
  plat::ErrorCode Cancel();

  std::uint32_t LastTransferred() const { return lastTransferred_; }
  plat::ErrorCode LastError() const { return lastError_; }
  void KeepError(plat::ErrorCode error) { lastError_ = error; }
  // Member index of each accepted board, -1 where unused.
  const std::array<int, kMaxBoards> &Members() const { return members_; }

private:
  std::unique_ptr<plat::usb::Device> board_;
  std::array<int, kMaxBoards> members_;
  std::array<std::string, kMaxBoards> paths_;
  std::array<std::string, kMaxBoards> instanceIds_;
  std::string openInstanceId_;
  std::uint32_t lastTransferred_ = 0;
  plat::ErrorCode lastError_ = plat::kErrorSuccess;
};

// The four pipes of the open board.
struct PipeTable {
  protocol::Pipe command;
  protocol::Pipe reply;
  protocol::Pipe dataOut;
  protocol::Pipe dataIn;
};

inline constexpr std::size_t kHeaderWords = 128;  // a 512-byte block header

// Everything the library keeps per process. The API functions are not reentrant with respect to
// this state: callers keep their calls under one lock of their own or on one thread.
struct ProcessState {
  std::unique_ptr<CBulkDevice> device;

  // Transport layer.
  std::uint16_t selectedBoard = 0;
  bool firstClass = true;
  unsigned heldKinds = 0;  // bit (kind - 1) set while this process holds that kind
  std::unique_ptr<plat::NamedMutex> mutex;
  PipeTable pipes;
  // Entry of the board this process opened last in the shared state's board table; -1 before its
  // first open, when `unboundBoard` stands in.
  int boardEntry = -1;
  BoardState unboundBoard{};

  // Board API layer: frames and recorded blocks are read into this process's own buffer.
  std::shared_ptr<std::uint8_t[]> dataBuffer;  // transfer memory: reads land in it in place
  std::size_t dataBufferBytes = 0;
  std::array<std::uint32_t, kHeaderWords> headerCopy{};  // the last block header, in host order
  bool frameReady = false;  // a frame or a finished recording waits in dataBuffer
  std::uint32_t frameBytes = 0;

  unsigned OpenCount() const { return (heldKinds & 1u) + ((heldKinds >> 1) & 1u); }
  bool Holds(int kind) const { return (heldKinds & (1u << (kind - 1))) != 0; }
};

ProcessState &Process();

// The shared state of the board this process has open (or opened last): set-up, mode, run and
// register image. ZORMon and ZORctl on one board share it; processes on other boards have their own.
BoardState &Board();
// Binds this process to the shared entry of the board it has just opened. Under the named mutex.
void BindOpenBoard(ProcessState &p);

// Whether a call's code says the board is gone (unplugged, or its simulator ended).
bool BoardGone(std::uint32_t code);
// A stop that finds the board gone: a board that is gone runs nothing and keeps none of its set-up,
// so the run ends here and the next open sets the board up again, instead of every later start
// waiting for a run that nothing carries on.
void EndRunOfGoneBoard();

namespace testhooks {
// Forgets this process's device object, buffers, ownership and mutex and detaches the shared state,
// which the next call attaches under the scope then in force (ZORUSB20_SHARED_SCOPE): one fresh
// library per test case.
void ResetProcess();
}  // namespace testhooks

}  // namespace zorusb
