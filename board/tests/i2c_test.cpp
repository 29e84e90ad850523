// The camera-side I2C master against the simulated board's command engine and camera devices, and
// the transport's fast I2C, SPI and timing commands, journal-checked.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "ZORUSB20.h"
#include "board_fixture.h"
#include "device.h"
#include "shared_state.h"

namespace zorusb::test {
namespace {

constexpr std::uint8_t kSensor = 0x3C;  // 16-bit register addresses; 0x300A = 0x56, 0x300B = 0x40
constexpr std::uint8_t kEeprom = 0x50;  // 8-bit register addresses
// No simulated device answers at this address, so its acknowledge bit stays unset.
constexpr std::uint8_t kNobody = 0x21;
// The top bit makes the stop argument negative once cast to int, and the sign is what suppresses
// the STOP; -1 works the same way.
constexpr std::uint32_t kNoStop = 0x80000000;

// The values written to consecutive registers from `first` on, as one run of the journal's writes.
std::vector<std::uint32_t> WrittenFrom(const zorsim::Board &board, std::uint32_t first, std::size_t count) {
  // Registers are four bytes apart, so a count of 4 from 0x48001000 covers up to 0x4800100C.
  // Values come in the order of writing, not of address, and a register written twice appears
  // twice.
  std::vector<std::uint32_t> values;
  for (const RegisterWrite &w : Writes(board)) {
    if (w.address >= first && w.address < first + 4 * count) values.push_back(w.value);
  }
  return values;
}

// Keeps repeated writes in order, so the size of the result also tells how often the register was
// written.
std::vector<std::uint32_t> WritesTo(const zorsim::Board &board, std::uint32_t address) {
  std::vector<std::uint32_t> values;
  for (const RegisterWrite &w : Writes(board)) {
    if (w.address == address) values.push_back(w.value);
  }
  return values;
}

// Keeps hold of the simulated board while the tests call the public API, so each test can compare
// the return code with the journal and with the state of the bus and its devices.
class I2cMaster : public BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    board_ = AddBoard("parallel");
    InitAndOpen(ZORUSB20_KIND_CONTROL);
    clock_.slept = {};  // the open's own settling is not what the tests count
  }
  // Looks into the simulated device directly rather than through the API, so the check does not
  // depend on the read path under test.
  std::uint8_t SensorRegister(std::uint16_t reg) {
    return board_->WithI2c([&](zorsim::I2cMaster &m) { return m.Device(kSensor)->Register(reg); });
  }
  std::shared_ptr<zorsim::Board> board_;
};

