// The decoder's conversion threads.
#include "frame_pool.h"

#include <sched.h>

#include <algorithm>
#include <utility>

namespace decoder {

unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

FramePool::~FramePool() { Close(); }

FramePool::FramePool(unsigned threads) : threads_(threads == 0 ? 1 : threads) {
  workers_.reserve(threads_ - 1);
  for (unsigned t = 1; t < threads_; ++t) workers_.emplace_back([this] { Work(); });
}

void FramePool::Submit(std::function<void()> job) { Queue(std::move(job), false); }

void FramePool::SubmitFirst(std::function<void()> job) { Queue(std::move(job), true); }

void FramePool::Queue(std::function<void()> job, bool first) {
  if (threads_ == 1) {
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
    if (--running_ == 0 && closed_ && jobs_.empty()) ready_.notify_all();
  }
}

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
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace decoder
