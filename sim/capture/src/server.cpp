// zorsim's socket side: listeners, connections and control commands.
#include "zorsim/server.h"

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

#include "platform/usb_sim_wire.h"
#include "zorsim/inprocess.h"

namespace zorsim {

namespace wire = plat::usb::simwire;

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
  const bool live = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
  ::close(fd);
  return live;
}

bool ReadsOutput(std::uint32_t code) {
  return code == plat::usb::kIoctlBulkRead || code == plat::usb::kIoctlGetInterfaceInfo ||
         code == plat::usb::kIoctlGetDeviceDescriptor;
}

}  // namespace

struct SocketServer::Listener {
  std::shared_ptr<Board> board;
  std::string path;
  int fd = -1;
  int stopPipe[2] = {-1, -1};
  std::thread thread;
};

// One client connection: a reader that takes messages and a worker that runs requests, so that
// an abort can reach a request that waits on the board.
struct SocketServer::Connection {
  struct Request {
    std::uint32_t id;
    std::uint32_t code;
    std::uint32_t timeoutMs;
    std::vector<std::uint8_t> in;
    std::uint32_t outSize;
    std::vector<std::uint8_t> data;  // bytes of a write
  };

  Connection(int socket, std::shared_ptr<Board> b, int pid) : fd(socket), board(std::move(b)), peerPid(pid) {}

  void Run() {
    std::thread worker([this] { Work(); });
    Read();
    {
      std::lock_guard lock(mutex);
      ending = true;
      if (device && currentId != 0) device->Cancel();
    }
    wake.notify_all();
    worker.join();
    ::close(fd);
    finished = true;
  }

  void Shutdown() { ::shutdown(fd, SHUT_RDWR); }

  bool Send(const wire::Header &h, std::span<const std::uint8_t> payload) {
    std::lock_guard lock(sendMutex);
    return wire::SendMessage(fd, h, payload);
  }

  plat::usb::Device *Handle() {
    if (!device) device = OpenHandle(board, peerPid);
    return device.get();
  }

