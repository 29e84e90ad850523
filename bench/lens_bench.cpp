// The viewer plug-ins' walks over a 256 MiB recording of the simulated camera (1280 x 720), against
// reading the same bytes once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "lens/sample_frames.h"
#include "simframes/sample_stream.h"

namespace {

constexpr std::size_t kRecordingBytes = std::size_t{256} << 20;

const std::vector<std::uint8_t> &Samples(zorsim::CameraBus bus, unsigned sampleBytes) {
  static std::map<std::pair<int, unsigned>, std::unique_ptr<std::vector<std::uint8_t>>> cache;
  auto &slot = cache[{static_cast<int>(bus), sampleBytes}];
  if (slot) return *slot;
  zorsim::RecordingSetup setup;
  setup.format.bus = bus;
  setup.format.pictureType = zorsim::PictureType::kUyvy;
  setup.format.mipiDataType = zorsim::mipi::kYuv422_8Bit;
  setup.format.busBits = sampleBytes == 2 ? 8 : 16;
  setup.width = 1280;
  setup.height = 720;
  setup.sampleBytes = sampleBytes;
  zorsim::SampleStream stream(setup);
  slot = std::make_unique<std::vector<std::uint8_t>>(kRecordingBytes);
  stream.Fill(*slot);
  return *slot;
}

// The reference: every byte read once, eight at a time.
void BM_PlainRead(benchmark::State &state) {
  const auto &bytes = Samples(zorsim::CameraBus::kMipi, 8);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, bytes.data() + i, 8);
      sum += w;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kRecordingBytes));
}

void Parse(benchmark::State &state, zorsim::CameraBus bus, unsigned sampleBytes) {
  const auto &bytes = Samples(bus, sampleBytes);
  const lens::SampleWords words(bytes, sampleBytes);
  const lens::SyncSignals sync =
      bus == zorsim::CameraBus::kMipi ? lens::SyncSignals::Mipi(0) : lens::SyncSignals::Parallel(0);
  std::size_t frames = 0;
  for (auto _ : state) {
    const lens::FrameParse parse = lens::ParseFrames(words, sync);
    frames = parse.frames.size();
    benchmark::DoNotOptimize(frames);
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kRecordingBytes));
}

void BM_ParseMipi64(benchmark::State &state) { Parse(state, zorsim::CameraBus::kMipi, 8); }
void BM_ParseParallel16(benchmark::State &state) { Parse(state, zorsim::CameraBus::kParallel, 2); }
void BM_ParseParallel32(benchmark::State &state) { Parse(state, zorsim::CameraBus::kParallel, 4); }

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseMipi64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseParallel16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseParallel32)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
