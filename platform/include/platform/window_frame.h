// The title bar and borders a window manager draws around a top-level window, which take room of
// the screen too.
#pragma once
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace plat {

// The frame assumed until a window manager has framed the window (or where there is none): the
// largest that the usual X11 window managers draw around a normal window (a 37 to 38 pixel title
// bar, and borders of up to 4 pixels).
inline constexpr QMargins kAssumedWindowFrame{4, 38, 4, 4};

// The frame around `window`: the one its window manager drew, once it has, else the assumed one.
inline QMargins WindowFrameMargins(const QWidget &window) {
  const QRect outer = window.frameGeometry(), inner = window.geometry();
  if (outer == inner) return kAssumedWindowFrame;
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

// The largest size `window` may have so that it fits, frame and all, into the work area `room`.
inline QSize RoomForWindow(const QWidget &window, const QSize &room) {
  const QMargins frame = WindowFrameMargins(window);
  return room.shrunkBy(frame);
}

}  // namespace plat
