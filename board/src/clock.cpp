// The system clock and the test hook that replaces it.
#include "clock.h"

#include <thread>

namespace zorusb {
namespace {

class SystemClock final : public Clock {
public:
  void Sleep(Duration duration) override { std::this_thread::sleep_for(duration); }
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
};

SystemClock g_systemClock;
Clock *g_clock = &g_systemClock;

}  // namespace

Clock &CurrentClock() { return *g_clock; }

ClockScope::ClockScope(Clock &clock) : previous_(g_clock) { g_clock = &clock; }
ClockScope::~ClockScope() { g_clock = previous_; }

}  // namespace zorusb
