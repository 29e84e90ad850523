// Initialisation, enumeration, opening with the board set-up, identity and status, journal-checked.
#include <gtest/gtest.h>

#include <cstring>

#include "ZORUSB20.h"
#include "board_fixture.h"
#include "device.h"
#include "shared_state.h"

namespace zorusb::test {
namespace {

// The set-up writes of a board that is not a MIPI board (I2C divider 92 for clock class 0).
std::vector<RegisterWrite> SetUpWrites(std::uint32_t firstDivider, std::uint32_t divider) {
  // Order counts, since the tests compare the whole list with what Writes gives back, which also
  // splits block writes into words. 0x48000008 is written twice: early with firstDivider, which
  // stays the same for a board kind whatever its clock class, and near the end with the divider of
  // the board's own clock class.
  return {{0x08000048, 0x20},     {0x0800004C, 0x20},
          {0x08000044, 0x40},     {0x10000010, 1},
          {0x10000014, 0x1A81DD}, {0x10000018, 0xA0180},
          {0x1000001C, 1},        {0x10000010, 0x10},
          {0x48000000, 1},        {0x48000008, firstDivider},
          {0x4800000C, 0x100},    {0x48000048, 1},
          {0x4800004C, 0x400},    {0x48000058, 0},
          {0x4800005C, 0x3FF},    {0x48000068, 1},
          {0x4800006C, 0},        {0x48000078, 0x400},
          {0x4800007C, 0x7FF},    {0x48000008, divider},
          {0x1000000C, 0},        {0x10000010, 0x10}};
}

using BoardSetUp = BoardTest;

TEST_F(BoardSetUp, TheFirstOpenSetsTheBoardUpOncePerSharedState) {
  struct Case {
    const char *profile;
    std::uint32_t config;
    std::uint32_t firstDivider, divider, clockClass;
  };
  // The low two bits of the configuration, 0, 1 and 2, come out as clock class 0, 2 and 1, and the
  // base divider is multiplied by 1, 4 and 2: 92 becomes 368 for 0x5 and 184 for 0x6, 117 becomes
  // 468 for 0x9.
  const Case cases[] = {{"parallel", 0x4, 92, 92, 0},
                        {"parallel", 0x5, 92, 368, 2},
                        {"parallel", 0x6, 92, 184, 1},
                        {"mipi", 0x8, 117, 117, 0},
                        {"mipi2", 0x9, 117, 468, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.profile << " config " << c.config);
    // The set-up runs once per shared state, so each case needs a new scope; the one made before
    // the test body started goes first.
    TearDown();
    BoardTest::SetUp();
    zorsim::BoardProfile profile = Profile(c.profile);
    profile.configRegister = c.config;
    auto board = AddBoard(profile);
    ASSERT_NE(ZORUSB20_Init(), nullptr);
    ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(Writes(*board), SetUpWrites(c.firstDivider, c.divider));
    // Reads and writes are compared as two separate lists, so how they interleave is not checked.
    const std::vector<std::uint32_t> reads = {0x080000D0, 0x080000D4, 0x10000008,
                                              0x08000000, 0x080000C0, 0x080000C4};
    EXPECT_EQ(Reads(*board), reads);
    EXPECT_EQ(clock_.slept, std::chrono::milliseconds(100));

    const BoardState &s = Board();
    EXPECT_EQ(s.setUpDone, 1u);
    EXPECT_EQ(s.mode, 2u);
    EXPECT_EQ(s.clockClass, c.clockClass);
    EXPECT_EQ(s.configRegister, c.config);
    EXPECT_EQ(s.registerImage[image::kBoardKind], board->Profile().BoardKind());
    // The version is stored split in two bytes: 0x0123 gives 0x23 low and 0x01 high.
    EXPECT_EQ(s.registerImage[image::kFpgaLow], board->Profile().fpgaVersion & 0xFF);
    EXPECT_EQ(s.registerImage[image::kFpgaHigh], board->Profile().fpgaVersion >> 8);
    EXPECT_EQ(s.registerImage[image::kSync], 4) << "bit 1 cleared, bit 2 kept";

    // Later opens, of either kind and after a new Init, leave the board as it is.
    ASSERT_EQ(ZORUSB20_Close(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
    // Closing the monitor kind writes a register, so the journal is cleared after the close and
    // not before.
    board->ClearJournal();
    ASSERT_NE(ZORUSB20_Init(), nullptr);
    ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_CONTROL), ZORUSB20_RET_NORMAL);
    ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
    EXPECT_TRUE(board->Journal().empty());
    EXPECT_EQ(Board().mode, 2u) << "Init keeps the shared state of a board set up";
  }
}

// No enumeration has taken place here, so the second open looks for a board again and finds the
// new one; after an enumeration that counted none it would fail.
TEST_F(BoardSetUp, AFailedOpenLeavesTheSetUpToTheNextOne) {
  ASSERT_NE(ZORUSB20_Init(), nullptr);
  EXPECT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_ERROR_OPEN);  // no board yet
  auto board = AddBoard("parallel");
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(Writes(*board), SetUpWrites(92, 92));
}

// The board is present but silent, so the open fails on a time-out. Both the set-up mark and the
// kind's open flag have to be 0 afterwards, or the retry would skip the set-up or find the kind
// taken.
TEST_F(BoardSetUp, ABoardThatStopsAnsweringIsNotSetUp) {
  auto board = AddBoard("parallel");
  board->Inject(*zorsim::ParseFault("silence"));
  ASSERT_NE(ZORUSB20_Init(), nullptr);
  EXPECT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_ERROR_WIN32 | plat::kErrorSemTimeout);
  EXPECT_EQ(Board().setUpDone, 0u);
  EXPECT_EQ(Shared().openFlag[0], 0u) << "the kind is free again";
  board->Inject(*zorsim::ParseFault("clear"));
  board->ClearJournal();
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(Writes(*board), SetUpWrites(92, 92));
}

