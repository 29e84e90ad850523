// Sample words of the board's recordings: the camera stream, clock by clock, as the record DMA
// stores it (little-endian words of 2, 4 or 8 bytes).
//
// Parallel samples carry data and a 16-bit flag unit whose bit 8 is VSync (inside a frame) and bit
// 9 HSync (inside a line's picture); both read 1 on picture samples, VSync alone on the blanking
// between lines, neither in the gap between frames:
//   2 bytes: data bits 0-7 (one byte per clock), flag unit bits 0-15
//   4 bytes: data bits 0-15 (0-23 for 3-byte pixels), flag unit bits 16-31
//   8 bytes: data bits 0-31, flag unit bits 32-47
// On the 8-bit bus and in 2-byte samples a clock carries one byte of the frame; otherwise one
// pixel: 2-byte pixels as (first byte << 8 | second byte), RAW8 as the byte, RAW20 as its 20-bit
// value, RGB24 and RGB32 as B | G << 8 | R << 16.
//
// MIPI samples (8 bytes on a MIPI board) carry 32 data bits, DE (inside a line's data), HS (the
// first data word of a line) and VS (inside a frame) of each virtual channel n at bits 32 + 3n,
// 33 + 3n and 34 + 3n, the packet's virtual channel at bits 44-47 and data type at 48-53, and the
// ECC[0], ECC[1] and CRC errors at bits 54, 55 and 56. A data word holds the frame's bytes
// big-endian (YUV422: U Y0 V Y1; RAW8: four pixels; RAW10 to RAW16: two pixels, the first in the
// high half), except RAW20 (one 20-bit pixel) and RGB888 (one pixel, R << 16 | G << 8 | B).
//
// The library's recording scan finds frames by VSync alone (VS of channel 0 on a MIPI board), so
// the data bits carry the camera's bytes exactly as it sent them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "simframes/test_picture.h"
#include "simframes/video_format.h"

namespace zorsim {

// The recording header's sample size code: 1 for 2-byte, 2 for 4-byte, 3 for 8-byte samples.
unsigned SampleSizeCode(unsigned sampleBytes);

struct SampleError {
  enum class Kind : std::uint8_t { kEcc0, kEcc1, kCrc };
  std::uint64_t frame = 0;  // frame number in the stream
  std::uint32_t line = 0;
  Kind kind = Kind::kCrc;  // ECC errors mark the line's first data word, CRC errors its last
};

struct RecordingSetup {
  VideoFormat format;
  std::uint32_t width = 640;  // camera pixels
  std::uint32_t height = 480;
  unsigned sampleBytes = 2;     // 2, 4 or 8
  unsigned virtualChannel = 0;  // MIPI: 0 to 3
  // Blanking after each line and after each frame, in samples; 0 picks a length from the line.
  std::uint32_t lineBlankSamples = 0;
  std::uint32_t frameBlankSamples = 0;
  // Where in the frame period the recording begins; a recording usually starts inside a frame.
  std::uint64_t startSample = 0;
  std::vector<SampleError> errors;  // MIPI samples only
};

// True when the setup's format is valid, its picture is not empty, the sample size is 2, 4 or 8
// and the virtual channel is 0 to 3.
bool IsValid(const RecordingSetup &setup);

// The endless sample stream of one recording, written piece by piece from any position.
class SampleStream {
public:
  explicit SampleStream(const RecordingSetup &setup);

  const RecordingSetup &setup() const { return setup_; }
  const TestPicture &picture() const { return picture_; }
  bool mipi() const { return mipi_; }
  unsigned sampleBytes() const { return setup_.sampleBytes; }
  std::uint32_t ActiveSamplesPerLine() const { return active_; }
  std::uint32_t SamplesPerLine() const { return active_ + lineBlank_; }
  std::uint64_t SamplesPerFrame() const { return period_; }

  // Position in samples counted from the start of frame 0; the stream starts at setup.startSample.
  std::uint64_t position() const { return position_; }
  void Seek(std::uint64_t sample) { position_ = sample; }
  // Writes the next out.size() / sampleBytes() samples and moves on by as many.
  void Fill(std::span<std::uint8_t> out);

private:
  enum class Part : std::uint8_t { kPicture, kLineBlank, kFrameBlank };
  std::uint64_t Flags(Part part) const;
  void RenderFrame(std::uint64_t frame);
  // Writes `count` samples of line `line` from active sample `from` on.
  std::uint8_t *WritePicture(std::uint64_t frame, std::uint32_t line, std::uint32_t from, std::uint32_t count,
                             std::uint8_t *out);
  std::uint8_t *WriteBlank(Part part, std::uint64_t count, std::uint8_t *out) const;
  std::uint64_t ErrorFlags(std::uint64_t frame, std::uint32_t line, SampleError::Kind kind) const;

  RecordingSetup setup_;
  TestPicture picture_;
  bool mipi_;
  bool byteClock_;  // one frame byte per sample (otherwise one pixel or one MIPI word)
  unsigned bytesPerPixel_;
  std::uint32_t rowBytes_;
  std::uint32_t active_;
  std::uint32_t lineBlank_;
  std::uint64_t period_;
  std::uint64_t position_;
  std::uint64_t renderedFrame_ = ~std::uint64_t{0};
  std::vector<std::uint8_t> frameBytes_;
};

}  // namespace zorsim
