// Tests of the board's monitoring and recording registers and the blocks they send, on a test clock.
#include "simframes/capture_producer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

namespace zorsim {
namespace {

using namespace std::chrono_literals;
using TimePoint = CaptureProducer::TimePoint;

// Header words are big-endian; the block must hold at least 4 * (i + 1) bytes.
std::uint32_t Word(const Transfer &block, std::size_t i) {
  return std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
         std::uint32_t{block[4 * i + 2]} << 8 | block[4 * i + 3];
}

// Drives the producer with no threads and no sleeping. A test changes settings, calls Make, writes
// registers and then moves now by hand; what should have happened up to that time shows in the
// next register read or pull.
class Producer : public ::testing::Test {
protected:
  Producer() {
    settings.width = 64;
    settings.height = 16;
    settings.frameRate = 100;  // 10 ms per frame
    settings.pictureType = PictureType::kUyvy;
    settings.recordSlotBytes = 4096;
    settings.recordBytesPerSecond = 40960;  // one slot per 100 ms
  }

  // The two callbacks look at now and board when they are called, so a test can change either
  // after this. All register traffic goes through the block of the first region, with full
  // addresses. A second call replaces both the producer and the block, which is how a test
  // switches to other settings.
  void Make() {
    producer = std::make_unique<CaptureProducer>(
        settings, [this] { return now; }, [this](std::uint32_t a) { return board[a]; });
    block = producer->Regions().front().block;
  }
  void W(std::uint32_t a, std::uint32_t v) { block->Write(a, v); }
  std::uint32_t R(std::uint32_t a) { return block->Read(a); }
  DataSource::Pull Next() { return producer->Next(now); }

  // The writes of the library's monitoring start, window in register units.
  void MonStart(std::uint32_t slots, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    // The window is set before the last write starts the camera, and the frame periods count from
    // that last write. Register units depend on the bus: clocks on the parallel bus, pixel pairs
    // on MIPI.
    W(0xB0000010, x);
    W(0xB0000014, y);
    W(0xB0000018, w);
    W(0xB000001C, h);
    W(0x08000024, 0);
    W(0x70000204, slots << 24);
    // For 2 slots this is (4 << 7) | 1 = 0x201.
    W(0x70000214, (((slots & ~1u) + 2) << 7) | (slots >> 1));
    W(0xA0000000, 1);
    W(0x60000000, 0x110001);
    W(0xB0000000, 1);
  }
  // The library's first recording start (4 slots of 0x3FFFDFC bytes), with 2-byte samples.
  void RecStart(std::uint32_t sampleCode = 2) {
    // 1 selects recording where the monitoring start writes 0; without it the DMA start at the end
    // has no effect.
    W(0x08000024, 1);
    W(0x70000204, 0x4000000);
    W(0x70000214, 0x403);
    W(0xA0000040, 0);
    W(0xA0000044, 0x40);
    W(0xA0000048, 4);
    W(0xA0000000, 1);
    W(0x58000000, 0x8000);
    W(0x58000004, 1);
    W(0x58000008, 0x40);
    W(0x58000010, sampleCode);
    // The two halves make up the slot size: 0x3FF << 16 | 0xFDFC = 0x3FFFDFC. The blocks sent are
    // still the size of settings.recordSlotBytes, 4096 here.
    W(0x58000018, 0xFDFC);
    W(0x5800001C, 0x3FF);
    W(0x58000000, 1);
  }
  // Frame numbers (header word 1) of the frames the data pipe hands out now, up to a no-frame
  // block or nothing.
  std::vector<std::uint32_t> DrainFrames() {
    std::vector<std::uint32_t> frames;
    // Time stands still in this loop, so it ends once the ring is empty. The block that ends it is
    // consumed too: a no-frame block met here is not handed out again.
    for (DataSource::Pull p = Next(); p.transfer && Word(*p.transfer, 0) == 1; p = Next()) {
      frames.push_back(Word(*p.transfer, 1));
    }
    return frames;
  }

