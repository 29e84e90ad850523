// Copying a published recording out of its mapping.
#include "lens/recording_copy.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/common_helpers.h"
#include "formats/handover.h"
#include "platform/shared_memory.h"
#include "plugin/plugin_api.h"

namespace lens {

std::string RecordingMappingName(const std::string &base, const std::string &hostPictureMapping) {
  for (const std::string kind : {PLG_MAPPING_VIEWER, PLG_MAPPING_MONITOR}) {
    if (hostPictureMapping.size() > kind.size() && hostPictureMapping.compare(0, kind.size(), kind) == 0) {
      return base + hostPictureMapping.substr(kind.size());
    }
  }
  return base;
}

bool SameRecording(std::span<const std::uint8_t> held, std::size_t publishedSize,
                   const PublishedReader &read) {
  if (held.size() < DatHeader::kSize || publishedSize < held.size()) return false;
  constexpr std::size_t kWindows = kSameRecordingWindows;
  constexpr std::size_t kWindow = kSameRecordingWindowBytes;
  std::array<std::uint8_t, kWindow> window{};
  const auto equal = [&](std::size_t offset, std::size_t count) {
    return read(offset, window.data(), count) == count &&
           std::memcmp(window.data(), held.data() + offset, count) == 0;
  };
  if (!equal(0, DatHeader::kSize)) return false;
  const std::size_t samples = held.size() - DatHeader::kSize;
  if (samples <= kWindows * kWindow) {
    for (std::size_t at = 0; at < samples; at += kWindow) {
      if (!equal(DatHeader::kSize + at, std::min(kWindow, samples - at))) return false;
    }
    return true;
  }
  // Window i starts i / (kWindows - 1) of the way from the first sample byte to the last window
  // (num_of_scan is 32 bits: the product stays far inside 64).
  const std::uint64_t span = samples - kWindow;
  for (std::size_t i = 0; i < kWindows; ++i) {
    if (!equal(DatHeader::kSize + static_cast<std::size_t>(span * i / (kWindows - 1)), kWindow)) return false;
  }
  return true;
}

CRecordingCopy::Load CRecordingCopy::LoadFrom(const std::string &name, bool skipUnchanged,
                                              CMessageBoxPort &boxes) {
  // The host publishes at every frame it shows; a recording of the same length and sample width
  // can still be another one, so more than those two fields decides. The few reads go through the
  // mapping's file: through a view each would first fault its page in.
  if (skipUnchanged && loaded_) {
    plat::MappingReader reader;
    const auto read = [&](std::size_t offset, std::uint8_t *out, std::size_t count) {
      return reader.Read(offset, out, count);
    };
    if (reader.Open(name) == plat::kErrorSuccess && SameRecording(bytes_, reader.Size(), read)) {
      return Load::kUnchanged;
    }
  }
  plat::NamedMapping mapping;
  if (OpenSharedMemory(plat::NamedMapping::Access::ReadOnly, mapping, name, boxes) != 1) return Load::kFailed;
  auto copy = formats::CopyRecordingFromMapping(mapping);
  if (!copy.ok()) {
    boxes.ShowExclamation(kTextSharedMemoryMappingFailed);
    return Load::kFailed;
  }
  Assign(std::move(*copy));
  return Load::kLoaded;
}

bool CRecordingCopy::Assign(std::vector<std::uint8_t> bytes) {
  auto header = DatHeader::Parse(bytes);
  if (!header.ok() || bytes.size() - DatHeader::kSize < header->num_of_scan) return false;
  header_ = *header;
  bytes_ = std::move(bytes);
  loaded_ = true;
  return true;
}

void CRecordingCopy::Free() {
  bytes_ = {};
  header_ = {};
  loaded_ = false;
}

std::span<const std::uint8_t> CRecordingCopy::SampleBytes() const {
  if (!loaded_) return {};
  return std::span(bytes_).subspan(DatHeader::kSize, header_.num_of_scan);
}

}  // namespace lens
