// The overlay canvas on a QPainter: what the view hands CPluginDraw::Draw.
#pragma once
#include <QColor>

#include "plugin/plugin_draw.h"

class QPainter;

// Turns a COLORREF (0x00BBGGRR) into a QColor.
inline QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Draws with filled one-pixel strips, which cover exactly the pixels FrameRect and LineTo cover
// whatever the painter's pen and antialiasing settings.
class COverlayPainter final : public CPluginDrawCanvas {
public:
  explicit COverlayPainter(QPainter &painter) : painter_(painter) {}

  void FrameRect(int left, int top, int right, int bottom, COLORREF colour) override;
  void FillRect(int left, int top, int right, int bottom, COLORREF colour) override;
  void HorizontalLine(int x0, int x1, int y, COLORREF colour) override;
  void VerticalLine(int x, int y0, int y1, COLORREF colour) override;

private:
  QPainter &painter_;
};
