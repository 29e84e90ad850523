// Drawing of the waveform pictures: time axis, grid, single-bit rows with their edges and hatched
// stretches, byte rows as text, and cursor lines. Lanelens and Edgelens draw with the same code.
#pragma once
#include <QColor>
#include <QFont>
#include <QPainter>
#include <cstdint>
#include <vector>

#include "lens/sample_layout.h"
#include "lens/view_scale.h"

namespace lens {

// The error colour of a sample (bits 54-56): CRC with an ECC error magenta, CRC red, ECC yellow,
// none white.
QColor ErrorColour(std::uint64_t sample);

class CWaveDrawer {
public:
  // `pastEnd` is the word read for positions past the last sample.
  CWaveDrawer(QPainter &painter, const SampleWords &samples, const ViewScale &scale, int height, double unit,
              std::uint64_t pastEnd);

  // How the single-bit rows are coloured: by each sample's errors, or all white with hatches in one
  // colour.
  struct BitStyle {
    bool errorColours = true;
    QColor hatch;  // invalid: the colour of the group that closes the stretch, white at the end
  };

  // The font of every text of the picture.
  static QFont PictureFont();

  void Background();
  // Ticks every 100 pixels, times every 200, `gridLines` horizontal lines at (21 i + 27) u.
  void TimeAxis(double kiloHertz, int gridLines);
  // The baseline of row k: (21 k + 45) u.
  int Baseline(int row) const;

  // Bit `bit` of each sample, drawn at 16 pixels above `baseline` for 1.
  void BitRow(int baseline, unsigned bit, const BitStyle &style);
  // Two values per sample, low then high (high then low when `inverted`).
  void ClockRow(int baseline, bool inverted, const BitStyle &style);
  // (word >> shift) & mask of the samples as "[%02X]" texts above the baseline.
  void ByteRow(int baseline, unsigned shift, std::uint64_t mask);
  // A dotted vertical line at sample n from y = 27 down, when it is inside the picture.
  void Cursor(std::int64_t sample, const QColor &colour);
  // The same at picture pixel x.
  void CursorLine(double x, const QColor &colour);

  // The samples a row shows: from the left-edge sample on, width / P + 2 of them at P >= 2, else
  // (2 / P) x width.
  std::int64_t FirstDrawn() const { return scale_.LeftSample(); }
  std::int64_t DrawnCount() const;

private:
  std::uint64_t Word(std::int64_t n) const;
  // The first drawn sample at or after n whose (word & mask) differs from that of n, at most `end`.
  std::int64_t RunEnd(std::int64_t n, std::int64_t end, std::uint64_t mask) const;
  void Level(double x0, double x1, int y, const QColor &colour);
  void Edge(double x, int baseline, const QColor &colour);
  void Hatch(double x0, double x1, int baseline, const QColor &colour);
  // A bit row at P < 2: the samples in groups of 2 / P per 2 pixels; groups in which the bit
  // changes make a hatched stretch.
  void GroupedBitRow(int baseline, unsigned bit, const BitStyle &style);

  // At P < 2: the bits of each 2-pixel group, taken once for every row: set in all of its samples
  // (allSet), in any of them (anySet), and its first and last words.
  struct GroupBits {
    std::uint64_t allSet, anySet, first, last;
  };
  const std::vector<GroupBits> &Groups();
  std::vector<GroupBits> groups_;

  QPainter &painter_;
  const SampleWords &samples_;
  ViewScale scale_;
  int height_;
  double unit_;
  std::uint64_t pastEnd_;
};

}  // namespace lens
