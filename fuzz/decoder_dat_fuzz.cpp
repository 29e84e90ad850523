// Fuzzes the decoder over DAT recordings: header, sample walk of every width, conversions.
#include <cstdint>

#include "decoder_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  int vcid = 0;
  const CRecordingDataOptions options = decoder_fuzz::TakeOptions(bytes, vcid);
  decoder_fuzz::CountingReport report;
  CRecordingDataAnalyze::Services services;
  services.report = &report;
  services.vcidFilter = [vcid] { return vcid; };
  services.threads = 1;
  CRecordingDataAnalyze decoder(bytes.data(), bytes.size(), options, REC_KIND_DAT, "", services);
  // A refused recording always says why.
  if (!decoder.IsValid() && report.messages == 0) __builtin_trap();
  decoder_fuzz::Exercise(decoder);
  return 0;
}
