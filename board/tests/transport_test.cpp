// Discovery, pipes, bulk transfers and register-bridge exchanges against simulated boards.
#include "transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "ZORUSB20.h"
#include "board_fixture.h"
#include "protocol.h"
#include "shared_state.h"

namespace zorusb::test {
namespace {

using Discovery = BoardTest;

TEST_F(Discovery, EveryBuiltInBoardOpensAndItsDataComeOnItsClassesPipe) {
  for (const char *name : {"parallel", "parallel2", "mipi", "mipi2"}) {
    SCOPED_TRACE(name);
    // Each profile gets a fresh fixture, so the board under test is the one that opens and no
    // other class can take its place.
    TearDown();
    SetUp();
    auto board = AddBoard(name);
    InitAndOpen(ZORUSB20_KIND_CONTROL);
    // The board queues data on 0x81 under the first class and on 0x82 under the second: a read
    // on the wrong pipe would find nothing and time out.
    board->QueueData(zorsim::Transfer(100, 0x5A));
    std::uint8_t buffer[4096];
    unsigned got = 0;
    ASSERT_EQ(ZORUSB30_DataRead(buffer, sizeof buffer, &got), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(got, 100u);
    EXPECT_EQ(buffer[99], 0x5A);
    std::uint32_t config = 0;
    // A register read exercises the command and reply path as well, which the queued frame data
    // does not touch.
    EXPECT_EQ(ZORUSB20_ReadReg(0x08000000, &config), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(config, board->Profile().configRegister);
  }
}

// The pair decides, not either number alone: product 0x0130 counts under vendor 0x2FA3 and not
// under 0x04B4, while 0x2FA3 still has products that are refused.
TEST_F(Discovery, VendorAndProductDecideWhichBoardsCount) {
  struct Case {
    std::uint16_t vendor, product;
    bool accepted;
  };
  const Case cases[] = {{0x2FA3, 0x0130, true}, {0x04B4, 0x0130, false}, {0x04B4, 0xA112, true},
                        {0x2FA3, 0x02A0, true}, {0x2FA3, 0x0200, false}, {0x1234, 0x0100, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.product);
    TearDown();
    SetUp();
    zorsim::BoardProfile profile = Profile("parallel");
    profile.vendorId = c.vendor;
    profile.productId = c.product;
    AddBoard(profile);
    ASSERT_NE(ZORUSB20_Init(), nullptr);
    // Starts at -1 so that a count the call left untouched cannot pass for zero boards. Finding no
    // board is a success with a count of 0.
    int count = -1;
    EXPECT_EQ(ZORUSB20_EnumDevice(0, &count, nullptr), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(count, c.accepted ? 1 : 0);
  }
}

TEST_F(Discovery, BoardIndexesCountOnlyAcceptedMembers) {
  zorsim::BoardProfile stranger = Profile("parallel");
  stranger.productId = 0x0130;  // 0x04B4:0x0130 is no board of ours
  // The refused board goes in first and takes member 0. If it were counted, board index 0 would
  // open it in place of the accepted one.
  auto rejected = AddBoard(stranger);
  auto accepted = AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_CONTROL);  // board index 0 is member 1
  std::uint32_t value = 0;
  ASSERT_EQ(ZORUSB20_ReadReg(0x08000000, &value), ZORUSB20_RET_NORMAL);
  // Both boards come from the same profile, so the value read would not show which one answered;
  // the two journals do.
  EXPECT_EQ(Reads(*accepted).size(), 1u);
  EXPECT_TRUE(rejected->Journal().empty());
}

TEST_F(Discovery, TheFirstClassWinsWhenBothHaveBoards) {
  // The board of the second class is added first, so the order of adding cannot explain why the
  // other one is opened.
  auto second = AddBoard("parallel2");
  auto first = AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_CONTROL);
  std::uint32_t value = 0;
  ASSERT_EQ(ZORUSB20_ReadReg(0x08000000, &value), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(Reads(*first).size(), 1u);
  EXPECT_TRUE(second->Journal().empty());
}

// The interface information without the pipe of one endpoint.
HookedBackend::Hook WithoutEndpoint(std::uint8_t endpoint) {
  // The endpoint is captured by value because the hook runs after this function has returned. A
  // nullopt result leaves a request to its normal handling, so requests other than the interface
  // information pass unchanged.
  return [endpoint](plat::usb::Device &board, std::uint32_t code, const void *in, std::uint32_t inSize,
                    void *out, std::uint32_t outSize, std::uint32_t *transferred,
                    plat::usb::Milliseconds timeout) -> std::optional<plat::ErrorCode> {
    if (code != plat::usb::kIoctlGetInterfaceInfo) return std::nullopt;
    // The device fills in its true answer first, and the hook then edits it in place.
    const plat::ErrorCode error = board.Control(code, in, inSize, out, outSize, transferred, timeout);
    auto *info = static_cast<std::uint8_t *>(out);
    // The pipe count is at offset 16 and the pipe records follow from offset 24, 24 bytes each,
    // with the endpoint address in byte 2. For the second pipe that is 24 + 24 + 2 = 50.
    const std::uint32_t pipes = protocol::LoadLe32(info + 16);
    for (std::uint32_t i = 0; i < pipes; ++i) {
      // The record is renamed to an address that no case looks for, not removed, so the count and
      // the offsets of the other pipes stay right.
      if (info[24 + 24 * i + 2] == endpoint) info[24 + 24 * i + 2] = 0x7F;
    }
    return error;
  };
}

TEST_F(Discovery, ABoardWithoutOneOfItsPipesDoesNotOpen) {
  struct Case {
    const char *profile;
    std::uint8_t missing;
  };
  // Each class is tried without its input pipe (0x81 or 0x82) and without its output pipe (0x01 or
  // 0x02), since an open needs both.
  const Case cases[] = {{"parallel2", 0x82}, {"parallel2", 0x02}, {"parallel", 0x01}, {"parallel", 0x81}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.profile << " without 0x" << std::hex << int(c.missing));
    TearDown();
    SetUp();
    AddBoard(c.profile);
    // The hook goes in ahead of Init and the open, so that the library's look at the pipes already
    // gets the edited list.
    HookDriver(WithoutEndpoint(c.missing));
    ASSERT_NE(ZORUSB20_Init(), nullptr);
    EXPECT_EQ(ZORUSB30_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_ERROR_OPEN);
    EXPECT_EQ(Shared().openFlag[0], 0u) << "a failed open leaves no flag";
  }
}

TEST_F(Discovery, NoBoardMeansNoOpen) {
  ASSERT_NE(ZORUSB20_Init(), nullptr);
  // Init succeeds with no board attached; the open is the step that reports it.
  EXPECT_EQ(ZORUSB30_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_ERROR_OPEN);
  EXPECT_EQ(Shared().openFlag[0], 0u);
}

using BulkReads = BoardTest;

// A transfer that is a multiple of the 512-byte packet is closed by a zero-length packet. A read
// that fills up exactly on the last data packet has not seen that closing packet, and it would
// answer the next read with no data.
TEST_F(BulkReads, AReadEndingOnASinglePacketDrainsTheClosingZeroLengthPacket) {
  // Reads are cut into chunks of the maximum transfer size less 2048 bytes (4 MiB - 2048 here).
  constexpr std::uint32_t kChunk = (4u << 20) - 2048;
  struct Case {
    std::uint32_t transfer, read, got;
    bool drained;  // false: the zero-length packet answers the next read
  };
  const Case cases[] = {
      {512, 512, 512, true},                             // one chunk of one packet
      {kChunk + 512, kChunk + 512, kChunk + 512, true},  // full chunks, the last one a single packet
      {1024, 1024, 1024, false},                         // the last chunk is two packets: not drained
      {600, 1024, 600, true},                            // a short packet ends the transfer: nothing to drain
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "transfer " << c.transfer << " read " << c.read);
    TearDown();
    SetUp();
    auto board = AddBoard("parallel2");
    InitAndOpen(ZORUSB20_KIND_CONTROL);
    board->QueueData(zorsim::Transfer(c.transfer, 1));
    // This transfer shows where the queue stands after the first read: getting its 100 bytes means
    // the closing packet is gone, while getting 0 means it was still waiting. The smallest buffer,
    // 512 bytes, has room for it.
    board->QueueData(zorsim::Transfer(100, 2));
    std::vector<std::uint8_t> buffer(c.read);
    unsigned got = 0;
    ASSERT_EQ(ZORUSB30_DataRead(buffer.data(), static_cast<int>(buffer.size()), &got), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(got, c.got);
    ASSERT_EQ(ZORUSB30_DataRead(buffer.data(), static_cast<int>(buffer.size()), &got), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(got, c.drained ? 100u : 0u);
  }
}

using Exchanges = BoardTest;

TEST_F(Exchanges, AStaleReplyIsSkipped) {
  // Run under both classes because their replies come on different pipes.
  for (const char *name : {"parallel", "parallel2"}) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    auto board = AddBoard(name);
    InitAndOpen(ZORUSB20_KIND_CONTROL);
    std::uint32_t value = 0;
    ASSERT_EQ(ZORUSB20_ReadReg(0x080000D0, &value), ZORUSB20_RET_NORMAL);  // gives the board a last tag
    board->Inject(*zorsim::ParseFault("stale-reply:1"));
    ASSERT_EQ(ZORUSB20_ReadReg(0x08000000, &value), ZORUSB20_RET_NORMAL);
    // The earlier read was of another register, so taking the stale reply for this one would show
    // up as a wrong value.
    EXPECT_EQ(value, board->Profile().configRegister);
    // Nothing is left behind: the next exchange gets its own reply.
    ASSERT_EQ(ZORUSB20_ReadReg(0x080000D4, &value), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(value, static_cast<std::uint32_t>('G'));
  }
}

TEST_F(Exchanges, FrameDataAheadOfAReplyIsDropped) {
  // Under the first class frames and replies share one pipe.
  auto board = AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_CONTROL);
  // Queued before the command goes out, so the 5000 bytes lie ahead of the reply and have to be
  // read past before it can be found.
  board->QueueData(zorsim::Transfer(5000, 0xEE));
  std::uint32_t value = 0;
  ASSERT_EQ(ZORUSB20_ReadReg(0x08000000, &value), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(value, board->Profile().configRegister);
}

TEST_F(Exchanges, HundredRepliesWithoutTheTagGiveTheirOwnCode) {
  auto board = AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_CONTROL);
  // Commands whose replies nobody collected: 100 replies wait ahead of the next exchange's own.
  const std::uint32_t unused[1] = {0};
  // Sending the command without the matching status read leaves its reply in the pipe. These
  // replies carry tag 5, which differs from the tag 77 used below.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(ZORUSB30_GetRegCmdSend(0x40000000, 0x10000004, 0x080000D0, 5, 0x20000100, 1, unused),
              ZORUSB20_RET_NORMAL);
  }
  // A marker that shows whether a failed read touches the caller's buffer.
  std::uint32_t values[1] = {0xAAAA};
  // The exchange looks through 100 replies, finds tag 5 in each and gives up, although its own
  // reply is the 101st. The failed call thus leaves one reply behind in the pipe.
  EXPECT_EQ(ZORUSB30_GetReg(0x40000000, 0x10000004, 0x08000000, 77, 0x20000100, 1, values),
            ZORUSB20_RET_ERROR_NO_REPLY);
  EXPECT_EQ(values[0], 0xAAAAu) << "values stay as they were";
  // Its reply is the next one waiting: a later exchange skips it and gets its own.
  EXPECT_EQ(ZORUSB20_ReadReg(0x08000000, values), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(values[0], board->Profile().configRegister);
}

TEST_F(Exchanges, ASilentBoardTimesOutAndFreesTheMutex) {
  auto board = AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_CONTROL);
  board->Inject(*zorsim::ParseFault("silence"));
  std::uint32_t value = 0;
  // The system's timeout number is combined with the library's flag for system errors, which keeps
  // it apart from the library's own codes such as the one for a missing reply.
  EXPECT_EQ(ZORUSB20_ReadReg(0x08000000, &value), ZORUSB20_RET_ERROR_WIN32 | plat::kErrorSemTimeout);
  BoardStatus status{};
  EXPECT_EQ(ZORUSB20_GetStatus(&status), ZORUSB20_RET_ERROR_WIN32 | plat::kErrorSemTimeout);
  // The system-wide mutex is free again: another thread's exchange goes through.
  board->Inject(*zorsim::ParseFault("clear"));
  std::uint32_t code = 0;
  // The check needs a second thread: if the mutex lets its owner in again, another call from this
  // thread would succeed even with the mutex still held. The join comes before code is read, so
  // the two threads do not race for it.
  std::thread other([&] { code = ZORUSB20_ReadReg(0x08000000, &value); });
  other.join();
  EXPECT_EQ(code, ZORUSB20_RET_NORMAL);
}

TEST_F(Exchanges, AnUnpluggedBoardSaysSo) {
  auto board = AddBoard("parallel2");
  InitAndOpen(ZORUSB20_KIND_CONTROL);
  board->Unplug();
  std::uint32_t value = 0;
  // The missing device has its own error number, so a caller can tell it from the timeout of a
  // silent board.
  EXPECT_EQ(ZORUSB20_ReadReg(0x08000000, &value), ZORUSB20_RET_ERROR_WIN32 | plat::kErrorDeviceNotConnected);
}

TEST_F(Exchanges, AShortWriteIsAFailure) {
  auto board = AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_CONTROL);
  board->Inject(*zorsim::ParseFault("short-write:1"));
  const std::uint32_t value = 1;
  // The transfer itself goes through but takes fewer bytes than the command has; that counts as a
  // general failure, not as a partial success.
  EXPECT_EQ(ZORUSB30_PutReg(0x40010000, 0x10000004, 0x10000030, 0, 0x20000000, 1, &value),
            ZORUSB20_RET_ERROR_WIN32 | plat::kErrorGenFailure);
}

