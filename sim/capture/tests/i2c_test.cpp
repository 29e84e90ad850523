// Tests of the I2C master against the command lists and fast blocks the board library sends.
#include "zorsim/i2c.h"

#include <gtest/gtest.h>

namespace zorsim {
namespace {

// Drives the I2C master through its registers, as host code would, and checks the data, the error
// bits and whether the bus is held. Engine builds transactions as command lists: reset, entries,
// counts, execute, then poll. FastBlock adds the second way in, a block of words whose last one
// starts the work, on the same master. Both sets of helpers turn the status bits into result
// codes, with 1 for success. Each test gets a fixture of its own, so registers and pointers do not
// carry over.
constexpr std::uint32_t kNack = 0xF1000601, kOtherError = 0xF1000602, kCountError = 0xF1000603;

// The board library's transactions, register by register, over the master.
class Engine : public ::testing::Test {
protected:
  Engine() {
    // The sensor takes two address bytes and starts with two known registers; the EEPROM takes one
    // address byte and starts empty.
    master.AddDevice({"sensor", 0x3C, 2, {{0x300A, 0x56}, {0x300B, 0x40}}});
    master.AddDevice({"eeprom", 0x50, 1, {}});
  }
  void W(std::uint32_t a, std::uint32_t v) { master.Write(a, v); }
  std::uint32_t R(std::uint32_t a) { return master.Read(a); }

  // Write: entries START, address, data, STOP unless `stop` is false; counts n + c.
  void Write(std::uint8_t dev, const std::vector<std::uint8_t> &data, bool stop = true) {
    const auto n = static_cast<std::uint32_t>(data.size());
    W(reg::kI2cControl, kI2cReset);
    W(reg::kI2cList, kI2cStart);
    // The bus byte is the 7-bit address with the direction bit below it, and the entry is that
    // byte shifted up once with bit 0 set. Device 0x3C gives bus byte 0x78 and entry 0xF1 for a
    // write, and 0x79 and 0xF3 for a read.
    W(reg::kI2cList + 4, dev * 4u + 1);
    for (std::uint32_t i = 0; i < n; ++i) W(reg::kI2cList + 8 + 4 * i, data[i] * 2u + 1);
    if (stop) W(reg::kI2cList + 8 + 4 * n, kI2cStop);
    // Two address bytes with STOP make five entries: START, device address, two data bytes and
    // STOP. Without STOP there are four.
    W(reg::kI2cEntryCount, n + (stop ? 3 : 2));
    W(reg::kI2cEntryCount2, n + (stop ? 3 : 2));
    W(reg::kI2cControl, kI2cExecute);
    // This reset does not release the bus: after a write without STOP the tests still find it
    // held, which the following read relies on.
    W(reg::kI2cControl, kI2cReset);
  }

  // Read: START, read address, n receives, STOP; the library's poll and result codes.
  std::uint32_t Read(std::uint8_t dev, std::uint32_t n, std::vector<std::uint8_t> *out, int *polls = nullptr) {
    W(reg::kI2cControl, kI2cReset);
    W(reg::kI2cList, kI2cStart);
    W(reg::kI2cList + 4, dev * 4u + 3);
    // An I2C receiver acknowledges every byte but the last, which tells the device to stop
    // sending; hence the different final entry.
    for (std::uint32_t i = 0; i < n; ++i) W(reg::kI2cList + 8 + 4 * i, i + 1 == n ? kI2cReceiveLast : kI2cReceiveAck);
    W(reg::kI2cList + 8 + 4 * n, kI2cStop);
    W(reg::kI2cEntryCount, n + 3);
    W(reg::kI2cEntryCount2, 2 * n + 5);
    W(reg::kI2cControl, kI2cExecute);
    for (int i = 0; i < 100; ++i) {
      if (polls != nullptr) *polls = i + 1;
      const std::uint32_t control = R(reg::kI2cControl);
      if (control & kI2cDone) break;
      if (control & 0x700) {
        // The count must be read before the reset, which sets it back to 0.
        const std::uint32_t v = R(reg::kI2cExecuted);
        W(reg::kI2cControl, kI2cReset);
        // A missing acknowledge is reported first. Otherwise a count below n + 3 means the list
        // broke off early, and a full count leaves the general error.
        return (control & 0x100) ? kNack : v != n + 3 ? kCountError : kOtherError;
      }
    }
    out->clear();
    // Each list entry has a receive slot of eight bytes. Entries 0 and 1 are START and the
    // address, so the first data byte is at 2 * 8 = 0x10.
    for (std::uint32_t i = 0; i < n; ++i) out->push_back(static_cast<std::uint8_t>(R(reg::kI2cReceived + 0x10 + 8 * i)));
    W(reg::kI2cControl, kI2cReset);
    return 1;
  }

