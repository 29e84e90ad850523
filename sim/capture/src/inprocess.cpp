// Board handles of the USB port's simulator back ends, and the in-process back end.
#include "zorsim/inprocess.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace zorsim {

namespace {

// Lets code written against the USB port's Device interface talk to simulated boards held in
// memory. The back end keeps a list of shared boards; List turns positions in it into path
// strings, and Open parses such a path and wraps the board in a handle through OpenHandle, which
// also serves callers that hold a board already. A handle checks each request against the pipe
// table it copied when it was opened, then passes bulk transfers to the board with the generation
// it was opened under. Its two mutexes let a cancel reach a transfer that is still waiting.
class BoardHandle final : public plat::usb::Device {
public:
  // The later initialisers read board_, not the parameter, which is empty after the move. This
  // works because board_ is declared before generation_ and pipes_.
  BoardHandle(std::shared_ptr<Board> board, int process)
      : board_(std::move(board)), process_(process), generation_(board_->Generation()), pipes_(board_->Pipes()) {}

  plat::ErrorCode Control(std::uint32_t code, const void *in, std::uint32_t inSize, void *out,
                          std::uint32_t outSize, std::uint32_t *transferred,
                          plat::usb::Milliseconds timeout) override {
    std::uint32_t ignored = 0;
    // Callers may pass no counter, so count then refers to a local and the rest can write it
    // unconditionally.
    std::uint32_t &count = transferred != nullptr ? *transferred : ignored;
    count = 0;
    if ((in == nullptr && inSize != 0) || (out == nullptr && outSize != 0)) return plat::kErrorInvalidParameter;
    // A handle stays bound to one generation: once the board's number moves on, its requests fail
    // until the caller opens a new handle.
    if (board_->Generation() != generation_) return plat::kErrorDeviceNotConnected;
    switch (code) {
      case plat::usb::kIoctlGetInterfaceInfo: {
        if (outSize < plat::usb::kInterfaceInfoSize) return plat::kErrorInsufficientBuffer;
        plat::usb::EncodeInterfaceInfo(pipes_, std::span<std::uint8_t, plat::usb::kInterfaceInfoSize>(
                                                   static_cast<std::uint8_t *>(out), plat::usb::kInterfaceInfoSize));
        count = plat::usb::kInterfaceInfoSize;
        return plat::kErrorSuccess;
      }
      case plat::usb::kIoctlGetDeviceDescriptor: {
        if (outSize < plat::usb::kDeviceDescriptorSize) return plat::kErrorInsufficientBuffer;
        const auto descriptor = board_->DeviceDescriptor();
        std::memcpy(out, descriptor.data(), descriptor.size());
        count = plat::usb::kDeviceDescriptorSize;
        return plat::kErrorSuccess;
      }
      case plat::usb::kIoctlBulkWrite:
      case plat::usb::kIoctlBulkRead:
      case plat::usb::kIoctlResetPipe:
      case plat::usb::kIoctlAbortPipe: break;
      default: return plat::kErrorInvalidParameter;
    }
    // The remaining codes carry the pipe in the first four bytes of the input. It is an index into
    // pipes_, not an endpoint address.
    std::uint32_t pipe = 0;
    if (inSize < sizeof pipe) return plat::kErrorInvalidParameter;
    std::memcpy(&pipe, in, sizeof pipe);
    if (pipe >= pipes_.size()) return plat::kErrorInvalidParameter;
    const plat::usb::PipeInfo &info = pipes_[pipe];
    if (code == plat::usb::kIoctlResetPipe) return plat::kErrorSuccess;
    if (code == plat::usb::kIoctlAbortPipe) {
      std::lock_guard lock(mutex_);
      // The flag belongs to whatever transfer is in flight, so it is raised just when that
      // transfer uses this pipe's endpoint. Aborting an idle pipe still succeeds.
      if (current_ != nullptr && currentEndpoint_ == info.endpoint) Abort();
      return plat::kErrorSuccess;
    }
    const bool reading = code == plat::usb::kIoctlBulkRead;
    // Bit 7 of an endpoint address gives the direction: 0x81 takes reads and 0x01 takes writes.
    if (reading != ((info.endpoint & 0x80) != 0)) return plat::kErrorInvalidParameter;
    if (outSize > info.maxTransferSize) return plat::kErrorInvalidParameter;

    // Held for the whole transfer, and taken before current_ is set, so a second request cannot
    // replace the flag of the first.
    std::lock_guard one(requestMutex_);
    std::atomic<bool> cancelled{false};
    {
      std::lock_guard lock(mutex_);
      current_ = &cancelled;
      currentEndpoint_ = info.endpoint;
    }
    // The deadline is counted from here, so time spent waiting behind another request does not use
    // up the timeout.
    const Board::Wait wait{std::chrono::steady_clock::now() + timeout, &cancelled};
    // Both directions use out as the data buffer; for a write it holds the bytes to send.
    plat::ErrorCode error =
        reading ? board_->HostRead(generation_, info.endpoint,
                                   std::span<std::uint8_t>(static_cast<std::uint8_t *>(out), outSize), &count, wait)
                : board_->HostWrite(generation_, process_, info.endpoint,
                                    std::span<const std::uint8_t>(static_cast<const std::uint8_t *>(out), outSize),
                                    &count, wait);
    {
      // The pointer must be cleared under the lock before cancelled goes out of scope, or a late
      // Cancel would store into a dead local.
      std::lock_guard lock(mutex_);
      current_ = nullptr;
    }
    // A failed transfer reports no bytes, whatever the board had counted by then.
    if (error != plat::kErrorSuccess) count = 0;
    return error;
  }