  void Read() {
    for (;;) {
      std::uint8_t head[wire::kHeaderSize];
      wire::Header h;
      if (!wire::ReceiveAll(fd, head, sizeof head) || !wire::DecodeHeader(head, &h)) return;
      std::vector<std::uint8_t> payload(h.payloadSize);
      if (h.payloadSize != 0 && !wire::ReceiveAll(fd, payload.data(), payload.size())) return;
      switch (h.type) {
        case wire::Type::kDescribe: {
          std::uint8_t fixed[wire::kDescribeReplySize];
          const bool plugged = board->Plugged();
          {
            std::lock_guard lock(mutex);
            if (plugged) Handle();  // the handle belongs to the board as it is now
          }
          wire::PutU32(fixed, wire::kProtocolVersion);
          wire::PutU32(fixed + 4, plugged ? 1 : 0);
          wire::PutU32(fixed + 8, static_cast<std::uint32_t>(board->Profile().interfaceClass));
          wire::PutU32(fixed + 12, board->Profile().vendorId);
          wire::PutU32(fixed + 16, board->Profile().productId);
          wire::PutU32(fixed + 20, static_cast<std::uint32_t>(board->Profile().speed));
          std::vector<std::uint8_t> reply(fixed, fixed + sizeof fixed);
          const std::string id = board->InstanceId();
          reply.insert(reply.end(), id.begin(), id.end());
          wire::Header r;
          r.type = wire::Type::kDescribeReply;
          r.id = h.id;
          if (!Send(r, reply)) return;
          break;
        }
        case wire::Type::kRequest: {
          std::optional<Request> request = ParseRequest(h, payload);
          if (!request) return;  // a peer that breaks the format is dropped
          {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(*request));
          }
          wake.notify_all();
          break;
        }
        case wire::Type::kAbort: {
          std::optional<std::uint32_t> dropped;
          for (bool done = false; !done; std::this_thread::yield()) {
            std::lock_guard lock(mutex);
            if (currentId == h.id && device) {
              // The worker may not have reached the board yet; try until the cancel lands or
              // the request ended by itself (then currentId moves on).
              done = device->Cancel() == plat::kErrorSuccess;
            } else {
              for (auto it = queue.begin(); it != queue.end(); ++it)
                if (it->id == h.id) {
                  dropped = it->id;
                  queue.erase(it);
                  break;
                }
              done = true;
            }
          }
          if (dropped) {
            wire::Header r;
            r.type = wire::Type::kReply;
            r.id = *dropped;
            r.a0 = plat::kErrorOperationAborted;
            if (!Send(r, {})) return;
          }
          break;
        }
        case wire::Type::kControl: {
          const std::string answer =
              HandleControl(*board, std::string_view(reinterpret_cast<const char *>(payload.data()), payload.size()));
          wire::Header r;
          r.type = wire::Type::kControlReply;
          r.id = h.id;
          r.a0 = answer.rfind("error", 0) == 0 ? plat::kErrorInvalidParameter : plat::kErrorSuccess;
          if (!Send(r, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(answer.data()),
                                                     answer.size())))
            return;
          break;
        }
        default: return;
      }
    }
  }

  static std::optional<Request> ParseRequest(const wire::Header &h, const std::vector<std::uint8_t> &payload) {
    Request r;
    r.id = h.id;
    r.code = h.a0;
    r.timeoutMs = h.a1;
    if (payload.size() < 8) return std::nullopt;
    const std::uint32_t inSize = wire::GetU32(payload.data());
    if (inSize > 64 || payload.size() < 8 + std::size_t(inSize)) return std::nullopt;
    r.in.assign(payload.begin() + 4, payload.begin() + 4 + inSize);
    r.outSize = wire::GetU32(payload.data() + 4 + inSize);
    if (r.outSize > wire::kMaxPayload) return std::nullopt;
    const std::size_t rest = payload.size() - 8 - inSize;
    if (r.code == plat::usb::kIoctlBulkWrite) {
      if (rest != r.outSize) return std::nullopt;
      r.data.assign(payload.begin() + 8 + inSize, payload.end());
    } else if (rest != 0) {
      return std::nullopt;
    }
    return r;
  }

  void Work() {
    std::vector<std::uint8_t> out;
    for (;;) {
      Request request;
      plat::usb::Device *handle = nullptr;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return ending || !queue.empty(); });
        if (ending) return;
        request = std::move(queue.front());
        queue.pop_front();
        currentId = request.id;
        handle = Handle();
      }
      std::uint32_t transferred = 0;
      plat::ErrorCode error;
      if (request.code == plat::usb::kIoctlBulkWrite) {
        error = handle->Control(request.code, request.in.data(), static_cast<std::uint32_t>(request.in.size()),
                                request.data.data(), request.outSize, &transferred,
                                plat::usb::Milliseconds(request.timeoutMs));
        out.clear();
      } else {
        out.resize(request.outSize);
        error = handle->Control(request.code, request.in.empty() ? nullptr : request.in.data(),
                                static_cast<std::uint32_t>(request.in.size()), out.empty() ? nullptr : out.data(),
                                request.outSize, &transferred, plat::usb::Milliseconds(request.timeoutMs));
        out.resize(error == plat::kErrorSuccess && ReadsOutput(request.code) ? transferred : 0);
      }
      {
        std::lock_guard lock(mutex);
        currentId = 0;
      }
      wire::Header r;
      r.type = wire::Type::kReply;
      r.id = request.id;
      r.a0 = error;
      r.a1 = transferred;
      if (!Send(r, out)) return;
    }
  }

  const int fd;
  std::shared_ptr<Board> board;
  const int peerPid;
  std::mutex mutex;
  std::mutex sendMutex;
  std::condition_variable wake;
  std::deque<Request> queue;
  std::unique_ptr<plat::usb::Device> device;
  std::uint32_t currentId = 0;
  bool ending = false;
  std::atomic<bool> finished{false};
  std::thread thread;
};

SocketServer::SocketServer(std::string folder) : folder_(std::move(folder)) {}

SocketServer::~SocketServer() { Stop(); }

std::string SocketServer::SocketPath(const std::string &name) const {
  return folder_ + "/" + name + wire::kSocketSuffix;
}

