// Stop signals end the program through its normal close path: the handler only writes the signal
// into a pipe, and the application's thread does the rest when the pipe becomes readable.
#include "platform/termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace plat {
namespace {

int g_signalPipe[2] = {-1, -1};

void OnStopSignal(int signal) {
  const int saved = errno;
  const auto byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void WatchTerminationSignals(std::function<void()> onSignal) {
  if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                   [notifier, onSignal = std::move(onSignal)] {
                     char byte;
                     while (::read(g_signalPipe[0], &byte, 1) > 0) {
                     }
                     notifier->setEnabled(false);
                     if (onSignal) onSignal();
                   });
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESTART | SA_RESETHAND;  // the second signal finds the default: the end
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void CloseOnTerminationSignals(std::function<void()> close) {
  WatchTerminationSignals([close = std::move(close)] {
    if (close) close();
    QCoreApplication::quit();
  });
}

}  // namespace plat
