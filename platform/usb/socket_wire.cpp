// The board-socket wire format: request parsing and blocking socket helpers.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/usb_port.h"
#include "platform/usb_socket_wire.h"

namespace plat::usb::wire {

// Carries board-socket messages, a fixed-size header with an optional payload, over blocking Unix
// stream sockets. Senders fill in the payload size and loop until the bytes are out; receivers
// loop until the wanted size is in, because a stream may split a message anywhere. ParseRequest
// then turns a received header and payload into a checked Request. Shared memory travels as a
// descriptor beside a header: SharedBuffer::Create makes it, SendWithDescriptor and ReceiveHeader
// move it, and SharedBuffer::Adopt maps it. After a failed send or receive, part of a message may
// have passed, so the stream cannot be resumed at a message boundary.
bool ReadsOutput(std::uint32_t code) {
  return code == kIoctlBulkRead || code == kIoctlGetInterfaceInfo || code == kIoctlGetDeviceDescriptor;
}

// The payload is a 4-byte input size, the input, a 4-byte output size, a bulk write's data and,
// for a shared request, slot and offset. A bulk write with 3 input bytes and 5 data bytes takes 4
// + 3 + 4 + 5 = 16 bytes, and `rest` is 16 - 8 - 3 = 5.
std::optional<Request> ParseRequest(const Header &h, std::span<const std::uint8_t> payload) {
  Request r;
  r.id = h.id;
  r.code = h.a0;
  r.timeoutMs = h.a1;
  r.shared = h.type == Type::kSharedRequest;
  if (payload.size() < 8) return std::nullopt;
  const std::uint32_t inSize = GetU32(payload.data());
  // Widening to size_t before adding keeps the sum from wrapping at 32 bits; passing this check
  // also keeps `rest` below from going under zero.
  if (inSize > kMaxRequestInput || payload.size() < 8 + std::size_t(inSize)) return std::nullopt;
  r.in.assign(payload.begin() + 4, payload.begin() + 4 + inSize);
  r.outSize = GetU32(payload.data() + 4 + inSize);
  if (r.outSize > kMaxPayload) return std::nullopt;
  std::size_t rest = payload.size() - 8 - inSize;
  if (r.shared) {
    if (rest < 8) return std::nullopt;
    r.slot = GetU32(payload.data() + payload.size() - 8);
    r.offset = GetU32(payload.data() + payload.size() - 4);
    // With slot and offset cut off the end, the data check below is the same for shared and plain
    // requests.
    payload = payload.first(payload.size() - 8);
    rest -= 8;
  }
  if (r.code == kIoctlBulkWrite) {
    // A bulk write must bring exactly the bytes it announces, and other codes must leave nothing
    // over, so a malformed length is refused rather than ignored.
    if (rest != r.outSize) return std::nullopt;
    r.data.assign(payload.begin() + 8 + inSize, payload.end());
  } else if (rest != 0) {
    return std::nullopt;
  }
  return r;
}

bool SendAll(int fd, const void *data, std::size_t size) {
  const auto *p = static_cast<const std::uint8_t *>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error; without it SIGPIPE would by default
    // end the process.
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SendMessage(int fd, const Header &h, std::span<const std::uint8_t> payload) {
  return SendMessage(fd, h, payload, {});
}

bool SendMessage(int fd, const Header &h, std::span<const std::uint8_t> part1,
                 std::span<const std::uint8_t> part2) {
  Header header = h;
  // The caller's payloadSize is overwritten, so the header agrees with the two parts that follow
  // it.
  header.payloadSize = static_cast<std::uint32_t>(part1.size() + part2.size());
  std::uint8_t head[kHeaderSize];
  EncodeHeader(header, head);
  // One gathered send keeps small messages in one segment; the rest goes out piece by piece.
  iovec parts[3] = {{head, sizeof head},
                    {const_cast<std::uint8_t *>(part1.data()), part1.size()},
                    {const_cast<std::uint8_t *>(part2.data()), part2.size()}};
  msghdr msg{};
  msg.msg_iov = parts;
  msg.msg_iovlen = 3;
  ssize_t n;
  do {
    n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  std::size_t done = static_cast<std::size_t>(n);
  // `done` counts sent bytes not yet matched to a part. If the header and 10 bytes of a 30-byte
  // part1 went out, the header is skipped, SendAll sends the other 20 bytes, and part2 then goes
  // whole.
  for (const iovec &part : parts) {
    if (done >= part.iov_len) {
      done -= part.iov_len;
      continue;
    }
    if (!SendAll(fd, static_cast<const std::uint8_t *>(part.iov_base) + done, part.iov_len - done))
      return false;
    done = 0;
  }
  return true;
}

bool ReceiveAll(int fd, void *data, std::size_t size) {
  auto *p = static_cast<std::uint8_t *>(data);
  while (size > 0) {
    ssize_t n = ::recv(fd, p, size, 0);
    // The peer closed before `size` bytes came; a partly filled buffer counts as failure too.
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The kernel gives the receiver its own duplicate, so the caller still owns `passFd` and must
// close it.
bool SendWithDescriptor(int fd, const Header &h, int passFd) {
  Header header = h;
  header.payloadSize = 0;
  std::uint8_t head[kHeaderSize];
  EncodeHeader(header, head);
  iovec part{head, sizeof head};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = &part;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr *c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &passFd, sizeof(int));
  ssize_t n;
  do {
    n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  // The descriptor left with the first bytes, so the remainder of the header goes as plain data;
  // attaching it again would deliver a second one.
  return SendAll(fd, head + n, sizeof head - static_cast<std::size_t>(n));
}

// On success the caller owns `*passed`, which is -1 when no descriptor came; on failure nothing is
// left for it to close.
bool ReceiveHeader(int fd, std::uint8_t *head, int *passed) {
  *passed = -1;
  std::size_t got = 0;
  while (got < kHeaderSize) {
    iovec part{head + got, kHeaderSize - got};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &part;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    // Every descriptor that came along is taken, so that none stays open by mistake.
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); n >= 0 && c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      // cmsg_len includes the control header, so that is taken off first: two 4-byte descriptors
      // leave 8 bytes, a count of 2.
      const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int passedFd;
        std::memcpy(&passedFd, CMSG_DATA(c) + i * sizeof(int), sizeof passedFd);
        if (*passed < 0) {
          *passed = passedFd;
        } else {
          ::close(passedFd);
        }
      }
    }
    if (n <= 0) {
      if (*passed >= 0) ::close(*passed);
      *passed = -1;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // The time left is worked out anew after a signal, so interruptions do not lengthen the wait.
    // Rounding up makes 0.4 ms a 1 ms poll instead of an early end; a past deadline becomes 0, a
    // single check without waiting.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 0x7FFFFFFF)));
    // A hang-up or socket error also wakes poll, so true means that a read will not block, not
    // that data is there.
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

std::shared_ptr<SharedBuffer> SharedBuffer::Create(std::size_t size, bool writable) {
  constexpr std::size_t kStep = 1u << 20;
  // Rounds up to whole MiB: 1 byte becomes 1 MiB. Zero stays zero, and a size so large that the
  // sum wraps also ends at zero, so the next check refuses both.
  size = (size + kStep - 1) / kStep * kStep;
  if (size == 0 || size > kMaxSharedBuffer) return nullptr;
  const int fd = ::memfd_create("zor-usb-reads", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return nullptr;
  void *p = MAP_FAILED;
  // The size must be set before the seals, which forbid changing it afterwards; F_SEAL_SEAL fixes
  // the set of seals itself.
  if (::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
      ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
    p = ::mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  return std::shared_ptr<SharedBuffer>(new SharedBuffer(fd, static_cast<std::uint8_t *>(p), size));
}

// Takes over `fd` whatever the outcome: it is closed on failure or when not to be kept. The
// mapping stays valid without it.
std::shared_ptr<SharedBuffer> SharedBuffer::Adopt(int fd, bool keepDescriptor) {
  struct stat st {};
  void *p = MAP_FAILED;
  const int seals = ::fcntl(fd, F_GET_SEALS);
  // The shrink seal is required because touching a mapped page beyond the end of a shortened file
  // raises SIGBUS.
  if (seals >= 0 && (seals & F_SEAL_SHRINK) != 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size > 0 && st.st_size <= static_cast<off_t>(kMaxSharedBuffer))
    p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED || !keepDescriptor) ::close(fd);
  if (p == MAP_FAILED) return nullptr;
  return std::shared_ptr<SharedBuffer>(new SharedBuffer(
      keepDescriptor ? fd : -1, static_cast<std::uint8_t *>(p), static_cast<std::size_t>(st.st_size)));
}

SharedBuffer::~SharedBuffer() {
  ::munmap(data_, size_);
  ReleaseDescriptor();
}

void SharedBuffer::ReleaseDescriptor() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting to -1 makes a second call, such as the destructor's, harmless.
  fd_ = -1;
}

std::optional<int> PeerOfOwnUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
    return std::nullopt;
  return static_cast<int>(peer.pid);
}

int Connect(const std::string &path) {
  sockaddr_un address{};
  // The path needs room for its closing null, so one that exactly fills sun_path is refused.
  if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  // A server run by another user is refused even though the connect succeeded.
  if (rc != 0 || !PeerOfOwnUser(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace plat::usb::wire