TEST_F(Exchanges, BadArgumentsSendNothing) {
  auto board = AddBoard("parallel");
  std::uint32_t values[8] = {};
  unsigned got = 0;
  // The calls are stored as functions so that the same list can run before and after the open.
  // They hold references to values and got, which therefore have to outlive the list.
  struct Call {
    const char *name;
    std::function<std::uint32_t()> call;
  };
  const Call calls[] = {
      {"PutReg count 0",
       [&] { return ZORUSB30_PutReg(0x40010000, 0x10000004, 0x10000030, 0, 0x20000000, 0, values); }},
      {"PutReg null",
       [&] { return ZORUSB30_PutReg(0x40010000, 0x10000004, 0x10000030, 0, 0x20000000, 1, nullptr); }},
      {"GetReg count 0",
       [&] { return ZORUSB30_GetReg(0x40000000, 0x10000004, 0x08000000, 1, 0x20000100, 0, values); }},
      {"GetReg null",
       [&] { return ZORUSB30_GetReg(0x40000000, 0x10000004, 0x08000000, 1, 0x20000100, 1, nullptr); }},
      {"GetMem count 0",
       [&] { return ZORUSB30_GetMem(0x40000000, 0x10000004, 0x08000000, 1, 0x20000100, 0, values); }},
      {"CmdSend count 0",
       [&] { return ZORUSB30_GetRegCmdSend(0x40000000, 0x10000004, 0, 1, 0x20000100, 0, values); }},
      {"StsRead null", [&] { return ZORUSB30_GetRegStsRead(0, 0, 0, 0, 0, 1, nullptr); }},
      {"DataRead null", [&] { return ZORUSB30_DataRead(nullptr, 16, &got); }},
      {"DataRead size 0", [&] { return ZORUSB30_DataRead(values, 0, &got); }},
      {"DataRead no count", [&] { return ZORUSB30_DataRead(values, 16, nullptr); }},
  };
  // The open state is checked ahead of the arguments: the same bad calls give the not-open code
  // here and the parameter code once the board is open.
  for (const Call &c : calls) EXPECT_EQ(c.call(), ZORUSB20_RET_ERROR_NOT_OPEN) << c.name << " before Init";
  InitAndOpen(ZORUSB20_KIND_CONTROL);
  for (const Call &c : calls) EXPECT_EQ(c.call(), ZORUSB20_RET_ERROR_PARAM) << c.name;
  // The refusals have to come before anything is sent, so the board has no exchange on record.
  EXPECT_TRUE(board->Journal().empty());
}

