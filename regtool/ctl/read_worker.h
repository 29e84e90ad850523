// A thread of its own for the real-time read's board access, so that the dialog's thread never
// waits for the board: the dialog hands it one job at a time, and the job reports back itself.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ctl {

class CReadWorker {
public:
  CReadWorker() = default;
  // Waits for the job under way (it may still be in the board library); one not yet begun is
  // dropped.
  ~CReadWorker();
  CReadWorker(const CReadWorker &) = delete;
  CReadWorker &operator=(const CReadWorker &) = delete;

  // Hands `job` to the thread, which starts with the first job; false while a job is under way.
  bool Post(std::function<void()> job);
  // From Post until the job has returned.
  bool Busy() const;
  // Waits until no job is under way.
  void WaitIdle();

private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace ctl