  I2cMaster master;
};

TEST_F(Engine, ReadsARegisterAfterAnAddressWriteWithoutStop) {
  // Sets the sensor's pointer to 0x300A and keeps the bus, so the read below starts there and runs
  // on into 0x300B.
  Write(0x3C, {0x30, 0x0A}, /*stop=*/false);
  EXPECT_TRUE(master.BusHeld());
  std::vector<std::uint8_t> got;
  ASSERT_EQ(Read(0x3C, 2, &got), 1u);
  EXPECT_EQ(got, std::vector<std::uint8_t>({0x56, 0x40}));
  EXPECT_EQ(master.RepeatedStarts(), 1u);  // the read began with a repeated START
  EXPECT_FALSE(master.BusHeld());
}

TEST_F(Engine, FourByteReadLeavesItsBytesFromTheThirdEntryOn) {
  Write(0x3C, {0x12, 0x00, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5});  // pointer 0x1200, five bytes
  Write(0x3C, {0x12, 0x00}, false);
  std::vector<std::uint8_t> got;
  ASSERT_EQ(Read(0x3C, 4, &got), 1u);
  EXPECT_EQ(got, std::vector<std::uint8_t>({0xA1, 0xA2, 0xA3, 0xA4}));
  EXPECT_EQ(master.Device(0x3C)->Pointer(), 0x1204);  // auto-increment stopped after four
  // Entries 0 and 1 (START, address) and the STOP entry receive nothing.
  Write(0x3C, {0x12, 0x00}, false);
  W(reg::kI2cControl, kI2cReset);
  W(reg::kI2cList, kI2cStart);
  W(reg::kI2cList + 4, 0x3C * 4 + 3);
  for (int i = 0; i < 4; ++i) W(reg::kI2cList + 8 + 4 * i, i == 3 ? kI2cReceiveLast : kI2cReceiveAck);
  // Offset 24 is entry 6, after START, the address and four receives, which makes seven entries in
  // all.
  W(reg::kI2cList + 24, kI2cStop);
  W(reg::kI2cEntryCount, 7);
  W(reg::kI2cControl, kI2cExecute);
  EXPECT_EQ(R(reg::kI2cControl), kI2cDone);
  EXPECT_EQ(R(reg::kI2cExecuted), 7u);
  EXPECT_EQ(R(reg::kI2cReceived), 0u);
  EXPECT_EQ(R(reg::kI2cReceived + 8), 0u);
  EXPECT_EQ(R(reg::kI2cReceived + 0x10), 0xA1u);
  // 0x28 is slot 5, the last receive; the slot after it belongs to STOP.
  EXPECT_EQ(R(reg::kI2cReceived + 0x28), 0xA4u);
  EXPECT_EQ(R(reg::kI2cReceived + 0x30), 0u);
}

TEST_F(Engine, AbsentDeviceDoesNotAcknowledgeAndTheResetClearsTheMaster) {
  std::vector<std::uint8_t> got;
  W(reg::kI2cControl, kI2cReset);
  EXPECT_EQ(Read(0x21, 4, &got), kNack);
  EXPECT_EQ(R(reg::kI2cControl), 0u);  // Read() reset the master after the error
  EXPECT_EQ(R(reg::kI2cExecuted), 0u);
  EXPECT_FALSE(master.BusHeld());
  // Before the reset the master shows the error and the two entries it ran.
  W(reg::kI2cControl, kI2cExecute);
  // The list written by Read() outlived its reset, so executing again repeats START and the
  // address, and stops there.
  EXPECT_EQ(R(reg::kI2cControl), kI2cNoAcknowledge);
  EXPECT_EQ(R(reg::kI2cExecuted), 2u);
}

TEST_F(Engine, InjectedNoAcknowledgeHitsOnlyItsAddressAndCount) {
  // A count of 1 is used up by the first access to 0x50. The read of 0x3C before it does not touch
  // the count, and the second read of 0x50 succeeds.
  master.SetNoAcknowledge(0x50, 1);
  std::vector<std::uint8_t> got;
  EXPECT_EQ(Read(0x3C, 1, &got), 1u);
  EXPECT_EQ(Read(0x50, 1, &got), kNack);
  EXPECT_EQ(Read(0x50, 1, &got), 1u);
  master.SetNoAcknowledge(0xFF, 0);  // every address, until cleared
  EXPECT_EQ(Read(0x3C, 1, &got), kNack);
  EXPECT_EQ(Read(0x3C, 1, &got), kNack);
  // A count of -1 takes the injected error away again.
  master.SetNoAcknowledge(0xFF, -1);
  EXPECT_EQ(Read(0x3C, 1, &got), 1u);
}

TEST_F(Engine, EightBitDeviceWritesAndReadsWithAutoIncrementAndWraps) {
  // The first byte sets the pointer to 0xFE, and the three values go to 0xFE, 0xFF and, past the
  // 8-bit limit, 0x00.
  Write(0x50, {0xFE, 1, 2, 3});
  EXPECT_EQ(master.Device(0x50)->Register(0xFE), 1);
  EXPECT_EQ(master.Device(0x50)->Register(0xFF), 2);
  EXPECT_EQ(master.Device(0x50)->Register(0x00), 3);
  // A write of the address byte alone moves the pointer. It ends with STOP, so the read that
  // follows also shows that the pointer survives one.
  Write(0x50, {0xFF});
  std::vector<std::uint8_t> got;
  ASSERT_EQ(Read(0x50, 2, &got), 1u);
  EXPECT_EQ(got, std::vector<std::uint8_t>({2, 3}));
}

TEST_F(Engine, BusyMasterIsPolledUntilDone) {
  master.SetBusyReads(3);
  Write(0x3C, {0x30, 0x0B}, false);
  std::vector<std::uint8_t> got;
  int polls = 0;
  ASSERT_EQ(Read(0x3C, 1, &got, &polls), 1u);
  // Three polls find the master busy and the fourth finds it done. Write() does not read the
  // control register, so it uses up none of them.
  EXPECT_EQ(polls, 4);
  EXPECT_EQ(got[0], 0x40);
}

TEST_F(Engine, ListThatMakesNoSenseEndsWithAnErrorAndShortCount) {
  // A receive entry in a write transaction.
  W(reg::kI2cControl, kI2cReset);
  W(reg::kI2cList, kI2cStart);
  W(reg::kI2cList + 4, 0x3C * 4 + 1);
  W(reg::kI2cList + 8, kI2cReceiveAck);
  W(reg::kI2cList + 12, kI2cStop);
  W(reg::kI2cEntryCount, 4);
  W(reg::kI2cControl, kI2cExecute);
  EXPECT_EQ(R(reg::kI2cControl), kI2cBadList);
  // START and the address ran; the receive entry was refused and is not counted. The error also
  // frees the bus, although STOP was not reached.
  EXPECT_EQ(R(reg::kI2cExecuted), 2u);
  EXPECT_FALSE(master.BusHeld());
}

TEST_F(Engine, StopAloneReleasesAHeldBus) {
  // One byte is half of the sensor's register address, so the transaction is left unfinished with
  // the bus held.
  Write(0x3C, {0x30}, false);
  ASSERT_TRUE(master.BusHeld());
  W(reg::kI2cControl, kI2cReset);
  W(reg::kI2cList, kI2cStop);
  W(reg::kI2cEntryCount, 1);
  W(reg::kI2cControl, kI2cExecute);
  EXPECT_EQ(R(reg::kI2cControl), kI2cDone);
  EXPECT_FALSE(master.BusHeld());
  W(reg::kI2cControl, kI2cExecute);  // on a free bus as well
  EXPECT_EQ(R(reg::kI2cControl), kI2cDone);
}

// The fast block: 18 words from 0x48000040, word 17 runs it; replies read 34 words from 0x48000000.
class FastBlock : public Engine {
protected:
  void Block(std::uint32_t first, const std::vector<std::uint8_t> &data, std::uint32_t length, std::uint32_t command) {
    W(reg::kI2cFastBlock, first);
    // All 15 data words are written, with zeros after the data, so nothing from an earlier block
    // remains. The length must come before the command, because writing the command runs the
    // block.
    for (std::uint32_t i = 1; i <= 15; ++i) W(reg::kI2cFastBlock + 4 * i, i <= data.size() ? data[i - 1] : 0);
    W(reg::kI2cFastLength, length);
    W(reg::kI2cFastCommand, command);
  }
  std::uint32_t WriteFast(std::uint8_t address, const std::vector<std::uint8_t> &data, bool stop) {
    // The address is in bus form here, 0x78 for device 0x3C, and the byte count starts at bit 4:
    // five bytes give a length of 80.
    Block(address * 2u, data, static_cast<std::uint32_t>(data.size()) * 16, stop ? kFastWriteStop : kFastWriteHold);
    const std::uint32_t status = R(reg::kI2cFastLength);
    if (status & 4) return 0xF0000602;
    if (status & 8) return 0xF0000603;
    // Bit 1 is the acknowledge. It is checked after the error bits, and just for writes that end
    // with STOP.
    if (stop && !(status & 2)) return 0xF0000601;
    return 1;
  }
  std::uint32_t ReadFast(std::uint8_t address, std::uint32_t count, std::vector<std::uint8_t> *out) {
    out->assign(count, 0);
    // A read takes up to three blocks: the address, all bytes but the last, and the last byte. For
    // a single byte the middle one is left out.
    Block(address * 2u + 1, {}, 0, kFastReadAddress);
    R(reg::kI2cFastLength);
    if (count >= 2) {
      // The length field holds two less than the total: a read of three bytes sends 1 * 16 here
      // and fetches two bytes, one word each.
      Block(address * 2u + 1, {}, (count - 2) * 16, kFastReadMore);
      for (std::uint32_t i = 0; i + 1 < count; ++i) (*out)[i] = static_cast<std::uint8_t>(R(reg::kI2cControl + 4 * i));
    }
    // The last byte arrives in the first word again, and this command also ends the transaction,
    // after which the bus is free.
    Block(address * 2u + 1, {}, 0, kFastReadLast);
    (*out)[count - 1] = static_cast<std::uint8_t>(R(reg::kI2cControl));
    const std::uint32_t status = R(reg::kI2cFastLength);
    if (status & 4) return 0xF0000602;
    if (status & 8) return 0xF0000603;
    if (!(status & 2)) return 0xF0000601;
    return 1;
  }
};

TEST_F(FastBlock, WritesAndReadsBackACameraRegisterRun) {
  EXPECT_EQ(WriteFast(0x3C, {0x40, 0x00, 9, 8, 7}, true), 1u);
  EXPECT_FALSE(master.BusHeld());
  EXPECT_EQ(WriteFast(0x3C, {0x40, 0x00}, false), 1u);
  EXPECT_TRUE(master.BusHeld());
  std::vector<std::uint8_t> got;
  EXPECT_EQ(ReadFast(0x3C, 3, &got), 1u);
  EXPECT_EQ(got, std::vector<std::uint8_t>({9, 8, 7}));
  EXPECT_FALSE(master.BusHeld());
  // No register address is sent this time, so the read goes on where the previous one left the
  // pointer.
  EXPECT_EQ(ReadFast(0x3C, 1, &got), 1u);
  EXPECT_EQ(got[0], 0);  // 0x4003 was never written
}

TEST_F(FastBlock, ReadsUpToSixteenBytes) {
  std::vector<std::uint8_t> data = {0x00, 0x00};
  // Two address bytes and 13 values fill the 15 data words of a block. The values run from 0x80 to
  // 0x80 + 12 = 0x8C.
  for (int i = 0; i < 13; ++i) data.push_back(static_cast<std::uint8_t>(0x80 + i));
  EXPECT_EQ(WriteFast(0x3C, data, true), 1u);
  EXPECT_EQ(WriteFast(0x3C, {0x00, 0x00}, false), 1u);
  std::vector<std::uint8_t> got;
  EXPECT_EQ(ReadFast(0x3C, 13, &got), 1u);
  EXPECT_EQ(got.front(), 0x80);
  EXPECT_EQ(got.back(), 0x8C);
}

TEST_F(FastBlock, AbsentDeviceAndStrayCommandsReportTheirBits) {
  EXPECT_EQ(WriteFast(0x22, {1}, true), 0xF0000601u);
  EXPECT_EQ(WriteFast(0x22, {1}, false), 1u);  // without STOP the acknowledge is not looked at
  std::vector<std::uint8_t> got;
  EXPECT_EQ(ReadFast(0x22, 2, &got), 0xF0000602u);  // receiving without an addressed device
  // 0x99 is none of the commands used above, and the status must show the command error bit and
  // nothing else.
  Block(0, {}, 0, 0x99);
  EXPECT_EQ(R(reg::kI2cFastLength), kFastErrorCommand);
}

}  // namespace
}  // namespace zorsim
