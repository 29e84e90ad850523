// The waveform pictures of Lanelens and Edgelens.
#include "lensui/wave_drawer.h"

#include <QBrush>
#include <QFontMetrics>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace lens {
namespace {

// Draws sample words as a waveform picture on the caller's painter: time axis, bit rows, clock
// rows, byte labels and cursors. The rows share one view scale, from which they take the first
// sample, the number of samples and the pixel positions; positions outside the recording read as a
// fixed word. From 2 pixels per sample up, a bit row is drawn run by run; below that it is drawn
// from two-pixel groups, which are worked out once and used again by the later rows. Background()
// fills the whole area and so has to come before the rest.
const QColor kWhite(255, 255, 255);
const QColor kGrid(0x14, 0x82, 0x14);
// Bits 54 to 56, the same three that ErrorColour reads.
constexpr std::uint64_t kErrorBits = std::uint64_t{7} << 54;
constexpr int kHigh = 16;  // pixels between the two levels of a bit row

}  // namespace

// The lower two bits of the field count as ecc and the third as crc. A field of 5 has both and
// gives magenta, 4 gives red, 2 gives yellow and 0 white.
QColor ErrorColour(std::uint64_t sample) {
  const unsigned errors = static_cast<unsigned>((sample >> 54) & 7);
  const bool ecc = (errors & 3) != 0;
  const bool crc = (errors & 4) != 0;
  if (crc && ecc) return QColor(255, 0, 255);
  if (crc) return QColor(255, 0, 0);
  if (ecc) return QColor(255, 255, 0);
  return kWhite;
}

QFont CWaveDrawer::PictureFont() {
  QFont font("Times New Roman");
  font.setStyleHint(QFont::Serif);
  font.setPixelSize(14);  // 10.5 points at 96 pixels per inch
  return font;
}

// The painter keeps the font and modes set here after the drawer is gone. Smoothing is off so that
// the one-pixel lines stay sharp.
CWaveDrawer::CWaveDrawer(QPainter &painter, const SampleWords &samples, const ViewScale &scale, int height,
                         double unit, std::uint64_t pastEnd)
    : painter_(painter), samples_(samples), scale_(scale), height_(height), unit_(unit), pastEnd_(pastEnd) {
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setFont(PictureFont());
  painter_.setBackgroundMode(Qt::TransparentMode);
}

void CWaveDrawer::Background() { painter_.fillRect(0, 0, scale_.width, height_, Qt::black); }

std::int64_t CWaveDrawer::DrawnCount() const {
  const double p = scale_.pixelsPerSample;
  // The two extra samples cover those cut by the left and right edges: 801 pixels at 4 per sample
  // give 200 + 2.
  if (p >= 2) return static_cast<std::int64_t>(scale_.width / p) + 2;
  // Reaches past the right edge: at 0.5 pixels per sample, 800 pixels give 3200 samples although
  // 1600 fill the width. ByteRow therefore stops by itself at the edge.
  return static_cast<std::int64_t>((2.0 / p) * scale_.width);
}

// Rows are 21 units apart: at unit 1, row 2 has its baseline at 87. LayoutRowLabels of the dialog
// uses the same 21 and 45, so the two must change together.
int CWaveDrawer::Baseline(int row) const { return static_cast<int>(std::lround((21 * row + 45) * unit_)); }

std::uint64_t CWaveDrawer::Word(std::int64_t n) const {
  return n >= 0 && static_cast<std::uint64_t>(n) < samples_.size() ? samples_.Word(static_cast<std::size_t>(n))
                                                                   : pastEnd_;
}

// Finds where the bits in mask first differ from those of sample n, at most end. n must not be
// negative, as it is read without the check in Word(). The result has to lie beyond n, or the loop
// in BitRow would not advance.
std::int64_t CWaveDrawer::RunEnd(std::int64_t n, std::int64_t end, std::uint64_t mask) const {
  const auto size = static_cast<std::int64_t>(samples_.size());
  if (n >= size) return end;  // past the data every position reads the same
  // Bounded by the drawn span: a row that never changes must not walk the rest of the recording.
  const std::size_t limit = static_cast<std::size_t>(std::min(end, size));
  const std::size_t k = samples_.NextFieldChange(static_cast<std::size_t>(n), 0, mask, samples_.Word(n) & mask, limit);
  return std::min<std::int64_t>(static_cast<std::int64_t>(k), end);
}

