// The socket side of window messages between processes: the record on the wire, its reader, the
// socket name of a title and the peer check. Plain POSIX, no Qt, so that it can be fuzzed alone.
#pragma once
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/win_types.h"

namespace plat::wire {

// One posted message: u32 msg, u32 reserved (0), u64 wParam, i64 lParam, little-endian.
inline constexpr std::size_t kRecordSize = 24;

struct Record {
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool operator==(const Record &) const = default;
};

std::array<std::uint8_t, kRecordSize> Encode(const Record &record);

// Cuts a byte stream into records, however the stream was split into reads.
class Decoder {
public:
  // Calls `onRecord` for every record the bytes complete. False on a record whose reserved field
  // is not zero: the peer does not speak this protocol, and nothing it sends afterwards can be
  // trusted to be aligned, so the connection is to be dropped.
  bool Feed(const std::uint8_t *data, std::size_t size, const std::function<void(const Record &)> &onRecord);

private:
  std::array<std::uint8_t, kRecordSize> pending_{};
  std::size_t filled_ = 0;
};

// The file name of the socket of a window titled `title`, at most `maxLength` bytes long: always
// one plain path component of safe characters, different for different titles. Empty when even
// the shortest form does not fit.
std::string SocketNameForTitle(const std::string &title, std::size_t maxLength);

// The longest socket file name that fits beside `dir` in a socket address.
std::size_t MaxSocketNameLength(const std::string &dir);

// The effective user id of the process at the other end of a connected local socket.
std::optional<uid_t> PeerUid(int fd);

// Whether messages from the peer of `fd` are accepted: only from our own user.
bool PeerIsSameUser(int fd);

}  // namespace plat::wire
