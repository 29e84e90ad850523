// Fuzzes the decoder over DAT recordings: header, sample walk of every width, conversions.
#include <cstdint>

#include "decoder/dat_scan.h"
#include "decoder_fuzz_common.h"

namespace {

// The decoder's threads walk a recording in pieces: joined, the pieces' frames are the whole walk's,
// wherever the pieces are cut. The settings come from the options' bytes, the samples are the rest.
void CheckPiecesJoin(std::span<const std::uint8_t> samples, std::uint8_t choice, int syncMode, int vcid) {
  decoder::DatScanSettings settings;
  settings.dataWidth = static_cast<std::uint16_t>(1 + choice % 3);
  settings.mipi = (choice & 0x04) != 0;
  settings.syncMode = syncMode;
  settings.vcidFilter = vcid;
  settings.mipiPixelsPerSample = 1 + (choice >> 3) % 4;
  const decoder::DatScanResult whole = decoder::ScanDatSamples(samples, settings);
  for (const std::size_t count : {2u, 3u, 7u}) {
    std::size_t listed = 0;
    for (const decoder::DatScanPiece &piece : decoder::SplitDatSamples(samples, settings, count)) {
      for (const decoder::DatFrameSpan &f : decoder::ScanDatPiece(samples, settings, piece).frames) {
        if (listed >= whole.frames.size()) __builtin_trap();
        const decoder::DatFrameSpan &w = whole.frames[listed++];
        if (f.firstByte != w.firstByte || f.endByte != w.endByte || f.width != w.width ||
            f.height != w.height || f.lineStarts != w.lineStarts)
          __builtin_trap();
      }
    }
    if (listed != whole.frames.size()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size >= 2) CheckPiecesJoin(std::span(data, size).subspan(2), data[0], (data[0] >> 4) % 3, data[1] % 6);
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
