// The waveform monitors' plot.
#include "scope_plot.h"

#include <cstdlib>

namespace monplg {
namespace {

QColor ToColour(const ScopeColour &c) { return QColor(c.red & 0xFF, c.green & 0xFF, c.blue & 0xFF); }

// A one-pixel line from (x0, y0) to (x1, y1), both ends included, clipped to the image. A trace of
// noise draws some hundred thousand pixels per picture: straight into the rows, not through a painter.
void DrawLine(QImage &image, int x0, int y0, int x1, int y1, QRgb colour) {
  const int width = image.width(), height = image.height();
  auto *pixels = reinterpret_cast<QRgb *>(image.bits());  // detaches once, not per pixel
  const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  const auto inside = [&](int x, int y) { return x >= 0 && x < width && y >= 0 && y < height; };
  if (inside(x0, y0) && inside(x1, y1)) {
    // Every point of the line lies between its ends, so none needs the check; the same steps as below,
    // with the pointer walked instead of each pixel's place computed.
    QRgb *at = pixels + y0 * stride + x0;
    const qsizetype down = sy * stride;
    for (;;) {
      *at = colour;
      if (x0 == x1 && y0 == y1) return;
      const int twice = 2 * error;
      if (twice >= dy) {
        error += dy;
        x0 += sx;
        at += sx;
      }
      if (twice <= dx) {
        error += dx;
        y0 += sy;
        at += down;
      }
    }
  }
  for (;;) {
    if (x0 >= 0 && x0 < width && y0 >= 0 && y0 < height) pixels[y0 * stride + x0] = colour;
    if (x0 == x1 && y0 == y1) return;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

}  // namespace

void PaintScopePlot(QImage &image, const ScopeAxis &axis, const ScopeSettings &settings,
                    const std::array<bool, kTraceCount> &shown, const std::vector<ScopeSample> &trace) {
  image.fill(ToColour(settings.colours[kColourBackground]));
  const QRgb grid = ToColour(settings.colours[kColourGrid]).rgb();
  for (int v = 64; v <= 256; v += 64) {
    if (axis.column)
      DrawLine(image, v, 0, v, axis.plotSamples, grid);
    else
      DrawLine(image, 0, v, axis.plotSamples, v, grid);
  }
  for (int component = 0; component < kTraceCount && !trace.empty(); ++component) {
    if (!shown[static_cast<std::size_t>(component)]) continue;
    const QRgb colour = ToColour(settings.colours[kColourFirstTrace + component]).rgb();
    const auto point = [&](std::size_t i) {
      const int value = trace[i][static_cast<std::size_t>(component)];
      const int along = static_cast<int>(i);
      return axis.column ? QPoint(value, along) : QPoint(along, 256 - value);
    };
    QPoint from = point(0);
    DrawLine(image, from.x(), from.y(), from.x(), from.y(), colour);
    for (std::size_t i = 1; i < trace.size(); ++i) {
      const QPoint to = point(i);
      DrawLine(image, from.x(), from.y(), to.x(), to.y(), colour);
      from = to;
    }
  }
}

}  // namespace monplg
