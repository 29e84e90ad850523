// Window handles and window messages on the Qt event loop, and the local sockets that carry posted
// messages between processes.
//
// Every window has a Receiver, a QObject on the window's thread: posted messages are Qt events to
// it, so they arrive in order on that thread. A send from another thread waits in the queue of the
// window's thread (its ThreadState) and a wake-up event tells the receiver to take it; a thread
// that is itself blocked in a send or a wait takes such sends from its queue directly.
#include "platform/messages.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "message_wire.h"
#include "messages_internal.h"
#include "platform/shared_section.h"

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting thread looks again at a condition that no message announces.
constexpr std::chrono::milliseconds kPollSlice{5};
constexpr int kListenBacklog = 16;
// A sender that floods a window cannot keep its thread in the reader for longer than this.
constexpr std::size_t kMaxBytesPerWakeUp = 64 * 1024;

HWND ToHandle(std::uint64_t id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }
std::uint64_t ToId(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }

QEvent::Type PostedMessageEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

QEvent::Type SendsWaitingEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class PostedMessageEvent : public QEvent {
public:
  PostedMessageEvent(UINT msg, WPARAM wParam, LPARAM lParam)
      : QEvent(PostedMessageEventType()), msg(msg), wParam(wParam), lParam(lParam) {}
  const UINT msg;
  const WPARAM wParam;
  const LPARAM lParam;
};

struct PendingSend;

// What other threads ask of one thread: the sends aimed at its windows. `changes` counts every
// reason to look again (a send queued, an answer, a post, a handler finished), so that a waiter
// that looked at its condition before sleeping cannot miss the change.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<PendingSend *> sends;
  std::uint64_t changes = 0;

  void Signal() {
    std::lock_guard lock(mutex);
    ++changes;
    wake.notify_all();
  }
};

// A send from one thread to a window of another; lives on the sender's stack until `done`.
struct PendingSend {
  std::uint64_t window = 0;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::shared_ptr<ThreadState> sender;
  LRESULT result = 0;
  bool ok = false;
  std::atomic<bool> done{false};
};

class Receiver;

struct LocalWindow {
  MessageTarget *target = nullptr;
  QPointer<QObject> context;     // the object the window was registered with
  Receiver *receiver = nullptr;  // deleted on `thread` when the window is unregistered
  QThread *thread = nullptr;
  std::shared_ptr<ThreadState> threadState;
  std::string title;
  std::string socketPath;  // empty when not reachable by title
  ino_t socketInode = 0;
  // Guarded by the registry's mutex: handlers of this window running now, and the thread that
  // unregisters it and waits for them.
  int busy = 0;
  std::shared_ptr<ThreadState> closer;
};

// A window of another process, reached over one connection to its socket; the handle dies with
// the connection, so it never reaches a later window that took the same title.
struct RemoteWindow {
  explicit RemoteWindow(std::string title, int fd) : title(std::move(title)), fd(fd) {}
  ~RemoteWindow() { ::close(fd); }
  RemoteWindow(const RemoteWindow &) = delete;
  RemoteWindow &operator=(const RemoteWindow &) = delete;

  const std::string title;
  std::mutex writeMutex;  // one record at a time on the stream
  const int fd;

