// Simulator back end of the USB port: boards served by zorsim over per-user Unix sockets.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/usb_port.h"
#include "platform/usb_sim_wire.h"

namespace plat::usb {

namespace {

namespace wire = simwire;
constexpr const char *kPathPrefix = "sim:";
constexpr int kDescribeTimeoutMs = 1000;

int ConnectTo(const std::string &socketPath) {
  sockaddr_un address{};
  if (socketPath.size() >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits until `fd` is readable or `timeoutMs` passed.
bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, timeoutMs);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

struct Description {
  wire::DescribeReply fixed;
  std::string instanceId;
};

bool Describe(int fd, Description *out) {
  wire::Header ask;
  ask.type = wire::Type::kDescribe;
  if (!wire::SendMessage(fd, ask, {})) return false;
  if (!WaitReadable(fd, kDescribeTimeoutMs)) return false;
  std::uint8_t head[wire::kHeaderSize];
  wire::Header reply;
  if (!wire::ReceiveAll(fd, head, sizeof head) || !wire::DecodeHeader(head, &reply)) return false;
  if (reply.type != wire::Type::kDescribeReply || reply.payloadSize < wire::kDescribeReplySize ||
      reply.payloadSize > wire::kDescribeReplySize + kMaxInstanceIdLength)
    return false;
  std::vector<std::uint8_t> payload(reply.payloadSize);
  if (!wire::ReceiveAll(fd, payload.data(), payload.size())) return false;
  out->fixed.protocolVersion = wire::GetU32(&payload[0]);
  out->fixed.plugged = wire::GetU32(&payload[4]);
  out->fixed.interfaceClass = wire::GetU32(&payload[8]);
  out->fixed.vendorId = wire::GetU32(&payload[12]);
  out->fixed.productId = wire::GetU32(&payload[16]);
  out->fixed.speed = wire::GetU32(&payload[20]);
  out->instanceId.assign(payload.begin() + wire::kDescribeReplySize, payload.end());
  return out->fixed.protocolVersion == wire::kProtocolVersion;
}

bool ReadsOutput(std::uint32_t code) {
  return code == kIoctlBulkRead || code == kIoctlGetInterfaceInfo || code == kIoctlGetDeviceDescriptor;
}

// One open handle: one connection; one request in flight at a time.
class SimulatorDevice final : public Device {
public:
  explicit SimulatorDevice(int fd) : fd_(fd), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~SimulatorDevice() override {
    ::close(fd_);
    if (wake_ >= 0) ::close(wake_);
  }

  ErrorCode Control(std::uint32_t code, const void *in, std::uint32_t inSize, void *out, std::uint32_t outSize,
                    std::uint32_t *transferred, Milliseconds timeout) override {
    if (transferred != nullptr) *transferred = 0;
    if ((in == nullptr && inSize != 0) || (out == nullptr && outSize != 0)) return kErrorInvalidParameter;
    if (outSize > wire::kMaxPayload - 64 || inSize > 64) return kErrorInvalidParameter;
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
    wire::Header h;
    h.type = wire::Type::kRequest;
    h.id = id;
    h.a0 = code;
    h.a1 = timeoutMs;
    {
      std::lock_guard send(sendMutex_);
      if (!wire::SendMessage(fd_, h, head, body)) return Disconnected();
    }
    inFlight_.store(id);
    ErrorCode result = AwaitReply(id, code, out, outSize, transferred,
                                  std::chrono::steady_clock::now() + Milliseconds(timeoutMs) +
                                      Milliseconds(wire::kClientSlackMs));
    inFlight_.store(0);
    return result;
  }

  ErrorCode Cancel() override {
    const std::uint32_t id = inFlight_.load();
    if (id == 0) return kErrorNotFound;
    SendAbort(id);
    cancelled_.store(id);
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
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

  ErrorCode AwaitReply(std::uint32_t id, std::uint32_t code, void *out, std::uint32_t outSize,
                       std::uint32_t *transferred, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      auto left = std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        // The server did not keep its own time-out: give up; its late reply will be skipped.
        SendAbort(id);
        return kErrorSemTimeout;
      }
      pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
      int n = ::poll(p, 2, static_cast<int>(std::min<long long>(left, 0x7FFFFFFF)));
      if (n < 0 && errno != EINTR) return Disconnected();
      if (n <= 0) continue;
      if (p[1].revents & POLLIN) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t r = ::read(wake_, &count, sizeof count);
        if (cancelled_.load() == id) return kErrorOperationAborted;
      }
      if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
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
        if (ReadsOutput(code)) {
          if (reply.payloadSize > outSize) return Disconnected();  // a server that overruns is not trusted
          take = reply.payloadSize;
          if (take != 0 && !wire::ReceiveAll(fd_, out, take)) return Disconnected();
        } else {
          scratch_.resize(reply.payloadSize);
          if (!wire::ReceiveAll(fd_, scratch_.data(), scratch_.size())) return Disconnected();
        }
        const ErrorCode error = reply.a0;
        if (transferred != nullptr && error == kErrorSuccess)
          *transferred = ReadsOutput(code) ? take : std::min(reply.a1, outSize);
        if (error == kErrorDeviceNotConnected) dead_ = true;
        return error;
      }
    }
  }

