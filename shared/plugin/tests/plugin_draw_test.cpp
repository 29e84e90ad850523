// ZORMon's overlay: line and rectangle requests, the peak search and where the overlay lands on screen.
#include "plugin/plugin_draw.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "plugin/overlay_painter.h"

namespace {

// Drives CPluginDraw directly, without a window. Line and rectangle requests are read back through
// the getters, peak searches run over byte buffers built in the test, and Draw goes through
// COverlayPainter into a QImage whose pixels are then compared. The random frames are checked
// against a plain nested-loop search or a search of the whole frame. Each test builds its own
// overlay, so a position carries over only between calls within one test, which the black-frame
// checks rely on. The random generators have fixed seeds, so a failing round can be repeated.
struct LineCase {
  const char *name;
  int index, mode, value;
  bool shown, horizontal;
  int position;
};

class OverlayLineRequests : public testing::TestWithParam<LineCase> {};

// Line 0 starts as a shown vertical line at column 7; each case is one request on top of that.
TEST_P(OverlayLineRequests, ChangeOnlyWhatTheModeSays) {
  const LineCase &c = GetParam();
  CPluginDraw overlay;
  overlay.SetLine(0, 2, 7);
  overlay.SetLine(c.index, c.mode, c.value);
  const PluginOverlayLine &line = overlay.Line(0);
  EXPECT_EQ(line.shown, c.shown);
  EXPECT_EQ(line.horizontal, c.horizontal);
  EXPECT_EQ(line.position, c.position);
  EXPECT_EQ(line.colour, CPluginDraw::kRed);
  EXPECT_FALSE(overlay.Line(1).shown);
}

INSTANTIATE_TEST_SUITE_P(Modes, OverlayLineRequests,
                         testing::Values(LineCase{"Hide", 0, 0, 99, false, false, 7},
                                         LineCase{"Row", 0, 1, 40, true, true, 40},
                                         LineCase{"Column", 0, 2, 41, true, false, 41},
                                         LineCase{"Mode3", 0, 3, 42, true, false, 7},
                                         LineCase{"ModeNegative", 0, -1, 42, true, false, 7},
                                         LineCase{"Index2", 2, 1, 43, true, false, 7},
                                         LineCase{"IndexNegative", -1, 1, 43, true, false, 7}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(OverlayRect, MovesKeepingItsSizeAndSizesFromItsCorner) {
  CPluginDraw overlay;
  EXPECT_FALSE(overlay.RectShown());
  // The size is set before the move, so the move has to carry the right and bottom edges along:
  // 100 + 30 = 130 and 50 + 20 = 70.
  overlay.SizeRect(30, 20);
  overlay.MoveRect(100, 50);
  EXPECT_EQ(overlay.Rect().left, 100);
  EXPECT_EQ(overlay.Rect().top, 50);
  EXPECT_EQ(overlay.Rect().right, 130);
  EXPECT_EQ(overlay.Rect().bottom, 70);
  // Resizing leaves the corner at (100, 50) and replaces the old size rather than adding to it,
  // giving 105 and 56.
  overlay.SizeRect(5, 6);
  EXPECT_EQ(overlay.Rect().right, 105);
  EXPECT_EQ(overlay.Rect().bottom, 56);
}

// The search as the monitor specifies it, one unit at a time.
struct Peak {
  int x, y, value;
};
// Starts from value 0 at the previous position, so a frame without a brighter byte returns that
// position. The frame must hold at least 2 * units * rows bytes, as the size is not checked here.
Peak NaivePeak(const std::vector<std::uint8_t> &frame, int units, int rows, Peak previous) {
  Peak p{previous.x, previous.y, 0};
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < units; ++x) {
      // A unit is two bytes and the second one is compared. Unit 4 of row 3 at 16 units a row is
      // byte 2 * (3 * 16 + 4) + 1 = 105.
      const int v = frame[2 * (static_cast<std::size_t>(y) * units + x) + 1];
      // Strictly greater keeps the earliest of equal values in row order.
      if (v > p.value) p = {x, y, v};
    }
  }
  return p;
}

TEST(OverlayPeak, SecondByteOfTheFifthUnitOfRowThree) {
  const int units = 16, rows = 6;
  std::vector<std::uint8_t> frame(2 * units * rows, 0);
  frame[2 * (3 * units + 4) + 1] = 77;
  CPluginDraw overlay;
  overlay.FindPeak(frame.data(), frame.size(), units, rows);
  EXPECT_EQ(overlay.PeakX(), 4);
  EXPECT_EQ(overlay.PeakY(), 3);
  EXPECT_EQ(overlay.PeakValue(), 77);
}

TEST(OverlayPeak, FirstBytesNeverCountAndTheFirstMaximumWins) {
  const int units = 40, rows = 3;
  std::vector<std::uint8_t> frame(2 * units * rows, 0);
  frame[0] = 255;                         // first byte: ignored
  frame[2 * (1 * units + 33) + 1] = 200;  // row 1
  // The tie lies further left than the first maximum, so a search that went column by column would
  // give 2 instead of 33.
  frame[2 * (2 * units + 2) + 1] = 200;   // row 2: a tie that comes later
  CPluginDraw overlay;
  overlay.FindPeak(frame.data(), frame.size(), units, rows);
  EXPECT_EQ(overlay.PeakX(), 33);
  EXPECT_EQ(overlay.PeakY(), 1);
  EXPECT_EQ(overlay.PeakValue(), 200);
}

TEST(OverlayPeak, BlackFrameKeepsThePositionOfTheFrameBefore) {
  const int units = 8, rows = 2;
  std::vector<std::uint8_t> frame(2 * units * rows, 0);
  frame[2 * (1 * units + 5) + 1] = 9;
  CPluginDraw overlay;
  overlay.FindPeak(frame.data(), frame.size(), units, rows);
  std::fill(frame.begin(), frame.end(), 0);
  // Has to be the same overlay: the value falls to 0 while the position found by the first search
  // stays.
  overlay.FindPeak(frame.data(), frame.size(), units, rows);
  EXPECT_EQ(overlay.PeakValue(), 0);
  EXPECT_EQ(overlay.PeakX(), 5);
  EXPECT_EQ(overlay.PeakY(), 1);
}

TEST(OverlayPeak, ReadsOnlyTheWholeRowsTheBufferHolds) {
  const int units = 10;
  std::vector<std::uint8_t> frame(2 * units * 2 + 6, 0);  // two rows and a part of a third
  // This is byte 43 of 46, inside the buffer. Only the rule of whole rows excludes it: a row takes
  // 20 bytes, so 46 bytes hold two, whatever row count is passed.
  frame[2 * (2 * units + 1) + 1] = 250;                   // in the part: out of reach
  frame[2 * (1 * units + 9) + 1] = 3;
  CPluginDraw overlay;
  overlay.FindPeak(frame.data(), frame.size(), units, 100);
  EXPECT_EQ(overlay.PeakValue(), 3);
  EXPECT_EQ(overlay.PeakX(), 9);
  overlay.FindPeak(nullptr, 0, units, 5);
  EXPECT_EQ(overlay.PeakValue(), 0);
  // With no units in a row there is nothing to search, even though the buffer has bytes.
  overlay.FindPeak(frame.data(), frame.size(), 0, 5);
  EXPECT_EQ(overlay.PeakValue(), 0);
}

TEST(OverlayPeak, AgreesWithTheUnitByUnitSearchOnRandomFrames) {
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    const int units = 1 + static_cast<int>(random() % 70), rows = 1 + static_cast<int>(random() % 9);
    std::vector<std::uint8_t> frame(2 * static_cast<std::size_t>(units) * rows);
    const unsigned ceiling = 1 + random() % 255;  // low ceilings give many ties
    // Values run from 0 to ceiling - 1, so a ceiling of 1 makes an all-black frame.
    for (auto &b : frame) b = static_cast<std::uint8_t>(random() % ceiling);
    CPluginDraw overlay;
    overlay.FindPeak(frame.data(), frame.size(), units, rows);
    // The zero position matches that of a fresh overlay, which matters in the rounds where the
    // frame is black.
    const Peak want = NaivePeak(frame, units, rows, {0, 0, 0});
    ASSERT_EQ(overlay.PeakValue(), want.value) << "round " << round;
    ASSERT_EQ(overlay.PeakX(), want.x) << "round " << round;
    ASSERT_EQ(overlay.PeakY(), want.y) << "round " << round;
  }
}

