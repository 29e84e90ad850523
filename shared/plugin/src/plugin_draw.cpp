// The plug-in overlay and the peak searches of both hosts.
#include "plugin/plugin_draw.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The search runs over every shown frame while a plug-in listens, so both passes take 16 bytes at a
// time; the second bytes of the units are the odd bytes of the frame.
std::uint8_t MaxSecondByte(const std::uint8_t *p, std::size_t units) {
  std::size_t i = 0;
  std::uint8_t best = 0;
#if defined(__SSE2__)
  const __m128i secondBytes = _mm_set1_epi16(static_cast<short>(0xFF00));
  __m128i acc = _mm_setzero_si128();
  for (; i + 8 <= units; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2 * i));
    acc = _mm_max_epu8(acc, _mm_and_si128(v, secondBytes));
  }
  alignas(16) std::uint8_t lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i *>(lanes), acc);
  best = *std::max_element(lanes, lanes + 16);
#endif
  for (; i < units; ++i) best = std::max(best, p[2 * i + 1]);
  return best;
}

// The first unit whose second byte is `value` (not 0); `units` when none.
std::size_t FirstUnitWith(const std::uint8_t *p, std::size_t units, std::uint8_t value) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i secondBytes = _mm_set1_epi16(static_cast<short>(0xFF00));
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
  for (; i + 8 <= units; i += 8) {
    const __m128i v =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2 * i)), secondBytes);
    // First bytes are masked to 0 and never equal a value above 0: only second bytes match.
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted));
    if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits))) / 2;
  }
#endif
  for (; i < units; ++i) {
    if (p[2 * i + 1] == value) return i;
  }
  return units;
}

#if defined(__SSE2__)
// Masks of the Y bytes (every third byte) in each of the three 16-byte parts of 16 Y, U, V pixels.
struct YuvMasks {
  __m128i part[3];
  YuvMasks() {
    alignas(16) std::uint8_t bytes[3][16] = {};
    for (int i = 0; i < 48; i += 3) bytes[i / 16][i % 16] = 0xFF;
    for (int k = 0; k < 3; ++k) part[k] = _mm_load_si128(reinterpret_cast<const __m128i *>(bytes[k]));
  }
};
const YuvMasks kYuvMasks;
#endif

// The largest Y byte of `pixels` Y, U, V pixels.
std::uint8_t MaxLuma(const std::uint8_t *p, std::size_t pixels) {
  std::size_t i = 0;
  std::uint8_t best = 0;
#if defined(__SSE2__)
  __m128i acc = _mm_setzero_si128();
  for (; i + 16 <= pixels; i += 16) {
    const std::uint8_t *q = p + 3 * i;
    for (int k = 0; k < 3; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 16 * k));
      acc = _mm_max_epu8(acc, _mm_and_si128(v, kYuvMasks.part[k]));
    }
  }
  alignas(16) std::uint8_t lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i *>(lanes), acc);
  best = *std::max_element(lanes, lanes + 16);
#endif
  for (; i < pixels; ++i) best = std::max(best, p[3 * i]);
  return best;
}

// The first pixel whose Y byte is `value` (not 0); `pixels` when none.
std::size_t FirstPixelWithLuma(const std::uint8_t *p, std::size_t pixels, std::uint8_t value) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
  for (; i + 16 <= pixels; i += 16) {
    const std::uint8_t *q = p + 3 * i;
    for (int k = 0; k < 3; ++k) {
      const __m128i v =
          _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 16 * k)), kYuvMasks.part[k]);
      // Masked bytes are 0 and never equal a value above 0; the parts are searched in byte order.
      const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted));
      if (hits != 0)
        return i + (16 * k + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)))) / 3;
    }
  }
#endif
  for (; i < pixels; ++i) {
    if (p[3 * i] == value) return i;
  }
  return pixels;
}

}  // namespace

CPluginDraw::CPluginDraw(COLORREF line0Colour, COLORREF line1Colour, COLORREF rectColour)
    : rectColour_(rectColour) {
  lines_[0].colour = line0Colour;
  lines_[1].colour = line1Colour;
}

void CPluginDraw::SetLine(int index, int mode, int value) {
  if (index < 0 || index > 1) return;
  PluginOverlayLine &line = lines_[static_cast<std::size_t>(index)];
  switch (mode) {
    case 0:
      line.shown = false;
      break;
    case 1:
      line = {true, true, value, line.colour};
      break;
    case 2:
      line = {true, false, value, line.colour};
      break;
    default:
      break;
  }
}