  const int fd_;
  const int wake_;
  std::mutex requestMutex_;
  std::mutex sendMutex_;
  std::atomic<std::uint32_t> inFlight_{0};
  std::atomic<std::uint32_t> cancelled_{0};
  std::uint32_t lastId_ = 0;
  bool dead_ = false;
  std::vector<std::uint8_t> scratch_;
};

class SimulatorBackend final : public Backend {
public:
  explicit SimulatorBackend(std::string folder) : folder_(std::move(folder)) {}

  void List(const Guid &interfaceClass, std::vector<DeviceInterface> *out) override {
    const std::uint32_t wanted = interfaceClass == kFirstInterfaceClass    ? 1
                                 : interfaceClass == kSecondInterfaceClass ? 2
                                                                           : 0;
    if (wanted == 0) return;
    for (const std::string &socketPath : Sockets()) {
      int fd = ConnectTo(socketPath);
      if (fd < 0) continue;  // left behind by a zorsim that was killed
      Description d;
      const bool ok = Describe(fd, &d);
      ::close(fd);
      if (!ok || d.fixed.plugged == 0 || d.fixed.interfaceClass != wanted) continue;
      const Speed speed = d.fixed.speed <= static_cast<std::uint32_t>(Speed::kSuperPlus)
                              ? static_cast<Speed>(d.fixed.speed)
                              : Speed::kUnknown;
      out->push_back({kPathPrefix + socketPath, d.instanceId, static_cast<std::uint16_t>(d.fixed.vendorId),
                      static_cast<std::uint16_t>(d.fixed.productId), speed});
    }
  }

  ErrorCode Open(const std::string &devicePath, std::unique_ptr<Device> *out) override {
    if (devicePath.rfind(kPathPrefix, 0) != 0) return kErrorFileNotFound;
    int fd = ConnectTo(devicePath.substr(std::strlen(kPathPrefix)));
    if (fd < 0) return kErrorFileNotFound;
    Description d;
    if (!Describe(fd, &d) || d.fixed.plugged == 0) {
      ::close(fd);
      return kErrorFileNotFound;
    }
    *out = std::make_unique<SimulatorDevice>(fd);
    return kErrorSuccess;
  }

private:
  std::vector<std::string> Sockets() const {
    std::vector<std::string> paths;
    DIR *dir = ::opendir(folder_.c_str());
    if (dir == nullptr) return paths;
    const std::string suffix = wire::kSocketSuffix;
    while (dirent *entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        paths.push_back(folder_ + "/" + name);
    }
    ::closedir(dir);
    std::sort(paths.begin(), paths.end());  // member indexes stay stable while boards stay
    return paths;
  }

  std::string folder_;
};

}  // namespace

std::shared_ptr<Backend> MakeSimulatorBackend(std::string folder) {
  return std::make_shared<SimulatorBackend>(std::move(folder));
}

}  // namespace plat::usb