  // The listener never writes, so anything readable is its end of the connection.
  bool PeerAlive() const {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    int n;
    do {
      n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n == 0;
  }
};

struct Registry {
  std::mutex mutex;
  std::uint64_t lastId = 0;
  std::map<std::uint64_t, std::shared_ptr<LocalWindow>> local;  // in order of registration
  std::map<std::uint64_t, std::shared_ptr<RemoteWindow>> remote;
  std::map<QThread *, std::weak_ptr<ThreadState>> threads;
};

// Never destroyed: windows may still be unregistered by static destructors of other objects.
Registry &TheRegistry() {
  static auto *registry = new Registry;
  return *registry;
}

// Called with the registry locked.
std::shared_ptr<ThreadState> StateOfLocked(Registry &r, QThread *thread) {
  auto &slot = r.threads[thread];
  if (auto state = slot.lock()) return state;
  std::erase_if(r.threads, [](const auto &entry) { return entry.second.expired(); });
  auto state = std::make_shared<ThreadState>();
  r.threads[thread] = state;
  return state;
}

std::shared_ptr<ThreadState> CurrentThreadState() {
  auto &r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return StateOfLocked(r, QThread::currentThread());
}

// Runs the window's handler on this thread (the window's own); false when the window is gone.
bool Dispatch(std::uint64_t id, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  auto &r = TheRegistry();
  std::shared_ptr<LocalWindow> window;
  {
    std::lock_guard lock(r.mutex);
    const auto it = r.local.find(id);
    if (it == r.local.end()) return false;
    window = it->second;
    ++window->busy;
  }
  const LRESULT value = window->target->HandleMessage(msg, wParam, lParam);
  {
    std::lock_guard lock(r.mutex);
    if (--window->busy == 0 && window->closer) window->closer->Signal();
  }
  if (result) *result = value;
  return true;
}

void Complete(PendingSend *send, LRESULT result, bool ok) {
  const auto sender = send->sender;  // the send may vanish the moment it is done
  std::lock_guard lock(sender->mutex);
  send->result = result;
  send->ok = ok;
  send->done = true;
  ++sender->changes;
  sender->wake.notify_all();
}

void HandleIncomingSends(ThreadState &state) {
  for (;;) {
    PendingSend *send;
    {
      std::lock_guard lock(state.mutex);
      if (state.sends.empty()) return;
      send = state.sends.front();
      state.sends.pop_front();
    }
    LRESULT result = 0;
    const bool ok = Dispatch(send->window, send->msg, send->wParam, send->lParam, &result);
    Complete(send, result, ok);
  }
}

// Blocks the thread until `ready` holds or `deadline` passes, handling the sends to its windows
// (and, with `deliverPosts`, the events posted to its objects) meanwhile. Without a deadline
// `ready` must be announced through `state.Signal()`.
bool WaitOnThread(ThreadState &state, const std::function<bool()> &ready,
                  std::optional<Clock::time_point> deadline, bool deliverPosts) {
  for (;;) {
    std::uint64_t seen;
    {
      std::lock_guard lock(state.mutex);
      seen = state.changes;
    }
    HandleIncomingSends(state);
    if (deliverPosts) QCoreApplication::sendPostedEvents();
    if (ready()) return true;
    const auto now = Clock::now();
    if (deadline && now >= *deadline) return false;

    std::unique_lock lock(state.mutex);
    const auto woken = [&] { return state.changes != seen || !state.sends.empty(); };
    if (deadline) {
      state.wake.wait_until(lock, std::min(*deadline, now + kPollSlice), woken);
    } else {
      state.wake.wait(lock, woken);
    }
  }
}

bool IsTrustedFolder(const std::string &dir) {
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 0077) == 0;
}

std::string SocketPath(const std::string &title) {
  if (title.empty()) return {};
  const std::string dir = UserRuntimeDir();
  if (!IsTrustedFolder(dir)) return {};
  const std::string name = wire::SocketNameForTitle(title, wire::MaxSocketNameLength(dir));
  return name.empty() ? std::string{} : dir + "/" + name;
}

sockaddr_un AddressOf(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);  // SocketPath made sure it fits
  return address;
}

// A connected, non-blocking socket to `path`, or -errno.
int ConnectTo(const std::string &path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -errno;
  const sockaddr_un address = AddressOf(path);
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int error = errno;
    ::close(fd);
    return -error;
  }
  return fd;
}

// Holds the lock that serialises, across processes, the taking over and removing of socket files
// in the folder, so that two windows never both take a leftover file for their own. The lock is on
// the user's own folder, reached through its handle: nobody else can open it, so nobody else can
// hold it.
class FolderLock {
public:
  FolderLock() {
    const int dir = UserRuntimeDirHandle();
    fd_ = dir < 0 ? -1 : ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  }
  FolderLock(const FolderLock &) = delete;
  FolderLock &operator=(const FolderLock &) = delete;

private:
  int fd_ = -1;
};

// A listening socket at `path`; a file left there by a window that is gone is replaced, the socket
// of a live window is left alone (-1).
int ListenAt(const std::string &path, ino_t *inode) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const sockaddr_un address = AddressOf(path);
  const FolderLock folderLock;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
      struct stat st {};
      if (::listen(fd, kListenBacklog) == 0 && ::stat(path.c_str(), &st) == 0) {
        *inode = st.st_ino;
        return fd;
      }
      ::unlink(path.c_str());
      break;
    }
    if (errno != EADDRINUSE) break;
    const int probe = ConnectTo(path);
    if (probe >= 0) ::close(probe);
    if (probe == -ECONNREFUSED) {
      ::unlink(path.c_str());  // nobody listens: a leftover
    } else if (probe != -ENOENT) {
      break;  // a live window (perhaps too busy to answer)
    }
  }
  ::close(fd);
  return -1;
}

