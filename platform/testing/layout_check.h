// What a person would see cut off in a laid-out window: a control that reaches past the widget that
// holds it (a group box's frame counts as its edge), a group box or button flush with the window's
// border, and a label, button, check box or radio button whose text is wider than the control.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <string>
#include <vector>

namespace layout_check {

inline std::string Name(const QWidget *w) {
  QString text;
  if (const auto *label = qobject_cast<const QLabel *>(w)) text = label->text();
  if (const auto *button = qobject_cast<const QAbstractButton *>(w)) text = button->text();
  if (const auto *group = qobject_cast<const QGroupBox *>(w)) text = group->title();
  return std::string(w->metaObject()->className()) + " \"" + text.toStdString() + "\"";
}

// The part of a holder that its controls may cover: inside a group box, below its title and inside
// its frame.
inline QRect Room(const QWidget *holder) {
  if (qobject_cast<const QGroupBox *>(holder) != nullptr) return holder->contentsRect().marginsRemoved({1, 0, 1, 1});
  return holder->rect();
}

inline int TextWidth(const QWidget *w, QString text) {
  text.remove('&');
  return w->fontMetrics().horizontalAdvance(text);
}

// Faults of `window` and every control shown in it; empty when nothing is cut off.
inline std::vector<std::string> LayoutFaults(const QWidget *window) {
  std::vector<std::string> faults;
  const QRect inner = window->rect().marginsRemoved({2, 2, 2, 2});
  for (const QWidget *w : window->findChildren<QWidget *>()) {
    if (!w->isVisibleTo(window) || w->isWindow() || w->parentWidget() == nullptr) continue;
    const QWidget *holder = w->parentWidget();
    // Controls placed by hand in a dialog, a group box or a plain panel; scroll areas, tool bars and
    // the parts of composite widgets manage their own children.
    const bool placed = holder == window || qobject_cast<const QGroupBox *>(holder) != nullptr;
    if (!placed) continue;
    if (!Room(holder).contains(w->geometry())) faults.push_back(Name(w) + " reaches past its holder");
    if (holder == window && (qobject_cast<const QGroupBox *>(w) || qobject_cast<const QAbstractButton *>(w)) &&
        !inner.contains(w->geometry())) {
      faults.push_back(Name(w) + " touches the window's border");
    }
    if (const auto *label = qobject_cast<const QLabel *>(w);
        label != nullptr && !label->wordWrap() && label->pixmap().isNull() && !label->text().contains('<') &&
        !label->text().contains('\n') && TextWidth(label, label->text()) > label->contentsRect().width()) {
      faults.push_back(Name(w) + " is wider than its label");
    }
    if (const auto *box = qobject_cast<const QAbstractButton *>(w);
        box != nullptr && (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w)) &&
        box->sizeHint().width() > box->width()) {
      faults.push_back(Name(w) + " is wider than its box");
    }
    if (const auto *button = qobject_cast<const QPushButton *>(w);
        button != nullptr && button->icon().isNull() && TextWidth(button, button->text()) + 4 > button->width()) {
      faults.push_back(Name(w) + " is wider than its button");
    }
  }
  return faults;
}

}  // namespace layout_check
