// Tests of the decoder's conversion threads: every job runs once, failures reach the caller.
#include "../src/frame_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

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
}  // namespace decoder
