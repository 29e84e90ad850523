// Waits on the board sockets under signals: an alarm that interrupts a connect or a wait (as a
// fuzzer's or a profiler's does) neither fails nor lengthens it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/usb_socket_wire.h"
#include "scratch_folder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Interrupts one thread with SIGUSR1 every two milliseconds while it lives; the handler is installed
// without SA_RESTART, so every blocking call of that thread that the signal meets fails with EINTR.
class SignalStorm {
public:
  explicit SignalStorm(pthread_t target) {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, &old_);
    thread_ = std::thread([this, target] {
      while (!stop_) {
        ::pthread_kill(target, SIGUSR1);
        ++sent_;
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  ~SignalStorm() {
    stop_ = true;
    thread_.join();
    ::sigaction(SIGUSR1, &old_, nullptr);
  }
  int Sent() const { return sent_; }

private:
  struct sigaction old_ {};
  std::atomic<bool> stop_{false};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

TEST(SocketWire, AWaitInterruptedBySignalsEndsOnlyWithDataOrItsDeadline) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  {
    const SignalStorm storm(::pthread_self());
    std::thread writer([&] {
      std::this_thread::sleep_for(200ms);
      ASSERT_EQ(::write(pair[1], "x", 1), 1);
    });
    EXPECT_TRUE(plat::usb::wire::WaitReadable(pair[0], Clock::now() + 10s)) << "the data came";
    writer.join();
    char byte = 0;
    ASSERT_EQ(::read(pair[0], &byte, 1), 1);

    const auto start = Clock::now();
    EXPECT_FALSE(plat::usb::wire::WaitReadable(pair[0], start + 150ms)) << "nothing came";
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, 150ms) << "the deadline, not the first signal, ended the wait";
    EXPECT_LT(waited, 5s);
    EXPECT_GT(storm.Sent(), 10);
  }
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(SocketWire, AConnectThatSignalsInterruptWhileTheServerIsBusyGoesThrough) {
  const ScratchDir dir;
  const std::string path = dir.File("board.sock");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  // The server's queue is full: a further connect waits until the server accepts.
  std::vector<int> queued;
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
      ASSERT_EQ(errno, EAGAIN);
      ::close(fd);
      break;
    }
    queued.push_back(fd);
    ASSERT_LT(queued.size(), 64u);
  }
  std::thread server([&] {
    std::this_thread::sleep_for(300ms);  // busy, while the client's connect is interrupted again and again
    // Then it takes every connection that comes within a second.
    while (plat::usb::wire::WaitReadable(listener, Clock::now() + 1s)) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  });
  int fd = -1;
  {
    const SignalStorm storm(::pthread_self());
    fd = plat::usb::wire::Connect(path);
  }
  server.join();
  EXPECT_GE(fd, 0) << "the connect failed under the signals";
  if (fd >= 0) ::close(fd);
  for (const int q : queued) ::close(q);
  ::close(listener);
}

}  // namespace
