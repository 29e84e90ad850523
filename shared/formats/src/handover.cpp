// Layout of a recording in "SharedMonr": the cut of the sender and the bounded copies of the readers.
#include "formats/handover.h"

#include <algorithm>

namespace formats {

// Fits a recording into a shared mapping of limited size and copies it out again. The cut is the
// number of bytes dropped from the end of the sample buffer so that header and rest fit: a 60-byte
// header and 1024 buffer bytes in a mapping of 1000 give a cut of 84. PlanHandOver derives the
// sample and byte counts of the sender from it. On the reading side, CopyRecordingFromMapping goes
// by the header's num_of_scan and CopyHandOver by an announced byte count.
std::uint64_t HandOverCut(std::uint64_t allocSize, std::uint64_t mappingBytes) {
  const std::uint64_t whole = DatHeader::kSize + allocSize;
  return whole > mappingBytes ? whole - mappingBytes : 0;
}

Expected<HandOverPlan> PlanHandOver(std::uint64_t allocSize, std::uint32_t recordedBytes,
                                    std::uint64_t mappingBytes) {
  // With a mapping smaller than the header, the cut would exceed allocSize and byteCount would
  // fall below the header's size.
  if (mappingBytes < DatHeader::kSize) {
    return Status::Fail(FormatErrc::kTooLarge, "hand-over: a mapping of " + std::to_string(mappingBytes) +
                                                   " bytes cannot hold the recording header");
  }
  HandOverPlan plan;
  plan.cut = HandOverCut(allocSize, mappingBytes);
  const std::uint64_t samples = std::min<std::uint64_t>(recordedBytes, allocSize);
  // Continuing with 1000 recorded bytes and a cut of 84, 916 samples bytes remain, while byteCount
  // is 1000 because it includes the padding. A cut beyond the samples gives 0 instead of wrapping.
  plan.numOfScan = static_cast<std::uint32_t>(samples > plan.cut ? samples - plan.cut : 0);
  plan.byteCount = DatHeader::kSize + allocSize - plan.cut;
  return plan;
}

Expected<std::vector<std::uint8_t>> CopyRecordingFromMapping(const plat::NamedMapping &mapping) {
  if (!mapping.IsOpen()) return Status::Fail(FormatErrc::kIo, "hand-over: the mapping is not open");
  std::array<std::uint8_t, DatHeader::kSize> head{};
  if (mapping.Read(0, head.data(), head.size()) != head.size()) {
    return Status::Fail(FormatErrc::kShortHeader,
                        "hand-over: the mapping is smaller than the recording header");
  }
  // The header is judged from this copy: the sender may overwrite the mapping at any time.
  const DatHeader header = DatHeader::Decode(head);
  // Cannot wrap, as the full header was read from the mapping just above.
  const std::uint64_t room = mapping.Size() - DatHeader::kSize;
  if (header.num_of_scan > room) {
    return Status::Fail(FormatErrc::kShortData,
                        "hand-over: num_of_scan " + std::to_string(header.num_of_scan) +
                            " passes the mapping's " + std::to_string(room) + " sample bytes");
  }
  std::vector<std::uint8_t> copy(DatHeader::kSize + std::size_t{header.num_of_scan});
  // The header comes from the copy that was checked, not from a second read, so num_of_scan always
  // matches the size of the returned vector.
  std::copy(head.begin(), head.end(), copy.begin());
  mapping.Read(DatHeader::kSize, copy.data() + DatHeader::kSize, header.num_of_scan);
  return copy;
}

Expected<std::vector<std::uint8_t>> CopyHandOver(const plat::NamedMapping &mapping,
                                                 std::uint64_t announcedBytes, std::uint64_t maxBytes) {
  if (!mapping.IsOpen()) return Status::Fail(FormatErrc::kIo, "hand-over: the mapping is not open");
  // Both limits are tested before the vector is allocated, so a wild count costs no memory. A
  // count of 0 passes and gives an empty vector.
  if (announcedBytes > mapping.Size() || announcedBytes > maxBytes) {
    return Status::Fail(FormatErrc::kTooLarge, "hand-over: " + std::to_string(announcedBytes) +
                                                   " bytes announced, the mapping holds " +
                                                   std::to_string(mapping.Size()) + " and at most " +
                                                   std::to_string(maxBytes) + " are taken");
  }
  std::vector<std::uint8_t> copy(static_cast<std::size_t>(announcedBytes));
  mapping.Read(0, copy.data(), copy.size());
  return copy;
}

}  // namespace formats
