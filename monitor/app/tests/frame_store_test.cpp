// Tests of the three-buffer frame store: states, ring order, snapshots, and a fast capture thread
// against a slow view with a readout beside it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "frame_data.h"

namespace {

FrameHeader NumberedHeader(std::uint32_t number, std::uint32_t width, std::uint32_t height) {
  FrameHeader h{};
  h.status = 2;
  h.frameWidth = width;
  h.frameHeight = height;
  h.word9 = number;  // the frame's number, so that a test can follow it through the store
  return h;
}

// What the capture thread does with a free buffer: header, pixels, filled.
bool Produce(CFrameDataControl &store, std::uint32_t number, std::uint32_t width = 8,
             std::uint32_t height = 4) {
  CFrameData *frame = store.TakeForWriting();
  if (frame == nullptr) return false;
  frame->format.pictureType = PT_RAW8;
  if (!frame->SetHeader(NumberedHeader(number, width, height))) return false;
  std::memset(frame->Pixels(), static_cast<int>(number & 0xFF), frame->FrameBytes());
  store.MarkFilled(true);
  return true;
}

// The number of the frame the view takes next, or -1 when none is filled.
long Consume(CFrameDataControl &store) {
  CFrameData *frame = store.TakeForDisplay();
  if (frame == nullptr) return -1;
  const long number = frame->Header().word9;
  store.ReleaseDisplayed();
  return number;
}

std::vector<BufferState> States(const CFrameDataControl &store) {
  return {store.State(0), store.State(1), store.State(2)};
}

TEST(FrameStore, StartsFreeWithNothingToShow) {
  CFrameDataControl store;
  EXPECT_EQ(States(store), (std::vector{BUF_FREE, BUF_FREE, BUF_FREE}));
  EXPECT_EQ(store.TakeForDisplay(), nullptr);
  EXPECT_EQ(store.HoldForSnapshot(), nullptr);
  EXPECT_FALSE(store.PeekLastDisplayed([](const CFrameData &) { FAIL() << "nothing was shown"; }));
}

TEST(FrameStore, BufferStatesFollowOneFrameThroughTheStore) {
  CFrameDataControl store;
  CFrameData *written = store.TakeForWriting();
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(store.State(0), BUF_WRITING);
  EXPECT_EQ(store.TakeForDisplay(), nullptr) << "a frame being written is not shown";
  written->format.pictureType = PT_RAW8;
  ASSERT_TRUE(written->SetHeader(NumberedHeader(1, 4, 4)));
  store.MarkFilled(true);
  EXPECT_EQ(store.State(0), BUF_FILLED);
  EXPECT_EQ(store.WriteIndex(), 1u);

  EXPECT_EQ(store.TakeForDisplay(), written);
  EXPECT_EQ(store.State(0), BUF_DISPLAYING);
  EXPECT_EQ(store.ReadIndex(), 0u);
  store.ReleaseDisplayed();
  EXPECT_EQ(store.State(0), BUF_DISPLAYED);
  EXPECT_EQ(store.ReadIndex(), 1u);

  EXPECT_EQ(store.HoldForSnapshot(), written);
  EXPECT_EQ(store.State(0), BUF_HELD);
  store.ReleaseHeld();
  EXPECT_EQ(store.State(0), BUF_DISPLAYED);
}

TEST(FrameStore, WriterWaitsForTheViewWhenAllThreeBuffersAreFilled) {
  CFrameDataControl store;
  for (std::uint32_t n = 0; n < 3; ++n) ASSERT_TRUE(Produce(store, n));
  EXPECT_FALSE(Produce(store, 3));
  EXPECT_EQ(States(store), (std::vector{BUF_FILLED, BUF_FILLED, BUF_FILLED}));

  CFrameData *shown = store.TakeForDisplay();
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(Produce(store, 3)) << "the buffer at the write index is being displayed";
  store.ReleaseDisplayed();
  ASSERT_TRUE(Produce(store, 3));
  EXPECT_FALSE(Produce(store, 4)) << "the next buffer still waits for the view";
  EXPECT_EQ(Consume(store), 1);
  EXPECT_EQ(Consume(store), 2);
  EXPECT_EQ(Consume(store), 3);
  EXPECT_EQ(Consume(store), -1);
}

TEST(FrameStore, AHeldSnapshotKeepsTheWriterAwayUntilReleased) {
  CFrameDataControl store;
  ASSERT_TRUE(Produce(store, 0));
  ASSERT_EQ(Consume(store), 0);
  CFrameData *held = store.HoldForSnapshot();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(store.HoldForSnapshot(), nullptr) << "one snapshot at a time";
  ASSERT_TRUE(Produce(store, 1));
  ASSERT_TRUE(Produce(store, 2));
  EXPECT_FALSE(Produce(store, 3)) << "the write index reached the held buffer";
  EXPECT_EQ(held->Header().word9, 0u);
  store.ReleaseHeld();
  ASSERT_TRUE(Produce(store, 3));
  EXPECT_EQ(Consume(store), 1);
}

// The calls that end a state change nothing when their buffer is not in that state, so a stray
// release cannot hand a waiting or half-written frame to the other side.
TEST(FrameStore, ReleasesOutOfTurnChangeNothing) {
  CFrameDataControl store;
  ASSERT_TRUE(Produce(store, 0));
  store.ReleaseDisplayed();  // never taken for display
  store.ReleaseHeld();       // nothing held; heldIndex is 0, the filled buffer
  store.MarkFilled(true);    // nothing being written
  EXPECT_EQ(States(store), (std::vector{BUF_FILLED, BUF_FREE, BUF_FREE}));
  EXPECT_EQ(store.ReadIndex(), 0u);
  EXPECT_EQ(store.WriteIndex(), 1u);
  EXPECT_EQ(Consume(store), 0);
}

// A failed fetch gives its buffer back at the same index, so the view never waits at an empty buffer
// while newer frames sit behind it, and frames still come in capture order.
TEST(FrameStore, AFailedWriteLeavesNoHoleInTheRing) {
  CFrameDataControl store;
  ASSERT_NE(store.TakeForWriting(), nullptr);
  store.MarkFilled(false);
  EXPECT_EQ(store.State(0), BUF_FREE);
  EXPECT_EQ(store.WriteIndex(), 0u);
  ASSERT_TRUE(Produce(store, 1));
  ASSERT_TRUE(Produce(store, 2));
  EXPECT_EQ(Consume(store), 1);
  EXPECT_EQ(Consume(store), 2);
}

TEST(FrameStore, PeekReadsTheNewestShownFrame) {
  CFrameDataControl store;
  ASSERT_TRUE(Produce(store, 10));
  ASSERT_TRUE(Produce(store, 11));
  ASSERT_EQ(Consume(store), 10);
  std::uint32_t seen = 0;
  EXPECT_TRUE(store.PeekLastDisplayed([&](const CFrameData &f) { seen = f.Header().word9; }));
  EXPECT_EQ(seen, 10u);
  ASSERT_EQ(Consume(store), 11);
  EXPECT_TRUE(store.PeekLastDisplayed([&](const CFrameData &f) { seen = f.Header().word9; }));
  EXPECT_EQ(seen, 11u);
  ASSERT_NE(store.TakeForWriting(), nullptr);  // index 2: free
  store.MarkFilled(true);
  ASSERT_NE(store.TakeForWriting(), nullptr);  // index 0: frame 10, shown before, now rewritten
  EXPECT_TRUE(store.PeekLastDisplayed([&](const CFrameData &f) { seen = f.Header().word9; }));
  EXPECT_EQ(seen, 11u) << "the newest shown frame is the one before the read index";
}

// A capture thread that produces as fast as it can, a view that converts every frame, and a readout
// and snapshots beside it: the view sees every frame once, in capture order, and no side ever sees a
// frame that another side is changing. Frame sizes change on the way, so buffers are reallocated.
TEST(FrameStoreThreads, FastWriterSlowViewKeepsRingOrderAndWholeFrames) {
  constexpr std::uint32_t kFrames = 600;
  CFrameDataControl store;
  std::atomic<bool> done{false};
  const auto sizeOf = [](std::uint32_t n) { return (n / 50) % 2 == 0 ? 64u : 96u; };
  const auto whole = [](const CFrameData &f) {
    const std::uint8_t expected = static_cast<std::uint8_t>(f.Header().word9);
    for (std::uint32_t i = 0; i < f.FrameBytes(); ++i)
      if (f.Pixels()[i] != expected) return false;
    return true;
  };

  std::thread writer([&] {
    std::uint32_t n = 0;
    while (n < kFrames) {
      if (Produce(store, n, sizeOf(n), 48)) {
        ++n;
      } else {
        std::this_thread::yield();
      }
    }
  });

  std::atomic<int> peeks{0}, brokenPeeks{0};
  std::thread readout([&] {
    while (!done.load()) {
      store.PeekLastDisplayed([&](const CFrameData &f) {
        ++peeks;
        if (!whole(f)) ++brokenPeeks;
        (void)f.GetPixelYuv(5, 5);
      });
      // Readouts come with mouse moves, far less often than frames.
      for (int i = 0; i < 20; ++i) std::this_thread::yield();
    }
  });

  std::vector<std::uint8_t> dib(3 * 96 * 48);
  std::uint32_t expected = 0, snapshots = 0;
  while (expected < kFrames) {
    CFrameData *frame = store.TakeForDisplay();
    if (frame == nullptr) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(frame->Header().word9, expected) << "frames out of order or lost";
    ASSERT_TRUE(whole(*frame)) << "frame " << expected << " changed while displayed";
    ASSERT_EQ(frame->Width(), sizeOf(expected));
    ASSERT_TRUE(frame->ConvertToDib(dib, false, false));
    store.ReleaseDisplayed();
    if (expected % 7 == 0) {
      if (CFrameData *held = store.HoldForSnapshot()) {
        ++snapshots;
        EXPECT_EQ(held->Header().word9, expected);
        EXPECT_TRUE(whole(*held));
        std::this_thread::yield();
        EXPECT_TRUE(whole(*held)) << "a held frame was rewritten";
        store.ReleaseHeld();
      }
    }
    ++expected;
  }
  // The last frame stays shown: let the readout see it at least once before it ends.
  while (peeks.load() == 0) std::this_thread::yield();
  done = true;
  writer.join();
  readout.join();
  EXPECT_GT(snapshots, 0u);
  EXPECT_EQ(brokenPeeks.load(), 0) << "of " << peeks.load() << " readouts";
}

}  // namespace