// The view searches each row of the frame as the conversion reads it: pieces that end anywhere, in
// the middle of a unit too, give the peak of the whole search.
TEST(OverlayPeak, ScanInPiecesGivesThePeakOfTheWholeFrame) {
  std::mt19937 random(4242);
  for (int round = 0; round < 300; ++round) {
    const int units = 1 + static_cast<int>(random() % 70), rows = 1 + static_cast<int>(random() % 9);
    // Sometimes a row short, so that the last pieces reach past the rows the frame holds.
    const std::size_t size = 2 * static_cast<std::size_t>(units) * rows - (round % 5 == 0 ? 3 : 0);
    std::vector<std::uint8_t> frame(size);
    const unsigned ceiling = 1 + random() % 255;
    for (auto &b : frame) b = static_cast<std::uint8_t>(random() % ceiling);
    std::vector<std::size_t> ends(random() % 12);
    // An end may lie up to 7 bytes past the frame, and two ends may be equal, which makes an empty
    // piece.
    for (auto &e : ends) e = random() % (frame.size() + 8);
    // ReadTo gets its ends in ascending order, as a read that only moves forward would report
    // them.
    std::sort(ends.begin(), ends.end());
    CPluginDraw overlay;
    overlay.FindPeak(frame.data(), frame.size(), units, rows);
    CPluginDraw pieces;
    CPeakScan scan(frame.data(), frame.size(), units, rows);
    for (const std::size_t end : ends) scan.ReadTo(end);
    // Finish has to cover whatever the pieces left unread, the whole frame when there were no
    // ends, and hands the result to the overlay.
    scan.Finish(pieces);
    ASSERT_EQ(pieces.PeakValue(), overlay.PeakValue()) << "round " << round;
    // Without a peak only the value is compared, not the position.
    if (overlay.PeakValue() == 0) continue;
    ASSERT_EQ(pieces.PeakX(), overlay.PeakX()) << "round " << round;
    ASSERT_EQ(pieces.PeakY(), overlay.PeakY()) << "round " << round;
  }
}

