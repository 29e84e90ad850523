// The viewer plug-ins' walks over a 256 MiB recording of the simulated camera (1280 x 720), against
// reading the same bytes once, and their test at each shown frame that the recording is still theirs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/message_box.h"
#include "lens/navigation.h"
#include "lens/recording_copy.h"
#include "lens/sample_frames.h"
#include "platform/shared_memory.h"
#include "simframes/sample_stream.h"
#include "simulated_camera.h"

#ifdef ZOR_BENCH_LANELENS_VIEW
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "edgelens_dialog.h"
#include "lanelens_dialog.h"
#include "plgframe/plugin_frame.h"

plgframe::PluginDefinition plgframe::DefinePlugin() { return {"Lanelens", PLG_CAPS_BOTH, {}, {}}; }
#endif

namespace {

constexpr std::size_t kRecordingBytes = std::size_t{256} << 20;

const std::vector<std::uint8_t> &Samples(zorsim::CameraBus bus, unsigned sampleBytes) {
  static std::map<std::pair<int, unsigned>, std::unique_ptr<std::vector<std::uint8_t>>> cache;
  auto &slot = cache[{static_cast<int>(bus), sampleBytes}];
  if (slot) return *slot;
  zorsim::SampleStream stream(bench::SimulatedCamera(bus, zorsim::PictureType::kUyvy, sampleBytes));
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

// A next-edge jump that crosses the whole recording: VS1 never becomes active.
void BM_NextEdgeAcrossMipi64(benchmark::State &state) {
  const auto &bytes = Samples(zorsim::CameraBus::kMipi, 8);
  const lens::SampleWords words(bytes, 8);
  for (auto _ : state) {
    auto found = lens::SyncJump(words, 0, 1, lens::SyncJumpKind::kNextStart, 0x20, 0x20);
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kRecordingBytes));
}

// The same for a 16-bit parallel recording: a bit no sample sets.
void BM_NextEdgeAcrossParallel16(benchmark::State &state) {
  const auto &bytes = Samples(zorsim::CameraBus::kParallel, 2);
  const lens::SampleWords words(bytes, 2);
  for (auto _ : state) {
    auto found = lens::SyncJump(words, 0, 1, lens::SyncJumpKind::kNextStart, 0x8000, 0x8000);
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kRecordingBytes));
}

// What the viewer plug-ins do at each frame the viewer shows while the recording stays the same:
// open "SharedViewOnly" (here a mapping of this benchmark holding 256 MiB of samples), find that it
// still holds the recording copied before, close it. Argument 0: the test the plug-ins make (header
// and windows spread over the samples); 1: the whole recording compared with the copy, which no
// change could pass.
void BM_SameRecordingTest(benchmark::State &state) {
  struct NoBoxes final : CMessageBoxPort {
    void ShowExclamation(const std::string &) override {}
  } boxes;
  const auto &samples = Samples(zorsim::CameraBus::kMipi, 8);
  const std::string name = "LensBenchView" + std::to_string(::getpid());
  plat::NamedMapping published;
  if (published.Create(name, DatHeader::kSize + samples.size()) != plat::kErrorSuccess) {
    state.SkipWithError("no mapping");
    return;
  }
  DatHeader h;
  h.num_of_scan = static_cast<std::uint32_t>(samples.size());
  h.data_width = 3;
  h.board_kind = 1;
  const auto head = h.Encode();
  published.Write(0, head.data(), head.size());
  published.Write(DatHeader::kSize, samples.data(), samples.size());
  lens::CRecordingCopy copy;
  if (copy.LoadFrom(name, true, boxes) != lens::CRecordingCopy::Load::kLoaded) {
    state.SkipWithError("not copied");
    return;
  }
  const bool whole = state.range(0) != 0;
  for (auto _ : state) {
    bool same = false;
    if (whole) {
      plat::NamedMapping view;
      view.Open(name, plat::NamedMapping::Access::ReadOnly);
      same = std::memcmp(view.Data(), copy.Bytes().data(), copy.Bytes().size()) == 0;
    } else {
      same = copy.LoadFrom(name, true, boxes) == lens::CRecordingCopy::Load::kUnchanged;
    }
    if (!same) state.SkipWithError("taken for another recording");
  }
}
BENCHMARK(BM_SameRecordingTest)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SameRecordingTest)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ZOR_BENCH_LANELENS_VIEW
// A repaint of a 1600-pixel Lanelens picture with every row, in the middle of the recording.
// Argument: the zoom in 1/32 steps (64 = 2, the widest; 1 = 1/32, the narrowest).
void BM_LanelensRepaint(benchmark::State &state) {
  const auto &bytes = Samples(zorsim::CameraBus::kMipi, 8);
  const lens::SampleWords words(bytes, 8);
  const double zoom = static_cast<double>(state.range(0)) / 32.0;
  const double p = 32.0 * zoom;
  lens::ViewScale scale{p, static_cast<std::int64_t>(p * static_cast<double>(words.size() / 2)), 1600};
  std::vector<int> rows{17004, 18063, 18062, 18061, 18060, 18059, 18058};
  for (int id = 18046; id <= 18057; ++id) rows.push_back(id);
  QImage image(1600, 448, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    lens::CWaveDrawer drawer(painter, words, scale, image.height(), 1.0, lanelens::kPastEndSample);
    drawer.Background();
    drawer.TimeAxis(100000, 20);
    lanelens::DrawLanelensRows(drawer, rows, false);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
    scale.scroll += 1600;  // a new span each time, as scrolling shows
  }
}
BENCHMARK(BM_LanelensRepaint)->Arg(64)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A repaint of a 1600-pixel Edgelens picture of a 16-bit recording with all 36 rows. Argument: the
// zoom as a power of two (8 = 256, the widest; -9 = 1/512, the narrowest).
void BM_EdgelensRepaint(benchmark::State &state) {
  const auto &bytes = Samples(zorsim::CameraBus::kParallel, 2);
  const lens::SampleWords words(bytes, 2);
  const double p = 4.0 * std::ldexp(1.0, static_cast<int>(state.range(0)));
  lens::ViewScale scale{p, static_cast<std::int64_t>(p * static_cast<double>(words.size() / 4)), 1600};
  const std::vector<int> rows = edgelens::RowsOfDataWidth(3);
  QImage image(1600, 800, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    lens::CWaveDrawer drawer(painter, words, scale, image.height(), 1.0, 0);
    drawer.Background();
    drawer.TimeAxis(54000, 36);
    edgelens::DrawEdgelensRows(drawer, rows, 0, false);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
    scale.scroll += 1600;
  }
}
BENCHMARK(BM_EdgelensRepaint)->Arg(8)->Arg(0)->Arg(-9)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK(BM_NextEdgeAcrossMipi64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NextEdgeAcrossParallel16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseMipi64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseParallel16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseParallel32)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
#ifdef ZOR_BENCH_LANELENS_VIEW
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);  // fonts for the picture's texts
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