// Cuts the line to the picture, since runs may begin before the left edge or end after the right
// one; what is left empty is not drawn.
void CWaveDrawer::Level(double x0, double x1, int y, const QColor &colour) {
  x0 = std::max(x0, 0.0);
  x1 = std::min(x1, static_cast<double>(scale_.width));
  if (x1 <= x0) return;
  painter_.setPen(QPen(colour, 1));
  painter_.drawLine(QPointF(x0, y), QPointF(x1, y));
}

void CWaveDrawer::Edge(double x, int baseline, const QColor &colour) {
  if (x < 0 || x > scale_.width) return;
  painter_.setPen(QPen(colour, 1));
  painter_.drawLine(QPointF(x, baseline), QPointF(x, baseline - kHigh));
}

void CWaveDrawer::Hatch(double x0, double x1, int baseline, const QColor &colour) {
  x1 = std::min(x1, static_cast<double>(scale_.width));
  if (x1 <= x0) return;
  painter_.fillRect(QRectF(x0, baseline - kHigh, x1 - x0, kHigh), QBrush(colour, Qt::BDiagPattern));
}

void CWaveDrawer::TimeAxis(double kiloHertz, int gridLines) {
  const int width = scale_.width;
  painter_.setPen(QPen(kWhite, 1));
  for (int x = 0; x <= width; x += 100) {
    // The ticks on the two borders are moved inwards to stay visible: in an 800 pixel picture 0
    // becomes 1 and 800 becomes 798.
    const int at = x == 0 ? 1 : x == width ? width - 2 : x;
    painter_.drawLine(QPointF(at, 25 * unit_), QPointF(at, 15 * unit_));
  }
  const QFontMetrics metrics(painter_.font());
  const int band = metrics.height();
  for (int x = 0; x <= width; x += 200) {
    char text[48];
    std::snprintf(text, sizeof text, scale_.pixelsPerSample < 2 ? "%.0f" : "%.2f", scale_.TimeAt(x, kiloHertz));
    QString label = QString::fromLatin1(text);
    if (x == 0) label += "us";
    const int w = metrics.horizontalAdvance(label);
    // Labels are centred on their tick, except the first, which starts at the left border, and one
    // at the right border, which ends there.
    const int left = x == 0 ? 1 : x == width ? width - w : x - w / 2;
    painter_.drawText(QRect(left, -2, w + 1, band), Qt::AlignLeft | Qt::AlignTop, label);
  }
  painter_.setPen(QPen(kGrid, 1));
  for (int i = 0; i < gridLines; ++i) {
    const int y = static_cast<int>(std::lround((21 * i + 27) * unit_));
    painter_.drawLine(0, y, width, y);
  }
}

void CWaveDrawer::BitRow(int baseline, unsigned bit, const BitStyle &style) {
  const double p = scale_.pixelsPerSample;
  const std::uint64_t bitMask = std::uint64_t{1} << bit;
  const auto levelOf = [&](std::uint64_t w) { return (w & bitMask) != 0; };
  const auto colourOf = [&](std::uint64_t w) { return style.errorColours ? ErrorColour(w) : kWhite; };
  const std::int64_t first = FirstDrawn();
  if (p < 2) {
    GroupedBitRow(baseline, bit, style);
    return;
  }
  const std::int64_t end = first + DrawnCount();
  // With error colours on, a change of the error bits also ends a run; otherwise the whole run
  // would take the colour of its first sample.
  const std::uint64_t mask = bitMask | (style.errorColours ? kErrorBits : 0);
  bool previous = levelOf(Word(first));
  for (std::int64_t n = first; n < end;) {
    const std::int64_t runEnd = RunEnd(n, end, mask);
    const std::uint64_t w = Word(n);
    const bool level = levelOf(w);
    const QColor colour = colourOf(w);
    const int y = baseline - (level ? kHigh : 0);
    const double x = scale_.PixelOf(n);
    if (n == first) {
      Level(x, x + p, y, kWhite);  // the part of the first sample in view
      Level(x + p, scale_.PixelOf(runEnd), y, colour);
    } else {
      // A run may end because of its colour alone, and then no vertical edge belongs there.
      if (level != previous) Edge(x, baseline, colour);
      Level(x, scale_.PixelOf(runEnd), y, colour);
    }
    previous = level;
    n = runEnd;
  }
}

