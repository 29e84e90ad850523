// The register image of device 8: what each write changes on the board, what reads refresh, the
// image shared between processes, the PLL load and the GPIO access.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZORUSB20.h"
#include "board_fixture.h"
#include "device.h"
#include "shared_board_fixture.h"
#include "shared_state.h"

namespace zorusb::test {
namespace {

// Control, mode and the two registers after it lie on consecutive word addresses, so the journals
// below can be read as offsets from 0x10000000.
constexpr std::uint32_t kControl = 0x10000000;
constexpr std::uint32_t kMode = 0x10000004;
constexpr std::uint32_t k08 = 0x10000008;
constexpr std::uint32_t k0C = 0x1000000C;
// Base of four consecutive timing words, which T writes at 0xB0000040, 44, 48 and 4C. The MIPI
// rows that expect W(kTiming, ...) load the first word alone.
constexpr std::uint32_t kTiming = 0xB0000040;

using Timing = std::array<std::uint32_t, 4>;
constexpr Timing kA{0x1270C8, 0x238000, 0x33F23D, 0x3F647};
// kB and kBPrime differ in the last word alone. On the 16-bit parallel bus modes 1 and 5 load kB,
// modes 2 and 6 load kBPrime; the 8-bit parallel rows load kD.
constexpr Timing kB{0x123001, 0x3C040, 0, 0};
constexpr Timing kBPrime{0x123001, 0x3C040, 0, 0x38000};
constexpr Timing kC{0x127081, 0x238200, 0x33F074, 0x3F40E};
constexpr Timing kD{0x121000, 0x222000, 0x324000, 0x38000};

// A list of expected writes built piece by piece.
struct Expect {
  std::vector<RegisterWrite> writes;
  // Returns the object itself so that a table row can chain its steps. The journal is compared in
  // order, so the order of the calls matters.
  Expect &W(std::uint32_t address, std::uint32_t value) {
    writes.push_back({address, value});
    return *this;
  }
  Expect &T(const Timing &t) {
    for (int i = 0; i < 4; ++i) W(kTiming + 4 * i, t[i]);
    return *this;
  }
};

// The first byte selects a register and the rest are stored from there on: {9, 0x11, 0x22} fills
// registers 9 and 10, and a single byte just moves the index.
std::uint32_t WriteImage(std::vector<unsigned char> bytes) {
  return ZORUSB20_I2COneBlockWrite(8, static_cast<unsigned>(bytes.size()), 0, bytes.data());
}

// A read starts at the current index, so a one-byte write selects the register first and has to
// succeed. Without code, a failed read fails the test; with code, the caller judges the result, as
// the unplugged-board test does.
std::vector<unsigned char> ReadImage(std::uint8_t first, unsigned count, std::uint32_t *code = nullptr) {
  std::vector<unsigned char> bytes(count);
  EXPECT_EQ(WriteImage({first}), ZORUSB20_RET_NORMAL);
  const std::uint32_t r = ZORUSB20_I2COneBlockRead(8, count, 0, bytes.data());
  if (code != nullptr) {
    *code = r;
  } else {
    EXPECT_EQ(r, ZORUSB20_RET_NORMAL);
  }
  return bytes;
}

// A failed ASSERT returns from this helper and not from the test, which is marked failed but runs
// on.
void SetMode(std::uint32_t mode) {
  const CaptureParam param{1, {0, 0, 0}, 2, mode};
  ASSERT_EQ(ZORUSB20_SetParam(&param), ZORUSB20_RET_NORMAL);
}

class RegisterImage : public BoardTest {
protected:
  // The board has to be there before the library opens it. Tests that compare the journal without
  // clearing it rely on the open leaving it empty.
  void Open(const std::string &profile) {
    board_ = AddBoard(profile);
    InitAndOpen(ZORUSB20_KIND_MONITOR);
    clock_.slept = {};  // the open's own settling is not what the tests count
  }
  std::shared_ptr<zorsim::Board> board_;
};

// Bit 6 of the byte asks for the 16-bit bus and bit 0 enables the receiver. With 0x41, control
// becomes 0x201 ahead of the timing and is not written again. With 0x40 it is written back as
// 0x200 and, in the rows that load a timing, gets its second value after it.
TEST_F(RegisterImage, TheBusWidthRegisterProgramsReceiverAndTimingByBoardModeAndDataType) {
  struct Case {
    const char *profile;
    std::uint32_t mode;
    std::uint8_t dataType;
    std::uint8_t byte;
    // Differs from the written byte when bit 6 is forced on. Modes 5 and 6 have bit 2 set, so on a
    // parallel board 0x01 is kept as 0x41 and 0x00 as 0x40.
    std::uint8_t stored;
    Expect expect;
  };
  const Case cases[] = {
      // Parallel boards, 16-bit bus, by the sample format of the mode.
      {"parallel", 2, 0, 0x41, 0x41, Expect{}.W(kControl, 0x201).T(kBPrime).W(kMode, 0x100000).W(k08, 1)},
      {"parallel", 2, 0, 0x40, 0x40,
       Expect{}.W(kControl, 0x200).T(kBPrime).W(kControl, 0x100).W(kMode, 0x100000).W(k08, 1)},
      {"parallel", 1, 0, 0x40, 0x40,
       Expect{}.W(kControl, 0x200).T(kB).W(kControl, 0x100).W(kMode, 0x100000).W(k08, 1)},
      {"parallel", 15, 0, 0x40, 0x40,
       Expect{}.W(kControl, 0x200).T(kA).W(kControl, 0x100).W(kMode, 0).W(k08, 0).W(k0C, 0)},
      {"parallel", 0, 0, 0x40, 0x40, Expect{}.W(kControl, 0x200)},
      // 8-bit bus.
      {"parallel", 2, 0, 0x00, 0x00, Expect{}.W(kControl, 0x200).T(kD)},
      // Wide samples in recordings need the 16-bit bus: the bit is forced on.
      {"parallel", 6, 0, 0x00, 0x40,
       Expect{}.W(kControl, 0x200).T(kBPrime).W(kControl, 0x100).W(kMode, 0x100000).W(k08, 1)},
      {"parallel", 5, 0, 0x01, 0x41, Expect{}.W(kControl, 0x201).T(kB).W(kMode, 0x100000).W(k08, 1)},
      // MIPI boards, by data type; mode bit 2 forces nothing there.
      {"mipi", 6, 0x2B, 0x00, 0x00,
       Expect{}.W(kControl, 0x200).W(kTiming, 0x3F688).W(kControl, 0x100).W(kMode, 0).W(k08, 0).W(k0C, 0)},
      {"mipi", 2, 0x2B, 0x40, 0x40,
       Expect{}
           .W(kControl, 0x200)
           .W(kTiming, 0x3F053)
           .W(kControl, 0x400100)
           .W(kMode, 0x100000)
           .W(k08, 0xFFFF)
           .W(k0C, 0)},
      {"mipi", 2, 0x1E, 0x41, 0x41, Expect{}.W(kControl, 0x201).W(kTiming, 0x3F053).W(k08, 0xFFFF).W(k0C, 0)},
      {"mipi", 2, 0x24, 0x40, 0x40,
       Expect{}.W(kControl, 0x200).T(kC).W(kControl, 0x100).W(kMode, 0).W(k08, 0xFFFF).W(k0C, 0)},
      {"mipi", 2, 0x2F, 0x41, 0x41, Expect{}.W(kControl, 0x201).T(kC).W(kMode, 0).W(k08, 0xFFFF).W(k0C, 0)},
      {"mipi", 2, 0x2A, 0x40, 0x40, Expect{}.W(kControl, 0x200)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.profile << " mode " << c.mode << " type 0x" << std::hex
                                    << int{c.dataType} << " byte 0x" << int{c.byte});
    // The framework has already run SetUp for this test, so each case tears that down first and
    // builds its own board. The framework's TearDown then ends the last case.
    TearDown();
    SetUp();
    Open(c.profile);
    SetMode(c.mode);
    if (c.dataType != 0) {
      const MipiParam mipi{c.dataType, 2, 0, 0, 0};
      ASSERT_EQ(ZORUSB20_SetMipiParameter(&mipi), ZORUSB20_RET_NORMAL);
    }
    // Control starts with bits 0 and 8 clear because the new value builds on the old: 0x200 plus
    // the enable gives 0x201. The journal is cleared after the setup calls so that the comparison
    // sees this one write's traffic.
    board_->Poke(kControl, 0x200);
    board_->ClearJournal();
    ASSERT_EQ(WriteImage({0, c.byte}), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(Writes(*board_), c.expect.writes);
    EXPECT_EQ(Board().registerImage[0], c.stored);
    EXPECT_EQ(Board().registerIndex, 1);
  }
}

TEST_F(RegisterImage, AnEnabledReceiverIsNotEnabledAgain) {
  Open("parallel");
  SetMode(0);
  ASSERT_EQ(WriteImage({0, 0x01}), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(board_->Peek(kControl) & 1, 1u);
  board_->ClearJournal();
  // Bit 0 of control is set by now, so the same byte causes no control write, but the timing is
  // loaded again.
  ASSERT_EQ(WriteImage({0, 0x01}), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(Writes(*board_), Expect{}.T(kD).writes) << "the 8-bit bus's timing alone";
}

// Register 46 bit 0 goes to mode bit 0, register 58 bit 0 to bit 7 and register 56 bit 6 to bit 3,
// so 0x110 becomes 0x111, 0x190 or 0x118. The byte's other bits are ignored: 0xFE clears bit 0.
// The mode is written even when its value stays the same.
TEST_F(RegisterImage, ModeAndGpioRegistersChangeOnlyTheirBits) {
  struct Case {
    std::uint8_t reg, byte;
    std::vector<RegisterWrite> writes;
  };
  const Case cases[] = {
      {46, 0x01, {{kMode, 0x111}}},
      {46, 0xFE, {{kMode, 0x110}}},
      {58, 0x01, {{kMode, 0x190}}},
      {58, 0x00, {{kMode, 0x110}}},
      {56, 0x40, {{kMode, 0x118}}},
      {56, 0xBF, {{kMode, 0x110}}},
      {1, 0x5A, {{0x10000030, 0x5A}}},
      {9, 0x33, {}},
      {0x80, 0xFF, {}},
  };
  Open("parallel");
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "register " << int{c.reg} << " byte " << int{c.byte});
    board_->Poke(kMode, 0x110);
    board_->ClearJournal();
    EXPECT_EQ(WriteImage({c.reg, c.byte}), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(Writes(*board_), c.writes);
    EXPECT_EQ(Board().registerImage[c.reg], c.byte);
  }
}

TEST_F(RegisterImage, SyncModeSetsTheSyncBitsAndReadsBackFromTheBoard) {
  Open("parallel");
  // Both bits are set beforehand to make their clearing visible: byte 0x02 has bits 0 and 2 clear,
  // which takes bits 0 and 8 out of control.
  board_->Poke(kControl, 0x101);
  ASSERT_EQ(WriteImage({0x20, 0x02}), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(board_->Peek(kMode) & 0xC, 0xCu);
  EXPECT_EQ(board_->Peek(kControl) & 0x101, 0u);
  EXPECT_EQ(ReadImage(0x20, 1), std::vector<unsigned char>{2});
  board_->Poke(kControl, 0x100);
  // The byte written was 2, but bit 2 follows control bit 8 at the time of the read: 2 | 4 = 6.
  EXPECT_EQ(ReadImage(0x20, 1), std::vector<unsigned char>{6});

  // In sync mode the VSync polarity belongs to the sync bits: register 56 leaves the board alone.
  board_->ClearJournal();
  ASSERT_EQ(WriteImage({0x38, 0x40}), ZORUSB20_RET_NORMAL);
  EXPECT_TRUE(Writes(*board_).empty());
  EXPECT_EQ(Board().registerImage[0x38], 0x40);

  // Bits 0 and 2 go to the receiver's enable and bit 8.
  board_->Poke(kControl, 0x200);
  ASSERT_EQ(WriteImage({0x20, 0x05}), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(board_->Peek(kControl), 0x301u);
  EXPECT_EQ(board_->Peek(kMode) & 0xC, 0u);
}

TEST_F(RegisterImage, ReadsRefreshTheGpioInputsAndTheIndexWraps) {
  Open("parallel");
  board_->SetGpioInputs(0xA5);
  ASSERT_EQ(WriteImage({9, 0x11, 0x22}), ZORUSB20_RET_NORMAL);
  // The test has not written register 2; its 0xA5 is fetched from the board's inputs during the
  // read.
  EXPECT_EQ(ReadImage(1, 3), (std::vector<unsigned char>{0, 0xA5, 0}));
  EXPECT_EQ(ReadImage(9, 2), (std::vector<unsigned char>{0x11, 0x22}));
  EXPECT_EQ(Board().registerIndex, 11);

  // A block from register 255 continues at register 0.
  ASSERT_EQ(WriteImage({0xFF, 0x77, 0x40, 0x00}), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(Board().registerImage[0xFF], 0x77);
  EXPECT_EQ(Board().registerImage[0], 0x40);
  // The block fills registers 255, 0 and 1, so the index ends at 2. The read of four from 0xFE
  // covers 254, 255, 0 and 1 and ends there too.
  EXPECT_EQ(Board().registerIndex, 2);
  EXPECT_EQ(ReadImage(0xFE, 4), (std::vector<unsigned char>{0, 0x77, 0x40, 0}));
  EXPECT_EQ(Board().registerIndex, 2);
}

TEST_F(RegisterImage, ASelectionAloneChangesOnlyTheIndex) {
  Open("parallel");
  ASSERT_EQ(WriteImage({0x2E}), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(Board().registerIndex, 0x2E);
  EXPECT_TRUE(board_->Journal().empty());
  // A null buffer is accepted for a write of length zero; one byte in either direction is enough
  // to have it refused.
  EXPECT_EQ(ZORUSB20_I2COneBlockWrite(8, 0, 0, nullptr), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(ZORUSB20_I2COneBlockWrite(8, 1, 0, nullptr), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB20_I2COneBlockRead(8, 1, 0, nullptr), ZORUSB20_RET_ERROR_PARAM);
}

TEST_F(RegisterImage, BoardFailuresAreReportedOnlyForTheGpioAndTheRefreshedRegisters) {
  Open("parallel");
  board_->Inject(*zorsim::ParseFault("unplug"));
  const std::uint32_t gone = ZORUSB20_RET_ERROR_WIN32 | plat::kErrorDeviceNotConnected;
  // Register 0x2E drives the mode register, yet the missing board goes unreported and the image
  // still takes the byte. Register 1 drives the GPIO outputs and does report it.
  EXPECT_EQ(WriteImage({0x2E, 0x01}), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(Board().registerImage[0x2E], 1);
  EXPECT_EQ(WriteImage({0x01, 0x03}), gone);
  std::uint32_t code = 0;
  const std::uint8_t before = Board().registerImage[2];
  // A failed refresh hands out the earlier byte along with the error. Register 9 needs no board,
  // so it succeeds with the value it had from the start.
  EXPECT_EQ(ReadImage(0x02, 1, &code), std::vector<unsigned char>{before});
  EXPECT_EQ(code, gone);
  EXPECT_EQ(ReadImage(0x09, 1, &code), std::vector<unsigned char>{9});
  EXPECT_EQ(code, ZORUSB20_RET_NORMAL);
}

// ---- PLL and GPIO ----

PllData PllRecord(const char *model, std::uint32_t word0) {
  PllData data{};
  // The terminator is not copied; the zeroed record supplies the end of the name.
  for (std::size_t i = 0; model[i] != 0; ++i) data.modelName[i] = static_cast<std::uint8_t>(model[i]);
  data.pllWords[0] = word0;
  data.pllWords[1] = 0x22;
  data.pllWords[2] = 0x33;
  data.frequencyKHz = 74250;
  return data;
}

std::uint32_t ImageFrequency() {
  std::uint32_t kHz = 0;
  // Registers 10 to 13 hold the frequency in the machine's byte order; memcpy reads it without any
  // alignment.
  std::memcpy(&kHz, Board().registerImage + 10, 4);
  return kHz;
}

TEST_F(RegisterImage, PllSetLoadsTheWordsWaitsForLockAndKeepsTheFrequency) {
  Open("parallel");
  const PllData data = PllRecord("ZOR-09 XR", 0x11);
  ASSERT_EQ(ZORUSB20_PllSet(&data, sizeof data), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(
      Writes(*board_),
      (std::vector<RegisterWrite>{
          {0x10000010, 1}, {0x10000014, 0x11}, {0x10000018, 0x22}, {0x1000001C, 0x33}, {0x10000010, 0x10}}));
  // Locked at once: three locked reads, the first two each taking the round after them.
  EXPECT_EQ(Reads(*board_), (std::vector<std::uint32_t>{0x10000010, 0x10000010, 0x10000010}));
  // Three rounds of 100 ms.
  EXPECT_EQ(clock_.slept, std::chrono::milliseconds(300));
  EXPECT_EQ(ImageFrequency(), 74250u);
}

TEST_F(RegisterImage, APllThatNeverLocksIsWaitedForASecondAndStillLoaded) {
  Open("parallel");
  // The simulated PLL locks only with words loaded.
  PllData none = PllRecord("ZOR-09", 0);
  // The first two words are zero now, while the third keeps its 0x33.
  none.pllWords[1] = 0;
  ASSERT_EQ(ZORUSB20_PllSet(&none, sizeof none), ZORUSB20_RET_NORMAL);
  // Ten reads at 100 ms each fill the second. A missing lock is no error, and the frequency is
  // stored all the same.
  EXPECT_EQ(Reads(*board_).size(), 10u);
  EXPECT_EQ(clock_.slept, std::chrono::milliseconds(1000));
  EXPECT_EQ(ImageFrequency(), 74250u);
}

TEST_F(RegisterImage, PllFilesOfOtherModelsOrTooShortChangeNothing) {
  Open("parallel");
  const PllData other = PllRecord("ZOR-08", 0x11);
  // Another model's record is passed over with the normal code, so the result alone does not tell
  // a caller whether anything was loaded.
  EXPECT_EQ(ZORUSB20_PllSet(&other, sizeof other), ZORUSB20_RET_NORMAL);
  const PllData data = PllRecord("ZOR-09", 0x11);
  EXPECT_EQ(ZORUSB20_PllSet(&data, sizeof data - 1), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB20_PllSet(nullptr, sizeof data), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_TRUE(board_->Journal().empty());
  EXPECT_EQ(ImageFrequency(), 54000u);
}

TEST_F(RegisterImage, GpioAccessSetsAndClearsOutputsAndReadsMaskedInputs) {
  Open("parallel");
  board_->Poke(0x10000030, 0x1F1);
  int value = 1;
  ASSERT_EQ(ZORUSB20_GpioAcc(1, 0x0C, &value), ZORUSB20_RET_NORMAL);
  // 0x1F1 | 0x0C is 0x1FD, and the low eight bits alone are written back: 0xFD. Clearing 0x81 from
  // that gives 0x7C below.
  EXPECT_EQ(board_->Peek(0x10000030), 0xFDu);
  value = 2;  // anything but 1 clears
  ASSERT_EQ(ZORUSB20_GpioAcc(1, 0x81, &value), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(board_->Peek(0x10000030), 0x7Cu);

  board_->SetGpioInputs(0xA5);
  ASSERT_EQ(ZORUSB20_GpioAcc(0, 0x0F, &value), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(value, 0x5);
  EXPECT_EQ(ZORUSB20_GpioAcc(2, 0x0F, &value), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB20_GpioAcc(0, 0x0F, nullptr), ZORUSB20_RET_ERROR_PARAM);
}

// ---- Two processes ----

// The test process (as the monitor, kind 1) and a child process (as the register tool, kind 2)
// share one simulated board served on a socket, and the library's shared state.
class RegisterImageTwoProcesses : public SharedBoardTest {
protected:
  RegisterImageTwoProcesses() : SharedBoardTest("parallel") {}
};

TEST_F(RegisterImageTwoProcesses, ADevice8WriteOfOneProcessIsWhatTheOtherSees) {
  ASSERT_NE(ZORUSB20_Init(), nullptr);
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
  StartChild();
  ASSERT_EQ(child_->Ask("init"), "ok");
  // For library calls the child answers with the result code, and a read adds its bytes in hex, as
  // in "1 01" below.
  ASSERT_EQ(child_->Ask("open 2"), "1");

  // The register tool turns on the rising edge: the board and the monitor's image follow.
  board_->Poke(kMode, 0);
  EXPECT_EQ(child_->Ask("i2cw 8 2e01"), "1");
  EXPECT_EQ(board_->Peek(kMode), 1u);
  EXPECT_EQ(ReadImage(0x2E, 1), std::vector<unsigned char>{1});

  // And the other way round.
  ASSERT_EQ(WriteImage({0x3A, 0x01}), ZORUSB20_RET_NORMAL);
  // The child selects register 0x3A itself, because the write above has moved the index past it.
  EXPECT_EQ(child_->Ask("i2cw 8 3a"), "1");
  EXPECT_EQ(child_->Ask("i2cr 8 1"), "1 01");
  // Bit 0 comes from the child's write and bit 7 from this process's, so the second write kept
  // what the first had put on the board.
  EXPECT_EQ(board_->Peek(kMode), 0x81u);
}

}  // namespace
}  // namespace zorusb::test
