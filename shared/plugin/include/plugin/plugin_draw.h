// The hosts' overlay for plug-ins: one rectangle and two lines over the picture, and the peak search.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "plugin/plugin_api.h"

// 0x00BBGGRR, as the plug-ins and the settings know colours.
using COLORREF = std::uint32_t;

// Where the overlay draws: the view's memory picture. Coordinates are screen pixels of the view.
class CPluginDrawCanvas {
public:
  virtual ~CPluginDrawCanvas() = default;
  // A one-pixel frame just inside [left, right) x [top, bottom); nothing for an empty rectangle.
  virtual void FrameRect(int left, int top, int right, int bottom, COLORREF colour) = 0;
  // Fills [left, right) x [top, bottom).
  virtual void FillRect(int left, int top, int right, int bottom, COLORREF colour) = 0;
  // One-pixel lines from the first point up to, not including, the second.
  virtual void HorizontalLine(int x0, int x1, int y, COLORREF colour) = 0;
  virtual void VerticalLine(int x, int y0, int y1, COLORREF colour) = 0;
};

struct PluginOverlayLine {
  bool shown = false;
  bool horizontal = true;
  int position = 0;  // a row or a column in picture pixels
  COLORREF colour = 0;
};

class CPluginDraw {
public:
  static constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

  // ZORMon draws line 0 red, line 1 blue and the rectangle green.
  CPluginDraw(COLORREF line0Colour = kRed, COLORREF line1Colour = kBlue, COLORREF rectColour = kGreen);
  virtual ~CPluginDraw() = default;

  // WM_PLG_LINE0 / WM_PLG_LINE1: mode 0 hides the line (keeping the rest), 1 shows a row, 2 a column;
  // other modes and indexes above 1 change nothing.
  void SetLine(int index, int mode, int value);
  // The rectangle's top-left corner goes to (x, y); its size stays.
  void MoveRect(int x, int y);
  // right = left + width, bottom = top + height.
  void SizeRect(int width, int height);
  void ShowRect(bool shown) { rectShown_ = shown; }

  // The brightest sample of a raw frame read as 2-byte units, `units` per row, `rows` rows from the
  // top: the second byte of each unit counts, the first maximum in raster order wins. With no byte
  // above 0 the value is 0 and the position stays as it was. Reads no further than `size` bytes.
  void FindPeak(const std::uint8_t *data, std::size_t size, int units, int rows);
  // ZORView's search over a decoded frame of 3-byte Y, U, V pixels, `width` per row, `rows` rows:
  // the Y byte counts; otherwise as FindPeak.
  void FindPeakYuv(const std::uint8_t *data, std::size_t size, int width, int rows);

  // Draws the shown rectangle, then line 0, then line 1 for a picture of width x height pixels at
  // `zoom`, with the view scrolled to (scrollX, scrollY) screen pixels.
  void Draw(CPluginDrawCanvas &canvas, int scrollX, int scrollY, int width, int height, double zoom) const;
  // The same after filling `background` (left, top, right, bottom) with `colour`.
  void DrawWithBackground(CPluginDrawCanvas &canvas, const PluginRect &background, COLORREF colour,
                          int scrollX, int scrollY, int width, int height, double zoom) const;

  const PluginRect &Rect() const { return rect_; }
  bool RectShown() const { return rectShown_; }
  COLORREF RectColour() const { return rectColour_; }
  const PluginOverlayLine &Line(int index) const { return lines_.at(static_cast<std::size_t>(index)); }
  int PeakX() const { return peakX_; }
  int PeakY() const { return peakY_; }
  int PeakValue() const { return peakValue_; }

private:
  friend class CPeakScan;

  PluginRect rect_{};
  bool rectShown_ = false;
  COLORREF rectColour_;
  int peakX_ = 0, peakY_ = 0, peakValue_ = 0;
  std::array<PluginOverlayLine, 2> lines_;
};

// CPluginDraw::FindPeak over a frame read front to back a piece at a time, as a conversion reads its
// rows: each piece is searched while it is still in the cache, and Finish() gives the overlay the peak
// that FindPeak over the whole frame would give.
class CPeakScan {
public:
  // The frame and its rows, as FindPeak takes them.
  CPeakScan(const std::uint8_t *data, std::size_t size, int units, int rows);

  // The frame's bytes before `end` have been read (ends given in increasing order).
  void ReadTo(std::size_t end);
  // Reads what is left and puts the peak into `overlay`.
  void Finish(CPluginDraw &overlay);

private:
  const std::uint8_t *data_;
  std::size_t perRow_ = 0;
  std::size_t end_ = 0;   // the bytes to search: the whole rows the frame holds
  std::size_t done_ = 0;  // bytes searched so far
  std::uint8_t best_ = 0;
  std::size_t bestFrom_ = 0, bestTo_ = 0;  // the piece where best_ first came
};
