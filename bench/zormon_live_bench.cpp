// ZORMon's live path with a full-HD UYVY camera at 60 frames per second served by a zorsim process:
// frames shown per second, frames the board produced but the monitor skipped, and the CPU time of
// this process (capture thread, board library, conversion to the bitmap and, while a plug-in listens,
// the plug-in picture block and the peak search the view makes before it paints) per frame shown.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame_picture.h"
#include "live_monitor.h"
#include "platform/shared_memory.h"
#include "scope_frame_work.h"
#include "zor_usb20_port.h"
#include "zorsim_process.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

class SilentBoxes final : public CMessageBoxPort {
public:
  void ShowExclamation(const std::string &text) override { last = text; }
  std::string last;
};

double ThreadCpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

enum class Listener { None, Plugin, ScopeV };

// `listener`: Plugin, a plug-in listens, so every frame is also copied into the plug-in picture block;
// ScopeV, the plug-in is ScopeV reading in Realtime, whose work for each picture runs on the same
// (user-interface) thread after the hand-over, as it does in ZORMon.
void BM_LiveMonitoring(benchmark::State &state, Listener listener) {
  const bool publish = listener != Listener::None;
  zorbench::SimulatorProcess sim("1", "60", "zormon-live-bench");
  if (!sim.Ready()) {
    state.SkipWithError("zorsim did not start");
    return;
  }
  const std::filesystem::path iniFolder = std::filesystem::temp_directory_path();
  CZorUsb20Library library;
  CZorUsbControl board(library);
  CZOROptions settings(iniFolder.string() + "/zormon-bench-ini-" + std::to_string(::getpid()));
  settings.PictureType = 0;
  settings.CutOutSize = {};
  CFrameDataControl store;
  SilentBoxes boxes;
  CLiveMonitor monitor(board, store, settings, boxes);
  plat::NamedMapping mapping;
  const std::string mappingName = "SharedMonPlugin-bench-" + std::to_string(::getpid());
  mapping.Create(mappingName, 32u << 20);
  ScopeFrameWork scope(mappingName, monplg::ScopeAxis::ScopeV());
  CPluginDraw overlay;
  double scopeMs = 0;

  // The user-interface thread's part: wait for the wake, convert, hand over, release, let go on.
  std::mutex mutex;
  std::condition_variable woken;
  int wakes = 0;
  monitor.SetWake([&] {
    std::lock_guard lock(mutex);
    ++wakes;
    woken.notify_one();
  });
  // The view's bitmap, allocated as the view allocates it.
  std::vector<std::uint8_t, pix::CacheLineAllocator<std::uint8_t>> picture(
      static_cast<std::size_t>((3 * kWidth + 3) & ~3) * kHeight);
  std::uint64_t shown = 0, skipped = 0;
  double cpu = 0, seconds = 0;
  for (auto _ : state) {
    if (!monitor.Start()) {
      state.SkipWithError(("monitoring did not start: " + boxes.last).c_str());
      return;
    }
    std::uint32_t lastNumber = 0;
    bool haveNumber = false;
    const double cpuBefore = zorbench::ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
      {
        std::unique_lock lock(mutex);
        woken.wait_for(lock, std::chrono::milliseconds(50), [&] { return wakes > 0; });
        wakes = 0;
      }
      while (CFrameData *frame = store.TakeForDisplay()) {
        // As the view does: one pass writes the bitmap and, while a plug-in listens, its picture, with
        // the overlay's peak search over each row read.
        if (publish) {
          CPeakScan peak = FramePeakScan(*frame);
          frame->ConvertToDibAndPluginPicture(picture, std::span(mapping.Data(), mapping.Size()),
                                              [&peak](std::size_t read) { peak.ReadTo(read); });
          peak.Finish(overlay);
        } else {
          frame->ConvertToDib(picture, false, false);
        }
        if (listener == Listener::ScopeV) {
          const double before = ThreadCpuMilliseconds();
          scope.Run(static_cast<int>(frame->Width()), static_cast<int>(frame->Height()));
          scopeMs += ThreadCpuMilliseconds() - before;
        }
        const std::uint32_t number = frame->Header().word1;
        if (haveNumber && number > lastNumber + 1) skipped += number - lastNumber - 1;
        lastNumber = number;
        haveNumber = true;
        store.ReleaseDisplayed();
        monitor.RecordFrameShown();
        ++shown;
      }
      if (monitor.AfterDraw().stop) break;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += zorbench::ProcessCpuSeconds() - cpuBefore;
    monitor.Stop();
  }
  state.counters["shown_fps"] = static_cast<double>(shown) / seconds;
  state.counters["skipped"] = static_cast<double>(skipped);
  state.counters["cpu_ms_per_frame"] = shown > 0 ? cpu * 1000 / static_cast<double>(shown) : 0;
  if (listener == Listener::ScopeV)
    state.counters["scopev_ms_per_frame"] = shown > 0 ? scopeMs / static_cast<double>(shown) : 0;
  std::filesystem::remove_all(iniFolder / ("zormon-bench-ini-" + std::to_string(::getpid())));
}

BENCHMARK_CAPTURE(BM_LiveMonitoring, Shown, Listener::None)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LiveMonitoring, ShownAndPublished, Listener::Plugin)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LiveMonitoring, ShownPublishedAndScopeV, Listener::ScopeV)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
