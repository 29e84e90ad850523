// Threads that convert decoded frames while the decoder goes on finding more.
#pragma once
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace decoder {

// The processors this thread may run on (its affinity, which taskset or a container may narrow), at
// least 1; the machine's count when the system does not tell.
unsigned UsableProcessors();

// Of `usable` processors out of the machine's `online`, those that `othersRunnable` tasks of other
// work, spread over the whole machine, leave free: `usable` less their share, and never fewer than
// half of `usable` (at least 1), since threads that share a busy processor still get part of it.
unsigned ProcessorsLeftFree(unsigned usable, unsigned online, unsigned othersRunnable);

// The processors this thread may run on that the machine's other runnable tasks, counted at this
// moment, leave free; the usable count when the system does not tell.
unsigned FreeProcessors();

// Jobs run in any order on `threads` threads, the caller's own included: the caller submits, then
// helps with what is left in Finish(). A job may submit more jobs. Each job must touch only its own
// data. With one thread every job runs at once, inside Submit().
class FramePool {
public:
  explicit FramePool(unsigned threads);
  ~FramePool();
  FramePool(const FramePool &) = delete;
  FramePool &operator=(const FramePool &) = delete;

  void Submit(std::function<void()> job);
  // A job that runs before those already waiting: the conversion of a frame just walked, whose
  // samples are still in the cache, before a walk that would read more.
  void SubmitFirst(std::function<void()> job);
  // Runs the jobs still queued, waits for the running ones and rethrows the first exception a job
  // threw (the jobs queued after it are dropped).
  void Finish();

private:
  void Queue(std::function<void()> job, bool first);
  void Work();
  void Close();

  unsigned threads_;
  std::vector<std::thread> workers_;
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool closed_ = false;
  unsigned running_ = 0;  // jobs being run
  std::exception_ptr failure_;
};

}  // namespace decoder
