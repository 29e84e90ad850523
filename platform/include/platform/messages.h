// Window handles and window messages: post (queued, first in first out) and send (synchronous),
// delivered on the thread the receiving window lives on through the Qt event loop.
//
// A window registered with `reachableByTitle` also listens on a per-user local socket named after
// its title, so that another process of the same user can find it and post integer messages to it.
#pragma once
#include <chrono>
#include <functional>
#include <string>

#include "platform/win_types.h"

class QObject;

namespace plat {

// Receives the messages of one window. Runs on the thread of the QObject given at registration.
class MessageTarget {
public:
  virtual ~MessageTarget() = default;
  virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

// Registers a window: messages for it are delivered on `context`'s thread; `title` (may be empty)
// is what FindWindow looks for. The window stays registered until UnregisterWindow. Every call
// gives a fresh handle; a handle is never reused within the process.
//
// With `reachableByTitle` the window also listens on its title's socket, served by the event loop
// of `context`'s thread. When a live window of another process (or an earlier one of this
// process) already listens on that title, the window is registered all the same, but only this
// process can reach it.
HWND RegisterWindow(MessageTarget *target, QObject *context, const std::string &title = {},
                    bool reachableByTitle = false);
// After this returns no message reaches the target: queued posts are dropped, and threads blocked
// sending to it return with ok = false. Called from another thread than the window's, it first
// waits (handling sends to its own thread) for a handler of the window that is running now.
// Also forgets a handle of another process's window.
void UnregisterWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
// The object a window of this process was registered with (its widget, for a window that is one);
// null for another process's window, an unknown handle or an object that is gone. Use it only on
// that object's thread.
QObject *WindowObject(HWND hwnd);
std::string WindowTitle(HWND hwnd);

// Queues the message; false when the window is gone (or, across processes, cannot be reached or
// its queue is full). Never blocks.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Calls the window's handler and returns its result: directly on the window's own thread,
// otherwise blocking until the receiver's thread has handled it. While it waits, the caller still
// handles messages sent to its own windows, so two threads that send to each other do not
// deadlock. `ok` (optional) is false when the window is gone or lives in another process.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool *ok = nullptr);

// The window with that title (exact, case-sensitive): the newest one of this process first, then
// one of another process of the same user that listens by title. Null when there is none, and for
// an empty title. A handle of another process's window only posts; it stops working (IsWindow
// false) when that window goes, and never reaches a later window of the same title.
HWND FindWindow(const std::string &title);

// Waits until `done` holds or the time-out passes, handling in the meantime the messages sent to
// this thread's windows and the events posted to its objects (on a thread with an event loop, in a
// local QEventLoop, which also deletes objects deleted later). `done` is asked whenever the thread
// runs out of work and every few milliseconds. A time-out of 0 delivers what is already queued,
// then answers. True when done.
bool WaitHandlingMessages(const std::function<bool()> &done, std::chrono::milliseconds timeout);

}  // namespace plat
