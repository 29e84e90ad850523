// Blocking socket helpers of the simulator wire format.
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

#include "platform/usb_sim_wire.h"

namespace plat::usb::simwire {

// Moves whole messages over a stream socket, where a single call may handle only some of the
// bytes. A message goes out as one gathered send of header and payload parts, and the loop here
// finishes whatever that send left over. Receiving loops until the requested size has arrived.
// After a false result part of a message may already have passed, so the stream can be out of
// step.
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
  // Replaces whatever size the caller set, so the header matches the bytes that follow.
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
  // With parts of 10, 5 and 20 bytes and 12 sent, the first is skipped, the last 3 bytes of the
  // second go out, then the whole third.
  for (const iovec &part : parts) {
    if (done >= part.iov_len) {
      done -= part.iov_len;
      continue;
    }
    if (!SendAll(fd, static_cast<const std::uint8_t *>(part.iov_base) + done, part.iov_len - done)) return false;
    done = 0;
  }
  return true;
}

bool ReceiveAll(int fd, void *data, std::size_t size) {
  auto *p = static_cast<std::uint8_t *>(data);
  while (size > 0) {
    ssize_t n = ::recv(fd, p, size, 0);
    // The peer closed before all bytes came.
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

}  // namespace plat::usb::simwire
