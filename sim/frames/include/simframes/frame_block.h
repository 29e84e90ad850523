// Monitoring blocks of the simulated capture board: a 512-byte big-endian block header, then a frame.
//
// Header words (big-endian u32, all others zero):
//   0      1 in a frame block, 0 in the no-frame block
//   1      frame number since the window started (0 in the no-frame block)
//   2, 3   camera width (board units) and height
//   4, 5   window width as written to its register, window height
//   6, 7   frame width (board units) and height; 0 in the no-frame block
//   8      frame period in microseconds (the library reports 100000000 / period, the rate * 100)
//   9      frame slot of the board's ring that held the frame
//   34-38  MIPI board: receiver registers 0x10000064, 0x1000006C, 0x10000070, 0x10000074, 0x1000007C
// The no-frame block is the header alone; the library tells it from a frame by its word 0 and its
// length, and its word 1 is never 1, which the library would take for a waiting frame.
#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "simframes/test_picture.h"
#include "simframes/video_format.h"

namespace zorsim {

inline constexpr std::size_t kBlockHeaderSize = 512;

// Big-endian word `index` of a block header.
void PutHeaderWord(std::span<std::uint8_t> header, std::size_t index, std::uint32_t value);
std::uint32_t HeaderWord(std::span<const std::uint8_t> header, std::size_t index);

// The monitor window registers 0xB0000010 to 0xB000001C as the library wrote them.
struct WindowRegisters {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

// The nominal frame period of a camera running at `frameRate` (> 0) frames a second, to the
// nanosecond, and in the whole microseconds that every frame block's header (word 8) and the
// receiver's period register carry.
std::chrono::nanoseconds NominalFramePeriod(double frameRate);
std::uint32_t FramePeriodMicros(std::chrono::nanoseconds period);

// Everything a monitoring run needs to know to build its blocks.
struct MonitorSetup {
  VideoFormat format;
  std::uint32_t cameraWidth = 640;  // pixels
  std::uint32_t cameraHeight = 480;
  WindowRegisters window;
  std::uint32_t framePeriodMicros = 33333;
  // MIPI board: registers 0x10000064, 0x1000006C, 0x10000070, 0x10000074, 0x1000007C.
  std::array<std::uint32_t, 5> mipiRegisters{};
};

// The cut-out in camera pixels that the window registers select: x and width turned back into
// pixels and snapped to the format's alignment, then clipped to the camera picture. A zero width or
// height, or a window that misses the picture, selects the whole picture.
Rect WindowInPixels(const MonitorSetup &setup);

// Builds the blocks of one monitoring run.
class FrameBlockWriter {
public:
  explicit FrameBlockWriter(const MonitorSetup &setup);

  const Rect &window() const { return window_; }
  const TestPicture &picture() const { return picture_; }
  // Header plus frame bytes.
  std::size_t BlockBytes() const { return kBlockHeaderSize + picture_.FrameBytes(window_); }

  // Frame `frameNumber` taken from ring slot `slot`; `out` holds at least BlockBytes().
  void WriteFrame(std::uint32_t frameNumber, std::uint32_t slot, std::span<std::uint8_t> out) const;
  // Only the header: the frame's words, with the picture left to the caller.
  void WriteFrameHeader(std::uint32_t frameNumber, std::uint32_t slot, std::span<std::uint8_t> out) const;
  // The block that answers a read when no frame is ready (kBlockHeaderSize bytes).
  void WriteNoFrame(std::span<std::uint8_t> out) const;

private:
  void WriteCommonWords(std::span<std::uint8_t> out) const;

  MonitorSetup setup_;
  Rect window_;
  TestPicture picture_;
};

}  // namespace zorsim
