// The jumps: the stated cases on small streams, and the run walk against a visit of every step.
#include "lens/navigation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace lens {
namespace {

// 8-byte samples from (flags, data type) pairs.
struct Samples {
  Samples &Add(std::uint16_t flags, std::size_t count = 1, unsigned dataType = 0, unsigned errors = 0) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t w = (std::uint64_t{flags} << 32) | (std::uint64_t{dataType & 0x3F} << 48) |
                              (std::uint64_t{errors & 7} << 54);
      const std::size_t at = bytes.size();
      bytes.resize(at + 8);
      std::memcpy(bytes.data() + at, &w, 8);
    }
    return *this;
  }
  SampleWords Words() const { return SampleWords(bytes, 8); }
  std::vector<std::uint8_t> bytes;
};

// DE0 runs (flag bit 0): lines at 3..7, 12..15 and 20..21 in 25 samples.
Samples Lines() {
  Samples s;
  s.Add(4, 3).Add(5, 5).Add(4, 4).Add(5, 4).Add(4, 4).Add(5, 2).Add(4, 3);
  return s;
}

struct SyncCase {
  std::size_t g;
  SyncJumpKind kind;
  std::optional<std::size_t> expected;
};

TEST(SyncJump, FindsStartsAndEndsOfActiveRuns) {
  const Samples s = Lines();
  const SyncCase cases[] = {
      {5, SyncJumpKind::kNextStart, 12},  // inside a run: skips it
      {0, SyncJumpKind::kNextStart, 3},   {8, SyncJumpKind::kNextStart, 12},
      {5, SyncJumpKind::kPrevStart, 3},   // inside a run: its own start
      {3, SyncJumpKind::kPrevStart, std::nullopt},  // from a run's first sample the previous has none
      {13, SyncJumpKind::kPrevStart, 12}, {12, SyncJumpKind::kPrevStart, 3},
      {10, SyncJumpKind::kPrevStart, 3},  {5, SyncJumpKind::kNextEnd, 8},
      {8, SyncJumpKind::kNextEnd, 16},    {20, SyncJumpKind::kNextEnd, 22},
      {21, SyncJumpKind::kNextEnd, std::nullopt},  // armed by nothing after g
      {14, SyncJumpKind::kPrevEnd, 8},    {10, SyncJumpKind::kPrevEnd, 8},
      {7, SyncJumpKind::kPrevEnd, std::nullopt},   {24, SyncJumpKind::kNextStart, std::nullopt},
      {99, SyncJumpKind::kNextStart, std::nullopt},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(SyncJump(s.Words(), c.g, 1, c.kind, 0x1, 0x1), c.expected)
        << "g " << c.g << " kind " << static_cast<int>(c.kind);
  }
}

TEST(SyncJump, ARunAtSampleZeroHasNoStartBehindIt) {
  Samples s;
  s.Add(1, 4).Add(0, 4);
  EXPECT_EQ(SyncJump(s.Words(), 6, 1, SyncJumpKind::kPrevStart, 0x1, 0x1), std::nullopt);
  EXPECT_EQ(SyncJump(s.Words(), 2, 1, SyncJumpKind::kPrevStart, 0x1, 0x1), std::nullopt);
}

TEST(SyncJump, ActiveLowLooksForClearedBits) {
  Samples s;
  s.Add(4, 3).Add(0, 5).Add(4, 3);
  EXPECT_EQ(SyncJump(s.Words(), 0, 1, SyncJumpKind::kNextStart, 0x4, 0), 3u);
  EXPECT_EQ(SyncJump(s.Words(), 0, 1, SyncJumpKind::kNextEnd, 0x4, 0), 8u);
}

TEST(SyncJump, StepsVisitOnlyTheGrid) {
  // With two samples per step from g = 0 the run 3..7 is first met at 4, its end at 8.
  const Samples s = Lines();
  EXPECT_EQ(SyncJump(s.Words(), 0, 2, SyncJumpKind::kNextStart, 0x1, 0x1), 4u);
  EXPECT_EQ(SyncJump(s.Words(), 0, 2, SyncJumpKind::kNextEnd, 0x1, 0x1), 8u);
  // Backward from 14 (step 2: 12, 10, ...): armed at 12, stopped at 10, target 11.
  EXPECT_EQ(SyncJump(s.Words(), 14, 2, SyncJumpKind::kPrevStart, 0x1, 0x1), 11u);
}

