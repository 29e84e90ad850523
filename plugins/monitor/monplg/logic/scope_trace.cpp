// The waveform monitors' trace extraction and their scroll and cursor rules.
#include "scope_trace.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <limits>

#include "pix/picture_type.h"
#include "pix/pixel.h"

namespace monplg {

// Turns a cursor, scroll position and scale into pixel positions in the picture, and those pixels
// into component values to plot. TracePixels works out the positions by arithmetic alone, without
// reading the picture's bytes, so a caller can first copy just those pixels; ExtractTrace then
// walks the same layout and decodes each pixel with DecodeScopePixel. ScopeStep gives the distance
// between samples to the layout, the scroll range and the scroll alignment, so the three agree at
// half scale. No state is kept between calls.
int ScopeStep(double scale) { return scale > 0 ? std::max(1, static_cast<int>(1 / scale)) : 1; }

ScopeSample DecodeScopePixel(const std::uint8_t *p, int pictureType) {
  if (pictureType == PT_RGB565) {
    // The word is little-endian, so green straddles both bytes. The missing low bits stay zero:
    // the bytes 0xFF, 0xFF decode to 248, 252, 248, not to 255.
    const int r = p[1] & 0xF8;
    const int g = ((p[1] & 7) << 5) | ((p[0] >> 3) & 0x1C);
    const int b = (p[0] & 0x1F) << 3;
    const CYUV yuv{CRGB(r, g, b)};
    return {yuv.Y, yuv.U, yuv.V, r, g, b};
  }
  CRGB rgb;
  rgb.YuvToRgb(p[0], p[1], p[2]);
  return {p[0], p[1], p[2], rgb.R, rgb.G, rgb.B};
}

TraceLayout TracePixels(const ScopePicture &picture, ScopeAxis axis, int cursor, int first, double scale) {
  const int width = picture.width, height = picture.height;
  TraceLayout layout;
  layout.pixelBytes = picture.pictureType == PT_RGB565 ? 2 : 3;
  if (width <= 0 || height <= 0 || cursor < 0 || first < 0) return layout;
  if (cursor >= (axis.column ? width : height)) return layout;
  const int extent = axis.column ? height : width;
  const int step = ScopeStep(scale);
  // int(extent x scale), never more than the plot shows, and never past the picture's end.
  int count = std::min(static_cast<int>(static_cast<unsigned>(extent) * scale), axis.plotSamples);
  // Counts the steps that still fit: with extent 720, first 700 and step 2 it is (719 - 700) / 2 +
  // 1 = 10, the pixels 700 to 718.
  count = std::min(count, first < extent ? (extent - 1 - first) / step + 1 : 0);

  const std::size_t w = static_cast<std::size_t>(width);
  layout.start = axis.column ? static_cast<std::size_t>(first) * w + static_cast<std::size_t>(cursor)
                             : static_cast<std::size_t>(cursor) * w + static_cast<std::size_t>(first);
  // In pixels like start; ByteOffset turns both into bytes. At half scale a column of a 1920 wide
  // picture advances by 3840, a row by 2.
  layout.advance = (axis.column ? w : 1) * static_cast<std::size_t>(step);
  layout.count = std::max(count, 0);
  return layout;
}

std::vector<ScopeSample> ExtractTrace(const ScopePicture &picture, ScopeAxis axis, int cursor, int first,
                                      double scale) {
  const TraceLayout layout = TracePixels(picture, axis, cursor, first, scale);
  std::vector<ScopeSample> trace;
  trace.reserve(static_cast<std::size_t>(layout.count));
  for (int i = 0; i < layout.count; ++i) {
    const std::size_t at = layout.ByteOffset(i);
    if (at + layout.pixelBytes > picture.bytes.size()) break;
    trace.push_back(DecodeScopePixel(picture.bytes.data() + at, picture.pictureType));
  }
  return trace;
}

ScopeScroll ScopeScrollRange(ScopeAxis axis, int extent, double scale, int lower, int upper) {
  if (static_cast<unsigned>(extent) <= static_cast<unsigned>(axis.plotSamples)) {
    upper = 0;
  } else {
    const int step = ScopeStep(scale);
    // One plot covers plotSamples x step pixels. ScopeV with 2160 rows and upper 2159 ends at 1439
    // at full scale; at half scale 2159 - 1440 = 719 is lowered to 718.
    upper -= axis.plotSamples * step;
    if (step != 1 && upper > 0) upper -= upper % step;
  }
  if (upper <= 0) return {};
  return {true, lower, upper};
}

int AlignScrollPosition(int position, double scale) {
  const int step = ScopeStep(scale);
  return step == 1 ? position : position - position % step;
}

int ParseDecimal(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    // Past the int range the value only grows: keep it just beyond, so that clamping still works.
    value = std::min<long long>(value * 10 + (c - '0'), std::numeric_limits<int>::max() + 1LL);
  }
  if (negative) value = -value;
  return static_cast<int>(
      std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Gives lower when upper lies below it, a case std::clamp leaves undefined.
int ClampCursor(int value, int lower, int upper) { return std::max(lower, std::min(value, upper)); }

}  // namespace monplg
