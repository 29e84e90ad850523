// The waveform plot against a plain drawing of the same lines, pixel for pixel.
#include "scope_plot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace monplg {
namespace {

// The reference: every pixel of a line placed through QImage::setPixel, which checks each one.
void ReferenceLine(QImage &image, int x0, int y0, int x1, int y1, QRgb colour) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    if (image.valid(x0, y0)) image.setPixel(x0, y0, colour);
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

QImage ReferencePlot(QSize size, const ScopeAxis &axis, const ScopeSettings &settings,
                     const std::vector<ScopeSample> &trace) {
  QImage image(size, QImage::Format_RGB32);
  const auto rgb = [](const ScopeColour &c) { return qRgb(c.red & 0xFF, c.green & 0xFF, c.blue & 0xFF); };
  image.fill(QColor(rgb(settings.colours[kColourBackground])));
  for (int v = 64; v <= 256; v += 64) {
    if (axis.column)
      ReferenceLine(image, v, 0, v, axis.plotSamples, rgb(settings.colours[kColourGrid]));
    else
      ReferenceLine(image, 0, v, axis.plotSamples, v, rgb(settings.colours[kColourGrid]));
  }
  for (int component = 0; component < kTraceCount && !trace.empty(); ++component) {
    const QRgb colour = rgb(settings.colours[kColourFirstTrace + component]);
    const auto point = [&](std::size_t i) {
      const int value = trace[i][static_cast<std::size_t>(component)];
      return axis.column ? QPoint(value, static_cast<int>(i)) : QPoint(static_cast<int>(i), 256 - value);
    };
    QPoint from = point(0);
    ReferenceLine(image, from.x(), from.y(), from.x(), from.y(), colour);
    for (std::size_t i = 1; i < trace.size(); ++i) {
      const QPoint to = point(i);
      ReferenceLine(image, from.x(), from.y(), to.x(), to.y(), colour);
      from = to;
    }
  }
  return image;
}

// Noise, flat stretches and full swings, on both plots, for traces of every length up to the plot's
// and a plot smaller than the lines (their ends outside it).
TEST(ScopePlot, EqualsThePlainDrawingOfItsLines) {
  std::mt19937 rng(5);
  std::array<bool, kTraceCount> shown;
  shown.fill(true);
  const ScopeSettings settings;
  for (const ScopeAxis axis : {ScopeAxis::ScopeV(), ScopeAxis::ScopeH()}) {
    const QSize full = axis.column ? QSize(257, 721) : QSize(1281, 257);
    for (const QSize size : {full, QSize(200, 150)}) {
      for (const int length : {1, 2, 37, axis.plotSamples}) {
        std::vector<ScopeSample> trace(static_cast<std::size_t>(length));
        for (std::size_t i = 0; i < trace.size(); ++i)
          for (int &v : trace[i])
            v = i % 50 < 10 ? 128 : (i % 50 < 20 ? (i % 2 ? 0 : 255) : int(rng() % 256));
        QImage image(size, QImage::Format_RGB32);
        PaintScopePlot(image, axis, settings, shown, trace);
        EXPECT_EQ(image, ReferencePlot(size, axis, settings, trace))
            << (axis.column ? "ScopeV" : "ScopeH") << " " << size.width() << "x" << size.height()
            << " length " << length;
      }
    }
  }
}

}  // namespace
}  // namespace monplg
