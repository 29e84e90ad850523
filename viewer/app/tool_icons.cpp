// The pictures of ZORView's tool bar and window.
#include "tool_icons.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace zorview {

// Finds the button of a command and paints its mark on a tinted rounded square; Stop is tested
// first because it is not in kViewerToolButtons, and an unknown command gets the first button.
const ViewerToolButton &ToolButtonOf(int command) {
  if (command == ID_STOP) return kStopButton;
  for (const ViewerToolButton &button : kViewerToolButtons)
    if (button.command == command) return button;
  return kViewerToolButtons.front();
}

QIcon ToolIcon(const ViewerToolButton &button) {
  QPixmap pixmap(40, 40);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor::fromRgba(button.tint));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(2, 2, 36, 36), 7, 7);
  QFont font = painter.font();
  font.setBold(true);
  const QString glyph = QString::fromUtf8(button.glyph);
  // Marks of three characters, such as "BMP", need the smaller size to fit; "CB" still gets 20
  // pixels.
  font.setPixelSize(glyph.size() > 2 ? 13 : 20);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(0, 0, 40, 40), Qt::AlignCenter, glyph);
  return QIcon(pixmap);
}

QIcon ViewerIcon() { return ToolIcon({ID_APP_ABOUT, "ZV", 0xFF2E6E9E, "ZORView"}); }

}  // namespace zorview
