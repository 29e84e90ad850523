// The walk over a DAT recording's samples that finds its frames and lines by their sync bits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace decoder {

struct DatScanSettings {
  std::uint16_t dataWidth = 1;  // 1, 2 or 3: 2-, 4- or 8-byte samples
  bool mipi = false;            // board_kind not 0
  // Parallel samples: 0 a picture sample has both sync bits at 1, 1 both at 0; any other value finds
  // no picture sample at all.
  int syncMode = 0;
  // MIPI samples: the virtual channel followed is this when it is 1, 2 or 3, else 0.
  int vcidFilter = 0;
  // MIPI samples: pixels one picture sample carries (the picture type decides).
  unsigned mipiPixelsPerSample = 2;
};

// The MIPI virtual channel followed for a VcidFilter setting: 1, 2 and 3 as given, anything else 0.
unsigned MipiChannel(int vcidFilter);

// Pixels per MIPI picture sample for a picture type: a 32-bit word carries four RAW-8 pixels, one
// RAW-20 or RGB-24 pixel, and two pixels of every other type.
unsigned MipiPixelsPerSample(int pictureType);

// One completed frame: where its samples lie and the size the walk found.
struct DatFrameSpan {
  std::uint64_t firstByte = 0;            // offset of its first picture sample in the sample bytes
  std::uint64_t endByte = 0;              // offset of the frame-gap sample that completed it (not part of it)
  std::int32_t width = 0;                 // picture samples (in pixels) per line: halved for 2-byte samples
  std::int32_t height = 0;                // lines
  std::vector<std::uint32_t> lineStarts;  // sample index of each line's first picture sample
};

enum class DatScanError : std::uint8_t {
  kNone,
  kLineCountZero,   // a frame ended before any of its lines did
  kFrameCountZero,  // no frame was completed
};

struct DatScanResult {
  std::vector<DatFrameSpan> frames;
  bool syncModeError = false;  // parallel samples with a sync mode other than 0 or 1
  DatScanError error = DatScanError::kNone;
};

// Walks whole samples (a trailing partial sample is ignored). Every sample is a picture sample
// (both sync bits active: line and frame bit set for MIPI), a line gap (only VSync / the frame bit),
// a frame gap (neither) or HSync alone (ignored). A picture sample outside a frame begins one and,
// outside a line, begins a line; a line gap ends the open line; a frame gap ends the open line and
// completes the open frame: width = its picture samples (halved for 2-byte parallel samples; for
// MIPI, times the pixels per sample) divided by its lines. Samples that run to the end of the
// recording without a frame gap complete their frame only when it is whole: its last line closed
// and as many lines as the frame listed before it (a recording of N frames ends right after the
// N-th); otherwise the frame is unfinished and unlisted.
//
// onFrame, when given, is called with each frame as soon as it is completed (before it is kept in
// the result), so that its picture can be converted while the walk goes on.
using DatFrameCallback = std::function<void(std::size_t index, const DatFrameSpan &frame)>;
DatScanResult ScanDatSamples(std::span<const std::uint8_t> samples, const DatScanSettings &settings,
                             const DatFrameCallback &onFrame = {});

// A piece of a recording that can be walked apart from the others: walking the pieces of
// SplitDatSamples one by one and joining their frames gives what one walk over the whole gives.
// A piece's walk begins on the first frame gap at or after firstSample (a piece whose firstSample
// is 0 begins there) and ends after the first frame gap at or after endSample, where the walk of
// the next piece begins: finding those gaps is part of each piece's own walk.
struct DatScanPiece {
  std::size_t firstSample = 0;
  std::size_t endSample = 0;
};
// At most `pieces` pieces of equal length, and at least one: with no samples, its walk still judges
// the settings.
std::vector<DatScanPiece> SplitDatSamples(std::span<const std::uint8_t> samples,
                                          const DatScanSettings &settings, std::size_t pieces);
DatScanResult ScanDatPiece(std::span<const std::uint8_t> samples, const DatScanSettings &settings,
                           const DatScanPiece &piece, const DatFrameCallback &onFrame = {});

}  // namespace decoder