TEST_F(I2cMaster, ARepeatedStartReadProgramsItsCountsAndFillsOnlyTheBytesAsked) {
  // The sensor takes its 16-bit register address high byte first, so these two bytes select 0x300A
  // for the read that follows.
  const unsigned char address[] = {0x30, 0x0A};
  ASSERT_EQ(ZORUSB20_I2COneBlockWrite(kSensor, 2, static_cast<int>(kNoStop), address), ZORUSB20_RET_NORMAL);
  // START, address, two bytes, and no STOP: the bus stays held for the read.
  EXPECT_EQ(WrittenFrom(*board_, 0x48001000, 4),
            (std::vector<std::uint32_t>{0x200, 0x3C * 4 + 1, 0x61, 0x15}));
  // The count covers each list entry, not just the data: START, address and two bytes make 4. A
  // data entry is the byte shifted left by one with the acknowledge bit lowest, left at 1 for the
  // device to pull down: 0x30 becomes 0x61 and 0x0A becomes 0x15.
  EXPECT_EQ(WritesTo(*board_, 0x48000048), std::vector<std::uint32_t>{4});
  EXPECT_EQ(WritesTo(*board_, 0x48000068), std::vector<std::uint32_t>{4});
  EXPECT_TRUE(board_->WithI2c([](zorsim::I2cMaster &m) { return m.BusHeld(); }));

  board_->ClearJournal();
  std::array<unsigned char, 8> buffer;
  // The buffer is longer than the read and filled with a marker, so a write past the four
  // requested bytes shows.
  buffer.fill(0xEE);
  ASSERT_EQ(ZORUSB20_I2COneBlockRead(kSensor, 4, 0, buffer.data()), ZORUSB20_RET_NORMAL);
  // The device moves on by one register per byte: 0x300A gives 0x56, 0x300B gives 0x40, and the
  // next two hold zero. The last four bytes keep the marker.
  EXPECT_EQ(buffer, (std::array<unsigned char, 8>{0x56, 0x40, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(WrittenFrom(*board_, 0x48001000, 7),
            (std::vector<std::uint32_t>{0x200, 0x3C * 4 + 3, 0x1FE, 0x1FE, 0x1FE, 0x1FF, 0x300}));
  // START, address, four bytes and STOP make 7 entries. In the list above, a byte to be received
  // is sent as 0xFF so that the device can drive the line; its lowest bit is 0 to acknowledge and
  // 1 on the last byte, which tells the device to stop sending.
  EXPECT_EQ(WritesTo(*board_, 0x48000048), std::vector<std::uint32_t>{7});
  EXPECT_EQ(WritesTo(*board_, 0x48000068), std::vector<std::uint32_t>{13});
  // Each transaction starts and ends with a reset and executes once.
  EXPECT_EQ(WritesTo(*board_, 0x48000000), (std::vector<std::uint32_t>{1, 2, 1}));
  // The START of the read counts as repeated because the write left the bus held. With a STOP in
  // between, this would be 0.
  EXPECT_EQ(board_->WithI2c([](zorsim::I2cMaster &m) { return m.RepeatedStarts(); }), 1u);
  EXPECT_FALSE(board_->WithI2c([](zorsim::I2cMaster &m) { return m.BusHeld(); }));
}

// The preparation is remembered in the shared state's i2cReady, so it costs its 200 ms once and
// later transactions skip both the register writes and the wait.
TEST_F(I2cMaster, TheFirstTransactionOfTheSharedStatePreparesTheReceiverClockOnce) {
  const unsigned char data[] = {0x01, 0x00, 0x7F};
  ASSERT_EQ(ZORUSB20_I2COneBlockWrite(kSensor, 3, 0, data), ZORUSB20_RET_NORMAL);
  const std::vector<RegisterWrite> writes = Writes(*board_);
  ASSERT_GE(writes.size(), 2u);
  // The two clock writes must be the very first ones, ahead of the transaction's own reset and
  // list.
  EXPECT_EQ(writes[0], (RegisterWrite{0x1000000C, 0}));
  EXPECT_EQ(writes[1], (RegisterWrite{0x10000010, 0x10}));
  EXPECT_EQ(clock_.slept, std::chrono::milliseconds(200 + 1));  // preparation, then the write's settling
  EXPECT_EQ(Board().i2cReady, 1u);

  board_->ClearJournal();
  unsigned char byte = 0;
  ASSERT_EQ(ZORUSB20_I2COneBlockRead(kSensor, 1, 0, &byte), ZORUSB20_RET_NORMAL);
  EXPECT_TRUE(WritesTo(*board_, 0x1000000C).empty());
  // The total is still that of the write: the read neither prepares the clock again nor adds a
  // settling time of its own.
  EXPECT_EQ(clock_.slept, std::chrono::milliseconds(201));
}

TEST_F(I2cMaster, AWriteEndsWithAStopUnlessTheStopArgumentIsNegative) {
  struct Case {
    int stop;
    std::uint32_t entries;
    bool stopEntry;
  };
  // Only the sign counts: 0 and 1 both end with a STOP, the two negative values do not. START,
  // address and three bytes make 5 entries, and the STOP makes 6.
  for (const Case c :
       {Case{0, 6, true}, Case{1, 6, true}, Case{static_cast<int>(kNoStop), 5, false}, Case{-1, 5, false}}) {
    SCOPED_TRACE(c.stop);
    board_->ClearJournal();
    const unsigned char data[] = {0x30, 0x0A, 0x99};
    ASSERT_EQ(ZORUSB20_I2COneBlockWrite(kSensor, 3, c.stop, data), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(WritesTo(*board_, 0x48000048), std::vector<std::uint32_t>{c.entries});
    EXPECT_EQ(WritesTo(*board_, 0x48000068), std::vector<std::uint32_t>{c.entries});
    // The list starts at 0x48001000, so 0x48001014 is its sixth slot (5 * 4 = 0x14), the one the
    // STOP takes after three data bytes.
    EXPECT_EQ(WritesTo(*board_, 0x48001014).size(), c.stopEntry ? 1u : 0u);
    // The data byte reaches the register in all four cases, so leaving out the STOP delays only
    // the release of the bus, not the write.
    EXPECT_EQ(SensorRegister(0x300A), 0x99);
    EXPECT_EQ(board_->WithI2c([](zorsim::I2cMaster &m) { return m.BusHeld(); }), !c.stopEntry);
  }
}

TEST_F(I2cMaster, AnAbsentDeviceIsReportedAndLeavesTheMasterReset) {
  // Covers both ways to miss an acknowledge: an address without a device, and a present sensor
  // that an injected fault keeps silent.
  for (std::uint8_t device : {kNobody, kSensor}) {
    SCOPED_TRACE(int{device});
    board_->ClearJournal();
    if (device == kSensor) board_->Inject(*zorsim::ParseFault("i2c-nack:0x3C"));
    std::array<unsigned char, 4> buffer{1, 2, 3, 4};
    EXPECT_EQ(ZORUSB20_I2COneBlockRead(device, 4, 0, buffer.data()), ZORUSB20_RET_ERROR_I2C_NACK);
    // The caller's buffer is filled only after success, so a failed read leaves its old contents.
    EXPECT_EQ(buffer, (std::array<unsigned char, 4>{1, 2, 3, 4}));
    // The closing reset is written on the failure path too; without it, the error bits would still
    // be there for the next transaction.
    EXPECT_EQ(WritesTo(*board_, 0x48000000), (std::vector<std::uint32_t>{1, 2, 1}));
    EXPECT_EQ(board_->Peek(0x48000000), 0u) << "no error bits left behind";
    board_->Inject(*zorsim::ParseFault("clear"));
  }
  // A write does not look at acknowledges.
  const unsigned char data[] = {0x00};
  // Success from a write is therefore no proof that a device is present; a read is needed to find
  // out.
  EXPECT_EQ(ZORUSB20_I2COneBlockWrite(kNobody, 1, 0, data), ZORUSB20_RET_NORMAL);
}

TEST_F(I2cMaster, ALongReadFillsEveryByteFromTheReceivedEntries) {
  // Each register gets a value of its own, its address XOR 0x5A, so a skipped, repeated or shifted
  // byte in the long read cannot go unnoticed.
  board_->WithI2c([](zorsim::I2cMaster &m) {
    for (int i = 0; i < 256; ++i)
      m.Device(kEeprom)->SetRegister(static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(i ^ 0x5A));
    return 0;
  });
  // A one-byte write only sets the EEPROM's register pointer, so the read starts at register 2 and
  // its first byte is 2 XOR 0x5A = 0x58.
  const unsigned char start[] = {0x02};
  ASSERT_EQ(ZORUSB20_I2COneBlockWrite(kEeprom, 1, 0, start), ZORUSB20_RET_NORMAL);
  // 253 is the longest read that fits: with START, address and STOP it fills all 256 entries.
  std::vector<unsigned char> buffer(253);
  ASSERT_EQ(ZORUSB20_I2COneBlockRead(kEeprom, 253, 0, buffer.data()), ZORUSB20_RET_NORMAL);
  for (std::size_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], ((i + 2) ^ 0x5A) & 0xFF) << i;
}

TEST_F(I2cMaster, TransactionsThatDoNotFitTheCommandListAreRefusedUntouched) {
  std::vector<unsigned char> bytes(260, 0x11);
  // START, address, the bytes and the STOP: 256 entries at most.
  EXPECT_EQ(ZORUSB20_I2COneBlockRead(kEeprom, 254, 0, bytes.data()), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB20_I2COneBlockWrite(kEeprom, 254, 0, bytes.data()), ZORUSB20_RET_ERROR_PARAM);
  // An empty journal shows that the length is checked before the first register write, including
  // the clock preparation that a first transaction would bring.
  EXPECT_TRUE(board_->Journal().empty());
  // Without the STOP one more byte fits: 255 + 2 = 257 entries is refused, while the 254 + 2 = 256
  // below is accepted.
  EXPECT_EQ(ZORUSB20_I2COneBlockWrite(kEeprom, 255, static_cast<int>(kNoStop), bytes.data()),
            ZORUSB20_RET_ERROR_PARAM);
  EXPECT_TRUE(board_->Journal().empty());
  EXPECT_EQ(ZORUSB20_I2COneBlockWrite(kEeprom, 253, 0, bytes.data()), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(ZORUSB20_I2COneBlockWrite(kEeprom, 254, static_cast<int>(kNoStop), bytes.data()),
            ZORUSB20_RET_NORMAL);
  EXPECT_EQ(WritesTo(*board_, 0x48000048), (std::vector<std::uint32_t>{256, 256}));
  // Other arguments that cannot be a transaction.
  board_->ClearJournal();
  unsigned char byte = 0;
  // Refused here are an empty read, a null buffer in either direction, and device addresses
  // outside the 7-bit range of 0 to 127.
  EXPECT_EQ(ZORUSB20_I2COneBlockRead(kEeprom, 0, 0, &byte), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB20_I2COneBlockRead(kEeprom, 1, 0, nullptr), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB20_I2COneBlockWrite(kEeprom, 1, 0, nullptr), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB20_I2COneBlockWrite(128, 1, 0, &byte), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB20_I2COneBlockRead(-1, 1, 0, &byte), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_TRUE(board_->Journal().empty());
}

TEST_F(I2cMaster, StopSendsAStopAlone) {
  const unsigned char address[] = {0x30, 0x0A};
  ASSERT_EQ(ZORUSB20_I2COneBlockWrite(kSensor, 2, static_cast<int>(kNoStop), address), ZORUSB20_RET_NORMAL);
  board_->ClearJournal();
  ASSERT_EQ(ZORUSB20_I2CStop(), ZORUSB20_RET_NORMAL);
  // The list holds just the STOP, so both counts are 1. Unlike a read or write, the call writes no
  // reset after the execute.
  EXPECT_EQ(Writes(*board_),
            (std::vector<RegisterWrite>{
                {0x48000000, 1}, {0x48001000, 0x300}, {0x48000048, 1}, {0x48000068, 1}, {0x48000000, 2}}));
  EXPECT_FALSE(board_->WithI2c([](zorsim::I2cMaster &m) { return m.BusHeld(); }));
}

TEST_F(I2cMaster, AFailedTransferEndsTheTransactionWithItsCode) {
  board_->Inject(*zorsim::ParseFault("unplug"));
  unsigned char byte = 0;
  // The first failed transfer ends the call, and its system code is passed on with the WIN32
  // marker, by the list-based and the fast path alike.
  const std::uint32_t gone = ZORUSB20_RET_ERROR_WIN32 | plat::kErrorDeviceNotConnected;
  EXPECT_EQ(ZORUSB20_I2COneBlockWrite(kSensor, 1, 0, &byte), gone);
  EXPECT_EQ(ZORUSB20_I2COneBlockRead(kSensor, 1, 0, &byte), gone);
  EXPECT_EQ(ZORUSB30_I2CBlockReadFast(kSensor, 1, 0, &byte), gone);
}

// Uses no fixture, so nothing has initialised the library. The arguments are valid, which leaves
// the missing initialisation as the only reason to refuse.
TEST(I2cWithoutLibrary, CallsBeforeInitAreNotOpen) {
  unsigned char byte = 0;
  EXPECT_EQ(ZORUSB20_I2COneBlockWrite(kSensor, 1, 0, &byte), ZORUSB20_RET_ERROR_NOT_OPEN);
  EXPECT_EQ(ZORUSB20_I2COneBlockRead(kSensor, 1, 0, &byte), ZORUSB20_RET_ERROR_NOT_OPEN);
  EXPECT_EQ(ZORUSB20_I2CStop(), ZORUSB20_RET_ERROR_NOT_OPEN);
  EXPECT_EQ(ZORUSB30_I2CBlockWriteFast(kSensor, 1, 0, &byte), ZORUSB20_RET_ERROR_NOT_OPEN);
  EXPECT_EQ(ZORUSB30_I2CBlockReadFast(kSensor, 1, 0, &byte), ZORUSB20_RET_ERROR_NOT_OPEN);
  EXPECT_EQ(ZORUSB30_SPIBlockWriteFast(0, 0, 1, "x"), ZORUSB20_RET_ERROR_NOT_OPEN);
}

// ---- Fast commands ----

using FastI2c = I2cMaster;

// The 18-word blocks sent to 0x48000040, in order.
std::vector<std::vector<std::uint32_t>> FastBlocks(const zorsim::Board &board) {
  // Keeps each journal entry as one block, so the tests can check both how many commands were sent
  // and the words within each.
  std::vector<std::vector<std::uint32_t>> blocks;
  for (const zorsim::JournalEntry &e : board.Journal()) {
    if (e.kind == zorsim::JournalEntry::Kind::kWrite && e.address == 0x48000040) {
      // A non-fatal check is required here: the ASSERT macros return without a value and do not
      // compile in a function that returns a vector.
      EXPECT_EQ(e.tag, 0u);
      blocks.push_back(e.values);
    }
  }
  return blocks;
}

TEST_F(FastI2c, AWriteSendsOneBlockAndReportsTheAcknowledge) {
  const unsigned char data[] = {0x30, 0x0B, 0x77};
  ASSERT_EQ(ZORUSB30_I2CBlockWriteFast(kSensor, 3, 0, data), ZORUSB20_RET_NORMAL);
  // Word 0 is the address shifted left with the read bit clear (0x3C becomes 0x78), then comes one
  // data byte per word, the length times 16 in word 16 (3 gives 48) and the command in word 17.
  // Unused words must be zero.
  std::vector<std::uint32_t> expected(18, 0);
  expected[0] = kSensor * 2;
  expected[1] = 0x30;
  expected[2] = 0x0B;
  expected[3] = 0x77;
  expected[16] = 3 * 16;
  expected[17] = 0x85;
  EXPECT_EQ(FastBlocks(*board_), std::vector<std::vector<std::uint32_t>>{expected});
  EXPECT_EQ(Reads(*board_), std::vector<std::uint32_t>{0x48000080});
  EXPECT_EQ(SensorRegister(0x300B), 0x77);

  // Unlike the list-based write, the fast one reads back the acknowledge and reports a missing
  // one.
  EXPECT_EQ(ZORUSB30_I2CBlockWriteFast(kNobody, 1, 0, data), ZORUSB20_RET_ERROR_I2C_FAST_NACK);
  // Holding the bus for a repeated START, a missing acknowledge is not reported.
  EXPECT_EQ(ZORUSB30_I2CBlockWriteFast(kNobody, 1, -1, data), ZORUSB20_RET_NORMAL);
  board_->ClearJournal();
  // A count of zero with a null pointer is accepted and still sends one block, whose command is
  // 0x88 in place of the 0x85 of a write that ends with a STOP.
  ASSERT_EQ(ZORUSB30_I2CBlockWriteFast(kSensor, 0, static_cast<int>(kNoStop), nullptr), ZORUSB20_RET_NORMAL);
  ASSERT_EQ(FastBlocks(*board_).size(), 1u);
  EXPECT_EQ(FastBlocks(*board_)[0][17], 0x88u);
}

TEST_F(FastI2c, AReadTakesAllButTheLastByteThenTheLast) {
  const unsigned char address[] = {0x30, 0x0A};
  // 1 takes the path without a middle block, 2 is the shortest read with one, and 16 is the
  // longest read allowed.
  for (unsigned count : {1u, 2u, 3u, 16u}) {
    SCOPED_TRACE(count);
    ASSERT_EQ(ZORUSB30_I2CBlockWriteFast(kSensor, 2, -1, address), ZORUSB20_RET_NORMAL);
    board_->ClearJournal();
    // One byte more than the longest read, so even a count of 16 leaves a marker byte to catch an
    // overrun.
    std::array<unsigned char, 17> buffer;
    buffer.fill(0xEE);
    ASSERT_EQ(ZORUSB30_I2CBlockReadFast(kSensor, count, 0, buffer.data()), ZORUSB20_RET_NORMAL);
    std::array<unsigned char, 17> expected;
    expected.fill(0xEE);
    for (unsigned i = 0; i < count; ++i) expected[i] = i == 0 ? 0x56 : i == 1 ? 0x40 : 0;
    EXPECT_EQ(buffer, expected);

    const auto blocks = FastBlocks(*board_);
    const std::vector<std::uint32_t> commands = [&] {
      std::vector<std::uint32_t> c;
      for (const auto &b : blocks) c.push_back(b[17]);
      return c;
    }();
    // The last byte always has a command of its own, 0x87; a read of one byte therefore has
    // nothing for 0x92 to fetch and leaves it out.
    const std::vector<std::uint32_t> expectedCommands =
        count >= 2 ? std::vector<std::uint32_t>{0x86, 0x92, 0x87} : std::vector<std::uint32_t>{0x86, 0x87};
    EXPECT_EQ(commands, expectedCommands);
    if (count >= 2) {
      // The middle block carries its byte count less one, times 16: for 16 bytes it fetches 15 and
      // holds 14 * 16 = 224, and for 2 bytes it holds 0.
      EXPECT_EQ(blocks[1][16], (count - 2) * 16);
    }
    // The lowest bit marks a read, so the sensor's address goes out as 0x79 in each block, not
    // only in the first.
    for (const auto &b : blocks) EXPECT_EQ(b[0], kSensor * 2u + 1);
  }
}

TEST_F(FastI2c, AReadFromAnAbsentDeviceReportsTheMastersState) {
  unsigned char byte = 0;
  // A fast read reports an absent device with a code of its own, not the one used by the fast
  // write.
  EXPECT_EQ(ZORUSB30_I2CBlockReadFast(kNobody, 1, 0, &byte), ZORUSB20_RET_ERROR_I2C_FAST_BIT2);
}

TEST_F(FastI2c, ArgumentsOutsideTheBlockAreRefused) {
  unsigned char bytes[17] = {};
  EXPECT_EQ(ZORUSB30_I2CBlockWriteFast(128, 1, 0, bytes), ZORUSB20_RET_ERROR_PARAM);
  // A write holds at most 15 bytes, since its data has only words 1 to 15 between the address and
  // the length. A read may ask for 16, but not for 0, which a write accepts.
  EXPECT_EQ(ZORUSB30_I2CBlockWriteFast(kSensor, 16, 0, bytes), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB30_I2CBlockReadFast(kSensor, 0, 0, bytes), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB30_I2CBlockReadFast(kSensor, 17, 0, bytes), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB30_I2CBlockReadFast(128, 1, 0, bytes), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB30_I2CBlockReadFast(kSensor, 1, 0, nullptr), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_TRUE(board_->Journal().empty());
}

TEST_F(FastI2c, SpiWriteLoadsDataAndControlBlocks) {
  ASSERT_EQ(ZORUSB30_SPIBlockWriteFast(0x1234, 0x5600, 3, "\x01\x02\x03"), ZORUSB20_RET_NORMAL);
  // The two 16-bit address arguments come first, then the data packed two bytes to a word, high
  // byte first. The odd third byte fills the upper half of its word, giving 0x0300, and all 16
  // words are written so that no old data remains.
  std::vector<std::uint32_t> data(16, 0);
  data[0] = 0x1234;
  data[1] = 0x5600;
  data[2] = 0x0102;
  data[3] = 0x0300;
  EXPECT_EQ(WrittenFrom(*board_, 0x40004000, 16), data);
  const std::vector<std::uint32_t> control = WrittenFrom(*board_, 0x40008000, 32);
  ASSERT_EQ(control.size(), 32u);
  // The length counts bytes: four of address plus three of data.
  EXPECT_EQ(control[0], 3u + 4);
  EXPECT_EQ(control[1], 0x81u) << "started, with a non-zero first address byte";
  EXPECT_EQ(clock_.slept, std::chrono::milliseconds(1));

  board_->ClearJournal();
  ASSERT_EQ(ZORUSB30_SPIBlockWriteFast(0x34, 0, 0, nullptr), ZORUSB20_RET_NORMAL);
  // The high byte of 0x0034 is zero, so the 0x80 seen above for 0x1234 is missing and only the
  // start bit remains. With no data the length is the four address bytes, and a null pointer is
  // accepted.
  EXPECT_EQ(WrittenFrom(*board_, 0x40008000, 2), (std::vector<std::uint32_t>{4, 1}));
  EXPECT_EQ(ZORUSB30_SPIBlockWriteFast(0, 0, 17, "0123456789abcdefg"), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB30_SPIBlockReadFast(), ZORUSB20_RET_NORMAL);
}

TEST_F(FastI2c, BusTimingBySpeedAndRefusedFlagsLeaveTheMutexFree) {
  struct Case {
    std::uint32_t flags, speed, code;
    std::vector<std::uint32_t> words;
  };
  // With 4 in the flags, the first word follows the speed (8, 4, 2 for speeds 0, 1, 2) and speed 3
  // is refused. In the accepted rows without it the first word stays 8, and speed 7 gets the 19 of
  // speed 0. Flags 1 and 8 are refused.
  const Case cases[] = {{4, 0, 1, {8, 19}},     {4, 1, 1, {4, 37}},     {4, 2, 1, {2, 74}},
                        {6, 1, 1, {4, 37}},     {0, 2, 1, {8, 74}},     {2, 7, 1, {8, 19}},
                        {8, 0, 0xF0000004, {}}, {1, 0, 0xF0000004, {}}, {4, 3, 0xF0000004, {}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " speed " << c.speed);
    board_->ClearJournal();
    const Usb30Param param{c.flags, {0, 0}, c.speed};
    EXPECT_EQ(ZORUSB30_SetParam(&param), c.code);
    // A refused call has an empty list here: the arguments are rejected before either timing
    // register is written.
    EXPECT_EQ(WrittenFrom(*board_, 0x48000088, 2), c.words);
    // Another thread takes the system-wide mutex at once: nothing was left locked.
    std::thread other([&] {
      // The lock is tried with no waiting time, so a mutex left locked fails the check at once
      // instead of hanging the test.
      plat::NamedMutex &mutex = *Process().mutex;
      const auto result = mutex.Lock(std::chrono::milliseconds(0));
      EXPECT_EQ(result, plat::SharedMutex::LockResult::Acquired);
      // Unlocks only what was acquired; keeping it would make the next case find the mutex taken.
      if (result == plat::SharedMutex::LockResult::Acquired) mutex.Unlock();
    });
    // Joining before the next case keeps the helper thread from holding the mutex while
    // ZORUSB30_SetParam runs again.
    other.join();
  }
  EXPECT_EQ(ZORUSB30_SetParam(nullptr), ZORUSB20_RET_ERROR_PARAM);
}

}  // namespace
}  // namespace zorusb::test
