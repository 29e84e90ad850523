// Tests of the ZOR05API stand-in: opening rules, arguments, board access and every fault.
#include "ZOR05API.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "sim_boards.h"

namespace {

using modsim::Fault;

class Zor05ApiTest : public ::testing::Test {
protected:
  void SetUp() override { ZOR05API_Init(); }
  void TearDown() override { ZOR05API_End(); }

  // Family 0 holds DRU-03U at index 0 and KEX-03 (HDMI-UVC) at index 1. The prefix "1:" puts the
  // last board in family 1, where indexes start again at 0. The tests below rely on these places
  // and on the versions given here.
  dru_test::SimBoards sim_{"DRU-03U;KEX-03 (HDMI-UVC),id=12;1:KEX-03,id=3,fx3=215,fpga=1.02,v4=000100"};
};

TEST_F(Zor05ApiTest, OneBoardOpenAtATime) {
  EXPECT_EQ(ZOR05API_OpenEx(2, 0, 0), ZOR05API_RET_NORMAL);
  // The second open names another board and is still refused, because the limit is one open board
  // for the library, not one for each board.
  EXPECT_EQ(ZOR05API_OpenEx(2, 1, 0), ZOR05API_RET_ERROR_DOUBLE_OPEN);
  EXPECT_EQ(ZOR05API_Close(2), ZOR05API_RET_NORMAL);
  EXPECT_EQ(ZOR05API_Close(2), ZOR05API_RET_ERROR_NOT_OPEN);
  EXPECT_EQ(ZOR05API_OpenEx(2, 0, 1), ZOR05API_RET_NORMAL);
  EXPECT_EQ(ZOR05API_Close(2), ZOR05API_RET_NORMAL);
  // The older call takes no family. Here it opens index 1, which family 0 has and family 1 lacks.
  EXPECT_EQ(ZOR05API_Open(2, 1), ZOR05API_RET_NORMAL);
  EXPECT_EQ(ZOR05API_Close(2), ZOR05API_RET_NORMAL);
}

// Two kinds of failure are kept apart. Index 8, family 2 and kind 3 break the argument rules and
// give ERROR_PARAM. Index 2 in family 0 is a valid place with no board, so it passes the argument
// check and gives ERROR_OPEN.
TEST_F(Zor05ApiTest, OpenOfAMissingBoardOrWithBadArguments) {
  EXPECT_EQ(ZOR05API_OpenEx(2, 2, 0), ZOR05API_RET_ERROR_OPEN);  // family 0 has two boards
  EXPECT_EQ(ZOR05API_OpenEx(2, 1, 1), ZOR05API_RET_ERROR_OPEN);
  EXPECT_EQ(ZOR05API_OpenEx(2, 8, 0), ZOR05API_RET_ERROR_PARAM);
  EXPECT_EQ(ZOR05API_OpenEx(2, 0, 2), ZOR05API_RET_ERROR_PARAM);
  EXPECT_EQ(ZOR05API_OpenEx(3, 0, 0), ZOR05API_RET_ERROR_PARAM);
  // None of the failed opens may leave the library in the open state.
  EXPECT_EQ(ZOR05API_Close(2), ZOR05API_RET_ERROR_NOT_OPEN);
}

TEST_F(Zor05ApiTest, NothingReachesABoardBeforeTheFirstOpen) {
  std::uint8_t buffer[16] = {};
  // Failure is reported in two styles: these four calls return an error code, while the version,
  // image read and update calls below return 0. A caller has to test each call by its own style.
  EXPECT_EQ(ZOR05API_SPIRead(3, 0xE7, 0, 4, buffer), ZOR05API_RET_ERROR_NOT_OPEN);
  EXPECT_EQ(ZOR05API_SPIFpgaWrite(8, 0x99, 0x10000000, 4, buffer), ZOR05API_RET_ERROR_NOT_OPEN);
  EXPECT_EQ(ZOR05API_I2COneBlockRead(0x3C, 1, 0, buffer), ZOR05API_RET_ERROR_NOT_OPEN);
  EXPECT_EQ(ZOR05API_RestartDRU(), ZOR05API_RET_ERROR_NOT_OPEN);
  EXPECT_EQ(ZOR05API_DRUVersionInfo(10, buffer, sizeof buffer), 0);
  EXPECT_EQ(ZOR05API_DRUSPIBootMemRead(0, 4, buffer), 0);
  EXPECT_EQ(ZOR05API_Update(0, 4, buffer), 0);
  // Calls refused for want of a board leave no journal entry.
  EXPECT_TRUE(sim_.Calls().empty());
}

// Closing ends the open state but keeps the board as the target of later calls. The board access
// layer has operations that depend on this.
TEST_F(Zor05ApiTest, CallsAfterACloseActOnTheBoardOpenedLast) {
  ASSERT_EQ(ZOR05API_OpenEx(2, 0, 1), ZOR05API_RET_NORMAL);
  ASSERT_EQ(ZOR05API_Close(2), ZOR05API_RET_NORMAL);
  const std::uint8_t value[] = {0x00, 0x00, 0x01, 0x00};
  EXPECT_EQ(ZOR05API_SPIFpgaWrite(8, 0x99, 0x10000000, 4, value), ZOR05API_RET_NORMAL);
  // The simulator names a board as {family, index}, the reverse of OpenEx, which takes the index
  // first. The bytes 00 00 01 00 arrive as 0x100, most significant byte first, and the board at
  // {0, 0} stays untouched.
  EXPECT_EQ(sim_->FpgaRegister({1, 0}, 0, 0x10000000), 0x100u);
  EXPECT_EQ(sim_->FpgaRegister({0, 0}, 0, 0x10000000), 0u);
}

TEST_F(Zor05ApiTest, BoardInfoNeedsNoOpenAndFitsTheBuffer) {
  char name[ZOR05API_BOARD_NAME_SIZE] = {};
  int id = -1;
  ASSERT_EQ(ZOR05API_GetBoardInfo(0, 1, name, sizeof name, &id), ZOR05API_RET_NORMAL);
  EXPECT_STREQ(name, "KEX-03 (HDMI-UVC)");
  EXPECT_EQ(id, 12);
  // Five bytes hold four characters and the terminator, so the name is cut to "KEX-" instead of
  // failing. The id pointer may be null when the caller does not want the id.
  char shortName[5];
  ASSERT_EQ(ZOR05API_GetBoardInfo(0, 1, shortName, sizeof shortName, nullptr), ZOR05API_RET_NORMAL);
  EXPECT_STREQ(shortName, "KEX-");
  EXPECT_EQ(ZOR05API_GetBoardInfo(1, 1, name, sizeof name, &id), ZOR05API_RET_ERROR_OPEN);
  // A size of 0 leaves no room even for the terminator, so it is an argument error and not a cut
  // name.
  EXPECT_EQ(ZOR05API_GetBoardInfo(0, 0, name, 0, &id), ZOR05API_RET_ERROR_PARAM);

  char version[4];
  EXPECT_EQ(ZOR05API_GetVersion(version, sizeof version), ZOR05API_RET_NORMAL);
  EXPECT_STREQ(version, std::string(ZOR_SUITE_VERSION).substr(0, 3).c_str());
}

TEST_F(Zor05ApiTest, VersionInformationByCode) {
  ASSERT_EQ(ZOR05API_OpenEx(2, 0, 1), ZOR05API_RET_NORMAL);
  std::uint8_t info[ZOR05API_VERSION_INFO_SIZE + 4];
  // The buffer is four bytes longer than the version block and filled with a marker, so a write
  // past the block would show.
  std::fill(std::begin(info), std::end(info), 0xEE);
  ASSERT_EQ(ZOR05API_DRUVersionInfo(10, info, sizeof info), 1);
  // The board was declared with fx3=215 and fpga=1.02. Code 10 returns 215 first, then the FPGA
  // version with its minor part 0x02 before the major part 0x01.
  EXPECT_EQ(info[0], 215);
  EXPECT_EQ(info[1], 0x02);
  EXPECT_EQ(info[2], 0x01);
  EXPECT_EQ(info[ZOR05API_VERSION_INFO_SIZE], 0xEE);  // never past the version block
  // Three bytes are enough room for the answer, while the two bytes tried below are refused with
  // 0.
  ASSERT_EQ(ZOR05API_DRUVersionInfo(4, info, 3), 1);
  EXPECT_EQ(info[1], 0x01);
  EXPECT_EQ(info[2], 0x00);
  EXPECT_EQ(ZOR05API_DRUVersionInfo(5, info, sizeof info), 0);
  EXPECT_EQ(ZOR05API_DRUVersionInfo(10, info, 2), 0);
  ZOR05API_Close(2);
}

// Piece calls and image calls must see the same bytes. The test writes an image, reads part of it
// as a piece, overwrites four bytes as a piece and reads the result back as an image.
TEST_F(Zor05ApiTest, FlashPiecesAndImagesShareOneFlash) {
  ASSERT_EQ(ZOR05API_OpenEx(2, 0, 1), ZOR05API_RET_NORMAL);
  std::vector<std::uint8_t> image(0x1000);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  // A large board takes images only with its flash enabled.
  EXPECT_EQ(ZOR05API_DRUSPIBootMemUpdate(0xFE0000, 0x1000, image.data()), 0);
  EXPECT_EQ(ZOR05API_Update(0xC00000, 4, image.data()), 0);
  // The value 3 in this register enables the flash. The same two image calls that returned 0 above
  // succeed after it.
  const std::uint8_t enable[] = {0, 0, 0, 3};
  ASSERT_EQ(ZOR05API_SPIFpgaWrite(8, 0x99, 0x48000FFC, 4, enable), ZOR05API_RET_NORMAL);
  ASSERT_EQ(ZOR05API_DRUSPIBootMemUpdate(0xFE0000, 0x1000, image.data()), 1);
  std::uint8_t piece[512];
  ASSERT_EQ(ZOR05API_SPIRead(3, 0xE7, 0xFE0000, 512, piece), ZOR05API_RET_NORMAL);
  EXPECT_TRUE(std::equal(piece, piece + 512, image.begin()));
  // Puts image[0..3] at offset 0x10 of the image. Byte 0x13 thus changes from 133 (0x13 * 7) to 21
  // (3 * 7), while byte 0x14 keeps its old value 140, which shows that exactly four bytes were
  // replaced.
  ASSERT_EQ(ZOR05API_SPIWrite(4, 0xE7, 0xFE0010, 4, image.data()), ZOR05API_RET_NORMAL);
  ASSERT_EQ(ZOR05API_Update(0xC00000, 4, image.data()), 1);
  std::vector<std::uint8_t> back(0x20);
  ASSERT_EQ(ZOR05API_DRUSPIBootMemRead(0xFE0000, 0x20, back.data()), 1);
  EXPECT_EQ(back[0x10], image[0]);
  EXPECT_EQ(back[0x13], image[3]);
  EXPECT_EQ(back[0x14], image[0x14]);
  ZOR05API_Close(2);
}

TEST_F(Zor05ApiTest, FlashArgumentsAreChecked) {
  ASSERT_EQ(ZOR05API_OpenEx(2, 0, 0), ZOR05API_RET_NORMAL);  // 2 MiB of flash
  // Larger than the 513 bytes asked for below, so the size check is tested without the buffer
  // being too small.
  std::vector<std::uint8_t> buffer(1024);
  EXPECT_EQ(ZOR05API_SPIRead(3, 0xE7, 0, 513, buffer.data()), ZOR05API_RET_ERROR_PARAM);
  EXPECT_EQ(ZOR05API_SPIWrite(4, 0xE7, 0, 513, buffer.data()), ZOR05API_RET_ERROR_PARAM);
  // Read and write commands are not interchangeable: 4 belongs to SPIWrite and is refused here, as
  // 8 and 7 are when swapped in the FPGA calls below.
  EXPECT_EQ(ZOR05API_SPIRead(4, 0xE7, 0, 4, buffer.data()), ZOR05API_RET_ERROR_PARAM);
  EXPECT_EQ(ZOR05API_SPIRead(3, 0xE6, 0, 4, buffer.data()), ZOR05API_RET_ERROR_PARAM);
  EXPECT_EQ(ZOR05API_SPIRead(3, 0xE7, 0xFF0000, 4, buffer.data()), ZOR05API_RET_ERROR_PARAM);
  // 0x1FFE00 + 512 is 0x200000, so this piece ends exactly with the 2 MiB flash and is allowed.
  // The two bytes at 0x1FFFFF in the next call would end one byte past it.
  EXPECT_EQ(ZOR05API_SPIRead(3, 0xE7, 0x1FFE00, 512, buffer.data()), ZOR05API_RET_NORMAL);
  EXPECT_EQ(ZOR05API_DRUSPIBootMemUpdate(0x1FFFFF, 2, buffer.data()), 0);
  EXPECT_EQ(ZOR05API_SPIFpgaRead(8, 0x99, 0, 4, buffer.data()), ZOR05API_RET_ERROR_PARAM);
  EXPECT_EQ(ZOR05API_SPIFpgaWrite(7, 0x99, 0, 4, buffer.data()), ZOR05API_RET_ERROR_PARAM);
  EXPECT_EQ(ZOR05API_SPIFpgaRead(7, 0x98, 0, 4, buffer.data()), ZOR05API_RET_ERROR_PARAM);
  // I2C slave addresses have 7 bits, so 0x80 is the first value out of range.
  EXPECT_EQ(ZOR05API_I2COneBlockRead(0x80, 1, 0, buffer.data()), ZOR05API_RET_ERROR_PARAM);
  ZOR05API_Close(2);
}

// The command selects the register space: 8 writes and 7 reads one, 0x0A writes and 9 reads the
// other. Both writes use the same address, so a shared store would return the second value twice.
TEST_F(Zor05ApiTest, FpgaSpacesAreApart) {
  ASSERT_EQ(ZOR05API_OpenEx(2, 1, 0), ZOR05API_RET_NORMAL);
  const std::uint8_t a[] = {0x11, 0x22, 0x33, 0x44};
  const std::uint8_t b[] = {0x55, 0x66, 0x77, 0x88};
  ASSERT_EQ(ZOR05API_SPIFpgaWrite(8, 0x99, 0x40008000, 4, a), ZOR05API_RET_NORMAL);
  ASSERT_EQ(ZOR05API_SPIFpgaWrite(0x0A, 0x99, 0x40008000, 4, b), ZOR05API_RET_NORMAL);
  std::uint8_t out[8] = {};
  ASSERT_EQ(ZOR05API_SPIFpgaRead(7, 0x99, 0x40008000, 4, out), ZOR05API_RET_NORMAL);
  ASSERT_EQ(ZOR05API_SPIFpgaRead(9, 0x99, 0x40008000, 4, out + 4), ZOR05API_RET_NORMAL);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 8),
            (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
  ZOR05API_Close(2);
}

TEST_F(Zor05ApiTest, I2cBlockTransfersSendTheSubAddressFirst) {
  ASSERT_EQ(ZOR05API_OpenEx(2, 1, 0), ZOR05API_RET_NORMAL);
  const std::uint8_t data[] = {0xAB, 0xCD};
  ASSERT_EQ(ZOR05API_I2CBlockWrite(0x3C, 0x10, 2, data, 0), ZOR05API_RET_NORMAL);
  // The block starts at register 0x10, so its second byte lands at 0x11. Had the sub address been
  // stored as data, the bytes would be shifted.
  EXPECT_EQ(sim_->I2cRegister({0, 1}, 0x3C, 0x11), 0xCD);
  std::uint8_t out[2] = {};
  ASSERT_EQ(ZOR05API_I2CBlockRead(0x3C, 0x10, 2, out, 0), ZOR05API_RET_NORMAL);
  EXPECT_EQ(out[0], 0xAB);
  // Two bytes from 0x07 are read, so out[1] is the content of register 0x08.
  ASSERT_EQ(ZOR05API_I2CBlockRead(0x34, 0x07, 2, out, 0), ZOR05API_RET_NORMAL);  // the HDMI receiver
  EXPECT_EQ(out[1], 0x80);
  EXPECT_EQ(ZOR05API_I2CBlockRead(0x50, 0, 1, out, 0), ZOR05API_RET_ERROR_COM);  // nobody answers
  ZOR05API_Close(2);
}

TEST_F(Zor05ApiTest, JournalRecordsEachCallWithItsBoard) {
  ASSERT_EQ(ZOR05API_OpenEx(2, 0, 1), ZOR05API_RET_NORMAL);
  const std::uint8_t value[] = {0, 0, 0, 3};
  ZOR05API_SPIFpgaWrite(8, 0x99, 0x48000FFC, 4, value);
  ZOR05API_Close(2);
  const auto journal = sim_->Journal();
  // Three entries for three calls: ZOR05API_Init in SetUp leaves none.
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0].call, modsim::Call::OpenEx);
  EXPECT_EQ(journal[0].family, 1);
  // For an open, the command field holds the kind argument, for an FPGA access the command byte.
  // The data field holds the written value as one number, 3 for the bytes 0, 0, 0, 3.
  EXPECT_EQ(journal[0].command, 2);
  EXPECT_EQ(journal[1].call, modsim::Call::SpiFpgaWrite);
  EXPECT_EQ(journal[1].command, 8);
  EXPECT_EQ(journal[1].address, 0x48000FFCu);
  EXPECT_EQ(journal[1].data, 3u);
  EXPECT_EQ(journal[2].call, modsim::Call::Close);
}

