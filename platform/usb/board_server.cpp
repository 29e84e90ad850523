// The server side of the board-socket protocol: listeners, connections and their requests.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <optional>

#include "platform/usb_board_server.h"
#include "platform/usb_socket_wire.h"
#include "socket_device.h"

namespace plat::usb {

namespace {

bool MakeAddress(const std::string &path, sockaddr_un *address) {
  if (path.size() >= sizeof address->sun_path) return false;
  *address = {};
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool Answers(const sockaddr_un &address) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  const bool live = rc == 0;
  ::close(fd);
  return live;
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

}  // namespace

std::string ServedBoard::Control(std::string_view) { return "error: unknown command"; }

struct BoardServer::Listener {
  BoardResolver resolver;
  std::string path;
  int fd = -1;
  int stopPipe[2] = {-1, -1};
  std::thread thread;
};

struct BoardServer::Connection {
  Connection(BoardServer &s, int socket, BoardResolver r, int pid)
      : server(s), fd(socket), resolver(std::move(r)), peerPid(pid) {}

  void Run() {
    std::thread worker([this] { Work(); });
    Read();
    std::optional<std::uint32_t> current;
    {
      std::lock_guard lock(mutex);
      ending = true;
      current = currentId;
    }
    wake.notify_all();
    // A client that left waits for nothing: its request on the board ends now.
    if (current) EndRequest(*current);
    worker.join();
    ::close(fd);
    {
      // The board is given back as soon as its client leaves, not when the server prunes this.
      std::lock_guard lock(mutex);
      device.reset();
      board.reset();
    }
    server.ConnectionEnded();
    finished = true;
  }

  void Shutdown() { ::shutdown(fd, SHUT_RDWR); }

  bool Send(const wire::Header &h, std::span<const std::uint8_t> payload) {
    std::lock_guard lock(sendMutex);
    return wire::SendMessage(fd, h, payload);
  }

  // The board of this connection, found at its first describe (or first request). Under `mutex`.
  ErrorCode Bind(std::string_view devicePath) {
    if (board) return kErrorSuccess;
    std::shared_ptr<ServedBoard> found;
    const ErrorCode error = resolver(devicePath, &found);
    if (error != kErrorSuccess) return error;
    if (!found) return kErrorFileNotFound;
    board = std::move(found);
    return kErrorSuccess;
  }

  // This connection's handle, opened on first use. Under `mutex`, with a board bound.
  Device *Handle() {
    if (!device) device = board->OpenHandle(peerPid);
    return device.get();
  }

  bool Describe(const wire::Header &h, std::string_view devicePath) {
    BoardDescription d;
    ErrorCode error;
    {
      std::lock_guard lock(mutex);
      error = Bind(devicePath);
      if (error == kErrorSuccess) {
        d = board->Describe();
        if (d.plugged) Handle();  // the handle belongs to the board as it is now
      }
    }
    std::uint8_t fixed[wire::kDescribeReplySize];
    wire::PutU32(fixed, wire::kProtocolVersion);
    wire::PutU32(fixed + 4, d.plugged ? 1 : 0);
    wire::PutU32(fixed + 8, static_cast<std::uint32_t>(d.interfaceClass));
    wire::PutU32(fixed + 12, d.vendorId);
    wire::PutU32(fixed + 16, d.productId);
    wire::PutU32(fixed + 20, static_cast<std::uint32_t>(d.speed));
    wire::Header r;
    r.type = wire::Type::kDescribeReply;
    r.id = h.id;
    r.a0 = error;
    std::lock_guard lock(sendMutex);
    return wire::SendMessage(fd, r, fixed, Bytes(d.instanceId));
  }

  // Ends request `id`: cancels it on the board, or takes it from the queue (true then).
  bool EndRequest(std::uint32_t id) {
    for (;; std::this_thread::yield()) {
      std::lock_guard lock(mutex);
      if (currentId == id && device) {
        // The worker may not have reached the board yet; try until the cancel lands or the
        // request ended by itself (then currentId moves on). Ids are the client's: any value,
        // so "none on the board" is no id at all, not 0.
        if (device->Cancel() == kErrorSuccess) return false;
        continue;
      }
      for (auto it = queue.begin(); it != queue.end(); ++it)
        if (it->id == id) {
          queue.erase(it);
          return true;
        }
      return false;
    }
  }

  bool Abort(std::uint32_t id) {
    if (!EndRequest(id)) return true;
    wire::Header r;
    r.type = wire::Type::kReply;
    r.id = id;
    r.a0 = kErrorOperationAborted;
    return Send(r, {});
  }

