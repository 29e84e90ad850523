// The scroll bars and the window border of a scroll area that shows a picture.
#include "widgets/picture_area.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <algorithm>

// Works out the space left for a picture in a scroll area, derives both scroll bars' pages and
// ranges from it, and separately computes whether a window of picture plus border fits a given
// room.
QSize ViewportForPicture(const QAbstractScrollArea &area, QSize picture) {
  const QSize room = area.maximumViewportSize();
  const int across = area.horizontalScrollBar()->sizeHint().height();
  const int down = area.verticalScrollBar()->sizeHint().width();
  bool wide = picture.width() > room.width(), tall = picture.height() > room.height();
  // A bar on one side takes space from the other. With room 100x100 and bars 10 thick, a 105x95
  // picture is too wide, then 95 > 90 adds the second bar, leaving 90x90.
  if (wide && !tall) tall = picture.height() > room.height() - across;
  if (tall && !wide) wide = picture.width() > room.width() - down;
  return {room.width() - (tall ? down : 0), room.height() - (wide ? across : 0)};
}

void SetPictureScrollRanges(QAbstractScrollArea &area, QSize picture, int minimumPage) {
  const QSize client = ViewportForPicture(area, picture);
  area.horizontalScrollBar()->setPageStep(std::max(minimumPage, client.width()));
  area.verticalScrollBar()->setPageStep(std::max(minimumPage, client.height()));
  area.horizontalScrollBar()->setRange(0, std::max(0, picture.width() - client.width()));
  area.verticalScrollBar()->setRange(0, std::max(0, picture.height() - client.height()));
}

WindowFit FitWindow(QSize picture, QSize border, QSize room) {
  const QSize window = picture + border;
  // An exact fit still counts as fitting. Otherwise both sizes are 0, so test the first field
  // before using them.
  if (window.width() > room.width() || window.height() > room.height()) return {true, 0, 0};
  return {false, window.width(), window.height()};
}

// maximumViewportSize leaves out the scroll bars, so the border does not change when they appear.
QSize WindowBorderAround(const QAbstractScrollArea &area) {
  return area.window()->size() - area.maximumViewportSize();
}
