// The system's local time and monotonic clock, and the time text of bitmap names.
#include "formats/local_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace formats {

// Splits the wall clock into local calendar fields for stamps and file names, and offers a
// separate monotonic clock for measuring durations.
LocalTime LocalNow() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  // std::tm counts years from 1900 and months from 0.
  return LocalTime{tm.tm_year + 1900,          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                   static_cast<int>(ms % 1000)};
}

// The starting point is unspecified, so just differences between two calls carry meaning.
std::uint64_t SteadyMilliseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// Gives 20250114093005 for 14 January 2025, 9:30:05. Milliseconds are left out, so two calls
// within one second give the same text.
std::string TimeStampText(const LocalTime &t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

}  // namespace formats
