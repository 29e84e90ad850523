// Frame and line finding over DAT samples: runs of equal sync bits are skipped sixteen bytes at a
// time, so the walk costs little more than reading the samples once.
#include "decoder/dat_scan.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "formats/byte_order.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace decoder {

namespace {

// Where a sample's sync bits are: the 16-bit unit at flagOffset, bits `mask` of it.
struct SyncLayout {
  unsigned sampleBytes = 2;
  unsigned flagOffset = 0;
  std::uint16_t mask = 0;
};

std::uint16_t SyncBits(const std::uint8_t *sample, const SyncLayout &layout) {
  return formats::LoadLe16(sample + layout.flagOffset) & layout.mask;
}

std::size_t FindChangeScalar(const std::uint8_t *base, std::size_t from, std::size_t count,
                             const SyncLayout &layout, std::uint16_t bits) {
  for (std::size_t i = from; i < count; ++i) {
    if (SyncBits(base + i * layout.sampleBytes, layout) != bits) return i;
  }
  return count;
}

std::size_t FindEqualScalar(const std::uint8_t *base, std::size_t from, std::size_t count,
                            const SyncLayout &layout, std::uint16_t bits) {
  for (std::size_t i = from; i < count; ++i) {
    if (SyncBits(base + i * layout.sampleBytes, layout) == bits) return i;
  }
  return count;
}

// Index of the first sample in [from, count) whose sync bits differ from (Find) or equal
// (FindEqual) `bits`; count when none.
class ChangeFinder {
public:
  explicit ChangeFinder(const SyncLayout &layout) : layout_(layout) {
#if defined(__SSE2__)
    alignas(16) std::uint16_t lanes[8];
    for (unsigned k = 0; k < 8; ++k) {
      lanes[k] = (2 * k) % layout.sampleBytes == layout.flagOffset ? layout.mask : 0;
    }
    mask_ = _mm_load_si128(reinterpret_cast<const __m128i *>(lanes));
    for (unsigned k = 0; k < 8; ++k) {
      if (lanes[k] != 0) flagBytes_ |= 3u << (2 * k);
    }
#endif
  }

  std::size_t FindEqual(const std::uint8_t *base, std::size_t from, std::size_t count,
                        std::uint16_t bits) const {
#if defined(__SSE2__)
    const unsigned size = layout_.sampleBytes;
    const std::size_t perVector = 16 / size;
    const __m128i expected = _mm_and_si128(_mm_set1_epi16(static_cast<short>(bits)), mask_);
    // Lanes without a flag unit always compare equal; only the flag lanes count.
    const auto equal = [&](const std::uint8_t *p) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
      return _mm_cmpeq_epi16(_mm_and_si128(v, mask_), expected);
    };
    std::size_t i = from;
    while (count - i >= 4 * perVector) {
      const std::uint8_t *p = base + i * size;
      const __m128i any =
          _mm_or_si128(_mm_or_si128(equal(p), equal(p + 16)), _mm_or_si128(equal(p + 32), equal(p + 48)));
      if ((static_cast<unsigned>(_mm_movemask_epi8(any)) & flagBytes_) != 0) break;
      i += 4 * perVector;
    }
    while (count - i >= perVector) {
      const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(equal(base + i * size))) & flagBytes_;
      if (found != 0) return i + static_cast<unsigned>(std::countr_zero(found)) / size;
      i += perVector;
    }
    return FindEqualScalar(base, i, count, layout_, bits);
#else
    return FindEqualScalar(base, from, count, layout_, bits);
#endif
  }

  std::size_t Find(const std::uint8_t *base, std::size_t from, std::size_t count, std::uint16_t bits) const {
#if defined(__SSE2__)
    const unsigned size = layout_.sampleBytes;
    const std::size_t perVector = 16 / size;
    // Every 16 bytes hold whole samples, so each vector sees the flag units in the same lanes.
    const __m128i expected = _mm_and_si128(_mm_set1_epi16(static_cast<short>(bits)), mask_);
    const auto same = [&](const std::uint8_t *p) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
      return _mm_cmpeq_epi16(_mm_and_si128(v, mask_), expected);
    };
    std::size_t i = from;
    while (count - i >= 4 * perVector) {
      const std::uint8_t *p = base + i * size;
      const __m128i all =
          _mm_and_si128(_mm_and_si128(same(p), same(p + 16)), _mm_and_si128(same(p + 32), same(p + 48)));
      if (_mm_movemask_epi8(all) != 0xFFFF) break;
      i += 4 * perVector;
    }
    while (count - i >= perVector) {
      const int equal = _mm_movemask_epi8(same(base + i * size));
      if (equal != 0xFFFF) {
        return i + static_cast<unsigned>(std::countr_zero(static_cast<unsigned>(~equal & 0xFFFF))) / size;
      }
      i += perVector;
    }
    return FindChangeScalar(base, i, count, layout_, bits);
#else
    return FindChangeScalar(base, from, count, layout_, bits);
