// RecFrameBlockHeader decoding, the two-bank walk and its conversion into a frame file.
#include "formats/rec_frame_block.h"

#include <gtest/gtest.h>

#include <cstring>

#include "formats/byte_order.h"
#include "formats/recording_data.h"
#include "test_support.h"

namespace {

// Checks the 64-byte block header of a board recording and the walk over frames that are stored
// alternately in two banks. The fixture holds a buffer reaching past the 64 MiB start of bank 1
// and appends blocks to either bank through a cursor of its own. TwoBankFrameWalker then takes
// blocks from bank 0 and bank 1 in turn until the last-frame bit, the recorded length or a bad
// block ends the walk. The last test sends the same layout through CRecordingData and compares the
// resulting frame file.
TEST(RecFrameBlockHeader, WordsAreBigEndian) {
  std::array<std::uint8_t, 64> bytes{};
  // The first word, 0x80000102, carries the last-frame bit at the top and the frame number 0x102
  // below it.
  const std::uint8_t head[16] = {0x80, 0, 0x01, 0x02, 0, 0, 0x07, 0x80, 0, 0, 0x04, 0x38, 0, 0x3F, 0x48, 0};
  std::memcpy(bytes.data(), head, sizeof head);
  const auto h = RecFrameBlockHeader::Decode(bytes);
  EXPECT_TRUE(h.IsLast());
  EXPECT_EQ(h.FrameNumber(), 0x102u);
  EXPECT_EQ(h.width, 1920u);
  EXPECT_EQ(h.height, 1080u);
  EXPECT_EQ(h.dataBytes, 0x3F4800u);
  EXPECT_EQ(h.Encode(), bytes);
}

TEST(RecFrameBlockHeader, ParseStaysInsideTheBuffer) {
  std::vector<std::uint8_t> buffer(100);
  // The data length is the fourth word, 12 bytes into the header that starts at 36.
  formats::StoreBe32(buffer.data() + 36 + 12, 16);
  std::uint64_t offset = 36;
  std::uint32_t word = 0, w = 0, h = 0, n = 0;
  ASSERT_TRUE(ParseRecFrameBlockHeader(buffer, offset, word, w, h, n));
  // 36 + 64 is exactly the buffer's end. The offset moves past the header alone, and the 16
  // announced data bytes need not be present for this call.
  EXPECT_EQ(offset, 100u);
  EXPECT_EQ(n, 16u);
  offset = 37;
  EXPECT_FALSE(ParseRecFrameBlockHeader(buffer, offset, word, w, h, n));
  // A failed parse leaves the offset as it was, here at 37, where the header would end at 101.
  EXPECT_EQ(offset, 37u);
  // This offset plus 64 wraps round to 53, which a check by plain addition would take as inside
  // the buffer.
  offset = ~std::uint64_t{0} - 10;
  EXPECT_FALSE(ParseRecFrameBlockHeader(buffer, offset, word, w, h, n));
}

// A downloaded two-bank recording: bank 1 starts at 64 MiB, so the buffer is that large.
class TwoBankRecording : public ::testing::Test {
protected:
  static constexpr std::uint64_t kBank1 = TwoBankFrameWalker::kBank1Offset;

  void SetUp() override { buffer_.assign(kBank1 + 4096, 0); }

  // Appends a block with `dataBytes` bytes counting from `first` to a bank.
  void Block(int bank, std::uint32_t word0, std::uint32_t dataBytes, std::uint8_t first = 0) {
    // The reference moves the bank's own cursor, so the next block of this bank follows directly
    // behind this one.
    std::uint64_t &at = cursor_[bank];
    RecFrameBlockHeader h{word0, 4, 2, dataBytes};
    h.Encode(std::span(buffer_).subspan(at).first<64>());
    for (std::uint32_t i = 0; i < dataBytes; ++i) buffer_[at + 64 + i] = static_cast<std::uint8_t>(first + i);
    at += 64 + dataBytes;
  }

  std::vector<std::uint32_t> FrameNumbers(std::uint64_t recordedBytes, bool *bad = nullptr) const {
    TwoBankFrameWalker walker(buffer_, recordedBytes);
    std::vector<std::uint32_t> numbers;
    while (auto frame = walker.Next()) numbers.push_back(frame->block.FrameNumber());
    // Asked after the loop, because the reason for the end is known once Next has returned
    // nothing.
    if (bad) *bad = walker.StoppedAtBadBlock();
    return numbers;
  }

