// Copying a published recording out of its mapping.
#include "lens/recording_copy.h"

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

CRecordingCopy::Load CRecordingCopy::LoadFrom(const std::string &name, bool skipUnchanged, CMessageBoxPort &boxes) {
  plat::NamedMapping mapping;
  if (OpenSharedMemory(plat::NamedMapping::Access::ReadOnly, mapping, name, boxes) != 1) return Load::kFailed;
  if (skipUnchanged && loaded_) {
    std::array<std::uint8_t, DatHeader::kSize> head{};
    if (mapping.Read(0, head.data(), head.size()) == head.size()) {
      const DatHeader h = DatHeader::Decode(head);
      if (h.data_width == header_.data_width && h.num_of_scan == header_.num_of_scan) return Load::kUnchanged;
    }
  }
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
