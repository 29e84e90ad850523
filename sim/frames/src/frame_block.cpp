// Monitoring block headers and frames of the simulated capture board.
#include "simframes/frame_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zorsim {

// Builds monitoring blocks: a header of 32-bit words stored high byte first, followed by the test
// picture cut to a window. The requested window becomes a pixel rectangle once, when the writer is
// constructed, and the header and the renderer both use that rectangle, so they agree on the
// frame's size. A block with a frame has 1 in word 0; a block without one gets just the common
// words and keeps 0 there.
void PutHeaderWord(std::span<std::uint8_t> header, std::size_t index, std::uint32_t value) {
  std::uint8_t *p = header.data() + 4 * index;
  p[0] = static_cast<std::uint8_t>(value >> 24);
  p[1] = static_cast<std::uint8_t>(value >> 16);
  p[2] = static_cast<std::uint8_t>(value >> 8);
  p[3] = static_cast<std::uint8_t>(value);
}

std::uint32_t HeaderWord(std::span<const std::uint8_t> header, std::size_t index) {
  const std::uint8_t *p = header.data() + 4 * index;
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::chrono::nanoseconds NominalFramePeriod(double frameRate) {
  return std::chrono::nanoseconds(std::llround(1e9 / frameRate));
}

// Rounds to the nearest microsecond: 16,666,667 ns, the period at 60 frames per second, becomes
// 16,667.
std::uint32_t FramePeriodMicros(std::chrono::nanoseconds period) {
  return static_cast<std::uint32_t>((period.count() + 500) / 1000);
}

Rect WindowInPixels(const MonitorSetup &setup) {
  const Rect whole{0, 0, setup.cameraWidth, setup.cameraHeight};
  const std::uint32_t align = PixelAlignment(setup.format);
  // Rounding down puts the edge on an alignment step: with steps of 4, pixel 90 becomes 88, and a
  // picture 100 wide then leaves at most 12 pixels.
  const std::uint64_t x = WindowUnitsToPixels(setup.format, setup.window.x) / align * align;
  const std::uint64_t width = WindowUnitsToPixels(setup.format, setup.window.width) / align * align;
  const std::uint64_t y = setup.window.y;
  const std::uint64_t height = setup.window.height;
  // An empty window, or one starting outside the picture, selects the whole picture; this also
  // keeps the subtractions below from wrapping.
  if (width == 0 || height == 0 || x >= whole.width || y >= whole.height) return whole;
  // Clip to the picture, keeping the width a whole number of alignment steps.
  const std::uint64_t clippedWidth = std::min<std::uint64_t>(width, (whole.width - x) / align * align);
  if (clippedWidth == 0) return whole;
  return {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
          static_cast<std::uint32_t>(clippedWidth),
          static_cast<std::uint32_t>(std::min<std::uint64_t>(height, whole.height - y))};
}

FrameBlockWriter::FrameBlockWriter(const MonitorSetup &setup)
    : setup_(setup),
      window_(WindowInPixels(setup)),
      picture_(FrameLayout(setup.format), setup.cameraWidth, setup.cameraHeight) {}

void FrameBlockWriter::WriteCommonWords(std::span<std::uint8_t> out) const {
  // Words not set afterwards must read as zero even when the buffer held another block before.
  std::memset(out.data(), 0, kBlockHeaderSize);
  PutHeaderWord(out, 2, ToHeaderWidth(setup_.format, setup_.cameraWidth));
  PutHeaderWord(out, 3, setup_.cameraHeight);
  PutHeaderWord(out, 4, setup_.window.width);
  PutHeaderWord(out, 5, setup_.window.height);
  PutHeaderWord(out, 8, setup_.framePeriodMicros);
  if (setup_.format.bus == CameraBus::kMipi) {
    for (std::size_t i = 0; i < setup_.mipiRegisters.size(); ++i) {
      PutHeaderWord(out, 34 + i, setup_.mipiRegisters[i]);
    }
  }
}

void FrameBlockWriter::WriteFrameHeader(std::uint32_t frameNumber, std::uint32_t slot,
                                        std::span<std::uint8_t> out) const {
  WriteCommonWords(out);
  PutHeaderWord(out, 0, 1);
  PutHeaderWord(out, 1, frameNumber);
  // Words 4 and 5 hold the window as requested, these two the window after rounding and clipping,
  // which matches the pixels that follow.
  PutHeaderWord(out, 6, ToHeaderWidth(setup_.format, window_.width));
  PutHeaderWord(out, 7, window_.height);
  PutHeaderWord(out, 9, slot);
}

void FrameBlockWriter::WriteFrame(std::uint32_t frameNumber, std::uint32_t slot,
                                  std::span<std::uint8_t> out) const {
  WriteFrameHeader(frameNumber, slot, out);
  picture_.Render(frameNumber, window_, out.subspan(kBlockHeaderSize));
}

void FrameBlockWriter::WriteNoFrame(std::span<std::uint8_t> out) const { WriteCommonWords(out); }

}  // namespace zorsim
