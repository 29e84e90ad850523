// Tests of the board side of the register-bridge protocol: reassembly, resynchronisation, replies.
#include "zorsim/bridge.h"

#include <gtest/gtest.h>

namespace zorsim {
namespace {

// Checks the command parser and the header and reply encoding of the register bridge. Most tests
// build a byte stream with the encoders, feed it whole or in pieces to a Collected, and look at
// three results: the commands that came out, the lengths of the skipped runs, and the bytes the
// parser still holds. The header test bypasses the parser and gives the decoder hand-made words.
struct Collected {
  std::vector<BridgeCommand> commands;
  std::vector<std::size_t> skipped;
  CommandParser parser;
  void Feed(std::span<const std::uint8_t> bytes) {
    // Of skipped bytes just the length is kept, one entry per callback, so a test can tell two
    // separate runs from one long one.
    parser.Feed(
        bytes, [&](const BridgeCommand &c) { commands.push_back(c); },
        [&](std::span<const std::uint8_t> bytes) { skipped.push_back(bytes.size()); });
  }
};

TEST(Bridge, ReassemblesCommandsHoweverTheyAreSplit) {
  const std::uint32_t payload[] = {1, 2, 3};
  std::vector<std::uint8_t> stream = EncodeBridgeWrite(0x10000000, 7, payload);
  const std::vector<std::uint8_t> read = EncodeBridgeRead(0x08000000, 9, 4);
  stream.insert(stream.end(), read.begin(), read.end());
  // The write takes 20 header bytes and 12 of payload, the read 20, so the stream has 52 bytes.
  // Chunk 20 ends exactly at the first header, while 21 cuts into the payload and later into the
  // second header.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{20}, std::size_t{21}, stream.size()}) {
    // A new parser for each chunk size, so no leftover bytes carry over from the previous round.
    Collected c;
    for (std::size_t at = 0; at < stream.size(); at += chunk)
      c.Feed(std::span<const std::uint8_t>(stream).subspan(at, std::min(chunk, stream.size() - at)));
    ASSERT_EQ(c.commands.size(), 2u) << "chunk " << chunk;
    EXPECT_TRUE(c.commands[0].write);
    EXPECT_EQ(c.commands[0].address, 0x10000000u);
    EXPECT_EQ(c.commands[0].tag, 7u);
    EXPECT_EQ(c.commands[0].values, std::vector<std::uint32_t>({1, 2, 3}));
    EXPECT_FALSE(c.commands[1].write);
    EXPECT_EQ(c.commands[1].count, 4u);
    EXPECT_EQ(c.commands[1].tag, 9u);
    EXPECT_TRUE(c.skipped.empty());
    EXPECT_EQ(c.parser.Pending(), 0u);
  }
}

TEST(Bridge, WaitsForThePayloadOfAnIncompleteWrite) {
  const std::uint32_t payload[] = {0xAABBCCDD, 0x11223344};
  const std::vector<std::uint8_t> stream = EncodeBridgeWrite(0x48001000, 1, payload);
  Collected c;
  // 24 bytes are the header and the first of two payload words. The header alone must not release
  // the command, and all 24 bytes stay pending.
  c.Feed(std::span<const std::uint8_t>(stream).first(24));
  EXPECT_TRUE(c.commands.empty());
  EXPECT_EQ(c.parser.Pending(), 24u);
  c.Feed(std::span<const std::uint8_t>(stream).subspan(24));
  ASSERT_EQ(c.commands.size(), 1u);
  EXPECT_EQ(c.commands[0].values[1], 0x11223344u);
}

TEST(Bridge, SkipsGarbageAtAnyAlignmentAndFindsTheNextCommand) {
  // The torn first half of a command (a short write), then whole commands.
  const std::vector<std::uint8_t> torn = EncodeBridgeRead(0x08000000, 4, 1);
  // Half of a 20-byte command. The parser has to drop exactly these ten bytes and then the three
  // stray ones later, neither of them a whole number of words, so it must search byte by byte.
  std::vector<std::uint8_t> stream(torn.begin(), torn.begin() + 10);
  const std::vector<std::uint8_t> read = EncodeBridgeRead(0x08000000, 5, 1);
  stream.insert(stream.end(), read.begin(), read.end());
  stream.insert(stream.end(), {0xEF, 0xBE, 0xAD});
  stream.insert(stream.end(), read.begin(), read.end());
  Collected c;
  c.Feed(stream);
  EXPECT_EQ(c.skipped, std::vector<std::size_t>({10, 3}));
  ASSERT_EQ(c.commands.size(), 2u);
  EXPECT_EQ(c.commands[0].tag, 5u);
  EXPECT_EQ(c.parser.Pending(), 0u);
}

TEST(Bridge, GarbageShorterThanAHeaderWaitsForMoreBytes) {
  Collected c;
  const std::uint8_t noise[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  c.Feed(noise);
  // A header needs 20 bytes, so 21 bytes offer two starting points, at 0 and 1. Both fail and are
  // dropped, which leaves 19.
  EXPECT_EQ(c.skipped, std::vector<std::size_t>({2}));
  EXPECT_EQ(c.parser.Pending(), 19u);  // could still be the start of a header
}

TEST(Bridge, RejectsHeadersThatDoNotAddUp) {
  struct Case {
    std::uint32_t words[5];
    bool valid;
  };
  // The second word is 0x10000000 plus four times the register count, so 0x10000004 means one
  // register. The valid range is 1 to kBridgeMaxWords, and the cases sit on both of its edges.
  const Case cases[] = {
      {{kBridgeWrite, 0x10000004, 0, 0, kBridgeWriteTail}, true},
      {{kBridgeRead, 0x10000000 + 4 * kBridgeMaxWords, 0, 0, kBridgeReadTail}, true},
      {{kBridgeWrite, 0x10000004, 0, 0, kBridgeReadTail}, false},   // tail of the other kind
      {{kBridgeRead, 0x10000000, 0, 0, kBridgeReadTail}, false},     // no register
      {{kBridgeRead, 0x10000006, 0, 0, kBridgeReadTail}, false},     // not whole words
      {{kBridgeRead, 0x0FFFFFFC, 0, 0, kBridgeReadTail}, false},     // below the base
      {{kBridgeRead, 0x10000000 + 4 * kBridgeMaxWords + 4, 0, 0, kBridgeReadTail}, false},
      {{0x40020000, 0x10000004, 0, 0, kBridgeWriteTail}, false},
  };
  for (const Case &c : cases) {
    bool write = false;
    std::uint32_t count = 0;
    // The message prints the first two words in hex, since the loop gives no other sign of which
    // case failed.
    EXPECT_EQ(DecodeBridgeHeader(c.words, &write, &count), c.valid) << std::hex << c.words[0] << " " << c.words[1];
  }
}

TEST(Bridge, ReplyEchoesTheHeaderWithTheTag) {
  BridgeCommand read;
  // The four bytes of the tag all differ, so finding 0x78 first in the reply also proves the byte
  // order.
  const std::vector<std::uint8_t> bytes = EncodeBridgeRead(0x10000040, 0x12345678, 2);
  Collected c;
  c.Feed(bytes);
  ASSERT_EQ(c.commands.size(), 1u);
  const std::uint32_t values[] = {640, 480};
  const std::vector<std::uint8_t> reply = EncodeBridgeReply(c.commands[0], values);
  ASSERT_EQ(reply.size(), 20u + 8u);
  // The reply must begin with all 20 bytes of the request, unchanged; the two values follow.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), reply.begin()));
  EXPECT_EQ(reply[12], 0x78);  // word 3, the tag
  EXPECT_EQ(reply[20], 0x80);  // 640 = 0x280
  EXPECT_EQ(reply[21], 0x02);
}

}  // namespace
}  // namespace zorsim