#endif
  }

private:
  SyncLayout layout_;
#if defined(__SSE2__)
  __m128i mask_;
  unsigned flagBytes_ = 0;  // movemask bits of the flag lanes
#endif
};

enum SampleClass : unsigned {
  kFrameGap = 0,  // neither bit active
  kLineGap = 1,   // frame bit only
  kSyncOnly = 2,  // line bit only: ignored
  kPicture = 3,   // both
};

}  // namespace

unsigned MipiChannel(int vcidFilter) {
  return vcidFilter >= 1 && vcidFilter <= 3 ? static_cast<unsigned>(vcidFilter) : 0;
}

unsigned MipiPixelsPerSample(int pictureType) {
  switch (pictureType) {
    case 2:  // RAW-8bit
      return 4;
    case 9:   // RAW-20bit
    case 13:  // RGB24
      return 1;
    default:
      return 2;
  }
}

namespace {

// Where a recording's sync bits are and which level is active.
struct SyncBitsOf {
  explicit SyncBitsOf(const DatScanSettings &settings) {
    // MIPI samples are 64-bit words whatever the header's width says.
    layout.sampleBytes = settings.mipi ? 8 : settings.dataWidth == 1 ? 2 : settings.dataWidth == 2 ? 4 : 8;
    if (settings.mipi) {
      const unsigned channel = MipiChannel(settings.vcidFilter);
      layout.flagOffset = 4;
      lineShift = 3 * channel;       // DE of the channel
      frameShift = 3 * channel + 2;  // VS of the channel
    } else {
      layout.flagOffset = layout.sampleBytes == 2 ? 0 : layout.sampleBytes == 4 ? 2 : 4;
      frameShift = 8;  // VSync
      lineShift = 9;   // HSync
      if (settings.syncMode == 1) invert = 0x0300;
    }
    layout.mask = static_cast<std::uint16_t>(1u << lineShift | 1u << frameShift);
  }
  SyncLayout layout;
  unsigned lineShift = 0, frameShift = 0;
  std::uint16_t invert = 0;  // bits whose active level is 0
};

// The walk over any range of one recording's samples.
class Walker {
public:
  Walker(std::span<const std::uint8_t> samples, const DatScanSettings &settings)
      : settings_(settings), sync_(settings), finder_(sync_.layout) {
    // Sample positions are kept as 32-bit indexes, as many as a recording's 32-bit size can hold.
    samples = samples.first(std::min<std::size_t>(samples.size(), std::numeric_limits<std::uint32_t>::max()));
    base_ = samples.data();
    count_ = samples.size() / sync_.layout.sampleBytes;
  }

  std::size_t Count() const { return count_; }

  // A frame gap has neither bit at its active level.
  std::size_t NextFrameGap(std::size_t from) const {
    return finder_.FindEqual(base_, std::min(from, count_), count_, sync_.invert & sync_.layout.mask);
  }

  // Walks samples [first, end); a walk given `stopFrom` ends early, after the first frame gap that
  // reaches sample stopFrom, as a walk up to and including that gap sample would.
  DatScanResult Scan(std::size_t first, std::size_t end, const DatFrameCallback &onFrame,
                     std::size_t stopFrom = std::numeric_limits<std::size_t>::max()) const;

private:
  // Lines of the frame listed before the one that begins at sample `frameStart`; 0 when none is.
  std::uint64_t LinesOfFrameBefore(const DatScanResult &walked, std::size_t frameStart) const;

