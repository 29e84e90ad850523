// The record, socket names and peer check of window messages between processes.
#include "message_wire.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace plat::wire {
namespace {

// Shifting, not copying memory, fixes the byte order whatever the host's: 0x0102 in 4 bytes
// becomes 02 01 00 00. Bits above `bytes` are dropped.
void PutLe(std::uint8_t *at, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t GetLe(const std::uint8_t *at, std::size_t bytes) {
  std::uint64_t value = 0;
  // Widened before the shift, since a byte would promote to int, too narrow for shifts of up to
  // 56.
  for (std::size_t i = 0; i < bytes; ++i) value |= std::uint64_t{at[i]} << (8 * i);
  return value;
}

// '%' and '~' must stay out of this set: SocketNameForTitle uses them as its escape and hash
// marks.
bool IsSafeNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

std::uint64_t Fnv1a64(const std::string &text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

constexpr std::string_view kNamePrefix = "window-";
constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

std::array<std::uint8_t, kRecordSize> Encode(const Record &record) {
  // The zero fill also sets bytes 4 to 7, the reserved field that Feed checks.
  std::array<std::uint8_t, kRecordSize> bytes{};
  PutLe(&bytes[0], record.msg, 4);
  PutLe(&bytes[8], record.wParam, 8);
  PutLe(&bytes[16], static_cast<std::uint64_t>(record.lParam), 8);
  return bytes;
}

// An incomplete record stays in `pending_` for the next call: 30 bytes yield one record and keep
// 6, and 18 more complete the second.
bool Decoder::Feed(const std::uint8_t *data, std::size_t size,
                   const std::function<void(const Record &)> &onRecord) {
  while (size > 0) {
    const std::size_t take = std::min(size, kRecordSize - filled_);
    std::copy_n(data, take, pending_.begin() + static_cast<std::ptrdiff_t>(filled_));
    filled_ += take;
    data += take;
    size -= take;
    if (filled_ < kRecordSize) break;
    filled_ = 0;
    // Records completed earlier in the same call have already reached `onRecord`.
    if (GetLe(&pending_[4], 4) != 0) return false;
    Record record;
    record.msg = static_cast<UINT>(GetLe(&pending_[0], 4));
    record.wParam = static_cast<WPARAM>(GetLe(&pending_[8], 8));
    record.lParam = static_cast<LPARAM>(GetLe(&pending_[16], 8));
    onRecord(record);
  }
  return true;
}

std::string SocketNameForTitle(const std::string &title, std::size_t maxLength) {
  // Every byte outside the safe set becomes %XX, so that no title can name a folder ("/", "..")
  // and two titles never share a name.
  std::string escaped;
  for (unsigned char c : title) {
    if (IsSafeNameChar(c)) {
      escaped += static_cast<char>(c);
    } else {
      escaped += '%';
      // High digit first, so '/' (0x2F) becomes "%2F".
      escaped += kHex[c >> 4];
      escaped += kHex[c & 0xF];
    }
  }
  std::string name = std::string(kNamePrefix) + escaped;
  if (name.size() <= maxLength) return name;

  // Too long for a socket address: a readable head, and a hash of the whole title after "~",
  // which no escaped name contains.
  std::string suffix = "~";
  const std::uint64_t hash = Fnv1a64(title);
  for (int shift = 60; shift >= 0; shift -= 4) suffix += kHex[(hash >> shift) & 0xF];
  // The prefix takes 7 bytes and the suffix 17, so a limit below 24 gives an empty name and 24
  // leaves no head.
  if (kNamePrefix.size() + suffix.size() > maxLength) return {};
  std::string head = escaped.substr(0, maxLength - kNamePrefix.size() - suffix.size());
  // A '%' among the last two characters has lost a digit: "ab%2" is cut to "ab", while "a%2F"
  // stays whole.
  if (const auto pos = head.find('%', head.size() >= 2 ? head.size() - 2 : 0); pos != std::string::npos) {
    head.resize(pos);  // no half escape
  }
  return std::string(kNamePrefix) + head + suffix;
}

std::size_t MaxSocketNameLength(const std::string &dir) {
  constexpr std::size_t kPathRoom = sizeof(sockaddr_un::sun_path) - 1;  // the terminating zero
  // The extra 1 is the slash. Comparing first keeps the unsigned subtraction from wrapping when
  // `dir` is too long.
  return dir.size() + 1 < kPathRoom ? kPathRoom - dir.size() - 1 : 0;
}

std::optional<uid_t> PeerUid(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
}

// An unreadable peer id counts as a different user. Both the accepting and the connecting side ask
// this before using a connection.
bool PeerIsSameUser(int fd) {
  const auto uid = PeerUid(fd);
  return uid && *uid == ::geteuid();
}

}  // namespace plat::wire