plat::ErrorCode SocketServer::Serve(std::shared_ptr<Board> board, const std::string &name) {
  if (name.empty() || name.find('/') != std::string::npos) return plat::kErrorInvalidParameter;
  // Make the folder and any missing parents private to this user.
  for (std::size_t slash = folder_.find('/', 1);; slash = folder_.find('/', slash + 1)) {
    const std::string part = folder_.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return plat::kErrorAccessDenied;
    if (slash == std::string::npos) break;
  }
  auto listener = std::make_unique<Listener>();
  listener->board = std::move(board);
  listener->path = SocketPath(name);
  sockaddr_un address;
  if (!MakeAddress(listener->path, &address)) return plat::kErrorInvalidParameter;
  listener->fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener->fd < 0) return plat::kErrorGenFailure;
  const mode_t old = ::umask(0177);  // the socket file is born 0600
  int r = ::bind(listener->fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  if (r != 0 && errno == EADDRINUSE && !Answers(address)) {
    ::unlink(listener->path.c_str());  // left behind by a zorsim that was killed
    r = ::bind(listener->fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  }
  const int bindError = errno;
  ::umask(old);
  if (r != 0 || ::listen(listener->fd, 16) != 0 || ::pipe2(listener->stopPipe, O_CLOEXEC) != 0) {
    ::close(listener->fd);
    return r != 0 && bindError == EADDRINUSE ? plat::kErrorAlreadyExists : plat::kErrorAccessDenied;
  }
  std::lock_guard lock(mutex_);
  if (stopped_) {
    ::close(listener->fd);
    ::unlink(listener->path.c_str());
    return plat::kErrorInvalidHandle;
  }
  Listener *raw = listener.get();
  listeners_.push_back(std::move(listener));
  raw->thread = std::thread([this, raw] { AcceptLoop(raw); });
  return plat::kErrorSuccess;
}

void SocketServer::AcceptLoop(Listener *listener) {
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
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
      ::close(fd);  // another user's process: never served
      continue;
    }
    auto connection = std::make_shared<Connection>(fd, listener->board, static_cast<int>(peer.pid));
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
    connection->thread = std::thread([connection] { connection->Run(); });
  }
}

void SocketServer::Stop() {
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

std::string FormatJournalEntry(const JournalEntry &entry) {
  char head[96];
  const char kind = entry.kind == JournalEntry::Kind::kRead    ? 'R'
                    : entry.kind == JournalEntry::Kind::kWrite ? 'W'
                                                               : 'S';
  std::snprintf(head, sizeof head, "%d %c 0x%08X tag=%u%s", entry.process, kind, entry.address, entry.tag,
                entry.unknown ? " unknown" : "");
  std::string line = head;
  for (std::uint32_t v : entry.values) {
    char value[16];
    std::snprintf(value, sizeof value, " 0x%X", v);
    line += value;
  }
  return line;
}

std::string HandleControl(Board &board, std::string_view command) {
  auto starts = [&](std::string_view prefix) {
    if (command.rfind(prefix, 0) != 0) return false;
    command.remove_prefix(prefix.size());
    return true;
  };
  if (starts("fault ")) {
    std::optional<Fault> fault = ParseFault(command);
    if (!fault) return "error: unknown fault";
    board.Inject(*fault);
    return "ok";
  }
  if (command == "strict on" || command == "strict off") {
    board.SetStrict(command == "strict on");
    return "ok";
  }
  if (command == "journal") {
    std::string text;
    for (const JournalEntry &entry : board.Journal()) text += FormatJournalEntry(entry) + "\n";
    return text;
  }
  if (command == "journal clear") {
    board.ClearJournal();
    return "ok";
  }
  if (command == "unknown") return std::to_string(board.UnknownAccesses());
  if (starts("gpio ")) {
    try {
      board.SetGpioInputs(static_cast<std::uint8_t>(std::stoul(std::string(command), nullptr, 0)));
    } catch (...) {
      return "error: bad value";
    }
    return "ok";
  }
  return "error: unknown command";
}

plat::ErrorCode SendControl(const std::string &socketPath, const std::string &command, std::string *reply) {
  sockaddr_un address;
  if (!MakeAddress(socketPath, &address)) return plat::kErrorInvalidParameter;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return plat::kErrorGenFailure;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    ::close(fd);
    return plat::kErrorFileNotFound;
  }
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  wire::Header h;
  h.type = wire::Type::kControl;
  h.id = 1;
  std::uint8_t head[wire::kHeaderSize];
  wire::Header r;
  plat::ErrorCode result = plat::kErrorDeviceNotConnected;
  if (wire::SendMessage(fd, h, std::span<const std::uint8_t>(
                                   reinterpret_cast<const std::uint8_t *>(command.data()), command.size())) &&
      wire::ReceiveAll(fd, head, sizeof head) && wire::DecodeHeader(head, &r) && r.type == wire::Type::kControlReply) {
    std::string text(r.payloadSize, '\0');
    if (r.payloadSize == 0 || wire::ReceiveAll(fd, text.data(), text.size())) {
      if (reply != nullptr) *reply = std::move(text);
      result = r.a0;
    }
  }
  ::close(fd);
  return result;
}

}  // namespace zorsim
