// Decoding a DAT recording of the simulated camera (64, 256 or 512 MiB: the last argument), against
// reading the same bytes once on one thread. Allocation history changes the figures: run each size
// in a process of its own, for example --benchmark_filter='/256$'.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "decoder/dat_scan.h"
#include "decoder/recording_data_analyze.h"
#include "formats/dat_format.h"
#include "simframes/sample_stream.h"
#include "simulated_camera.h"

namespace {

struct Recording {
  std::vector<std::uint8_t> bytes;  // header and samples
  int pictureType = 0;
};

// A 1280 x 720 camera, recorded as the board stores it.
const Recording &MakeRecording(zorsim::CameraBus bus, zorsim::PictureType type, unsigned sampleBytes,
                               std::int64_t mebibytes) {
  static std::map<std::tuple<int, int, unsigned, std::int64_t>, std::unique_ptr<Recording>> cache;
  auto &slot = cache[{static_cast<int>(bus), static_cast<int>(type), sampleBytes, mebibytes}];
  const std::size_t kRecordingBytes = static_cast<std::size_t>(mebibytes) << 20;
  if (slot) return *slot;
  const zorsim::RecordingSetup setup = bench::SimulatedCamera(bus, type, sampleBytes);
  slot = std::make_unique<Recording>();
  slot->pictureType = static_cast<int>(zorsim::FrameLayout(setup.format));
  slot->bytes = bench::DatRecording(setup, kRecordingBytes);
  return *slot;
}

class NoReport final : public CDecoderReport {
public:
  void Message(const std::string &) override {}
  void DebugOutput(const std::string &) override {}
};

// Reads every byte once, eight at a time, and sums the words so that no read can be left out.
std::uint64_t ReadEveryWord(const std::vector<std::uint8_t> &bytes) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    sum += w;
  }
  return sum;
}

// The first reference: every byte of the recording read once, eight at a time, from memory that
// already holds it (the recording is made before the first run, as the decoder's input is).
void BM_PlainReadInMemory(benchmark::State &state) {
  const Recording &r =
      MakeRecording(zorsim::CameraBus::kParallel, zorsim::PictureType::kUyvy, 2, state.range(0));
  for (auto _ : state) {
    const std::uint64_t sum = ReadEveryWord(r.bytes);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(r.bytes.size()));
}

// The second reference: the recording's bytes read as above, and the decoder's output written: a
// fresh buffer of the frames' Y, U, V bytes per run (6 bytes for every 8 bytes of samples, as 16-bit UYVY
// pictures hold them), each byte written once and freed outside the timing, as the decoder's frames are.
void BM_ReadAndWriteOutputBytes(benchmark::State &state) {
  const Recording &r =
      MakeRecording(zorsim::CameraBus::kParallel, zorsim::PictureType::kUyvy, 2, state.range(0));
  const std::size_t outputBytes = r.bytes.size() / 4 * 3;
  const std::size_t frameBytes = std::size_t{1280} * 720 * 3;
  for (auto _ : state) {
    const std::uint64_t sum = ReadEveryWord(r.bytes);
    benchmark::DoNotOptimize(sum);
    // One buffer per frame, as the decoder allocates them.
    std::vector<std::unique_ptr<std::uint8_t[]>> frames;
    for (std::size_t done = 0; done < outputBytes; done += frameBytes) {
      const std::size_t n = std::min(frameBytes, outputBytes - done);
      frames.emplace_back(new std::uint8_t[n]);
      std::memset(frames.back().get(), static_cast<int>(sum), n);
      benchmark::DoNotOptimize(frames.back().get());
    }
    benchmark::ClobberMemory();
    state.PauseTiming();
    frames.clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(r.bytes.size()));
}

void RunDecode(benchmark::State &state, zorsim::CameraBus bus, zorsim::PictureType type,
               unsigned sampleBytes) {
  const Recording &r = MakeRecording(bus, type, sampleBytes, state.range(1));
  NoReport report;
  CRecordingDataOptions options;
  options.PictureType = r.pictureType;
  CRecordingDataAnalyze::Services services;
  services.report = &report;
  services.vcidFilter = [] { return 0; };
  services.threads = static_cast<unsigned>(state.range(0));
  int frames = 0;
  for (auto _ : state) {
    std::optional<CRecordingDataAnalyze> decoder;
    decoder.emplace(r.bytes.data(), r.bytes.size(), options, REC_KIND_DAT, "", services);
    if (!decoder->IsValid()) state.SkipWithError("decoding failed");
    frames = decoder->FrameCount();
    benchmark::DoNotOptimize(frames);
    // Freeing the frames belongs to opening the next recording, not to this one.
    state.PauseTiming();
    decoder.reset();
    state.ResumeTiming();
  }
  state.counters["frames"] = frames;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(r.bytes.size()));
}

// Only the walk that finds frames and lines, without converting the pictures.
void BM_ScanOnly(benchmark::State &state) {
  const Recording &r =
      MakeRecording(zorsim::CameraBus::kParallel, zorsim::PictureType::kUyvy, 2, state.range(0));
  decoder::DatScanSettings settings;
  settings.dataWidth = 1;
  for (auto _ : state) {
    auto result = decoder::ScanDatSamples(std::span(r.bytes).subspan(DatHeader::kSize), settings);
    benchmark::DoNotOptimize(result.frames.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(r.bytes.size()));
}

void BM_DecodeUyvy16(benchmark::State &state) {
  RunDecode(state, zorsim::CameraBus::kParallel, zorsim::PictureType::kUyvy, 2);
}
void BM_DecodeRaw10_32(benchmark::State &state) {
  RunDecode(state, zorsim::CameraBus::kParallel, zorsim::PictureType::kRaw10, 4);
}
void BM_DecodeMipiYuv64(benchmark::State &state) {
  RunDecode(state, zorsim::CameraBus::kMipi, zorsim::PictureType::kUyvy, 8);
}

// Last argument: the recording's size in MiB.
BENCHMARK(BM_PlainReadInMemory)->Arg(64)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndWriteOutputBytes)
    ->Arg(64)
    ->Arg(256)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ScanOnly)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
// First argument: decoding threads (0: the decoder's own count, one per processor the process may run
// on that other work leaves free, at most sixteen).
BENCHMARK(BM_DecodeUyvy16)
    ->ArgsProduct({{1, 4, 0}, {64, 256, 512}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DecodeRaw10_32)->Args({0, 256})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeMipiYuv64)->Args({0, 256})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
