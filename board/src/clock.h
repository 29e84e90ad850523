// The library's clock: waits and elapsed times go through it, so tests never wait for real.
#pragma once
#include <chrono>

namespace zorusb {

class Clock {
public:
  using Duration = std::chrono::milliseconds;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual void Sleep(Duration duration) = 0;
  virtual TimePoint Now() = 0;
};

// The clock in use: the system's unless a test installed its own.
Clock &CurrentClock();

// Installs a clock for its lifetime (tests). Not for use while other threads call the library.
class ClockScope {
public:
  explicit ClockScope(Clock &clock);
  ~ClockScope();
  ClockScope(const ClockScope &) = delete;
  ClockScope &operator=(const ClockScope &) = delete;

private:
  Clock *previous_;
};

}  // namespace zorusb
