// Transfers on the board's pipes and the register-bridge exchanges that the board API is built on.
// Every function returns a library code: 1, or a failure code of ZORUSB20.h.
#pragma once
#include <chrono>
#include <cstdint>
#include <span>

#include "device.h"
#include "platform/errors.h"
#include "protocol.h"

namespace zorusb {

inline constexpr std::uint32_t kOk = 1;
inline constexpr std::uint32_t kWin32Failure = 0xE0000000u;
inline std::uint32_t Win32Failure(plat::ErrorCode error) { return kWin32Failure | error; }

// Holds the system-wide mutex ("ZORUBS30_RES") for a scope. It is recursive, so an exchange may
// take it inside a longer sequence that already holds it. ok() is false when the process has no
// mutex or it could not be taken; code() is then the failure to return.
class IoLock {
public:
  IoLock();
  ~IoLock();
  IoLock(const IoLock &) = delete;
  IoLock &operator=(const IoLock &) = delete;
  bool ok() const { return locked_; }
  std::uint32_t code() const { return code_; }

private:
  plat::NamedMutex *mutex_ = nullptr;
  bool locked_ = false;
  std::uint32_t code_ = kOk;
};

// Looks up the pipe of `endpoint` with the interface-information request. 1; -1 (as unsigned) when
// the request failed; ZORUSB20_RET_ERROR_ZOR when no pipe carries the endpoint.
std::uint32_t FindPipe(std::uint8_t endpoint, protocol::Pipe *pipe);

// Sends `length` bytes in chunks of the pipe's maximum transfer size; a short chunk fails.
std::uint32_t BulkWrite(const protocol::Pipe &pipe, const void *bytes, std::uint32_t length);
// Reads up to `length` bytes; a short chunk ends the read (not a failure). A read that ends exactly
// on a packet boundary drains the zero-length packet (or whatever follows) that closes the transfer.
std::uint32_t BulkRead(const protocol::Pipe &pipe, void *buffer, std::uint32_t length,
                       std::uint32_t *received, std::chrono::milliseconds timeout);
std::uint32_t BulkRead(const protocol::Pipe &pipe, void *buffer, std::uint32_t length,
                       std::uint32_t *received);

// A command without reply on the command pipe.
std::uint32_t PutReg(const protocol::Command &command, std::span<const std::uint32_t> payload);
// A complete read exchange: command, then replies until one carries the tag (at most 100; stale
// replies are skipped and the data pipe drained before the next). `values` gets `count` words.
// ZORUSB20_RET_ERROR_NO_REPLY when none carried the tag.
std::uint32_t GetReg(const protocol::Command &command, unsigned count, std::uint32_t *values);

// One-word write and read with the next sequence tag, and a block write of up to 256 words.
std::uint32_t WriteRegister(std::uint32_t address, std::uint32_t value);
std::uint32_t ReadRegister(std::uint32_t address, std::uint32_t *value);
std::uint32_t WriteRegisterBlock(std::uint32_t address, const std::uint32_t *words, unsigned count);
// The stream switches write one word with tag 0.
std::uint32_t WriteRegisterUntagged(std::uint32_t address, std::uint32_t value);

// One read from the data IN pipe (frames, recorded blocks).
std::uint32_t ReadData(void *buffer, std::uint32_t size, std::uint32_t *received);

// A run of register accesses that stops at the first failure: later accesses are skipped and
// code() keeps that failure. Reads that were skipped or failed leave 0.
class RegisterScript {
public:
  void Write(std::uint32_t address, std::uint32_t value) {
    if (code_ == kOk) code_ = WriteRegister(address, value);
  }
  std::uint32_t Read(std::uint32_t address) {
    std::uint32_t value = 0;
    if (code_ == kOk) {
      code_ = ReadRegister(address, &value);
      if (code_ != kOk) value = 0;
    }
    return value;
  }
  bool ok() const { return code_ == kOk; }
  std::uint32_t code() const { return code_; }

private:
  std::uint32_t code_ = kOk;
};

}  // namespace zorusb
