// Window messages: order, threads, sends that wait, gone windows, and posts between processes.
#include "platform/messages.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QObject>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "message_wire.h"
#include "messages_internal.h"
#include "platform/shared_section.h"
#include "scoped_env.h"

namespace {

using namespace std::chrono_literals;

// Only ever waited out when something is broken.
constexpr auto kPatience = 10s;

struct Received {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  QThread *thread;
};

// Records what reaches a window; `onMessage` gives the answer when set.
class Recorder : public plat::MessageTarget {
public:
  // Only the recording is done under the lock. The answer function runs outside it, since it may
  // block or send messages itself while other threads ask for the count. A message is recorded
  // before it is answered, so the count can rise while the handler is still running.
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    {
      std::lock_guard lock(mutex_);
      received_.push_back({msg, wParam, lParam, QThread::currentThread()});
    }
    return onMessage ? onMessage(msg, wParam, lParam) : 0;
  }
  // Returns a copy, so callers can walk through it without the lock while further messages come
  // in.
  std::vector<Received> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return received_.size();
  }

  // Not covered by the mutex, so it has to be set before the first message can arrive from another
  // thread.
  std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;

private:
  mutable std::mutex mutex_;
  std::vector<Received> received_;
};

// A window on the thread of `context` (the creating thread when none); unregistered at the end.
class TestWindow {
public:
  // Members are set up in the order of their declaration, so the recorder and the fallback context
  // exist before the window is registered with them. At the end the destructor unregisters the
  // window first, and only then do the two go.
  explicit TestWindow(QObject *context = nullptr, const std::string &title = {}, bool reachable = false)
      : hwnd_(plat::RegisterWindow(&recorder, context ? context : &ownContext_, title, reachable)) {}
  ~TestWindow() { plat::UnregisterWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }

  Recorder recorder;

private:
  QObject ownContext_;
  HWND hwnd_;
};

// A QThread that runs its event loop, with an object living on it.
class EventLoopThread {
public:
  EventLoopThread() : context_(new QObject) {
    // An object can be moved only by the thread it lives on, so this happens here, before the
    // thread starts. Once the thread has finished, its last step is to carry out the deferred
    // deletion of the object.
    context_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
  }
  // Destroying a QThread that still runs ends the program, so the loop is told to quit and then
  // waited for. Windows that live on the context should be unregistered before this.
  ~EventLoopThread() {
    thread_.quit();
    thread_.wait();
  }
  QObject *context() const { return context_; }
  QThread *thread() { return &thread_; }

private:
  QThread thread_;
  QObject *context_;
};

// The calling thread keeps handling messages during the wait, so this also works for windows of
// its own. More than `n` messages end the wait too; tests that need the exact number check it
// separately.
bool WaitForCount(const Recorder &recorder, std::size_t n) {
  return plat::WaitHandlingMessages([&] { return recorder.count() >= n; }, kPatience);
}

// For conditions of other threads while this one must not handle anything.
bool SpinUntil(const std::function<bool()> &condition) {
  // The steady clock is not moved by changes of the system time, so the limit holds.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(PostMessage, ArrivesInOrderThroughTheEventLoop) {
  TestWindow window;
  constexpr int kCount = 200;
  for (int i = 0; i < kCount; ++i) {
    // Message numbers repeat every seven posts while both parameters count on, so a swapped, lost
    // or doubled message shows up in the comparison below.
    ASSERT_TRUE(plat::PostMessage(window.hwnd(), WM_USER + i % 7, static_cast<WPARAM>(i), -i));
  }
  EXPECT_EQ(window.recorder.count(), 0u) << "posting must only queue";
  ASSERT_TRUE(WaitForCount(window.recorder, kCount));
  const auto received = window.recorder.received();
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(received[i].msg, WM_USER + i % 7);
    EXPECT_EQ(received[i].wParam, static_cast<WPARAM>(i));
    EXPECT_EQ(received[i].lParam, -i);
    EXPECT_EQ(received[i].thread, QThread::currentThread());
  }
}

