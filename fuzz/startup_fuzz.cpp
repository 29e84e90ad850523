// Fuzz target: camera startup file text, in both tools' dialects and both address widths.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "startup/startup_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  const startup::Format &format = (mode & 1) ? startup::kModuleToolFormat : startup::kRegisterToolFormat;
  startup::State state;
  state.slave = 0x36;
  state.wordAddress = (mode & 2) != 0;

  int writes = 0;
  startup::Callbacks callbacks;
  callbacks.write = [&](const startup::RegisterWrite &w) {
    // A write never carries more than the line may hold, nor an address beyond 7 bits.
    if (w.data.size() + 1 > format.maxNumbers || w.slave >= 0x80) std::abort();
    ++writes;
    return (mode & 4) == 0 || writes < 3;  // some inputs see a failing board
  };
  callbacks.wait = [](std::chrono::milliseconds) { return true; };
  const auto result = startup::Run(text, format, state, callbacks);
  if (result.writes != writes - (result.status == startup::RunStatus::WriteFailed ? 1 : 0)) std::abort();
  if (result.line > startup::CountLines(text) || result.lineText.size() > format.maxLineLength) std::abort();
  return 0;
}
