// The real-time read's thread.
#include "ctl/read_worker.h"

#include <system_error>
#include <utility>

namespace ctl {

CReadWorker::~CReadWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool CReadWorker::Post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (busy_ || stop_) return false;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
      return false;  // no thread to be had: this tick reads nothing
    }
  }
  job_ = std::move(job);
  busy_ = true;
  changed_.notify_all();
  return true;
}

bool CReadWorker::Busy() const {
  std::lock_guard lock(mutex_);
  return busy_;
}

void CReadWorker::WaitIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
}

void CReadWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || job_; });
    // A job not yet begun is dropped at the end: nobody waits for its answer any more.
    if (stop_) return;
    std::function<void()> job = std::move(job_);
    job_ = nullptr;
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace ctl