void CPluginDraw::MoveRect(int x, int y) {
  const int width = rect_.right - rect_.left, height = rect_.bottom - rect_.top;
  rect_ = {x, y, x + width, y + height};
}

void CPluginDraw::SizeRect(int width, int height) {
  rect_.right = rect_.left + width;
  rect_.bottom = rect_.top + height;
}

void CPluginDraw::FindPeak(const std::uint8_t *data, std::size_t size, int units, int rows) {
  CPeakScan(data, size, units, rows).Finish(*this);
}

void CPluginDraw::FindPeakYuv(const std::uint8_t *data, std::size_t size, int width, int rows) {
  peakValue_ = 0;
  if (data == nullptr || width <= 0 || rows <= 0) return;
  const std::size_t perRow = static_cast<std::size_t>(width);
  const std::size_t wholeRows = std::min(static_cast<std::size_t>(rows), size / 3 / perRow);
  const std::size_t count = perRow * wholeRows;
  const std::uint8_t best = MaxLuma(data, count);
  if (best == 0) return;
  const std::size_t at = FirstPixelWithLuma(data, count, best);
  peakValue_ = best;
  peakX_ = static_cast<int>(at % perRow);
  peakY_ = static_cast<int>(at / perRow);
}

// ---- CPeakScan ----------------------------------------------------------------------------------
//
// The second byte of each unit is the one at an odd offset from the frame's start; a piece may begin
// at either.

CPeakScan::CPeakScan(const std::uint8_t *data, std::size_t size, int units, int rows) : data_(data) {
  if (data == nullptr || units <= 0 || rows <= 0) return;
  perRow_ = static_cast<std::size_t>(units);
  end_ = 2 * perRow_ * std::min(static_cast<std::size_t>(rows), size / 2 / perRow_);
}

void CPeakScan::ReadTo(std::size_t end) {
  end = std::min(end, end_);
  if (end <= done_) return;
  const std::size_t from = done_;
  std::uint8_t best = from % 2 == 1 ? data_[from] : 0;
  const std::size_t even = from + from % 2;  // the first unit that begins in the piece
  if (end > even) best = std::max(best, MaxSecondByte(data_ + even, (end - even) / 2));
  // A unit cut by the piece's end has its second byte in the next piece.
  done_ = end;
  if (best > best_) {
    best_ = best;
    bestFrom_ = from;
    bestTo_ = end;
  }
}

void CPeakScan::Finish(CPluginDraw &overlay) {
  ReadTo(end_);
  overlay.peakValue_ = 0;
  if (best_ == 0) return;
  std::size_t at = bestFrom_;  // the byte offset of the first second byte equal to best_
  if (at % 2 == 0 || data_[at] != best_) {
    const std::size_t even = at + at % 2;
    at = even + 2 * FirstUnitWith(data_ + even, (bestTo_ - even) / 2, best_) + 1;
  }
  const std::size_t unit = at / 2;
  overlay.peakValue_ = best_;
  overlay.peakX_ = static_cast<int>(unit % perRow_);
  overlay.peakY_ = static_cast<int>(unit / perRow_);
}

void CPluginDraw::Draw(CPluginDrawCanvas &canvas, int scrollX, int scrollY, int width, int height,
                       double zoom) const {
  if (rectShown_) {
    const int left = static_cast<int>(rect_.left * zoom), top = static_cast<int>(rect_.top * zoom);
    const int right = left + static_cast<int>((rect_.right - rect_.left) * zoom);
    const int bottom = top + static_cast<int>((rect_.bottom - rect_.top) * zoom);
    canvas.FrameRect(left - scrollX, top - scrollY, right - scrollX, bottom - scrollY, rectColour_);
  }
  for (const PluginOverlayLine &line : lines_) {
    if (!line.shown) continue;
    if (line.horizontal) {
      const int y = static_cast<int>((line.position - scrollY / zoom) * zoom);
      canvas.HorizontalLine(0, static_cast<int>(width * zoom), y, line.colour);
    } else {
      const int x = static_cast<int>((line.position - scrollX / zoom) * zoom);
      canvas.VerticalLine(x, 0, static_cast<int>(height * zoom), line.colour);
    }
  }
}

void CPluginDraw::DrawWithBackground(CPluginDrawCanvas &canvas, const PluginRect &background, COLORREF colour,
                                     int scrollX, int scrollY, int width, int height, double zoom) const {
  canvas.FillRect(background.left, background.top, background.right, background.bottom, colour);
  Draw(canvas, scrollX, scrollY, width, height, zoom);
}
