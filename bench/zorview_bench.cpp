// ZORView's hot paths offscreen: a 256 MiB DAT file opened to its first painted frame against the
// same file read and decoded (and decoding its bytes already in memory); frame lists of 50, 380 and
// 928 full-HD frames opened, with the peak resident memory; the CPU of one shown 1920 x 1080 frame in
// playback (with and without a plug-in listening); every frame of 64 exported as bitmaps against dd writing
// as many bytes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "decoder/recording_data_analyze.h"
#include "decoder_test_support.h"
#include "formats/dat_format.h"
#include "formats/file_io.h"
#include "main_frame.h"
#include "plugin/plugin_api.h"
#include "scratch_folder.h"
#include "simframes/sample_stream.h"
#include "simulated_camera.h"
#include "testplugin/plugin_folder.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kRecordingBytes = std::size_t{256} << 20;

class NoBoxes final : public CMessageBoxPort {
public:
  void ShowExclamation(const std::string &text) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
  }
};

class NoDialogs final : public zorview::CViewerDialogs {
public:
  bool AskOkCancel(const std::string &) override { return true; }
  std::optional<std::string> OpenFileName() override { return std::nullopt; }
  std::optional<std::string> SaveBitmapName() override { return std::nullopt; }
  std::string ChooseOutputFolder() override { return folder; }
  bool RunOptionDialog(zorview::CZOROptions &) override { return false; }
  std::string folder;
};

// The files of the run, removed at its end.
const std::filesystem::path &Scratch() {
  static const ScratchDir dir;
  static const std::filesystem::path path = [] {
    std::filesystem::create_directories(dir.Path() / "plg");
    return dir.Path();
  }();
  return path;
}

// 64 frames of a 1280 x 720 UYVY camera on a 16-bit parallel recording, as the board stores them.
const std::string &DatFile() {
  static const std::string path = [] {
    const std::string file = (Scratch() / "rec.dat").string();
    decoder_test::PutFile(file, bench::DatRecording(bench::SimulatedCamera(zorsim::CameraBus::kParallel,
                                                                           zorsim::PictureType::kUyvy, 2),
                                                    kRecordingBytes));
    return file;
  }();
  return path;
}

