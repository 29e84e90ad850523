// Monitoring throughput: 1920x1080 UYVY frames delivered by ZORUSB20_MonGetFrame from the in-process
// simulated board, against the same board's raw data-pipe reads of the same frame blocks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "ZORUSB20.h"
#include "device.h"
#include "zorsim/inprocess.h"

namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::uint32_t kFrameBytes = kWidth * kHeight * 2;
constexpr std::uint32_t kBlockBytes = kFrameBytes + 512;

// A full-HD UYVY camera on the 8-bit bus, second class (data on their own pipe), fast enough that a
// frame always waits in the board's ring: the host side, not the camera, sets the pace.
zorsim::BoardProfile BenchProfile() {
  zorsim::BoardProfile profile = *zorsim::FindProfile("parallel2");
  profile.width = kWidth;
  profile.height = kHeight;
  profile.frameRate = 1e6;
  return profile;
}

// The monitor's start-up on one simulated board for a benchmark's lifetime; monitoring stops and
// drains at the end.
class Monitoring {
public:
  Monitoring() {
    ::setenv("ZORUSB20_SHARED_SCOPE", "bench-monitor", 1);  // apart from a suite in use
    zorusb::testhooks::ResetProcess();
    sim_ = std::make_shared<zorsim::InProcessBackend>();
    sim_->Add(BenchProfile())->SetJournalCapacity(16);
    scope_ =
        std::make_unique<plat::usb::BackendScope>(std::vector<std::shared_ptr<plat::usb::Backend>>{sim_});
    if (ZORUSB20_Init() == nullptr || ZORUSB20_Open(ZORUSB20_KIND_MONITOR) != ZORUSB20_RET_NORMAL) return;
    const CaptureParam param{0x41, {0, 0, 0}, 16, 2};
    unsigned char narrowBus[] = {0, 0x01};
    BoardStatus idle{};
    const MonitorWindow window{0, 0, kWidth, kHeight};
    ok_ = ZORUSB20_SetParam(&param) == ZORUSB20_RET_NORMAL &&
          ZORUSB20_I2COneBlockWrite(8, 2, 0, narrowBus) == ZORUSB20_RET_NORMAL &&
          ZORUSB20_GetStatus(&idle) == ZORUSB20_RET_NORMAL && idle.cameraWidth == kWidth &&
          ZORUSB20_MonStart(&window) == ZORUSB20_RET_NORMAL;
  }
  ~Monitoring() {
    if (ok_) {
      ZORUSB20_MonStop();
      std::vector<std::uint8_t> scratch(kFrameBytes);
      int state = 2;
      for (int i = 0; i < 64 && state == 2; ++i) {
        if (ZORUSB20_GetStatus2(&state) != ZORUSB20_RET_NORMAL) break;
        std::uint32_t received = 0;
        if (state == 2) ZORUSB20_MonGetFrame(scratch.data(), kFrameBytes, &received);
      }
    }
    ZORUSB20_Close(ZORUSB20_KIND_MONITOR);
    ZORUSB20_End();
    scope_.reset();
    zorusb::testhooks::ResetProcess();
  }
  bool ok() const { return ok_; }

private:
  std::shared_ptr<zorsim::InProcessBackend> sim_;
  std::unique_ptr<plat::usb::BackendScope> scope_;
  bool ok_ = false;
};

void Report(benchmark::State &state, std::uint64_t frames, std::uint64_t bytes) {
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// What the monitor's capture thread does per frame: quick status until a frame waits, its header,
// then the frame into a buffer of its own.
void BM_MonGetFrame(benchmark::State &state) {
  Monitoring monitoring;
  if (!monitoring.ok()) return state.SkipWithError("monitoring did not start");
  std::vector<std::uint8_t> frame(kFrameBytes);
  std::uint64_t frames = 0;
  for (auto _ : state) {
    int status = 1;
    while (status != 2) {
      if (ZORUSB20_GetStatus2(&status) != ZORUSB20_RET_NORMAL) return state.SkipWithError("poll failed");
    }
    FrameHeader header{};
    std::uint32_t received = 0;
    if (ZORUSB20_MonGetHeader(&header) != ZORUSB20_RET_NORMAL || header.frameWidth != kWidth ||
        ZORUSB20_MonGetFrame(frame.data(), kFrameBytes, &received) != ZORUSB20_RET_NORMAL)
      return state.SkipWithError("frame failed");
    benchmark::DoNotOptimize(frame.data());
    ++frames;
  }
  Report(state, frames, frames * kFrameBytes);
}
BENCHMARK(BM_MonGetFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same board's frame blocks read straight off the data pipe: the simulator and the port alone.
void BM_RawPipeFrames(benchmark::State &state) {
  Monitoring monitoring;
  if (!monitoring.ok()) return state.SkipWithError("monitoring did not start");
  std::vector<std::uint8_t> block(kBlockBytes + 4096);
  std::uint64_t frames = 0;
  for (auto _ : state) {
    unsigned got = 0;
    if (ZORUSB30_DataRead(block.data(), static_cast<int>(block.size()), &got) != ZORUSB20_RET_NORMAL)
      return state.SkipWithError("read failed");
    if (got != kBlockBytes) return state.SkipWithError("not a frame block");
    benchmark::DoNotOptimize(block.data());
    ++frames;
  }
  Report(state, frames, frames * kFrameBytes);
}
BENCHMARK(BM_RawPipeFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
