// The hand-over of a finished recording through the mapping "SharedMonr": layout, cut and readers.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/dat_format.h"
#include "formats/status.h"
#include "platform/shared_memory.h"

namespace formats {

inline constexpr std::string_view kRecordingMappingName = "SharedMonr";

// After a delivery the mapping holds the recording's DatHeader at offset 0 and its samples behind
// it. A recording that does not fit loses its last samples: cut = 60 + allocSize - mappingBytes when
// that is positive, num_of_scan = recordedBytes - cut, and the announced byte count
// 60 + allocSize - cut never exceeds the mapping.
struct HandOverPlan {
  std::uint64_t cut = 0;
  std::uint32_t numOfScan = 0;
  std::uint64_t byteCount = 0;  // wParam of WM_PLG_RECORDING and WM_VIEW_RECORDING
};
// recordedBytes is taken as at most allocSize, and num_of_scan stops at 0 when the cut is larger.
// kTooLarge when the mapping cannot hold even the header.
Expected<HandOverPlan> PlanHandOver(std::uint64_t allocSize, std::uint32_t recordedBytes,
                                    std::uint64_t mappingBytes);
// The cut alone (0 when the recording fits).
std::uint64_t HandOverCut(std::uint64_t allocSize, std::uint64_t mappingBytes);

// What a plug-in copies on WM_PLG_RECORDING: the header and num_of_scan sample bytes, checked
// against the mapping's size (kShortData when the header claims more than the mapping holds).
Expected<std::vector<std::uint8_t>> CopyRecordingFromMapping(const plat::NamedMapping &mapping);
// What the viewer copies on WM_VIEW_RECORDING: the announced bytes, at most maxBytes and never
// more than the mapping holds (kTooLarge otherwise). The decoder reads the copy as untrusted.
Expected<std::vector<std::uint8_t>> CopyHandOver(const plat::NamedMapping &mapping,
                                                 std::uint64_t announcedBytes, std::uint64_t maxBytes);

}  // namespace formats