// A frame file of `frames` 1920 x 1080 UYVY frames.
std::string FullHdFrames(int frames) {
  const std::string file = (Scratch() / ("hd" + std::to_string(frames) + ".frm")).string();
  if (std::filesystem::exists(file)) return file;
  std::vector<std::uint8_t> bytes;
  for (int f = 0; f < frames; ++f)
    decoder_test::AppendFrmRecord(bytes, 1920, 1080,
                                  decoder_test::Counting(1920 * 1080 * 2, static_cast<std::uint8_t>(f), 7));
  decoder_test::PutFile(file, bytes);
  return file;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

struct Viewer {
  explicit Viewer(const std::string &pluginFolder = {}) {
    static int n = 0;
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(n++);
    zorview::ViewerPorts ports;
    ports.iniPath = (Scratch() / "ZORView.ini").string();
    ports.recentFilesPath = (Scratch() / "recent.ini").string();
    ports.pluginFolder = pluginFolder.empty() ? (Scratch() / "plg").string() : pluginFolder;
    ports.viewOnlyMappingName = "BenchViewOnly-" + tag;
    ports.viewMappingName = "BenchView-" + tag;
    ports.monitorRecordingMappingName = "BenchMonr-" + tag;
    ports.reachableByTitle = false;
    ports.boxes = &boxes;
    ports.dialogs = &dialogs;
    frame = std::make_unique<zorview::CMainFrame>(ports);
    frame->View()->Settings().Display = false;
    frame->resize(1000, 700);
    frame->show();
    QApplication::processEvents();
  }
  // Paints what the view shows now, as the next expose would.
  void Paint() { frame->View()->viewport()->repaint(); }

  NoBoxes boxes;
  NoDialogs dialogs;
  std::unique_ptr<zorview::CMainFrame> frame;
};

// The reference: the file read into a buffer that already exists (as the viewer reads it into its
// mapping, whose pages are in place after the first open) and the decoder on those bytes.
void BM_DecoderReadsAndDecodesTheFile(benchmark::State &state) {
  const std::string &file = DatFile();
  std::vector<std::uint8_t> buffer(std::filesystem::file_size(file), 1);
  decoder_test::RecordingReport report;
  CRecordingDataOptions options;
  CRecordingDataAnalyze::Services services;
  services.report = &report;
  services.vcidFilter = [] { return 0; };
  for (auto _ : state) {
    formats::InputFile input;
    if (!input.Open(file) || !input.ReadAt(0, buffer)) state.SkipWithError("read failed");
    auto decoder = std::make_unique<CRecordingDataAnalyze>(buffer.data(), buffer.size(), options,
                                                           REC_KIND_DAT, "", services);
    if (!decoder->IsValid()) state.SkipWithError("decoding failed");
    state.counters["frames"] = decoder->FrameCount();
    state.PauseTiming();
    decoder.reset();
    state.ResumeTiming();
  }
}

// The decoder alone on the same bytes already in memory (no file read).
void BM_DecoderDecodesTheBytesInMemory(benchmark::State &state) {
  const std::vector<std::uint8_t> bytes = [] {
    auto read = formats::ReadWholeFile(DatFile(), std::uint64_t{1} << 30);
    return read.ok() ? *read : std::vector<std::uint8_t>();
  }();
  decoder_test::RecordingReport report;
  CRecordingDataOptions options;
  CRecordingDataAnalyze::Services services;
  services.report = &report;
  services.vcidFilter = [] { return 0; };
  for (auto _ : state) {
    auto decoder = std::make_unique<CRecordingDataAnalyze>(bytes.data(), bytes.size(), options, REC_KIND_DAT,
                                                           "", services);
    if (!decoder->IsValid()) state.SkipWithError("decoding failed");
    state.PauseTiming();
    decoder.reset();
    state.ResumeTiming();
  }
}

// ZORView: File Open of the same file until its first frame is painted.
void BM_ViewerOpensToFirstPaintedFrame(benchmark::State &state) {
  const std::string &file = DatFile();
  Viewer viewer;
  const long before = ResidentKiB();
  long peak = before;
  for (auto _ : state) {
    if (!viewer.frame->OpenRecordingFile(file)) state.SkipWithError("open failed");
    viewer.Paint();
    state.PauseTiming();
    peak = std::max(peak, ResidentKiB());
    viewer.frame->View()->DropDecoder();
    state.ResumeTiming();
  }
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
  state.counters["open_rss_MiB"] = static_cast<double>(peak - before) / 1024;
}

// A frame list as Monitoring & Save writes it: `frames` 1920 x 1080 UYVY frames in frame files of at
// most 500 frames each, listed one per line.
std::string FullHdFrameList(int frames) {
  const std::filesystem::path folder = Scratch() / ("list" + std::to_string(frames));
  const std::string list = (folder / "run.frmt").string();
  if (std::filesystem::exists(list)) return list;
  std::filesystem::create_directories(folder);
  constexpr int kPerFile = 500;
  std::string names;
  for (int first = 0, file = 1; first < frames; first += kPerFile, ++file) {
    const std::string name = "run" + std::to_string(1000 + file).substr(1) + ".frm";
    std::ofstream out(folder / name, std::ios::binary);
    std::vector<std::uint8_t> record;
    for (int f = first; f < std::min(frames, first + kPerFile); ++f) {
      record.clear();
      decoder_test::AppendFrmRecord(record, 1920, 1080,
                                    decoder_test::Counting(1920 * 1080 * 2, static_cast<std::uint8_t>(f), 7));
      out.write(reinterpret_cast<const char *>(record.data()), static_cast<std::streamsize>(record.size()));
    }
    names += name + "\r\n";
  }
  std::ofstream(list, std::ios::binary) << names;
  return list;
}

long StatusKiB(const char *key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return 0;
}

// ZORView: File Open of a frame list of 50, 380 or 928 frames of 1920 x 1080 (0.2, 1.6 and 3.8 GB)
// until its first frame is painted, then a step to the next frame; the peak resident memory of the
// process while it opens, from a reset peak (the viewer's own frame and mappings included).
void BM_ViewerOpensFrameList(benchmark::State &state) {
  const std::string list = FullHdFrameList(static_cast<int>(state.range(0)));
  Viewer viewer;
  long peak = 0, before = 0;
  for (auto _ : state) {
    state.PauseTiming();
    viewer.frame->View()->DropDecoder();
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from what is resident now
    before = StatusKiB("VmRSS:");
    state.ResumeTiming();
    if (!viewer.frame->OpenRecordingFile(list)) state.SkipWithError("open failed");
    viewer.Paint();
    state.PauseTiming();
    if (viewer.frame->View()->Decoder() == nullptr ||
        viewer.frame->View()->Decoder()->FrameCount() != state.range(0))
      state.SkipWithError("wrong frame count");
    viewer.frame->View()->OnNext();
    viewer.Paint();
    peak = std::max(peak, StatusKiB("VmHWM:"));
    state.ResumeTiming();
  }
  state.counters["rss_before_MiB"] = static_cast<double>(before) / 1024;
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024;
}

// One playback tick at zoom 1: the next 1920 x 1080 frame rendered, published and painted.
void BM_PlaybackFrame(benchmark::State &state) {
  const bool listening = state.range(0) != 0;
  TestPluginFolder plugins;
  if (listening) plugins.Add("probe.so");
  Viewer viewer(plugins.Plg().string());
  if (!viewer.frame->OpenRecordingFile(FullHdFrames(8))) state.SkipWithError("open failed");
  if (listening) {
    viewer.frame->OnPluginCommand(zorview::ID_FIRST_PLUGIN);
    plat::WaitHandlingMessages([&] { return viewer.frame->Plugins().Slot(0).PluginWindow() != nullptr; },
                               10s);
  }
  zorview::CZORViewView &view = *viewer.frame->View();
  view.OnRun();
  for (auto _ : state) {
    view.OnTimerTick();
    if (!view.IsPlaying()) view.OnRun();
    viewer.Paint();
  }
  view.OnStop();
  viewer.frame->close();
  state.counters["published"] = static_cast<double>(viewer.frame->PublishedBytes());
}

// All Frame Bmp Save of 64 frames of 1920 x 1080.
void BM_AllFrameBmpSave(benchmark::State &state) {
  Viewer viewer;
  if (!viewer.frame->OpenRecordingFile(FullHdFrames(64))) state.SkipWithError("open failed");
  const std::filesystem::path out = Scratch() / "export";
  viewer.dialogs.folder = out.string();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    state.ResumeTiming();
    if (viewer.frame->OnAllFrameBmpSave() != 64) state.SkipWithError("export failed");
  }
  for (const auto &entry : std::filesystem::directory_iterator(out)) bytes += entry.file_size();
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["files"] = 64;
}

