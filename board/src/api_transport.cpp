// The ZORUSB30_ exports: device object, opening with one opener per program kind across processes,
// register-bridge commands, stream switches and raw data reads.
#include <memory>
#include <new>

#include "ZORUSB20.h"
#include "device.h"
#include "guard.h"
#include "ownership.h"
#include "registers.h"
#include "shared_state.h"
#include "transport.h"

using namespace zorusb;

namespace {

// Gives C callers the lower level of the library: they create the device object, open a kind,
// exchange register commands, switch the streams and read raw data. Most exports run their body
// inside Guarded and pass the work to the transport and register functions. All of them share the
// state returned by Process(), so ZORUSB30_Init must come first; without its object the commands
// return ZORUSB20_RET_ERROR_NOT_OPEN. A read can be done in one call with ZORUSB30_GetReg, or as a
// send followed by a separate reply read.
bool HasDeviceObject() { return Process().device != nullptr; }

// Checks shared by the register commands.
std::uint32_t CheckCommand(unsigned count, const void *values) {
  // Tested before the arguments, so a call with both faults reports the missing device object. It
  // does not tell whether a board is open.
  if (!HasDeviceObject()) return ZORUSB20_RET_ERROR_NOT_OPEN;
  if (values == nullptr || count == 0) return ZORUSB20_RET_ERROR_PARAM;
  return kOk;
}

protocol::Command MakeCommand(std::uint32_t w0, std::uint32_t w1, std::uint32_t address, std::uint32_t tag,
                              std::uint32_t w4) {
  return {w0, w1, address, tag, w4};
}

}  // namespace

