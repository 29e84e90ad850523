// Monitoring end to end on simulated boards: parameters, the start with its cut-out and slots, frames
// with their headers and pixels, the stop with its drain back to idle, and the poll's edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "ZORUSB20.h"
#include "board_fixture.h"
#include "device.h"
#include "monitoring.h"
#include "shared_state.h"
#include "simframes/test_picture.h"

namespace zorusb::test {
namespace {

// At two bytes per pixel a whole 64 by 16 frame is 2048 bytes. Expected renders with the same two
// constants, but several tables below spell out derived numbers such as 128, 32 and 2048, and
// those do not follow a change made here.
constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 16;
constexpr double kRate = 1000;  // 1 ms per frame keeps the tests quick

// A data type of 0 keeps the one the named profile brings along; another value replaces it.
zorsim::BoardProfile SmallCamera(const std::string &name, std::uint8_t dataType = 0) {
  zorsim::BoardProfile profile = Profile(name);
  profile.width = kWidth;
  profile.height = kHeight;
  profile.frameRate = kRate;
  if (dataType != 0) profile.dataType = dataType;
  return profile;
}

// The first byte of the image is the register and the next its value, so {0, control} sets
// register 0. Controls 0x01 and 0x41 differ in bit 6, the wide bit.
std::uint32_t WriteImage(std::vector<unsigned char> bytes) {
  return ZORUSB20_I2COneBlockWrite(8, static_cast<unsigned>(bytes.size()), 0, bytes.data());
}

struct Frame {
  FrameHeader header{};
  std::vector<std::uint8_t> pixels;
};

class Monitoring : public BoardTest {
protected:
  // The simulated board is added before the library opens, and board_ keeps the handle through
  // which a test reads the journal, injects faults or replugs.
  void Open(const zorsim::BoardProfile &profile) {
    board_ = AddBoard(profile);
    InitAndOpen(ZORUSB20_KIND_MONITOR);
  }
  // The monitor's start-up: parameters, the data-width bit of register 0, the idle status and the
  // stream with the cut-out.
  void Start(std::uint32_t mode, std::uint8_t control, const MonitorWindow &window, std::uint32_t slots = 4) {
    // Flag value 0x41 makes SetParam take the mode along with the slot count; with 0x40 the mode
    // given here would be ignored.
    const CaptureParam param{0x41, {0, 0, 0}, slots, mode};
    ASSERT_EQ(ZORUSB20_SetParam(&param), ZORUSB20_RET_NORMAL);
    ASSERT_EQ(WriteImage({0, control}), ZORUSB20_RET_NORMAL);
    BoardStatus idle{};
    // The status has to be read before the start: once the board is monitoring, the same call
    // describes the waiting frame and leaves the frame rate unwritten.
    ASSERT_EQ(ZORUSB20_GetStatus(&idle), ZORUSB20_RET_NORMAL);
    idleStatus_ = idle;
    // Clearing here, after the parameter and register writes, makes the journal begin with the
    // writes of MonStart. Tests that compare the whole list or index into it rely on that.
    board_->ClearJournal();
    ASSERT_EQ(ZORUSB20_MonStart(&window), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(Board().runState, static_cast<std::uint32_t>(ZORUSB20_RUN_MONITORING));
  }
  // Quick status until a frame waits, then its header and `bytes` of it.
  Frame Next(std::size_t bytes) {
    Frame f;
    int state = 1;
    // State 2 means a frame waits and 1 that none does. The limit of 500 polls turns a stream that
    // never delivers into a failed check instead of an endless loop.
    for (int poll = 0; poll < 500 && state != 2; ++poll) {
      // The checks in this helper are EXPECT because a fatal ASSERT can only return from a void
      // function, and this one returns a Frame.
      EXPECT_EQ(ZORUSB20_GetStatus2(&state), ZORUSB20_RET_NORMAL);
      // After a failure, including one from earlier in the test, the wait ends with an empty frame
      // instead of repeating the same failure for every poll left.
      if (::testing::Test::HasFailure()) return f;
    }
    EXPECT_EQ(state, 2);
    // The header has to come before the pixels: MonGetFrame takes the frame, and a header asked
    // for afterwards only says that nothing waits.
    EXPECT_EQ(ZORUSB20_MonGetHeader(&f.header), ZORUSB20_RET_NORMAL);
    f.pixels.resize(bytes);
    std::uint32_t received = 0;
    EXPECT_EQ(ZORUSB20_MonGetFrame(f.pixels.data(), static_cast<std::uint32_t>(bytes), &received),
              ZORUSB20_RET_NORMAL);
    EXPECT_EQ(received, bytes);
    return f;
  }

  std::shared_ptr<zorsim::Board> board_;
  // Filled by Start with the status from just before monitoring, so a test can still check the
  // camera's idle values once the stream runs.
  BoardStatus idleStatus_{};
};

// Renders what the simulated camera shows in a given frame. Callers pass the frame number from the
// received header, so the comparison holds for whichever frame arrived. The window is in camera
// pixels, not in the board's units.
std::vector<std::uint8_t> Expected(zorsim::PictureType layout, std::uint32_t frame,
                                   const zorsim::Rect &window) {
  const zorsim::TestPicture picture(layout, kWidth, kHeight);
  std::vector<std::uint8_t> pixels(picture.FrameBytes(window));
  picture.Render(frame, window, pixels);
  return pixels;
}

TEST_F(Monitoring, ParallelFramesArriveWithTheirHeaderPixelsAndRate) {
  Open(SmallCamera("parallel"));
  // UYVY on the 8-bit bus: two clocks per pixel (mode 2, register 0 without the wide bit).
  Start(2, 0x01, {0, 0, kWidth, kHeight});
  EXPECT_EQ(idleStatus_.cameraWidth, kWidth);
  EXPECT_EQ(idleStatus_.cameraHeight, kHeight);
  // The idle status gives plain frames per second, 1000 here, while the frame header below gives
  // the same rate times 100.
  EXPECT_EQ(idleStatus_.frameRate, 1000u);

  std::uint32_t previous = 0;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Frame f = Next(kWidth * kHeight * 2);
    const FrameHeader &h = f.header;
    EXPECT_EQ(h.status, 2u);
    EXPECT_EQ(h.cameraWidth, kWidth);
    EXPECT_EQ(h.cameraHeight, kHeight);
    // On the 8-bit bus in mode 2 the window register counts bytes, so 64 pixels are written as
    // 128. The header hands that number back unscaled, while the frame width next to it is halved
    // again to 64.
    EXPECT_EQ(h.windowWidth, kWidth * 2) << "as written to the window register";
    EXPECT_EQ(h.windowHeight, kHeight);
    EXPECT_EQ(h.frameWidth, kWidth);
    EXPECT_EQ(h.frameHeight, kHeight);
    EXPECT_EQ(h.frameRate, 100000u) << "frames per second times 100";
    for (std::uint32_t w : h.reserved) ASSERT_EQ(w, 0u);
    // Numbering can begin at 0, so the first frame has nothing to be compared with. Later ones
    // need only be greater, not the next in line, because the board's time runs on between polls.
    if (i > 0) {
      EXPECT_GT(h.word1, previous) << "frame numbers go up";
    }
    previous = h.word1;
    EXPECT_EQ(f.pixels, Expected(zorsim::PictureType::kUyvy, h.word1, {0, 0, kWidth, kHeight}));
  }
  // One count per frame taken from the pipe; polls that found nothing and the header fetches add
  // none.
  EXPECT_EQ(Board().framesPolled, 3u);
}

TEST_F(Monitoring, StatusWhileMonitoringReportsTheWaitingFrameWithoutReadingAgain) {
  Open(SmallCamera("parallel"));
  Start(2, 0x01, {0, 0, kWidth, kHeight});
  int state = 1;
  for (int poll = 0; poll < 500 && state != 2; ++poll)
    ASSERT_EQ(ZORUSB20_GetStatus2(&state), ZORUSB20_RET_NORMAL);
  ASSERT_EQ(state, 2);
  // Remembered so that the check after GetStatus can tell a status answered from the waiting frame
  // from one that read another frame off the pipe.
  const std::uint32_t polled = Board().framesPolled;
  BoardStatus status;
  // Filling the struct with 0xFF first makes a field the call leaves alone recognisable, which is
  // how the frame rate is checked below.
  std::memset(&status, 0xFF, sizeof status);
  ASSERT_EQ(ZORUSB20_GetStatus(&status), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(status.status, 2u);
  EXPECT_EQ(status.runState, 1u);
  EXPECT_EQ(status.cameraWidth, kWidth);
  EXPECT_EQ(status.cameraHeight, kHeight);
  // The height comes first in frameSize and the width second.
  EXPECT_EQ(status.frameSize[0], kHeight);
  EXPECT_EQ(status.frameSize[1], kWidth);
  EXPECT_EQ(status.frameRate, 0xFFFFFFFFu) << "not written while monitoring";
  EXPECT_EQ(Board().framesPolled, polled);

  // The header can be fetched again until the frame is taken.
  FrameHeader first{}, second{};
  ASSERT_EQ(ZORUSB20_MonGetHeader(&first), ZORUSB20_RET_NORMAL);
  ASSERT_EQ(ZORUSB20_MonGetHeader(&second), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
  std::vector<std::uint8_t> pixels(kWidth * kHeight * 2);
  std::uint32_t received = 0;
  ASSERT_EQ(ZORUSB20_MonGetFrame(pixels.data(), static_cast<std::uint32_t>(pixels.size()), &received),
            ZORUSB20_RET_NORMAL);
  FrameHeader none;
  // With the frame taken, the call still succeeds but writes only status and word1, the first 8
  // bytes, both as 1. The 0xAB pattern shows that the rest of the caller's struct stays as it was.
  std::memset(&none, 0xAB, sizeof none);
  ASSERT_EQ(ZORUSB20_MonGetHeader(&none), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(none.status, 1u);
  EXPECT_EQ(none.word1, 1u);
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(&none);
  for (std::size_t i = 8; i < sizeof none; ++i) ASSERT_EQ(bytes[i], 0xAB) << "byte " << i;
}

TEST_F(Monitoring, MipiFramesAreScaledByTheirDataType) {
  Open(SmallCamera("mipi", 0x2B));  // RAW10: the board counts two pixels per receiver word
  // Data type RAW10, two lanes, virtual channel 0, no embedded line, and error recovery on. The
  // last value is what comes back as errorControl 0x800000 further down.
  const MipiParam mipi{0x2B, 2, 0, 0, 1};
  ASSERT_EQ(ZORUSB20_SetMipiParameter(&mipi), ZORUSB20_RET_NORMAL);
  // The low two bits of mode 5 give 1, and with data type 0x2B that doubles widths: the receiver
  // counts 32 words per line, reported as 64 pixels.
  Start(5, 0x41, {0, 0, kWidth, kHeight});
  EXPECT_EQ(idleStatus_.cameraWidth, kWidth);
  // A MIPI board's window counts pixel pairs.
  EXPECT_EQ(Writes(*board_)[0], (RegisterWrite{0xB0000010, 0}));
  EXPECT_EQ(Writes(*board_)[2], (RegisterWrite{0xB0000018, kWidth / 2}));

  int state = 1;
  for (int poll = 0; poll < 500 && state != 2; ++poll)
    ASSERT_EQ(ZORUSB20_GetStatus2(&state), ZORUSB20_RET_NORMAL);
  ASSERT_EQ(state, 2);
  // The waiting frame's header carries the receiver's registers of its time.
  MipiInfo info{};
  ASSERT_EQ(ZORUSB20_GetMipiInfomation(&info), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(info.errorControl, 0x800000u);
  EXPECT_EQ(info.dataType, 0x2Bu);

  // Next polls again although a frame already waits, so the poll has to go on answering 2 until
  // the frame is taken.
  const Frame f = Next(kWidth * kHeight * 2);
  EXPECT_EQ(f.header.cameraWidth, kWidth);
  EXPECT_EQ(f.header.frameWidth, kWidth);
  EXPECT_EQ(f.header.frameHeight, kHeight);
  EXPECT_EQ(f.pixels, Expected(zorsim::PictureType::kRaw10, f.header.word1, {0, 0, kWidth, kHeight}));
}

TEST_F(Monitoring, TheCutOutAndTheSlotsAreProgrammedBeforeTheStream) {
  Open(SmallCamera("parallel"));
  Start(2, 0x01, {16, 4, 32, 8}, 3);
  // The order is part of the check: cut-out and slot layout come first and the stream bit in
  // 0xB0000000 last, so that no frame is produced with old settings. Horizontal values are doubled
  // on this bus, 16 to 32 and 32 to 64; rows stay 4 and 8. Three slots give the layout value of
  // two, (2 + 2) << 7 | 1 = 513, because slots count in pairs there.
  EXPECT_EQ(Writes(*board_), (std::vector<RegisterWrite>{{0xB0000010, 32},
                                                         {0xB0000014, 4},
                                                         {0xB0000018, 64},
                                                         {0xB000001C, 8},
                                                         {0x08000024, 0},
                                                         {0x70000204, 3u << 24},
                                                         {0x70000214, (2 + 2) << 7 | 1},
                                                         {0xA0000000, 1},
                                                         {0x60000000, 0x110001},
                                                         {0xB0000000, 1}}));
  // The cut-out alone is delivered, 32 * 8 * 2 = 512 bytes, while cameraWidth in the header still
  // names the full 64.
  const Frame f = Next(32 * 8 * 2);
  EXPECT_EQ(f.header.frameWidth, 32u);
  EXPECT_EQ(f.header.frameHeight, 8u);
  EXPECT_EQ(f.header.cameraWidth, kWidth);
  EXPECT_EQ(f.pixels, Expected(zorsim::PictureType::kUyvy, f.header.word1, {16, 4, 32, 8}));
}

TEST_F(Monitoring, StopDeliversTheFramesStillOnTheBoardThenTurnsIdle) {
  // The board's time stands still unless the test moves it, so the ring holds a known count.
  zorsim::BoardProfile profile = SmallCamera("parallel2");
  auto sim = AddBoard(profile);
  // The lambda given to SetClock reads this value on each call, so frames appear on the board only
  // when the test moves it.
  std::atomic<std::chrono::steady_clock::time_point> boardTime{std::chrono::steady_clock::now()};
  sim->SetClock([&] { return boardTime.load(); });
  board_ = sim;
  // Every read of the data pipe takes 7 ms of the library's clock.
  HookDriver([&](plat::usb::Device &, std::uint32_t code, const void *in, std::uint32_t, void *,
                 std::uint32_t, std::uint32_t *, plat::usb::Milliseconds) -> std::optional<plat::ErrorCode> {
    std::uint32_t pipe = 0;
    if (code == plat::usb::kIoctlBulkRead && in != nullptr) std::memcpy(&pipe, in, 4);
    if (code == plat::usb::kIoctlBulkRead && pipe == Process().pipes.dataIn.index)
      clock_.now += std::chrono::milliseconds(7);
    return std::nullopt;
  });
  // Open is not used in this test because the board's clock and the driver hook have to be in
  // place before the library touches the board.
  InitAndOpen(ZORUSB20_KIND_MONITOR);
  Start(2, 0x01, {0, 0, kWidth, kHeight}, 4);
  // At 1 ms per frame, 3.5 ms complete frames 0, 1 and 2. The extra half millisecond keeps the
  // count away from a frame boundary.
  boardTime = boardTime.load() + std::chrono::microseconds(3500);  // three frames in the ring

  std::vector<std::uint32_t> numbers;
  // Takes frame 0, which leaves two in the ring for the drain after the stop.
  numbers.push_back(Next(kWidth * kHeight * 2).header.word1);
  board_->ClearJournal();
  ASSERT_EQ(ZORUSB20_MonStop(), ZORUSB20_RET_NORMAL);
  // Stopping only turns the stream off. The other two registers are written later, by the poll
  // that finds the ring empty.
  EXPECT_EQ(Writes(*board_), (std::vector<RegisterWrite>{{0xB0000000, 0}}));
  EXPECT_EQ(Board().runState, 1u) << "monitoring until the board's ring is empty";
  // One frame has been polled so far, so the average is its single read of 7 ms.
  EXPECT_EQ(Board().pollTimeMs, 7u) << "the average read time of the frames polled";

  board_->ClearJournal();
  int state = 2;
  // Two polls deliver frames 1 and 2 and the third finds nothing, so ten are ample and still bound
  // the loop.
  for (int poll = 0; poll < 10; ++poll) {
    ASSERT_EQ(ZORUSB20_GetStatus2(&state), ZORUSB20_RET_NORMAL);
    if (state != 2) break;
    FrameHeader h{};
    ASSERT_EQ(ZORUSB20_MonGetHeader(&h), ZORUSB20_RET_NORMAL);
    std::vector<std::uint8_t> pixels(kWidth * kHeight * 2);
    std::uint32_t received = 0;
    ASSERT_EQ(ZORUSB20_MonGetFrame(pixels.data(), static_cast<std::uint32_t>(pixels.size()), &received),
              ZORUSB20_RET_NORMAL);
    EXPECT_EQ(pixels, Expected(zorsim::PictureType::kUyvy, h.word1, {0, 0, kWidth, kHeight}));
    numbers.push_back(h.word1);
  }
  EXPECT_EQ(state, 1);
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(Board().runState, 0u);
  EXPECT_EQ(Board().monitorStopped, 0u);
  // These writes come from the last GetStatus2 call, the one answering 1. That poll also sets the
  // run state to idle and clears monitorStopped, so a caller who stops polling early leaves the
  // run open.
  EXPECT_EQ(Writes(*board_), (std::vector<RegisterWrite>{{0xA0000000, 0}, {0x60000000, 0x110000}}));
  EXPECT_EQ(Board().framesPolled, 3u);

  // Idle again: the status reads the camera, not the data pipe.
  BoardStatus idle{};
  ASSERT_EQ(ZORUSB20_GetStatus(&idle), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(idle.runState, 0u);
  EXPECT_EQ(idle.cameraWidth, kWidth);
}

TEST_F(Monitoring, AStopWithoutItsDrainThenACloseLeavesTheBoardStartable) {
  Open(SmallCamera("parallel2"));
  Start(2, 0x01, {0, 0, kWidth, kHeight});
  Next(kWidth * kHeight * 2);
  ASSERT_EQ(ZORUSB20_MonStop(), ZORUSB20_RET_NORMAL);
  // Cleared after MonStop, so the three writes expected below all belong to Close. It turns the
  // stream off once more and then does what the last poll of a drain would have done.
  board_->ClearJournal();
  ZORUSB20_Close(ZORUSB20_KIND_MONITOR);
  EXPECT_EQ(Board().runState, 0u) << "nobody is left to drain the run";
  EXPECT_EQ(Board().monitorStopped, 0u);
  EXPECT_EQ(Writes(*board_),
            (std::vector<RegisterWrite>{{0xB0000000, 0}, {0xA0000000, 0}, {0x60000000, 0x110000}}));

  // The next user finds the board idle: its status reads the camera, and monitoring starts again.
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
  BoardStatus status{};
  ASSERT_EQ(ZORUSB20_GetStatus(&status), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(status.runState, 0u);
  EXPECT_EQ(status.cameraWidth, kWidth);
  Start(2, 0x01, {0, 0, kWidth, kHeight});
  Next(kWidth * kHeight * 2);
  EXPECT_EQ(ZORUSB20_MonStop(), ZORUSB20_RET_NORMAL);
}

TEST_F(Monitoring, AFailedPollIsReportedAndTheStateKept) {
  Open(SmallCamera("parallel"));
  Start(2, 0x01, {0, 0, kWidth, kHeight});
  // After this fault the library's requests fail as they do for a device pulled from the bus.
  board_->Inject(*zorsim::ParseFault("unplug"));
  int state = 0;
  // A driver failure is returned as the library's Win32 flag combined with the system error code,
  // so the caller can read the cause from the result.
  EXPECT_EQ(ZORUSB20_GetStatus2(&state), ZORUSB20_RET_ERROR_WIN32 | plat::kErrorDeviceNotConnected);
  // A failed poll does not end the run, unlike a stop that fails because the board is gone, which
  // sets the state to idle.
  EXPECT_EQ(Board().runState, 1u);
  EXPECT_FALSE(Process().frameReady);
}

TEST_F(Monitoring, AStartThatCannotReachTheBoardLeavesItIdle) {
  Open(SmallCamera("parallel"));
  board_->Inject(*zorsim::ParseFault("unplug"));
  const MonitorWindow window{0, 0, kWidth, kHeight};
  EXPECT_EQ(ZORUSB20_MonStart(&window), ZORUSB20_RET_ERROR_WIN32 | plat::kErrorDeviceNotConnected);
  // The run state must not say monitoring after a failed start, or the next status call would look
  // for a waiting frame instead of reading the camera.
  EXPECT_EQ(Board().runState, 0u);
}

TEST_F(Monitoring, AStopThatFindsTheBoardGoneEndsTheRunAndTheNextOpenSetsTheBoardUpAgain) {
  Open(SmallCamera("parallel"));
  Start(2, 0x01, {0, 0, kWidth, kHeight});
  board_->Inject(*zorsim::ParseFault("unplug"));
  EXPECT_EQ(ZORUSB20_MonStop(), ZORUSB20_RET_ERROR_WIN32 | plat::kErrorDeviceNotConnected);
  EXPECT_EQ(Board().runState, 0u);
  // Clearing setUpDone is what makes the next open repeat the set-up. Were it left at 1, a board
  // that lost its registers with its power would be used without them.
  EXPECT_EQ(Board().setUpDone, 0u);
  ZORUSB20_Close(ZORUSB20_KIND_MONITOR);
  // The board comes back as a board fresh from power-up: set up again by the next open.
  board_->Replug();
  // Writes from before the replug are dropped here, so those found after the open can only be the
  // new set-up.
  board_->ClearJournal();
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(Board().setUpDone, 1u);
  EXPECT_FALSE(zorusb::test::Writes(*board_).empty()) << "the set-up writes";
  BoardStatus status{};
  ASSERT_EQ(ZORUSB20_GetStatus(&status), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(status.runState, 0u);
}

TEST_F(Monitoring, BlocksThatAreNoFrameOrHaveNoHeightAreNotHandedOut) {
  struct Case {
    const char *what;
    std::vector<std::uint32_t> words;  // header words, big-endian on the pipe
    std::size_t bytes;
    int state;
  };
  // A frame needs a nonzero word 0, a height and pixels behind the 512-byte header; 2048 is 64 *
  // 16 * 2. Each other case breaks one of these, or sends an empty block, and must give state 1.
  const Case cases[] = {
      {"frame", {1, 5, 128, 16, 128, 16, 128, 16, 1000}, 512 + 2048, 2},
      {"no height", {1, 5, 128, 0, 128, 16, 128, 16, 1000}, 512 + 2048, 1},
      {"header alone", {1, 5, 128, 16, 128, 16, 128, 16, 1000}, 512, 1},
      {"word 0 clear", {0, 5, 128, 16, 128, 16, 128, 16, 1000}, 512 + 2048, 1},
      {"empty", {}, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Taking the fixture down and up by hand gives each case a new board and library state;
    // otherwise the frame left waiting by the first case would be seen by the next.
    TearDown();
    SetUp();
    Open(SmallCamera("parallel2"));
    const CaptureParam param{0x41, {0, 0, 0}, 2, 2};
    ASSERT_EQ(ZORUSB20_SetParam(&param), ZORUSB20_RET_NORMAL);
    ASSERT_EQ(WriteImage({0, 0x01}), ZORUSB20_RET_NORMAL);  // the 8-bit bus: two clocks per pixel
    Board().runState = ZORUSB20_RUN_MONITORING;  // the stream itself stays off: only the block below comes
    zorsim::Transfer block(c.bytes, 0);
    // Each word goes out with its highest byte first, so 5 becomes 0, 0, 0, 5. The size check
    // keeps the words inside the block.
    for (std::size_t i = 0; i < c.words.size() && 4 * i + 3 < block.size(); ++i) {
      for (int b = 0; b < 4; ++b) block[4 * i + b] = static_cast<std::uint8_t>(c.words[i] >> (24 - 8 * b));
    }
    board_->QueueData(block);
    int state = 0;
    // A block that is no frame is not an error: the call succeeds and only the state tells the
    // cases apart.
    ASSERT_EQ(ZORUSB20_GetStatus2(&state), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(Process().frameReady, c.state == 2);
    if (c.state == 2) {
      // The header's width of 128 counts bytes on the 8-bit bus, so it is halved to 64 pixels of 2
      // bytes each, over 16 rows.
      EXPECT_EQ(Process().frameBytes, 64u * 16 * 2);
      FrameHeader h{};
      ASSERT_EQ(ZORUSB20_MonGetHeader(&h), ZORUSB20_RET_NORMAL);
      EXPECT_EQ(h.word1, 5u);
      EXPECT_EQ(h.frameWidth, 64u);
      // The last header word is the frame period in microseconds: 100000000 / 1000 = 100000, which
      // is frames per second times 100.
      EXPECT_EQ(h.frameRate, 100000u);
    }
  }
}

// Frames of a megabyte and more are copied by another path than small ones: the bytes are the same,
// whatever the destination's alignment and the frame's length, and nothing after the frame is written.
TEST_F(Monitoring, LargeFramesAreCopiedWhole) {
  Open(SmallCamera("parallel"));
  // Pixels lie behind the 512-byte block header in the data buffer. The test writes them there
  // directly and never starts monitoring, which works because MonGetFrame copies what the buffer
  // holds without asking for a waiting frame.
  std::uint8_t *data = Process().dataBuffer.get() + 512;
  for (std::uint32_t size : {1u << 20, (3u << 20) + 37, 6220800u, 1000u}) {
    // i * 7 alone repeats every 256 bytes. Adding i >> 11 shifts the values every 2048 bytes, so a
    // piece copied 2048 bytes off its place is noticed.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 11));
    for (std::size_t offset : {0u, 1u, 8u, 15u}) {
      SCOPED_TRACE(std::to_string(size) + " at " + std::to_string(offset));
      // The bytes before the offset and the 16 after the frame hold 0xEE, so a copy that starts
      // early or runs past the end changes them.
      std::vector<std::uint8_t> out(size + offset + 16, 0xEE);
      std::uint32_t received = 0;
      ASSERT_EQ(ZORUSB20_MonGetFrame(out.data() + offset, size, &received), ZORUSB20_RET_NORMAL);
      EXPECT_EQ(received, size);
      EXPECT_TRUE(std::equal(data, data + size, out.begin() + static_cast<std::ptrdiff_t>(offset)));
      EXPECT_TRUE(std::all_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(offset),
                              [](std::uint8_t b) { return b == 0xEE; }));
      EXPECT_TRUE(std::all_of(out.end() - 16, out.end(), [](std::uint8_t b) { return b == 0xEE; }));
    }
  }
}

TEST_F(Monitoring, GetFrameRefusesMoreThanTheDataBufferHolds) {
  Open(SmallCamera("parallel"));
  std::uint32_t received = 7;
  std::uint8_t byte = 0;
  // With 512 bytes kept for the header, a request of dataBufferBytes - 511 is one byte more than
  // there are pixels. The one-byte destination is enough only because the size is refused before
  // the copy.
  EXPECT_EQ(
      ZORUSB20_MonGetFrame(&byte, static_cast<std::uint32_t>(Process().dataBufferBytes - 511), &received),
      ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB20_MonGetFrame(nullptr, 1, &received), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB20_MonGetFrame(&byte, 1, nullptr), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB20_MonGetHeader(nullptr), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB20_MonStart(nullptr), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB20_SetParam(nullptr), ZORUSB20_RET_ERROR_PARAM);
}

TEST_F(Monitoring, SetParamTakesTheModeOnlyWhenFlagged) {
  Open(SmallCamera("parallel"));
  // Mode 15 is passed without the mode flag, so the mode stays 2 while the slot count of 8 is
  // taken.
  const CaptureParam keep{0x40, {9, 9, 9}, 8, 15};
  ASSERT_EQ(ZORUSB20_SetParam(&keep), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(Board().mode, 2u);
  EXPECT_EQ(Board().monitorSlots, 8u);
  const CaptureParam take{0x41, {0, 0, 0}, 16, 15};
  ASSERT_EQ(ZORUSB20_SetParam(&take), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(Board().mode, 15u);
  EXPECT_EQ(Board().monitorSlots, 16u);
  // SetParam only records the values in the shared state; the board hears of them when monitoring
  // starts.
  EXPECT_TRUE(board_->Journal().empty());
}

TEST_F(Monitoring, MipiParametersProgramTheReceiver) {
  struct Case {
    MipiParam param;
    std::uint32_t lanes, map, recover, line, lineType;
  };
  // The receiver width of a 64-pixel RAW10 line is 32 words; the data type register reads 0x2B.
  const Case cases[] = {
      {{0x2B, 4, 0, 0, 0}, 0, 0x321000, 0, 0, 0},
      {{0x2B, 2, 1, 1, 1}, 2, 0x320100 | 0x20, 0x800000, 0x10000 | 32, 0x2B},
      {{0x2A, 1, 2, 0, 1}, 1, 0x302100, 0x800000, 0, 0},
      {{0x2C, 3, 3, 1, 0}, 3, 0x032100 | 0x80, 0, 0x10000 | 32, 0x2B},
  };
  Open(SmallCamera("mipi", 0x2B));
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << c.param.virtualChannel);
    // The registers start with bits the call has no business with, such as 0xF0 and 0xAB00000C.
    // They must survive, which shows that the old value is read and merged, not overwritten.
    board_->Poke(0x10000064, 0xF0);
    board_->Poke(0x10000068, 0xAB00000C);
    board_->Poke(0x10000078, 0xC0);
    // An embedded line adds to the register; without one, its width and enable are cleared.
    board_->Poke(0x1000006C, c.param.embeddedLine != 0 ? 0x2C000 : 0x3FFFF);
    ASSERT_EQ(ZORUSB20_SetMipiParameter(&c.param), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(Board().mipiDataType, c.param.dataType);
    EXPECT_EQ(board_->Peek(0x10000064), 0xF0 | c.lanes);
    EXPECT_EQ(board_->Peek(0x10000068), 0xAB00000C | c.map);
    EXPECT_EQ(board_->Peek(0x10000070), c.recover);
    EXPECT_EQ(board_->Peek(0x1000006C), 0x2C000 | c.line);
    // The embedded line's type comes from the board's data type register, not from the parameter:
    // the last case asks for 0x2C and still gets 0x2B.
    EXPECT_EQ(board_->Peek(0x10000078), 0xC0 | c.lineType);
  }
  const MipiParam channel4{0x2B, 1, 4, 0, 0};
  EXPECT_EQ(ZORUSB20_SetMipiParameter(&channel4), ZORUSB20_RET_ERROR_PARAM);
}

TEST_F(Monitoring, MipiParametersChangeNothingOnAParallelBoard) {
  Open(SmallCamera("parallel"));
  const MipiParam param{0x2A, 2, 1, 1, 1};
  // The call succeeds on a parallel board too, so a caller need not know the board's kind, but
  // neither a register nor the shared data type changes.
  ASSERT_EQ(ZORUSB20_SetMipiParameter(&param), ZORUSB20_RET_NORMAL);
  EXPECT_TRUE(board_->Journal().empty());
  EXPECT_EQ(Board().mipiDataType, 0u);
}

// ---- Width scaling by mode and data type ----

TEST(MonitorScaling, PollAndHeaderWidthsByModeBusAndDataType) {
  struct Case {
    std::uint32_t mode;
    bool wide, mipi;
    std::uint32_t dataType;
    std::uint32_t pollWidth, factor, headerWidth;  // of a header width of 400
  };
  // Bit 2 of the mode plays no part, so 6 gives what 2 gives. The poll and header widths are
  // separate rules: narrow mode 3 polls 100 units with factor 4 but reports 400, and RAW8 on MIPI
  // polls 400 but reports 1600.
  const Case cases[] = {
      {3, true, false, 0, 400, 3, 400},     {2, true, false, 0, 400, 2, 400},
      {2, true, true, 0x2B, 800, 2, 800},   {1, false, true, 0x2B, 800, 1, 800},
      {1, false, true, 0x2A, 400, 1, 1600}, {1, false, true, 0x2F, 400, 1, 400},
      {2, false, false, 0, 200, 2, 200},    {6, false, false, 0, 200, 2, 200},
      {3, false, false, 0, 100, 4, 400},    {1, false, false, 0, 400, 1, 400},
      {0, false, false, 0, 400, 1, 400},    {5, true, false, 0, 400, 1, 400},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " wide " << c.wide << " mipi " << c.mipi
                                    << " type " << c.dataType);
    const monitoring::WidthContext context{
        .mode = c.mode, .wide = c.wide, .mipi = c.mipi, .mipiDataType = c.dataType};
    const monitoring::PollScale poll = monitoring::ScalePoll(400, 400, context);
    EXPECT_EQ(poll.cameraWidth, c.pollWidth);
    EXPECT_EQ(poll.frameWidth, c.pollWidth);
    EXPECT_EQ(poll.factor, c.factor);
    EXPECT_EQ(monitoring::ScaleHeaderWidth(400, context), c.headerWidth);
  }
}

TEST(MonitorScaling, WindowRegistersCountBoardUnits) {
  using A = std::array<std::uint32_t, 4>;
  // The arguments stand for left 10, top 20, width 300 and height 40. Only the horizontal pair is
  // ever scaled.
  const auto window = [](std::uint32_t mode, bool wide, bool mipi) {
    return monitoring::WindowRegisters(10, 20, 300, 40, {.mode = mode, .wide = wide, .mipi = mipi});
  };
  EXPECT_EQ(window(2, false, false), (A{20, 20, 600, 40})) << "bytes of two-byte pixels, rows as they are";
  EXPECT_EQ(window(2, true, false), (A{10, 20, 300, 40}));
  EXPECT_EQ(window(1, false, false), (A{10, 20, 300, 40}));
  EXPECT_EQ(window(2, false, true), (A{5, 20, 150, 40})) << "pixel pairs";
  // The low bits hold half the slot count and the field from bit 7 that half doubled plus 2: 2
  // slots give 1 and 4, 16 give 8 and 18.
  EXPECT_EQ(monitoring::SlotLayoutRegister(2), (4u << 7) | 1);
  EXPECT_EQ(monitoring::SlotLayoutRegister(16), (18u << 7) | 8);
}

}  // namespace
}  // namespace zorusb::test