// ZORView's search reads the Y byte of 3-byte Y, U, V pixels; U and V never count.
TEST(OverlayPeakYuv, YOfEveryPixelCountsFirstMaximumWinsAndBlackKeepsThePosition) {
  std::mt19937 random(777);
  for (int round = 0; round < 200; ++round) {
    const int width = 1 + static_cast<int>(random() % 70), rows = 1 + static_cast<int>(random() % 9);
    std::vector<std::uint8_t> frame(3 * static_cast<std::size_t>(width) * rows);
    const unsigned ceiling = 1 + random() % 255;
    // Y stays at 254 or below, so a search that counted a U or V byte would report 255 and fail.
    for (std::size_t i = 0; i < frame.size(); ++i)
      frame[i] = static_cast<std::uint8_t>(i % 3 == 0 ? random() % ceiling : 255);  // U, V brighter
    CPluginDraw overlay;
    overlay.FindPeakYuv(frame.data(), frame.size(), width, rows);
    int best = 0, bx = 0, by = 0;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < width; ++x)
        if (const int v = frame[3 * (static_cast<std::size_t>(y) * width + x)]; v > best) {
          best = v;
          bx = x;
          by = y;
        }
    ASSERT_EQ(overlay.PeakValue(), best) << "round " << round;
    ASSERT_EQ(overlay.PeakX(), bx) << "round " << round;
    ASSERT_EQ(overlay.PeakY(), by) << "round " << round;
  }
  std::vector<std::uint8_t> frame(3 * 40 * 3, 0);
  // Pixel 33 of row 2 at 40 pixels a row: its Y is byte 3 * 113 = 339.
  frame[3 * (2 * 40 + 33)] = 7;
  CPluginDraw overlay;
  overlay.FindPeakYuv(frame.data(), frame.size(), 40, 3);
  EXPECT_EQ(overlay.PeakX(), 33);
  EXPECT_EQ(overlay.PeakY(), 2);
  std::fill(frame.begin(), frame.end(), 0);
  overlay.FindPeakYuv(frame.data(), frame.size(), 40, 3);
  EXPECT_EQ(overlay.PeakValue(), 0);
  EXPECT_EQ(overlay.PeakX(), 33);
  EXPECT_EQ(overlay.PeakY(), 2);
  overlay.FindPeakYuv(frame.data(), 3 * 40 - 1, 40, 3);  // not even one whole row
  EXPECT_EQ(overlay.PeakValue(), 0);
}

