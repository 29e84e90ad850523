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

// Waits until `fd` is readable or `timeoutMs` passed.
bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, timeoutMs);
  } while (n < 0 && errno == EINTR);
  return n > 0;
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
    const bool shared = code == kIoctlBulkRead && outSize >= wire::kSharedReadMin && OfferBuffer(outSize);
    wire::Header h;
    h.type = shared ? wire::Type::kSharedRequest : wire::Type::kRequest;
    h.id = id;
    h.a0 = code;
    h.a1 = timeoutMs;
    {
      std::lock_guard send(sendMutex_);
      if (!wire::SendMessage(fd_, h, head, body)) return Disconnected();
    }
    inFlight_.store(id);
    ErrorCode result = AwaitReply(
        id, code, shared, out, outSize, transferred,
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

  // Makes sure the server has a buffer of at least `size` bytes for this handle's large reads.
  bool OfferBuffer(std::uint32_t size) {
    if (shared_ && shared_->size() >= size) return true;
    std::shared_ptr<wire::SharedBuffer> buffer = wire::SharedBuffer::Create(size);
    if (!buffer) return false;
    wire::Header h;
    h.type = wire::Type::kShareBuffer;
    {
      std::lock_guard send(sendMutex_);
      if (!wire::SendWithDescriptor(fd_, h, buffer->descriptor())) return false;
    }
    buffer->ReleaseDescriptor();
    shared_ = std::move(buffer);
    return true;
  }

  ErrorCode AwaitReply(std::uint32_t id, std::uint32_t code, bool shared, void *out, std::uint32_t outSize,
                       std::uint32_t *transferred, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      auto left =
          std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        // The server did not keep its own time-out: give up; its late reply will be skipped.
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
        if (shared && reply.payloadSize == 0 && reply.a0 == kErrorSuccess) {
          // The bytes are in the shared buffer.
          if (reply.a1 > outSize || reply.a1 > shared_->size()) return Disconnected();
          take = reply.a1;
          if (take != 0) std::memcpy(out, shared_->data(), take);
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
  std::shared_ptr<wire::SharedBuffer> shared_;  // used by the request in flight only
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

}  // namespace plat::usb::detail