TEST(PostMessage, ArrivesOnTheReceiversThreadFromAnyThread) {
  // Declared before the window, so the window is unregistered while its thread still runs.
  EventLoopThread worker;
  TestWindow window(worker.context());
  constexpr WPARAM kEach = 100;
  std::thread poster([&] {
    for (WPARAM i = 0; i < kEach; ++i) plat::PostMessage(window.hwnd(), WM_USER + 1, i, 0);
  });
  for (WPARAM i = 0; i < kEach; ++i) plat::PostMessage(window.hwnd(), WM_USER + 2, i, 0);
  poster.join();
  ASSERT_TRUE(WaitForCount(window.recorder, 2 * kEach));

  // Indexed by message number: WM_USER + 1 uses slot 0, WM_USER + 2 slot 1. Each slot holds the
  // next value expected from that poster; how the two sequences interleave is left open.
  WPARAM next[2] = {0, 0};  // each poster's messages keep their order
  for (const auto &r : window.recorder.received()) {
    EXPECT_EQ(r.thread, worker.thread());
    ASSERT_TRUE(r.msg == WM_USER + 1 || r.msg == WM_USER + 2);
    EXPECT_EQ(r.wParam, next[r.msg - WM_USER - 1]++);
  }
}

TEST(WindowObject, GivesTheRegisteredObjectWhileBothLive) {
  QObject context;
  TestWindow window(&context);
  EXPECT_EQ(plat::WindowObject(window.hwnd()), &context);
  EXPECT_EQ(plat::WindowObject(nullptr), nullptr);

  auto *shortLived = new QObject;
  TestWindow outlived(shortLived);
  // The window stays registered after its object is deleted, so the lookup must notice the
  // deletion and not return the old pointer.
  delete shortLived;
  EXPECT_EQ(plat::WindowObject(outlived.hwnd()), nullptr) << "the object went before its window";

  HWND gone;
  {
    TestWindow closed(&context);
    gone = closed.hwnd();
  }
  EXPECT_EQ(plat::WindowObject(gone), nullptr);
}

