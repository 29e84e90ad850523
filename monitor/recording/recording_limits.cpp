// The Recording dialog's values and their checks.
#include "recording_limits.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "zor_options.h"

namespace zormon {

// Copies the recording limits between the settings and a plain struct without checking them, and
// separately turns typed text into an integer within given bounds.
RecordingLimits RecordingLimits::FromOptions(const CZOROptions &options) {
  return {options.isFrames, options.FrameNum, options.MByteNum};
}

void RecordingLimits::StoreInto(CZOROptions &options) const {
  options.isFrames = isFrames;
  options.FrameNum = frames;
  options.MByteNum = megabytes;
}

std::optional<int> ParseIntegerInRange(const std::string &text, int min, int max, std::string *error) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  const std::string body = text.substr(begin, end - begin);
  std::size_t digits = (!body.empty() && (body[0] == '+' || body[0] == '-')) ? 1 : 0;
  // Empty text or a lone sign leaves no digit to read, so the check starts as failed.
  bool numeric = digits < body.size();
  for (std::size_t i = digits; i < body.size(); ++i)
    numeric = numeric && std::isdigit(static_cast<unsigned char>(body[i]));
  if (!numeric) {
    if (error) *error = "Please enter an integer.";
    return std::nullopt;
  }
  // strtoll reports overflow through errno and does not clear it on success, so an old ERANGE
  // would refuse a good number. A 30-digit text gets the range message, not the integer one.
  errno = 0;
  const long long value = std::strtoll(body.c_str(), nullptr, 10);
  if (errno == ERANGE || value < min || value > max) {
    if (error)
      *error = "Please enter an integer between " + std::to_string(min) + " and " + std::to_string(max) + ".";
    return std::nullopt;
  }
  return static_cast<int>(value);
}

}  // namespace zormon