// Every fault of the simulator makes the call it belongs to fail.
struct FaultCase {
  const char *name;
  Fault fault;
  // Run only after the fault is set. Calls other than the opens need a board that is already open.
  std::function<int()> call;
  // What the call returns under the fault: an error code, or 0 for the calls that report success
  // as 1.
  int failure;
};

// The parameter is an index into FaultCases(), not the case itself. The fixture base gives each
// case fresh boards and a fresh library start.
class Zor05ApiFaultTest : public Zor05ApiTest, public ::testing::WithParamInterface<int> {};

std::vector<FaultCase> FaultCases() {
  // Static because the calls run after this function has returned. It also lets the lambdas use
  // the buffer without capturing it.
  static std::uint8_t buffer[512];
  return {
      {"Open", Fault::Open, [] { return ZOR05API_OpenEx(2, 0, 0); }, ZOR05API_RET_ERROR_OPEN},
      {"OpenOld", Fault::Open, [] { return ZOR05API_Open(2, 0); }, ZOR05API_RET_ERROR_OPEN},
      {"Close", Fault::Close, [] { return ZOR05API_Close(2); }, ZOR05API_RET_ERROR_COM},
      {"Version", Fault::Version, [] { return ZOR05API_DRUVersionInfo(10, buffer, 16); }, 0},
      {"SpiRead", Fault::SpiRead, [] { return ZOR05API_SPIRead(3, 0xE7, 0, 16, buffer); },
       ZOR05API_RET_ERROR_COM},
      {"ImageRead", Fault::ImageRead, [] { return ZOR05API_DRUSPIBootMemRead(0, 16, buffer); }, 0},
      {"SpiWrite", Fault::FlashWrite, [] { return ZOR05API_SPIWrite(4, 0xE7, 0, 16, buffer); },
       ZOR05API_RET_ERROR_COM},
      {"BootMemUpdate", Fault::FlashWrite, [] { return ZOR05API_DRUSPIBootMemUpdate(0, 16, buffer); }, 0},
      {"Update", Fault::FlashWrite, [] { return ZOR05API_Update(0, 16, buffer); }, 0},
      {"FpgaRead", Fault::FpgaRead, [] { return ZOR05API_SPIFpgaRead(7, 0x99, 0, 4, buffer); },
       ZOR05API_RET_ERROR_COM},
      {"FpgaWrite", Fault::FpgaWrite, [] { return ZOR05API_SPIFpgaWrite(8, 0x99, 0, 4, buffer); },
       ZOR05API_RET_ERROR_COM},
      {"I2cWrite", Fault::I2c, [] { return ZOR05API_I2COneBlockWrite(0x3C, 1, 0, buffer); },
       ZOR05API_RET_ERROR_COM},
      {"I2cRead", Fault::I2c, [] { return ZOR05API_I2COneBlockRead(0x3C, 1, 0, buffer); },
       ZOR05API_RET_ERROR_COM},
      {"I2cBlockRead", Fault::I2c, [] { return ZOR05API_I2CBlockRead(0x3C, 0, 1, buffer, 0); },
       ZOR05API_RET_ERROR_COM},
      {"I2cBlockWrite", Fault::I2c, [] { return ZOR05API_I2CBlockWrite(0x3C, 0, 1, buffer, 1); },
       ZOR05API_RET_ERROR_COM},
  };
}

