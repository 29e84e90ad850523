// Monitoring & Save of a full-HD UYVY camera served by a zorsim process into one folder on tmpfs:
// the save throughput from the first frame until the writer has written the last bank (save_MBps),
// the writer's own rate while it writes (write_MBps), frames the board numbered but the run never
// fetched, and this process's CPU time per saved frame; and dd writing the same bytes with the
// writer's block size into the same folder, in the same run; and the frames fetched alone, the
// ceiling that the transport from the zorsim process sets.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "formats/frm_format.h"
#include "monsave_run.h"
#include "zor_usb20_port.h"
#include "zorsim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kWidth = 1920, kHeight = 1080;
constexpr std::uint64_t kRecordBytes = FrmHeader::kSize + kWidth * kHeight * 2;
constexpr std::uint64_t kBankBytes = zormon::MonSaveSizes{}.bankBytes;
// The bytes of one bank write: the records that fit a bank.
constexpr std::uint64_t kBankWrite = kBankBytes / kRecordBytes * kRecordBytes;

// tmpfs where the machine has it.
std::filesystem::path SaveFolder() {
  const std::filesystem::path shm = "/dev/shm";
  std::string pattern = ((std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) /
                         "monsave-bench-XXXXXX")
                            .string();
  return ::mkdtemp(pattern.data());
}

class BenchHost final : public zormon::CMonSaveHost {
public:
  void ShowMessage(const std::string &text) override {
    std::lock_guard lock(mutex_);
    message = text;
  }
  void SetCaption(const std::string &) override {}
  void SetProgress(int) override {}
  void StartTimers() override { firstFrame = Clock::now(); }
  void KillTimers() override {}
  void ShowPreview(const zormon::PreviewPicture &) override {}
  void RunEnded() override {
    {
      std::lock_guard lock(mutex_);
      ended = true;
    }
    changed_.notify_all();
  }
  void WaitEnded() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended; });
  }
  std::string message;
  Clock::time_point firstFrame;
  bool ended = false;

private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

struct SaveResult {
  double seconds = 0, cpuSeconds = 0, writeSeconds = 0;
  std::uint64_t frames = 0, lost = 0;
  std::string error;
};

SaveResult SaveFrames(const std::filesystem::path &folder, int frames) {
  CZorUsb20Library library;
  library.Init();
  int count = 0;
  std::uint32_t ids[16] = {};
  library.EnumDevice(&count, ids);
  BenchHost host;
  zormon::MonSaveSettings settings;
  settings.pictureType = 0;
  settings.preview = false;
  settings.frameCount = frames;
  settings.cutOut = {};
  settings.fileName = (folder / "save.frm").string();
  SaveResult result;
  const double cpuBefore = zorbench::ProcessCpuSeconds();
  {
    zormon::CMonSaveRun run(library, host, settings);
    if (!run.Start()) {
      result.error = "the run did not start: " + host.message;
      return result;
    }
    // The save ends when the writer has written the last bank, before the board's stop and drain.
    while (run.WriterStateNow() != zormon::CMonSaveRun::kWriterEnded && !host.ended)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    result.seconds = std::chrono::duration<double>(Clock::now() - host.firstFrame).count();
    host.WaitEnded();
    run.Wait();
    result.frames = run.FramesCaptured();
    result.lost = run.FramesLost();
    result.writeSeconds = std::chrono::duration<double>(run.WriteTime()).count();
    if (!host.message.empty() && result.lost == 0) result.error = host.message;
  }
  result.cpuSeconds = zorbench::ProcessCpuSeconds() - cpuBefore;
  library.End();
  return result;
}

// dd writing `blocks` blocks of `blockBytes` into the folder; its wall time in seconds.
double RunDd(const std::filesystem::path &folder, std::uint64_t blockBytes, std::uint64_t blocks) {
  std::vector<std::string> args{"dd",
                                "if=/dev/zero",
                                "of=" + (folder / "dd.bin").string(),
                                "bs=" + std::to_string(blockBytes),
                                "count=" + std::to_string(blocks),
                                "status=none"};
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "dd", nullptr, nullptr, argv.data(), environ) != 0) return 0;
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::filesystem::remove(folder / "dd.bin");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : 0;
}

void RemoveSaved(const std::filesystem::path &folder) {
  for (const auto &entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry.path());
}

