// Fuzzes the decoder over recordings it reads by path: a frame list naming one frame file, an AVI
// file or a headerless raw file, chosen by the input's first byte after the options. The frames
// listed never outnumber what the file can hold: a frame file's frame needs its 40-byte header and
// at least one data byte, an AVI frame at least its 8-byte chunk header.
#include <cstdint>
#include <string>

#include "decoder_fuzz_common.h"
#include "formats/frm_format.h"
#include "kex_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  int vcid = 0;
  CRecordingDataOptions options = decoder_fuzz::TakeOptions(bytes, vcid);
  if (bytes.empty()) return 0;
  const unsigned choice = bytes[0] % 3;
  options.littleEndian = static_cast<std::uint8_t>((bytes[0] >> 2) & 1);
  bytes = bytes.subspan(1);
  kexfuzz::Folder &dir = kexfuzz::Dir();
  std::string path;
  int kind = REC_KIND_AVI;
  std::uint64_t perFrame = 1;
  if (choice == 0) {
    kexfuzz::Write(dir / "run0001.frm", bytes.data(), bytes.size());
    static constexpr char kList[] = "run0001.frm\r\n";
    kexfuzz::Write(dir / "run.frmt", reinterpret_cast<const std::uint8_t *>(kList), sizeof kList - 1);
    path = dir / "run.frmt";
    perFrame = FrmHeader::kSize + 1;
  } else if (choice == 1) {
    path = dir / "input.avi";
    kexfuzz::Write(path, bytes.data(), bytes.size());
    perFrame = 8;
  } else {
    path = dir / "input.raw";
    kexfuzz::Write(path, bytes.data(), bytes.size());
    kind = REC_KIND_RAW;
    perFrame = 1600 * 1200 * 2;
  }
  decoder_fuzz::CountingReport report;
  CRecordingDataAnalyze::Services services;
  services.report = &report;
  services.threads = 1;
  CRecordingDataAnalyze decoder(nullptr, 0, options, kind, path, services);
  if (static_cast<std::uint64_t>(decoder.FrameCount()) > bytes.size() / perFrame) __builtin_trap();
  if (decoder.PixelOffsetAt(0, 0) != 0) __builtin_trap();
  decoder_fuzz::Exercise(decoder);
  return 0;
}
