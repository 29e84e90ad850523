// The recording the benchmarks work on: the simulated 1280 x 720 camera as the board stores it, and
// the DAT file ZORView reads it from.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "formats/dat_format.h"
#include "simframes/sample_stream.h"

namespace bench {

// The camera on `bus` in samples of `sampleBytes`: 8-bit YUV 4:2:2 over MIPI, an 8-bit bus for
// 2-byte samples and a 16-bit one otherwise on a parallel board.
inline zorsim::RecordingSetup SimulatedCamera(zorsim::CameraBus bus, zorsim::PictureType type, unsigned sampleBytes) {
  zorsim::RecordingSetup setup;
  setup.format.bus = bus;
  setup.format.pictureType = type;
  setup.format.mipiDataType = zorsim::mipi::kYuv422_8Bit;
  setup.format.busBits = sampleBytes == 2 ? 8 : 16;
  setup.width = 1280;
  setup.height = 720;
  setup.sampleBytes = sampleBytes;
  return setup;
}

// A DAT file of the first `sampleBytes` bytes of the camera's recording: the header, then the samples.
inline std::vector<std::uint8_t> DatRecording(const zorsim::RecordingSetup &setup, std::size_t sampleBytes) {
  std::vector<std::uint8_t> bytes(DatHeader::kSize + sampleBytes);
  zorsim::SampleStream(setup).Fill(std::span(bytes).subspan(DatHeader::kSize));
  DatHeader h;
  h.num_of_scan = static_cast<std::uint32_t>(sampleBytes);
  h.data_width = static_cast<std::uint16_t>(zorsim::SampleSizeCode(setup.sampleBytes));
  h.num_of_channel_range = 1;
  h.board_kind = setup.format.bus == zorsim::CameraBus::kMipi ? 1 : 0;
  h.Encode(std::span<std::uint8_t, DatHeader::kSize>(bytes.data(), DatHeader::kSize));
  return bytes;
}

}  // namespace bench
