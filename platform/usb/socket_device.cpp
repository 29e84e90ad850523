// The client side of the board-socket protocol: the describe and the open handle.
#include "socket_device.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/usb_socket_wire.h"

namespace plat::usb::detail {

namespace {

constexpr int kDescribeTimeoutMs = 1000;

// Waits until `fd` is readable or `timeoutMs` passed, signals or not.
bool WaitReadable(int fd, int timeoutMs) {
  return wire::WaitReadable(fd, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
}

// The transfer memory handed out, found again by address.
struct TransferRegistry {
  std::mutex mutex;
  std::vector<std::weak_ptr<wire::SharedBuffer>> regions;
};

TransferRegistry &Transfers() {
  static TransferRegistry registry;
  return registry;
}

// The transfer memory that holds all of [p, p + size), and the offset of p in it.
std::shared_ptr<wire::SharedBuffer> FindTransferMemory(const void *p, std::uint32_t size,
                                                       std::uint32_t *offset) {
  const auto *bytes = static_cast<const std::uint8_t *>(p);
  TransferRegistry &r = Transfers();
  std::lock_guard lock(r.mutex);
  for (const auto &weak : r.regions) {
    std::shared_ptr<wire::SharedBuffer> region = weak.lock();
    if (!region || bytes < region->data() ||
        bytes - region->data() > static_cast<std::ptrdiff_t>(region->size()) ||
        size > region->size() - static_cast<std::size_t>(bytes - region->data()))
      continue;
    *offset = static_cast<std::uint32_t>(bytes - region->data());
    return region;
  }
  return nullptr;
}

// One open handle: one connection; one request in flight at a time.
class SocketDevice final : public Device {
public:
  explicit SocketDevice(int fd) : fd_(fd) {}
  ~SocketDevice() override { ::close(fd_); }

  ErrorCode Control(std::uint32_t code, const void *in, std::uint32_t inSize, void *out,
                    std::uint32_t outSize, std::uint32_t *transferred, Milliseconds timeout) override {
    if (transferred != nullptr) *transferred = 0;
    if ((in == nullptr && inSize != 0) || (out == nullptr && outSize != 0)) return kErrorInvalidParameter;
    if (outSize > wire::kMaxPayload - 64 || inSize > wire::kMaxRequestInput) return kErrorInvalidParameter;
    std::lock_guard request(requestMutex_);
    if (dead_) return kErrorDeviceNotConnected;

    const std::uint32_t id = ++lastId_;
    const auto timeoutMs = static_cast<std::uint32_t>(std::clamp<long long>(timeout.count(), 0, 0x7FFFFFFF));
    std::vector<std::uint8_t> head(8 + inSize);
    wire::PutU32(head.data(), inSize);
    if (inSize != 0) std::memcpy(head.data() + 4, in, inSize);
    wire::PutU32(head.data() + 4 + inSize, outSize);
    std::span<const std::uint8_t> body;
    if (code == kIoctlBulkWrite) body = {static_cast<const std::uint8_t *>(out), outSize};
    // A large read lands in place when `out` is transfer memory, else in the scratch buffer.
    Sharing sharing = Sharing::kNone;
    if (code == kIoctlBulkRead && outSize >= wire::kSharedReadMin) {
      std::uint32_t slot = wire::kScratchSlot, offset = 0;
      if (OfferTransferMemory(out, outSize, &offset)) {
        slot = wire::kTransferSlot;
        sharing = Sharing::kInPlace;
      } else if (OfferBuffer(outSize)) {
        sharing = Sharing::kScratch;
      }
      if (sharing != Sharing::kNone) {
        head.resize(head.size() + 8);
        wire::PutU32(head.data() + head.size() - 8, slot);
        wire::PutU32(head.data() + head.size() - 4, offset);
      }
    }
    wire::Header h;
    h.type = sharing != Sharing::kNone ? wire::Type::kSharedRequest : wire::Type::kRequest;
    h.id = id;
    h.a0 = code;
    h.a1 = timeoutMs;
    {
      std::lock_guard send(sendMutex_);
      if (!wire::SendMessage(fd_, h, head, body)) return Disconnected();
    }
    inFlight_.store(id);
    ErrorCode result = AwaitReply(
        id, code, sharing, out, outSize, transferred,
        std::chrono::steady_clock::now() + Milliseconds(timeoutMs) + Milliseconds(wire::kClientSlackMs));
    inFlight_.store(0);
    return result;
  }

  // The server ends the request and answers it: 995, or its result when it was done first. The
  // request returns with that answer, so nothing of it happens after its caller heard of it.
  ErrorCode Cancel() override {
    const std::uint32_t id = inFlight_.load();
    if (id == 0) return kErrorNotFound;
    SendAbort(id);
    return kErrorSuccess;
  }

private:
  ErrorCode Disconnected() {
    dead_ = true;
    return kErrorDeviceNotConnected;
  }

  void SendAbort(std::uint32_t id) {
    wire::Header h;
    h.type = wire::Type::kAbort;
    h.id = id;
    std::lock_guard send(sendMutex_);
    wire::SendMessage(fd_, h, {});
  }

  enum class Sharing { kNone, kScratch, kInPlace };

  bool Offer(std::uint32_t slot, const wire::SharedBuffer &buffer) {
    wire::Header h;
    h.type = wire::Type::kShareBuffer;
    h.a0 = slot;
    std::lock_guard send(sendMutex_);
    return wire::SendWithDescriptor(fd_, h, buffer.descriptor());
  }

  // Makes sure the server has a scratch buffer of at least `size` bytes for this handle.
  bool OfferBuffer(std::uint32_t size) {
    if (scratch_buffer_ && scratch_buffer_->size() >= size) return true;
    std::shared_ptr<wire::SharedBuffer> buffer = wire::SharedBuffer::Create(size);
    if (!buffer || !Offer(wire::kScratchSlot, *buffer)) return false;
    buffer->ReleaseDescriptor();
    scratch_buffer_ = std::move(buffer);
    return true;
  }

  // When `out` is transfer memory: makes sure the server has it, and gives the offset of `out`.
  bool OfferTransferMemory(void *out, std::uint32_t size, std::uint32_t *offset) {
    std::shared_ptr<wire::SharedBuffer> memory = FindTransferMemory(out, size, offset);
    if (!memory) return false;
    if (transfer_.lock() == memory) return true;
    if (!Offer(wire::kTransferSlot, *memory)) return false;
    transfer_ = memory;
    return true;
  }

  ErrorCode AwaitReply(std::uint32_t id, std::uint32_t code, Sharing sharing, void *out,
                       std::uint32_t outSize, std::uint32_t *transferred,
                       std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      auto left =
          std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        // The server did not keep its own time-out: give up; its late reply will be skipped. A
        // read in place may still land after this, but before this handle's next request does:
        // the server runs a handle's requests one after another.
        SendAbort(id);
        return kErrorSemTimeout;
      }
      pollfd p{fd_, POLLIN, 0};
      int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 0x7FFFFFFF)));
      if (n < 0 && errno != EINTR) return Disconnected();
      if (n <= 0) continue;
      if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
        std::uint8_t headBytes[wire::kHeaderSize];
        wire::Header reply;
        if (!wire::ReceiveAll(fd_, headBytes, sizeof headBytes) || !wire::DecodeHeader(headBytes, &reply))
          return Disconnected();
        const bool ours = reply.type == wire::Type::kReply && reply.id == id;
        if (!ours) {
          scratch_.resize(reply.payloadSize);
          if (!wire::ReceiveAll(fd_, scratch_.data(), scratch_.size())) return Disconnected();
          continue;
        }
        std::uint32_t take = 0;
        if (sharing != Sharing::kNone && reply.payloadSize == 0 && reply.a0 == kErrorSuccess) {
          // The bytes are in place, or in the scratch buffer.
          if (reply.a1 > outSize) return Disconnected();
          take = reply.a1;
          if (sharing == Sharing::kScratch && take != 0) std::memcpy(out, scratch_buffer_->data(), take);
        } else if (wire::ReadsOutput(code)) {
          if (reply.payloadSize > outSize) return Disconnected();  // a server that overruns is not trusted
          take = reply.payloadSize;
          if (take != 0 && !wire::ReceiveAll(fd_, out, take)) return Disconnected();
        } else {
          scratch_.resize(reply.payloadSize);
          if (!wire::ReceiveAll(fd_, scratch_.data(), scratch_.size())) return Disconnected();
        }
        const ErrorCode error = reply.a0;
        if (transferred != nullptr && error == kErrorSuccess)
          *transferred = wire::ReadsOutput(code) ? take : std::min(reply.a1, outSize);
        if (error == kErrorDeviceNotConnected) dead_ = true;
        return error;
      }
    }
  }

  const int fd_;
  std::mutex requestMutex_;
  std::mutex sendMutex_;
  std::atomic<std::uint32_t> inFlight_{0};
  std::uint32_t lastId_ = 0;
  bool dead_ = false;
  std::vector<std::uint8_t> scratch_;
  std::shared_ptr<wire::SharedBuffer> scratch_buffer_;  // the server's copy of large reads
  std::weak_ptr<wire::SharedBuffer> transfer_;          // the transfer memory the server has
};

}  // namespace

