// The Recording dialog's values and their checks, without a window.
#pragma once
#include <optional>
#include <string>

class CZOROptions;

namespace zormon {

struct RecordingLimits {
  static constexpr int kMinFrames = 1;
  static constexpr int kMaxFrames = 9999;
  static constexpr int kMinMByte = 1;
  static constexpr int kMaxMByte = 256;

  bool isFrames = true;
  int frames = 1;
  int megabytes = 1;

  static RecordingLimits FromOptions(const CZOROptions &options);
  void StoreInto(CZOROptions &options) const;
};

// An edit's text read as an integer in [min, max], as the dialog frameworks check it: surrounding
// blanks allowed, a sign allowed, nothing else. On refusal `error` gets the framework's message.
std::optional<int> ParseIntegerInRange(const std::string &text, int min, int max, std::string *error);

}  // namespace zormon
