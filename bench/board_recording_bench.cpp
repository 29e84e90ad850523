// Board recording: the download of a finished four-slot recording through the library, against the
// simulator's raw pipe moving the same blocks in the same run. Both take blocks the simulator wrote
// beforehand, so that they time the transport and the library alone; the library's share is the
// difference. Beside them the simulator's cost of writing the samples, and the frame scan with the
// copy-out that follow the download.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ZORUSB20.h"
#include "device.h"
#include "shared_state.h"
#include "simframes/record_block.h"
#include "zorsim/inprocess.h"

namespace {

constexpr int kSlots = 4;

// The recording of the benchmark board's camera.
zorsim::RecordingSetup BoardRecording() {
  const zorsim::BoardProfile profile = *zorsim::FindProfile("parallel2");
  zorsim::RecordingSetup setup;
  setup.format = {zorsim::CameraBus::kParallel, zorsim::PictureType::kUyvy, 0, 16};
  setup.width = profile.width;
  setup.height = profile.height;
  setup.sampleBytes = 2;
  return setup;
}

// The four blocks of a finished recording of the board's camera, as the simulator sends them.
std::vector<zorsim::Transfer> RecordedBlocks(std::uint64_t slotBytes) {
  zorsim::RecordBlockWriter writer(BoardRecording(), kSlots, slotBytes);
  std::vector<zorsim::Transfer> blocks;
  for (std::uint32_t slot = 0; slot < kSlots; ++slot) {
    zorsim::Transfer block(writer.BlockBytes());
    writer.WritePart(writer.Header(slot, 0), 0, block);
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// The slot register of a board whose every slot is filled.
class FilledSlots final : public zorsim::RegisterBlock {
public:
  bool Has(std::uint32_t address) const override { return address == kSlotRegister; }
  std::uint32_t Read(std::uint32_t) override {
    return std::uint32_t{kSlots} << 24 | std::uint32_t{kSlots} << 16;
  }
  void Write(std::uint32_t, std::uint32_t) override {}
  static constexpr std::uint32_t kSlotRegister = 0x70000204;
};

// One board opened as the monitor, whose recording memory fills when the benchmark moves its time.
class RecordingBoard {
public:
  explicit RecordingBoard(std::uint64_t slotBytes) {
    ::setenv("ZORUSB20_SHARED_SCOPE", "bench-recording", 1);  // apart from a suite in use
    zorusb::testhooks::ResetProcess();
    sim_ = std::make_shared<zorsim::InProcessBackend>();
    zorsim::BoardProfile profile = *zorsim::FindProfile("parallel2");
    profile.recordSlotBytes = slotBytes;
    board_ = sim_->Add(profile);
    board_->SetJournalCapacity(16);
    now_ = std::chrono::steady_clock::now();
    board_->SetClock([this] { return now_; });
    scope_ =
        std::make_unique<plat::usb::BackendScope>(std::vector<std::shared_ptr<plat::usb::Backend>>{sim_});
    ZORUSB20_Init();
    ok_ = ZORUSB20_Open(ZORUSB20_KIND_MONITOR) == ZORUSB20_RET_NORMAL;
    zorusb::Board().mode = 2;  // 2-byte samples
    BoardStatus status{};
    ok_ = ok_ && ZORUSB20_GetStatus(&status) == ZORUSB20_RET_NORMAL;
  }
  ~RecordingBoard() {
    ZORUSB20_Close(ZORUSB20_KIND_MONITOR);
    ZORUSB20_End();
    scope_.reset();
    zorusb::testhooks::ResetProcess();
  }
  bool ok() const { return ok_; }
  zorsim::Board &board() { return *board_; }

  // Starts a recording.
  bool Start() {
    const RecordRequest request{2, 0, 0};
    return ZORUSB20_RecStart(&request) == ZORUSB20_RET_NORMAL;
  }
  // Starts a recording and lets the board fill every slot.
  bool StartAndFill() {
    if (!Start()) return false;
    now_ += std::chrono::hours(1);
    return true;
  }
  // The status poll that downloads the recording.
  bool Download() {
    int state = 0;
    return ZORUSB20_GetStatus2(&state) == ZORUSB20_RET_NORMAL && state == 2;
  }

private:
  std::shared_ptr<zorsim::InProcessBackend> sim_;
  std::shared_ptr<zorsim::Board> board_;
  std::unique_ptr<plat::usb::BackendScope> scope_;
  std::chrono::steady_clock::time_point now_;
  bool ok_ = false;
};

// The library's download: the slot register, then one read per slot into the data buffer, of
// blocks the simulator has ready.
void BM_RecordingDownload(benchmark::State &state) {
  const auto slotBytes = static_cast<std::uint64_t>(state.range(0));
  RecordingBoard board(slotBytes);
  if (!board.ok()) return state.SkipWithError("no board");
  const std::vector<zorsim::Transfer> blocks = RecordedBlocks(slotBytes);
  for (auto _ : state) {
    state.PauseTiming();
    // The board's own recording never fills (its time stands still); it reports full slots and
    // sends the ready blocks.
    if (!board.Start()) return state.SkipWithError("start failed");
    board.board().Attach(FilledSlots::kSlotRegister, 4, std::make_shared<FilledSlots>());
    for (const zorsim::Transfer &block : blocks) board.board().QueueData(block);
    state.ResumeTiming();
    if (!board.Download()) return state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSlots * (512 + slotBytes));
}
BENCHMARK(BM_RecordingDownload)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same blocks through the port's pipe: what the in-process pipe itself moves, without the
// library.
void BM_RawPipe(benchmark::State &state) {
  const auto slotBytes = static_cast<std::uint64_t>(state.range(0));
  RecordingBoard board(slotBytes);
  if (!board.ok()) return state.SkipWithError("no board");
  const std::vector<zorsim::Transfer> blocks = RecordedBlocks(slotBytes);
  // Every block keeps its own place, as in the library's data buffer, which has room after the last.
  const std::size_t recorded = kSlots * blocks.front().size();
  std::unique_ptr<plat::usb::Device> device;
  const plat::usb::DeviceInterface member = plat::usb::ListInterfaces(plat::usb::kSecondInterfaceClass).at(0);
  if (plat::usb::OpenDevice(member.devicePath, &device) != plat::kErrorSuccess)
    return state.SkipWithError("open failed");
  std::vector<plat::usb::PipeInfo> pipes;
  plat::usb::GetPipes(*device, &pipes);
  std::uint32_t dataPipe = 0;
  for (std::uint32_t i = 0; i < pipes.size(); ++i)
    if (pipes[i].endpoint == 0x82) dataPipe = i;
  const std::uint32_t chunk = pipes.at(dataPipe).maxTransferSize;
  std::vector<std::uint8_t> buffer(recorded + chunk);
  for (auto _ : state) {
    state.PauseTiming();
    for (const zorsim::Transfer &block : blocks) board.board().QueueData(block);
    state.ResumeTiming();
    std::uint64_t at = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      // One block in reads of the pipe's largest transfer until a short one, as the library's bulk
      // read does: a block of whole packets ends with a zero-length packet, which such a read takes.
      for (std::uint32_t size = 0, got = 0; got == size; at += got) {
        size = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, buffer.size() - at));
        if (size == 0) return state.SkipWithError("more than the recording");
        if (plat::usb::BulkRead(*device, dataPipe, buffer.data() + at, size, &got) != plat::kErrorSuccess)
          return state.SkipWithError("read failed");
      }
    }
    if (at != recorded) return state.SkipWithError("blocks lost");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSlots * (512 + slotBytes));
}
BENCHMARK(BM_RawPipe)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the simulator spends writing the blocks' samples, the part of the download that is not the
// library's nor the pipe's.
void BM_SimulatorBlocks(benchmark::State &state) {
  const auto slotBytes = static_cast<std::uint64_t>(state.range(0));
  zorsim::RecordBlockWriter writer(BoardRecording(), kSlots, slotBytes);
  std::vector<std::uint8_t> block(writer.BlockBytes());
  for (auto _ : state) {
    for (std::uint32_t slot = 0; slot < kSlots; ++slot) writer.WritePart(writer.Header(slot, 0), 0, block);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSlots * (512 + slotBytes));
}
BENCHMARK(BM_SimulatorBlocks)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// After the download: the frame scan behind the recording header, and the copy of the frames.
void BM_ScanAndCopy(benchmark::State &state) {
  const auto slotBytes = static_cast<std::uint64_t>(state.range(0));
  RecordingBoard board(slotBytes);
  if (!board.ok() || !board.StartAndFill() || !board.Download()) return state.SkipWithError("no recording");
  std::vector<std::uint8_t> frames(kSlots * slotBytes);
  for (auto _ : state) {
    zorusb::Process().frameReady = true;  // handed out by the copy of the last round
    zorusb::Board().runState = ZORUSB20_RUN_RECORDING;
    RecHeader header{};
    ZORUSB20_RecGetHeader(&header);
    std::uint32_t delivered = 0;
    ZORUSB20_RecGetFrames(frames.data(), static_cast<std::uint32_t>(frames.size()), &delivered);
    benchmark::DoNotOptimize(delivered);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSlots * slotBytes);
}
BENCHMARK(BM_ScanAndCopy)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