std::optional<ErrorCode> Describe(int fd, std::string_view devicePath, BoardDescription *out) {
  if (devicePath.size() > wire::kMaxSelector) return kErrorFileNotFound;
  wire::Header ask;
  ask.type = wire::Type::kDescribe;
  if (!wire::SendMessage(fd, ask,
                         {reinterpret_cast<const std::uint8_t *>(devicePath.data()), devicePath.size()}))
    return std::nullopt;
  if (!WaitReadable(fd, kDescribeTimeoutMs)) return std::nullopt;
  std::uint8_t head[wire::kHeaderSize];
  wire::Header reply;
  if (!wire::ReceiveAll(fd, head, sizeof head) || !wire::DecodeHeader(head, &reply)) return std::nullopt;
  if (reply.type != wire::Type::kDescribeReply || reply.payloadSize < wire::kDescribeReplySize ||
      reply.payloadSize > wire::kDescribeReplySize + kMaxInstanceIdLength)
    return std::nullopt;
  std::vector<std::uint8_t> payload(reply.payloadSize);
  if (!wire::ReceiveAll(fd, payload.data(), payload.size())) return std::nullopt;
  if (wire::GetU32(&payload[0]) != wire::kProtocolVersion) return std::nullopt;
  if (reply.a0 != kErrorSuccess) return reply.a0;
  const std::uint32_t speed = wire::GetU32(&payload[20]);
  out->plugged = wire::GetU32(&payload[4]) != 0;
  out->interfaceClass = static_cast<int>(wire::GetU32(&payload[8]));
  out->vendorId = static_cast<std::uint16_t>(wire::GetU32(&payload[12]));
  out->productId = static_cast<std::uint16_t>(wire::GetU32(&payload[16]));
  out->speed =
      speed <= static_cast<std::uint32_t>(Speed::kSuperPlus) ? static_cast<Speed>(speed) : Speed::kUnknown;
  out->instanceId.assign(payload.begin() + wire::kDescribeReplySize, payload.end());
  return kErrorSuccess;
}

std::unique_ptr<Device> MakeSocketDevice(int fd) { return std::make_unique<SocketDevice>(fd); }

void RegisterTransferMemory(const std::shared_ptr<wire::SharedBuffer> &memory) {
  TransferRegistry &r = Transfers();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.regions, [](const auto &weak) { return weak.expired(); });
  r.regions.push_back(memory);
}

}  // namespace plat::usb::detail

namespace plat::usb {

std::shared_ptr<std::uint8_t[]> AllocateTransferMemory(std::size_t size) {
  std::shared_ptr<wire::SharedBuffer> memory = wire::SharedBuffer::Create(size, true);
  if (!memory) return std::shared_ptr<std::uint8_t[]>(new std::uint8_t[size]);
  detail::RegisterTransferMemory(memory);
  std::uint8_t *data = memory->data();
  return std::shared_ptr<std::uint8_t[]>(std::move(memory), data);
}

}  // namespace plat::usb
