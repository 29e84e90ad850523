// The board broker: one handle per board, shared by the handles of its clients.
#include "broker.h"

#include <condition_variable>
#include <utility>

namespace plat::usb {

// One board, opened once; its clients' requests take turns on it.
class Broker::SharedBoard final : public ServedBoard, public std::enable_shared_from_this<SharedBoard> {
public:
  SharedBoard(std::unique_ptr<Device> device, BoardDescription description)
      : device_(std::move(device)), description_(std::move(description)) {}

  BoardDescription Describe() override {
    BoardDescription d = description_;
    d.plugged = !Gone();
    return d;
  }
  std::unique_ptr<Device> OpenHandle(int) override {
    return std::make_unique<ClientHandle>(shared_from_this());
  }

  bool Gone() {
    std::lock_guard lock(mutex_);
    return gone_;
  }

private:
  // One client's handle on the shared board.
  class ClientHandle final : public Device {
  public:
    explicit ClientHandle(std::shared_ptr<SharedBoard> board) : board_(std::move(board)) {}

    ErrorCode Control(std::uint32_t code, const void *in, std::uint32_t inSize, void *out,
                      std::uint32_t outSize, std::uint32_t *transferred, Milliseconds timeout) override {
      if (transferred != nullptr) *transferred = 0;
      SharedBoard &b = *board_;
      if (code == kIoctlAbortPipe || code == kIoctlGetInterfaceInfo || code == kIoctlGetDeviceDescriptor) {
        // These never wait on the board, and a pipe's abort must reach the request on the pipe,
        // whichever client's it is: they go to the board at once.
        if (b.Gone()) return kErrorDeviceNotConnected;
        return b.device_->Control(code, in, inSize, out, outSize, transferred, timeout);
      }
      const auto deadline = std::chrono::steady_clock::now() + timeout;
      std::unique_lock lock(b.mutex_);
      waiting_ = true;
      b.turn_.wait_until(lock, deadline, [&] { return b.owner_ == nullptr || cancelled_ || b.gone_; });
      waiting_ = false;
      if (std::exchange(cancelled_, false)) return kErrorOperationAborted;
      if (b.gone_) return kErrorDeviceNotConnected;
      if (b.owner_ != nullptr) return kErrorSemTimeout;  // another client's request outlasted this one's time
      const auto left = std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
      b.owner_ = this;
      lock.unlock();
      const ErrorCode error =
          b.device_->Control(code, in, inSize, out, outSize, transferred, std::max(left, Milliseconds(0)));
      lock.lock();
      b.owner_ = nullptr;
      if (error == kErrorDeviceNotConnected) b.gone_ = true;
      lock.unlock();
      b.turn_.notify_all();
      return error;
    }

    ErrorCode Cancel() override {
      SharedBoard &b = *board_;
      std::lock_guard lock(b.mutex_);
      if (b.owner_ == this) return b.device_->Cancel();
      if (!waiting_) return kErrorNotFound;
      cancelled_ = true;
      b.turn_.notify_all();
      return kErrorSuccess;
    }

  private:
    std::shared_ptr<SharedBoard> board_;
    bool waiting_ = false;    // under the board's mutex
    bool cancelled_ = false;  // under the board's mutex
  };

  const std::unique_ptr<Device> device_;
  const BoardDescription description_;
  std::mutex mutex_;
  std::condition_variable turn_;
  const ClientHandle *owner_ = nullptr;  // the client whose request is on the board
  bool gone_ = false;
};

Broker::Broker(std::vector<std::shared_ptr<Backend>> devices) : devices_(std::move(devices)) {}

Broker::~Broker() { Stop(); }

ErrorCode Broker::Listen(const std::string &socketPath) {
  return server_.Listen(socketPath, [this](std::string_view devicePath, std::shared_ptr<ServedBoard> *out) {
    return Resolve(devicePath, out);
  });
}

void Broker::Stop() { server_.Stop(); }

ErrorCode Broker::Resolve(std::string_view devicePath, std::shared_ptr<ServedBoard> *out) {
  std::lock_guard lock(mutex_);
  if (auto it = boards_.find(devicePath); it != boards_.end()) {
    if (std::shared_ptr<SharedBoard> board = it->second.lock(); board && !board->Gone()) {
      *out = std::move(board);
      return kErrorSuccess;
    }
    boards_.erase(it);
  }
  // Only a board that a back end lists now is opened: a client names a board, not any path.
  for (const std::shared_ptr<Backend> &backend : devices_) {
    for (const Guid &interfaceClass : {kFirstInterfaceClass, kSecondInterfaceClass}) {
      std::vector<DeviceInterface> members;
      backend->List(interfaceClass, &members);
      for (DeviceInterface &member : members) {
        if (member.devicePath != devicePath) continue;
        std::unique_ptr<Device> device;
        if (const ErrorCode error = backend->Open(member.devicePath, &device); error != kErrorSuccess)
          return error;
        auto board = std::make_shared<SharedBoard>(
            std::move(device),
            BoardDescription{true, interfaceClass == kFirstInterfaceClass ? 1 : 2, member.vendorId,
                             member.productId, member.speed, std::move(member.instanceId)});
        boards_.emplace(member.devicePath, board);
        *out = std::move(board);
        return kErrorSuccess;
      }
    }
  }
  return kErrorFileNotFound;
}

}  // namespace plat::usb
