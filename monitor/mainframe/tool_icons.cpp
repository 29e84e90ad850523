// The tool bar's pictures: simple shapes on a 24 x 24 grid, drawn at twice that for sharp edges.
#include "tool_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>

#include "main_frame.h"

namespace {

// Turns a command number into an icon with a normal and a disabled picture. PaintingOf picks the
// painting function, Icon runs it on a transparent pixmap through a scaled painter, and Faded
// derives the disabled picture from the result. The shape functions work in grid units and are
// combined by painting one over another, so their order decides what covers what. The painter's
// pen and brush carry over from shape to shape, so a new shape must set those it uses.
constexpr int kGrid = 24;
constexpr int kScale = 2;

const QColor kInk(0x30, 0x38, 0x40);
const QColor kBlue(0x2A, 0x6F, 0xC0);
const QColor kGreen(0x1F, 0x9A, 0x3C);
const QColor kRed(0xD0, 0x2A, 0x2A);
const QColor kAmber(0xD9, 0x8A, 0x1A);
const QColor kChip(0x4A, 0x55, 0x60);

using Painting = std::function<void(QPainter &)>;

// Round caps reach half the width past each end of a line, which closes the corners where
// separately drawn lines meet, as at the tip of DownArrow.
QPen Pen(const QColor &colour, double width) {
  QPen pen(colour, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// A grey, faint copy: what a command that cannot run now looks like.
QPixmap Faded(const QPixmap &pixmap) {
  // This format keeps 32 bits a pixel, as the QRgb cast needs, and does not premultiply the colour
  // by alpha, so grey and alpha can be set independently.
  QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Black becomes 144 and white 144 + 63 = 207, so the contrast shrinks to a narrow band of
      // greys. Full alpha 255 becomes 102, while a clear pixel stays clear.
      const int grey = 0x90 + qGray(row[x]) / 4;
      row[x] = qRgba(grey, grey, grey, qAlpha(row[x]) * 2 / 5);
    }
  }
  return QPixmap::fromImage(image);
}

QIcon Icon(const Painting &paint) {
  QPixmap pixmap(kGrid * kScale, kGrid * kScale);
  // A new pixmap has undefined contents, so it must be filled before painting.
  pixmap.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap is copied below; a pixmap should not be copied
    // while it is being painted on.
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Grid point (12, 12) lands on pixel (24, 24) of the 48 x 48 pixmap.
    painter.scale(kScale, kScale);
    paint(painter);
  }
  QIcon icon;
  icon.addPixmap(pixmap, QIcon::Normal);
  icon.addPixmap(Faded(pixmap), QIcon::Disabled);
  return icon;
}

void Gear(QPainter &p) {
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  const QPointF centre(12, 12);
  // Eight teeth, 45 degrees apart. Each spans 5.5 to 10.5 units from the centre, so its inner end
  // vanishes under the disc of radius 7.5 drawn afterwards. Without save and restore the rotations
  // would add up.
  for (int i = 0; i < 8; ++i) {
    p.save();
    p.translate(centre);
    p.rotate(45.0 * i);
    p.drawRoundedRect(QRectF(-2.2, -10.5, 4.4, 5), 1, 1);
    p.restore();
  }
  p.drawEllipse(centre, 7.5, 7.5);
  p.setBrush(Qt::white);
  p.drawEllipse(centre, 3, 3);
}