  bool Control(const wire::Header &h, std::string_view command) {
    std::shared_ptr<ServedBoard> target;
    {
      std::lock_guard lock(mutex);
      if (Bind({}) == kErrorSuccess) target = board;
    }
    const std::string answer = target ? target->Control(command) : "error: no board";
    wire::Header r;
    r.type = wire::Type::kControlReply;
    r.id = h.id;
    r.a0 = answer.rfind("error", 0) == 0 ? kErrorInvalidParameter : kErrorSuccess;
    return Send(r, Bytes(answer));
  }

  // Takes the client's messages until it leaves or breaks the format.
  void Read() {
    std::vector<std::uint8_t> payload;
    for (;;) {
      std::uint8_t head[wire::kHeaderSize];
      wire::Header h;
      int passed = -1;
      if (!wire::ReceiveHeader(fd, head, &passed)) return;
      const bool valid = wire::DecodeHeader(head, &h);
      if (passed >= 0) {
        // Only a buffer offer carries a descriptor; one that comes with anything else is closed.
        if (valid && h.type == wire::Type::kShareBuffer && h.a0 < wire::kSlots) {
          // A client's transfer memory may be handed on to the board's own server (see
          // RegisterTransferMemory); a scratch buffer is this connection's only.
          const bool transfer = h.a0 == wire::kTransferSlot;
          std::shared_ptr<wire::SharedBuffer> buffer = wire::SharedBuffer::Adopt(passed, transfer);
          if (buffer && transfer) detail::RegisterTransferMemory(buffer);
          std::lock_guard lock(mutex);
          shared[h.a0] = std::move(buffer);
        } else {
          ::close(passed);
        }
      }
      if (!valid) return;
      payload.resize(h.payloadSize);
      if (h.payloadSize != 0 && !wire::ReceiveAll(fd, payload.data(), payload.size())) return;
      const std::string_view text(reinterpret_cast<const char *>(payload.data()), payload.size());
      switch (h.type) {
        case wire::Type::kDescribe:
          if (payload.size() > wire::kMaxSelector || !Describe(h, text)) return;
          break;
        case wire::Type::kShareBuffer:
          break;  // taken above
        case wire::Type::kRequest:
        case wire::Type::kSharedRequest: {
          std::optional<wire::Request> request = wire::ParseRequest(h, payload);
          if (!request) return;  // a peer that breaks the format is dropped
          {
            std::lock_guard lock(mutex);
            if (Bind({}) != kErrorSuccess) return;  // a request before the board was named
            queue.push_back(std::move(*request));
          }
          wake.notify_all();
          break;
        }
        case wire::Type::kAbort:
          if (!Abort(h.id)) return;
          break;
        case wire::Type::kControl:
          if (!Control(h, text)) return;
          break;
        default:
          return;
      }
    }
  }

  // Runs the queued requests one after another on the board. A read lands in `out` and goes from
  // there straight into the socket, or straight into the shared buffer when the client asked for
  // that and it fits.
  void Work() {
    std::unique_ptr<std::uint8_t[]> out;
    std::uint32_t outCapacity = 0;
    for (;;) {
      wire::Request request;
      Device *handle = nullptr;
      std::shared_ptr<wire::SharedBuffer> buffer;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return ending || !queue.empty(); });
        if (ending) return;
        request = std::move(queue.front());
        queue.pop_front();
        currentId = request.id;
        handle = Handle();
        if (request.shared && wire::ReadsOutput(request.code) && request.slot < wire::kSlots) {
          const std::shared_ptr<wire::SharedBuffer> &slot = shared[request.slot];
          if (slot && request.offset <= slot->size() && request.outSize <= slot->size() - request.offset)
            buffer = slot;
        }
      }
      std::uint32_t transferred = 0;
      ErrorCode error = kErrorDeviceNotConnected;
      const Milliseconds timeout(request.timeoutMs);
      const auto inSize = static_cast<std::uint32_t>(request.in.size());
      const void *in = request.in.empty() ? nullptr : request.in.data();
      std::uint32_t replyBytes = 0;
      if (handle == nullptr) {
        // The board could not give this client a handle: as unplugged.
      } else if (request.code == kIoctlBulkWrite) {
        error = handle->Control(request.code, in, inSize, request.data.data(), request.outSize, &transferred,
                                timeout);
      } else if (buffer) {
        error = handle->Control(request.code, in, inSize, buffer->data() + request.offset, request.outSize,
                                &transferred, timeout);
      } else {
        if (outCapacity < request.outSize) {
          out.reset(new std::uint8_t[request.outSize]);  // not cleared: the board fills what is sent
          outCapacity = request.outSize;
        }
        error = handle->Control(request.code, in, inSize, request.outSize == 0 ? nullptr : out.get(),
                                request.outSize, &transferred, timeout);
        if (error == kErrorSuccess && wire::ReadsOutput(request.code))
          replyBytes = std::min(transferred, request.outSize);
      }
      {
        std::lock_guard lock(mutex);
        currentId.reset();
      }
      wire::Header r;
      r.type = wire::Type::kReply;
      r.id = request.id;
      r.a0 = error;
      r.a1 = transferred;
      if (!Send(r, {out.get(), replyBytes})) return;
    }
  }

  BoardServer &server;
  const int fd;
  const BoardResolver resolver;
  const int peerPid;
  std::mutex mutex;
  std::mutex sendMutex;
  std::condition_variable wake;
  std::deque<wire::Request> queue;
  std::shared_ptr<ServedBoard> board;
  std::unique_ptr<Device> device;
  std::shared_ptr<wire::SharedBuffer> shared[wire::kSlots];  // the client's buffers for large reads
  std::optional<std::uint32_t> currentId;                    // the request on the board
  bool ending = false;
  std::atomic<bool> finished{false};
  std::thread thread;
};