  std::vector<std::uint8_t> buffer_;
  std::uint64_t cursor_[2] = {0, kBank1};
};

TEST_F(TwoBankRecording, FramesAlternateBetweenTheBanksUntilTheLastOne) {
  Block(0, 0, 16, 0x10);
  Block(1, 1, 16, 0x20);
  Block(0, 0x80000002, 16, 0x30);
  Block(1, 3, 16, 0x40);  // after the last frame: never read
  EXPECT_EQ(FrameNumbers(buffer_.size()), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST_F(TwoBankRecording, ARecordingShorterThanBankOneYieldsOnlyTheFirstFrame) {
  Block(0, 0, 16);
  Block(0, 1, 16);
  // Bank 1 is due after the first frame, but the recording ends before it starts; the second block
  // in bank 0 is not taken in its place.
  EXPECT_EQ(FrameNumbers(kBank1 - 1), (std::vector<std::uint32_t>{0}));
}

TEST_F(TwoBankRecording, AnEmptyBlockWritesNothingAndTheBanksStillAlternate) {
  Block(0, 0, 0);  // no frame in this block
  Block(1, 1, 16);
  Block(0, 2, 16);
  Block(1, 0x80000003, 16);
  // The empty block yields no frame but still uses up bank 0's turn, so frame 1 comes from bank 1
  // and frame 2 from bank 0.
  EXPECT_EQ(FrameNumbers(buffer_.size()), (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST_F(TwoBankRecording, ABlockReachingPastTheBufferEndsTheWalk) {
  Block(0, 0, 16);
  Block(1, 1, 16);
  // Bank 0's next block claims more data than the buffer holds.
  const RecFrameBlockHeader tooLong{2, 4, 2, 0xFFFFFFF0};
  // Just the header is written, as Block would also try to fill in the claimed data. In 32 bits
  // the claimed length plus 64 would wrap to 48 and seem to fit.
  tooLong.Encode(std::span(buffer_).subspan(cursor_[0]).first<64>());
  bool bad = false;
  EXPECT_EQ(FrameNumbers(buffer_.size(), &bad), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_TRUE(bad);

  // A buffer that ends inside bank 0's first header.
  TwoBankFrameWalker tiny{std::span<const std::uint8_t>(buffer_).first(63), 63};
  EXPECT_FALSE(tiny.Next());
  EXPECT_TRUE(tiny.StoppedAtBadBlock());
}

TEST_F(TwoBankRecording, SaveFrmWritesTheGoldenFrameFile) {
  Block(0, 0, 16, 0x10);
  Block(1, 1, 16, 0x20);
  Block(0, 0x80000002, 16, 0x30);

  // Hold the buffer as a download of recordedBytes = the buffer size.
  CRecordingData::Environment env;
  std::vector<std::uint64_t> clock = {1000, 1003, 1010, 1020};
  std::size_t tick = 0;
  // Each call takes the next time and the last one repeats once the list is used up. The lambda
  // refers to clock and tick, so both must live as long as it can be called.
  env.milliseconds = [&] { return clock[std::min(tick++, clock.size() - 1)]; };
  env.productVersion = [] { return std::string(); };
  CRecordingData data(env);
  std::array<std::uint8_t, 24> rec{};
  formats::StoreLe32(rec.data(), 2);
  formats::StoreLe32(rec.data() + 4, static_cast<std::uint32_t>(buffer_.size()));
  formats::StoreLe32(rec.data() + 13, static_cast<std::uint32_t>(buffer_.size()));
  // Allocate sizes the buffer from the header, so it must come before the copy. The length is a
  // multiple of 64 and is not rounded up, which keeps both buffers equally long.
  ASSERT_TRUE(data.Allocate(rec));
  std::memcpy(data.Buffer().data(), buffer_.data(), buffer_.size());

  formats_test::ScratchDir dir;
  ASSERT_TRUE(data.SaveFrm(dir.File("rec.frm"), 7));
  EXPECT_EQ(formats_test::FileBytes(dir.File("rec.frm")), formats_test::Golden("frame_recording.frm"));
}

}  // namespace
