// The monitor plug-ins' work per published 1920 x 1080 picture: ScopeV and ScopeH copy the picture out
// of the host's mapping and plot their trace with all six components; ZORFLAW counts a full-picture
// test area.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "flaw_inspection.h"
#include "platform/shared_memory.h"
#include "plugin/plugin_api.h"
#include "scope_frame_work.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

std::vector<std::uint8_t> RandomPicture() {
  std::vector<std::uint8_t> bytes(3 * static_cast<std::size_t>(kWidth) * kHeight);
  std::mt19937 rng(3);
  for (auto &b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

void BM_ScopeFrame(benchmark::State &state, bool column) {
  const std::string name = "SharedMonPlugin-bench-" + std::to_string(::getpid());
  plat::NamedMapping host;
  host.Create(name, 32u << 20);
  const std::vector<std::uint8_t> picture = RandomPicture();
  host.Write(PLG_PICTURE_HEADER_BYTES, picture.data(), picture.size());
  ScopeFrameWork work(name, column ? monplg::ScopeAxis::ScopeV() : monplg::ScopeAxis::ScopeH());
  for (auto _ : state)
    if (!work.Run(kWidth, kHeight)) state.SkipWithError("nothing plotted");
}
BENCHMARK_CAPTURE(BM_ScopeFrame, ScopeV, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScopeFrame, ScopeH, false)->Unit(benchmark::kMillisecond);

void BM_FlawCount(benchmark::State &state) {
  const std::vector<std::uint8_t> picture = RandomPicture();
  const monplg::FlawSettings area{1, 0, 0, 0, kWidth, kHeight, 128};
  for (auto _ : state) benchmark::DoNotOptimize(monplg::CountDarkPixels(picture, kWidth, 0, area));
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_FlawCount)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