BoardServer::BoardServer() : idleSince_(std::chrono::steady_clock::now()) {}

BoardServer::~BoardServer() { Stop(); }

ErrorCode BoardServer::Listen(const std::string &path, BoardResolver resolver) {
  auto listener = std::make_unique<Listener>();
  listener->resolver = std::move(resolver);
  listener->path = path;
  sockaddr_un address;
  if (!MakeAddress(listener->path, &address)) return kErrorInvalidParameter;
  listener->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener->fd < 0) return kErrorGenFailure;
  const mode_t old = ::umask(0177);  // the socket file is born 0600
  int r = ::bind(listener->fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  if (r != 0 && errno == EADDRINUSE && !Answers(address)) {
    ::unlink(listener->path.c_str());  // left behind by a server that was killed
    r = ::bind(listener->fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  }
  const int bindError = errno;
  ::umask(old);
  if (r != 0 || ::listen(listener->fd, 64) != 0 || ::pipe2(listener->stopPipe, O_CLOEXEC) != 0) {
    ::close(listener->fd);
    return r != 0 && bindError == EADDRINUSE ? kErrorAlreadyExists : kErrorAccessDenied;
  }
  std::lock_guard lock(mutex_);
  if (stopped_) {
    ::close(listener->fd);
    ::close(listener->stopPipe[0]);
    ::close(listener->stopPipe[1]);
    ::unlink(listener->path.c_str());
    return kErrorInvalidHandle;
  }
  Listener *raw = listener.get();
  listeners_.push_back(std::move(listener));
  raw->thread = std::thread([this, raw] { AcceptLoop(raw); });
  return kErrorSuccess;
}

void BoardServer::AcceptLoop(Listener *listener) {
  for (;;) {
    pollfd p[2] = {{listener->fd, POLLIN, 0}, {listener->stopPipe[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents != 0) return;
    if ((p[0].revents & POLLIN) == 0) continue;
    int fd = ::accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const std::optional<int> peer = wire::PeerOfOwnUser(fd);
    if (!peer) {
      ::close(fd);  // another user's process: never served
      continue;
    }
    auto connection = std::make_shared<Connection>(*this, fd, listener->resolver, *peer);
    std::lock_guard lock(mutex_);
    if (stopped_) {
      ::close(fd);
      return;
    }
    // Forget connections that have ended.
    std::erase_if(connections_, [](const std::shared_ptr<Connection> &c) {
      if (!c->finished) return false;
      c->thread.join();
      return true;
    });
    connections_.push_back(connection);
    ++live_;
    connection->thread = std::thread([connection] { connection->Run(); });
  }
}

void BoardServer::ConnectionEnded() {
  std::lock_guard lock(mutex_);
  if (--live_ == 0) idleSince_ = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::duration BoardServer::IdleTime() {
  std::lock_guard lock(mutex_);
  if (live_ != 0) return {};
  return std::chrono::steady_clock::now() - idleSince_;
}

void BoardServer::Stop() {
  std::vector<std::unique_ptr<Listener>> listeners;
  std::vector<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    listeners.swap(listeners_);
  }
  for (auto &l : listeners) {
    [[maybe_unused]] ssize_t n = ::write(l->stopPipe[1], "x", 1);
    l->thread.join();
    ::close(l->fd);
    ::close(l->stopPipe[0]);
    ::close(l->stopPipe[1]);
    ::unlink(l->path.c_str());
  }
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto &c : connections) c->Shutdown();
  for (auto &c : connections) c->thread.join();
}

}  // namespace plat::usb