TEST(PostMessage, GoneWindowsAreRefused) {
  HWND gone;
  {
    TestWindow window;
    gone = window.hwnd();
    EXPECT_TRUE(plat::IsWindow(gone));
  }
  // Three kinds of bad handle: null, one that was valid until its window went, and one that was
  // never handed out.
  for (HWND hwnd : {HWND{nullptr}, gone, reinterpret_cast<HWND>(std::uintptr_t{0xDEAD0000})}) {
    EXPECT_FALSE(plat::IsWindow(hwnd));
    EXPECT_FALSE(plat::PostMessage(hwnd, WM_USER, 0, 0));
    // Starts as true so that a send which fails without writing the flag is noticed.
    bool ok = true;
    EXPECT_EQ(plat::SendMessage(hwnd, WM_USER, 0, 0, &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(plat::WindowTitle(hwnd), "");
  }
  TestWindow next;
  EXPECT_NE(next.hwnd(), gone) << "handles are never reused";
}

TEST(PostMessage, QueuedMessagesAreDroppedWhenTheWindowGoes) {
  // The recorder is kept apart from the window here, so it is still there to count a message
  // delivered after the window was unregistered.
  Recorder recorder;
  QObject context;
  const HWND hwnd = plat::RegisterWindow(&recorder, &context, "dropping");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(plat::PostMessage(hwnd, WM_USER, 0, 0));
  plat::UnregisterWindow(hwnd);
  plat::WaitHandlingMessages([] { return false; }, 0ms);  // delivers whatever is still queued
  EXPECT_EQ(recorder.count(), 0u);
  EXPECT_EQ(plat::FindWindow("dropping"), nullptr);
}

TEST(SendMessage, OnTheWindowsOwnThreadIsAPlainCall) {
  TestWindow window(nullptr, "plain");
  window.recorder.onMessage = [](UINT, WPARAM w, LPARAM l) { return static_cast<LRESULT>(w) + l; };
  bool ok = false;
  EXPECT_EQ(plat::SendMessage(window.hwnd(), WM_USER, 40, 2, &ok), 42);
  EXPECT_TRUE(ok);
  EXPECT_EQ(window.recorder.count(), 1u);
  EXPECT_EQ(plat::FindWindow("plain"), window.hwnd());
  EXPECT_EQ(plat::WindowTitle(window.hwnd()), "plain");
}

// The worker's send is answered on this thread, so this thread has to handle messages until the
// worker is done. Joining right away would leave both waiting for each other.
TEST(SendMessage, FromAWorkerWaitsForTheGuiThreadWhileItWaits) {
  TestWindow gui;
  gui.recorder.onMessage = [](UINT, WPARAM w, LPARAM) { return static_cast<LRESULT>(2 * w); };
  std::atomic<bool> finished{false};
  LRESULT result = 0;
  bool ok = false;
  std::thread worker([&] {
    result = plat::SendMessage(gui.hwnd(), WM_USER, 21, 0, &ok);
    // Set last, after the result and the flag are written; the join then makes both of them
    // readable here.
    finished = true;
  });
  EXPECT_TRUE(plat::WaitHandlingMessages([&] { return finished.load(); }, kPatience));
  worker.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(result, 42);
  ASSERT_EQ(gui.recorder.count(), 1u);
  EXPECT_EQ(gui.recorder.received()[0].thread, QThread::currentThread());
}

// The numbers show the whole round trip. The worker sends 4, the GUI handler sends 4 + 1 = 5 back,
// the worker answers 10 * 5 = 50 from inside its own waiting send, and the GUI handler adds 100,
// which gives 150.
TEST(SendMessage, MutualSendsBetweenThreadsDoNotDeadlock) {
  TestWindow gui;
  std::atomic<HWND> workerWindow{nullptr};
  // The GUI thread asks the worker back while the worker still waits for the GUI thread.
  gui.recorder.onMessage = [&](UINT, WPARAM w, LPARAM) {
    return plat::SendMessage(workerWindow, WM_USER + 2, w + 1, 0) + 100;
  };
  std::atomic<bool> finished{false};
  LRESULT result = 0;
  bool ok = false;
  QThread *workerThread = nullptr;
  std::vector<Received> workerReceived;
  std::thread worker([&] {
    workerThread = QThread::currentThread();
    QObject context;
    Recorder recorder;
    recorder.onMessage = [](UINT, WPARAM w, LPARAM) { return static_cast<LRESULT>(10 * w); };
    // Stored before the send below, because the GUI handler reads it while answering that send.
    workerWindow = plat::RegisterWindow(&recorder, &context);
    result = plat::SendMessage(gui.hwnd(), WM_USER + 1, 4, 0, &ok);
    // Has to come before the context and the recorder go out of scope at the end of the thread
    // function.
    plat::UnregisterWindow(workerWindow);
    workerReceived = recorder.received();
    finished = true;
  });
  EXPECT_TRUE(plat::WaitHandlingMessages([&] { return finished.load(); }, kPatience));
  worker.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(result, 150);
  ASSERT_EQ(workerReceived.size(), 1u);
  EXPECT_EQ(workerReceived[0].wParam, 5u);
  EXPECT_EQ(workerReceived[0].thread, workerThread);
}

TEST(SendMessage, UnregisterReleasesWaitingSendersAndWaitsForTheRunningHandler) {
  constexpr UINT kBlock = WM_USER + 1;
  constexpr UINT kPing = WM_USER + 2;
  EventLoopThread worker;
  Recorder recorder;
  std::atomic<bool> handlerRunning{false};
  std::atomic<bool> handlerFinished{false};
  HWND window = nullptr;
  // The handler leaves its loop only when the window no longer counts as one. UnregisterWindow
  // therefore has to mark the window as gone before it waits for the handler; the other way round,
  // both would wait forever.
  recorder.onMessage = [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == kBlock) {
      handlerRunning = true;
      // Busy until the window is unregistered, as a long handler would be.
      while (plat::IsWindow(window)) std::this_thread::yield();
      handlerFinished = true;
    }
    return 1;
  };
  window = plat::RegisterWindow(&recorder, worker.context());
  ASSERT_TRUE(plat::PostMessage(window, kBlock, 0, 0));
  // The window's thread must be held up in the first handler before the send is made, otherwise
  // the send could be answered normally.
  ASSERT_TRUE(SpinUntil([&] { return handlerRunning.load(); }));

  // Both start with values that a refused send must overwrite, so one that returns without setting
  // them is caught.
  bool sendOk = true;
  LRESULT sendResult = -1;
  std::thread sender([&] { sendResult = plat::SendMessage(window, kPing, 0, 0, &sendOk); });
  // Waiting for the pending send makes sure that the window is unregistered while a sender is
  // really blocked on it, and not before the sender got that far.
  ASSERT_TRUE(SpinUntil([&] { return plat::detail::PendingSendCount(window) == 1; }));

  plat::UnregisterWindow(window);
  EXPECT_TRUE(handlerFinished) << "the target may be destroyed once UnregisterWindow returns";
  // Returns only if unregistering has released the sender, since its message was never handled.
  sender.join();
  EXPECT_FALSE(sendOk);
  EXPECT_EQ(sendResult, 0);
  EXPECT_EQ(recorder.count(), 1u) << "the send must not reach the window after all";
}

TEST(WaitHandlingMessages, GivesUpAtTheTimeOut) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(plat::WaitHandlingMessages([] { return false; }, 30ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  // The condition counts even with no time left: one that already holds gives true at a time-out
  // of zero.
  EXPECT_TRUE(plat::WaitHandlingMessages([] { return true; }, 0ms));
}

TEST(WaitHandlingMessages, ZeroTimeOutDeliversWhatIsQueued) {
  TestWindow window;
  ASSERT_TRUE(plat::PostMessage(window.hwnd(), WM_USER, 1, 0));
  ASSERT_TRUE(plat::PostMessage(window.hwnd(), WM_USER, 2, 0));
  // The condition never holds, so the result is false, yet both messages must have been delivered
  // by then. Other tests rely on this to flush the queue.
  EXPECT_FALSE(plat::WaitHandlingMessages([] { return false; }, 0ms));
  EXPECT_EQ(window.recorder.count(), 2u);
}

TEST(WaitHandlingMessages, DeletesWhatWasDeletedLater) {
  auto *object = new QObject;
  QPointer<QObject> watch(object);
  // Deferred deletions are events of their own, which Qt's processEvents() leaves queued, so the
  // wait has to take care of them as well. The QPointer turns null once the object is really
  // deleted.
  object->deleteLater();
  EXPECT_TRUE(plat::WaitHandlingMessages([&] { return watch.isNull(); }, kPatience));
}

TEST(WaitHandlingMessages, OnAThreadWithoutEventLoopHandlesSendsAndPosts) {
  std::atomic<HWND> workerWindow{nullptr};
  std::atomic<bool> stop{false};
  QThread *workerThread = nullptr;
  std::vector<Received> workerReceived;
  // A plain std::thread runs no Qt event loop, so the wait inside it is what gets both messages to
  // its window.
  std::thread worker([&] {
    workerThread = QThread::currentThread();
    QObject context;
    Recorder recorder;
    recorder.onMessage = [](UINT, WPARAM w, LPARAM) { return static_cast<LRESULT>(w + 1); };
    const HWND hwnd = plat::RegisterWindow(&recorder, &context);
    workerWindow = hwnd;
    plat::WaitHandlingMessages([&] { return stop.load(); }, kPatience);
    plat::UnregisterWindow(hwnd);
    workerReceived = recorder.received();
  });
  ASSERT_TRUE(SpinUntil([&] { return workerWindow.load() != nullptr; }));
  EXPECT_TRUE(plat::PostMessage(workerWindow, WM_USER + 1, 1, 0));
  bool ok = false;
  // The worker answers this from within its wait, with 2 + 1 = 3.
  EXPECT_EQ(plat::SendMessage(workerWindow, WM_USER + 2, 2, 0, &ok), 3);
  EXPECT_TRUE(ok);
  // Set only after the send has been answered; stopping earlier could end the worker's wait with
  // the send still open.
  stop = true;
  worker.join();

  std::vector<UINT> messages;
  for (const auto &r : workerReceived) {
    messages.push_back(r.msg);
    EXPECT_EQ(r.thread, workerThread);
  }
  // The post was queued before the send, but a waiting thread may well take the send first.
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
}

// Windows reachable by title. Titles are unique per process and test: tests of several
// processes share the user's socket folder.
class CrossProcess : public ::testing::Test {
protected:
  const std::string title_ = "msgtest-" + std::to_string(::getpid()) + "-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

TEST_F(CrossProcess, ChildPostsToTheWindowItFindsByTitle) {
  // A title that a careless socket name would turn into a path out of the folder.
  const std::string title = "../" + title_ + " \xC3\xBC/x";
  TestWindow window(nullptr, title, true);
  // The folder is compared up to the last slash, so a slash of the title that got into the path
  // unescaped would make the two differ.
  const std::string path = plat::detail::SocketPathForTitle(title);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.substr(0, path.rfind('/')), plat::UserRuntimeDir());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));

  constexpr int kCount = 50;
  constexpr UINT kMsg = WM_USER + 0x7C;
  ChildProcess child({ZOR_MESSAGES_TEST_CHILD, "post", title, std::to_string(kCount), std::to_string(kMsg)});
  ASSERT_TRUE(child.Started());
  // Zero means that the child's posts were accepted on its side. Their arrival in this process is
  // a separate matter and is awaited next.
  EXPECT_EQ(child.Wait(), 0);
  ASSERT_TRUE(WaitForCount(window.recorder, kCount));
  const auto received = window.recorder.received();
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(received[i].msg, kMsg);
    // Mirrors the child's arithmetic: for i = 1 it sends the highest value minus one as wParam and
    // -2 as lParam.
    EXPECT_EQ(received[i].wParam, ~WPARAM{0} - static_cast<WPARAM>(i));
    EXPECT_EQ(received[i].lParam, -1 - static_cast<LPARAM>(i));
  }
}

