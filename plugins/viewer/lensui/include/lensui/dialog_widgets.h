// Controls placed the way the plug-in dialogs place them: at fixed pixel positions, one dialog unit
// taken as one pixel.
#pragma once
#include <QLineEdit>
#include <QPushButton>

namespace lens {

// A push button that Enter never presses (the dialogs keep Enter from their buttons).
inline QPushButton *MakeButton(QWidget *parent, const char *text, int x, int y, int width) {
  auto *b = new QPushButton(QString::fromUtf8(text), parent);
  b->setGeometry(x, y, width, 24);
  b->setAutoDefault(false);
  return b;
}

inline QLineEdit *MakeReadOnlyEdit(QWidget *parent, int x, int y, int width) {
  auto *e = new QLineEdit(parent);
  e->setGeometry(x, y, width, 24);
  e->setReadOnly(true);
  return e;
}

// "%.4f" followed by "us".
inline QString MicrosecondsText(double us) { return QString::asprintf("%.4fus", us); }

}  // namespace lens
