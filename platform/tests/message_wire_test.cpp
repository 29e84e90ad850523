// The record of window messages between processes, and the socket names of titles.
#include "message_wire.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <vector>

namespace {

using plat::wire::Decoder;
using plat::wire::Record;

// Passes the stream to a single decoder in pieces, so bytes of an unfinished record have to be
// kept between calls of Feed. It stops at the first refused piece and returns the records seen
// until then. `chunk` must not be zero, or the loop would never advance.
std::vector<Record> DecodeInChunks(const std::vector<std::uint8_t> &stream, std::size_t chunk, bool *ok) {
  Decoder decoder;
  std::vector<Record> records;
  *ok = true;
  for (std::size_t at = 0; at < stream.size() && *ok; at += chunk) {
    // The last piece may be short: the 96 bytes of four records in chunks of 25 are fed as 25, 25,
    // 25 and 21.
    const std::size_t n = std::min(chunk, stream.size() - at);
    *ok = decoder.Feed(stream.data() + at, n, [&](const Record &r) { records.push_back(r); });
  }
  return records;
}

TEST(MessageWire, RecordsSurviveAnySplitOfTheStream) {
  const std::vector<Record> sent = {
      {0x47C, 0, 0},
      {0xFFFFFFFFu, ~WPARAM{0}, INTPTR_MIN},
      {0x400, 123456789012345ull, -1},
      {0x482, 7, INTPTR_MAX},
  };
  std::vector<std::uint8_t> stream;
  for (const auto &r : sent) {
    const auto bytes = plat::wire::Encode(r);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  }
  // A record takes 24 bytes. Chunks of 23 and 25 shift the cut through the records, 24 never cuts
  // one, and 1000 hands over the whole stream in one call.
  for (std::size_t chunk : {1u, 5u, 23u, 24u, 25u, 1000u}) {
    bool ok = false;
    EXPECT_EQ(DecodeInChunks(stream, chunk, &ok), sent) << "chunks of " << chunk;
    EXPECT_TRUE(ok);
  }
}

TEST(MessageWire, LayoutIsLittleEndianWithAZeroReservedField) {
  // Bytes that differ from each other make a swapped order visible, and -2 shows the sign carried
  // through all eight bytes, with FE first.
  const auto bytes = plat::wire::Encode({0x0000047C, 0x0102030405060708ull, -2});
  const std::vector<std::uint8_t> expected = {0x7C, 0x04, 0,    0,    0,    0,    0,    0,  // msg, reserved
                                              0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,   // wParam
                                              0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // lParam
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
}

TEST(MessageWire, StreamOutOfStepIsRefused) {
  auto stream = plat::wire::Encode({0x400, 1, 2});
  // Bytes 4 to 7 are the reserved field. A nonzero byte there is how the decoder notices that it
  // is not at the start of a record.
  stream[5] = 1;  // reserved field
  bool ok = true;
  const auto records = DecodeInChunks({stream.begin(), stream.end()}, 24, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(records.empty());
}

TEST(MessageWire, PartialRecordWaitsForTheRest) {
  const auto bytes = plat::wire::Encode({0x401, 2, 3});
  Decoder decoder;
  int seen = 0;
  EXPECT_TRUE(decoder.Feed(bytes.data(), 23, [&](const Record &) { ++seen; }));
  EXPECT_EQ(seen, 0);
  EXPECT_TRUE(decoder.Feed(bytes.data() + 23, 1, [&](const Record &) { ++seen; }));
  EXPECT_EQ(seen, 1);
}

struct NameCase {
  const char *title;
  const char *name;
};

TEST(SocketName, SafeCharactersStayAndOthersAreEscaped) {
  // Escaping works on bytes, so one character of three UTF-8 bytes becomes three escapes. The
  // tilde is escaped although it is harmless in a file name, because shortened names carry a bare
  // one and must stay distinguishable.
  const NameCase cases[] = {
      {"ZORView", "window-ZORView"},
      {"a.b_c-D9", "window-a.b_c-D9"},
      {"..", "window-.."},
      {"../../etc/passwd", "window-..%2F..%2Fetc%2Fpasswd"},
      {"two words", "window-two%20words"},
      {"100%", "window-100%25"},
      {"~x", "window-%7Ex"},
      {"\xE6\x83\x85", "window-%E6%83%85"},
  };
  for (const auto &c : cases) EXPECT_EQ(plat::wire::SocketNameForTitle(c.title, 100), c.name) << c.title;
}

TEST(SocketName, LongTitlesAreShortenedAndStayApart) {
  constexpr std::size_t kRoom = 62;  // leaves the escapes of 300 slashes cut in the middle
  const std::string base(200, 'x');
  std::set<std::string> names;
  // The first four titles share 200 characters, far more than fit, so the readable head cannot
  // tell them apart and the rest of the name has to.
  for (const std::string &title : {base + "1", base + "2", base + "/", base + "%2F", std::string(300, '/')}) {
    const std::string name = plat::wire::SocketNameForTitle(title, kRoom);
    EXPECT_LE(name.size(), kRoom) << name;
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_NE(name.find('~'), std::string::npos) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 5u);
  // The readable head is never cut inside an escape.
  const std::string slashes = plat::wire::SocketNameForTitle(std::string(300, '/'), kRoom);
  // Each slash becomes the three characters %2F, so what follows the prefix in the head must be a
  // multiple of three long.
  const std::string head = slashes.substr(0, slashes.find('~'));
  EXPECT_EQ((head.size() - std::string("window-").size()) % 3, 0u) << slashes;
}

TEST(SocketName, NoRoomGivesNoName) {
  EXPECT_EQ(plat::wire::SocketNameForTitle(std::string(100, 'x'), 20), "");
  // A folder longer than the limit must give zero; a plain unsigned subtraction would wrap around
  // to a huge length.
  EXPECT_EQ(plat::wire::MaxSocketNameLength(std::string(200, 'd')), 0u);
  // A Linux socket address holds 108 bytes, 107 without the closing zero. The folder takes 18 and
  // the slash after it one more, which leaves 88.
  EXPECT_EQ(plat::wire::MaxSocketNameLength("/run/user/1000/zor"), 107u - 19u);
}

TEST(PeerCheck, OwnUserIsAccepted) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // Both ends of a socket pair belong to this process, so the peer's user is our own effective
  // one.
  EXPECT_EQ(plat::wire::PeerUid(fds[0]), ::geteuid());
  EXPECT_TRUE(plat::wire::PeerIsSameUser(fds[0]));
  ::close(fds[0]);
  ::close(fds[1]);
  // When the peer cannot be determined, as with an invalid descriptor, the answer must be no.
  EXPECT_FALSE(plat::wire::PeerIsSameUser(-1));
}

}  // namespace
