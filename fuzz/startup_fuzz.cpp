// Fuzz target: camera startup file text, in both tools' dialects and both address widths.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "startup/startup_file.h"
#include "startup/word_list.h"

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
  // Waits of any length are only counted here, never slept.
  callbacks.wait = [](std::chrono::milliseconds d) { return d.count() >= 0; };
  const auto result = startup::Run(text, format, state, callbacks);
  if (result.writes != writes - (result.status == startup::RunStatus::WriteFailed ? 1 : 0)) std::abort();
  if (result.line > startup::CountLines(text) || result.lineText.size() > format.maxLineLength) std::abort();
  // A run that ended at a bad line or a failed write says why; one that completed does not.
  if (result.reason.empty() != (result.status == startup::RunStatus::Completed)) std::abort();

  // The compiled form of the same text, and a walk over it.
  const auto &dialect = (mode & 1) ? startup::kModuleToolWords : startup::kRegisterToolWords;
  if (const auto words = startup::ParseWordList(text, (mode & 2) != 0, dialect)) {
    const auto write = [](std::span<const std::uint8_t> bytes) { return bytes.size() < 0xFF; };
    const auto wait = [](std::chrono::milliseconds d) { return d.count() <= 0x7FFF; };
    // Every record the parser makes is whole and sent: the walk ends true.
    if (!startup::RunWordList(*words, write, wait)) std::abort();
  }
  return 0;
}
