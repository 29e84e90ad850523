// The overlay's peak search over a raw frame, beside the unit-by-unit loop it replaces.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "plugin/plugin_draw.h"

namespace {

std::vector<std::uint8_t> Frame(int units, int rows) {
  std::vector<std::uint8_t> frame(2 * static_cast<std::size_t>(units) * rows);
  std::mt19937 rng(1);
  // A camera picture rarely reaches 255: the search must read the whole frame.
  for (auto &b : frame) b = static_cast<std::uint8_t>(rng() % 250);
  return frame;
}

void BM_FindPeak(benchmark::State &state) {
  const int units = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
  const auto frame = Frame(units, rows);
  CPluginDraw overlay;
  for (auto _ : state) {
    overlay.FindPeak(frame.data(), frame.size(), units, rows);
    benchmark::DoNotOptimize(overlay.PeakValue());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}

// One unit at a time, keeping the first strictly larger value.
void BM_FindPeakUnitByUnit(benchmark::State &state) {
  const int units = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
  const auto frame = Frame(units, rows);
  for (auto _ : state) {
    int best = 0, bestX = 0, bestY = 0;
    for (int y = 0; y < rows; ++y) {
      const std::uint8_t *row = frame.data() + 2 * static_cast<std::size_t>(y) * units;
      for (int x = 0; x < units; ++x) {
        if (row[2 * x + 1] > best) {
          best = row[2 * x + 1];
          bestX = x;
          bestY = y;
        }
      }
    }
    benchmark::DoNotOptimize(best + bestX + bestY);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}

}  // namespace

BENCHMARK(BM_FindPeak)->Args({1920, 1080})->Args({4096, 3072})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindPeakUnitByUnit)->Args({1920, 1080})->Args({4096, 3072})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
