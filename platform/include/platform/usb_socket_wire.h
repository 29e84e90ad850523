// Wire format between the USB port and the programs that serve boards over per-user Unix sockets:
// zorsim (simulated boards, one socket per board in the discovery folder) and zorusbd (the broker
// that shares real boards, one socket for all of them in the user's runtime folder).
//
// Sockets are mode 0600 in a 0700 folder; one connection per open handle. Every message is a
// 24-byte little-endian header followed by `payloadSize` bytes. Servers answer only peers of their
// own user, and clients talk only to servers of their own user.
//
//   client -> server                                  server -> client
//   kDescribe payload: the device path to open        kDescribeReply  a0 error (0: the board is
//             (zorusbd), or nothing (zorsim)                  there), payload DescribeReply + id
//   kRequest  a0 code, a1 time-out ms,                kReply  a0 error, a1 transferred,
//             payload u32 inSize, in bytes,                   payload: the output bytes of a read
//             u32 outSize, the output bytes (writes)          request (info, descriptor, bulk read)
//   kAbort    id = the request to end (CancelIoEx)    (the request's own kReply, error 995)
//   kControl  payload: a text command                 kControlReply  a0 error, payload: text
//   kShareBuffer  a0 slot: passes a sealed memory file (SCM_RIGHTS) for the reads that follow
//   kSharedRequest  as kRequest, and after outSize      kReply  a1 transferred, no payload: the
//             u32 slot, u32 offset: a read's output goes      bytes are in the shared buffer
//             into the slot's buffer at the offset
//
// Large reads (frames, recordings) take a shared buffer: the server's board reads straight into
// memory that the client maps, instead of the bytes being copied into the socket and out again.
// Slot kScratchSlot is a buffer the client copies out of; slot kTransferSlot is the client's own
// transfer memory (AllocateTransferMemory), which the read fills in place. A server without a
// buffer that fits answers a kSharedRequest as a kRequest.
//
// The server applies the time-out itself; the client waits a little longer before it gives up,
// so a frozen server still gives kErrorSemTimeout, and discards replies to ids it gave up on.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plat::usb::wire {

inline constexpr std::uint32_t kMagic = 0x4D49535A;  // "ZSIM"
inline constexpr std::uint32_t kProtocolVersion = 2;
inline constexpr std::size_t kHeaderSize = 24;
// Largest payload either side accepts: a bulk read of the largest transfer plus the framing.
inline constexpr std::uint32_t kMaxPayload = 64u << 20;
// Largest input buffer of a request (the pipe index and little else).
inline constexpr std::uint32_t kMaxRequestInput = 64;
// Longest device path a describe may name.
inline constexpr std::uint32_t kMaxSelector = 512;
// Extra time the client grants the server beyond a request's own time-out.
inline constexpr std::uint32_t kClientSlackMs = 1000;
inline constexpr const char *kSocketSuffix = ".sock";

enum class Type : std::uint32_t {
  kDescribe = 1,
  kDescribeReply = 2,
  kRequest = 3,
  kReply = 4,
  kAbort = 5,
  kControl = 6,
  kControlReply = 7,
  kShareBuffer = 8,
  kSharedRequest = 9,
};

// Reads of this size and more go through a shared buffer.
inline constexpr std::uint32_t kSharedReadMin = 256u << 10;
inline constexpr std::uint32_t kScratchSlot = 0;
inline constexpr std::uint32_t kTransferSlot = 1;
inline constexpr std::uint32_t kSlots = 2;
// Largest shared buffer a server maps.
inline constexpr std::size_t kMaxSharedBuffer = std::size_t{1} << 30;

struct Header {
  std::uint32_t magic = kMagic;
  Type type = Type::kDescribe;
  std::uint32_t id = 0;
  std::uint32_t a0 = 0;
  std::uint32_t a1 = 0;
  std::uint32_t payloadSize = 0;
};

// Fixed part of kDescribeReply; the device-instance identifier text follows it.
struct DescribeReply {
  std::uint32_t protocolVersion = kProtocolVersion;
  std::uint32_t plugged = 0;         // 0 while the board is unplugged: not listed, cannot be opened
  std::uint32_t interfaceClass = 1;  // 1 first class, 2 second class
  std::uint32_t vendorId = 0;
  std::uint32_t productId = 0;
  std::uint32_t speed = 0;  // plat::usb::Speed of the board's attachment
};
inline constexpr std::size_t kDescribeReplySize = 24;

