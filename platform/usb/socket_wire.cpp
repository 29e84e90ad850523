// The board-socket wire format: request parsing and blocking socket helpers.
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

#include "platform/usb_port.h"
#include "platform/usb_socket_wire.h"

namespace plat::usb::wire {

bool ReadsOutput(std::uint32_t code) {
  return code == kIoctlBulkRead || code == kIoctlGetInterfaceInfo || code == kIoctlGetDeviceDescriptor;
}

std::optional<Request> ParseRequest(const Header &h, std::span<const std::uint8_t> payload) {
  Request r;
  r.id = h.id;
  r.code = h.a0;
  r.timeoutMs = h.a1;
  if (payload.size() < 8) return std::nullopt;
  const std::uint32_t inSize = GetU32(payload.data());
  if (inSize > kMaxRequestInput || payload.size() < 8 + std::size_t(inSize)) return std::nullopt;
  r.in.assign(payload.begin() + 4, payload.begin() + 4 + inSize);
  r.outSize = GetU32(payload.data() + 4 + inSize);
  if (r.outSize > kMaxPayload) return std::nullopt;
  const std::size_t rest = payload.size() - 8 - inSize;
  if (r.code == kIoctlBulkWrite) {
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

std::optional<int> PeerOfOwnUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
    return std::nullopt;
  return static_cast<int>(peer.pid);
}

int Connect(const std::string &path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || !PeerOfOwnUser(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace plat::usb::wire