// Removes the socket file, unless another window has taken the name over in the meantime.
void RemoveSocketFile(const std::string &path, ino_t inode) {
  const FolderLock folderLock;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == inode) ::unlink(path.c_str());
}

// The window's end on its own thread: takes posted messages and wake-ups as events, and serves
// the window's socket when it listens on one.
class Receiver : public QObject {
public:
  Receiver(std::uint64_t window, int listenFd) : window_(window), listenFd_(listenFd) {}
  ~Receiver() override { Shut(); }

  // Starts serving the socket; runs on the receiver's thread.
  void StartListening() {
    if (listenFd_ < 0 || listenNotifier_) return;
    listenNotifier_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
    connect(listenNotifier_, &QSocketNotifier::activated, this, [this] { AcceptAll(); });
  }

  // Stops serving; runs on the receiver's thread.
  void Shut() {
    delete listenNotifier_;
    listenNotifier_ = nullptr;
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    for (auto &connection : connections_) CloseConnection(*connection);
    connections_.clear();
  }

  // Whether one of its events is being handled further up the stack, so that it cannot be
  // deleted right now.
  bool Busy() const { return depth_ > 0; }

protected:
  bool event(QEvent *event) override {
    if (event->type() == PostedMessageEventType()) {
      const auto *message = static_cast<PostedMessageEvent *>(event);
      ++depth_;
      Dispatch(window_, message->msg, message->wParam, message->lParam, nullptr);
      --depth_;
      return true;
    }
    if (event->type() == SendsWaitingEventType()) {
      ++depth_;
      HandleIncomingSends(*CurrentThreadState());
      --depth_;
      return true;
    }
    return QObject::event(event);
  }

private:
  struct Connection {
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    wire::Decoder decoder;
  };

  void AcceptAll() {
    for (;;) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      if (!wire::PeerIsSameUser(fd)) {
        ::close(fd);  // only processes of our own user may post to our windows
        continue;
      }
      auto connection = std::make_unique<Connection>();
      connection->fd = fd;
      connection->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
      Connection *raw = connection.get();
      connect(connection->notifier, &QSocketNotifier::activated, this, [this, raw] { Read(*raw); });
      connections_.push_back(std::move(connection));
    }
  }

  void Read(Connection &connection) {
    std::uint8_t buffer[4096];
    for (std::size_t total = 0; total < kMaxBytesPerWakeUp;) {
      const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      const bool aligned =
          n > 0 && connection.decoder.Feed(buffer, static_cast<std::size_t>(n), [&](const auto &r) {
            QCoreApplication::postEvent(this, new PostedMessageEvent(r.msg, r.wParam, r.lParam));
          });
      if (!aligned) {
        Drop(connection);  // the peer has gone, or does not speak our protocol
        return;
      }
      total += static_cast<std::size_t>(n);
    }
  }

  void CloseConnection(Connection &connection) {
    if (connection.notifier) {
      connection.notifier->setEnabled(false);
      // Deleting a notifier inside its own signal is not allowed; it may be in one now.
      connection.notifier->deleteLater();
      connection.notifier = nullptr;
    }
    if (connection.fd >= 0) ::close(connection.fd);
    connection.fd = -1;
  }

  void Drop(Connection &connection) {
    CloseConnection(connection);
    // The connection itself is freed later too: our caller still holds a reference to it.
    QTimer::singleShot(0, this, [this, raw = &connection] {
      std::erase_if(connections_, [raw](const auto &c) { return c.get() == raw; });
    });
  }

  const std::uint64_t window_;
  int depth_ = 0;
  int listenFd_;
  QSocketNotifier *listenNotifier_ = nullptr;
  std::vector<std::unique_ptr<Connection>> connections_;
};

bool PostToRemote(RemoteWindow &window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto bytes = wire::Encode({msg, wParam, lParam});
  std::lock_guard lock(window.writeMutex);
  if (!window.PeerAlive()) return false;
  // Never blocks: a window whose queue is full refuses the message, as a full queue does.
  ssize_t n;
  do {
    n = ::send(window.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n > 0 && static_cast<std::size_t>(n) != bytes.size()) {
    ::shutdown(window.fd, SHUT_RDWR);  // the stream is out of step: the handle is done for
  }
  return n == static_cast<ssize_t>(bytes.size());
}

}  // namespace

