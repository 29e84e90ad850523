// Board transport: one register read exchange, one register write, and bulk reads of frame size,
// each through the library and the in-process simulated board (the simulator's own cost included).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "ZORUSB20.h"
#include "device.h"
#include "transport.h"
#include "zorsim/inprocess.h"

namespace {

// One opened board for a benchmark's lifetime.
class OpenBoard {
public:
  // The simulated board is added and the backend scope put in place before the open, so that the
  // library finds this board when it looks for one. A failed open is kept in ok_, which a
  // benchmark must check before its loop.
  OpenBoard() {
    ::setenv("ZORUSB20_SHARED_SCOPE", "bench", 1);  // apart from a suite in use
    zorusb::testhooks::ResetProcess();
    sim_ = std::make_shared<zorsim::InProcessBackend>();
    board_ = sim_->Add(*zorsim::FindProfile("parallel2"));
    board_->SetJournalCapacity(16);
    scope_ =
        std::make_unique<plat::usb::BackendScope>(std::vector<std::shared_ptr<plat::usb::Backend>>{sim_});
    ZORUSB30_Init();
    ok_ = ZORUSB30_Open(ZORUSB20_KIND_CONTROL) == ZORUSB20_RET_NORMAL;
  }
  // Undoes the constructor in reverse: the library closes its board while the simulated backend is
  // still in place, and only then does the scope go. It runs after a failed open too.
  ~OpenBoard() {
    ZORUSB30_Close(ZORUSB20_KIND_CONTROL);
    ZORUSB30_End();
    scope_.reset();
    zorusb::testhooks::ResetProcess();
  }
  bool ok() const { return ok_; }
  // The simulator's side of the board, where a benchmark queues the data that the library then
  // reads.
  zorsim::Board &board() { return *board_; }

private:
  std::shared_ptr<zorsim::InProcessBackend> sim_;
  std::shared_ptr<zorsim::Board> board_;
  std::unique_ptr<plat::usb::BackendScope> scope_;
  bool ok_ = false;
};

void BM_ReadRegister(benchmark::State &state) {
  OpenBoard open;
  if (!open.ok()) return state.SkipWithError("no board");
  std::uint32_t value = 0;
  for (auto _ : state) {
    if (zorusb::ReadRegister(0x08000000, &value) != zorusb::kOk) return state.SkipWithError("read failed");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ReadRegister);

void BM_WriteRegister(benchmark::State &state) {
  OpenBoard open;
  if (!open.ok()) return state.SkipWithError("no board");
  for (auto _ : state) {
    if (zorusb::WriteRegister(0x10000030, 0x5A) != zorusb::kOk) return state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_WriteRegister);

void BM_DataRead(benchmark::State &state) {
  OpenBoard open;
  if (!open.ok()) return state.SkipWithError("no board");
  const auto bytes = static_cast<std::uint32_t>(state.range(0));
  std::vector<std::uint8_t> buffer(bytes + 512);
  // For 640 * 480 * 2 = 614400 bytes the transfer is 614500: 1200 packets of 512 bytes and a last
  // one of 100, which ends the read with 412 bytes of the buffer to spare.
  const zorsim::Transfer frame(bytes + 100, 0x80);  // ends with a short packet
  for (auto _ : state) {
    // One frame is queued for each read, outside the timing, so the read finds its data waiting.
    state.PauseTiming();
    open.board().QueueData(frame);
    state.ResumeTiming();
    std::uint32_t got = 0;
    if (zorusb::ReadData(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &got) != zorusb::kOk) {
      return state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(got);
  }
  // Counts the bytes queued per round, not the larger buffer size asked for.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (bytes + 100));
}
BENCHMARK(BM_DataRead)->Arg(640 * 480 * 2)->Arg(1920 * 1080 * 2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