// A chip body with pins; `grid` marks the programmable-logic kind.
void Chip(QPainter &p, const QRectF &body, bool grid) {
  p.setPen(Pen(kChip, 1.4));
  for (int i = 0; i < 3; ++i) {
    // Pins sit at a quarter, half and three quarters of the height: a body from 11 to 21 has them
    // at 13.5, 16 and 18.5.
    const double t = body.top() + body.height() * (i + 1) / 4;
    p.drawLine(QPointF(body.left() - 2.5, t), QPointF(body.left(), t));
    p.drawLine(QPointF(body.right(), t), QPointF(body.right() + 2.5, t));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(kChip);
  p.drawRoundedRect(body, 1.5, 1.5);
  if (grid) {
    p.setPen(Pen(QColor(0xB8, 0xC4, 0xD0), 1));
    p.drawLine(QPointF(body.center().x(), body.top() + 2), QPointF(body.center().x(), body.bottom() - 2));
    p.drawLine(QPointF(body.left() + 2, body.center().y()), QPointF(body.right() - 2, body.center().y()));
  } else {
    p.setBrush(QColor(0xB8, 0xC4, 0xD0));
    p.drawEllipse(QPointF(body.left() + 3, body.top() + 3), 1.2, 1.2);
  }
}

// An arrow pointing down into the picture's lower part: something is written.
void DownArrow(QPainter &p, double x, double top, double bottom, const QColor &colour) {
  p.setPen(Pen(colour, 2.4));
  p.drawLine(QPointF(x, top), QPointF(x, bottom));
  p.drawLine(QPointF(x - 3.5, bottom - 3.5), QPointF(x, bottom));
  p.drawLine(QPointF(x + 3.5, bottom - 3.5), QPointF(x, bottom));
}

void Wave(QPainter &p, const QRectF &box, const QColor &colour, bool dashed) {
  QPainterPath path;
  for (int i = 0; i <= 32; ++i) {
    const double x = box.left() + box.width() * i / 32;
    // One and a half periods over 33 points, beginning and ending on the middle line. The minus
    // sign makes the first swing go up, since y grows downwards.
    const double y = box.center().y() - std::sin(i / 32.0 * 2 * M_PI * 1.5) * box.height() / 2;
    if (i == 0)
      path.moveTo(x, y);
    else
      path.lineTo(x, y);
  }
  QPen pen = Pen(colour, 2);
  // Dash lengths count in pen widths: at width 2 the dash is 3.2 units and the gap 2.8, of which
  // the round caps take 1 at either end.
  if (dashed) pen.setDashPattern({1.6, 1.4});
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void Magnifier(QPainter &p, bool plus) {
  p.setPen(Pen(kInk, 2.6));
  // The handle is drawn first, so that the lens and its rim cover its inner end.
  p.drawLine(QPointF(15, 15), QPointF(21, 21));
  p.setPen(Pen(kInk, 2));
  p.setBrush(QColor(0xE8, 0xF1, 0xFB));
  p.drawEllipse(QPointF(10, 10), 7, 7);
  p.setPen(Pen(kBlue, 2.2));
  p.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
  if (plus) p.drawLine(QPointF(10, 6.5), QPointF(10, 13.5));
}

void Letter(QPainter &p, const QColor &disc, const QString &letter) {
  p.setPen(Qt::NoPen);
  p.setBrush(disc);
  p.drawEllipse(QPointF(12, 12), 10, 10);
  QFont font = p.font();
  font.setBold(true);
  // The size is in grid units and grows with the painter's scale, to 30 pixels here.
  font.setPixelSize(15);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0.5, 24, 24), Qt::AlignCenter, letter);
}

void ColourBars(QPainter &p) {
  static const QColor bars[] = {Qt::white,   Qt::yellow, Qt::cyan, Qt::green,
                                Qt::magenta, Qt::red,    Qt::blue, Qt::black};
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 8; ++i) {
    p.setBrush(bars[i]);
    // Eight bars of 2.25 units fill exactly the 18 units of the frame, which is drawn last so that
    // its line lies over their outer edges.
    p.drawRect(QRectF(3 + 2.25 * i, 4, 2.25, 16));
  }
  p.setPen(Pen(kInk, 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(3, 4, 18, 16));
}

// The recording mark in the upper left corner, with "1" for a single frame.
void RecordMark(QPainter &p, bool oneFrame) {
  // The white rim sets the mark apart from the shape painted before it, so RecordMark has to be
  // called last.
  p.setPen(QPen(Qt::white, 1.2));
  p.setBrush(kRed);
  p.drawEllipse(QPointF(7, 7), 6, 6);
  if (oneFrame) {
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(9);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(1, 1, 12, 12), Qt::AlignCenter, "1");
  }
}