HWND RegisterWindow(MessageTarget *target, QObject *context, const std::string &title,
                    bool reachableByTitle) {
  if (target == nullptr || context == nullptr) return nullptr;
  auto window = std::make_shared<LocalWindow>();
  window->target = target;
  window->context = context;
  window->thread = context->thread();
  window->title = title;

  int listenFd = -1;
  if (reachableByTitle) {
    const std::string path = SocketPath(title);
    if (!path.empty()) listenFd = ListenAt(path, &window->socketInode);
    if (listenFd >= 0) {
      window->socketPath = path;
    } else {
      qWarning("window \"%s\" cannot be reached from other processes", title.c_str());
    }
  }

  auto &r = TheRegistry();
  std::uint64_t id;
  {
    std::lock_guard lock(r.mutex);
    id = ++r.lastId;
    window->threadState = StateOfLocked(r, window->thread);
  }
  auto *receiver = new Receiver(id, listenFd);
  receiver->moveToThread(window->thread);
  window->receiver = receiver;
  {
    std::lock_guard lock(r.mutex);
    r.local.emplace(id, window);
  }
  if (listenFd >= 0) {
    if (window->thread == QThread::currentThread()) {
      receiver->StartListening();
    } else {
      QMetaObject::invokeMethod(
          receiver, [receiver] { receiver->StartListening(); }, Qt::QueuedConnection);
    }
  }
  return ToHandle(id);
}

void UnregisterWindow(HWND hwnd) {
  auto &r = TheRegistry();
  const std::uint64_t id = ToId(hwnd);
  std::shared_ptr<LocalWindow> window;
  std::vector<PendingSend *> orphans;
  std::shared_ptr<ThreadState> self;
  Receiver *receiverToDelete = nullptr;
  {
    std::lock_guard lock(r.mutex);
    if (r.remote.erase(id) > 0) return;
    const auto it = r.local.find(id);
    if (it == r.local.end()) return;
    window = it->second;
    r.local.erase(it);
    {
      ThreadState &state = *window->threadState;
      std::lock_guard stateLock(state.mutex);
      for (auto send = state.sends.begin(); send != state.sends.end();) {
        if ((*send)->window == id) {
          orphans.push_back(*send);
          send = state.sends.erase(send);
        } else {
          ++send;
        }
      }
    }
    // Deleting the receiver drops the messages still queued for it and closes its socket. Only its
    // own thread may delete it, and not from inside one of its events.
    if (window->thread != QThread::currentThread()) {
      window->receiver->deleteLater();
    } else if (window->receiver->Busy()) {
      window->receiver->Shut();
      window->receiver->deleteLater();
    } else {
      receiverToDelete = window->receiver;
    }
    // A handler running on this thread is our caller; one on another thread must end before the
    // target may be destroyed.
    if (window->busy > 0 && window->thread != QThread::currentThread()) {
      self = StateOfLocked(r, QThread::currentThread());
      window->closer = self;
    }
  }
  delete receiverToDelete;  // nobody can post to it any more: the window is out of the table
  if (!window->socketPath.empty()) RemoveSocketFile(window->socketPath, window->socketInode);
  for (PendingSend *send : orphans) Complete(send, 0, false);
  if (self) {
    WaitOnThread(
        *self,
        [&] {
          std::lock_guard lock(r.mutex);
          return window->busy == 0;
        },
        std::nullopt, false);
  }
}

bool IsWindow(HWND hwnd) {
  auto &r = TheRegistry();
  std::lock_guard lock(r.mutex);
  if (r.local.count(ToId(hwnd)) > 0) return true;
  const auto it = r.remote.find(ToId(hwnd));
  return it != r.remote.end() && it->second->PeerAlive();
}

QObject *WindowObject(HWND hwnd) {
  auto &r = TheRegistry();
  std::lock_guard lock(r.mutex);
  const auto it = r.local.find(ToId(hwnd));
  return it != r.local.end() ? it->second->context.data() : nullptr;
}