  CaptureSettings settings;
  TimePoint start{std::chrono::seconds(1000)};
  TimePoint now = start;
  std::map<std::uint32_t, std::uint32_t> board;
  std::unique_ptr<CaptureProducer> producer;
  std::shared_ptr<RegisterBlock> block;
};

TEST_F(Producer, FramesArriveOncePerPeriodAndTheRingKeepsTheNewest) {
  Make();
  EXPECT_FALSE(Next().transfer) << "no monitoring yet";
  MonStart(4, 0, 0, 128, 16);  // 8-bit bus: the library doubles x and width of 2-byte pixels
  DataSource::Pull p = Next();
  EXPECT_FALSE(p.transfer) << "the first frame takes one period";
  // Without data, retryAt tells a waiting read when to ask again, so the test can check the
  // schedule without waiting for it.
  EXPECT_EQ(p.retryAt, start + 10ms);

  now = start + 10ms;
  p = Next();
  ASSERT_TRUE(p.transfer);
  const Transfer &frame = *p.transfer;
  ASSERT_EQ(frame.size(), 512u + 64 * 16 * 2);
  EXPECT_EQ(Word(frame, 0), 1u);
  EXPECT_EQ(Word(frame, 1), 0u) << "frame number";
  EXPECT_EQ(Word(frame, 2), 128u) << "camera width in bus clocks";
  EXPECT_EQ(Word(frame, 6), 128u);
  EXPECT_EQ(Word(frame, 7), 16u);
  EXPECT_EQ(Word(frame, 8), 10000u) << "period in microseconds";
  p = Next();
  EXPECT_FALSE(p.transfer) << "each frame is sent once";
  EXPECT_EQ(p.retryAt, start + 20ms);

  now = start + 105ms;  // frames 1 to 10 have arrived; four slots keep 6 to 9... and 10 overwrote 6
  // Frame n arrives at (n + 1) * 10 ms. Frame 9 came at 100 ms and is the newest at 105 ms, so the
  // four slots hold 6 to 9; frames 1 to 5 were overwritten unread.
  EXPECT_EQ(DrainFrames(), (std::vector<std::uint32_t>{6, 7, 8, 9}));
}

TEST_F(Producer, FramesGoToTheSlotsOfTheRingInTurn) {
  Make();
  MonStart(2, 0, 0, 128, 16);
  std::vector<std::uint32_t> slots;
  for (int i = 1; i <= 5; ++i) {
    now = start + 10ms * i;
    DataSource::Pull p = Next();
    ASSERT_TRUE(p.transfer);
    // Word 9 is the ring slot. Frame n sits in slot n % 2, and reading once per period means none
    // is overwritten here.
    slots.push_back(Word(*p.transfer, 9));
  }
  EXPECT_EQ(slots, (std::vector<std::uint32_t>{0, 1, 0, 1, 0}));
}

TEST_F(Producer, WithSlowDataAReadWaitsOneFramePeriodThenGetsTheNoFrameBlock) {
  Make();
  // Slowed four times, a frame takes 40 ms, while the wait for the no-frame block keeps to the
  // nominal 10 ms.
  producer->SetSlowData(4);
  MonStart(4, 0, 0, 128, 16);
  DataSource::Pull p = Next();
  EXPECT_EQ(p.retryAt, start + 10ms) << "a waiting read asks again after one nominal period";
  now = start + 10ms;
  p = Next();
  ASSERT_TRUE(p.transfer);
  EXPECT_EQ(p.transfer->size(), 512u) << "the no-frame block";
  EXPECT_EQ(Word(*p.transfer, 0), 0u);
  p = Next();
  EXPECT_FALSE(p.transfer) << "one no-frame block per period";
  EXPECT_EQ(p.retryAt, start + 20ms);
  now = start + 40ms;
  EXPECT_EQ(DrainFrames(), (std::vector<std::uint32_t>{0}));

  // The normal pace returns from the current time on: frame 0 came at 40 ms, so frame 1 follows at
  // 50 ms and not at 80 ms.
  producer->ClearFaults();
  now = start + 50ms;
  EXPECT_EQ(DrainFrames(), (std::vector<std::uint32_t>{1}));
}

TEST_F(Producer, AfterTheWindowStopsTheRingDrainsThenNoFrameBlocksUntilTheStreamIsOff) {
  Make();
  MonStart(4, 0, 0, 128, 16);
  // By 35 ms frames 0, 1 and 2 have arrived. Stopping now means that frame 3, due at 40 ms, never
  // comes, however far the clock moves on.
  now = start + 35ms;
  W(0xB0000000, 0);
  now = start + 500ms;
  EXPECT_EQ(R(0x60000000) & 0x100, 0x100u) << "frames wait in the ring";
  EXPECT_EQ(DrainFrames(), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(R(0x60000000) & 0x100, 0u);
  // The clock does not move between these pulls. With the camera stopped there is no frame to wait
  // for, so the limit of one no-frame block per period does not apply.
  for (int i = 0; i < 2; ++i) {
    DataSource::Pull p = Next();
    ASSERT_TRUE(p.transfer) << "no waiting once the camera stopped";
    EXPECT_EQ(p.transfer->size(), 512u);
    EXPECT_EQ(Word(*p.transfer, 0), 0u);
  }
  // The library's poll that found no frame switches frame memory and stream off.
  W(0xA0000000, 0);
  W(0x60000000, 0x110000);
  DataSource::Pull p = Next();
  EXPECT_FALSE(p.transfer);
  // The largest time point means there is nothing to wait for: time alone brings no more data,
  // only a register write can.
  EXPECT_EQ(p.retryAt, TimePoint::max());
}

TEST_F(Producer, NothingIsSentWhileTheStreamIsOff) {
  Make();
  MonStart(4, 0, 0, 128, 16);
  // Only sending stops; the camera keeps filling the ring. Ten frames arrive in 100 ms and the
  // four newest are still there when the stream is switched on again.
  W(0x60000000, 0x110000);
  now = start + 100ms;
  EXPECT_FALSE(Next().transfer);
  W(0x60000000, 0x110001);
  EXPECT_EQ(DrainFrames().size(), 4u);
}

TEST_F(Producer, TheCameraWidthRegisterCountsInTheUnitsOfTheProgrammedBus) {
  Make();
  EXPECT_EQ(R(0x10000040), 128u) << "8-bit bus: two clocks per UYVY pixel";
  W(0xB0000040, 0x123001);  // the library's 16-bit timing
  EXPECT_EQ(R(0x10000040), 64u);
  W(0xB0000040, 0x121000);  // 8-bit timing
  EXPECT_EQ(R(0x10000040), 128u);
  W(0x10000040, 7);
  EXPECT_EQ(R(0x10000040), 128u) << "measured, not writable";

  settings.bus = CameraBus::kMipi;
  settings.mipiDataType = mipi::kRaw8;
  // The producer is built anew from the changed settings. 64 pixels at four per word give 16.
  Make();
  EXPECT_EQ(R(0x10000040), 16u) << "four RAW8 pixels per receiver word";
}

TEST_F(Producer, MipiFramesCarryTheReceiverRegistersAndCountWords) {
  settings.bus = CameraBus::kMipi;
  settings.mipiDataType = mipi::kRaw10;
  // These receiver registers belong to the rest of the board; the producer fetches them through
  // the callback that Make passes in.
  board = {{0x10000064, 0x1F3},
           {0x1000006C, 0x10040},
           {0x10000070, 0x800000},
           {0x10000074, 0x77},
           {0x1000007C, 0x5}};
  Make();
  MonStart(2, 8, 2, 16, 8);  // pixel pairs: x 16, width 32
  now = start + 10ms;
  DataSource::Pull p = Next();
  ASSERT_TRUE(p.transfer);
  // 16 pairs are 32 pixels, times 8 lines and 2 bytes per RAW10 pixel.
  EXPECT_EQ(p.transfer->size(), 512u + 32 * 8 * 2);
  // RAW10 counts two pixels per word, so the camera's 64 pixels become 32, and the window's 32
  // pixels become 16 in word 6.
  EXPECT_EQ(Word(*p.transfer, 2), 32u) << "camera width in receiver words";
  EXPECT_EQ(Word(*p.transfer, 4), 16u) << "window width as written";
  EXPECT_EQ(Word(*p.transfer, 6), 16u);
  EXPECT_EQ(Word(*p.transfer, 7), 8u);
  const std::uint32_t mipiWords[] = {0x1F3, 0x10040, 0x800000, 0x77, 0x5};
  // Words 34 to 38 hold the five registers in ascending address order.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Word(*p.transfer, 34 + i), mipiWords[i]);
}

TEST_F(Producer, ARecordingFillsItsSlotsAtTheDataRateAndIsSentSlotBySlot) {
  Make();
  RecStart();
  EXPECT_EQ(R(0x70000204), 0x04000000u);
  // Bit 0 is the start bit as written; 0x10 is set while slots are still filling and clears by
  // itself when the last one is full.
  EXPECT_EQ(R(0x58000000), 0x11u) << "started and busy";
  DataSource::Pull p = Next();
  EXPECT_FALSE(p.transfer) << "stream control is off";
  W(0x60000000, 0x110001);
  p = Next();
  EXPECT_FALSE(p.transfer) << "nothing before the slots are full";
  // Four slots of 100 ms each. The read is told to come back when the whole recording is done, not
  // after the first slot.
  EXPECT_EQ(p.retryAt, start + 400ms) << "a waiting read asks again when they are";
  W(0x60000000, 0x110000);

  now = start + 250ms;
  // At 250 ms the third slot is half full, and a partly filled slot does not count.
  EXPECT_EQ(R(0x70000204), 0x04020000u) << "two slots filled";
  now = start + 400ms;
  EXPECT_EQ(R(0x70000204), 0x04040000u) << "finished: filled equals the count";
  EXPECT_EQ(R(0x58000000), 0x1u) << "no longer busy";

  // The library's poll: DMA stop, stream on, one read per slot.
  W(0x58000000, 0);
  W(0x60000000, 0x110001);
  EXPECT_EQ(R(0x60000000), 0x110101u) << "data pending";
  for (std::uint32_t slot = 0; slot < 4; ++slot) {
    p = Next();
    ASSERT_TRUE(p.transfer) << "slot " << slot;
    ASSERT_EQ(p.transfer->size(), 512u + 4096u);
    EXPECT_EQ(Word(*p.transfer, 0), 1u);
    EXPECT_EQ(Word(*p.transfer, 1), slot);
    EXPECT_EQ(Word(*p.transfer, 4), 1u << 8) << "2-byte samples";
    EXPECT_EQ(Word(*p.transfer, 16), 4096u);
    EXPECT_EQ(Word(*p.transfer, 33), 100000u * (slot + 1)) << "filled after (slot + 1) * 100 ms";
  }
  EXPECT_FALSE(Next().transfer);
  EXPECT_EQ(R(0x60000000), 0x110001u);
}

TEST_F(Producer, ABadBlockFaultSendsAnInvalidHeaderAheadOfItsSlot) {
  Make();
  producer->InjectBadBlock(2);
  RecStart();
  now = start + 1s;
  W(0x60000000, 0x110001);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> headers;  // word 0, word 1
  for (DataSource::Pull p = Next(); p.transfer; p = Next())
    headers.emplace_back(Word(*p.transfer, 0), Word(*p.transfer, 1));
  // The invalid block carries the number of the slot it precedes, and slot 2 itself follows
  // intact, so a reader that skips the bad header loses nothing.
  EXPECT_EQ(headers, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                         {1, 0}, {1, 1}, {0xFFFFFFFF, 2}, {1, 2}, {1, 3}}));
}

TEST_F(Producer, SlowDataFillsSlotsMoreSlowly) {
  Make();
  producer->SetSlowData(4);
  RecStart();
  now = start + 400ms;
  // Slowed four times, a slot takes 400 ms, so just one is full. After the fault is cleared the
  // other three take 100 ms each and are done at 700 ms.
  EXPECT_EQ(R(0x70000204), 0x04010000u);
  producer->ClearFaults();
  now = start + 700ms;
  EXPECT_EQ(R(0x70000204), 0x04040000u);
}

TEST_F(Producer, AStoppedRecordingSendsTheSlotsItFilledAndAResetDropsThem) {
  Make();
  RecStart(4);
  now = start + 150ms;
  // At 150 ms one slot is full and the second half full. The stop ends filling for good, and the
  // half slot is neither counted nor sent.
  W(0x58000000, 0);  // stopped with one slot filled
  now = start + 1s;
  EXPECT_EQ(R(0x70000204), 0x04010000u);
  EXPECT_EQ(R(0x58000000) & 0x10, 0u);
  W(0x60000000, 0x110001);
  DataSource::Pull p = Next();
  ASSERT_TRUE(p.transfer);
  EXPECT_EQ(Word(*p.transfer, 17), 4u) << "4-byte samples";
  EXPECT_FALSE(Next().transfer);

  RecStart();
  now += 150ms;
  // Writing 0x8000 is a reset, unlike the 0 above: the slot already filled is dropped, the filled
  // count returns to 0 and nothing is pending, although the stream is still on.
  W(0x58000000, 0x8000);
  EXPECT_EQ(R(0x70000204), 0x04000000u);
  EXPECT_EQ(R(0x60000000) & 0x100, 0u);
  EXPECT_FALSE(Next().transfer);
}

TEST_F(Producer, NoRecordingStartsWithoutRecordingSelectedOrWithoutSlots) {
  Make();
  // First case: slots and DMA are set up, but monitoring is selected. The second case below
  // selects recording and sets the slot count to 0. In both, 10 s would be ample time for slots to
  // fill.
  W(0x08000024, 0);
  W(0x70000204, 4u << 24);
  W(0x58000018, 0x1000);
  W(0x58000004, 1);
  W(0x58000000, 1);
  now = start + 10s;
  EXPECT_EQ(R(0x70000204), 0x04000000u);
  W(0x58000000, 0x8000);
  W(0x08000024, 1);
  W(0x70000204, 0);
  W(0x58000000, 1);
  now += 10s;
  EXPECT_EQ(R(0x58000000) & 0x10, 0u);
  W(0x60000000, 0x110001);
  EXPECT_FALSE(Next().transfer);
}

TEST(ProducerRegisters, TimingValuesTellTheBusAndChannelMapsTellTheChannel) {
  EXPECT_EQ(BusBitsFromTiming(0x121000), 8u);
  EXPECT_EQ(BusBitsFromTiming(0x3F688), 8u);
  EXPECT_EQ(BusBitsFromTiming(0x1270C8), 16u);
  EXPECT_EQ(BusBitsFromTiming(0x123001), 16u);
  EXPECT_EQ(BusBitsFromTiming(0x127081), 16u);
  EXPECT_EQ(BusBitsFromTiming(0x3F053), 16u);
  // A value that tells no bus gives 0, which is no valid width, so a caller can tell it apart.
  EXPECT_EQ(BusBitsFromTiming(0), 0u);
  // The channel is the place of the digit 0 among the four hex digits from bit 8 upwards: in
  // 0x320100 the digits from there are 1, 0, 2, 3, so it is channel 1. The lower 8 bits do not
  // matter, as the extra 0x40 shows, and an all-zero map gives channel 0.
  EXPECT_EQ(VirtualChannelFromMap(0x321000), 0u);
  EXPECT_EQ(VirtualChannelFromMap(0x320100), 1u);
  EXPECT_EQ(VirtualChannelFromMap(0x302100 | 0x40), 2u);
  EXPECT_EQ(VirtualChannelFromMap(0x032100), 3u);
  EXPECT_EQ(VirtualChannelFromMap(0), 0u);
}

}  // namespace
}  // namespace zorsim
