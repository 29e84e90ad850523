// Frames and recordings of a simulated board read through the USB port, as the board library
// programs and reads them, with the board's journal and faults.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/usb_port.h"
#include "zorsim/bridge.h"
#include "zorsim/inprocess.h"

namespace zorsim {
namespace {

using namespace std::chrono_literals;

// Block headers are big-endian, whatever the host. The index is not checked, so callers make sure
// of the block's size first.
std::uint32_t Word(const std::vector<std::uint8_t> &block, std::size_t i) {
  return std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
         std::uint32_t{block[4 * i + 2]} << 8 | block[4 * i + 3];
}

// A board of the given profile behind the port, with the library's pipe use.
class BoardFrames : public ::testing::Test {
protected:
  // Sets a small, fast board up and opens it as the library would: by interface class, then by
  // device path. It must run before any other helper, since they all use the device and the pipe
  // numbers found here.
  void Open(BoardProfile profile) {
    profile.width = 64;
    profile.height = 16;
    profile.frameRate = 200;  // 5 ms per frame
    profile.recordSlotBytes = 16384;
    profile.recordBytesPerSecond = 16384 * 200.0;  // a slot per 5 ms
    sim = std::make_shared<InProcessBackend>();
    board = sim->Add(profile);
    scope = std::make_unique<plat::usb::BackendScope>(std::vector<std::shared_ptr<plat::usb::Backend>>{sim});
    const bool first = profile.interfaceClass == 1;
    plat::usb::DeviceInterface member;
    ASSERT_EQ(plat::usb::GetInterface(
                  first ? plat::usb::kFirstInterfaceClass : plat::usb::kSecondInterfaceClass, 0, &member),
              plat::kErrorSuccess);
    ASSERT_EQ(plat::usb::OpenDevice(member.devicePath, &device), plat::kErrorSuccess);
    std::vector<plat::usb::PipeInfo> pipes;
    ASSERT_EQ(plat::usb::GetPipes(*device, &pipes), plat::kErrorSuccess);
    // Pipes are picked by endpoint address, not by position. On a first-class board 0x81 matches
    // both the reply and the data test, so replyPipe and dataPipe become the same number; on a
    // second-class board the data has 0x82 to itself.
    for (std::uint32_t i = 0; i < pipes.size(); ++i) {
      if (pipes[i].endpoint == 0x01) commandPipe = i;
      if (pipes[i].endpoint == 0x81) replyPipe = i;
      if (pipes[i].endpoint == (first ? 0x81 : 0x82)) dataPipe = i;
    }
  }

  void W(std::uint32_t address, std::uint32_t value) {
    // Each command takes a fresh tag from the counter that R also uses, so no two commands of a
    // test share one.
    const std::vector<std::uint8_t> bytes =
        EncodeBridgeWrite(address, ++tag, std::vector<std::uint32_t>{value});
    std::uint32_t sent = 0;
    ASSERT_EQ(plat::usb::BulkWrite(*device, commandPipe, bytes.data(),
                                   static_cast<std::uint32_t>(bytes.size()), &sent, 1000ms),
              plat::kErrorSuccess);
  }
  // EXPECT is used here because the ASSERT macros of GoogleTest return without a value and so do
  // not compile in a function that returns one.
  std::uint32_t R(std::uint32_t address) {
    const std::vector<std::uint8_t> bytes = EncodeBridgeRead(address, ++tag, 1);
    std::uint32_t n = 0;
    EXPECT_EQ(plat::usb::BulkWrite(*device, commandPipe, bytes.data(), 20, &n, 1000ms), plat::kErrorSuccess);
    // The value is the last 4 of the 24 reply bytes, after a 20-byte header, and is copied in host
    // byte order, unlike the big-endian words of a data block. The buffer starts zeroed, so a
    // failed read yields 0.
    std::uint8_t reply[24] = {};
    EXPECT_EQ(plat::usb::BulkRead(*device, replyPipe, reply, sizeof reply, &n, 1000ms), plat::kErrorSuccess);
    std::uint32_t value = 0;
    std::memcpy(&value, reply + 20, 4);
    return value;
  }
  // One data-pipe read of up to 1 MiB; empty on a time-out.
  std::vector<std::uint8_t> ReadBlock(plat::usb::Milliseconds timeout = 1000ms) {
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint32_t got = 0;
    last = plat::usb::BulkRead(*device, dataPipe, buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                               &got, timeout);
    // Any error, not just a time-out, gives an empty block; the code stays in last for tests that
    // need to know which error it was.
    buffer.resize(last == plat::kErrorSuccess ? got : 0);
    return buffer;
  }