  DatScanSettings settings_;
  SyncBitsOf sync_;
  ChangeFinder finder_;
  const std::uint8_t *base_ = nullptr;
  std::size_t count_ = 0;
};

DatScanResult Walker::Scan(std::size_t first, std::size_t end, const DatFrameCallback &onFrame,
                           std::size_t stopFrom) const {
  DatScanResult result;
  if (!settings_.mipi && settings_.syncMode != 0 && settings_.syncMode != 1) {
    result.syncModeError = true;
    result.error = DatScanError::kFrameCountZero;
    return result;
  }
  end = std::min(end, count_);
  const unsigned sampleBytes = sync_.layout.sampleBytes;
  const bool halve = !settings_.mipi && settings_.dataWidth == 1;  // one byte of a two-byte pixel
  const std::uint64_t pixelsPerSample = settings_.mipi ? settings_.mipiPixelsPerSample : 1;

  bool inFrame = false, lineOpen = false;
  std::uint64_t pictureCount = 0, lineCount = 0, frameStart = 0;
  std::vector<std::uint32_t> lineStarts;
  // Lists the open frame, which ends before sample `end`.
  const auto complete = [&](std::size_t endSample) {
    const std::uint64_t pixels = (halve ? pictureCount / 2 : pictureCount) * pixelsPerSample;
    DatFrameSpan frame;
    frame.firstByte = frameStart;
    frame.endByte = std::uint64_t{endSample} * sampleBytes;
    frame.width = static_cast<std::int32_t>(pixels / lineCount);
    frame.height = static_cast<std::int32_t>(lineCount);
    frame.lineStarts = std::move(lineStarts);
    if (onFrame) onFrame(result.frames.size(), frame);
    result.frames.push_back(std::move(frame));
    lineStarts = {};
    lineStarts.reserve(lineCount);
  };
  std::size_t i = first;
  while (i < end) {
    const std::uint16_t bits = SyncBits(base_ + i * sampleBytes, sync_.layout);
    std::size_t next = finder_.Find(base_, i + 1, end, bits);
    const std::uint16_t active = bits ^ (sync_.invert & sync_.layout.mask);
    const unsigned kind = ((active >> sync_.frameShift) & 1) | ((active >> sync_.lineShift) & 1) << 1;
    switch (kind) {
      case kPicture:
        if (!inFrame) {
          inFrame = true;
          frameStart = std::uint64_t{i} * sampleBytes;
          pictureCount = 0;
          lineCount = 0;
          lineStarts.clear();
        }
        if (!lineOpen) {
          lineOpen = true;
          lineStarts.push_back(static_cast<std::uint32_t>(i));
        }
        pictureCount += next - i;
        break;
      case kLineGap:
        if (lineOpen) {
          lineOpen = false;
          ++lineCount;
        }
        break;
      case kFrameGap:
        // The line still open is the frame's last. It is closed here, so that a frame beginning
        // right after this gap records the start of its first line.
        if (lineOpen) {
          lineOpen = false;
          ++lineCount;
        }
        if (inFrame) {
          if (lineCount == 0) {
            result.error = DatScanError::kLineCountZero;
            return result;
          }
          complete(i);
        }
        inFrame = false;
        if (next > stopFrom) next = end;  // ends the walk; with no frame open, the end lists none
        break;
      default:  // the line bit alone
        break;
    }
    i = next;
  }
  // A recording asked for by frames ends right after its last frame's last line, with no gap to
  // complete it. That frame is whole when its lines are closed and as many as the frame's before
  // it; a frame cut short by the end of the samples stays unlisted.
  if (end == count_ && inFrame && !lineOpen && lineCount > 0 &&
      LinesOfFrameBefore(result, static_cast<std::size_t>(frameStart / sampleBytes)) == lineCount) {
    complete(end);
  }
  if (result.frames.empty()) result.error = DatScanError::kFrameCountZero;
  return result;
}

std::uint64_t Walker::LinesOfFrameBefore(const DatScanResult &walked, std::size_t frameStart) const {
  if (!walked.frames.empty()) return static_cast<std::uint64_t>(walked.frames.back().height);
  // This walk began after that frame: walk it again, from the frame gap before it on.
  const auto frameGap = [&](std::size_t k) {
    const std::uint16_t active =
        SyncBits(base_ + k * sync_.layout.sampleBytes, sync_.layout) ^ (sync_.invert & sync_.layout.mask);
    return (active & (1u << sync_.frameShift | 1u << sync_.lineShift)) == 0;
  };
  // A walk that begins on a frame gap stands as the whole walk stands there; go back one stretch
  // between frame gaps at a time until a walk up to the frame lists one.
  std::size_t k = frameStart;
  while (k > 0) {
    while (k > 0 && frameGap(k - 1)) --k;
    while (k > 0 && !frameGap(k - 1)) --k;
    const DatScanResult before = Scan(k > 0 ? k - 1 : 0, frameStart, {});
    if (!before.frames.empty()) return static_cast<std::uint64_t>(before.frames.back().height);
  }
  return 0;
}

}  // namespace

DatScanResult ScanDatSamples(std::span<const std::uint8_t> samples, const DatScanSettings &settings,
                             const DatFrameCallback &onFrame) {
  const Walker walker(samples, settings);
  return walker.Scan(0, walker.Count(), onFrame);
}

std::vector<DatScanPiece> SplitDatSamples(std::span<const std::uint8_t> samples,
                                          const DatScanSettings &settings, std::size_t pieces) {
  const std::size_t count = Walker(samples, settings).Count();
  const std::size_t n = std::max<std::size_t>(1, std::min(pieces, count));
  std::vector<DatScanPiece> out;
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k)
    out.push_back({count / n * k, k + 1 == n ? count : count / n * (k + 1)});
  return out;
}

DatScanResult ScanDatPiece(std::span<const std::uint8_t> samples, const DatScanSettings &settings,
                           const DatScanPiece &piece, const DatFrameCallback &onFrame) {
  const Walker walker(samples, settings);
  // After a frame gap the walk stands as it stands before the first sample: a piece after the first
  // begins on the first frame gap it holds, where the walk of the piece before it ended.
  const std::size_t first = piece.firstSample == 0 ? 0 : walker.NextFrameGap(piece.firstSample);
  return walker.Scan(first, walker.Count(), onFrame, piece.endSample);
}

}  // namespace decoder