// A driver request as the client sent it.
struct Request {
  std::uint32_t id = 0;
  std::uint32_t code = 0;
  std::uint32_t timeoutMs = 0;
  std::vector<std::uint8_t> in;
  std::uint32_t outSize = 0;
  std::vector<std::uint8_t> data;  // the bytes of a bulk write
  bool shared = false;             // a kSharedRequest: the output goes into
  std::uint32_t slot = 0;          // this slot's buffer
  std::uint32_t offset = 0;        // at this offset
};

inline void PutU32(std::uint8_t *p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline std::uint32_t GetU32(const std::uint8_t *p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

inline void EncodeHeader(const Header &h, std::uint8_t *out) {
  PutU32(out, h.magic);
  PutU32(out + 4, static_cast<std::uint32_t>(h.type));
  PutU32(out + 8, h.id);
  PutU32(out + 12, h.a0);
  PutU32(out + 16, h.a1);
  PutU32(out + 20, h.payloadSize);
}
// False for a header that is not ours or announces more than kMaxPayload.
inline bool DecodeHeader(const std::uint8_t *in, Header *h) {
  h->magic = GetU32(in);
  h->type = static_cast<Type>(GetU32(in + 4));
  h->id = GetU32(in + 8);
  h->a0 = GetU32(in + 12);
  h->a1 = GetU32(in + 16);
  h->payloadSize = GetU32(in + 20);
  return h->magic == kMagic && h->payloadSize <= kMaxPayload;
}

// True for the requests whose reply carries output bytes.
bool ReadsOutput(std::uint32_t code);

// The request of a kRequest message; nothing when the payload breaks the format (sizes that do not
// add up, an input above kMaxRequestInput, data on a request that sends none).
std::optional<Request> ParseRequest(const Header &h, std::span<const std::uint8_t> payload);

// Blocking helpers on a connected stream socket (EINTR retried, SIGPIPE suppressed).
// False when the peer is gone or the socket failed.
bool SendAll(int fd, const void *data, std::size_t size);
bool SendMessage(int fd, const Header &h, std::span<const std::uint8_t> payload);
bool SendMessage(int fd, const Header &h, std::span<const std::uint8_t> part1,
                 std::span<const std::uint8_t> part2);
bool ReceiveAll(int fd, void *data, std::size_t size);
// Sends a header without payload together with descriptor `passFd`.
bool SendWithDescriptor(int fd, const Header &h, int passFd);
// Receives a header's bytes; `passed` gets a descriptor the peer sent with them (else -1); the
// caller owns it.
bool ReceiveHeader(int fd, std::uint8_t *head, int *passed);
// Waits until `fd` is readable (or its peer hung up) or `deadline` passed; a signal that interrupts
// the wait (a profiler's or a fuzzer's alarm) does not end it. False at the deadline or on an error.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline);

// Memory shared by a client and a server for large reads: a memory file sealed against shrinking,
// so that neither side's mapping can lose its pages under it.
class SharedBuffer {
public:
  // The client's side: a new buffer of at least `size` bytes (rounded up to whole MiB), mapped for
  // reading, or for reading and writing.
  static std::shared_ptr<SharedBuffer> Create(std::size_t size, bool writable = false);
  // The server's side: maps a descriptor the client passed, and takes it (closed at once unless
  // `keepDescriptor`). Nothing when it is not a sealed memory file of an acceptable size.
  static std::shared_ptr<SharedBuffer> Adopt(int fd, bool keepDescriptor = false);
  ~SharedBuffer();
  SharedBuffer(const SharedBuffer &) = delete;
  SharedBuffer &operator=(const SharedBuffer &) = delete;

  std::uint8_t *data() const { return data_; }
  std::size_t size() const { return size_; }
  // The memory file (the client's, until it sent it); -1 after ReleaseDescriptor.
  int descriptor() const { return fd_; }
  void ReleaseDescriptor();

private:
  SharedBuffer(int fd, std::uint8_t *data, std::size_t size) : fd_(fd), data_(data), size_(size) {}
  int fd_;
  std::uint8_t *data_;
  std::size_t size_;
};

// The process at the other end of a Unix socket when it runs as this user, otherwise nothing.
std::optional<int> PeerOfOwnUser(int fd);
// A stream connection to the socket at `path` served by a process of this user; -1 when nobody
// answers there (or somebody else's process does). A connect that a signal interrupts is made again.
int Connect(const std::string &path);

}  // namespace plat::usb::wire
