// Pipe lookup, bulk transfers and register-bridge exchanges under the system-wide mutex.
#include "transport.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ZORUSB20.h"
#include "shared_state.h"

namespace zorusb {
namespace {

constexpr unsigned kReplyAttempts = 100;
// Frame or recording data that arrived ahead of a reply is already queued when the reply shows
// up, so a drain that sees nothing for this long has found all of it.
constexpr std::chrono::milliseconds kStaleDataWait{50};
constexpr std::uint32_t kStaleDataBytes = 16u << 20;
// Bulk reads ask for this much less than the pipe's maximum transfer size.
constexpr std::uint32_t kReadReserve = 2048;

std::uint8_t *StaleDataScratch() {
  static std::unique_ptr<std::uint8_t[]> scratch =
      std::make_unique_for_overwrite<std::uint8_t[]>(kStaleDataBytes);
  return scratch.get();
}

}  // namespace

IoLock::IoLock() {
  mutex_ = Process().mutex.get();
  if (mutex_ == nullptr) {
    code_ = Win32Failure(plat::kErrorInvalidHandle);
    return;
  }
  const auto result = mutex_->Lock();
  locked_ =
      result == plat::SharedMutex::LockResult::Acquired || result == plat::SharedMutex::LockResult::Abandoned;
  if (!locked_) code_ = Win32Failure(plat::kErrorGenFailure);
}

IoLock::~IoLock() {
  if (locked_) mutex_->Unlock();
}

std::uint32_t FindPipe(std::uint8_t endpoint, protocol::Pipe *pipe) {
  CBulkDevice &device = *Process().device;
  std::array<std::uint8_t, plat::usb::kInterfaceInfoSize> info{};
  if (device.Control(plat::usb::kIoctlGetInterfaceInfo, nullptr, 0, info.data(), info.size(),
                     plat::usb::DefaultTimeout()) != plat::kErrorSuccess) {
    return static_cast<std::uint32_t>(-1);
  }
  const auto found =
      protocol::FindPipeEntry(std::span<const std::uint8_t>(info.data(), device.LastTransferred()), endpoint);
  if (!found) return ZORUSB20_RET_ERROR_ZOR;
  *pipe = *found;
  return kOk;
}

std::uint32_t BulkWrite(const protocol::Pipe &pipe, const void *bytes, std::uint32_t length) {
  if (length == 0) return kOk;
  ProcessState &p = Process();
  if (p.device == nullptr) return ZORUSB20_RET_ERROR_NOT_OPEN;
  IoLock lock;
  if (!lock.ok()) return lock.code();
  const auto *data = static_cast<const std::uint8_t *>(bytes);
  for (std::uint32_t sent = 0; sent < length;) {
    const std::uint32_t chunk =
        pipe.maxTransferSize == 0 ? length - sent : std::min(length - sent, pipe.maxTransferSize);
    std::uint32_t index = pipe.index;
    if (p.device->Control(plat::usb::kIoctlBulkWrite, &index, sizeof index,
                          const_cast<std::uint8_t *>(data + sent), chunk,
                          plat::usb::DefaultTimeout()) != plat::kErrorSuccess) {
      return Win32Failure(p.device->LastError());
    }
    if (p.device->LastTransferred() != chunk) {
      // The board took only part of the chunk: never reported as success.
      p.device->KeepError(plat::kErrorGenFailure);
      return Win32Failure(plat::kErrorGenFailure);
    }
    sent += chunk;
  }
  return kOk;
}

std::uint32_t BulkRead(const protocol::Pipe &pipe, void *buffer, std::uint32_t length,
                       std::uint32_t *received, std::chrono::milliseconds timeout) {
  *received = 0;
  ProcessState &p = Process();
  if (p.device == nullptr) return ZORUSB20_RET_ERROR_NOT_OPEN;
  IoLock lock;
  if (!lock.ok()) return lock.code();
  std::uint32_t limit = pipe.maxTransferSize > kReadReserve
                            ? pipe.maxTransferSize - kReadReserve
                            : std::max<std::uint32_t>(pipe.maxTransferSize, pipe.maxPacketSize);
  if (limit == 0) limit = length;
  auto *bytes = static_cast<std::uint8_t *>(buffer);
  std::uint32_t got = 0;
  std::uint32_t lastChunk = 0;
  while (got < length) {
    const std::uint32_t chunk = std::min(length - got, limit);
    std::uint32_t index = pipe.index;
    if (p.device->Control(plat::usb::kIoctlBulkRead, &index, sizeof index, bytes + got, chunk, timeout) !=
        plat::kErrorSuccess) {
      *received = got;
      return Win32Failure(p.device->LastError());
    }
    const std::uint32_t n = std::min(p.device->LastTransferred(), chunk);
    got += n;
    if (n < chunk) {
      *received = got;
      return kOk;
    }
    lastChunk = chunk;
  }
  *received = got;
  // Every chunk came back full and the last one was a single packet: the board closes such a
  // transfer with a zero-length packet that would otherwise answer the next read.
  if (pipe.maxPacketSize != 0 && lastChunk == pipe.maxPacketSize) {
    std::vector<std::uint8_t> scratch(pipe.maxPacketSize);
    for (;;) {
      std::uint32_t index = pipe.index;
      if (p.device->Control(plat::usb::kIoctlBulkRead, &index, sizeof index, scratch.data(),
                            pipe.maxPacketSize, timeout) != plat::kErrorSuccess ||
          p.device->LastTransferred() != pipe.maxPacketSize) {
        break;
      }
    }
  }
  return kOk;
}

std::uint32_t BulkRead(const protocol::Pipe &pipe, void *buffer, std::uint32_t length,
                       std::uint32_t *received) {
  return BulkRead(pipe, buffer, length, received, plat::usb::DefaultTimeout());
}

std::uint32_t PutReg(const protocol::Command &command, std::span<const std::uint32_t> payload) {
  const std::vector<std::uint8_t> bytes = protocol::EncodeCommand(command, payload);
  return BulkWrite(Process().pipes.command, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::uint32_t GetReg(const protocol::Command &command, unsigned count, std::uint32_t *values) {
  ProcessState &p = Process();
  if (p.device == nullptr) return ZORUSB20_RET_ERROR_NOT_OPEN;
  if (values == nullptr || count == 0 || count > (UINT32_MAX - protocol::kCommandBytes) / 4) {
    return ZORUSB20_RET_ERROR_PARAM;
  }
  // The command and its reply belong together: no other exchange may come between them.
  IoLock lock;
  if (!lock.ok()) return lock.code();
  std::uint32_t r = PutReg(command, {});
  if (r != kOk) return r;
  std::vector<std::uint8_t> reply(protocol::ReplyBytes(count));
  for (unsigned attempt = 0; attempt < kReplyAttempts; ++attempt) {
    std::uint32_t got = 0;
    r = BulkRead(p.pipes.reply, reply.data(), static_cast<std::uint32_t>(reply.size()), &got);
    if (r != kOk) return r;
    const std::span<const std::uint8_t> answer(reply.data(), got);
    if (protocol::ReplyMatches(answer, command.tag, count)) {
      protocol::CopyReplyValues(answer, count, values);
      return kOk;
    }
    // Not our reply: one left from an earlier exchange, or frame or recording data that held it up.
    // That data is dropped before the next try. Boards of the first class send data and replies on
    // one pipe: there a drain after a stale reply would swallow the reply we wait for, so only what
    // is not a reply is drained.
    if (!p.firstClass || !protocol::LooksLikeReply(answer)) {
      std::uint32_t dropped = 0;
      BulkRead(p.pipes.dataIn, StaleDataScratch(), kStaleDataBytes, &dropped, kStaleDataWait);
    }
  }
  return ZORUSB20_RET_ERROR_NO_REPLY;
}

std::uint32_t WriteRegister(std::uint32_t address, std::uint32_t value) {
  return PutReg(protocol::WriteCommand(address, NextWriteTag(), 1),
                std::span<const std::uint32_t>(&value, 1));
}

std::uint32_t ReadRegister(std::uint32_t address, std::uint32_t *value) {
  return GetReg(protocol::ReadCommand(address, NextReadTag(), 1), 1, value);
}

std::uint32_t WriteRegisterBlock(std::uint32_t address, const std::uint32_t *words, unsigned count) {
  if (words == nullptr || count == 0 || count > protocol::kMaxBlockWords) return ZORUSB20_RET_ERROR_PARAM;
  return PutReg(protocol::WriteCommand(address, NextWriteTag(), count),
                std::span<const std::uint32_t>(words, count));
}

std::uint32_t WriteRegisterUntagged(std::uint32_t address, std::uint32_t value) {
  return PutReg(protocol::WriteCommand(address, 0, 1), std::span<const std::uint32_t>(&value, 1));
}

std::uint32_t ReadData(void *buffer, std::uint32_t size, std::uint32_t *received) {
  return BulkRead(Process().pipes.dataIn, buffer, size, received);
}

}  // namespace zorusb