TEST_F(BoardSetUp, InitResetsTheSharedDefaultsWhileNoBoardIsSetUp) {
  // These values differ from the defaults, so the checks below prove that Init wrote them.
  // setUpDone is still 0 in this new scope, which is what lets Init reset the state.
  Board().mode = 77;
  Shared().enumerated = 1;
  Board().registerImage[0] = 0;
  ASSERT_NE(ZORUSB20_Init(), nullptr);
  const BoardState &s = Board();
  EXPECT_EQ(s.mode, 6u);
  EXPECT_EQ(s.monitorSlots, 2u);
  EXPECT_EQ(Shared().enumerated, 0u);
  EXPECT_EQ(Shared().dataBufferSize, 0x10000000u);
  EXPECT_EQ(Shared().opened, 1u);
  // Bytes 10 and 11 hold 54000 low byte first: 0xF0 + 0xD2 * 256. The comparison covers these 14
  // bytes, and byte 32 is checked on its own.
  const std::uint8_t image[] = {0x40, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0xF0, 0xD2, 0, 0};  // 54000 = 0xD2F0
  EXPECT_EQ(std::memcmp(s.registerImage, image, sizeof image), 0);
  EXPECT_EQ(s.registerImage[32], 4);
  EXPECT_EQ(Process().dataBufferBytes, 0x10000000u);
}

