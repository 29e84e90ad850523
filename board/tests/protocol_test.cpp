// Register-bridge encoding, reply checks, identifier parsing and status arithmetic.
#include "protocol.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace zorusb::protocol {
namespace {

TEST(InstanceId, VendorAndProductFollowTheFirstMarkers) {
  struct Case {
    const char *id;
    std::uint32_t vendor, product;
  };
  // The two halves are parsed apart: a marker that is absent or has no hex digits gives 0 for its
  // own half and leaves the other alone.
  const Case cases[] = {
      {"USB\\VID_2FA3&PID_0130\\0001", 0x2FA3, 0x0130},
      {"USB\\VID_04b4&PID_a112\\x", 0x04B4, 0xA112},        // lower-case hex
      {"USB\\PID_0100&VID_2FA3", 0x2FA3, 0x0100},           // order does not matter
      {"USB\\VID_2FA3&PID_0100&VID_04B4", 0x2FA3, 0x0100},  // the first marker counts
      {"USB\\VID_&PID_0100", 0, 0x0100},                    // no digits
      {"USB\\ROOT_HUB", 0, 0},                              // no markers
      {"", 0, 0},
  };
  for (const Case &c : cases) {
    const VendorProduct id = ParseInstanceId(c.id);
    EXPECT_EQ(id.vendor, c.vendor) << c.id;
    EXPECT_EQ(id.product, c.product) << c.id;
  }
}

TEST(InstanceId, OnlyTheFirst260CharactersCount) {
  // The marker fills indexes 255 to 258, so index 259, the last one that counts, holds the digit
  // 2. A cut number is still returned as far as it goes.
  std::string id(255, 'x');
  id += "VID_2FA3&PID_0100";  // the vendor starts inside the limit, the product outside
  const VendorProduct parsed = ParseInstanceId(id);
  EXPECT_EQ(parsed.vendor, 0x2u);  // "VID_" ends at 259: one digit is left
  EXPECT_EQ(parsed.product, 0u);
}

TEST(InstanceId, AcceptedPairs) {
  struct Case {
    std::uint32_t vendor, product;
    bool accepted;
  };
  // Vendor and product must match as a pair, so 0xA112 counts only with 0x04B4. The comparison
  // uses all 32 bits: 0x12FA3 is refused although its low half is 0x2FA3.
  const Case cases[] = {
      {0x04B4, 0xA112, true},  {0x2FA3, 0x0100, true},   {0x2FA3, 0x0110, true},  {0x2FA3, 0x0130, true},
      {0x2FA3, 0x0420, true},  {0x2FA3, 0x02A0, true},   {0x04B4, 0x0130, false}, {0x2FA3, 0xA112, false},
      {0x2FA3, 0x0120, false}, {0x12FA3, 0x0100, false}, {0, 0, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(IsAcceptedBoard({c.vendor, c.product}), c.accepted) << std::hex << c.vendor << ":" << c.product;
  }
}

TEST(Command, WriteAndReadHeaders) {
  const std::uint32_t payload[] = {0xAABBCCDD, 2};
  const std::vector<std::uint8_t> bytes = EncodeCommand(WriteCommand(0x48001000, 7, 2), payload);
  // Five header words and two payload words make 7 * 4 = 28 bytes.
  ASSERT_EQ(bytes.size(), 28u);
  // The tag 7 is the fourth word, at byte 12, and the low part of the second word is the payload's
  // length in bytes, 8 for two words.
  const std::uint32_t expected[] = {0x40010000, 0x10000008, 0x48001000, 7, 0x20000000, 0xAABBCCDD, 2};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(LoadLe32(&bytes[4 * i]), expected[i]) << i;
  EXPECT_EQ(bytes[20], 0xDD);  // little-endian on the wire

  const Command read = ReadCommand(0x10000040, 9, 1);
  EXPECT_EQ(read.w0, 0x40000000u);
  EXPECT_EQ(read.w1, 0x10000004u);
  EXPECT_EQ(read.w4, 0x20000100u);
  // A read carries no payload, so only the five header words are sent.
  EXPECT_EQ(EncodeCommand(read, {}).size(), 20u);
}

// A reply repeats the header of its read, tag included, with the values behind it in little-endian
// order; that is why the read encoder can build it.
std::vector<std::uint8_t> Reply(std::uint32_t tag, std::initializer_list<std::uint32_t> values) {
  std::vector<std::uint8_t> bytes =
      EncodeCommand(ReadCommand(0x100, tag, static_cast<unsigned>(values.size())), {});
  for (std::uint32_t v : values) {
    bytes.resize(bytes.size() + 4);
    StoreLe32(&bytes[bytes.size() - 4], v);
  }
  return bytes;
}

TEST(Reply, MatchesOnlyItsTagWithAllWords) {
  const std::vector<std::uint8_t> reply = Reply(5, {11, 22});
  EXPECT_TRUE(ReplyMatches(reply, 5, 2));
  EXPECT_FALSE(ReplyMatches(reply, 4, 2));  // stale
  EXPECT_FALSE(ReplyMatches(reply, 5, 3));  // too short for three words
  // Twelve bytes end just before the tag, so there is nothing to compare, and even a request for
  // zero words must not match.
  EXPECT_FALSE(ReplyMatches(std::span(reply).first(12), 5, 0));

  std::uint32_t values[3] = {0, 0, 99};
  // Three words are asked for but the reply holds two, so the third keeps its 99. Callers who need
  // all of them have to check with ReplyMatches first.
  CopyReplyValues(reply, 3, values);  // a short reply fills what it has and no more
  EXPECT_EQ(values[0], 11u);
  EXPECT_EQ(values[1], 22u);
  EXPECT_EQ(values[2], 99u);
}

// The entry count stands at byte 16 and the entries follow from byte 24, 24 bytes each, so at most
// 41 fit into the 1024. Within an entry the packet size is at 0, the endpoint at 2 and the
// transfer size at 16.
std::array<std::uint8_t, 1024> InterfaceInfo(std::initializer_list<std::array<std::uint32_t, 3>> pipes) {
  std::array<std::uint8_t, 1024> info{};
  StoreLe32(&info[16], static_cast<std::uint32_t>(pipes.size()));
  std::size_t at = 24;
  for (const auto &p : pipes) {  // {max packet, endpoint, max transfer}
    info[at] = static_cast<std::uint8_t>(p[0]);
    info[at + 1] = static_cast<std::uint8_t>(p[0] >> 8);
    info[at + 2] = static_cast<std::uint8_t>(p[1]);
    StoreLe32(&info[at + 16], p[2]);
    at += 24;
  }
  return info;
}

TEST(Pipes, LastEntryOfAnEndpointCounts) {
  // Entries 1 and 2 both name endpoint 0x81; index 2 with its larger sizes has to win.
  const auto info = InterfaceInfo({{512, 0x01, 0x10000}, {512, 0x81, 0x20000}, {1024, 0x81, 0x40000}});
  const auto reply = FindPipeEntry(info, 0x81);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->index, 2u);
  EXPECT_EQ(reply->maxPacketSize, 1024);
  EXPECT_EQ(reply->maxTransferSize, 0x40000u);
  EXPECT_FALSE(FindPipeEntry(info, 0x82).has_value());
}

TEST(Pipes, CountBeyondTheBufferIsCut) {
  auto info = InterfaceInfo({{512, 0x82, 0x10000}});
  // The count comes from the device side and may claim more than was delivered, so the search has
  // to stop at the end of the buffer.
  StoreLe32(&info[16], 0xFFFFFFFF);
  EXPECT_TRUE(FindPipeEntry(info, 0x82).has_value());
  // Entry 0 takes bytes 24 to 47, so with 30 bytes its endpoint can be seen but the entry is not
  // whole and must not be used.
  EXPECT_FALSE(FindPipeEntry(std::span(info).first(30), 0x82).has_value());  // entry 0 is cut off
}

TEST(Identity, BoardKindClassAndModel) {
  struct Case {
    char first, second;
    std::uint8_t kind;
    std::uint32_t boardClass, model;
  };
  // The order of the two letters matters: K then G is a known board, G then K is not. Unknown
  // pairs give 0 for kind, class and model alike.
  const Case cases[] = {{'K', 'G', 1, 2, 9}, {'D', 'G', 1, 2, 9}, {'U', 'G', 2, 1, 6},
                        {'U', 'H', 0, 0, 0}, {'G', 'K', 0, 0, 0}, {0, 0, 0, 0, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(BoardKindFromId(c.first, c.second), c.kind) << c.first << c.second;
    EXPECT_EQ(BoardClassFromId(c.first, c.second), c.boardClass) << c.first << c.second;
    EXPECT_EQ(BoardModelFromClass(BoardClassFromId(c.first, c.second)), c.model);
  }
}

TEST(Status, BcdRateClockAndDivider) {
  // Each half byte is one decimal digit and the first argument holds the upper two: 0x01 and 0x23
  // give 123.
  EXPECT_EQ(BcdToDecimal(0x01, 0x23), 123u);
  EXPECT_EQ(BcdToDecimal(0x99, 0x99), 9999u);
  // A period of 0 gives a rate of 0 instead of a division by zero.
  EXPECT_EQ(RateFromPeriod(0), 0u);
  // 100000000 / 33333 is about 3000.03, and the fraction is dropped.
  EXPECT_EQ(RateFromPeriod(33333), 3000u) << "microseconds in, frames per second times 100 out";
  EXPECT_EQ(FramesPerSecondFromPeriod(0), 0u);
  EXPECT_EQ(FramesPerSecondFromPeriod(33333), 30u);
  EXPECT_EQ(FramesPerSecondFromPeriod(66667), 15u) << "rounded, not cut to 14";
  EXPECT_EQ(FramesPerSecondFromPeriod(16667), 60u);
  // Only the low two bits count, and the class falls as they rise: 1 gives 2, 2 gives 1 and 3
  // gives 0.
  EXPECT_EQ(ClockClassFromConfig(0xFD), 2u);  // bits 0-1 = 1
  EXPECT_EQ(ClockClassFromConfig(0x02), 1u);
  EXPECT_EQ(ClockClassFromConfig(0x03), 0u);
  // Rows are the clock class and columns the flag. Each class doubles the divider of the one
  // before, 92 to 184 to 368.
  const std::uint32_t dividers[3][2] = {{92, 117}, {184, 234}, {368, 468}};
  for (std::uint32_t c = 0; c < 3; ++c) {
    EXPECT_EQ(I2cDividerFor(c, false), dividers[c][0]);
    EXPECT_EQ(I2cDividerFor(c, true), dividers[c][1]);
  }
}

TEST(Status, IdleWidthScaling) {
  struct Case {
    std::uint32_t mode;
    bool wide, mipi;
    std::uint32_t dataType;
    std::uint32_t expected;  // for a receiver width of 640
  };
  const Case cases[] = {
      {3, true, false, 0, 640},      // wide, m = 3: as read
      {3, true, true, 0, 640},       //
      {2, true, false, 0, 640},      // wide, m = 2: as read ...
      {6, true, true, 0, 1280},      // ... doubled on a MIPI board (bit 2 of the mode is not m)
      {1, false, false, 0, 640},     // m = 1, parallel: as read
      {1, true, true, 0x2F, 640},    // m = 1 on MIPI: RAW20 as read
      {1, false, true, 0x2A, 2560},  // RAW8 four times
      {1, false, true, 0x2B, 1280},  // others doubled
      {3, false, false, 0, 160},     // m = 3: divided by 4
      {3, false, true, 0, 320},      // doubled first on MIPI
      {0, false, false, 0, 320},     // m = 0 or 2: halved
      {2, false, false, 0, 320},     //
      {2, false, true, 0, 640},      //
      {0, true, false, 0, 320},      // wide but m = 0 falls through to halving
  };
  for (const Case &c : cases) {
    EXPECT_EQ(
        ScaleIdleWidth(640, {.mode = c.mode, .wide = c.wide, .mipi = c.mipi, .mipiDataType = c.dataType}),
        c.expected)
        << "mode " << c.mode << " wide " << c.wide << " mipi " << c.mipi << " type " << c.dataType;
  }
  // The pixel count undoes the width scaling of the narrow bus by mode: 320 * 480 * 2, 160 * 480 *
  // 4 and 640 * 480 * 1 are all 307200. Mode 5 counts as 1 because only its low two bits matter.
  EXPECT_EQ(IdlePixelCount(320, 480, 2), 307200u);
  EXPECT_EQ(IdlePixelCount(160, 480, 3), 307200u);
  EXPECT_EQ(IdlePixelCount(640, 480, 5), 307200u);
}

TEST(BlockHeader, SwapsOnlyTheNamedWords) {
  std::uint32_t words[4] = {0x01020304, 0x11223344, 0xAABBCCDD, 7};
  // The bytes of words 1 and 2 are reversed in place. The words on either side are checked as
  // well, so a range reaching one too far would show.
  SwapWords(words, 1, 2);
  EXPECT_EQ(words[0], 0x01020304u);
  EXPECT_EQ(words[1], 0x44332211u);
  EXPECT_EQ(words[2], 0xDDCCBBAAu);
  EXPECT_EQ(words[3], 7u);
}

}  // namespace
}  // namespace zorusb::protocol
