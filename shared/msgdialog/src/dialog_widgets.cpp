// The controls of the tools' dialogs.
#include "msgdialog/dialog_widgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace msgdialog {

// These helpers create the dialogs' controls and draw their icons. The edit, check and button
// makers build the object name from a fixed prefix and the id, so changing a prefix breaks every
// lookup by name.
QLineEdit *NewEdit(QWidget *parent, int id) {
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(QStringLiteral("edit%1").arg(id));
  return edit;
}

QCheckBox *NewCheck(QWidget *parent, const char *text, int id) {
  auto *box = new QCheckBox(QString::fromUtf8(text), parent);
  box->setObjectName(QStringLiteral("check%1").arg(id));
  return box;
}

QPushButton *NewButton(QWidget *parent, const char *text, int id) {
  auto *button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(QStringLiteral("button%1").arg(id));
  // Qt makes buttons in a dialog auto-default, so clearing the default flag alone would still let
  // Enter press one.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QLabel *NewLabel(QWidget *parent, const char *text, QWidget *buddy) {
  auto *label = new QLabel(QString::fromUtf8(text), parent);
  label->setBuddy(buddy);
  return label;
}

std::string Text(const QLineEdit *edit) { return edit->text().toStdString(); }

QIcon DrawnIcon(const std::function<void(QPainter &painter, qreal u)> &draw) {
  QIcon icon;
  for (const int size : {16, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The unit is 1 pixel at size 16 and 2 at size 32.
    draw(painter, size / 16.0);
    // Painting must end before the pixmap is copied into the icon.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace msgdialog