std::string WindowTitle(HWND hwnd) {
  auto &r = TheRegistry();
  std::lock_guard lock(r.mutex);
  if (const auto it = r.local.find(ToId(hwnd)); it != r.local.end()) return it->second->title;
  if (const auto it = r.remote.find(ToId(hwnd)); it != r.remote.end()) return it->second->title;
  return {};
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto &r = TheRegistry();
  std::shared_ptr<RemoteWindow> remote;
  std::shared_ptr<ThreadState> receiverThread;
  {
    std::lock_guard lock(r.mutex);
    if (const auto it = r.local.find(ToId(hwnd)); it != r.local.end()) {
      // Posted under the lock: unregistering takes it before it lets the receiver go.
      QCoreApplication::postEvent(it->second->receiver, new PostedMessageEvent(msg, wParam, lParam));
      receiverThread = it->second->threadState;
    } else if (const auto remoteIt = r.remote.find(ToId(hwnd)); remoteIt != r.remote.end()) {
      remote = remoteIt->second;
    } else {
      return false;
    }
  }
  if (remote) return PostToRemote(*remote, msg, wParam, lParam);
  receiverThread->Signal();  // for a thread that waits without an event loop
  return true;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool *ok) {
  if (ok) *ok = false;
  auto &r = TheRegistry();
  const std::uint64_t id = ToId(hwnd);
  QThread *const current = QThread::currentThread();
  PendingSend send;
  send.window = id;
  send.msg = msg;
  send.wParam = wParam;
  send.lParam = lParam;
  {
    std::lock_guard lock(r.mutex);
    const auto it = r.local.find(id);
    if (it == r.local.end()) return 0;  // gone, or in another process
    LocalWindow &window = *it->second;
    if (window.thread != current) {
      send.sender = StateOfLocked(r, current);
      {
        std::lock_guard stateLock(window.threadState->mutex);
        window.threadState->sends.push_back(&send);
        ++window.threadState->changes;
        window.threadState->wake.notify_all();
      }
      QCoreApplication::postEvent(window.receiver, new QEvent(SendsWaitingEventType()),
                                  Qt::HighEventPriority);
    }
  }
  if (!send.sender) {  // the window is ours: a plain call
    LRESULT result = 0;
    const bool delivered = Dispatch(id, msg, wParam, lParam, &result);
    if (ok) *ok = delivered;
    return result;
  }
  WaitOnThread(
      *send.sender, [&] { return send.done.load(); }, std::nullopt, false);
  if (ok) *ok = send.ok;
  return send.result;
}

HWND FindWindow(const std::string &title) {
  if (title.empty()) return nullptr;
  {
    auto &r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (auto it = r.local.rbegin(); it != r.local.rend(); ++it) {
      if (it->second->title == title) return ToHandle(it->first);
    }
  }
  return detail::ConnectWindowByTitle(title);
}

bool WaitHandlingMessages(const std::function<bool()> &done, std::chrono::milliseconds timeout) {
  if (done()) return true;
  const auto deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(0));
  auto self = CurrentThreadState();
  QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
  if (dispatcher == nullptr) return WaitOnThread(*self, done, deadline, true);

  // A real loop rather than processEvents(), so that objects deleted later by the events it
  // handles are deleted here too. It looks at `done` whenever it has run out of events, and
  // every slice for conditions that change without an event.
  HandleIncomingSends(*self);
  QEventLoop loop;
  bool satisfied = false;  // kept rather than asked again: `done` may have side effects
  const auto check = [&] {
    if (satisfied) return;
    satisfied = done();
    if (satisfied || Clock::now() >= deadline) loop.quit();
  };
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(kPollSlice);
  QObject::connect(&tick, &QTimer::timeout, check);
  const auto idle = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, check);
  tick.start();
  loop.exec();
  QObject::disconnect(idle);
  return satisfied;
}

namespace detail {

HWND ConnectWindowByTitle(const std::string &title) {
  auto &r = TheRegistry();
  {
    std::lock_guard lock(r.mutex);
    for (auto it = r.remote.begin(); it != r.remote.end();) {
      if (it->second->title != title) {
        ++it;
      } else if (it->second->PeerAlive()) {
        return ToHandle(it->first);
      } else {
        it = r.remote.erase(it);
      }
    }
  }
  const std::string path = SocketPath(title);
  if (path.empty()) return nullptr;
  const int fd = ConnectTo(path);
  if (fd < 0) return nullptr;  // no file, or a leftover nobody listens on
  if (!wire::PeerIsSameUser(fd)) {
    ::close(fd);
    return nullptr;
  }
  std::lock_guard lock(r.mutex);
  const std::uint64_t id = ++r.lastId;
  r.remote.emplace(id, std::make_shared<RemoteWindow>(title, fd));
  return ToHandle(id);
}

std::string SocketPathForTitle(const std::string &title) { return SocketPath(title); }

std::size_t PendingSendCount(HWND hwnd) {
  auto &r = TheRegistry();
  std::lock_guard lock(r.mutex);
  const auto it = r.local.find(ToId(hwnd));
  if (it == r.local.end()) return 0;
  ThreadState &state = *it->second->threadState;
  std::lock_guard stateLock(state.mutex);
  return static_cast<std::size_t>(std::count_if(
      state.sends.begin(), state.sends.end(), [&](const PendingSend *s) { return s->window == it->first; }));
}

}  // namespace detail
}  // namespace plat
