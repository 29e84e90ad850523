// The controls of the tools' dialogs, named after their resource ids ("edit1000", "button1001") so
// that tests and the dialogs' own code find them by id.
#pragma once
#include <QIcon>
#include <functional>
#include <string>

class QCheckBox;
class QPainter;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace msgdialog {

QLineEdit *NewEdit(QWidget *parent, int id);
QCheckBox *NewCheck(QWidget *parent, const char *text, int id);
// A button that never becomes the default one: Enter in a field must not run a command.
QPushButton *NewButton(QWidget *parent, const char *text, int id);
// A label that moves the focus to `buddy` on its mnemonic.
QLabel *NewLabel(QWidget *parent, const char *text, QWidget *buddy);
// The field's text as typed, in UTF-8.
std::string Text(const QLineEdit *edit);

// A program icon drawn at 16 and 32 pixels: `draw` paints on a square of 16 units, `u` pixels each.
QIcon DrawnIcon(const std::function<void(QPainter &painter, qreal u)> &draw);

}  // namespace msgdialog
