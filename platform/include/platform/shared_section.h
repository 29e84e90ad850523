// Per-user shared records that outlive no process: the library's shared section and named mutexes.
//
// A SharedSection is zero-filled for the first process that attaches and discarded when the last
// one leaves, crashes included: every attached process holds a shared lock on a presence file, so
// the next first process finds no other holder and starts from zero.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/errors.h"
#include "platform/runtime_dir.h"

namespace plat {

class SharedSection {
public:
  SharedSection() = default;
  ~SharedSection();
  SharedSection(const SharedSection &) = delete;
  SharedSection &operator=(const SharedSection &) = delete;

  // Attaches to the section `name` of `size` bytes. `initialise` runs only in the first process,
  // on the zeroed memory, before any other process can attach.
  ErrorCode Attach(const std::string &name, std::size_t size,
                   const std::function<void(void *)> &initialise = {});
  void Detach();

  bool Attached() const { return data_ != nullptr; }
  bool WasFirst() const { return first_; }
  void *Data() const { return data_; }
  std::size_t Size() const { return size_; }

private:
  void *data_ = nullptr;
  std::size_t size_ = 0;
  int lockFd_ = -1;
  bool first_ = false;
  int dirFd_ = -1;  // the user's folder, which holds the record
  std::string dataName_;
};

// A recursive, process-shared, robust mutex living in shared memory.
class SharedMutex {
public:
  enum class LockResult { Acquired, Abandoned, TimedOut, Failed };

  // Prepares the mutex record at `where` (done once, by the first process).
  static void Initialise(void *where);
  static constexpr std::size_t kRecordSize = 64;

  explicit SharedMutex(void *record) : record_(record) {}
  // Abandoned: the previous owner died while holding it; the lock is now held and consistent.
  LockResult Lock(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));
  void Unlock();

private:
  void *record_;
};

// A named mutex shared by every process of the user ("ZORUBS30_RES").
class NamedMutex {
public:
  ErrorCode Open(const std::string &name);
  SharedMutex::LockResult Lock(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));
  void Unlock();
  bool IsOpen() const { return section_.Attached(); }

private:
  SharedSection section_;
};

// Holds a SharedMutex or NamedMutex for a scope; ok() is false when the lock was not taken.
template <typename Mutex>
class LockGuard {
public:
  explicit LockGuard(Mutex &m, std::chrono::milliseconds timeout = std::chrono::milliseconds(-1))
      : m_(m), result_(m.Lock(timeout)) {}
  ~LockGuard() {
    if (ok()) m_.Unlock();
  }
  bool ok() const {
    return result_ == SharedMutex::LockResult::Acquired || result_ == SharedMutex::LockResult::Abandoned;
  }
  SharedMutex::LockResult result() const { return result_; }
  LockGuard(const LockGuard &) = delete;
  LockGuard &operator=(const LockGuard &) = delete;

private:
  Mutex &m_;
  SharedMutex::LockResult result_;
};

}  // namespace plat