  plat::ErrorCode Cancel() override {
    std::lock_guard lock(mutex_);
    if (current_ == nullptr) return plat::usb::kErrorNotFound;
    Abort();
    return plat::kErrorSuccess;
  }

private:
  // The caller holds mutex_ and has checked that current_ is set. The flag is stored before the
  // wake-up so that a woken transfer finds it.
  void Abort() {
    current_->store(true);
    board_->Wake();
  }

  std::shared_ptr<Board> board_;
  const int process_;
  const std::uint64_t generation_;
  const std::vector<plat::usb::PipeInfo> pipes_;
  std::mutex requestMutex_;  // one request in flight per handle, as the driver's OVERLAPPED allows
  // Guards current_ and currentEndpoint_ and is held briefly. Under requestMutex_ instead, Cancel
  // would wait for the very transfer it is meant to stop.
  std::mutex mutex_;
  std::atomic<bool> *current_ = nullptr;
  std::uint8_t currentEndpoint_ = 0;
};

// Gives each back end its own paths, such as simproc:0/ and simproc:1/, so one does not open
// another's boards. The closing slash keeps simproc:1 from matching simproc:12.
std::string NextPrefix() {
  static std::atomic<unsigned> next{0};
  return "simproc:" + std::to_string(next++) + "/";
}

}  // namespace

std::unique_ptr<plat::usb::Device> OpenHandle(std::shared_ptr<Board> board, int process) {
  return std::make_unique<BoardHandle>(std::move(board), process);
}

InProcessBackend::InProcessBackend() : prefix_(NextPrefix()) {}

std::shared_ptr<Board> InProcessBackend::Add(BoardProfile profile) {
  auto board = std::make_shared<Board>(std::move(profile));
  Add(board);
  return board;
}

void InProcessBackend::Add(std::shared_ptr<Board> board) {
  std::lock_guard lock(mutex_);
  boards_.push_back(std::move(board));
}

std::vector<std::shared_ptr<Board>> InProcessBackend::Boards() const {
  std::lock_guard lock(mutex_);
  return boards_;
}

void InProcessBackend::List(const plat::usb::Guid &interfaceClass, std::vector<plat::usb::DeviceInterface> *out) {
  const int wanted = interfaceClass == plat::usb::kFirstInterfaceClass    ? 1
                     : interfaceClass == plat::usb::kSecondInterfaceClass ? 2
                                                                          : 0;
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < boards_.size(); ++i) {
    const Board &board = *boards_[i];
    if (board.Profile().interfaceClass != wanted || !board.Plugged()) continue;
    // The path holds the position in boards_, not in the result: with the second of three boards
    // unplugged, the paths end in 0 and 2. Entries are appended to what the caller already has.
    out->push_back({prefix_ + std::to_string(i), board.InstanceId(), board.Profile().vendorId,
                    board.Profile().productId, board.Profile().speed});
  }
}

plat::ErrorCode InProcessBackend::Open(const std::string &devicePath, std::unique_ptr<plat::usb::Device> *out) {
  if (devicePath.rfind(prefix_, 0) != 0) return plat::kErrorFileNotFound;
  std::size_t index = 0;
  try {
    index = std::stoul(devicePath.substr(prefix_.size()));
  } catch (...) {
    return plat::kErrorFileNotFound;
  }
  std::shared_ptr<Board> board;
  {
    std::lock_guard lock(mutex_);
    if (index >= boards_.size()) return plat::kErrorFileNotFound;
    // The copied pointer keeps the board alive after the list is unlocked.
    board = boards_[index];
  }
  if (!board->Plugged()) return plat::kErrorFileNotFound;
  *out = OpenHandle(std::move(board), static_cast<int>(::getpid()));
  return plat::kErrorSuccess;
}

}  // namespace zorsim