// Paints the overlay into a picture of the view's size, as the view does.
QImage Paint(const CPluginDraw &overlay, int sx, int sy, int w, int h, double zoom) {
  QImage image(200, 120, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  COverlayPainter canvas(painter);
  overlay.Draw(canvas, sx, sy, w, h, zoom);
  return image;
}

TEST(OverlayDraw, VerticalLineAtZoomTwoScrolledRight) {
  CPluginDraw overlay;
  overlay.SetLine(1, 2, 60);  // column 60, blue
  // Column 60 at zoom 2 is 120, less the scroll of 100 is 20. The scroll is therefore in screen
  // pixels, not picture columns. The height of 50 becomes 100, so row 99 is the last one painted.
  const QImage image = Paint(overlay, 100, 0, 160, 50, 2.0);
  for (int y = 0; y < 100; ++y) ASSERT_EQ(image.pixelColor(20, y), QColor(0, 0, 255)) << y;
  EXPECT_EQ(image.pixelColor(20, 100), QColor(Qt::black)) << "the line ends at the picture's height";
  EXPECT_EQ(image.pixelColor(19, 10), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(21, 10), QColor(Qt::black));
}

TEST(OverlayDraw, HorizontalLineAtHalfZoomScrolledDown) {
  CPluginDraw overlay;
  overlay.SetLine(0, 1, 100);  // row 100, red
  // (100 - 10 / 0.5) x 0.5 = 40; the line runs over the picture's width, 300 x 0.5.
  const QImage image = Paint(overlay, 0, 10, 300, 400, 0.5);
  for (int x = 0; x < 150; ++x) ASSERT_EQ(image.pixelColor(x, 40), QColor(255, 0, 0)) << x;
  // Column 150 is still inside the 200-pixel image, so black here means the line itself has ended.
  EXPECT_EQ(image.pixelColor(150, 40), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(5, 39), QColor(Qt::black));
}

TEST(OverlayDraw, RectangleIsFramedAtTheZoomAndMovedByTheScroll) {
  CPluginDraw overlay;
  overlay.SizeRect(10, 5);
  overlay.MoveRect(20, 10);
  // Size and position alone do not make the rectangle visible.
  overlay.ShowRect(true);
  // Zoom 2: (40, 20) to (60, 30); scrolled by (5, 3): (35, 17) to (55, 27), right and bottom excluded.
  const QImage image = Paint(overlay, 5, 3, 100, 100, 2.0);
  const QColor green(0, 255, 0);
  EXPECT_EQ(image.pixelColor(35, 17), green);
  EXPECT_EQ(image.pixelColor(54, 17), green);
  EXPECT_EQ(image.pixelColor(35, 26), green);
  EXPECT_EQ(image.pixelColor(54, 26), green);
  EXPECT_EQ(image.pixelColor(55, 17), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(35, 27), QColor(Qt::black));
  // This point is inside the frame, and also where the corner would be if the scroll were not
  // applied.
  EXPECT_EQ(image.pixelColor(40, 20), QColor(Qt::black)) << "framed, not filled";
}

TEST(OverlayDraw, NothingHiddenIsDrawnAndTheBackgroundComesFirst) {
  CPluginDraw overlay;
  overlay.SetLine(0, 2, 10);
  overlay.SetLine(0, 0, 0);
  overlay.SizeRect(10, 10);  // sized, never shown
  QImage image(50, 50, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    // The block ends the painter before the pixels are read.
    QPainter painter(&image);
    COverlayPainter canvas(painter);
    overlay.DrawWithBackground(canvas, {0, 0, 50, 50}, 0x3F4040, 0, 0, 50, 50, 1.0);
  }
  for (int y = 0; y < 50; ++y) {
    // The background value holds red in its low byte and blue in its high one: 0x3F4040 gives red
    // 0x40, green 0x40, blue 0x3F. A single differing pixel would mean that a hidden item was
    // drawn or the fill fell short.
    for (int x = 0; x < 50; ++x) ASSERT_EQ(image.pixelColor(x, y), QColor(0x40, 0x40, 0x3F)) << x << "," << y;
  }
}

}  // namespace
