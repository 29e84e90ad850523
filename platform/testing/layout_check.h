// What a person would see cut off in a laid-out window: a control that reaches past the widget that
// holds it (a group box's frame counts as its edge), a group box or button flush with the window's
// border, and a label, button, check box or radio button whose text is wider than the control; and
// a window that, with its title bar and borders, does not fit the screen it is on.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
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

inline std::vector<std::string> ScreenFaults(const QWidget *window);

// Faults of `window` and every control shown in it, and of the window on its screen; empty when
// nothing is cut off.
inline std::vector<std::string> LayoutFaults(const QWidget *window) {
  std::vector<std::string> faults;
  const QRect inner = window->rect().marginsRemoved({2, 2, 2, 2});
  for (const QWidget *w : window->findChildren<QWidget *>()) {
    if (!w->isVisibleTo(window) || w->isWindow() || w->parentWidget() == nullptr) continue;
    const QWidget *holder = w->parentWidget();
    // Controls placed by hand in a dialog, a group box or a plain panel; scroll areas, tool bars and
    // the parts of composite widgets manage their own children.
    // The page of a scroll area that a window puts its hand-placed controls on counts as the window.
    const QScrollArea *scroller =
        holder->parentWidget() != nullptr
            ? qobject_cast<const QScrollArea *>(holder->parentWidget()->parentWidget())
            : nullptr;
    const bool page =
        scroller != nullptr && scroller->widget() == holder && scroller->parentWidget() == window;
    const bool placed = holder == window || page || qobject_cast<const QGroupBox *>(holder) != nullptr;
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
  if (window->isWindow()) {
    for (std::string &fault : ScreenFaults(window)) faults.push_back(std::move(fault));
  }
  return faults;
}

// The title bar and borders a window manager adds around a window.
inline constexpr QMargins kFrame{4, 34, 4, 4};

// Faults of a window on its screen: larger than the screen leaves room for, with its frame, or
// placed so that its title bar or a side is off the screen (the close box with it).
inline std::vector<std::string> ScreenFaults(const QWidget *window) {
  std::vector<std::string> faults;
  const QScreen *screen = window->screen();
  if (screen == nullptr) return {"no screen"};
  const QRect room = screen->availableGeometry();
  const QSize outer = window->size().grownBy(kFrame);
  const std::string name =
      window->metaObject()->className() + std::string(" \"") + window->windowTitle().toStdString() + "\"";
  // A maximised window is the window manager's to fit, frame and all.
  if (!window->isMaximized() && (outer.width() > room.width() || outer.height() > room.height())) {
    faults.push_back(name + " (" + std::to_string(outer.width()) + "x" + std::to_string(outer.height()) +
                     " with its frame) is larger than the screen's " + std::to_string(room.width()) + "x" +
                     std::to_string(room.height()));
  }
  if (window->isVisible() && !room.contains(window->frameGeometry())) {
    faults.push_back(name + " reaches past the screen's edge");
  }
  return faults;
}

}  // namespace layout_check
