// The waveform monitors' logic without a window: which pixels a trace reads, how they decode, and the
// rules of the scroll bar and the cursor of ScopeV (a column) and ScopeH (a row).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace monplg {

// The six traces in the order of their check boxes and of their drawing.
enum ScopeComponent : int { kTraceY, kTraceU, kTraceV, kTraceR, kTraceG, kTraceB, kTraceCount };

// One pixel as the traces show it: its Y, U, V, R, G and B, each 0..255.
using ScopeSample = std::array<int, kTraceCount>;

// What a waveform monitor plots across: ScopeV runs down a column, ScopeH along a row.
struct ScopeAxis {
  bool column;      // true: ScopeV (rows of one column); false: ScopeH (columns of one row)
  int plotSamples;  // 720 rows for ScopeV, 1280 columns for ScopeH

  static constexpr ScopeAxis ScopeV() { return {true, 720}; }
  static constexpr ScopeAxis ScopeH() { return {false, 1280}; }
};

// The picture the host published, as the plug-in copied it: width x height pixels of 3 bytes Y, U, V,
// or of 2 bytes RGB565 for picture type 1, row after row.
struct ScopePicture {
  std::span<const std::uint8_t> bytes;
  int width = 0, height = 0;
  int pictureType = 0;
};

// int(1 / scale): 1 at full scale, 2 at half scale.
int ScopeStep(double scale);

// The samples of the traces: along the cursor's column (ScopeV) or row (ScopeH) from `first` (the
// scroll position), every step-th pixel, at most min(int(extent x scale), plotSamples) of them. Pixels
// that would lie outside the picture or the copy end the trace early: a cursor or scroll position
// left over from a larger picture reads nothing.
std::vector<ScopeSample> ExtractTrace(const ScopePicture &picture, ScopeAxis axis, int cursor, int first,
                                      double scale);

// Where the pixels of a trace lie: pixel i of the trace at byte ByteOffset(i) of the picture, for i
// below count (ExtractTrace stops earlier where the copy ends).
struct TraceLayout {
  std::size_t start = 0, advance = 0, pixelBytes = 3;
  int count = 0;
  std::size_t ByteOffset(int i) const { return (start + static_cast<std::size_t>(i) * advance) * pixelBytes; }
  friend bool operator==(const TraceLayout &, const TraceLayout &) = default;
};
TraceLayout TracePixels(const ScopePicture &picture, ScopeAxis axis, int cursor, int first, double scale);

// Decodes one pixel: 3 bytes Y, U, V (R, G, B through CRGB::YuvToRgb) or, for picture type 1, the
// RGB565 word of bytes p0, p1 (Y, U, V through CYUV of that RGB).
ScopeSample DecodeScopePixel(const std::uint8_t *p, int pictureType);

// The scroll bar over the picture's rows (ScopeV) or columns (ScopeH).
struct ScopeScroll {
  bool shown = false;
  int lower = 0, upper = 0;
  friend bool operator==(const ScopeScroll &, const ScopeScroll &) = default;
};
// The range for (lower, upper) when the picture is `extent` rows (columns) long: hidden while the
// plot holds the whole extent; otherwise the upper end less what one plot shows, lowered to a
// multiple of the step at half scale.
ScopeScroll ScopeScrollRange(ScopeAxis axis, int extent, double scale, int lower, int upper);
// A scroll position at half scale lies on an even pixel.
int AlignScrollPosition(int position, double scale);

// The column or row edit: its decimal value (text that is no number reads 0), clamped to the
// up-down control's range.
int ParseDecimal(std::string_view text);
int ClampCursor(int value, int lower, int upper);

}  // namespace monplg
