// Fuzzes the decoder over frame files held in memory: record walk and every frame-byte conversion.
#include <cstdint>

#include "decoder_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  int vcid = 0;
  const CRecordingDataOptions options = decoder_fuzz::TakeOptions(bytes, vcid);
  decoder_fuzz::CountingReport report;
  CRecordingDataAnalyze::Services services;
  services.report = &report;
  services.threads = 1;
  CRecordingDataAnalyze decoder(bytes.data(), bytes.size(), options, REC_KIND_FRM, "", services);
  // Frame files fail without a message of their own; the viewer shows its own.
  if (report.messages != 0) __builtin_trap();
  if (decoder.PixelOffsetAt(0, 0) != 0) __builtin_trap();
  decoder_fuzz::Exercise(decoder);
  return 0;
}
