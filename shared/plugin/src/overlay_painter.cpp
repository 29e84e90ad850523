// The overlay canvas on a QPainter.
#include "plugin/overlay_painter.h"

#include <QPainter>
#include <QRect>

void COverlayPainter::FrameRect(int left, int top, int right, int bottom, COLORREF colour) {
  if (right <= left || bottom <= top) return;
  FillRect(left, top, right, top + 1, colour);
  FillRect(left, bottom - 1, right, bottom, colour);
  FillRect(left, top, left + 1, bottom, colour);
  FillRect(right - 1, top, right, bottom, colour);
}

void COverlayPainter::FillRect(int left, int top, int right, int bottom, COLORREF colour) {
  if (right <= left || bottom <= top) return;
  painter_.fillRect(QRect(left, top, right - left, bottom - top), ToQColor(colour));
}

// A line covers its first point and stops short of its second, whichever way it runs.
void COverlayPainter::HorizontalLine(int x0, int x1, int y, COLORREF colour) {
  if (x1 >= x0) {
    FillRect(x0, y, x1, y + 1, colour);
  } else {
    FillRect(x1 + 1, y, x0 + 1, y + 1, colour);
  }
}

void COverlayPainter::VerticalLine(int x, int y0, int y1, COLORREF colour) {
  if (y1 >= y0) {
    FillRect(x, y0, x + 1, y1, colour);
  } else {
    FillRect(x, y1 + 1, x + 1, y0 + 1, colour);
  }
}
