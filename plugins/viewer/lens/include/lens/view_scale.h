// The mapping between picture pixels, samples and time of the waveform views: zoom and scroll as
// one small value, so that drawing, hit tests, searches and labels agree.
#pragma once
#include <algorithm>
#include <cstdint>

namespace lens {

struct ViewScale {
  double pixelsPerSample = 32.0;  // P
  std::int64_t scroll = 0;        // s: pixels scrolled from sample 0
  int width = 0;                  // picture width in pixels

  // The sample under picture pixel x: (x + s) / P, truncated.
  std::int64_t SampleAt(int x) const {
    return static_cast<std::int64_t>(static_cast<double>(x + scroll) / pixelsPerSample);
  }
  std::int64_t LeftSample() const { return SampleAt(0); }
  // Picture pixel of sample n: P x n - s.
  double PixelOf(std::int64_t n) const { return pixelsPerSample * static_cast<double>(n) - static_cast<double>(scroll); }
  // The time at pixel x in microseconds for a sample clock of `kiloHertz` (1 when it is 0).
  double TimeAt(int x, double kiloHertz) const {
    const double f = kiloHertz == 0.0 ? 1.0 : kiloHertz;
    return static_cast<double>(x + scroll) / pixelsPerSample * 1000.0 / f;
  }
  // The scroll position that puts sample n at the left edge.
  std::int64_t ScrollOf(std::int64_t n) const {
    return static_cast<std::int64_t>(static_cast<double>(n) * pixelsPerSample);
  }
  // The last scroll position for `samples` samples: the end of the data at the right edge, never
  // below 0.
  std::int64_t ScrollMax(std::int64_t samples) const {
    return std::max<std::int64_t>(0, ScrollOf(samples) - width);
  }
};

}  // namespace lens