void Eye(QPainter &p) {
  QPainterPath lid;
  lid.moveTo(5, 16);
  // The curve goes only half way to its control point: the upper lid peaks at y = 11.25, not 6.5,
  // and the lower one reaches 20.75.
  lid.quadTo(14, 6.5, 23, 16);
  lid.quadTo(14, 25.5, 5, 16);
  p.setPen(Pen(kInk, 1.6));
  p.setBrush(Qt::white);
  p.drawPath(lid);
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawEllipse(QPointF(14, 16), 3.6, 3.6);
  p.setBrush(kInk);
  p.drawEllipse(QPointF(14, 16), 1.5, 1.5);
}

void Disk(QPainter &p, const QRectF &r) {
  p.setPen(Pen(kInk, 1.2));
  p.setBrush(kBlue);
  QPainterPath body;
  body.moveTo(r.topLeft());
  // All parts are fractions of r, so the disk keeps its form at 14 and at 10 units. The cut corner
  // starts at 80 % of the width, clear of the top plate, which ends at 70 %.
  body.lineTo(r.right() - r.width() * 0.2, r.top());
  body.lineTo(r.right(), r.top() + r.height() * 0.2);
  body.lineTo(r.bottomRight());
  body.lineTo(r.bottomLeft());
  body.closeSubpath();
  p.drawPath(body);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(
      QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.55, r.width() * 0.6, r.height() * 0.45));
  p.setBrush(QColor(0xD0, 0xDC, 0xE8));
  p.drawRect(QRectF(r.left() + r.width() * 0.25, r.top(), r.width() * 0.45, r.height() * 0.3));
}

void Picture(QPainter &p) {
  p.setPen(Pen(kInk, 1.4));
  p.setBrush(QColor(0xCF, 0xE6, 0xF7));
  p.drawRect(QRectF(2, 4, 17, 13));
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  QPainterPath hills;
  // The hills stay 0.7 units, half the frame's pen width, inside the rectangle, so they do not
  // paint over its line: 2 + 0.7 on the left, 17 - 0.7 at the bottom.
  hills.moveTo(2.7, 16.3);
  hills.lineTo(8, 9.5);
  hills.lineTo(12, 13.5);
  hills.lineTo(14.5, 11);
  hills.lineTo(18.3, 16.3);
  hills.closeSubpath();
  p.drawPath(hills);
  p.setBrush(kAmber);
  p.drawEllipse(QPointF(15, 7.5), 1.8, 1.8);
}

void Door(QPainter &p) {
  p.setPen(Pen(kInk, 1.8));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(13, 4), QPointF(5, 4));
  p.drawLine(QPointF(5, 4), QPointF(5, 20));
  p.drawLine(QPointF(5, 20), QPointF(13, 20));
  p.setPen(Pen(kRed, 2.4));
  p.drawLine(QPointF(10, 12), QPointF(21, 12));
  p.drawLine(QPointF(17, 8), QPointF(21, 12));
  p.drawLine(QPointF(17, 16), QPointF(21, 12));
}

void Book(QPainter &p) {
  p.setPen(Pen(kInk, 1.4));
  p.setBrush(QColor(0xF4, 0xF0, 0xE0));
  QPainterPath left, right;
  // The pages mirror each other about x = 12 (7 and 17, 2.5 and 21.5) and share the spine from y =
  // 6 to 20; move a point on one side only together with its partner.
  left.moveTo(12, 6);
  left.quadTo(7, 3.5, 2.5, 5);
  left.lineTo(2.5, 19);
  left.quadTo(7, 17.5, 12, 20);
  left.closeSubpath();
  right.moveTo(12, 6);
  right.quadTo(17, 3.5, 21.5, 5);
  right.lineTo(21.5, 19);
  right.quadTo(17, 17.5, 12, 20);
  right.closeSubpath();
  p.drawPath(left);
  p.drawPath(right);
  p.setPen(Pen(kBlue, 1.1));
  for (double y : {9.0, 12.0, 15.0}) {
    p.drawLine(QPointF(5, y), QPointF(9.5, y + 0.6));
    p.drawLine(QPointF(14.5, y + 0.6), QPointF(19, y));
  }
}