  void MonStart(std::uint32_t slots) {
    // The slot count goes into the top byte of 0x70000204, and 0x70000214 is derived from it: 4
    // slots give (6 << 7) | 2 = 0x302. The window registers are not written here, and the tests
    // then expect the whole 64 x 16 picture. The camera window is started last, once ring and
    // stream are ready.
    W(0x08000024, 0);
    W(0x70000204, slots << 24);
    W(0x70000214, (((slots & ~1u) + 2) << 7) | (slots >> 1));
    W(0xA0000000, 1);
    W(0x60000000, 0x110001);
    W(0xB0000000, 1);
  }
  void RecStart() {
    // The writes go out in list order: recording is selected, four slots are set (4 in the top
    // byte), the DMA is reset with 0x8000, and its start comes last. The size the blocks really
    // have is the profile's recordSlotBytes, 16384.
    for (auto [a, v] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x08000024, 1},
                                                                            {0x70000204, 0x4000000},
                                                                            {0x70000214, 0x403},
                                                                            {0xA0000000, 1},
                                                                            {0x58000000, 0x8000},
                                                                            {0x58000004, 1},
                                                                            {0x58000008, 0x40},
                                                                            {0x58000010, 2},
                                                                            {0x58000018, 0xFDFC},
                                                                            {0x5800001C, 0x3FF},
                                                                            {0x58000000, 1}})
      W(a, v);
  }
  // The library's recording poll: wait for the slots, then one read per block.
  std::vector<std::vector<std::uint8_t>> Download(std::size_t reads) {
    // The top byte is the slot count and the next one the slots filled, so 0x04040000 means
    // finished. 200 rounds of 2 ms allow at least 400 ms, where four slots of 5 ms need about 20
    // ms.
    for (int i = 0; i < 200; ++i) {
      const std::uint32_t slots = R(0x70000204);
      if ((slots >> 24) == ((slots >> 16) & 0xFF)) break;
      std::this_thread::sleep_for(2ms);
    }
    // The stream is on just for the block reads, between these writes. On a first-class board
    // register replies and blocks arrive on the same pipe, so R is called only before and after.
    W(0x58000000, 0);
    W(0x60000000, 0x110001);
    std::vector<std::vector<std::uint8_t>> blocks;
    for (std::size_t i = 0; i < reads; ++i) blocks.push_back(ReadBlock());
    W(0x60000000, 0x110000);
    return blocks;
  }

  // Members are destroyed in reverse order: the device closes first, then the scope ends, and the
  // backend and its board go last. Keep this order when adding members.
  std::shared_ptr<InProcessBackend> sim;
  std::shared_ptr<Board> board;
  std::unique_ptr<plat::usb::BackendScope> scope;
  std::unique_ptr<plat::usb::Device> device;
  std::uint32_t commandPipe = 0, replyPipe = 0, dataPipe = 0, tag = 0;
  plat::ErrorCode last = plat::kErrorSuccess;
};

