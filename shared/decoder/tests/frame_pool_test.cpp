// Tests of the decoder's conversion threads: every job runs once, failures reach the caller.
#include "../src/frame_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace decoder {
namespace {

TEST(FramePool, EveryJobRunsOnceOnAnyNumberOfThreads) {
  for (unsigned threads : {1u, 2u, 7u}) {
    std::vector<std::atomic<int>> runs(200);
    FramePool pool(threads);
    for (auto &r : runs) pool.Submit([&r] { ++r; });
    pool.Finish();
    for (const auto &r : runs) ASSERT_EQ(r.load(), 1) << threads;
  }
}

TEST(FramePool, AJobsExceptionReachesFinish) {
  for (unsigned threads : {1u, 4u}) {
    FramePool pool(threads);
    const auto submitAll = [&] {
      for (int i = 0; i < 50; ++i) {
        pool.Submit([i] {
          if (i == 10) throw std::bad_alloc();
        });
      }
      pool.Finish();
    };
    EXPECT_THROW(submitAll(), std::bad_alloc) << threads;
  }
}

// A job submitted first is taken before the jobs already waiting (a frame's conversion before the
// next walk), whoever takes it.
TEST(FramePool, AJobSubmittedFirstRunsBeforeTheWaitingOnes) {
  FramePool pool(2);  // one worker and the caller
  std::atomic<bool> started = false, released = false;
  std::mutex lock;
  std::vector<char> order;
  const auto record = [&](char job) {
    const std::lock_guard guard(lock);
    order.push_back(job);
  };
  // The worker holds the first job until the job submitted first runs, so the caller, helping in
  // Finish(), finds the other two waiting.
  pool.Submit([&] {
    started = true;
    while (!released) std::this_thread::yield();
  });
  while (!started) std::this_thread::yield();
  pool.Submit([&] { record('L'); });
  pool.SubmitFirst([&] {
    record('F');
    released = true;
  });
  pool.Finish();
  EXPECT_EQ(order, (std::vector<char>{'F', 'L'}));
}

}  // namespace
// A process that may run on fewer processors than the machine has (taskset, a container) counts
// only those: more threads than that would only take turns.
TEST(FramePool, UsableProcessorsFollowTheAffinity) {
  cpu_set_t before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&before)));
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  // On a thread of its own, so the test's own affinity stays as it was.
  unsigned narrowed = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) == 0) narrowed = UsableProcessors();
  }).join();
  EXPECT_EQ(narrowed, 1u);
}

// Other work's runnable tasks take their share of this process's processors off the decoder's
// threads, down to half of them.
TEST(FramePool, ProcessorsLeftFreeOfOtherWork) {
  struct Case {
    unsigned usable, online, others, free;
  };
  constexpr Case kCases[] = {
      {8, 15, 0, 8},   // an idle machine
      {8, 15, 1, 8},   // one other task: half a processor of ours, not a whole one
      {8, 15, 8, 4},   // eight others over fifteen processors: four on ours
      {8, 15, 30, 4},  // a crowded machine: still half
      {15, 15, 6, 9},  // the whole machine
      {1, 15, 20, 1},  // one processor stays one
      {4, 2, 9, 2},    // more usable than online, as a container may tell
      {0, 0, 0, 1},    // a system that tells nothing
  };
  for (const Case &c : kCases)
    EXPECT_EQ(ProcessorsLeftFree(c.usable, c.online, c.others), c.free)
        << c.usable << " of " << c.online << ", " << c.others << " others";
  const unsigned free = FreeProcessors();
  EXPECT_GE(free, std::max(UsableProcessors() / 2, 1u));
  EXPECT_LE(free, UsableProcessors());
}

}  // namespace decoder