Painting PaintingOf(int command) {
  switch (command) {
    case ID_OPTION:
      return Gear;
    case ID_FIRMWARE_UPDATE:
      return [](QPainter &p) {
        Chip(p, QRectF(5, 11, 14, 10), false);
        // The tip at 9.5 plus half the pen width of 2.4 ends at 10.7, just above the chip's top
        // edge at 11.
        DownArrow(p, 12, 1.5, 9.5, kAmber);
      };
    case ID_FPGA_UPDATE:
      return [](QPainter &p) {
        Chip(p, QRectF(5, 11, 14, 10), true);
        DownArrow(p, 12, 1.5, 9.5, kAmber);
      };
    case ID_PLL_UPDATE:
      return [](QPainter &p) {
        Wave(p, QRectF(2, 12, 20, 9), kBlue, false);
        DownArrow(p, 12, 1.5, 9.5, kAmber);
      };
    case ID_PLL_TEMPORARY_UPDATE:
      return [](QPainter &p) {
        Wave(p, QRectF(2, 12, 20, 9), kBlue, true);
        DownArrow(p, 12, 1.5, 9.5, kGreen);
      };
    case ID_ZOOM_UP:
      return [](QPainter &p) { Magnifier(p, true); };
    case ID_ZOOM_DOWN:
      return [](QPainter &p) { Magnifier(p, false); };
    case ID_MONITORING_INFO:
      return [](QPainter &p) { Letter(p, kBlue, "i"); };
    case ID_COLOR_BAR:
      return ColourBars;
    case ID_MONITORING_START:
      return [](QPainter &p) {
        QPainterPath play;
        play.moveTo(6, 3.5);
        play.lineTo(20.5, 12);
        play.lineTo(6, 20.5);
        play.closeSubpath();
        p.setPen(Pen(kGreen.darker(120), 1.4));
        p.setBrush(kGreen);
        p.drawPath(play);
      };
    case ID_MONITORING_STOP:
      return [](QPainter &p) {
        p.setPen(Pen(kRed.darker(120), 1.4));
        p.setBrush(kRed);
        p.drawRoundedRect(QRectF(5, 5, 14, 14), 2, 2);
      };
    case ID_RECORDING_VIEW:
    case ID_FRAME_RECORDING_VIEW:
      // The command is captured by value because the lambda is called after PaintingOf has
      // returned.
      return [command](QPainter &p) {
        Eye(p);
        RecordMark(p, command == ID_FRAME_RECORDING_VIEW);
      };
    case ID_RECORDING_SAVE:
    case ID_FRAME_RECORDING_SAVE:
      return [command](QPainter &p) {
        Disk(p, QRectF(8, 8, 14, 14));
        RecordMark(p, command == ID_FRAME_RECORDING_SAVE);
      };
    case ID_BITMAP_SAVE:
      return [](QPainter &p) {
        Picture(p);
        Disk(p, QRectF(13, 12, 10, 10));
      };
    case ID_APP_ABOUT:
      return [](QPainter &p) { Letter(p, kInk, "?"); };
    case ID_APP_EXIT:
      return Door;
    case ID_HELP_INDEX:
      return Book;
    default:
      // Gives an empty function, which ToolBarIcon must test for, since calling it would throw.
      return nullptr;
  }
}

}  // namespace

// Paints afresh on each call. It uses QPixmap, so the QGuiApplication must exist before the first
// call.
QIcon ToolBarIcon(int command) {
  const Painting paint = PaintingOf(command);
  return paint ? Icon(paint) : QIcon();
}