TEST_F(CrossProcess, ChildFindsNoWindowOfAnUnknownTitle) {
  ChildProcess child({ZOR_MESSAGES_TEST_CHILD, "post", title_, "1", "1024"});
  ASSERT_TRUE(child.Started());
  // The child exits with 3 when it finds no window. None was registered under this title, so the
  // count and message number passed to it are never used.
  EXPECT_EQ(child.Wait(), 3);
}

TEST_F(CrossProcess, RemoteHandleEndsWithTheWindow) {
  auto window = std::make_unique<TestWindow>(nullptr, title_, true);
  const std::string path = plat::detail::SocketPathForTitle(title_);
  // Connects through the socket even though the window is in this process, where FindWindow would
  // return the local handle. That way the remote side can be tested without a child program.
  const HWND remote = plat::detail::ConnectWindowByTitle(title_);
  ASSERT_NE(remote, nullptr);
  EXPECT_NE(remote, window->hwnd());
  EXPECT_EQ(plat::detail::ConnectWindowByTitle(title_), remote) << "one handle per live connection";
  EXPECT_TRUE(plat::IsWindow(remote));
  EXPECT_EQ(plat::WindowTitle(remote), title_);

  EXPECT_TRUE(plat::PostMessage(remote, WM_USER, 5, -6));
  ASSERT_TRUE(WaitForCount(window->recorder, 1));
  EXPECT_EQ(window->recorder.received()[0].wParam, 5u);
  EXPECT_EQ(window->recorder.received()[0].lParam, -6);
  bool ok = true;
  EXPECT_EQ(plat::SendMessage(remote, WM_USER, 0, 0, &ok), 0);
  EXPECT_FALSE(ok) << "only posts cross processes";

  // The checks that follow do not handle messages first, so the remote handle has to count as gone
  // at once and not only after some later event.
  window.reset();
  EXPECT_FALSE(plat::IsWindow(remote));
  EXPECT_FALSE(plat::PostMessage(remote, WM_USER, 0, 0));
  EXPECT_EQ(plat::FindWindow(title_), nullptr);
  struct stat st {};
  EXPECT_NE(::stat(path.c_str(), &st), 0) << "the socket file goes with the window";
}

