// How a picture fills a scroll area: the scroll bars it needs and no others, and the window size
// that shows it whole.
#pragma once
#include <QSize>

class QAbstractScrollArea;

// The viewport `area` has for a picture of `picture` pixels: its room without scroll bars, less a
// bar's breadth each way the picture does not fit (a bar one way can make the other one needed).
QSize ViewportForPicture(const QAbstractScrollArea &area, QSize picture);

// Sets both scroll bars' ranges for the picture, and their pages to the viewport that leaves, at
// least `minimumPage`.
void SetPictureScrollRanges(QAbstractScrollArea &area, QSize picture, int minimumPage);

// The size of a main window that shows a picture of `picture` pixels whole: its border plus the
// picture; maximised instead when that is wider or taller than the `room` the screen leaves, so that
// the picture scrolls inside the whole screen.
struct WindowFit {
  bool maximise = false;
  int width = 0, height = 0;
  friend bool operator==(const WindowFit &, const WindowFit &) = default;
};
WindowFit FitWindow(QSize picture, QSize border, QSize room);

// What the main window around `area` adds to the area's room (menu, tool bar, status bar, the
// area's own frame), whatever scroll bars show at the moment.
QSize WindowBorderAround(const QAbstractScrollArea &area);
