// What a person would see cut off in a laid-out window: a control that reaches past the widget that
// holds it (a group box's frame counts as its edge), a group box or button flush with the window's
// border, and a label, button, check box or radio button whose text is wider than the control; and
// a window that, with its title bar and borders, does not fit the screen it is on; and a window
// sized to a picture that shows it cut, with a strip beside it or with needless scroll bars.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/window_frame.h"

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

// Faults of a window on its screen: larger than the screen leaves room for, with its frame, or
// placed so that its title bar or a side is off the screen (the close box with it).
inline std::vector<std::string> ScreenFaults(const QWidget *window) {
  std::vector<std::string> faults;
  const QScreen *screen = window->screen();
  if (screen == nullptr) return {"no screen"};
  const QRect room = screen->availableGeometry();
  // The frame its window manager drew once it has, else the largest the usual ones draw.
  const QSize outer = window->size().grownBy(plat::WindowFrameMargins(*window));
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

inline std::string SizeText(QSize size) {
  return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// Faults of a window sized to the picture its scroll area `view` shows (`picture`: its size at the
// zoom). A picture that fits the screen, with the window around it and the window's frame, shows
// whole: no scroll bar, no strip right of or below it (but where the window cannot be narrower),
// and the window is not maximised. A larger one maximises the window, and the scroll bars reach
// exactly the rest of it. Either way the window stays on its screen.
inline std::vector<std::string> PictureFitFaults(const QAbstractScrollArea &view, QSize picture) {
  std::vector<std::string> faults;
  const QWidget *window = view.window();
  const QScreen *screen = window->screen();
  if (screen == nullptr) return {"no screen"};
  const QSize room = screen->availableGeometry().size();
  const QSize whole =
      (picture + window->size() - view.maximumViewportSize()).grownBy(plat::WindowFrameMargins(*window));
  const QSize client = view.viewport()->size();
  const QScrollBar *bars[2] = {view.horizontalScrollBar(), view.verticalScrollBar()};
  const int pictureSide[2] = {picture.width(), picture.height()},
            clientSide[2] = {client.width(), client.height()};
  const char *way[2] = {"horizontal", "vertical"};
  const std::string what = "a picture of " + SizeText(picture) + " in a window of " +
                           SizeText(window->size()) + " (" + SizeText(whole) +
                           " with the picture and the frame) on " + SizeText(room) + ": ";
  if (whole.width() <= room.width() && whole.height() <= room.height()) {
    if (window->isMaximized()) faults.push_back(what + "the window is maximised");
    for (int i = 0; i < 2; ++i)
      if (bars[i]->isVisible()) faults.push_back(what + "the " + way[i] + " scroll bar shows");
    const int narrowest = std::max(window->minimumWidth(), window->minimumSizeHint().width());
    const bool strip = client.height() > picture.height() ||
                       (client.width() > picture.width() && window->width() > narrowest);
    if (client.width() < picture.width() || client.height() < picture.height())
      faults.push_back(what + "only " + SizeText(client) + " of it shows");
    else if (strip)
      faults.push_back(what + "the view of " + SizeText(client) + " leaves a strip beside the picture");
  } else {
    if (!window->isMaximized()) faults.push_back(what + "the window is not maximised");
    for (int i = 0; i < 2; ++i) {
      const int rest = std::max(0, pictureSide[i] - clientSide[i]);
      if (bars[i]->maximum() != rest || bars[i]->isVisible() != (rest > 0))
        faults.push_back(what + "the " + way[i] + " scroll bar reaches " +
                         std::to_string(bars[i]->maximum()) + (bars[i]->isVisible() ? "" : " unseen") +
                         ", not the " + std::to_string(rest) + " pixels left");
    }
  }
  for (std::string &fault : ScreenFaults(window)) faults.push_back(std::move(fault));
  return faults;
}

}  // namespace layout_check