// Board Select in one process: each board is set up the first time it is opened and measured as
// the board it is; a board chosen again keeps its set-up, whichever board was opened in between and
// whichever kind opens it.
TEST_F(BoardSetUp, EachBoardSelectedInTurnGetsItsOwnSetUpOnce) {
  auto mipi = AddBoard("mipi");          // camera width 1920 in mode 2 on the wide bus
  auto parallel = AddBoard("parallel");  // 640
  const auto ids = InitAndEnumerate(2);
  ASSERT_FALSE(HasFailure());
  struct Step {
    std::shared_ptr<zorsim::Board> board;
    std::uint32_t id;
    bool setUp;
    std::uint32_t firstDivider, divider;
    std::uint32_t width;
  };
  // Alternating the boards makes the third step the telling one: the mipi board is chosen again
  // after the parallel one was set up, and must not be set up a second time.
  const Step steps[] = {{mipi, ids[0], true, 117, 117, 1920},
                        {parallel, ids[1], true, 92, 92, 640},
                        {mipi, ids[0], false, 117, 117, 1920},
                        {parallel, ids[1], false, 92, 92, 640}};
  for (const Step &step : steps) {
    SCOPED_TRACE(testing::Message() << step.board->Profile().name);
    mipi->ClearJournal();
    parallel->ClearJournal();
    ZORUSB20_DeviceSelect(step.id);
    ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
    if (step.setUp) {
      EXPECT_EQ(Writes(*step.board), SetUpWrites(step.firstDivider, step.divider));
    } else {
      EXPECT_TRUE(Writes(*step.board).empty());
    }
    EXPECT_TRUE(Writes(step.board == mipi ? *parallel : *mipi).empty()) << "the other board is left alone";
    EXPECT_EQ(Board().registerImage[image::kBoardKind], step.board->Profile().BoardKind());
    BoardStatus st{};
    ASSERT_EQ(ZORUSB20_GetStatus(&st), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(st.cameraWidth, step.width);
    ASSERT_EQ(ZORUSB20_Close(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);

    // The same board, opened again by either kind, is not set up again.
    step.board->ClearJournal();
    // The journal was cleared after the close, whose stop write would otherwise count as set-up.
    ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_CONTROL), ZORUSB20_RET_NORMAL);
    ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
    EXPECT_TRUE(Writes(*step.board).empty());
    ASSERT_EQ(ZORUSB20_GetStatus(&st), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(st.cameraWidth, step.width);
    ASSERT_EQ(ZORUSB20_Close(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
    ASSERT_EQ(ZORUSB20_Close(ZORUSB20_KIND_CONTROL), ZORUSB20_RET_NORMAL);
  }
}

// A second board whose set-up breaks off part-way leaves the first board's set-up and settings as
// they were, and is itself set up whole at its next open.
TEST_F(BoardSetUp, ASecondBoardsFailedSetUpLeavesNothingInTheFirstBoards) {
  auto parallel = AddBoard("parallel");
  auto mipi = AddBoard("mipi");
  const auto ids = InitAndEnumerate(2);
  ASSERT_FALSE(HasFailure());

  // The first board, set up, with a monitor's settings: one-byte samples on the 8-bit bus.
  ZORUSB20_DeviceSelect(ids[0]);
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
  // With these settings the board has mode 1 and four monitor slots, unlike the mode 2 of a set-up
  // and the default of two slots, so a repeated set-up or a reset would show in the checks below.
  const CaptureParam param{0x41, {0, 0, 0}, 4, 1};
  ASSERT_EQ(ZORUSB20_SetParam(&param), ZORUSB20_RET_NORMAL);
  // Register 0 gets 0x01, which lacks the 0x40 that stands for the 16-bit bus, so the receiver
  // counts two clocks per pixel: 640 pixels give 1280.
  unsigned char control[] = {0, 0x01};
  ASSERT_EQ(ZORUSB20_I2COneBlockWrite(8, 2, 0, control), ZORUSB20_RET_NORMAL);
  BoardStatus st{};
  ASSERT_EQ(ZORUSB20_GetStatus(&st), ZORUSB20_RET_NORMAL);
  const std::uint32_t width = st.cameraWidth;  // bus clocks of a line: two per UYVY pixel
  EXPECT_EQ(width, 1280u);
  ASSERT_EQ(ZORUSB20_Close(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);

  // The second board goes away in the middle of its set-up (after its identity and a few writes).
  mipi->Inject(*zorsim::ParseFault("unplug-after:8"));
  ZORUSB20_DeviceSelect(ids[1]);
  // The exact code is not pinned down; what counts is that the open fails and the set-up is not
  // marked as done.
  EXPECT_NE(ZORUSB20_Open(ZORUSB20_KIND_CONTROL), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(Board().setUpDone, 0u);

  parallel->ClearJournal();
  ZORUSB20_DeviceSelect(ids[0]);
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
  EXPECT_TRUE(Writes(*parallel).empty()) << "the first board's set-up still holds";
  const BoardState &first = Board();
  EXPECT_EQ(first.registerImage[image::kBoardKind], parallel->Profile().BoardKind());
  EXPECT_EQ(first.mode, 1u);
  EXPECT_EQ(first.monitorSlots, 4u);
  EXPECT_EQ(first.registerImage[image::kControl], 0x01);
  EXPECT_EQ(first.registerImage[image::kFpgaLow], parallel->Profile().fpgaVersion & 0xFF);
  ASSERT_EQ(ZORUSB20_GetStatus(&st), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(st.cameraWidth, width);
  EXPECT_EQ(st.fpgaVersion, 123u);
  ASSERT_EQ(ZORUSB20_Close(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);

  // The second board back: its next open sets it up whole, as the board it is.
  mipi->Inject(*zorsim::ParseFault("clear"));
  // Drops the writes of the broken-off attempt, so that a set-up resumed in the middle would not
  // pass for a whole one.
  mipi->ClearJournal();
  ZORUSB20_DeviceSelect(ids[1]);
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_CONTROL), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(Writes(*mipi), SetUpWrites(117, 117));
  EXPECT_EQ(Board().registerImage[image::kBoardKind], mipi->Profile().BoardKind());
  // Mode 2 comes from this board's own set-up; the first board's mode 1 must not carry over.
  EXPECT_EQ(Board().mode, 2u);
  ASSERT_EQ(ZORUSB20_GetStatus(&st), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(st.cameraWidth, 1920u);
}

using Enumeration = BoardTest;

TEST_F(Enumeration, IdsCarryTheBoardKindBitsAndTheLastBoardStaysSelected) {
  auto first = AddBoard("parallel");  // configuration 0x4
  auto second = AddBoard("mipi");     // configuration 0x8
  ASSERT_NE(ZORUSB20_Init(), nullptr);
  int count = 0;
  std::uint32_t ids[16] = {};
  ASSERT_EQ(ZORUSB20_EnumDevice(1, &count, ids), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(count, 2);
  // The board index sits in the low 16 bits and the kind above it: configuration 0x4 >> 2 is 1,
  // giving 0x10000 for board 0, and 0x8 >> 2 is 2, giving 0x20001 for board 1.
  EXPECT_EQ(ids[0], 0x10000u);
  EXPECT_EQ(ids[1], 0x20001u);
  EXPECT_EQ(Shared().deviceCount, 2u);
  EXPECT_EQ(Shared().enumerated, 1u);
  EXPECT_EQ(Shared().openFlag[1], 0u) << "the enumeration gives its kind 2 back";

  // No selection after the enumeration: the second board is opened.
  first->ClearJournal();
  second->ClearJournal();
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
  EXPECT_TRUE(first->Journal().empty());
  EXPECT_FALSE(second->Journal().empty());
}

// The enumeration takes kind 2 for itself, so a board already open as that kind is passed over
// without an error. Starting at -1 proves that the 0 was written.
TEST_F(Enumeration, ABoardHeldAsKindTwoIsNotCounted) {
  AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_CONTROL);
  int count = -1;
  ASSERT_EQ(ZORUSB20_EnumDevice(0, &count, nullptr), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(count, 0);
}

// Both boards have the same profile, so the journals are what tells which one was opened.
TEST_F(Enumeration, OpenWithoutEnumerationOpensBoardZero) {
  auto first = AddBoard("parallel");
  auto second = AddBoard("parallel");
  ASSERT_NE(ZORUSB20_Init(), nullptr);
  ZORUSB20_DeviceSelect(1);  // forgotten: without an enumeration board 0 is opened
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
  EXPECT_FALSE(first->Journal().empty());
  EXPECT_TRUE(second->Journal().empty());
  EXPECT_EQ(Shared().deviceCount, 1u);
  BoardStatus status{};
  EXPECT_EQ(ZORUSB20_GetStatus(&status), ZORUSB20_RET_NORMAL);
}

TEST_F(Enumeration, SelectChoosesTheBoardAfterAnEnumeration) {
  auto first = AddBoard("parallel");
  auto second = AddBoard("parallel");
  ASSERT_NE(ZORUSB20_Init(), nullptr);
  int count = 0;
  std::uint32_t ids[16] = {};
  ASSERT_EQ(ZORUSB20_EnumDevice(1, &count, ids), ZORUSB20_RET_NORMAL);
  first->ClearJournal();
  second->ClearJournal();
  // Without this call the second board, left selected by the enumeration, would be opened. ids[0]
  // is 0x10000, whose low 16 bits give index 0.
  ZORUSB20_DeviceSelect(ids[0]);  // the kind bits above bit 15 are not part of the index
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
  EXPECT_FALSE(first->Journal().empty());
  EXPECT_TRUE(second->Journal().empty());
}

// An enumeration that counted none is remembered: the open does not search again, and the status
// and register calls fail with the same code.
TEST_F(Enumeration, AfterCountingNoBoardOpenAndStatusFail) {
  ASSERT_NE(ZORUSB20_Init(), nullptr);
  int count = -1;
  ASSERT_EQ(ZORUSB20_EnumDevice(0, &count, nullptr), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(count, 0);
  AddBoard("parallel");  // plugged in after the enumeration: not seen until the next one
  BoardStatus status{};
  int state = 0;
  std::uint32_t value = 0;
  EXPECT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_ERROR_OPEN);
  EXPECT_EQ(ZORUSB20_GetStatus(&status), ZORUSB20_RET_ERROR_OPEN);
  EXPECT_EQ(ZORUSB20_GetStatus2(&state), ZORUSB20_RET_ERROR_OPEN);
  EXPECT_EQ(ZORUSB20_ReadReg(0x08000000, &value), ZORUSB20_RET_ERROR_OPEN);
  ASSERT_EQ(ZORUSB20_EnumDevice(0, &count, nullptr), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
}

using Identity = BoardTest;

TEST_F(Identity, BoardInfoFromTheIdentifierRegisters) {
  struct Case {
    const char *profile;
    std::uint32_t boardClass, model, idChars;
  };
  const Case cases[] = {{"parallel", 2, 9, 0x3930474B}, {"mipi2", 1, 6, 0x36304755}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.profile);
    TearDown();
    BoardTest::SetUp();
    AddBoard(c.profile);
    InitAndOpen(ZORUSB20_KIND_MONITOR);
    BoardInfo info{};
    ASSERT_EQ(ZORUSB20_GetBoardInfo(&info), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(info.boardClass, c.boardClass);
    EXPECT_EQ(info.model, c.model);
    EXPECT_EQ(info.idChars, c.idChars);
  }
  // A board is still open from the last case, so the error comes from the null pointer and not
  // from a missing board.
  EXPECT_EQ(ZORUSB20_GetBoardInfo(nullptr), ZORUSB20_RET_ERROR_PARAM);
}

TEST_F(Identity, MipiInformationFromTheReceiver) {
  zorsim::BoardProfile raw10 = Profile("mipi");
  raw10.dataType = 0x2B;
  raw10.pictureType = 6;
  auto board = AddBoard(raw10);
  InitAndOpen(ZORUSB20_KIND_MONITOR);
  board->Poke(0x10000064, 0x1F2);
  board->Poke(0x1000006C, 0x10780);
  board->Poke(0x10000070, 0x800000);
  MipiInfo info{};
  ASSERT_EQ(ZORUSB20_GetMipiInfomation(&info), ZORUSB20_RET_NORMAL);
  // The lane status is the value poked at 0x10000064 without its low four bits: 0x1F2 >> 4 is
  // 0x1F.
  EXPECT_EQ(info.laneStatus, 0x1Fu);
  EXPECT_EQ(info.dataType, 0x2Bu);
  // Period and width are cut to the low 20 and 22 bits, while the embedded line and error control
  // below come back as whole registers.
  EXPECT_EQ(info.framePeriod, board->Profile().FramePeriod() & 0xFFFFF);
  EXPECT_EQ(info.width, board->Peek(0x10000040) & 0x3FFFFF);
  EXPECT_EQ(info.height, 1080u);
  EXPECT_EQ(info.embeddedLine, board->Peek(0x1000006C));
  EXPECT_EQ(info.errorControl, board->Peek(0x10000070));
}

// The receiver's frame period, in microseconds, is the one figure behind the idle status's rate, the
// MIPI information's period (which the information dialog turns into frames per second) and the
// frame header's rate.
TEST_F(Identity, TheReceiversPeriodGivesTheCamerasRateEverywhere) {
  for (const double rate : {15.0, 30.0, 60.0}) {
    SCOPED_TRACE(rate);
    TearDown();
    BoardTest::SetUp();
    zorsim::BoardProfile profile = Profile("mipi");
    profile.width = 64;
    profile.height = 16;
    profile.frameRate = rate;
    AddBoard(profile);
    InitAndOpen(ZORUSB20_KIND_MONITOR);
    BoardStatus idle{};
    ASSERT_EQ(ZORUSB20_GetStatus(&idle), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(idle.frameRate, static_cast<std::uint32_t>(rate));
    MipiInfo info{};
    ASSERT_EQ(ZORUSB20_GetMipiInfomation(&info), ZORUSB20_RET_NORMAL);
    ASSERT_NE(info.framePeriod, 0u);
    // The period in microseconds over 1000 is milliseconds, and 1000 over that is the rate: 33333
    // gives 33.333 ms and about 30 frames per second.
    EXPECT_NEAR(1.0 / (info.framePeriod / 1000.0) * 1000.0, rate, 0.01) << "the dialog's TCB_FPS";

    const MonitorWindow window{0, 0, 64, 16};
    ASSERT_EQ(ZORUSB20_MonStart(&window), ZORUSB20_RET_NORMAL);
    int state = 1;
    for (int poll = 0; poll < 500 && state != 2; ++poll)
      ASSERT_EQ(ZORUSB20_GetStatus2(&state), ZORUSB20_RET_NORMAL);
    ASSERT_EQ(state, 2);
    FrameHeader header{};
    ASSERT_EQ(ZORUSB20_MonGetHeader(&header), ZORUSB20_RET_NORMAL);
    // The header holds hundredths of a frame per second in whole numbers: 100000000 / 33333 is
    // 3000, for 30.00. The tolerance of 0.01 leaves room for the fraction cut off by the division.
    EXPECT_EQ(header.frameRate, 100000000u / info.framePeriod) << "the same period as the frame blocks";
    EXPECT_NEAR(header.frameRate / 100.0, rate, 0.01);
  }
}

TEST_F(Identity, MipiInformationIsZeroOnAParallelBoard) {
  auto board = AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_MONITOR);
  MipiInfo info;
  // Filled with ones first, so that a zero proves the call wrote the field.
  std::memset(&info, 0xFF, sizeof info);
  ASSERT_EQ(ZORUSB20_GetMipiInfomation(&info), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(info.laneStatus | info.dataType | info.width | info.errorCounters, 0u);
  // The answer is given without reading or writing a register.
  EXPECT_TRUE(board->Journal().empty());
}

using Status = BoardTest;

TEST_F(Status, IdleStatusReportsTheCameraAndKeepsItsFigures) {
  auto board = AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_MONITOR);
  // The window gets a size other than the camera's 640 by 480, so the two pairs cannot be taken
  // for each other.
  board->Poke(0xB0000018, 320);
  board->Poke(0xB000001C, 240);
  BoardStatus st{};
  ASSERT_EQ(ZORUSB20_GetStatus(&st), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(st.status, 1u);
  EXPECT_EQ(st.fpgaVersion, 123u);  // BCD 0x0123
  EXPECT_EQ(st.firmwareVersion, 0x900u);
  EXPECT_EQ(st.runState, 0u);
  EXPECT_EQ(st.cameraWidth, 640u);  // mode 2 after set-up, 16-bit bus by default: as read
  EXPECT_EQ(st.cameraHeight, 480u);
  EXPECT_EQ(st.windowWidth, 320u);
  EXPECT_EQ(st.windowHeight, 240u);
  EXPECT_EQ(st.frameSize[0], 640u);
  EXPECT_EQ(st.frameSize[1], 480u);
  EXPECT_EQ(st.frameRate, 30u);
  // The idle status also stores its figures in the board's state, where later calls pick them up;
  // the frame rate reported in run state 3 is one of them.
  const BoardState &s = Board();
  EXPECT_EQ(s.frameRate, 30u);
  EXPECT_EQ(s.fpgaVersion, 123u);
  EXPECT_EQ(s.firmwareVersion, 0x900u);
  EXPECT_EQ(s.pixelCount, 640u * 480u * 2) << "two bytes per pixel in mode 2";
}

TEST_F(Status, IdleWidthFollowsModeBusAndDataType) {
  struct Case {
    const char *profile;
    std::uint32_t mode;
    bool wide;
    std::uint32_t dataType;
    std::uint32_t width;  // of a receiver that counts 640 (parallel, 16-bit bus) or 960 (MIPI RAW10 words)
  };
  // The parallel count of 640 on the 8-bit bus stays 640 in mode 1, is halved in mode 2 and
  // quartered in mode 3. The MIPI count of 960 is doubled in mode 2 on the wide bus and halved in
  // mode 3 on the narrow one; in mode 1 the data type decides: 0x2A times 4, 0x2B times 2, 0x2F
  // times 1.
  const Case cases[] = {
      {"parallel", 3, true, 0, 640},  {"parallel", 2, true, 0, 640},  {"parallel", 1, false, 0, 640},
      {"parallel", 3, false, 0, 160}, {"parallel", 2, false, 0, 320}, {"mipi", 2, true, 0, 1920},
      {"mipi", 1, false, 0x2A, 3840}, {"mipi", 1, false, 0x2F, 960},  {"mipi", 1, false, 0x2B, 1920},
      {"mipi", 3, false, 0, 480},     {"mipi", 0, false, 0, 960},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.profile << " mode " << c.mode << " wide " << c.wide << " type "
                                    << c.dataType);
    TearDown();
    BoardTest::SetUp();
    AddBoard(c.profile);
    InitAndOpen(ZORUSB20_KIND_MONITOR);
    BoardState &s = Board();
    // Set after the open, whose set-up leaves mode 2. The board itself is not told of the change,
    // so its receiver goes on counting 640 or 960.
    s.mode = c.mode;
    s.mipiDataType = c.dataType;
    s.registerImage[image::kControl] = c.wide ? 0x40 : 0;
    BoardStatus st{};
    ASSERT_EQ(ZORUSB20_GetStatus(&st), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(st.cameraWidth, c.width);
  }
}

TEST_F(Status, OnlyTheWordsOfTheRunStateAreWritten) {
  struct Case {
    std::uint32_t runState;
    std::vector<int> written;
  };
  // Word positions in BoardStatus that the call fills. The others keep what the caller's structure
  // held, and run state 9 fills none although the call succeeds.
  const Case cases[] = {
      {1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {2, {0, 1, 2, 3, 4, 11}},
      {3, {0, 1, 2, 3, 4, 11, 12}},
      {9, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "run state " << c.runState);
    TearDown();
    BoardTest::SetUp();
    auto board = AddBoard("parallel");
    InitAndOpen(ZORUSB20_KIND_MONITOR);
    Board().runState = c.runState;
    // Differs from the camera's 30, so run state 3 can be seen to report the stored rate and not a
    // new reading.
    Board().frameRate = 25;
    // While monitoring, the poll reads the data pipe once: the board answers with no frame.
    if (c.runState == 1) board->QueueData(zorsim::Transfer(512, 0));
    BoardStatus st;
    std::memset(&st, 0xFF, sizeof st);
    ASSERT_EQ(ZORUSB20_GetStatus(&st), ZORUSB20_RET_NORMAL);
    const auto *words = reinterpret_cast<const std::uint32_t *>(&st);
    for (int w = 0; w < 13; ++w) {
      // A word counts as written when it is no longer all ones, so the test relies on no true
      // figure being 0xFFFFFFFF.
      const bool written = std::find(c.written.begin(), c.written.end(), w) != c.written.end();
      if (written) {
        EXPECT_NE(words[w], 0xFFFFFFFFu) << "word " << w;
      } else {
        EXPECT_EQ(words[w], 0xFFFFFFFFu) << "word " << w;
      }
    }
    if (c.runState == 3) {
      EXPECT_EQ(st.frameRate, 25u) << "the frame rate of the last idle status";
    }
    if (c.runState != 9) {
      EXPECT_EQ(st.runState, c.runState);
      EXPECT_EQ(st.status, 1u) << "nothing waits";
    }
  }
}

TEST_F(Status, QuickStatusAnswersOneWhenNothingWaits) {
  auto board = AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_MONITOR);
  for (std::uint32_t runState : {0u, 1u, 2u, 3u}) {
    // Forced straight into the shared state, with no capture running; in run state 1 the poll
    // reads the data pipe and so needs a block to read.
    Board().runState = runState;
    if (runState == 1) board->QueueData(zorsim::Transfer(512, 0));  // the board's no-frame block
    int state = 0;
    ASSERT_EQ(ZORUSB20_GetStatus2(&state), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(state, 1) << runState;
  }
  EXPECT_EQ(ZORUSB20_GetStatus2(nullptr), ZORUSB20_RET_ERROR_PARAM);
}

// Opens the control kind, which shows that reading a register does not need the monitor kind.
TEST_F(Status, ReadRegReadsOneRegister) {
  auto board = AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_CONTROL);
  board->Poke(0x10000030, 0x5A);
  std::uint32_t value = 0;
  ASSERT_EQ(ZORUSB20_ReadReg(0x10000030, &value), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(value, 0x5Au);
  EXPECT_EQ(ZORUSB20_ReadReg(0x10000030, nullptr), ZORUSB20_RET_ERROR_PARAM);
}

TEST_F(Status, ClosingTheMonitorKindStopsTheMonitorWindow) {
  auto board = AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_MONITOR);
  ASSERT_EQ(ZORUSB20_Close(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
  // InitAndOpen emptied the journal, so the list holds just the stop write of the close; an extra
  // write would fail the comparison too.
  const std::vector<RegisterWrite> expected = {{0xB0000000, 0}};
  EXPECT_EQ(Writes(*board), expected);
}

}  // namespace
}  // namespace zorusb::test
