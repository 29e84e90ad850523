// Recorded blocks of the simulated capture board: one block per recording slot, a 512-byte
// big-endian block header followed by the slot's sample words.
//
// Header words (big-endian u32, all others zero). The library turns words 0-5 to host order and
// passes bytes 8-23 on as the recording header, so the bytes are placed for that reading:
//   0      1: a recorded block (any other value: a block the library must skip)
//   1      slot number
//   2      firmware version | hardware version << 8 | number of hardware << 16
//   3      compression flag (0)
//   4      sample size code << 8 (1, 2, 3 for 2-, 4-, 8-byte samples)
//   5      0
//   16     sample bytes in this block
//   17     bytes per sample
//   18     slots of the recording
//   19     frame under the block's first sample
//   20, 21 stream position of the first sample, in samples (high word, low word)
//   32, 33 time of the block in microseconds since the recording started (high word, low word)
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "simframes/sample_stream.h"

namespace zorsim {

inline constexpr std::uint32_t kRecordedBlock = 1;

struct RecordBlockHeader {
  std::uint32_t marker = kRecordedBlock;
  std::uint32_t slot = 0;
  std::uint32_t slotCount = 1;
  std::uint32_t sampleBytes = 2;
  std::uint32_t payloadBytes = 0;
  std::uint64_t firstSample = 0;
  std::uint32_t firstFrame = 0;
  std::uint64_t timeMicros = 0;
  std::uint8_t firmwareVersion = 0x09;
  std::uint8_t hardwareVersion = 0x01;
  std::uint16_t hardwareCount = 1;
};

// Writes the 512-byte header.
void WriteRecordBlockHeader(const RecordBlockHeader &header, std::span<std::uint8_t> out);

// Version bytes the board puts in every block header.
struct BoardVersion {
  std::uint8_t firmware = 0x09;
  std::uint8_t hardware = 0x01;
  std::uint16_t count = 1;
};

// The blocks of one recording: `slotCount` slots of `slotBytes` sample bytes each (cut to whole
// samples), filled one after another from one sample stream.
class RecordBlockWriter {
public:
  RecordBlockWriter(const RecordingSetup &setup, std::uint32_t slotCount, std::uint64_t slotBytes,
                    BoardVersion version = {});

  const SampleStream &stream() const { return stream_; }
  std::uint32_t slotCount() const { return slotCount_; }
  std::uint64_t PayloadBytes() const { return payloadBytes_; }
  std::uint64_t BlockBytes() const { return kBlockHeader + payloadBytes_; }

  // The header of slot `slot`, filled at `timeMicros`.
  RecordBlockHeader Header(std::uint32_t slot, std::uint64_t timeMicros) const;
  // Bytes [offset, offset + out.size()) of the block that `header` describes; out must not reach
  // past BlockBytes().
  void WritePart(const RecordBlockHeader &header, std::uint64_t offset, std::span<std::uint8_t> out);

private:
  static constexpr std::size_t kBlockHeader = 512;

  SampleStream stream_;
  std::uint32_t slotCount_;
  std::uint64_t payloadBytes_;
  BoardVersion version_;
};

}  // namespace zorsim