TEST_P(Zor05ApiFaultTest, FailsOnceThenWorks) {
  const FaultCase c = FaultCases()[static_cast<std::size_t>(GetParam())];
  // In the open cases the call under test does the opening itself. A board opened beforehand would
  // turn the expected result into a double open error.
  const bool opens = c.fault == Fault::Open;
  if (!opens) {
    ASSERT_EQ(ZOR05API_OpenEx(2, 0, 0), ZOR05API_RET_NORMAL);
  }
  // The final 1 limits the fault to one failure, so the second call below can succeed. The -1
  // values stand where a family and an index would tie the fault to one board.
  sim_->SetFault(c.fault, {-1, -1, 0, 1});
  EXPECT_EQ(c.call(), c.failure) << c.name;
  if (c.fault == Fault::Close) {
    // A failed close still closes: the next open works.
    ASSERT_EQ(ZOR05API_OpenEx(2, 0, 0), ZOR05API_RET_NORMAL);
  }
  // Compares with the failure value because success differs between calls: an error code call
  // returns ZOR05API_RET_NORMAL, an image call 1.
  EXPECT_NE(c.call(), c.failure) << c.name << " fails only as often as asked";
  // Closes what the case left open. After the Close case nothing is open, so the result is not
  // checked.
  ZOR05API_Close(2);
}

