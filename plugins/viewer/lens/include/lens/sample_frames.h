// The frames of a recording copy: the sample stream cut at its sync signals into FrameRecord entries.
#pragma once
#include <cstdint>
#include <vector>

#include "lens/sample_layout.h"

namespace lens {

// One frame found in the samples. Positions are byte offsets from the first sample byte (the copy's
// byte 60), so a record stays valid whatever buffer holds the copy.
class FrameRecord {
public:
  FrameRecord() = default;
  FrameRecord(std::uint64_t firstSample, std::uint64_t lastByte, std::int32_t pixelCount, std::int32_t lineCount,
              std::int32_t frameNumber, std::int32_t vBlanking, std::int32_t hBlanking)
      : firstSample_(firstSample),
        lastByte_(lastByte),
        pixelCount_(pixelCount),
        lineCount_(lineCount),
        frameNumber_(frameNumber),
        vBlanking_(vBlanking),
        hBlanking_(hBlanking) {}

  std::uint64_t FirstSample() const { return firstSample_; }  // offset of the frame's first sample
  std::uint64_t LastByte() const { return lastByte_; }        // offset of its last sample's final byte
  std::int32_t PixelCount() const { return pixelCount_; }
  std::int32_t LineCount() const { return lineCount_; }
  std::int32_t FrameNumber() const { return frameNumber_; }  // 1-based over the whole recording
  std::int32_t VBlanking() const { return vBlanking_; }
  std::int32_t HBlanking() const { return hBlanking_; }
  std::int32_t ImageWidth() const { return lineCount_ != 0 ? pixelCount_ / lineCount_ : 0; }
  std::int32_t ImageHeight() const { return lineCount_; }
  std::uint64_t ByteSpan() const { return lastByte_ - firstSample_ + 1; }

  friend bool operator==(const FrameRecord &, const FrameRecord &) = default;

private:
  std::uint64_t firstSample_ = 0;
  std::uint64_t lastByte_ = 0;
  std::int32_t pixelCount_ = 0;
  std::int32_t lineCount_ = 0;
  std::int32_t frameNumber_ = 0;
  std::int32_t vBlanking_ = 0;
  std::int32_t hBlanking_ = 0;
};

// Which flag-unit bits carry the frame signal (VS0 or VSync) and the line signal (DE0 or HSync), and
// which level of each counts as active: the bit itself when active high, 0 when active low.
struct SyncSignals {
  std::uint16_t frameMask;
  std::uint16_t lineMask;
  std::uint16_t frameActive;
  std::uint16_t lineActive;

  // Lanelens: VS0 is flag bit 2, DE0 bit 0; SyncMode 0 active high, any other value active low.
  static SyncSignals Mipi(int syncMode);
  // Edgelens: VSync is flag bit 8, HSync bit 9, with the same polarity rule.
  static SyncSignals Parallel(int syncMode);
};

struct FrameParse {
  bool ok = false;  // false: data_width not 1-3, or a frame ended without a complete line
  std::vector<FrameRecord> frames;
};

// Cuts the samples into frames in one pass (runs of equal sync levels are taken whole). A frame
// starts at the first sample with both signals active, ends at the first sample with neither; a
// sample with only the line signal active breaks a frame off without a record. Without any
// complete frame the list holds one record for the whole stream. Pixel counts of 2-byte samples are
// halved in the frames found (not in that fallback record). A frame that ends without a completed
// line stops the parse: ok false, the frames before it kept.
FrameParse ParseFrames(const SampleWords &samples, const SyncSignals &sync);

// The 1-based number (list position + 1) of the record that covers the byte at `byteOffset`: record
// i covers the bytes after record i - 1's last byte (from 0 for the first) up to its own last byte.
// 0 when no record covers it.
std::size_t RecordCovering(const std::vector<FrameRecord> &frames, std::uint64_t byteOffset);

}  // namespace lens
