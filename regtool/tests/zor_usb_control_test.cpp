// ZORctl's board layer: the library calls of each operation, in order, and what it keeps.
#include "ctl/zor_usb_control.h"

#include <gtest/gtest.h>

#include "fake_zorusb20.h"
#include "startup/startup_sender.h"

namespace {

using ctl::test::FakeZorUsb20;
using Log = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

class BoardLayer : public ::testing::Test {
protected:
  // Has to come before a test builds the layer, because the constructor already lists the boards.
  BoardLayer() { api_.boards = {0x00010000, 0x00020001}; }
  FakeZorUsb20 api_;
};

TEST_F(BoardLayer, StartsTheLibraryListsTheBoardsAndEndsItAgain) {
  {
    CZorUsbControl board(api_);
    EXPECT_EQ(api_.Log(), (Log{"init", "enum"}));
    ASSERT_EQ(board.GetBoardCount(), 2);
    EXPECT_EQ(board.GetBoardId(1), 0x00020001u);
    // An index past the end gives id 0, while selecting it is refused.
    EXPECT_EQ(board.GetBoardId(2), 0u);
    EXPECT_TRUE(board.SelectBoard(1));
    EXPECT_EQ(board.SelectedId(), 0x00020001u);
    EXPECT_FALSE(board.SelectBoard(2));
    EXPECT_FALSE(board.SelectBoard(-1));
    // From here the log can only receive what the destructor calls.
    api_.ClearLog();
  }
  // Nothing was left open, so nothing is closed.
  EXPECT_EQ(api_.Log(), (Log{"release", "end"}));
}

// The fake reports 20 boards but fills in only 16 ids. The layer has to limit the count to its own
// table, or an index from 16 on would pass as valid.
TEST_F(BoardLayer, AnEnumerationCountBeyondTheIdTableIsCut) {
  api_.boards.assign(20, 0x00010000);
  CZorUsbControl board(api_);
  EXPECT_EQ(board.GetBoardCount(), 16);
}

// The address 0x1234 goes out as 0x34 in byte mode and as 0x12, 0x34 in word mode. A restart
// changes only the last argument of the address write, from 0 to kKeepBus.
TEST_F(BoardLayer, ReadsWriteTheAddressThenReadAndCloseAlways) {
  struct Case {
    bool wordMode, restart;
    Bytes addressBytes;
    int flag;
  };
  const Case cases[] = {
      {false, false, {0x34}, 0},
      {true, false, {0x12, 0x34}, 0},
      {true, true, {0x12, 0x34}, CZorUsbControl::kKeepBus},
  };
  for (const Case &c : cases) {
    CZorUsbControl board(api_);
    // The fake has to know the address width; with one byte it would take 0x12 as the register and
    // store 0x34 there as data.
    api_.wordAddressed[0x36] = c.wordMode;
    api_.registers[0x36][c.wordMode ? 0x1234 : 0x34] = 0xA5;
    api_.ClearLog();
    // The fill value shows that both bytes were really read: the second register was never set and
    // must come back as 0x00, not 0xEE.
    Bytes buffer(2, 0xEE);
    EXPECT_TRUE(board.ReadRegisters(0x36, 0x1234, buffer, c.wordMode, c.restart));
    EXPECT_EQ(buffer, (Bytes{0xA5, 0x00}));
    EXPECT_EQ(api_.Log(), (Log{"open 2", "i2cwrite 54", "i2cread 54 2", "close 2"}));
    EXPECT_EQ(api_.Writes(), (std::vector<FakeZorUsb20::Write>{{0x36, c.addressBytes, c.flag}}));
    EXPECT_FALSE(board.Held());
  }
}

// When the address write fails, the read is skipped, since the camera would have no register to
// read from. The close still follows so that the board does not stay held.
TEST_F(BoardLayer, AFailedStepEndsTheReadKeepsItsCodeAndStillCloses) {
  CZorUsbControl board(api_);
  api_.writeCode = ZORUSB20_RET_ERROR_WIN32 | 121;
  api_.ClearLog();
  Bytes buffer(1);
  EXPECT_FALSE(board.ReadRegisters(0x36, 0, buffer, false, false));
  EXPECT_EQ(api_.Log(), (Log{"open 2", "i2cwrite 54", "close 2"}));
  // The close after the failure answered 1; its code must not cover the one that explains why the
  // read failed.
  EXPECT_EQ(board.LastResult(), ZORUSB20_RET_ERROR_WIN32 | 121);

  api_.writeCode = 1;
  api_.readCode = ZORUSB20_RET_ERROR_I2C_NACK;
  EXPECT_FALSE(board.ReadRegisters(0x36, 0, buffer, false, false));
  // Taking the result also resets it to 0, whereas LastResult leaves it in place.
  EXPECT_EQ(board.TakeLastResult(), ZORUSB20_RET_ERROR_I2C_NACK);
  EXPECT_EQ(board.LastResult(), 0u);
}

// A close without a hold succeeds, makes no library call and keeps the code of the failed open.
// The log therefore shows four opens and no close, and the destructor adds none.
TEST_F(BoardLayer, AFailedOpenIsNeverFollowedByAClose) {
  api_.openCode = ZORUSB20_RET_ERROR_DOUBLE_OPEN;
  startup::SteadySleeper sleeper;
  {
    CZorUsbControl board(api_);
    api_.ClearLog();
    Bytes buffer(1);
    const std::uint16_t words[] = {0x8002, 0x30};
    EXPECT_FALSE(board.ReadRegisters(0x36, 0, buffer, false, false));
    EXPECT_FALSE(board.WriteRegisters(0x36, 0, Bytes{1}, false));
    EXPECT_FALSE(board.WriteWordList(0x36, words, sleeper));
    EXPECT_FALSE(board.Open());
    EXPECT_TRUE(board.Close());
    EXPECT_EQ(board.LastResult(), ZORUSB20_RET_ERROR_DOUBLE_OPEN);
  }
  EXPECT_EQ(api_.Log(), (Log{"open 2", "open 2", "open 2", "open 2", "release", "end"}));
}

// The close has to come before the release and the end, while the library can still carry it out.
TEST_F(BoardLayer, TheEndClosesABoardStillHeld) {
  {
    CZorUsbControl board(api_);
    ASSERT_TRUE(board.Open());
    api_.ClearLog();
  }
  EXPECT_EQ(api_.Log(), (Log{"close 2", "release", "end"}));
}

TEST_F(BoardLayer, WritesSendTheAddressAndDataAsOneTransaction) {
  CZorUsbControl board(api_);
  api_.ClearLog();
  EXPECT_TRUE(board.WriteRegisters(0x36, 0x1234, Bytes{0x12, 0x03, 0xBC}, true));
  // The mode is byte here, so 0x1234 shrinks to the single byte 0x34.
  EXPECT_TRUE(board.WriteRegisters(0x36, 0x1234, Bytes{}, false));  // "none": the address alone
  EXPECT_EQ(api_.Log(), (Log{"open 2", "i2cwrite 54", "close 2", "open 2", "i2cwrite 54", "close 2"}));
  EXPECT_EQ(api_.Writes(),
            (std::vector<FakeZorUsb20::Write>{{0x36, {0x12, 0x34, 0x12, 0x03, 0xBC}, 0}, {0x36, {0x34}, 0}}));
  api_.ClearLog();
  api_.writeCode = ZORUSB20_RET_ERROR_WIN32 | 1167;
  // Outside an Open and Close pair this call makes just the write, which shows that it leaves both
  // to its caller.
  EXPECT_FALSE(board.WriteRegistersNoOpen(0x36, 0x30, Bytes{1}, false));
  EXPECT_EQ(api_.Log(), (Log{"i2cwrite 54"}));
  EXPECT_EQ(board.LastResult(), ZORUSB20_RET_ERROR_WIN32 | 1167);
}

TEST_F(BoardLayer, AWordListIsSentRecordByRecordBetweenOneOpenAndClose) {
  CZorUsbControl board(api_);
  api_.ClearLog();
  startup::SteadySleeper sleeper;
  // The low byte of each header counts the words of its record, the header included: 0x8003 is
  // followed by two words, which go out as 0x30, 0x0A. The record 0x8102 writes nothing, and 0x105
  // is sent as its low byte 0x05.
  const std::uint16_t words[] = {0x8003, 0x30, 0x0A, 0x8102, 0, 0x8004, 0x03, 0x00, 0x105};
  EXPECT_TRUE(board.WriteWordList(0x36, words, sleeper));
  EXPECT_EQ(api_.Log(), (Log{"open 2", "i2cwrite 54", "i2cwrite 54", "close 2"}));
  EXPECT_EQ(api_.Writes(),
            (std::vector<FakeZorUsb20::Write>{{0x36, {0x30, 0x0A}, 0}, {0x36, {0x03, 0x00, 0x05}, 0}}));
}

// The layer keeps words 0 to 11, so the frame size in word 10 is there, while word 12 reads as 0
// although the fake has 30 in it. The quick read takes the fake's state 2 as the status word.
TEST_F(BoardLayer, StatusReadsKeepTheStatusWordsAndTheOtherCallsTheirCodes) {
  CZorUsbControl board(api_);
  api_.boardStatus.status = 1;
  api_.boardStatus.runState = 1;
  api_.boardStatus.frameSize[1] = 480;
  api_.boardStatus.frameRate = 30;  // word 12 is not kept
  EXPECT_TRUE(board.ReadStatus(false));
  EXPECT_TRUE(board.Status().IsOk());
  EXPECT_EQ(board.Status().Word(3), 1u);
  EXPECT_EQ(board.Status().Word(10), 480u);
  EXPECT_EQ(board.Status().Word(12), 0u);
  EXPECT_TRUE(board.ReadStatus(true));
  EXPECT_EQ(board.Status().StatusWord(), 2u);
  EXPECT_TRUE(board.ResetDevice());
  EXPECT_TRUE(board.I2CStop());

  CZorStatus status;
  // A status that was never read holds 0, which does not count as a normal answer.
  EXPECT_FALSE(status.IsOk());
  for (const std::uint32_t word : {1u, 2u, 3u}) {
    status.SetStatusWord(word);
    EXPECT_TRUE(status.IsOk());
  }
  status.SetStatusWord(0x11);
  EXPECT_FALSE(status.IsOk());
}

// Status texts found in the table begin with a space, but the fallback for an unknown code such as
// 0x604 does not. A Win32 error shows its whole code in hexadecimal, with the E0000000 part left
// in.
TEST(BoardLayerTexts, ResultAndStatusCodesHaveTheirTexts) {
  EXPECT_EQ(CZorUsbControl::ResultText(1), "正常終了");
  EXPECT_EQ(CZorUsbControl::ResultText(0xF0000002), "同じアプリケーションからは二重にオープンできません");
  EXPECT_EQ(CZorUsbControl::ResultText(0xF000000A), "ZORUSB20_RET_ERROR_MDATA_T");
  EXPECT_EQ(CZorUsbControl::ResultText(0xE0000079), "Win32APIエラー：e0000079");
  EXPECT_EQ(CZorUsbControl::StatusText(2), " 正常終了 (保留フレーム/データあり)");
  EXPECT_EQ(CZorUsbControl::StatusText(0x601),
            " I2CでスレーブからのACKを受信できずタイムアウトが発生しました");
  EXPECT_EQ(CZorUsbControl::StatusText(0x604), "エラーが特定できません");
}

}  // namespace
