// The recorded blocks in a process's data buffer: their sample runs, the frame scan and the copy-out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "shared_state.h"

namespace zorusb {

inline constexpr std::uint32_t kBlockHeaderBytes = 512;

// The samples of one recorded block: where they lie in the data buffer and how many bytes they are.
struct SampleRun {
  std::size_t offset;
  std::size_t bytes;
};

// The sample runs of the blocks the last download counted, in order. The block lengths come from
// the shared state, which any process may change: runs never reach past `bufferBytes`, and a block
// too short for its header ends the list.
std::vector<SampleRun> RecordedRuns(std::span<const std::uint32_t> blockLengths, std::size_t bufferBytes);

struct FrameScan {
  std::uint32_t firstFrameOffset = 0;  // data-buffer offset where the first whole frame's gap begins
  std::uint32_t frameLength = 0;       // sample bytes from one frame's end to the next one's
  std::uint32_t framesFound = 0;
};

// Where a sample carries the frame signal, set inside a frame: bit `mask` of its byte `byte`.
struct FrameSignal {
  unsigned byte = 0;
  std::uint8_t mask = 0;
};

// The vertical sync of the recording's samples: VS of channel 0 (bit 34) in MIPI samples, VSync of
// the flag unit (bit 8, 24 or 40) in 2-, 4- and 8-byte parallel samples. Data bits never count:
// they are the camera's pixels.
FrameSignal FrameSignalOf(unsigned sampleBytes, bool mipi);

// Follows the frame signal through the runs, one sample of `sampleBytes` at a time, and measures
// frames between its falling edges. A sample cut by the end of its run is passed over. Without any
// falling edge the first frame offset is the first sample of the recording.
FrameScan ScanFrames(const std::uint8_t *data, std::span<const SampleRun> runs, unsigned sampleBytes,
                     FrameSignal signal);

// Copies up to `count` sample bytes, from data-buffer offset `from` on (a position inside a run;
// anything before the first run starts at the first run), continuing run after run. Returns the
// bytes copied.
std::size_t CopySamples(const std::uint8_t *data, std::span<const SampleRun> runs, std::size_t from,
                        std::uint8_t *out, std::size_t count);

// Sample sizes of the board's recording: 2, 4 or 8 bytes, and the header's code for them (1, 2, 3).
unsigned RecordingSampleBytes(const BoardState &s);
std::uint16_t SampleCodeOf(unsigned sampleBytes);

}  // namespace zorusb
