// Monitoring a full-HD UYVY camera through the board broker against the same board served directly,
// at a camera's 60 frames per second and as fast as the host takes them: the board in a zorsim
// process (served by zorsim, or by zorusbd in between), and the board inside the process that holds
// it (this one, or a broker process as a real board is held by zorusbd). Per frame: the frames per
// second this process takes and the CPU time of every process involved. The broker's cost is the
// difference between the two runs of one board and rate.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ZORUSB20.h"
#include "device.h"
#include "monitoring_steps.h"
#include "platform/usb_port.h"
#include "zorsim/inprocess.h"

extern char **environ;

namespace {

using bench::kFrameBytes;

double SelfCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User plus system time of another process, from /proc; 0 when it is gone.
double CpuSecondsOf(pid_t pid) {
  if (pid <= 0) return 0;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stod(field);
    if (i == 15) stime = std::stod(field);
  }
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A runtime folder of the benchmark's own with a zorsim process serving one full-HD camera.
class Setting {
public:
  Setting(int rate, bool brokered) {
    std::string pattern = (std::filesystem::temp_directory_path() / "broker-bench-XXXXXX").string();
    runtime_ = ::mkdtemp(pattern.data());
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    const std::string simDir = runtime_.string() + "/sim";
    ::setenv("ZOR_SIM_DIR", simDir.c_str(), 1);
    ::setenv("ZORUSB20_SHARED_SCOPE", "broker-bench", 1);
    ::setenv("ZOR_USB_BACKENDS", brokered ? "sim-brokered" : "sim", 1);
    std::vector<std::string> args{
        ZORSIM_PROGRAM, "--folder",           simDir,           "--class", "2", "--size", "1920x1080",
        "--rate",       std::to_string(rate), "--picture-type", "0"};
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&sim_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) sim_ = 0;
    for (int i = 0; i < 500 && plat::usb::ListInterfaces(plat::usb::kSecondInterfaceClass).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Setting() {
    if (const pid_t broker = plat::usb::BrokerProcess(); broker > 0) {
      ::kill(broker, SIGTERM);
      for (int i = 0; i < 500 && ::kill(broker, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (sim_ > 0) {
      ::kill(sim_, SIGTERM);
      ::waitpid(sim_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(runtime_, ec);
  }
  pid_t Simulator() const { return sim_; }

private:
  std::filesystem::path runtime_;
  pid_t sim_ = 0;
};

// Monitoring for a benchmark's lifetime.
class Monitoring {
public:
  Monitoring() {
    zorusb::testhooks::ResetProcess();
    ok_ = bench::StartMonitoring();
  }
  ~Monitoring() {
    bench::StopMonitoring(ok_);
    zorusb::testhooks::ResetProcess();
  }
  bool ok() const { return ok_; }

private:
  bool ok_ = false;
};

// Takes frames as the capture thread does (bench::TakeFrame) and reports the frames per second and
// the CPU time per frame of this process (client), the broker and the process holding the board
// when it is neither (zorsim).
void TakeFrames(benchmark::State &state, bool brokered, pid_t board) {
  Monitoring monitoring;
  if (!monitoring.ok()) return state.SkipWithError("monitoring did not start");
  const pid_t broker = brokered ? plat::usb::BrokerProcess() : -1;  // started by the first open
  if (brokered && broker <= 0) return state.SkipWithError("no broker");
  std::vector<std::uint8_t> frame(kFrameBytes);
  std::uint64_t frames = 0;
  const double self0 = SelfCpuSeconds(), broker0 = CpuSecondsOf(broker), board0 = CpuSecondsOf(board);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!bench::TakeFrame(frame)) return state.SkipWithError("frame failed");
    benchmark::DoNotOptimize(frame.data());
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double perFrame = 1000.0 / static_cast<double>(std::max<std::uint64_t>(frames, 1));
  const double self = (SelfCpuSeconds() - self0) * perFrame;
  const double brokerMs = (CpuSecondsOf(broker) - broker0) * perFrame;
  const double boardMs = (CpuSecondsOf(board) - board0) * perFrame;
  state.counters["fps"] = static_cast<double>(frames) / seconds;
  state.counters["client_ms"] = self;
  state.counters["broker_ms"] = brokerMs;
  if (board > 0) state.counters["zorsim_ms"] = boardMs;
  state.counters["cpu_ms"] = self + brokerMs + boardMs;
  state.SetBytesProcessed(static_cast<std::int64_t>(frames) * kFrameBytes);
}

// The board in a zorsim process, served to this process by zorsim itself or through zorusbd.
void BM_ZorsimBoard(benchmark::State &state, bool brokered) {
  Setting setting(static_cast<int>(state.range(0)), brokered);
  TakeFrames(state, brokered, setting.Simulator());
}

// A board of the broker's side only: lists the board that the broker process holds.
class BrokerBoardList final : public plat::usb::Backend {
public:
  explicit BrokerBoardList(plat::usb::DeviceInterface member) : member_(std::move(member)) {}
  void List(const plat::usb::Guid &interfaceClass, std::vector<plat::usb::DeviceInterface> *out) override {
    if (interfaceClass == plat::usb::kSecondInterfaceClass) out->push_back(member_);
  }
  plat::ErrorCode Open(const std::string &, std::unique_ptr<plat::usb::Device> *) override {
    return plat::kErrorFileNotFound;
  }

private:
  plat::usb::DeviceInterface member_;
};

// The board inside this process, as libusb serves a real board to the one program that claims it,
// or inside a broker process (broker_bench_board), as zorusbd shares a real board: the board's
// reads land in the client's shared buffer, and the client copies them out.
void BM_BoardInProcess(benchmark::State &state, bool brokered) {
  const int rate = static_cast<int>(state.range(0));
  std::string pattern = (std::filesystem::temp_directory_path() / "broker-bench-XXXXXX").string();
  const std::filesystem::path runtime = ::mkdtemp(pattern.data());
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("ZORUSB20_SHARED_SCOPE", "broker-bench", 1);
  std::shared_ptr<plat::usb::Backend> backend;
  pid_t broker = -1;
  if (brokered) {
    // The broker process tells which board it holds on its first line.
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return state.SkipWithError("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    std::string program = BROKER_BENCH_BOARD, rateText = std::to_string(rate);
    char *argv[] = {program.data(), rateText.data(), nullptr};
    if (posix_spawn(&broker, argv[0], &actions, nullptr, argv, environ) != 0) broker = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    std::string text;
    char c;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n') text += c;
    ::close(pipe[0]);
    const std::size_t tab = text.find('\t');
    if (broker <= 0 || tab == std::string::npos) return state.SkipWithError("no broker");
    plat::usb::DeviceInterface member{text.substr(0, tab), text.substr(tab + 1), 0x04B4, 0xA112,
                                      plat::usb::Speed::kHigh};
    backend = plat::usb::MakeBrokeredBackend(std::make_shared<BrokerBoardList>(member), "simproc:");
  } else {
    zorsim::BoardProfile profile = *zorsim::FindProfile("parallel2");
    profile.width = bench::kWidth;
    profile.height = bench::kHeight;
    profile.frameRate = rate;
    auto sim = std::make_shared<zorsim::InProcessBackend>();
    sim->Add(profile)->SetJournalCapacity(16);
    backend = sim;
  }
  {
    plat::usb::BackendScope scope({backend});
    TakeFrames(state, brokered, -1);
  }
  if (broker > 0) {
    ::kill(broker, SIGTERM);
    ::waitpid(broker, nullptr, 0);
  }
  std::error_code ec;
  std::filesystem::remove_all(runtime, ec);
}

// 60 frames per second as a camera sends them, and as fast as the host takes them.
#define ZOR_BROKER_BENCH(function, name, brokered) \
  BENCHMARK_CAPTURE(function, name, brokered)      \
      ->Arg(60)                                    \
      ->Arg(1000)                                  \
      ->Unit(benchmark::kMillisecond)              \
      ->UseRealTime()                              \
      ->MinTime(3)
ZOR_BROKER_BENCH(BM_ZorsimBoard, direct, false);
ZOR_BROKER_BENCH(BM_ZorsimBoard, broker, true);
ZOR_BROKER_BENCH(BM_BoardInProcess, direct, false);
ZOR_BROKER_BENCH(BM_BoardInProcess, broker, true);

}  // namespace

BENCHMARK_MAIN();