// The same number of bytes written by dd into 64 files of the same folder; argument 1 flushes each
// file to the disk before dd ends (conv=fsync), as the export does before it renames a finished file.
void BM_DdWritesTheSameBytes(benchmark::State &state) {
  const std::string flush = state.range(0) != 0 ? " conv=fsync" : "";
  const std::uint64_t fileBytes = 54 + 1920ull * 3 * 1080;
  const std::filesystem::path out = Scratch() / "dd";
  const std::string source = (Scratch() / "dd-source.bmp").string();
  decoder_test::PutFile(source, std::vector<std::uint8_t>(fileBytes, 0x5A));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    state.ResumeTiming();
    for (int i = 0; i < 64; ++i) {
      const std::string command = "dd if=" + source + " of=" + (out / (std::to_string(i) + ".bmp")).string() +
                                  " bs=" + std::to_string(fileBytes) + " status=none" + flush;
      if (std::system(command.c_str()) != 0) state.SkipWithError("dd failed");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(fileBytes * 64) * state.iterations());
}

BENCHMARK(BM_DecoderReadsAndDecodesTheFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DecoderDecodesTheBytesInMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ViewerOpensToFirstPaintedFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ViewerOpensFrameList)
    ->Arg(50)
    ->Arg(380)
    ->Arg(928)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);
// Argument: 1 with a plug-in listening (the picture block and the messages of every frame).
BENCHMARK(BM_PlaybackFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_AllFrameBmpSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DdWritesTheSameBytes)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Scratch());
  return 0;
}
