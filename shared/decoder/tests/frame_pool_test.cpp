// Tests of the decoder's conversion threads: every job runs once, failures reach the caller.
#include "../src/frame_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <stdexcept>
#include <thread>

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

}  // namespace decoder
