// The stepped walks of the jumps, over runs 64 bytes at a time.
#include "lens/navigation.h"

#include <bit>

namespace lens {
namespace {

constexpr std::size_t kNone = SIZE_MAX;

// The first sample at or after i (or at or before i, backward) whose test result equals `want`.
std::size_t NextWithResult(const SampleWords &s, std::size_t i, bool forward, const FieldTest &t, bool want) {
  const unsigned shift = t.shift % 64;
  if (!want) {
    return forward ? s.NextFieldChange(i, shift, t.mask, t.value) : s.PreviousFieldChange(i, shift, t.mask, t.value);
  }
  if (std::popcount(t.mask) == 1 && (t.value & ~t.mask) == 0) {
    // A one-bit field equals its value exactly when it differs from the other one.
    const std::uint64_t other = t.value ^ t.mask;
    return forward ? s.NextFieldChange(i, shift, t.mask, other) : s.PreviousFieldChange(i, shift, t.mask, other);
  }
  if (forward) {
    for (; i < s.size(); ++i) {
      if (((s.Word(i) >> shift) & t.mask) == t.value) return i;
    }
    return s.size();
  }
  for (std::size_t j = i + 1; j-- > 0;) {
    if (((s.Word(j) >> shift) & t.mask) == t.value) return j;
  }
  return kNone;
}

}  // namespace

std::optional<std::size_t> FirstVisited(const SampleWords &s, std::size_t from, std::size_t step, bool forward,
                                        const FieldTest &test, bool want) {
  if (step == 0) step = 1;
  std::size_t i = from;
  while (i < s.size()) {
    const std::size_t k = NextWithResult(s, i, forward, test, want);
    if (k >= s.size()) return std::nullopt;  // also kNone going backward
    const std::size_t distance = forward ? k - from : from - k;
    const std::size_t rest = distance % step;
    if (rest == 0) return k;
    // Off the grid: go on from the next visited sample past it.
    const std::size_t ahead = step - rest;
    if (forward) {
      i = k + ahead;
    } else {
      if (k < ahead) return std::nullopt;
      i = k - ahead;
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> JumpFrom(const SampleWords &s, std::size_t g, std::size_t step, bool forward,
                                    const FieldTest &test, bool arm) {
  if (step == 0) step = 1;
  if (g >= s.size()) return std::nullopt;
  if (!forward && g < step) return std::nullopt;
  const std::size_t first = forward ? g + step : g - step;
  const auto armed = FirstVisited(s, first, step, forward, test, arm);
  if (!armed) return std::nullopt;
  if (forward) return FirstVisited(s, *armed + step, step, true, test, !arm);
  if (*armed < step) return std::nullopt;
  const auto stop = FirstVisited(s, *armed - step, step, false, test, !arm);
  if (!stop) return std::nullopt;
  return *stop + 1;
}

std::optional<std::size_t> SyncJump(const SampleWords &s, std::size_t g, std::size_t step, SyncJumpKind kind,
                                    std::uint16_t mask, std::uint16_t active) {
  // The flag unit sits at byte 4 of an 8-byte sample, byte 2 of a 4-byte one, byte 0 of a 2-byte one.
  const unsigned shift = s.SampleBytes() == 8 ? 32 : s.SampleBytes() == 4 ? 16 : 0;
  const FieldTest isActive{shift, mask, active};
  switch (kind) {
    case SyncJumpKind::kPrevStart: return JumpFrom(s, g, step, false, isActive, true);
    case SyncJumpKind::kNextStart: return JumpFrom(s, g, step, true, isActive, false);
    case SyncJumpKind::kPrevEnd: return JumpFrom(s, g, step, false, isActive, false);
    case SyncJumpKind::kNextEnd: return JumpFrom(s, g, step, true, isActive, true);
  }
  return std::nullopt;
}

std::optional<std::size_t> FindDataValue(const SampleWords &s, std::size_t g, std::size_t step, bool forward,
                                         const FieldTest &test) {
  return forward ? JumpFrom(s, g, step, true, test, false) : JumpFrom(s, g, step, false, test, true);
}

}  // namespace lens