extern "C" {

// May be called again: the old ownership and device go before the new object is made, so if that
// fails the process has no device and the caller gets null. The exception is caught here because
// it must not leave a C function.
ZORUSB20_API void *ZORUSB30_Init(void) {
  try {
    ProcessState &p = Process();
    ReleaseOwnership(p);
    p.device.reset();
    p.device = std::make_unique<CBulkDevice>();
    return p.device.get();
  } catch (...) {
    return nullptr;
  }
}

// Clears the pipes and the board entry along with the device. With the entry at -1, Board() falls
// back to the process's own unboundBoard and no longer touches the shared table.
ZORUSB20_API void ZORUSB30_End(void) {
  ProcessState &p = Process();
  ReleaseOwnership(p);
  p.device.reset();
  p.pipes = PipeTable{};
  p.boardEntry = -1;
}

ZORUSB20_API uint32_t ZORUSB30_Open(int kind) {
  return Guarded([&] { return OpenKind(kind); });
}

ZORUSB20_API uint32_t ZORUSB30_Close(int kind) {
  return Guarded([&] { return CloseKind(kind); });
}

ZORUSB20_API uint32_t ZORUSB30_CancelIo(void) {
  ProcessState &p = Process();
  if (p.device == nullptr) return ZORUSB20_RET_ERROR_NOT_OPEN;
  // With a device object but no open board, Cancel stores an invalid-handle error, so the caller
  // gets that as a Win32 failure and not ZORUSB20_RET_ERROR_NOT_OPEN.
  if (p.device->Cancel() != plat::kErrorSuccess) return Win32Failure(p.device->LastError());
  return kOk;
}

ZORUSB20_API void ZORUSB20_DeviceSelect(unsigned id) {
  // Keeps the low 16 bits, the board index of an EnumDevice id: 0x20001 becomes 1. Nothing is
  // opened or closed here.
  Process().selectedBoard = static_cast<std::uint16_t>(id);
}

ZORUSB20_API void ZORUSB20_DeviceRelease(void) { Process().selectedBoard = 0; }

ZORUSB20_API uint32_t ZORUSB30_PutReg(uint32_t w0, uint32_t w1, uint32_t address, uint32_t tag, uint32_t w4,
                                      unsigned count, const uint32_t *values) {
  return Guarded([&] {
    const std::uint32_t r = CheckCommand(count, values);
    if (r != kOk) return r;
    // The span only points at the caller's words, so they must stay unchanged until the call
    // returns.
    return PutReg(MakeCommand(w0, w1, address, tag, w4), std::span<const std::uint32_t>(values, count));
  });
}

ZORUSB20_API uint32_t ZORUSB30_GetReg(uint32_t w0, uint32_t w1, uint32_t address, uint32_t tag, uint32_t w4,
                                      unsigned count, uint32_t *values) {
  return Guarded([&] {
    const std::uint32_t r = CheckCommand(count, values);
    if (r != kOk) return r;
    return GetReg(MakeCommand(w0, w1, address, tag, w4), count, values);
  });
}

ZORUSB20_API uint32_t ZORUSB30_GetMem(uint32_t w0, uint32_t w1, uint32_t address, uint32_t tag, uint32_t w4,
                                      unsigned count, uint32_t *values) {
  return Guarded([&] {
    const std::uint32_t r = CheckCommand(count, values);
    if (r != kOk) return r;
    // The same exchange; the register words end up at the start of the caller's buffer, which the
    // older form also used for the reply (count + 5 words) and therefore left changed on failure.
    std::vector<std::uint32_t> words(count);
    // The reply goes into a local vector first, so the caller's buffer changes only on success,
    // and then by exactly count words: 3 for a count of 3, not 8.
    const std::uint32_t result = GetReg(MakeCommand(w0, w1, address, tag, w4), count, words.data());
    if (result == kOk) std::copy(words.begin(), words.end(), values);
    return result;
  });
}

// First half of a split read: sends the command words with an empty value list and does not wait
// for the reply, which ZORUSB30_GetRegStsRead collects. The values pointer is not used but must
// still be non-null, because CheckCommand tests it.
ZORUSB20_API uint32_t ZORUSB30_GetRegCmdSend(uint32_t w0, uint32_t w1, uint32_t address, uint32_t tag,
                                             uint32_t w4, unsigned count, const uint32_t *values) {
  return Guarded([&] {
    const std::uint32_t r = CheckCommand(count, values);
    if (r != kOk) return r;
    return PutReg(MakeCommand(w0, w1, address, tag, w4), {});
  });
}

// Second half of the split read. The five command words are ignored, and count must match the one
// the command asked for, since it sets the size of the reply buffer.
ZORUSB20_API uint32_t ZORUSB30_GetRegStsRead(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, unsigned count,
                                             uint32_t *values) {
  return Guarded([&] {
    std::uint32_t r = CheckCommand(count, values);
    if (r != kOk) return r;
    std::vector<std::uint8_t> reply(protocol::ReplyBytes(count));
    std::uint32_t got = 0;
    r = BulkRead(Process().pipes.reply, reply.data(), static_cast<std::uint32_t>(reply.size()), &got);
    // Only the bytes that really arrived are handed on, so a short reply is not padded with the
    // zeros left in the buffer.
    if (r == kOk) protocol::CopyReplyValues(std::span<const std::uint8_t>(reply.data(), got), count, values);
    return r;
  });
}

ZORUSB20_API uint32_t ZORUSB30_DataStart(void) {
  return Guarded([] { return WriteRegisterUntagged(reg::kWindowControl, 1); });
}

ZORUSB20_API uint32_t ZORUSB30_DataStopSub(void) {
  return Guarded([] { return WriteRegisterUntagged(reg::kWindowControl, 0); });
}

// The same action as ZORUSB30_DataStopSub: both write 0 to the window control register.
ZORUSB20_API uint32_t ZORUSB30_DataStop(void) { return ZORUSB30_DataStopSub(); }

// Switches recording through its own DMA register, apart from the window register that
// ZORUSB30_DataStart uses.
ZORUSB20_API uint32_t ZORUSB30_RecStart(void) {
  return Guarded([] { return WriteRegisterUntagged(reg::kRecordDmaControl, 1); });
}

ZORUSB20_API uint32_t ZORUSB30_RecStopSub(void) {
  return Guarded([] { return WriteRegisterUntagged(reg::kRecordDmaControl, 0); });
}

ZORUSB20_API uint32_t ZORUSB30_RecStop(void) { return ZORUSB30_RecStopSub(); }

ZORUSB20_API uint32_t ZORUSB30_DataRead(void *buffer, int size, unsigned *received) {
  return Guarded([&] {
    // Cleared before any check, so each failing path leaves 0 in it. The null test here is needed
    // because a null pointer is only refused two lines further on.
    if (received != nullptr) *received = 0;
    if (!HasDeviceObject()) return ZORUSB20_RET_ERROR_NOT_OPEN;
    // The signed size is tested before the cast; -1 would otherwise become a request for
    // 4294967295 bytes.
    if (buffer == nullptr || size <= 0 || received == nullptr) return ZORUSB20_RET_ERROR_PARAM;
    std::uint32_t got = 0;
    const std::uint32_t r = ReadData(buffer, static_cast<std::uint32_t>(size), &got);
    if (r == kOk) *received = got;
    return r;
  });
}

ZORUSB20_API uint32_t ZORUSB20_DataRead(void *buffer, int size, unsigned *received) {
  return ZORUSB30_DataRead(buffer, size, received);
}

}  // extern "C"