TEST_F(BoardFrames, MonitoringSendsFramesUntilTheWindowStopsThenTheNoFrameBlock) {
  Open(*FindProfile("parallel2"));
  // The receiver counts bus clocks: one per pixel on the 16-bit bus, two on the 8-bit bus.
  EXPECT_EQ(R(0x10000040), 64u);
  W(0xB0000040, 0x121000);  // the library's timing for the 8-bit bus
  EXPECT_EQ(R(0x10000040), 128u);
  MonStart(4);
  std::uint32_t previous = 0;
  for (int i = 0; i < 5; ++i) {
    const std::vector<std::uint8_t> frame = ReadBlock();
    ASSERT_EQ(frame.size(), 512u + 64 * 16 * 2) << "read " << i;
    ASSERT_EQ(Word(frame, 0), 1u);
    if (i > 0) {
      // Numbers must rise but may skip, because the ring overwrites old frames when the reader
      // falls behind.
      EXPECT_GT(Word(frame, 1), previous);
    }
    previous = Word(frame, 1);
  }
  W(0xB0000000, 0);
  std::vector<std::uint8_t> block;
  // The ring has four slots, so at most a few frames are left once the window has stopped; ten
  // reads are enough to reach the header-only block of 512 bytes.
  for (int i = 0; i < 10 && (block = ReadBlock()).size() != 512; ++i) {
  }
  ASSERT_EQ(block.size(), 512u) << "the ring drains, then the no-frame block";
  EXPECT_EQ(Word(block, 0), 0u);
  W(0xA0000000, 0);
  W(0x60000000, 0x110000);
  // 30 ms is six frame periods, long enough for a frame or a no-frame block to show up if the
  // stream were still on.
  EXPECT_TRUE(ReadBlock(30ms).empty());
  EXPECT_EQ(last, plat::kErrorSemTimeout) << "nothing is sent with the stream off";

  // The journal holds the monitoring registers like any other.
  int windowWrites = 0;
  for (const JournalEntry &e : board->Journal())
    if (e.kind == JournalEntry::Kind::kWrite && e.address == 0xB0000000 && !e.unknown) ++windowWrites;
  // One write is the start in MonStart, the other the stop above.
  EXPECT_EQ(windowWrites, 2);
}

TEST_F(BoardFrames, ARecordingIsDownloadedSlotBySlotOnTheSharedPipe) {
  Open(*FindProfile("parallel"));  // first class: data and replies share endpoint 0x81
  RecStart();
  const auto blocks = Download(4);
  for (std::uint32_t slot = 0; slot < 4; ++slot) {
    ASSERT_EQ(blocks[slot].size(), 512u + 16384u) << "slot " << slot;
    EXPECT_EQ(Word(blocks[slot], 0), 1u);
    EXPECT_EQ(Word(blocks[slot], 1), slot);
  }
  // Bit 0x100 of the stream register tells that data is pending.
  EXPECT_EQ(R(0x60000000) & 0x100, 0u) << "nothing left to send";
}

TEST_F(BoardFrames, FaultsSlowTheDataAndSendABlockTheLibraryMustSkip) {
  Open(*FindProfile("mipi2"));
  // The fault puts an extra block with an invalid header ahead of slot 1, so four slots take five
  // reads.
  board->Inject(*ParseFault("bad-block:1"));
  RecStart();
  const auto blocks = Download(5);
  std::vector<std::uint32_t> words;
  // A read that timed out left an empty block. It is entered as 0, so the comparison below fails
  // instead of Word reading past the end.
  for (const auto &b : blocks) words.push_back(b.size() > 8 ? Word(b, 0) : 0);
  EXPECT_EQ(words, (std::vector<std::uint32_t>{1, 0xFFFFFFFF, 1, 1, 1}));

  // At 200 frames per second a frame slowed 1000 times takes 5 s, against a nominal period of 5
  // ms, so even a busy test machine cannot confuse the two.
  constexpr unsigned kSlower = 1000;
  board->Inject(*ParseFault("slow-data:" + std::to_string(kSlower)));
  MonStart(2);
  // The no-frame block (the header alone) comes after one frame period without a frame, long before
  // the slowed frame would: the read waits as long as that frame takes, and what it gets tells
  // which came first.
  const auto slowedFrame = std::chrono::duration_cast<plat::usb::Milliseconds>(
      std::chrono::duration<double>(kSlower / board->Profile().frameRate));
  const std::vector<std::uint8_t> block = ReadBlock(slowedFrame);
  EXPECT_EQ(block.size(), 512u) << "no frame within a frame period";
  board->Inject(*ParseFault("clear"));
  W(0xB0000000, 0);
}

TEST_F(BoardFrames, APowerCycleStopsMonitoring) {
  Open(*FindProfile("parallel2"));
  MonStart(2);
  // A frame has to arrive first; otherwise the zero registers below would not show that the power
  // cycle cleared anything.
  ASSERT_EQ(ReadBlock().size(), 512u + 64 * 16 * 2);
  board->Unplug();
  board->Replug();
  EXPECT_EQ(board->Peek(0xB0000000), 0u);
  EXPECT_EQ(board->Peek(0x60000000), 0u);
}

}  // namespace
}  // namespace zorsim
