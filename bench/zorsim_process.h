// Benchmarks against a zorsim process: the simulator started with a full-HD camera in a discovery
// folder of its own for the benchmark's lifetime, and the CPU time of this process.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace zorbench {

// User and system seconds of this process so far.
inline double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// zorsim with one 1920x1080 UYVY camera of the given interface class at `rate` frames per second.
class SimulatorProcess {
public:
  SimulatorProcess(const std::string &boardClass, const std::string &rate, const std::string &scope) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zormon-bench-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    ::setenv("ZOR_SIM_DIR", folder_.c_str(), 1);
    ::setenv("ZORUSB20_SHARED_SCOPE", scope.c_str(), 1);
    std::vector<std::string> args{
        ZORSIM_PROGRAM, "--folder", folder_.string(), "--class", boardClass, "--size", "1920x1080",
        "--rate",       rate,       "--picture-type", "0"};
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    for (int i = 0; i < 500 && !Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~SimulatorProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  SimulatorProcess(const SimulatorProcess &) = delete;
  SimulatorProcess &operator=(const SimulatorProcess &) = delete;

  bool Ready() const {
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder_, ec))
      if (entry.path().extension() == ".sock") return true;
    return false;
  }

private:
  std::filesystem::path folder_;
  pid_t pid_ = 0;
};

}  // namespace zorbench
