// Wall-clock and millisecond clocks of the format writers, injectable so that files are reproducible.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace formats {

// A local date and time with milliseconds, as the recording header and the bitmap names carry it.
struct LocalTime {
  int year = 1970;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;  // 0..999
  friend bool operator==(const LocalTime &, const LocalTime &) = default;
};

using LocalClock = std::function<LocalTime()>;
using MillisecondClock = std::function<std::uint64_t()>;  // monotonic milliseconds

LocalTime LocalNow();                // the system's local time
std::uint64_t SteadyMilliseconds();  // a monotonic millisecond count

// "%Y%m%d%H%M%S": the time text of bitmap snapshot and export names.
std::string TimeStampText(const LocalTime &t);

}  // namespace formats
