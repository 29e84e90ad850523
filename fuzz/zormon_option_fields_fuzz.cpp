// Fuzz target: the option dialogs' shared fields; whatever is typed, a refusal changes nothing and an
// accepted set leaves settings that monitoring and the mappings can use.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "option_rules.h"

namespace {

// The settings in a folder of their own, removed with the file they write at the end.
struct ScratchSettings {
  static std::string MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-zormon-options-XXXXXX").string();
    return std::string(::mkdtemp(pattern.data()));
  }
  ~ScratchSettings() {
    settings.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder = MakeFolder();
  std::unique_ptr<CZOROptions> settings = std::make_unique<CZOROptions>(folder);
};

CZOROptions &Settings() {
  static ScratchSettings scratch;
  return *scratch.settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // Eight fields separated by line breaks; the first two bytes give the camera size.
  if (size < 2) return 0;
  const int cameraWidth = data[0] * 16, cameraHeight = data[1] * 8;
  std::string_view text(reinterpret_cast<const char *>(data + 2), size - 2);
  std::string fields[8];
  for (std::string &field : fields) {
    const std::size_t end = text.find('\n');
    field = std::string(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  zormon::OptionFieldTexts typed{fields[0], fields[1], fields[2], fields[3],
                                 fields[4], fields[5], fields[6], fields[7]};
  CZOROptions &s = Settings();
  s.CutOutSize = {1, 2, 3, 4};
  s.DisplayMemorySizeMByte = 32;
  s.SharedMemorySizeMByte = 128;
  s.RECTIMEOUT = 60;
  s.MONTIMEOUT = 10;
  const int message = zormon::ApplyOptionFields(typed, cameraWidth, cameraHeight, s);
  if (message != 0) {
    if (message != 10004 && message != 10024 && message != 10027 && message != 10035) std::abort();
    if (!(s.CutOutSize == CZOROptions::Rect{1, 2, 3, 4}) || s.DisplayMemorySizeMByte != 32 ||
        s.SharedMemorySizeMByte != 128 || s.RECTIMEOUT != 60 || s.MONTIMEOUT != 10)
      std::abort();
    return 0;
  }
  const CZOROptions::Rect &c = s.CutOutSize;
  if (!c.IsEmpty() && (c.left < 0 || c.top < 0 || (c.right - c.left) % 2 != 0)) std::abort();
  if (s.SharedMemorySizeMByte < 1 || s.SharedMemorySizeMByte > 256) std::abort();
  if (s.DisplayMemorySizeMByte < 1 || s.DisplayMemorySizeMByte > 999) std::abort();
  if (s.RECTIMEOUT < 1 || s.MONTIMEOUT < 0) std::abort();
  return 0;
}
