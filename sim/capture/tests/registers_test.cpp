// Tests of the board's register map: identity, receiver, PLL, GPIO, read-back, journal, strict mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include "zorsim/board.h"
#include "zorsim/inprocess.h"

namespace zorsim {
namespace {

// Peek and Poke act on the board's registers directly, so this test needs no backend, handle or
// pipe.
TEST(Registers, IdentityAndMeasuredPictureFollowTheProfile) {
  struct Case {
    const char *profile;
    std::uint32_t id[4];
    int kind;
    std::uint32_t width, height, dataType;
  };
  // The receiver counts the width in its own units: bus clocks on a parallel board (one per pixel
  // on the 16-bit bus it starts with), 32-bit words on MIPI (two YUV 4:2:2 pixels each).
  const Case cases[] = {{"parallel", {'K', 'G', '0', '9'}, 1, 640, 480, 0},
                        {"parallel2", {'K', 'G', '0', '9'}, 1, 640, 480, 0},
                        {"mipi", {'U', 'G', '0', '6'}, 2, 960, 1080, 0x1E},
                        {"mipi2", {'U', 'G', '0', '6'}, 2, 960, 1080, 0x1E}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.profile);
    Board board(*FindProfile(c.profile));
    EXPECT_EQ(board.Profile().BoardKind(), c.kind);
    // Each identifier character has a 32-bit register of its own, so the addresses go up in steps
    // of 4.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(board.Peek(reg::kIdentifier0 + 4 * i), c.id[i]);
    EXPECT_EQ(board.Peek(reg::kCameraWidth), c.width);
    EXPECT_EQ(board.Peek(reg::kCameraHeight), c.height);
    EXPECT_EQ(board.Peek(reg::kDataType), c.dataType);
    // 1000000 / 30 is 33333.3, and the fraction is dropped.
    EXPECT_EQ(board.Peek(reg::kFramePeriod), 33333u);  // 30 frames per second in microseconds
    EXPECT_EQ(board.Peek(reg::kConfiguration), board.Profile().configRegister);
    board.Poke(reg::kConfiguration, 0xFF);  // fixed by the board
    EXPECT_EQ(board.Peek(reg::kConfiguration), board.Profile().configRegister);
  }
}

TEST(Registers, FpgaVersionDigitsSitInTwoRegisters) {
  // This is a copy, so changing the version leaves the profile that other tests look up as it was.
  BoardProfile p = *FindProfile("parallel");
  p.fpgaVersion = 0x0123;
  Board board(p);
  // Each register holds two of the four hexadecimal digits: 0x0123 splits into 0x23 and 0x01.
  EXPECT_EQ(board.Peek(reg::kFpgaVersionLow), 0x23u);
  EXPECT_EQ(board.Peek(reg::kFpgaVersionHigh), 0x01u);
}

TEST(Registers, ProgrammedRegistersReadBackBitExact) {
  // Not here: the slot register and stream control, which also report progress (filled slots,
  // data pending).
  Board board(*FindProfile("mipi"));
  const std::uint32_t addresses[] = {reg::kReceiverControl, reg::kReceiverMode, reg::kReceiver08, reg::kReceiver0C,
                                     reg::kPllWord0,        reg::kPllWord0 + 8, reg::kGpioOut,    0x10000064,
                                     0x10000068,            0x1000006C,         0x10000070,       0x10000078,
                                     reg::kWindowControl,   reg::kWindowX,      reg::kWindowX + 12,
                                     reg::kTiming0,         reg::kTiming0 + 12, reg::kSetup44,    reg::kRecordingSelect,
                                     reg::kSlotLayout,      reg::kFrameMemory,  reg::kRecordDma + 0x20,
                                     reg::kSpiData + 0x3C,  reg::kSpiControl + 0x7C,
                                     reg::kI2cClockDivider, reg::kI2cTiming};
  std::uint32_t value = 0x80000001;
  for (std::uint32_t a : addresses) {
    // The unsigned product wraps at 32 bits, which gives each register a new pattern spread over
    // all its bits. A register that dropped some bits or returned the previous value would fail
    // the comparison.
    value = value * 2654435761u + 0x9E3779B9u;
    board.Poke(a, value);
    EXPECT_EQ(board.Peek(a), value) << std::hex << a;
  }
}

TEST(Registers, PllLocksWhenItRunsWithWordsLoaded) {
  Board board(*FindProfile("parallel"));
  board.Poke(reg::kPllControl, 0x10);
  EXPECT_EQ(board.Peek(reg::kPllControl), 0x10u);  // no words: no lock
  // The 1 puts the PLL into loading before the three words are written; the run value 0x10 follows
  // only after them.
  board.Poke(reg::kPllControl, 1);
  board.Poke(reg::kPllWord0, 0x1A81DD);
  board.Poke(reg::kPllWord0 + 4, 0xA0180);
  board.Poke(reg::kPllWord0 + 8, 1);
  EXPECT_EQ(board.Peek(reg::kPllControl) & 0xE, 0u);  // loading
  board.Poke(reg::kPllControl, 0x10);
  // Bits 1 to 3 report the lock and are added to the value written: 0x10 with 0x0E gives 0x1E.
  EXPECT_EQ(board.Peek(reg::kPllControl), 0x1Eu);
  board.Poke(reg::kPllControl, 0);  // stopped
  EXPECT_EQ(board.Peek(reg::kPllControl), 0u);
}

TEST(Registers, GpioInputsAppearInBitsEightToFifteen) {
  Board board(*FindProfile("parallel"));
  EXPECT_EQ(board.Peek(reg::kGpioIn), 0u);
  board.SetGpioInputs(0xA5);
  // The eight inputs are shifted up by one byte, so 0xA5 reads as 0xA500 and the low byte stays 0.
  EXPECT_EQ(board.Peek(reg::kGpioIn), 0xA500u);
  board.Poke(reg::kGpioIn, 0);  // inputs only read
  EXPECT_EQ(board.Peek(reg::kGpioIn), 0xA500u);
}

TEST(Registers, AttachedBlockTakesOverAndSurvivesAPowerCycle) {
  // Every read returns a higher number, so the value tells how many reads have reached the block;
  // the last write is kept to show that writes arrive too.
  struct Counter : RegisterBlock {
    // The block is attached to a range of 0x50 bytes but claims a single address in it.
    bool Has(std::uint32_t a) const override { return a == reg::kWindowControl; }
    std::uint32_t Read(std::uint32_t) override { return ++reads; }
    void Write(std::uint32_t, std::uint32_t v) override { last = v; }
    std::uint32_t reads = 0, last = 0;
  };
  Board board(*FindProfile("parallel"));
  auto counter = std::make_shared<Counter>();
  board.Attach(reg::kWindowControl, 0x50, counter);
  board.Poke(reg::kWindowControl, 1);
  EXPECT_EQ(counter->last, 1u);
  EXPECT_EQ(board.Peek(reg::kWindowControl), 1u);
  board.Unplug();
  board.Replug();
  // The count goes on at 2 rather than starting again at 1: the same object is still attached, its
  // state was not reset, and the power cycle made no reads of its own.
  EXPECT_EQ(board.Peek(reg::kWindowControl), 2u);
}

TEST(Registers, JournalRecordsEveryCommandAndStrictModeCountsUnknownRegisters) {
  auto board = std::make_shared<Board>(*FindProfile("parallel"));
  board->SetStrict(true);
  // The process number is made up and must come back in the journal entries of this handle.
  auto handle = OpenHandle(board, 4242);
  const std::uint32_t command = 0;
  // An assertion that fails inside the lambda leaves only the lambda, so the test goes on; the
  // journal size check below then stops it.
  auto send = [&](const std::vector<std::uint8_t> &bytes) {
    std::uint32_t sent = 0;
    ASSERT_EQ(plat::usb::BulkWrite(*handle, command, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &sent),
              plat::kErrorSuccess);
  };
  const std::uint32_t two[] = {3, 4};
  // The test picks the tags 11, 12 and 13 itself, so that each journal entry can be matched to its
  // command.
  send(EncodeBridgeWrite(reg::kWindowX, 11, two));
  send(EncodeBridgeRead(reg::kIdentifier0, 12, 2));
  // Strict mode does not refuse an unknown address: the command is accepted and the read is
  // answered with 0, but the journal entry is marked and the access counted.
  send(EncodeBridgeRead(0x0C000000, 13, 1));
  std::vector<JournalEntry> journal = board->Journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0].kind, JournalEntry::Kind::kWrite);
  EXPECT_EQ(journal[0].process, 4242);
  EXPECT_EQ(journal[0].address, reg::kWindowX);
  EXPECT_EQ(journal[0].values, std::vector<std::uint32_t>({3, 4}));
  EXPECT_EQ(journal[0].tag, 11u);
  EXPECT_FALSE(journal[0].unknown);
  EXPECT_EQ(journal[1].kind, JournalEntry::Kind::kRead);
  // For a read the journal holds the values the board answered with, for a write the values it was
  // sent.
  EXPECT_EQ(journal[1].values, std::vector<std::uint32_t>({'K', 'G'}));
  EXPECT_TRUE(journal[2].unknown);
  EXPECT_EQ(journal[2].values, std::vector<std::uint32_t>({0}));
  EXPECT_EQ(board->UnknownAccesses(), 1u);
  // Lowering the capacity trims the existing journal at once: of the three entries the one with
  // tag 11 is dropped.
  board->SetJournalCapacity(2);
  EXPECT_EQ(board->Journal().front().tag, 12u);  // oldest entries go first
  board->ClearJournal();
  EXPECT_TRUE(board->Journal().empty());
  // Clearing the journal also resets the count of unknown accesses.
  EXPECT_EQ(board->UnknownAccesses(), 0u);
}

