// Monitoring a full-HD UYVY camera of a zorsim process through the board broker zorusbd, against
// the same board served to this process directly. Per frame: the frames per second this process
// takes, and the CPU time of this process (board library and socket), of the broker and of zorsim.
// The broker's extra cost is the difference between the two runs of one rate.
#include <benchmark/benchmark.h>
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

// The capture thread's work per frame (bench::TakeFrame).
void BM_Monitoring(benchmark::State &state, bool brokered) {
  const int rate = static_cast<int>(state.range(0));
  Setting setting(rate, brokered);
  Monitoring monitoring;
  if (!monitoring.ok()) return state.SkipWithError("monitoring did not start");
  const pid_t broker = brokered ? plat::usb::BrokerProcess() : -1;
  if (brokered && broker <= 0) return state.SkipWithError("no broker");
  std::vector<std::uint8_t> frame(kFrameBytes);
  std::uint64_t frames = 0;
  const double self0 = SelfCpuSeconds(), broker0 = CpuSecondsOf(broker),
               sim0 = CpuSecondsOf(setting.Simulator());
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
  const double simMs = (CpuSecondsOf(setting.Simulator()) - sim0) * perFrame;
  state.counters["fps"] = static_cast<double>(frames) / seconds;
  state.counters["client_ms"] = self;
  state.counters["broker_ms"] = brokerMs;
  state.counters["zorsim_ms"] = simMs;
  state.counters["cpu_ms"] = self + brokerMs + simMs;
  state.SetBytesProcessed(static_cast<std::int64_t>(frames) * kFrameBytes);
}

// 60 frames per second as a camera sends them, and as fast as the host takes them.
BENCHMARK_CAPTURE(BM_Monitoring, direct, false)
    ->Arg(60)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);
BENCHMARK_CAPTURE(BM_Monitoring, broker, true)
    ->Arg(60)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
