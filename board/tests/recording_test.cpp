// Board recording: the starts' register programming, the download of a finished recording, the
// frame scan and the copy-out against simulated boards, the stop with its drain, and the scan and
// copy on hand-made blocks.
#include "recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "ZORUSB20.h"
#include "board_fixture.h"
#include "device.h"
#include "shared_state.h"
#include "simframes/sample_stream.h"

namespace zorusb::test {
namespace {

using namespace std::chrono_literals;

// Bit 0 of a request's options picks what sizes the recording: set, the request's byte count is
// taken; clear, the size is worked out from its frame count.
constexpr std::uint32_t kOptionBytes = 1;
// The tests combine this bit with either way of sizing and expect it to come back unchanged in
// recordOptions, so it must not disturb the choice made by bit 0.
constexpr std::uint32_t kOptionKept = 0x80000000u;  // the frame-file recording's bit

// Reads four bytes, most significant first, so the caller must have at least four: 00 00 00 01
// gives 1. The casts come before the shifts because a plain byte promotes to int, where shifting a
// high byte by 24 could reach the sign bit.
std::uint32_t BigEndian(const std::uint8_t *p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// A small camera whose recording slots fill only when the test moves the board's time on.
class RecordingTest : public BoardTest {
protected:
  // A multiple of 2, 4 and 8, so no sample of these sizes is cut at a slot's end. At the 1e6 bytes
  // per second set below, a slot takes about 16.4 ms to fill and four take about 65.5 ms; the
  // tests' time steps rely on that.
  static constexpr std::uint32_t kSlotBytes = 16384;

  // Builds the board and leaves it open and ready for a start. The order matters: the profile is
  // changed before the board is added, the hook is set before the open because it applies to
  // boards opened afterwards, and the journal and reads are cleared last so that they begin with
  // the test's own calls.
  std::shared_ptr<zorsim::Board> AddRecordingBoard(const std::string &name, std::uint32_t mode) {
    zorsim::BoardProfile profile = Profile(name);
    profile.width = 64;
    profile.height = 16;
    profile.recordSlotBytes = kSlotBytes;
    profile.recordBytesPerSecond = 1e6;
    board_ = AddBoard(profile);
    boardNow_ = std::chrono::steady_clock::now();
    // The board asks for the time through this lambda, so its recording stands still until a test
    // changes boardNow_. The lambda holds the fixture's pointer, so the fixture must outlive the
    // board's use of the clock.
    board_->SetClock([this] { return boardNow_; });
    // Every bulk read the library makes, so that the test knows what the board sent.
    HookDriver([this](plat::usb::Device &device, std::uint32_t code, const void *in, std::uint32_t inSize,
                      void *out, std::uint32_t outSize, std::uint32_t *transferred,
                      plat::usb::Milliseconds timeout) -> std::optional<plat::ErrorCode> {
      // The request goes to the device first and is noted afterwards, since the bytes exist only
      // once the read has succeeded. The copy takes the transferred count, not outSize, because a
      // reply may be shorter than its buffer.
      const plat::ErrorCode e = device.Control(code, in, inSize, out, outSize, transferred, timeout);
      if (code == plat::usb::kIoctlBulkRead && e == plat::kErrorSuccess) {
        const auto *bytes = static_cast<const std::uint8_t *>(out);
        reads_.emplace_back(bytes, bytes + *transferred);
      }
      return e;
    });
    InitAndOpen(ZORUSB20_KIND_MONITOR);
    // Written straight into the board state, and before any start, because the start chooses its
    // sample layout by this value.
    Board().mode = mode;
    BoardStatus status{};
    EXPECT_EQ(ZORUSB20_GetStatus(&status), ZORUSB20_RET_NORMAL);  // the camera size for RecStart
    board_->ClearJournal();
    reads_.clear();
    return board_;
  }

  // Ten seconds is far beyond the 65.5 ms that four slots need, so the slots count as full
  // whatever the exact fill rate. Nothing is downloaded here; that happens in the next poll.
  void FillSlots() { boardNow_ += 10s; }

  // The recorded blocks among the reads, in the order they came.
  std::vector<std::vector<std::uint8_t>> RecordedBlocks() const {
    std::vector<std::vector<std::uint8_t>> blocks;
    // A recorded block has a 512-byte header whose first big-endian word is 1. The size is tested
    // first, so a short reply such as a register value is never read as a header.
    for (const auto &r : reads_)
      if (r.size() >= 512 && BigEndian(r.data()) == 1) blocks.push_back(r);
    return blocks;
  }

  // Polls once and returns 1 while nothing is finished or 2 when a recording is ready. The poll
  // that finds the slots full also downloads them, so calling this changes state. It uses EXPECT
  // because ASSERT cannot be used in a function that returns a value; a failed call that leaves
  // the state alone yields 0.
  int Status2() {
    int state = 0;
    EXPECT_EQ(ZORUSB20_GetStatus2(&state), ZORUSB20_RET_NORMAL);
    return state;
  }

  std::shared_ptr<zorsim::Board> board_;
  std::chrono::steady_clock::time_point boardNow_;
  // Holds register replies as well as data blocks, one entry per successful bulk read, which is
  // why tests filter by size or by header before counting blocks.
  std::vector<std::vector<std::uint8_t>> reads_;
};

// ---- Starts ------------------------------------------------------------------------------------

std::vector<RegisterWrite> RecStartWrites(std::vector<RegisterWrite> layout) {
  std::vector<RegisterWrite> w = {{0x08000024, 1}, {0x70000204, 0x4000000}, {0x70000214, 0x403},
                                  {0xA0000040, 0}, {0xA0000044, 0x40},      {0xA0000048, 4},
                                  {0xA0000000, 1}, {0x58000000, 0x8000},    {0x58000004, 1}};
  w.insert(w.end(), layout.begin(), layout.end());
  // The block size goes out in two halves: 64 megabytes less 516 is 0x3FFFDFC, so 0xFDFC is the
  // low half and 0x3FF the high one. The 1 to 0x58000000 comes last, once the sizes are in place.
  w.insert(w.end(), {{0x58000018, 0xFDFC}, {0x5800001C, 0x3FF}, {0x58000000, 1}});
  return w;
}

TEST_F(RecordingTest, RecStartProgramsTheSampleLayoutOfTheModeAndSizesTheRecording) {
  struct Case {
    const char *profile;
    std::uint32_t mode;
    RecordRequest request;
    std::vector<RegisterWrite> layout;
  };
  // The request's numbers are frames, bytes and options. Modes 1 and 2 share one layout on a
  // parallel board, modes 3 and 6 another, and mode 0 writes none; on the MIPI board mode 2 takes
  // a third register. The cases also mix both ways of sizing with the kept option bit.
  const Case cases[] = {
      {"parallel", 1, {3, 0, 0}, {{0x58000008, 0x40}, {0x58000010, 2}}},
      {"parallel", 2, {1, 0, kOptionKept}, {{0x58000008, 0x40}, {0x58000010, 2}}},
      {"parallel2", 6, {0, 5000, kOptionBytes}, {{0x58000008, 0x4310}, {0x58000010, 4}}},
      {"parallel", 3, {2, 0, 0}, {{0x58000008, 0x4310}, {0x58000010, 4}}},
      {"parallel", 0, {2, 0, 0}, {}},
      {"mipi",
       2,
       {0, 777, kOptionBytes | kOptionKept},
       {{0x58000008, 0x3210}, {0x5800000C, 0x7654}, {0x58000010, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.profile << " mode " << c.mode);
    // Each case gets a fresh fixture by hand, so that neither the journal nor the board state of
    // the case before can leak into the comparison. The test framework's own TearDown then serves
    // the last case.
    TearDown();
    BoardTest::SetUp();
    AddRecordingBoard(c.profile, c.mode);
    const std::uint32_t pixels = Board().pixelCount;
    // With no pixels the expected size by frames would be 0 and the comparison below would prove
    // nothing.
    ASSERT_NE(pixels, 0u);
    ASSERT_EQ(ZORUSB20_RecStart(&c.request), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(Writes(*board_), RecStartWrites(c.layout));
    const BoardState &s = Board();
    EXPECT_EQ(s.runState, unsigned{ZORUSB20_RUN_RECORDING});
    EXPECT_EQ(s.recordOptions, c.request.options) << "bits beyond bit 0 are kept";
    EXPECT_EQ(s.requestedFrames, c.request.frames);
    EXPECT_EQ(s.requestedBytes, c.request.bytes);
    // By frames: 48 bytes per pixel for every frame and one more.
    EXPECT_EQ(s.recordSize,
              (c.request.options & kOptionBytes) ? c.request.bytes : 48 * pixels * (c.request.frames + 1));
    // The slots do not follow the size asked for: each case, from one frame up to a count in
    // bytes, gets the same four 64-megabyte slots.
    EXPECT_EQ(s.slotCount, 4u);
    EXPECT_EQ(s.blockSize, 0x3FFFDFCu);
  }
}

TEST_F(RecordingTest, ThreeFramesOfAVgaCameraSizeTheRecordingFromItsPixelCount) {
  ASSERT_NE(ZORUSB20_Init(), nullptr);
  Board().pixelCount = 307200;
  const RecordRequest request{3, 0, 0};
  ZORUSB20_RecStart(&request);  // no board: the writes fail, the sizes are set all the same
  // 48 bytes for each of 307200 pixels, times the three frames asked for and one more: 48 * 307200
  // * 4 = 58982400.
  EXPECT_EQ(Board().recordSize, 58982400u);
}

TEST_F(RecordingTest, RecStart2SplitsTheMemoryIntoSlotsOfTheGivenMegabytes) {
  AddRecordingBoard("parallel2", 6);
  // The three words are frames, megabytes per slot and options. The slot count follows from 256
  // megabytes in all: 256 / 64 = 4.
  const std::uint32_t request[3] = {5, 64, kOptionKept};
  ASSERT_EQ(ZORUSB20_RecStart2(request), ZORUSB20_RET_NORMAL);
  // For this mode and slot size the writes match RecStart's but for one: 0x110001 to 0x60000000,
  // which turns the stream on at the start, before the block size goes out. After a RecStart that
  // write comes from the poll instead.
  const std::vector<RegisterWrite> expected = {
      {0x08000024, 1},      {0x70000204, 4u << 24}, {0x70000214, 0x403}, {0xA0000040, 0},
      {0xA0000044, 64},     {0xA0000048, 4},        {0xA0000000, 1},     {0x58000000, 0x8000},
      {0x58000004, 1},      {0x58000008, 0x4310},   {0x58000010, 4},     {0x60000000, 0x110001},
      {0x58000018, 0xFDFC}, {0x5800001C, 0x3FF},    {0x58000000, 1}};
  EXPECT_EQ(Writes(*board_), expected);
  const BoardState &s = Board();
  EXPECT_EQ(s.slotCount, 4u);
  EXPECT_EQ(s.blockSize, 0x3FFFDFCu);
  // Here recordSize holds the megabytes as given, 64, where RecStart stores a number of bytes.
  EXPECT_EQ(s.recordSize, 64u);
  EXPECT_EQ(s.requestedFrames, 5u);
  EXPECT_EQ(s.recordOptions, kOptionKept);
  EXPECT_EQ(s.runState, unsigned{ZORUSB20_RUN_RECORDING});

  // One-megabyte slots would be 256, more than the slot register counts: 255 of them.
  board_->ClearJournal();
  // The second start follows without a stop in between and must replace the slot count and block
  // size that the first one set.
  const std::uint32_t small[3] = {1, 1, 0};
  ASSERT_EQ(ZORUSB20_RecStart2(small), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(Board().slotCount, 255u);
  EXPECT_EQ(Board().blockSize, (1u << 20) - 516);
  // The count sits in the top byte of this register, so 255 is the largest that fits: 256 << 24
  // would leave the 32 bits. The next register holds the count and the last slot's index, here
  // 0xFFFE.
  EXPECT_EQ(Writes(*board_)[1], (RegisterWrite{0x70000204, 255u << 24}));
  EXPECT_EQ(Writes(*board_)[2], (RegisterWrite{0x70000214, 255u << 8 | 254}));
}

TEST_F(RecordingTest, StartsRefuseSizesOutsideTheirRangeBeforeChangingAnything) {
  AddRecordingBoard("parallel2", 2);
  // These are the values on both sides of the accepted 1 to 256: zero megabytes cannot divide the
  // memory, and 257 or more would give no slot, as 256 / 257 is 0.
  for (const std::uint32_t megabytes : {0u, 257u, 300u}) {
    const std::uint32_t request[3] = {1, megabytes, 0};
    EXPECT_EQ(ZORUSB20_RecStart2(request), ZORUSB20_RET_ERROR_PARAM) << megabytes;
  }
  // The first byte is the slot count, so this asks for zero slots, which would leave nothing to
  // divide the memory by.
  const unsigned char noSlots[4] = {0, 0, 0, 0};
  EXPECT_EQ(ZORUSB20_RecStartEx(noSlots), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB20_RecStart(nullptr), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB20_RecStart2(nullptr), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB20_RecStartEx(nullptr), ZORUSB20_RET_ERROR_PARAM);
  // An idle run state and an empty journal show that the checks come before the first change: none
  // of the refused calls touched the state or a register.
  EXPECT_EQ(Board().runState, unsigned{ZORUSB20_RUN_IDLE});
  EXPECT_TRUE(board_->Journal().empty());
}

TEST_F(RecordingTest, RecStartExRunsAnExtendedRecordingThatNoPollReportsFinished) {
  AddRecordingBoard("mipi2", 2);
  // Read as one little-endian word the four bytes are 0x80000003, and the low byte alone is the
  // slot count. The same word is stored as the options, so the slot count also appears in their
  // low bits.
  const unsigned char request[4] = {3, 0x00, 0x00, 0x80};  // 3 slots; options 0x80000003
  ASSERT_EQ(ZORUSB20_RecStartEx(request), ZORUSB20_RET_NORMAL);
  // 256 / 3 rounded down; the megabyte left over goes to no slot. The block size is then 85 << 20
  // less 516 = 0x54FFDFC, written as the halves 0xFDFC and 0x54F.
  const std::uint32_t per = 85;  // megabytes per slot
  const std::uint32_t block = (per << 20) - 516;
  // The order differs from the other starts: 0x10000010 is set to 1 around the writes to its
  // neighbours and then cleared, and 0x58000004 is written at the very end, after the 1 to
  // 0x58000000, instead of before the layout.
  const std::vector<RegisterWrite> expected = {{0x08000024, 1},
                                               {0x10000010, 1},
                                               {0x10000014, 0x1E01E0},
                                               {0x10000018, 0x601E0},
                                               {0x1000001C, 1},
                                               {0x10000010, 0},
                                               {0x70000204, 3u << 24},
                                               {0x70000214, 0x302},
                                               {0xA0000040, 0},
                                               {0xA0000044, per},
                                               {0xA0000048, 3},
                                               {0xA0000000, 1},
                                               {0x58000000, 0x8000},
                                               {0x58000008, 0x10},
                                               {0x58000010, 2},
                                               {0x58000018, block & 0xFFFF},
                                               {0x5800001C, block >> 16},
                                               {0x60000000, 0x110001},
                                               {0x58000000, 1},
                                               {0x58000020, 1},
                                               {0x58000004, 1}};
  EXPECT_EQ(Writes(*board_), expected);
  const BoardState &s = Board();
  EXPECT_EQ(s.runState, unsigned{ZORUSB20_RUN_EXTENDED_RECORDING});
  EXPECT_EQ(s.recordOptions, 0x80000003u);
  EXPECT_EQ(s.requestedFrames, 3u);
  EXPECT_EQ(s.requestedBytes, per << 20);
  EXPECT_EQ(s.recordSize, per << 20);
  EXPECT_EQ(s.slotCount, 3u);

  // Full slots would end a plain recording at the next poll. Here both status calls must go on
  // reporting 1, and the run state must stay extended.
  FillSlots();
  EXPECT_EQ(Status2(), 1);
  BoardStatus status{};
  ASSERT_EQ(ZORUSB20_GetStatus(&status), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(status.status, 1u);
  EXPECT_EQ(status.runState, unsigned{ZORUSB20_RUN_EXTENDED_RECORDING});
}

// ---- A whole recording against the simulator --------------------------------------------------

// The first sample at which the frame signal (the samples' vertical sync) falls.
std::size_t FirstFallingEdge(const std::vector<std::uint8_t> &stream, unsigned sampleBytes, bool mipi) {
  const FrameSignal at = FrameSignalOf(sampleBytes, mipi);
  bool seen = false;
  for (std::size_t p = 0; p + sampleBytes <= stream.size(); p += sampleBytes) {
    const bool signal = (stream[p + at.byte] & at.mask) != 0;
    if (signal) seen = true;
    if (!signal && seen) return p;
  }
  return stream.size();
}

// One run of the parameterised test. sampleBytes is the sample size the library must arrive at for
// this profile and mode; it is an expectation and is not passed to the library.
struct Recording {
  const char *profile;
  std::uint32_t mode;
  unsigned sampleBytes;
  RecordRequest request;
};

class WholeRecording : public RecordingTest, public ::testing::WithParamInterface<Recording> {};

// Follows one recording through its life: start, a poll too early, the poll that downloads, the
// header, the copy, and the return to idle. The blocks caught by the driver hook, stripped of
// their headers, are the reference for what the library reports and copies.
TEST_P(WholeRecording, IsDownloadedScannedAndCopiedFromItsFirstFrame) {
  const Recording &c = GetParam();
  AddRecordingBoard(c.profile, c.mode);
  ASSERT_EQ(ZORUSB20_RecStart(&c.request), ZORUSB20_RET_NORMAL);

  // Before the board filled its slots: nothing downloaded, nothing to report.
  EXPECT_EQ(Status2(), 1);
  RecHeader header;
  // Filled with a value other than zero, so that the zeros checked in bytes 8 to 23 can only have
  // been written by the call.
  std::memset(&header, 0xEE, sizeof header);
  ASSERT_EQ(ZORUSB20_RecGetHeader(&header), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(header.state, 1u);
  EXPECT_EQ(header.totalBytes, 1u);
  const std::vector<std::uint8_t> zeros(16, 0);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const std::uint8_t *>(&header) + 8, zeros.data(), 16), 0);

  FillSlots();
  board_->ClearJournal();
  EXPECT_EQ(Status2(), 2);
  // The poll: the slot register, the DMA stopped, the stream on for the download and off after.
  EXPECT_EQ(Reads(*board_), std::vector<std::uint32_t>{0x70000204});
  const std::vector<RegisterWrite> pollWrites = {
      {0x58000000, 0}, {0x60000000, 0x110001}, {0x60000000, 0x110000}};
  EXPECT_EQ(Writes(*board_), pollWrites);
  const auto blocks = RecordedBlocks();
  ASSERT_EQ(blocks.size(), 4u);
  std::vector<std::uint8_t> stream;
  for (const auto &b : blocks) {
    // 512 bytes of header and the slot cut down to whole samples. 16384 divides evenly by 2, 4 and
    // 8, so each block here is 16896 bytes.
    ASSERT_EQ(b.size(), 512 + kSlotBytes / c.sampleBytes * c.sampleBytes);
    stream.insert(stream.end(), b.begin() + 512, b.end());
  }

  ASSERT_EQ(ZORUSB20_RecGetHeader(&header), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(header.state, 2u);
  EXPECT_EQ(std::uint16_t{header.sampleCode}, zorsim::SampleSizeCode(c.sampleBytes));
  // Version and compression bytes come from the block header as the board sent it.
  const std::uint8_t *last = blocks.back().data();
  EXPECT_EQ(header.firmwareVersion, last[11]);
  EXPECT_EQ(header.hardwareVersion, last[10]);
  // The count is stored high byte first, so 01 02 would read as 258. The shift binds tighter than
  // the bitwise or, so no parentheses are needed.
  EXPECT_EQ(std::uint16_t{header.hardwareCount}, last[8] << 8 | last[9]);
  EXPECT_EQ(header.compression, last[15]);

  // One frame of the camera, as the simulator generates it: its receiver puts out 16 bits until
  // the timing block says otherwise, so 4-byte samples carry a pixel each.
  zorsim::RecordingSetup setup;
  const bool mipi = zorsim::FindProfile(c.profile)->BoardKind() == 2;
  setup.format = {mipi ? zorsim::CameraBus::kMipi : zorsim::CameraBus::kParallel, zorsim::PictureType::kUyvy,
                  mipi ? zorsim::mipi::kRaw10 : std::uint8_t{0}, 16};
  setup.width = 64;
  setup.height = 16;
  setup.sampleBytes = c.sampleBytes;
  // The frame length comes from the simulator's generator, not from the recorded data, so a scan
  // that misjudges the frame signal cannot agree with it by chance.
  const std::uint32_t frameBytes =
      static_cast<std::uint32_t>(zorsim::SampleStream(setup).SamplesPerFrame() * c.sampleBytes);
  const BoardState &s = Board();
  EXPECT_EQ(s.frameLength, frameBytes);
  const std::size_t first = FirstFallingEdge(stream, c.sampleBytes, mipi);
  ASSERT_LT(first, stream.size());
  // A frame counts once the sample at which the next one begins is there, hence the one sample
  // taken off. With 48-byte frames of 8-byte samples, 96 bytes after the edge give (96 - 8) / 48 =
  // 1 frame, and 104 bytes give 2.
  EXPECT_EQ(s.framesFound, (stream.size() - first - c.sampleBytes) / frameBytes)
      << "every whole frame after the first edge whose end the scan sees";

  // A recording by bytes reports just what was asked for. One by frames reports whole frames, with
  // 16 bytes added when a single frame was asked for, which the one-frame MIPI case covers.
  const std::uint32_t expectedTotal = (c.request.options & kOptionBytes)
                                          ? c.request.bytes
                                          : c.request.frames * frameBytes + (c.request.frames == 1 ? 16 : 0);
  EXPECT_EQ(header.totalBytes, expectedTotal);
  EXPECT_EQ(std::uint32_t{header.recordedBytes}, expectedTotal);
  ASSERT_LE(first + expectedTotal, stream.size()) << "the case asks for more than the slots hold";

  // The caller's buffer is rounded up to 64 bytes and asks for all of it.
  const std::uint32_t rounded = (expectedTotal + 63) / 64 * 64;
  std::vector<std::uint8_t> out(rounded, 0xEE);
  std::uint32_t delivered = 0;
  ASSERT_EQ(ZORUSB20_RecGetFrames(out.data(), rounded, &delivered), ZORUSB20_RET_NORMAL);
  // The copy is bounded by the caller's size and the end of the recording, not by the header's
  // totalBytes, so the padding from the rounding is filled with recorded samples too.
  EXPECT_EQ(delivered, std::min<std::size_t>(rounded, stream.size() - first));
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + delivered, stream.begin() + first));

  // The recording was handed out: the board is idle and nothing waits any more.
  BoardStatus status{};
  // Handing out the frames ends the recording, so a caller cannot fetch it twice: the next header
  // is back to state 1.
  ASSERT_EQ(ZORUSB20_GetStatus(&status), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(status.runState, unsigned{ZORUSB20_RUN_IDLE});
  ASSERT_EQ(ZORUSB20_RecGetHeader(&header), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(header.state, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, WholeRecording,
    ::testing::Values(Recording{"parallel", 2, 2, {3, 0, 0}},
                      Recording{"parallel2", 2, 2, {0, 20000, kOptionBytes}},
                      Recording{"parallel2", 6, 4, {2, 0, kOptionKept}},
                      Recording{"parallel", 6, 4, {0, 30000, kOptionBytes | kOptionKept}},
                      Recording{"mipi", 2, 8, {1, 0, 0}}, Recording{"mipi2", 2, 8, {0, 40000, kOptionBytes}}),
    [](const auto &info) {
      // Test names may hold only letters, digits and underscores and must differ within the suite.
      // Profile, sample width and kind of request together keep them apart, as in
      // parallel2_16bit_bytes and parallel2_32bit_frames.
      const Recording &c = info.param;
      return std::string(c.profile) + "_" + std::to_string(8 * c.sampleBytes) + "bit_" +
             ((c.request.options & kOptionBytes) ? "bytes" : "frames");
    });

TEST_F(RecordingTest, ABlockThatIsNotARecordedBlockIsReadOver) {
  AddRecordingBoard("parallel2", 2);
  board_->Inject({zorsim::Fault::Kind::kBadBlock, 0, 2});
  const RecordRequest request{2, 0, 0};
  ASSERT_EQ(ZORUSB20_RecStart(&request), ZORUSB20_RET_NORMAL);
  FillSlots();
  EXPECT_EQ(Status2(), 2);
  EXPECT_EQ(reads_.size(), 6u) << "the slot register, four slots and the bad block";
  EXPECT_EQ(RecordedBlocks().size(), 4u);
  const BoardState &s = Board();
  EXPECT_EQ(s.blocksRead, 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.blockLength[i], 512 + kSlotBytes) << i;
  // The count takes in the block headers but not the bad block: 4 * 16896 = 67584.
  EXPECT_EQ(s.recordedBytes, 4 * (512 + kSlotBytes));
  // Its slot's block is in its place.
  EXPECT_EQ(BigEndian(Process().dataBuffer.get() + 2 * (512 + kSlotBytes) + 4), 2u);
}

TEST_F(RecordingTest, AFailedBlockReadEndsThePollAndTheNextPollGoesOn) {
  AddRecordingBoard("parallel2", 2);
  const RecordRequest request{2, 0, 0};
  ASSERT_EQ(ZORUSB20_RecStart(&request), ZORUSB20_RET_NORMAL);
  FillSlots();
  int dataReads = 0;
  HookDriver([&](plat::usb::Device &device, std::uint32_t code, const void *in, std::uint32_t inSize,
                 void *out, std::uint32_t outSize, std::uint32_t *transferred,
                 plat::usb::Milliseconds timeout) -> std::optional<plat::ErrorCode> {
    // The third block read fails once, as a board that went away for a moment.
    if (code == plat::usb::kIoctlBulkRead && outSize > 1024 && ++dataReads == 3) {
      *transferred = 0;
      return plat::kErrorDeviceNotConnected;
    }
    return device.Control(code, in, inSize, out, outSize, transferred, timeout);
  });
  // The hook applies to boards opened from now on.
  ASSERT_EQ(ZORUSB20_Close(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
  int state = 0;
  // The driver's error code is combined with the library's own error value. The state is still
  // written, as 1, so a caller who looks only at the state goes on polling.
  EXPECT_EQ(ZORUSB20_GetStatus2(&state), ZORUSB20_RET_ERROR_WIN32 | plat::kErrorDeviceNotConnected);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(Board().blocksRead, 2u) << "the blocks read so far stay counted";
  // The second poll carries on after the two blocks already in the buffer, so the counts end as if
  // no read had failed.
  EXPECT_EQ(Status2(), 2);
  EXPECT_EQ(Board().blocksRead, 4u);
  EXPECT_EQ(Board().recordedBytes, 4 * (512 + kSlotBytes));
}

// ---- Stop ----------------------------------------------------------------------------------------

TEST_F(RecordingTest, AStopThatFindsTheBoardGoneEndsTheRecordingWithoutWaiting) {
  AddRecordingBoard("parallel", 2);
  const RecordRequest request{2, 0, 0};
  ASSERT_EQ(ZORUSB20_RecStart(&request), ZORUSB20_RET_NORMAL);
  board_->Inject(*zorsim::ParseFault("unplug"));
  // The slept time is set to zero after the start, so that the check below measures the stop
  // alone.
  clock_.slept = {};
  EXPECT_EQ(ZORUSB20_RecStop(), ZORUSB20_RET_ERROR_WIN32 | plat::kErrorDeviceNotConnected);
  // Unlike a stop that reaches the board, this one ends in the idle state and clears setUpDone.
  EXPECT_EQ(Board().runState, unsigned{ZORUSB20_RUN_IDLE});
  EXPECT_EQ(Board().setUpDone, 0u);
  EXPECT_EQ(clock_.slept, std::chrono::nanoseconds{0}) << "no busy or drain polls on a board that is gone";
}

// A register that reads `busyValue` for its first `busyReads` reads and 0 after, and keeps writes.
class BusyRegister final : public zorsim::RegisterBlock {
public:
  BusyRegister(std::uint32_t address, std::uint32_t busyValue, int busyReads)
      : address_(address), busyValue_(busyValue), busyReads_(busyReads) {}
  bool Has(std::uint32_t address) const override { return address >= address_ && address < address_ + 0x40; }
  std::uint32_t Read(std::uint32_t address) override {
    if (address != address_) return 0;
    // The count is tested before it is lowered: with 2, the first two reads are busy and the third
    // gives 0. Other addresses in the range read 0 and do not use up the count.
    return busyReads_-- > 0 ? busyValue_ : 0;
  }
  // Writing does not alter what is read, so the busy count alone decides how long a wait lasts.
  // The tests look the writes up in the board's journal.
  void Write(std::uint32_t, std::uint32_t) override {}

private:
  std::uint32_t address_, busyValue_;
  int busyReads_;
};

TEST_F(RecordingTest, RecStopStopsTheDmaWaitsForItAndDrainsWhatTheBoardStillSends) {
  AddRecordingBoard("parallel2", 2);
  const RecordRequest request{2, 0, 0};
  ASSERT_EQ(ZORUSB20_RecStart(&request), ZORUSB20_RET_NORMAL);
  boardNow_ += 5ms;  // part of the first slot is filled
  // A DMA busy for two more reads, and a stream that has three blocks left to send.
  board_->Attach(0x58000000, 0x40, std::make_shared<BusyRegister>(0x58000000, 0x11, 2));
  board_->Attach(0x60000000, 0x10, std::make_shared<BusyRegister>(0x60000000, 0x110101, 3));
  // The lengths 1000, 1001 and 1002 differ, so the drained reads show the order as well as the
  // number of blocks.
  for (int i = 0; i < 3; ++i) board_->QueueData(zorsim::Transfer(1000 + i, 0x5A));
  board_->ClearJournal();
  reads_.clear();
  const auto sleptBefore = clock_.slept;

  ASSERT_EQ(ZORUSB20_RecStop(), ZORUSB20_RET_NORMAL);
  // The DMA is stopped first, and the stream gets its idle value 0x10000 last, after the drain;
  // set earlier, it would come before the blocks still to be fetched.
  const std::vector<RegisterWrite> writes = {
      {0x58000000, 0}, {0x58000004, 0}, {0x58000000, 0x8000}, {0xA0000000, 0}, {0x60000000, 0x10000}};
  EXPECT_EQ(Writes(*board_), writes);
  // Each wait needs one read more than its busy count, the one that finds the register free: three
  // for the DMA and four for the stream.
  const std::vector<std::uint32_t> reads = {0x58000000, 0x58000000, 0x58000000, 0x60000000,
                                            0x60000000, 0x60000000, 0x60000000};
  EXPECT_EQ(Reads(*board_), reads);
  EXPECT_EQ(clock_.slept - sleptBefore, 50ms) << "two waits for the DMA, three for the stream";
  std::vector<std::size_t> drained;
  for (const auto &r : reads_)
    if (r.size() >= 1000) drained.push_back(r.size());
  EXPECT_EQ(drained, (std::vector<std::size_t>{1000, 1001, 1002}));
  EXPECT_EQ(Board().runState, unsigned{ZORUSB20_RUN_RECORDING}) << "the run state stays";
  // A second stop finds both registers free and nothing left to drain, and must succeed all the
  // same.
  EXPECT_EQ(ZORUSB20_RecStop2(), ZORUSB20_RET_NORMAL);
}

TEST_F(RecordingTest, RecStopGivesUpOnABoardThatReportsDataPendingButSendsNone) {
  AddRecordingBoard("parallel2", 2);
  const RecordRequest request{2, 0, 0};
  ASSERT_EQ(ZORUSB20_RecStart(&request), ZORUSB20_RET_NORMAL);
  // The busy count is so large that the stream never looks drained within the test, so the time
  // limit alone can end the loop.
  board_->Attach(0x60000000, 0x10, std::make_shared<BusyRegister>(0x60000000, 0x110101, 1 << 30));
  // Every data read waits its whole time-out and gets nothing.
  const std::uint32_t dataPipe = Process().pipes.dataIn.index;
  int dataReads = 0;
  HookDriver([&](plat::usb::Device &device, std::uint32_t code, const void *in, std::uint32_t inSize, void *out,
                 std::uint32_t outSize, std::uint32_t *transferred,
                 plat::usb::Milliseconds timeout) -> std::optional<plat::ErrorCode> {
    // A bulk read's input begins with the pipe's index. Only the data pipe is made to time out;
    // register replies still arrive, so the board looks alive. The code is tested first, so other
    // requests' input is not read as an index.
    if (code == plat::usb::kIoctlBulkRead && *static_cast<const std::uint32_t *>(in) == dataPipe) {
      ++dataReads;
      // The test clock is moved on by the time-out, so the ten seconds pass without any real
      // waiting.
      clock_.now += timeout;
      return plat::kErrorSemTimeout;
    }
    return device.Control(code, in, inSize, out, outSize, transferred, timeout);
  });
  ASSERT_EQ(ZORUSB20_Close(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);  // the hook serves new opens
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
  board_->ClearJournal();
  const auto startedAt = clock_.now;

  EXPECT_EQ(ZORUSB20_RecStop(), ZORUSB20_RET_ERROR_WIN32 | plat::kErrorSemTimeout);
  const auto spent = clock_.now - startedAt;
  EXPECT_GE(spent, 10s);
  // The limit is checked between reads: one begun just before the ten seconds are up may still
  // take its whole time-out, with a short wait on top.
  EXPECT_LT(spent, 10s + plat::usb::DefaultTimeout() + 10ms) << "the stop ends once 10 s have passed";
  EXPECT_GT(dataReads, 1);
  EXPECT_EQ(Writes(*board_).back(), (RegisterWrite{0x60000000, 0x10000})) << "the stream is still set idle";
}

TEST_F(RecordingTest, AStoppedRecordingIsNeverReportedFinished) {
  AddRecordingBoard("parallel", 2);
  const RecordRequest request{2, 0, 0};
  ASSERT_EQ(ZORUSB20_RecStart(&request), ZORUSB20_RET_NORMAL);
  // 20 ms is more than the 16.4 ms of one slot and less than the 32.8 ms of two, so the stop comes
  // with the download still to be made.
  boardNow_ += 20ms;  // one slot filled
  const auto sleptBefore = clock_.slept;
  ASSERT_EQ(ZORUSB20_RecStop(), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(clock_.slept, sleptBefore) << "the simulated DMA stops at once and has nothing to drain";
  FillSlots();
  // The board's time has moved far enough to fill the slots, yet the poll must not take the
  // stopped recording for a finished one.
  EXPECT_EQ(Status2(), 1);
}

TEST_F(RecordingTest, RecGetDataTurnsTheRecordingWordsOfABlockHeaderToHostOrder) {
  AddRecordingBoard("parallel2", 2);
  std::vector<std::uint8_t> block(600, 0);
  // Stores a word as the board sends it, high byte first: the shift is 24 for the first byte and 0
  // for the fourth.
  auto put = [&](std::size_t word, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) block[4 * word + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  // Each word carries its own index in the low byte, so a word turned or left alone by mistake
  // shows up by number. Word 0 is set afterwards because it decides the kind of block.
  for (std::size_t w = 0; w < 40; ++w) put(w, 0x01020300 + static_cast<std::uint32_t>(w));
  put(0, 1);
  board_->QueueData(block);
  // Room for 640 bytes while 600 arrive: the received count must be the block's length, not the
  // buffer's size.
  std::vector<std::uint32_t> words(160);
  std::uint32_t received = 0;
  ASSERT_EQ(ZORUSB20_RecGetData(words.data(), 640, &received), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(received, 600u);
  EXPECT_EQ(words[0], 1u);
  // The words checked lie at the edges of the turned ranges 0-5, 16-22 and 32-33; the next line
  // takes their neighbours outside. Unturned words are compared byte-swapped, which assumes a
  // little-endian host.
  for (std::size_t w : {1u, 5u, 16u, 22u, 32u, 33u}) EXPECT_EQ(words[w], 0x01020300u + w) << w;
  for (std::size_t w : {6u, 15u, 23u, 31u, 34u}) EXPECT_EQ(words[w], __builtin_bswap32(0x01020300u + w)) << w;

  // Another block: only words 0-5 are turned.
  put(0, 7);
  board_->QueueData(block);
  ASSERT_EQ(ZORUSB20_RecGetFrames2(words.data(), 640, &received), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(words[0], 7u);
  EXPECT_EQ(words[5], 0x01020305u);
  EXPECT_EQ(words[16], __builtin_bswap32(0x01020310u));
}

// ---- Scan and copy on hand-made blocks ---------------------------------------------------------

// Blocks of `sampleBytes`-byte samples in a process's data buffer; `signals` per block, one
// character per sample ('1' frame signal set).
class HandMade : public BoardTest {
protected:
  // Lays the blocks end to end in the process's buffer and sets the state a finished download
  // would leave, so that RecGetHeader can scan without a board. A first pass writes headers and
  // lengths and collects the signals; a second writes the samples themselves.
  void Build(unsigned sampleBytes, const std::vector<std::string> &signals) {
    ASSERT_NE(ZORUSB20_Init(), nullptr);
    ProcessState &p = Process();
    BoardState &s = Board();
    std::size_t at = 0;
    s.blocksRead = 0;
    for (const std::string &block : signals) {
      std::uint8_t *b = p.dataBuffer.get() + at;
      std::memset(b, 0, 512);
      // The last byte of the big-endian first word, which makes the block a recorded one; the rest
      // of the header stays zero.
      b[3] = 1;
      for (std::size_t i = 0; i < block.size(); ++i) {
        std::uint8_t *sample = b + 512 + i * sampleBytes;
        std::memset(sample, static_cast<int>(i & 0xF0), sampleBytes);
        stream_.push_back(block[i] == '1');
      }
      const auto length = static_cast<std::uint32_t>(512 + block.size() * sampleBytes);
      s.blockLength[s.blocksRead++] = length;
      at += length;
    }
    // The signal of a sample is its vertical sync: VS of channel 0 in 8-byte (MIPI) samples, VSync
    // of the flag unit in parallel ones. Every other bit (the data) reads the opposite, so that
    // only the sync can give the frames.
    // Bit 34 of an 8-byte sample; bit 8 of the flag unit at bit 0 (2 bytes) or 16 (4 bytes).
    const FrameSignal signal = sampleBytes == 8   ? FrameSignal{4, 0x04}
                               : sampleBytes == 4 ? FrameSignal{3, 0x01}
                                                  : FrameSignal{1, 0x01};
    at = 0;
    // This index runs on through all blocks, while k starts again in each, because stream_ holds
    // the signals as one sequence.
    std::size_t i = 0;
    for (const std::string &block : signals) {
      for (std::size_t k = 0; k < block.size(); ++k, ++i) {
        std::uint8_t *sample = p.dataBuffer.get() + at + 512 + k * sampleBytes;
        std::memset(sample, stream_[i] ? 0 : 0xFF, sampleBytes);
        // A set sample has just the sync bit on, and a clear one has just that bit off, so a scan
        // of any other bit would see the frames inverted.
        sample[signal.byte] = static_cast<std::uint8_t>(stream_[i] ? signal.mask : ~signal.mask);
      }
      at += 512 + block.size() * sampleBytes;
    }
    s.recordedBytes = static_cast<std::uint32_t>(at);
    // The mode tells 2-byte from 4-byte samples. For 8-byte samples the board kind decides, and
    // the test has to set it to MIPI after this call.
    s.mode = sampleBytes == 4 ? 6 : 2;
    // Takes the place of the poll that would have downloaded the recording; it is set last, once
    // lengths and samples are complete.
    p.frameReady = true;
  }
  std::vector<bool> stream_;
};

TEST_F(HandMade, FramesRunAcrossBlockHeadersAndAreMeasuredInSampleBytes) {
  // 8-byte samples: frames of 6 samples (4 set, 2 clear) across three blocks.
  Build(8, {"0011110011", "1100111100", "111100111100"});
  Board().registerImage[image::kBoardKind] = image::kMipiBoard;
  Board().requestedFrames = 2;
  RecHeader header{};
  ASSERT_EQ(ZORUSB20_RecGetHeader(&header), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(std::uint16_t{header.sampleCode}, 3);
  const BoardState &s = Board();
  EXPECT_EQ(s.firstFrameOffset, 512u + 6 * 8) << "the first falling edge";
  EXPECT_EQ(s.frameLength, 6u * 8);
  // The signal falls at samples 6, 12, 18, 24 and 30 of the joined blocks; five edges enclose four
  // frames.
  EXPECT_EQ(s.framesFound, 4u);
  EXPECT_EQ(header.totalBytes, 2u * 6 * 8);

  // The copy skips the header of every block it runs into.
  std::vector<std::uint8_t> out(1000, 0xEE);
  std::uint32_t delivered = 0;
  // The call asks for 100 bytes although two frames are 96. The first frame begins at offset 560
  // and block 0 ends at 592, so 32 bytes come from there and the other 68 from behind the next
  // block's header.
  ASSERT_EQ(ZORUSB20_RecGetFrames(out.data(), 100, &delivered), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(delivered, 100u);
  const std::uint8_t *buffer = Process().dataBuffer.get();
  EXPECT_EQ(std::memcmp(out.data(), buffer + 512 + 48, 32), 0);
  EXPECT_EQ(std::memcmp(out.data() + 32, buffer + 592 + 512, 68), 0);
  // The byte after the requested hundred must be left as it was.
  EXPECT_EQ(out[100], 0xEE);
}

TEST_F(HandMade, ParallelSamplesAreScannedByTheirVSyncNotByTheirData) {
  // Frames of 6 samples (4 inside, 2 in the gap); the data bits read the opposite of the sync.
  struct Case {
    unsigned sampleBytes;
    std::uint32_t mode;
    std::uint16_t code;
  };
  for (const Case c : {Case{2, 2, 1}, Case{4, 6, 2}}) {
    SCOPED_TRACE(testing::Message() << c.sampleBytes << "-byte samples");
    // Build appends to stream_, so without this the second case would write its samples from the
    // first case's signals.
    stream_.clear();
    Build(c.sampleBytes, {"0011110011", "1100111100"});
    Board().mode = c.mode;
    Board().requestedFrames = 2;
    RecHeader header{};
    ASSERT_EQ(ZORUSB20_RecGetHeader(&header), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(std::uint16_t{header.sampleCode}, c.code);
    const BoardState &s = Board();
    EXPECT_EQ(s.firstFrameOffset, 512u + 6 * c.sampleBytes) << "the first falling edge";
    EXPECT_EQ(s.frameLength, 6u * c.sampleBytes);
    // Falls at samples 6, 12 and 18 of the twenty give two whole frames.
    EXPECT_EQ(s.framesFound, 2u);
    EXPECT_EQ(header.totalBytes, 2u * 6 * c.sampleBytes);
  }
}

TEST_F(HandMade, ASignalThatNeverTogglesGivesFrameLengthZeroAndSixteenBytesForOneFrame) {
  Build(4, {std::string(100, '1'), std::string(50, '1')});
  Board().requestedFrames = 1;
  RecHeader header{};
  ASSERT_EQ(ZORUSB20_RecGetHeader(&header), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(header.state, 2u);
  EXPECT_EQ(std::uint16_t{header.sampleCode}, 2);
  EXPECT_EQ(Board().frameLength, 0u);
  EXPECT_EQ(Board().firstFrameOffset, 512u) << "the recording's first sample";
  // No edge means no length, so the one frame asked for adds nothing and only the extra 16 bytes
  // of a one-frame request remain.
  EXPECT_EQ(header.totalBytes, 16u);
  EXPECT_EQ(std::uint32_t{header.recordedBytes}, 16u);
}

TEST_F(HandMade, TotalBytesNeverExceedWhatTheRecordingHoldsFromItsFirstFrame) {
  Build(2, {"1100", "0000"});
  Board().recordOptions = kOptionBytes;
  // Far more than the eight samples recorded, so the answer has to come from the limit, not from
  // the request.
  Board().requestedBytes = 1u << 20;
  RecHeader header{};
  ASSERT_EQ(ZORUSB20_RecGetHeader(&header), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(Board().firstFrameOffset, 512u + 4);
  // The fall is at sample 2, so two samples of 2 bytes are left in the first block and four in the
  // second: 12 bytes, headers not counted.
  EXPECT_EQ(header.totalBytes, 4u + 8u);
}

TEST(RecordedData, CopyStartsInsideBlockZeroAndGoesOnAfterTheNextHeader) {
  std::vector<std::uint8_t> data(4096);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  const std::uint32_t lengths[] = {1024, 2048};
  const std::vector<SampleRun> runs = RecordedRuns(lengths, data.size());
  ASSERT_EQ(runs.size(), 2u);
  std::vector<std::uint8_t> out(1000);
  EXPECT_EQ(CopySamples(data.data(), runs, 600, out.data(), 1000), 1000u);
  // Block 0 ends at 1024, so an offset of 600 leaves 424 bytes in it. The remaining 576 start at
  // 1536, behind the second block's header.
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 424, data.begin() + 600));
  EXPECT_TRUE(std::equal(out.begin() + 424, out.end(), data.begin() + 1024 + 512));
  // Past the recording, nothing; asking for more than there is gives what there is.
  EXPECT_EQ(CopySamples(data.data(), runs, 5000, out.data(), 10), 0u);
  std::vector<std::uint8_t> all(4000);
  // Offset 0 lies in the first header, so the copy begins at the first sample behind it and
  // delivers both runs, 2048 bytes of the 4000 asked for.
  EXPECT_EQ(CopySamples(data.data(), runs, 0, all.data(), all.size()), 512u + 1536u);
}

// A vertical-sync fall on a block's first sample, on its last whole sample (before the bytes of a
// sample the block cut) or on the next block's first: the first frame begins at that sample and
// the frame length, in the sample bytes the copy delivers, ends there.
TEST(RecordedData, FramesBeginAndEndOnSamplesAtTheEdgesOfTheirBlocks) {
  constexpr std::size_t kPerBlock = 6, kBlocks = 3;
  struct At {
    std::size_t block, sample;
  };
  struct Case {
    const char *where;
    std::vector<At> falls;  // samples whose signal is clear; every other sample's is set
    At first, end;          // the falls the scan must take for the first frame's start and end
  };
  const Case cases[] = {
      {"start on the next block's first sample, end on its last whole one", {{1, 0}, {1, 5}}, {1, 0}, {1, 5}},
      {"start on a last whole sample, end on a first sample", {{0, 5}, {2, 0}}, {0, 5}, {2, 0}},
      {"end on the last whole sample of the same block", {{0, 2}, {0, 5}}, {0, 2}, {0, 5}},
      {"end on the first sample of the next block", {{0, 2}, {1, 0}}, {0, 2}, {1, 0}},
      // A recording that begins outside a frame: its first sample is no fall.
      {"the recording's first sample", {{0, 0}, {1, 0}, {2, 0}}, {1, 0}, {2, 0}},
  };
  for (const unsigned sampleBytes : {2u, 4u, 8u}) {
    // The second value leaves half a sample at the end of each block. The scan must step over it
    // to the next block's first sample, yet the copy delivers it, so it counts in the frame
    // length.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{sampleBytes / 2}}) {
      const std::size_t runBytes = kPerBlock * sampleBytes + cut;
      const std::size_t blockBytes = kBlockHeaderBytes + runBytes;
      const FrameSignal signal = FrameSignalOf(sampleBytes, sampleBytes == 8);
      for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << sampleBytes << "-byte samples, " << cut << " bytes cut, " << c.where);
        // Headers and cut bytes keep this filling, in which bits 0 and 2 are clear. At the sync
        // positions used above it reads as a clear signal, so taking such bytes for a sample would
        // give a false fall.
        std::vector<std::uint8_t> data(kBlocks * blockBytes, 0x5A);
        for (std::size_t b = 0; b < kBlocks; ++b) {
          for (std::size_t i = 0; i < kPerBlock; ++i) {
            const bool clear = std::any_of(c.falls.begin(), c.falls.end(),
                                           [&](const At &at) { return at.block == b && at.sample == i; });
            std::uint8_t *sample = data.data() + b * blockBytes + kBlockHeaderBytes + i * sampleBytes;
            // The other bits read the opposite of the signal: only the sync may give the frames.
            std::memset(sample, clear ? 0xFF : 0x00, sampleBytes);
            sample[signal.byte] = static_cast<std::uint8_t>(clear ? ~signal.mask : signal.mask);
          }
        }
        const std::vector<std::uint32_t> lengths(kBlocks, static_cast<std::uint32_t>(blockBytes));
        const std::vector<SampleRun> runs = RecordedRuns(lengths, data.size());
        ASSERT_EQ(runs.size(), kBlocks);
        const FrameScan scan = ScanFrames(data.data(), runs, sampleBytes, signal);
        // Counts in delivered bytes, with cut bytes but without headers. For 2-byte samples with 1
        // byte cut a run is 13 bytes, so a frame from the last sample of block 0 (10) to the first
        // of block 2 (26) is 16 long.
        const auto position = [&](At at) { return at.block * runBytes + at.sample * sampleBytes; };
        // This offset counts in the buffer and so includes the headers, unlike the frame length:
        // in that same example it is 512 + 10 = 522.
        EXPECT_EQ(scan.firstFrameOffset,
                  c.first.block * blockBytes + kBlockHeaderBytes + c.first.sample * sampleBytes);
        EXPECT_EQ(scan.frameLength, position(c.end) - position(c.first));
        EXPECT_EQ(scan.framesFound, 1u);
        // The copy from the first frame's offset delivers that frame's samples, the end's first.
        std::vector<std::uint8_t> copied(scan.frameLength + sampleBytes);
        ASSERT_EQ(CopySamples(data.data(), runs, scan.firstFrameOffset, copied.data(), copied.size()),
                  copied.size());
        const std::uint8_t *endSample =
            data.data() + c.end.block * blockBytes + kBlockHeaderBytes + c.end.sample * sampleBytes;
        EXPECT_TRUE(std::equal(copied.end() - sampleBytes, copied.end(), endSample));
      }
    }
  }
}

TEST(RecordedData, BlockLengthsNeverReachPastTheBuffer) {
  const std::uint32_t lengths[] = {1024, 100, 2048};
  // The third block is dropped as well, although it would fit: once a length cannot be right, the
  // place of what follows is unknown.
  EXPECT_EQ(RecordedRuns(lengths, 4096).size(), 1u) << "a block shorter than its header ends the list";
  const std::uint32_t big[] = {1024, 4000};
  // The second block would end at 1024 + 4000 = 5024, past the 4096 bytes, so it is left out whole
  // and not shortened.
  EXPECT_EQ(RecordedRuns(big, 4096).size(), 1u);
  const std::uint32_t huge[] = {0xFFFFFFFFu};
  EXPECT_TRUE(RecordedRuns(huge, 4096).empty());
}

}  // namespace
}  // namespace zorusb::test