TEST(Faults, ParseTheirTextForms) {
  struct Case {
    const char *text;
    bool ok;
    Fault::Kind kind;
    unsigned count;
    std::uint32_t param;
  };
  // A missing number leaves the count at 0 and a missing address leaves the parameter at 0xFF. The
  // number after i2c-nack is an address and goes into the parameter, with 0x80 refused because I2C
  // addresses have seven bits. unplug-after must have a number, unplug must not, and stale-reply
  // takes either form.
  const Case cases[] = {
      {"unplug", true, Fault::Kind::kUnplug, 0, 0xFF},
      {"unplug-after:12", true, Fault::Kind::kUnplugAfter, 12, 0xFF},
      {"silence", true, Fault::Kind::kSilence, 0, 0xFF},
      {"stale-reply", true, Fault::Kind::kStaleReply, 0, 0xFF},
      {"stale-reply:2", true, Fault::Kind::kStaleReply, 2, 0xFF},
      {"i2c-nack", true, Fault::Kind::kI2cNack, 0, 0xFF},
      {"i2c-nack:0x3C", true, Fault::Kind::kI2cNack, 0, 0x3C},
      {"short-write:1", true, Fault::Kind::kShortWrite, 1, 0xFF},
      {"clear", true, Fault::Kind::kClear, 0, 0xFF},
      {"i2c-nack:0x80", false, {}, 0, 0},
      {"unplug-after", false, {}, 0, 0},
      {"unplug:3", false, {}, 0, 0},
      {"stale-reply:x", false, {}, 0, 0},
      {"smoke", false, {}, 0, 0},
      {"", false, {}, 0, 0},
  };
  for (const Case &c : cases) {
    std::optional<Fault> f = ParseFault(c.text);
    // This must be an assertion, because the checks below dereference the result. The refused
    // texts end here, so the zeros in their rows are not compared.
    ASSERT_EQ(f.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(f->kind, c.kind) << c.text;
    EXPECT_EQ(f->count, c.count) << c.text;
    EXPECT_EQ(f->param, c.param) << c.text;
  }
}

}  // namespace
}  // namespace zorsim