namespace {

// AND and OR of `count` little-endian words of type W from p.
template <typename W>
void Reduce(const std::uint8_t *p, std::size_t count, std::uint64_t *all, std::uint64_t *any) {
  // AND starts from all ones and OR from zero. For a narrow W the upper bits end up clear in both
  // results, so they count as a steady low.
  W a = static_cast<W>(~W{0}), o = 0;
  for (std::size_t i = 0; i < count; ++i) {
    W w;
    // Copied bytewise because p need not be aligned for W.
    std::memcpy(&w, p + i * sizeof(W), sizeof(W));
    a &= w;
    o |= w;
  }
  *all &= a;
  *any |= o;
}

}  // namespace

// Scans the visible samples once and keeps, for each two pixels, the AND, the OR and the first and
// last word. All 64 bits are covered together, so further bit rows cost no new scan.
const std::vector<CWaveDrawer::GroupBits> &CWaveDrawer::Groups() {
  if (!groups_.empty()) return groups_;
  // At 0.01 pixels per sample a group holds 200 samples; it holds at least one, so that no group
  // is empty.
  const std::int64_t perGroup = std::max<std::int64_t>(1, static_cast<std::int64_t>(2.0 / scale_.pixelsPerSample));
  const auto size = static_cast<std::int64_t>(samples_.size());
  const std::int64_t first = FirstDrawn();
  // Rounded up so that an odd last pixel gets a group too: 801 pixels make 401 groups.
  const int count = (scale_.width + 1) / 2;
  groups_.resize(static_cast<std::size_t>(count));
  for (int j = 0; j < count; ++j) {
    const std::int64_t a = first + j * perGroup;
    const std::int64_t b = a + perGroup;
    GroupBits g{~std::uint64_t{0}, 0, Word(a), Word(b - 1)};
    const std::int64_t from = std::clamp<std::int64_t>(a, 0, size);
    const std::int64_t to = std::clamp<std::int64_t>(b, 0, size);
    if (to > from) {
      const std::uint8_t *p = samples_.data() + static_cast<std::size_t>(from) * samples_.SampleBytes();
      const auto n = static_cast<std::size_t>(to - from);
      switch (samples_.SampleBytes()) {
        case 2: Reduce<std::uint16_t>(p, n, &g.allSet, &g.anySet); break;
        case 4: Reduce<std::uint32_t>(p, n, &g.allSet, &g.anySet); break;
        default: Reduce<std::uint64_t>(p, n, &g.allSet, &g.anySet); break;
      }
    }
    if (b > size || a < 0) {  // part of the group reads the word past the end
      g.allSet &= pastEnd_;
      g.anySet |= pastEnd_;
    }
    groups_[static_cast<std::size_t>(j)] = g;
  }
  return groups_;
}

// Walks the groups with at most one thing open: a quiet line or a hatched stretch of changing
// groups. A start of -1 means that none is open.
void CWaveDrawer::GroupedBitRow(int baseline, unsigned bit, const BitStyle &style) {
  const std::uint64_t bitMask = std::uint64_t{1} << bit;
  const std::vector<GroupBits> &groups = Groups();
  double stretch = -1;  // where an open changing stretch began
  bool previous = (groups.empty() ? 0 : groups[0].first & bitMask) != 0;
  // Quiet groups of one level and colour in a row make one line.
  double lineStart = -1;
  bool lineLevel = false;
  QColor lineColour;
  const auto flush = [&](double x) {
    if (lineStart >= 0) Level(lineStart, x, baseline - (lineLevel ? kHigh : 0), lineColour);
    lineStart = -1;
  };
  for (std::size_t j = 0; j < groups.size(); ++j) {
    const GroupBits &g = groups[j];
    const bool level = (g.first & bitMask) != 0;
    const double x = 2.0 * static_cast<double>(j);
    // A bit that takes both values is 0 in the AND and 1 in the OR: samples 0, 1, 1 give 0 and 1,
    // which differ, while 1, 1, 1 give 1 and 1.
    if (((g.allSet ^ g.anySet) & bitMask) != 0) {  // the bit changes inside the group
      flush(x);
      if (stretch < 0) stretch = x;
      // Remembers the level at which the stretch leaves off, so the next quiet group gets an edge
      // only if it differs from that.
      previous = (g.last & bitMask) != 0;
      continue;
    }
    const QColor colour = style.errorColours ? ErrorColour(g.first) : kWhite;
    if (stretch >= 0) {
      Hatch(stretch, x, baseline, style.hatch.isValid() ? style.hatch : colour);
      stretch = -1;
    }
    // Neither group changes inside, so the change lies exactly on the border between them.
    if (level != previous) {
      flush(x);
      Edge(x, baseline, colour);
    }
    if (lineStart >= 0 && (level != lineLevel || colour != lineColour)) flush(x);
    if (lineStart < 0) {
      lineStart = x;
      lineLevel = level;
      lineColour = colour;
    }
    previous = level;
  }
  // With an odd width this x is one pixel too far; Level() cuts it back.
  flush(2.0 * static_cast<double>(groups.size()));
  if (stretch >= 0) Hatch(stretch, scale_.width, baseline, style.hatch.isValid() ? style.hatch : kWhite);
}

