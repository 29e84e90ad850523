// Monitoring throughput: 1920x1080 UYVY frames delivered by ZORUSB20_MonGetFrame from the in-process
// simulated board, against the same board's raw data-pipe reads of the same frame blocks, with and
// without the copy into the caller's buffer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ZORUSB20.h"
#include "device.h"
#include "monitoring_steps.h"
#include "zorsim/inprocess.h"

namespace {

using bench::kFrameBytes;
using bench::kHeight;
using bench::kWidth;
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
    ok_ = bench::StartMonitoring();
  }
  ~Monitoring() {
    bench::StopMonitoring(ok_);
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
    if (!bench::TakeFrame(frame)) return state.SkipWithError("frame failed");
    benchmark::DoNotOptimize(frame.data());
    ++frames;
  }
  Report(state, frames, frames * kFrameBytes);
}
BENCHMARK(BM_MonGetFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame block off the data pipe into `block`: nullptr, or what went wrong.
const char *ReadFrameBlock(std::vector<std::uint8_t> &block) {
  unsigned got = 0;
  if (ZORUSB30_DataRead(block.data(), static_cast<int>(block.size()), &got) != ZORUSB20_RET_NORMAL)
    return "read failed";
  return got == kBlockBytes ? nullptr : "not a frame block";
}

// The same board's frame blocks read straight off the data pipe: the simulator and the port alone.
void BM_RawPipeFrames(benchmark::State &state) {
  Monitoring monitoring;
  if (!monitoring.ok()) return state.SkipWithError("monitoring did not start");
  std::vector<std::uint8_t> block(kBlockBytes + 4096);
  std::uint64_t frames = 0;
  for (auto _ : state) {
    if (const char *error = ReadFrameBlock(block)) return state.SkipWithError(error);
    benchmark::DoNotOptimize(block.data());
    ++frames;
  }
  Report(state, frames, frames * kFrameBytes);
}
BENCHMARK(BM_RawPipeFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline the library is held to (at least 0.95 of its rate): the raw pipe read of a frame
// block plus the one copy of its pixels into the caller's buffer that ZORUSB20_MonGetFrame must
// make, the same work without the library's status polls and bookkeeping.
void BM_RawPipeFramesWithCopy(benchmark::State &state) {
  Monitoring monitoring;
  if (!monitoring.ok()) return state.SkipWithError("monitoring did not start");
  std::vector<std::uint8_t> block(kBlockBytes + 4096);
  std::vector<std::uint8_t> frame(kFrameBytes);
  std::uint64_t frames = 0;
  for (auto _ : state) {
    if (const char *error = ReadFrameBlock(block)) return state.SkipWithError(error);
    std::memcpy(frame.data(), block.data() + 512, kFrameBytes);
    benchmark::DoNotOptimize(frame.data());
    ++frames;
  }
  Report(state, frames, frames * kFrameBytes);
}
BENCHMARK(BM_RawPipeFramesWithCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