TEST_F(Exchanges, TheTwoHalvesOfARead) {
  auto board = AddBoard("parallel2");
  InitAndOpen(ZORUSB20_KIND_CONTROL);
  std::uint32_t words[2] = {};
  // The second argument follows the number of words at four bytes each: 0x10000004 for one word,
  // 0x10000008 for two here and 0x10000010 for the four of the next test.
  ASSERT_EQ(ZORUSB30_GetRegCmdSend(0x40000000, 0x10000008, 0x080000D0, 9, 0x20000100, 2, words),
            ZORUSB20_RET_NORMAL);
  // The zeros show that the status half does not need the command's address or tag repeated; it
  // takes the reply that is waiting. The word count still has to match the command's.
  ASSERT_EQ(ZORUSB30_GetRegStsRead(0, 0, 0, 0, 0, 2, words), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(words[0], static_cast<std::uint32_t>('K'));
  EXPECT_EQ(words[1], static_cast<std::uint32_t>('G'));
}

TEST_F(Exchanges, GetMemLeavesTheWordsAtTheStart) {
  auto board = AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_CONTROL);
  // The buffer is larger than the four words asked for and filled with a marker, so words left at
  // a later position would not pass the checks on the first four.
  std::uint32_t words[4 + 5];
  std::fill(std::begin(words), std::end(words), 0xFFFFFFFF);
  ASSERT_EQ(ZORUSB30_GetMem(0x40000000, 0x10000010, 0x080000D0, 3, 0x20000100, 4, words),
            ZORUSB20_RET_NORMAL);
  EXPECT_EQ(words[0], static_cast<std::uint32_t>('K'));
  EXPECT_EQ(words[1], static_cast<std::uint32_t>('G'));
  EXPECT_EQ(words[2], static_cast<std::uint32_t>('0'));
  EXPECT_EQ(words[3], static_cast<std::uint32_t>('9'));
}

