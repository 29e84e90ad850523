// The frame parse of the viewer plug-ins, one run of equal sync levels at a time.
#include "lens/sample_frames.h"

#include <algorithm>

namespace lens {

SyncSignals SyncSignals::Mipi(int syncMode) {
  const bool high = syncMode == 0;
  return {0x4, 0x1, static_cast<std::uint16_t>(high ? 0x4 : 0), static_cast<std::uint16_t>(high ? 0x1 : 0)};
}

SyncSignals SyncSignals::Parallel(int syncMode) {
  const bool high = syncMode == 0;
  return {0x100, 0x200, static_cast<std::uint16_t>(high ? 0x100 : 0), static_cast<std::uint16_t>(high ? 0x200 : 0)};
}

FrameParse ParseFrames(const SampleWords &samples, const SyncSignals &sync) {
  FrameParse result;
  const std::uint16_t both = sync.frameMask | sync.lineMask;
  const std::uint16_t pixel = sync.frameActive | sync.lineActive;
  const std::uint64_t sampleBytes = samples.SampleBytes();

  bool inFrame = false, inLine = false, afterBlank = false;
  std::uint64_t frameStart = 0;
  std::int64_t frameNumber = 0, pixelCount = 0, lineCount = 0, hCount = 0, vCount = 0;
  const auto narrow = [](std::int64_t v) { return static_cast<std::int32_t>(v); };

  // Every sample of a run has the same levels, so a run is taken at once: its first sample decides
  // what happens, the others only add to a count.
  for (std::size_t i = 0, n = samples.size(); i < n;) {
    const std::uint16_t levels = samples.Flags(i) & both;
    const std::size_t end = samples.NextFlagsChange(i + 1, both, levels);
    const std::int64_t run = static_cast<std::int64_t>(end - i);
    if (levels == pixel) {
      if (!inFrame) {
        frameStart = i * sampleBytes;
        ++frameNumber;
        pixelCount = run;
        lineCount = 0;
        inFrame = true;
      } else {
        pixelCount += run;
      }
      inLine = true;
    } else if ((levels & sync.frameMask) == sync.frameActive) {
      // Blanking inside a frame: the first sample ends a running line.
      if (inLine) ++lineCount;
      hCount += run;
      inLine = false;
    } else if ((levels & sync.lineMask) == sync.lineActive) {
      // A line pulse outside the frame: no line ends here, and the frame is broken off.
      inFrame = false;
      if (afterBlank) {
        ++vCount;
        afterBlank = false;
      }
    } else {
      if (inLine) ++lineCount;
      if (inFrame) {
        if (lineCount == 0) return result;  // ok stays false; the frames so far are kept
        const std::int64_t pixels = sampleBytes == 2 ? pixelCount / 2 : pixelCount;
        result.frames.emplace_back(frameStart, i * sampleBytes - 1, narrow(pixels), narrow(lineCount),
                                   narrow(frameNumber), narrow(vCount), narrow(hCount / lineCount));
        hCount = 0;
        vCount = 0;
      }
      if (inLine) lineCount += run - 1;  // the line is never closed in the gap
      inFrame = false;
      afterBlank = true;
    }
    i = end;
  }
  // A recording asked for by frames ends right after its last frame's last line, with no blanking
  // to end it: that frame is whole when its last line is closed and it has as many lines as the
  // frame before it. A frame cut short stays out.
  if (inFrame && !inLine && lineCount > 0 && !result.frames.empty() &&
      result.frames.back().LineCount() == lineCount) {
    const std::int64_t pixels = sampleBytes == 2 ? pixelCount / 2 : pixelCount;
    result.frames.emplace_back(frameStart, samples.size() * sampleBytes - 1, narrow(pixels),
                               narrow(lineCount), narrow(frameNumber), narrow(vCount),
                               narrow(hCount / lineCount));
  }
  if (result.frames.empty()) {
    const std::int64_t lines = std::max<std::int64_t>(lineCount, 1);
    result.frames.emplace_back(frameStart, frameStart, narrow(pixelCount), narrow(lines), narrow(frameNumber),
                               narrow(vCount), narrow(hCount / lines));
  }
  result.ok = true;
  return result;
}

std::size_t RecordCovering(const std::vector<FrameRecord> &frames, std::uint64_t byteOffset) {
  // Records are in stream order, so their last bytes rise: the first one at or past the byte.
  const auto it = std::lower_bound(frames.begin(), frames.end(), byteOffset,
                                   [](const FrameRecord &r, std::uint64_t b) { return r.LastByte() < b; });
  return it == frames.end() ? 0 : static_cast<std::size_t>(it - frames.begin()) + 1;
}

}  // namespace lens