TEST_F(CrossProcess, SecondWindowOfATitleLeavesTheSocketToTheFirst) {
  TestWindow first(nullptr, title_, true);
  TestWindow second(nullptr, title_, true);
  EXPECT_EQ(plat::FindWindow(title_), second.hwnd()) << "in the process, the newest window";
  const HWND remote = plat::detail::ConnectWindowByTitle(title_);
  // The local lookup and the socket disagree on purpose here: the socket file belongs to the
  // window that was registered first, so the post goes there although FindWindow names the second.
  ASSERT_TRUE(plat::PostMessage(remote, WM_USER, 1, 1));
  ASSERT_TRUE(WaitForCount(first.recorder, 1));
  EXPECT_EQ(second.recorder.count(), 0u);
}

TEST_F(CrossProcess, LeftoverSocketFileIsNoWindowAndIsTakenOver) {
  const std::string path = plat::detail::SocketPathForTitle(title_);
  ASSERT_FALSE(path.empty());
  {  // what a crashed window leaves behind
    // Binding creates the file and closing the descriptor does not remove it, so a path remains on
    // which nobody listens.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy() adds no closing zero. The address was zeroed and its last byte is left out of the
    // copy, so the path stays terminated.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
  }
  EXPECT_EQ(plat::FindWindow(title_), nullptr);

  // Binding to a path that exists fails, so registering has to get rid of the dead file before the
  // window can be reached.
  TestWindow window(nullptr, title_, true);
  const HWND remote = plat::detail::ConnectWindowByTitle(title_);
  ASSERT_NE(remote, nullptr);
  EXPECT_TRUE(plat::PostMessage(remote, WM_USER, 7, 0));
  EXPECT_TRUE(WaitForCount(window.recorder, 1));
}

