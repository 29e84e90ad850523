// Message box texts cut to the screen.
#include "msgdialog/message_text.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

namespace msgdialog {
namespace {

// Room the box takes around its text: title bar, margins, the button row.
constexpr int kFrameHeight = 200;
// The narrowest a box wraps its text at: half the screen, at most 500 pixels, less the icon.
int WrapWidth(const QSize &available) { return std::max(100, std::min(available.width() / 2, 500) - 100); }

bool IsBreak(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// `text` with a zero-width space in every run of characters without a blank wherever the run grows
// wider than `maxWidth`: the box wraps a run only at such a point, and grows as wide as its longest one.
// Ideographs and the full-width forms (from U+2E80 on) are wrapped between anyway.
QString BreakLongRuns(const QString &text, const QFontMetrics &metrics, int maxWidth) {
  QString broken;
  int runWidth = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isSpace() || c.unicode() >= 0x2E80) {
      runWidth = 0;
    } else {
      const int width = metrics.horizontalAdvance(c);
      if (runWidth > 0 && runWidth + width > maxWidth) {
        if (broken.isEmpty()) broken = text.left(i);
        runWidth = 0;
        broken += QChar(0x200B);
      }
      runWidth += width;
    }
    if (!broken.isEmpty()) broken += c;
  }
  return broken.isEmpty() ? text : broken;
}

// The lines of `text` that fit in `maxRows` rows of `rowWidth` pixels; see TextForScreen.
QString FirstRows(const QString &text, const QFontMetrics &metrics, int rowWidth, int maxRows) {
  // Rows of one line; only as much of the line is measured as could still fit.
  const auto rowsOf = [&](const QString &line) {
    const QString head = line.left(static_cast<qsizetype>(maxRows + 1) * rowWidth);
    return std::max(1, (metrics.horizontalAdvance(head) + rowWidth - 1) / rowWidth);
  };
  int rows = 0;
  qsizetype pos = 0;
  while (pos <= text.size()) {
    qsizetype end = pos;
    while (end < text.size() && !IsBreak(text[end])) ++end;
    const QString line = text.mid(pos, end - pos);
    const int lineRows = rowsOf(line);
    if (rows + lineRows > maxRows) {
      // The lines so far, as much of this one as fits in the rows left but one, and "...".
      QString shown = text.left(pos);
      const int rowsLeft = maxRows - rows - 1;
      if (rowsLeft > 0)
        shown += metrics.elidedText(line.left(static_cast<qsizetype>(rowsLeft + 1) * rowWidth),
                                    Qt::ElideRight, rowsLeft * rowWidth);
      if (!shown.isEmpty() && !IsBreak(shown.back())) shown += u'\n';
      return shown + QStringLiteral("...");
    }
    rows += lineRows;
    if (end == text.size()) break;
    // CR LF is one line end.
    pos = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
  }
  return text;
}

}  // namespace

QString TextForScreen(const QString &text, const QFont &font, const QSize &available) {
  const QFontMetrics metrics(font);
  const int wrapWidth = WrapWidth(available);
  const int maxRows = std::max(3, (available.height() - kFrameHeight) / std::max(1, metrics.lineSpacing()));
  // Rows are counted at half the wrap width, which allows for words that move whole to the next row.
  return BreakLongRuns(FirstRows(text, metrics, wrapWidth / 2, maxRows), metrics, wrapWidth);
}

void SetMessageText(QMessageBox &box, const std::string &text) {
  const QScreen *screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  const QSize available = screen ? screen->availableGeometry().size() : QSize(640, 480);
  box.setTextFormat(Qt::PlainText);
  box.setText(TextForScreen(QString::fromStdString(text), box.font(), available));
}

}  // namespace msgdialog
