// The decoder's conversion threads.
#include "frame_pool.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <utility>

namespace decoder {

// Runs queued jobs on worker threads and the caller's own, and estimates how many processors other
// work leaves free. Workers take jobs from the front of one deque; a single lock guards it, the
// closed flag, the running count and the first failure. Finish drains the queue, joins the workers
// and then rethrows, so outside callers must submit before it.
unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

unsigned ProcessorsLeftFree(unsigned usable, unsigned online, unsigned othersRunnable) {
  usable = std::max(usable, 1u);
  online = std::max(online, usable);
  // The others' share of this process's processors, in whole processors.
  const auto busy = static_cast<unsigned>(std::uint64_t{othersRunnable} * usable / online);
  const unsigned floor = std::max(usable / 2, 1u);
  // Comparing before subtracting keeps the unsigned result from wrapping. With 8 usable of 16
  // online, 6 others give busy 3 and the result 5; 12 others give busy 6 and the floor of 4.
  return busy >= usable - floor ? floor : usable - busy;
}

unsigned FreeProcessors() {
  const unsigned usable = UsableProcessors();
  // The kernel's count of tasks runnable right now, this thread among them.
  std::ifstream stat("/proc/stat");
  std::string key;
  unsigned long long value = 0;
  while (stat >> key) {
    if (key == "procs_running" && stat >> value) {
      const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
      // This thread is taken off the count, and the cap keeps the narrowing cast in range.
      const unsigned others =
          value > 1 ? static_cast<unsigned>(std::min<unsigned long long>(value - 1, 1u << 16)) : 0;
      return ProcessorsLeftFree(usable, online > 0 ? static_cast<unsigned>(online) : usable, others);
    }
    stat.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return usable;
}

FramePool::~FramePool() { Close(); }

FramePool::FramePool(unsigned threads) : threads_(threads == 0 ? 1 : threads) {
  workers_.reserve(threads_ - 1);
  // One thread fewer than asked for, because Close runs Work on the caller too.
  for (unsigned t = 1; t < threads_; ++t) workers_.emplace_back([this] { Work(); });
}

void FramePool::Submit(std::function<void()> job) { Queue(std::move(job), false); }

void FramePool::SubmitFirst(std::function<void()> job) { Queue(std::move(job), true); }

void FramePool::Queue(std::function<void()> job, bool first) {
  if (threads_ == 1) {
    // An exception here reaches the submitter directly and is not kept for Finish.
    job();
    return;
  }
  {
    const std::lock_guard guard(lock_);
    if (failure_) return;
    if (first)
      jobs_.push_front(std::move(job));
    else
      jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void FramePool::Work() {
  std::unique_lock guard(lock_);
  for (;;) {
    // A running job may still submit more, so the pool is done only when nothing runs either.
    ready_.wait(guard, [this] { return !jobs_.empty() || (closed_ && running_ == 0); });
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    ++running_;
    guard.unlock();
    try {
      job();
      guard.lock();
    } catch (...) {
      guard.lock();
      if (!failure_) failure_ = std::current_exception();
      jobs_.clear();
    }
    // Threads that found the queue empty while this job ran are asleep again; without this wake-up
    // they would never see the pool done.
    if (--running_ == 0 && closed_ && jobs_.empty()) ready_.notify_all();
  }
}

// A second call finds no workers and does nothing, so the destructor may follow Finish.
void FramePool::Close() {
  if (!workers_.empty()) {
    {
      const std::lock_guard guard(lock_);
      closed_ = true;
    }
    ready_.notify_all();
    Work();  // the caller helps with the rest
    for (std::thread &t : workers_) t.join();
    workers_.clear();
  }
}

void FramePool::Finish() {
  Close();
  // The exchange clears the failure, so it is thrown once.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace decoder
