// The jumps of the waveform views: walks over the samples in steps of the view's resolution, to the
// next or previous start or end of a run of samples whose field has a value.
#pragma once
#include <cstdint>
#include <optional>

#include "lens/sample_layout.h"

namespace lens {

// A field of the sample word and the value it is compared with: (word >> shift) & mask == value.
struct FieldTest {
  unsigned shift = 0;
  std::uint64_t mask = 0;
  std::uint64_t value = 0;
};

// The first of from, from + step, from + 2 step, ... (forward) or from, from - step, ... (backward),
// within the samples, whose test result equals `want`; none when the walk leaves the samples.
std::optional<std::size_t> FirstVisited(const SampleWords &samples, std::size_t from, std::size_t step, bool forward,
                                        const FieldTest &test, bool want);

// A walk from g in steps of `step`. Forward: the first visited sample other than g whose result is
// `arm` arms it, and the first visited after that with the other result is the target. Backward: the
// first visited other than g with result `arm` arms it, the first visited after that with the other
// result stops it, and the target is the sample after the stop. None when the walk runs out.
std::optional<std::size_t> JumpFrom(const SampleWords &samples, std::size_t g, std::size_t step, bool forward,
                                    const FieldTest &test, bool arm);

// The four sync jumps of a signal whose flag unit bits `mask` read `active` when active:
enum class SyncJumpKind {
  kPrevStart,  // "↑ Prev": back to the first sample of an active run
  kNextStart,  // "Next ↑": on to the first sample of the next active run
  kPrevEnd,    // "↓ Prev": back to the first inactive sample after an active run
  kNextEnd,    // "Next ↓": on to the first inactive sample after an active run
};
std::optional<std::size_t> SyncJump(const SampleWords &samples, std::size_t g, std::size_t step, SyncJumpKind kind,
                                    std::uint16_t mask, std::uint16_t active);

// The data-type search: forward to the start of the next matching run after the one g may stand in,
// backward to the start of the matching run before g.
std::optional<std::size_t> FindDataValue(const SampleWords &samples, std::size_t g, std::size_t step, bool forward,
                                         const FieldTest &test);

}  // namespace lens