TEST(FindDataValue, FindsTheStartOfTheNextAndPreviousMatchingRun) {
  Samples s;
  s.Add(0, 2, 0x00).Add(0, 3, 0x2B).Add(0, 2, 0x11).Add(0, 4, 0x2B).Add(0, 1, 0x2E, 5);
  const FieldTest raw10{48, 0x3F, 0x2B};
  EXPECT_EQ(FindDataValue(s.Words(), 0, 1, true, raw10), 2u);
  EXPECT_EQ(FindDataValue(s.Words(), 3, 1, true, raw10), 7u) << "from inside a run: the next one";
  EXPECT_EQ(FindDataValue(s.Words(), 8, 1, true, raw10), std::nullopt);
  EXPECT_EQ(FindDataValue(s.Words(), 9, 1, false, raw10), 7u);
  EXPECT_EQ(FindDataValue(s.Words(), 6, 1, false, raw10), 2u);
  EXPECT_EQ(FindDataValue(s.Words(), 3, 1, false, raw10), 2u);
  // A matching run at sample 0 is not found going back.
  EXPECT_EQ(FindDataValue(s.Words(), 5, 1, false, FieldTest{48, 0x3F, 0x00}), std::nullopt);
  // Errors: ECC[0] and CRC together (5) match neither ECC[0] (1) nor CRC (4).
  EXPECT_EQ(FindDataValue(s.Words(), 0, 1, true, FieldTest{54, 0x7, 1}), std::nullopt);
  EXPECT_EQ(FindDataValue(s.Words(), 0, 1, true, FieldTest{54, 0x7, 4}), std::nullopt);
  EXPECT_EQ(FindDataValue(s.Words(), 0, 1, true, FieldTest{54, 0x7, 5}), 11u);
  // 0x40 does not fit the six bits of the data type.
  EXPECT_EQ(FindDataValue(s.Words(), 0, 1, true, FieldTest{48, 0x3F, 0x40}), std::nullopt);
}

// The jump walks every visited sample in turn; the run walk must agree at every step size.
std::optional<std::size_t> VisitEach(const SampleWords &s, std::size_t g, std::size_t step, bool forward,
                                     const FieldTest &t, bool arm) {
  const auto result = [&](std::size_t i) { return ((s.Word(i) >> t.shift) & t.mask) == t.value; };
  if (g >= s.size()) return std::nullopt;
  bool armed = false;
  for (std::int64_t i = static_cast<std::int64_t>(g) + (forward ? 1 : -1) * static_cast<std::int64_t>(step);
       i >= 0 && i < static_cast<std::int64_t>(s.size()); i += (forward ? 1 : -1) * static_cast<std::int64_t>(step)) {
    const bool r = result(static_cast<std::size_t>(i));
    if (!armed) {
      armed = r == arm;
    } else if (r != arm) {
      return forward ? static_cast<std::size_t>(i) : static_cast<std::size_t>(i) + 1;
    }
  }
  return std::nullopt;
}

TEST(JumpFrom, AgreesWithAVisitOfEveryStep) {
  std::mt19937 random(5);
  Samples s;
  for (int run = 0; run < 300; ++run) s.Add(static_cast<std::uint16_t>(random() & 0x7), 1 + random() % 40, random() % 3);
  const SampleWords w = s.Words();
  const FieldTest tests[] = {{32, 0x1, 0x1}, {32, 0x4, 0}, {48, 0x3F, 2}, {32, 0x5, 0x5}};
  for (const FieldTest &t : tests) {
    for (std::size_t step : {1u, 2u, 3u, 16u}) {
      for (std::size_t g = 0; g < w.size(); g += 37) {
        for (bool forward : {true, false}) {
          for (bool arm : {true, false}) {
            ASSERT_EQ(JumpFrom(w, g, step, forward, t, arm), VisitEach(w, g, step, forward, t, arm))
                << "g " << g << " step " << step << " forward " << forward << " arm " << arm << " mask " << t.mask;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace lens
