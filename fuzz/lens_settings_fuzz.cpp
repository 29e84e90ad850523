// Fuzz target: any bytes as the viewer plug-ins' settings file. Loading reads a bounded number of
// keys and brings every value into the range the plug-ins can use, in both forms.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lens/lens_settings.h"
#include "platform/ini.h"

namespace {

// The settings file lives in memory: Load reads it once per key.
plat::MemoryProfileFiles &Files() {
  static plat::MemoryProfileFiles files;
  return files;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  for (const lens::LensForm form : {lens::LensForm::Edgelens, lens::LensForm::Lanelens}) {
    const std::string name = form == lens::LensForm::Edgelens ? "Edgelens" : "Lanelens";
    // Nothing is created there.
    const std::string plugin = "/zor-fuzz-lens/" + name + ".so";
    Files().Set("/zor-fuzz-lens/" + name + ".ini", text);
    lens::EdgelensOption o(form, plugin);
    o.Load();
    Check(o.SyncMode() == 0 || o.SyncMode() == 1);
    Check(o.AdditionalLine() == 0 || o.AdditionalLine() == 1);
    Check(o.PixelPola() == 0 || o.PixelPola() == 1);
    Check(o.DataWidth() >= 0 && o.DataWidth() <= 3);
    Check(std::isfinite(o.Frequency()) && o.Frequency() >= 0);
    Check(o.Values().size() <= static_cast<std::size_t>(lens::EdgelensOption::kMaxValues));
    for (const lens::ValueEntry &v : o.Values())
      Check(v.width == 0 || v.width == 1 || v.width == 2 || v.width == 4);
    Check(o.Rows().size() <= 20);
  }
  return 0;
}