TEST_F(CrossProcess, PostsFromAnotherUserAreDropped) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  constexpr uid_t kNobody = 65534;
  // A socket folder of this test's own, since it must be opened up to the other user.
  char base[] = "/tmp/zor-msgtest-XXXXXX";
  ASSERT_NE(::mkdtemp(base), nullptr);
  // Set before the path is worked out and the window registered, so both use the temporary folder
  // and not the user's real one.
  const ScopedEnv runtimeDir("XDG_RUNTIME_DIR", base);
  const std::string path = plat::detail::SocketPathForTitle(title_);
  ASSERT_FALSE(path.empty());
  const std::string folder = path.substr(0, path.rfind('/'));
  // Declared before the window, so it runs after the window and its socket file are gone; rmdir
  // removes only empty folders. The deleter frees no memory, as `base` is an array on the stack.
  const std::unique_ptr<char, void (*)(char *)> cleanup(base, [](char *dir) {
    ::rmdir((std::string(dir) + "/zor").c_str());
    ::rmdir(dir);
  });

  TestWindow window(nullptr, title_, true);
  // Connecting needs search permission on the folders and write permission on the socket. With
  // these opened, file permissions no longer stop the other user, and what remains to refuse the
  // post is the window's own check of its peer.
  ASSERT_EQ(::chmod(base, 0711), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0777), 0);

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  // Address and record are built before the fork, since the child must not allocate memory.
  const auto record = plat::wire::Encode({WM_USER + 9, 9, 9});
  const pid_t pid = ::fork();
  // Groups go first and the user id last, because giving up root also takes away the right to
  // change the others. Exit codes 10 to 13 tell which step failed.
  if (pid == 0) {
    // Only system calls from here on: the parent has other threads.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(10);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) ::_exit(11);
    // The window's side hangs up on us, before or after the record went out.
    if (::send(fd, record.data(), record.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(record.size())) {
      ::_exit(errno == EPIPE ? 0 : 12);
    }
    // Blocks until the window's side closes the connection. End of file or an error is the
    // expected outcome, while a received byte would mean that the other user got an answer.
    char byte;
    ::_exit(::read(fd, &byte, 1) <= 0 ? 0 : 13);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  // Remembers that the child was collected: a further waitpid for it would fail and turn the
  // condition false again.
  bool reaped = false;
  // This thread has to keep handling messages, since the window lives on it and the child waits
  // for its side to hang up. A blocking waitpid could leave both stuck.
  EXPECT_TRUE(plat::WaitHandlingMessages(
      [&] { return reaped = reaped || ::waitpid(pid, &status, WNOHANG) == pid; }, kPatience));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);

  // A message of our own user, sent afterwards, arrives alone.
  const HWND remote = plat::detail::ConnectWindowByTitle(title_);
  ASSERT_TRUE(plat::PostMessage(remote, WM_USER + 1, 1, 1));
  ASSERT_TRUE(WaitForCount(window.recorder, 1));
  // One more round of delivery gives a wrongly accepted record of the other user the chance to
  // show up before the count is checked.
  plat::WaitHandlingMessages([] { return false; }, 0ms);
  const auto received = window.recorder.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].msg, WM_USER + 1);
}

}  // namespace