// A camera of `rate` frames per second saved for state.range(0) frames, and dd writing the same
// bytes in blocks of one bank write right after, into the same folder.
void BM_Save(benchmark::State &state, const char *rate) {
  zorbench::SimulatorProcess sim("2", rate, "monsave-bench");
  if (!sim.Ready()) return state.SkipWithError("zorsim did not start");
  const std::filesystem::path folder = SaveFolder();
  const int frames = static_cast<int>(state.range(0));
  double saveRate = 0, writeRate = 0, ddRate = 0, cpuPerFrame = 0, fps = 0;
  std::uint64_t lost = 0;
  for (auto _ : state) {
    const SaveResult save = SaveFrames(folder, frames);
    if (!save.error.empty()) {
      state.SkipWithError(save.error.c_str());
      break;
    }
    const double bytes = static_cast<double>(save.frames * kRecordBytes);
    RemoveSaved(folder);
    const std::uint64_t blocks = (save.frames * kRecordBytes + kBankWrite - 1) / kBankWrite;
    const double ddSeconds = RunDd(folder, kBankWrite, blocks);
    saveRate = bytes / save.seconds;
    writeRate = bytes / save.writeSeconds;
    fps = static_cast<double>(save.frames) / save.seconds;
    ddRate = ddSeconds > 0 ? static_cast<double>(blocks * kBankWrite) / ddSeconds : 0;
    cpuPerFrame = save.cpuSeconds / static_cast<double>(save.frames);
    lost = save.lost;
  }
  std::filesystem::remove_all(folder);
  state.counters["saved_fps"] = fps;
  state.counters["save_MBps"] = saveRate / 1e6;
  state.counters["write_MBps"] = writeRate / 1e6;
  state.counters["write_of_dd"] = ddRate > 0 ? writeRate / ddRate : 0;
  state.counters["dd_MBps"] = ddRate / 1e6;
  state.counters["save_of_dd"] = ddRate > 0 ? saveRate / ddRate : 0;
  state.counters["lost"] = static_cast<double>(lost);
  state.counters["cpu_ms_per_frame"] = cpuPerFrame * 1000;
}

// The ceiling the transport sets: the same frames fetched from the zorsim process into one buffer
// (status poll, header, frame), nothing written.
void BM_FetchOnly(benchmark::State &state) {
  zorbench::SimulatorProcess sim("2", "1000", "monsave-bench");
  if (!sim.Ready()) return state.SkipWithError("zorsim did not start");
  CZorUsb20Library library;
  library.Init();
  int count = 0;
  std::uint32_t ids[16] = {};
  library.EnumDevice(&count, ids);
  if (library.Open(ZORUSB20_KIND_MONITOR) != ZORUSB20_RET_NORMAL) return state.SkipWithError("no board");
  CaptureParam param{};
  param.flags = 0x41;
  param.monitorSlots = 16;
  param.mode = 2;
  const MonitorWindow window{0, 0, kWidth, kHeight};
  if (library.SetParam(&param) != ZORUSB20_RET_NORMAL || library.MonStart(&window) != ZORUSB20_RET_NORMAL)
    return state.SkipWithError("monitoring did not start");
  std::vector<std::uint8_t> buffer(kRecordBytes);
  const int frames = static_cast<int>(state.range(0));
  double rate = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int fetched = 0; fetched < frames;) {
      int waiting = 0;
      if (library.GetStatus2(&waiting) != ZORUSB20_RET_NORMAL) return state.SkipWithError("status failed");
      if (waiting != 2) continue;
      FrameHeader header{};
      std::uint32_t received = 0;
      library.MonGetHeader(&header);
      library.MonGetFrame(buffer.data(), kWidth * kHeight * 2, &received);
      ++fetched;
    }
    rate = static_cast<double>(frames * kRecordBytes) /
           std::chrono::duration<double>(Clock::now() - start).count();
  }
  library.MonStop();
  library.Close(ZORUSB20_KIND_MONITOR);
  library.End();
  state.counters["fetch_MBps"] = rate / 1e6;
}

}  // namespace

// As fast as the simulator makes frames: the throughput beside dd's.
BENCHMARK_CAPTURE(BM_Save, AsFastAsTheCamera, "1000")
    ->Arg(320)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
// The frames alone, without saving: the transport's ceiling in the same run.
BENCHMARK(BM_FetchOnly)->Arg(320)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
// 60 frames per second for ten seconds: none may be lost.
BENCHMARK_CAPTURE(BM_Save, At60Fps, "60")->Arg(600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