// The range follows the size of the table, so a new entry in FaultCases() is run without a change
// here. GoogleTest requires the names to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(EveryFault, Zor05ApiFaultTest,
                         ::testing::Range(0, static_cast<int>(FaultCases().size())),
                         [](const auto &info) { return std::string(FaultCases()[info.param].name); });

TEST_F(Zor05ApiTest, OpenFaultAtOneIndex) {
  // Names family 0, index 1. Opening index 0 of the same family and index 0 of family 1 must both
  // still work.
  sim_->SetFault(Fault::Open, {0, 1});
  EXPECT_EQ(ZOR05API_OpenEx(2, 0, 0), ZOR05API_RET_NORMAL);
  ZOR05API_Close(2);
  EXPECT_EQ(ZOR05API_OpenEx(2, 1, 0), ZOR05API_RET_ERROR_OPEN);
  EXPECT_EQ(ZOR05API_OpenEx(2, 0, 1), ZOR05API_RET_NORMAL);
  ZOR05API_Close(2);
}

TEST(Zor05ApiWithoutBoards, FindsNoBoardWithoutAStateFile) {
  ::setenv("ZOR05_SIM_STATE", "/nonexistent/zor05sim.state", 1);
  ::unsetenv("ZOR05_SIM_BOARDS");
  // A plain TEST, since the fixture would create boards. It therefore has to start and end the
  // library itself, after the environment is set.
  ZOR05API_Init();
  EXPECT_EQ(ZOR05API_OpenEx(2, 0, 0), ZOR05API_RET_ERROR_OPEN);
  char name[64];
  EXPECT_EQ(ZOR05API_GetBoardInfo(0, 0, name, sizeof name, nullptr), ZOR05API_RET_ERROR_OPEN);
  ZOR05API_End();
  ::unsetenv("ZOR05_SIM_STATE");
}

}  // namespace
