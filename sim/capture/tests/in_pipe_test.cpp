// Tests of the bulk-IN endpoint model: short packets, zero-length packets, split packets.
#include "zorsim/in_pipe.h"

#include <gtest/gtest.h>

namespace zorsim {
namespace {

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first = 0) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(first + i);
  return v;
}

// One host read of `size` bytes; -1 when the pipe ran dry first.
long Read(InPipe &pipe, std::size_t size, std::vector<std::uint8_t> *out = nullptr) {
  std::vector<std::uint8_t> buffer(size);
  std::uint32_t got = 0;
  if (!pipe.Take(buffer, &got)) return -1;
  if (out != nullptr) out->assign(buffer.begin(), buffer.begin() + got);
  return got;
}

TEST(InPipe, ShortPacketEndsAReadEarly) {
  InPipe pipe(512);
  pipe.Push(Bytes(1000));
  std::vector<std::uint8_t> got;
  EXPECT_EQ(Read(pipe, 4096, &got), 1000);
  EXPECT_EQ(got, Bytes(1000));
  EXPECT_EQ(Read(pipe, 4096), -1);
}

TEST(InPipe, TransfersOnPacketBoundariesEndWithAZeroLengthPacket) {
  InPipe pipe(512);
  pipe.Push(Bytes(1024));
  pipe.Push(Bytes(20, 7));
  EXPECT_EQ(Read(pipe, 4096), 1024);  // the ZLP ends the read, not the next transfer
  std::vector<std::uint8_t> got;
  EXPECT_EQ(Read(pipe, 4096, &got), 20);
  EXPECT_EQ(got[0], 7);
}

TEST(InPipe, ReadThatFillsItsBufferLeavesTheZeroLengthPacketForTheNext) {
  InPipe pipe(512);
  pipe.Push(Bytes(1024));
  EXPECT_EQ(Read(pipe, 1024), 1024);
  EXPECT_FALSE(pipe.Empty());
  EXPECT_EQ(Read(pipe, 512), 0);  // the drain read sees the ZLP: a count other than one packet
  EXPECT_TRUE(pipe.Empty());
}

TEST(InPipe, ReadsInPiecesContinueTheTransfer) {
  InPipe pipe(512);
  pipe.Push(Bytes(1500));
  std::vector<std::uint8_t> a, b;
  EXPECT_EQ(Read(pipe, 1024, &a), 1024);
  EXPECT_EQ(Read(pipe, 1024, &b), 476);
  EXPECT_EQ(b[0], static_cast<std::uint8_t>(1024));
}

TEST(InPipe, SmallReadInsideAPacketKeepsTheRest) {
  InPipe pipe(512);
  pipe.Push(Bytes(600));
  std::vector<std::uint8_t> a, b;
  EXPECT_EQ(Read(pipe, 28, &a), 28);
  EXPECT_EQ(Read(pipe, 4096, &b), 572);
  EXPECT_EQ(b[0], 28);
}

TEST(InPipe, EmptyTransferIsAZeroLengthPacket) {
  InPipe pipe(64);
  pipe.Push({});
  EXPECT_EQ(Read(pipe, 64), 0);
  EXPECT_TRUE(pipe.Empty());
}

TEST(InPipe, ClearForgetsEverything) {
  InPipe pipe(512);
  pipe.Push(Bytes(512));
  EXPECT_EQ(Read(pipe, 512), 512);
  pipe.Clear();
  EXPECT_TRUE(pipe.Empty());
  EXPECT_EQ(Read(pipe, 512), -1);
}

}  // namespace
}  // namespace zorsim