// Needs no clock bit in the data: each sample is drawn as a low half and a high half, or the other
// way round when inverted. The words are read only for the error colours.
void CWaveDrawer::ClockRow(int baseline, bool inverted, const BitStyle &style) {
  const double half = scale_.pixelsPerSample / 2;
  if (half < 2) {
    // Every two pixels hold both levels: one stretch across the row, closed by nothing.
    Hatch(0, scale_.width, baseline, style.hatch.isValid() ? style.hatch : kWhite);
    return;
  }
  const std::int64_t first = FirstDrawn();
  const std::int64_t end = first + DrawnCount();
  bool previous = inverted;  // the level of the half before the first
  for (std::int64_t n = first; n < end; ++n) {
    const QColor colour = style.errorColours ? ErrorColour(Word(n)) : kWhite;
    const double x = scale_.PixelOf(n);
    for (int h = 0; h < 2; ++h) {
      // At 8 pixels per sample, a sample at x 16 that is not inverted is low from 16 to 20, has
      // its edge at 20 and is high to 24.
      const bool level = (h == 1) != inverted;
      const double x0 = x + h * half;
      if (level != previous && x0 > 0) Edge(x0, baseline, colour);
      Level(x0, x0 + half, baseline - (level ? kHigh : 0), colour);
      previous = level;
    }
  }
}

void CWaveDrawer::ByteRow(int baseline, unsigned shift, std::uint64_t mask) {
  const QFontMetrics metrics(painter_.font());
  const int labelWidth = std::max(1, metrics.horizontalAdvance("[BB]"));
  const double p = scale_.pixelsPerSample;
  const std::int64_t count = DrawnCount();
  // Labels only every so many samples. With 202 samples drawn and a 28 pixel label, every 7th gets
  // one; at 0.5 pixels per sample it is every 56th, which is 28 pixels apart.
  const std::int64_t every = p > 1 ? std::max<std::int64_t>(1, count / labelWidth)
                                   : std::max<std::int64_t>(labelWidth, static_cast<std::int64_t>(labelWidth / p));
  const std::int64_t first = FirstDrawn();
  // Centred in the band of one text line above the baseline.
  const double textBaseline = baseline - metrics.height() / 2.0 + (metrics.ascent() - metrics.descent()) / 2.0;
  QColor pen;
  // Starts at a multiple of the step, so labels stay on the same samples while scrolling: first
  // 100 and step 7 give 105.
  for (std::int64_t n = (first + every - 1) / every * every; n < first + count; n += every) {
    const std::uint64_t w = Word(n);
    const double x = scale_.PixelOf(n) + p / 2;
    if (x > scale_.width) break;
    char text[16];
    std::snprintf(text, sizeof text, "[%02X]", static_cast<unsigned>((w >> shift) & mask));
    const QColor colour = ErrorColour(w);
    // pen starts as an invalid colour, which differs from any error colour, so the first label
    // sets the painter's pen whatever was drawn before.
    if (colour != pen) {
      painter_.setPen(colour);
      pen = colour;
    }
    painter_.drawText(QPointF(x, textBaseline), QString::fromLatin1(text));
  }
}

void CWaveDrawer::Cursor(std::int64_t sample, const QColor &colour) { CursorLine(scale_.PixelOf(sample), colour); }

// Takes a pixel position, so a cursor can also stand between samples; one outside the picture is
// not drawn.
void CWaveDrawer::CursorLine(double x, const QColor &colour) {
  if (x < 0 || x > scale_.width) return;
  painter_.setPen(QPen(colour, 1, Qt::DotLine));
  painter_.drawLine(QPointF(x, 27), QPointF(x, height_));
}

}  // namespace lens
