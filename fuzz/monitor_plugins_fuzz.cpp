// Fuzz target: a picture copy of any length under any announced size, picture type, cursor, scroll
// position, scale, test area and threshold, through ScopeV's and ScopeH's trace and ZORFLAW's run.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "flaw_inspection.h"
#include "scope_trace.h"

namespace {

// Reads the next value of the parameters, 0 once they run out.
template <class T>
T Take(const std::uint8_t *&data, std::size_t &size) {
  T value{};
  const std::size_t n = size < sizeof value ? size : sizeof value;
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // Sizes as the host's messages carry them, small enough to make the picture from the input.
  const int width = Take<std::int16_t>(data, size) % 512;
  const int height = Take<std::int16_t>(data, size) % 512;
  const int type = Take<std::uint8_t>(data, size) % 16;
  const int cursor = Take<std::int16_t>(data, size);
  const int first = Take<std::int16_t>(data, size);
  const double scale = Take<std::uint8_t>(data, size) & 1 ? 0.5 : 1.0;
  monplg::FlawSettings area;
  area.frameCount = Take<std::uint8_t>(data, size) % 4;
  area.ngCount = Take<std::int32_t>(data, size);
  area.left = Take<std::int16_t>(data, size);
  area.top = Take<std::int16_t>(data, size);
  area.right = Take<std::int16_t>(data, size);
  area.bottom = Take<std::int16_t>(data, size);
  area.threshold = Take<std::int16_t>(data, size);
  const std::span<const std::uint8_t> copy(data, size);

  const monplg::ScopePicture picture{copy, width, height, type};
  for (const monplg::ScopeAxis axis : {monplg::ScopeAxis::ScopeV(), monplg::ScopeAxis::ScopeH()}) {
    const auto trace = monplg::ExtractTrace(picture, axis, cursor, first, scale);
    if (trace.size() > static_cast<std::size_t>(axis.plotSamples)) std::abort();
    for (const monplg::ScopeSample &s : trace)
      for (int v : s)
        if (v < 0 || v > 255) std::abort();
  }

  monplg::CFlawInspection inspection;
  inspection.SetFrameSize(width, height);
  if (inspection.Start(area))
    for (int i = 0; i < 4; ++i) (void)inspection.OnPicture(copy, type);
  return 0;
}