TEST_F(Exchanges, StreamSwitchesWriteWithTagZero) {
  auto board = AddBoard("parallel");
  // Before Init the switch is refused. This call must add nothing to the journal, which is
  // compared as a whole below.
  EXPECT_EQ(ZORUSB30_DataStart(), ZORUSB20_RET_ERROR_NOT_OPEN) << "before Init";
  InitAndOpen(ZORUSB20_KIND_CONTROL);
  EXPECT_EQ(ZORUSB30_DataStart(), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(ZORUSB30_DataStop(), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(ZORUSB30_DataStopSub(), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(ZORUSB30_RecStart(), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(ZORUSB30_RecStop(), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(ZORUSB30_RecStopSub(), ZORUSB20_RET_NORMAL);
  // The data switches write to 0xB0000000 and the recording switches to 0x58000000. A start writes
  // 1; a stop and its Sub variant both write 0.
  const std::vector<RegisterWrite> expected = {{0xB0000000, 1}, {0xB0000000, 0}, {0xB0000000, 0},
                                               {0x58000000, 1}, {0x58000000, 0}, {0x58000000, 0}};
  EXPECT_EQ(Writes(*board), expected);
  for (const auto &entry : board->Journal()) EXPECT_EQ(entry.tag, 0u);
}

TEST_F(Exchanges, EveryRegisterAccessCarriesANewTag) {
  auto board = AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_CONTROL);
  std::uint32_t value = 0;
  ASSERT_EQ(ZORUSB20_ReadReg(0x08000000, &value), ZORUSB20_RET_NORMAL);
  ASSERT_EQ(ZORUSB20_ReadReg(0x08000000, &value), ZORUSB20_RET_NORMAL);
  const auto journal = board->Journal();
  ASSERT_EQ(journal.size(), 2u);
  // The tag goes up by one per access, which is what lets an exchange tell its own reply from an
  // older one.
  EXPECT_EQ(journal[1].tag, journal[0].tag + 1);
  // The counter lives in the shared state and holds the tag used last, not the next one to use.
  EXPECT_EQ(journal[1].tag, Shared().readSequence);
}

TEST_F(Exchanges, ABlockWriteFillsConsecutiveRegistersUnderOneTag) {
  auto board = AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_CONTROL);
  std::vector<std::uint32_t> words(protocol::kMaxBlockWords);
  // Neighbouring words differ by 2, so a shifted or repeated word shows up. Word 2 is 0x201 + 4 =
  // 0x205.
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = 0x201 + 2 * static_cast<std::uint32_t>(i);
  ASSERT_EQ(WriteRegisterBlock(0x48001000, words.data(), 3), ZORUSB20_RET_NORMAL);
  ASSERT_EQ(WriteRegisterBlock(0x48001000, words.data(), protocol::kMaxBlockWords), ZORUSB20_RET_NORMAL);
  // The vector holds one word fewer than this count, so the call has to be refused before the
  // words are read. The full block just before is the largest accepted.
  EXPECT_EQ(WriteRegisterBlock(0x48001000, words.data(), protocol::kMaxBlockWords + 1),
            ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(WriteRegisterBlock(0x48001000, words.data(), 0), ZORUSB20_RET_ERROR_PARAM);
  const auto journal = board->Journal();
  // Two accepted writes give two entries: a block counts as one exchange under one tag, however
  // many words it carries, and the two refused calls leave no trace.
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].values, std::vector<std::uint32_t>(words.begin(), words.begin() + 3));
  EXPECT_EQ(journal[1].values, words);
  EXPECT_EQ(journal[1].tag, journal[0].tag + 1);
  // Words go to addresses four bytes apart, so word 2 lands at 0x48001000 + 8.
  EXPECT_EQ(board->Peek(0x48001008), 0x205u);
}

TEST_F(Exchanges, CancelEndsAReadInProgress) {
  EXPECT_EQ(ZORUSB30_CancelIo(), ZORUSB20_RET_ERROR_NOT_OPEN);
  AddBoard("parallel2");
  InitAndOpen(ZORUSB20_KIND_CONTROL);
  EXPECT_EQ(ZORUSB30_CancelIo(), ZORUSB20_RET_ERROR_WIN32 | plat::usb::kErrorNotFound) << "nothing to cancel";
  // The timeout is long enough that the read ends through the cancel; if it ran out first, the
  // reader would get a timeout code and the loop below would find nothing to cancel.
  plat::usb::SetDefaultTimeout(std::chrono::seconds(20));
  std::atomic<std::uint32_t> code{0};
  std::thread reader([&] {
    std::uint8_t buffer[512];
    unsigned got = 0;
    code = ZORUSB30_DataRead(buffer, sizeof buffer, &got);  // nothing comes
  });
  // The reader may not have started its read yet, and a cancel that finds nothing gives an error.
  // The loop tries again until one cancel meets the read in progress.
  while (ZORUSB30_CancelIo() != ZORUSB20_RET_NORMAL)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  reader.join();
  // The cancelled read reports the aborted operation, not a normal end with no data. The join
  // above makes sure the code has been stored.
  EXPECT_EQ(code.load(), ZORUSB20_RET_ERROR_WIN32 | plat::kErrorOperationAborted);
}

}  // namespace
}  // namespace zorusb::test
