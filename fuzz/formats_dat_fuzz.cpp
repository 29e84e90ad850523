// Fuzzes the recording readers: header, samples, and the hand-over copy out of a mapping.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "formats/dat_format.h"
#include "formats/handover.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  // Any 60 bytes decode, and encode back to the same bytes.
  if (size >= DatHeader::kSize) {
    const auto head = bytes.first<DatHeader::kSize>();
    const auto again = DatHeader::Decode(head).Encode();
    if (std::memcmp(again.data(), head.data(), head.size()) != 0) __builtin_trap();
  }

  if (auto rec = ParseDatRecording(bytes)) {
    if (rec->samples.size() != rec->header.num_of_scan) __builtin_trap();
    const DatSampleSpan samples = rec->Samples();
    volatile std::uint64_t sum = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const DatSample s = samples[i];
      sum = sum + s.FlagUnit() + s.Data() + s.VSync() + s.HSync() + s.VirtualChannel() + s.DataType() +
            s.CrcError() + s.DataEnable(static_cast<unsigned>(i % 5));
    }
  }

  // The same bytes published in a mapping, as a plug-in finds them.
  static plat::NamedMapping mapping = [] {
    plat::NamedMapping m;
    if (m.Create("fuzz-formats-dat-" + std::to_string(::getpid()), 4096) != plat::kErrorSuccess)
      __builtin_trap();
    return m;
  }();
  std::memset(mapping.Data(), 0, mapping.Size());
  std::memcpy(mapping.Data(), data, std::min(size, mapping.Size()));
  if (auto copy = formats::CopyRecordingFromMapping(mapping)) {
    const auto header = DatHeader::Parse(*copy);
    if (!header || copy->size() != DatHeader::kSize + header->num_of_scan || copy->size() > mapping.Size()) {
      __builtin_trap();
    }
  }
  (void)formats::CopyHandOver(mapping, size, 1 << 20);
  return 0;
}
