// Tests of the board access layer's rules against a scripted board library: texts, recovery, waits,
// register bits, start, fetch, stop and drain, recordings, updates and the one lock.
#include "zor_usb_control.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "formats/recording_data.h"
#include "scripted_board.h"

namespace {

using zormon::test::CountingSleep;
using zormon::test::ScriptedBoard;
using Calls = std::vector<std::string>;

// The layer under test talks to a scripted board that records its calls. The board starts with a
// 640 x 480 camera and a matching frame header, so a test changes just the part it is about.
class LayerTest : public ::testing::Test {
protected:
  LayerTest() {
    board_.status.status = 1;
    board_.status.cameraWidth = 640;
    board_.status.cameraHeight = 480;
    board_.header.status = 2;
    board_.header.frameWidth = 640;
    board_.header.frameHeight = 480;
    board_.header.frameRate = 3000;
    layer_.emplace(board_, sleep_);
    // Building the layer already calls Init and EnumDevice. They are dropped here so that the call
    // lists in the tests begin with the test's own calls.
    board_.ClearCalls();
  }

  // The board and the sleeper are declared before the layer because the layer uses them to its
  // end: its destructor still calls Close, DeviceRelease and End on the board.
  ScriptedBoard board_;
  CountingSleep sleep_;
  std::optional<CZorUsbControl> layer_;
};

// ---- Texts -------------------------------------------------------------------------------------------

TEST(LayerTexts, ResultTextOfEveryLibraryCode) {
  // Codes without a text of their own fall through to the Win32 text with the code in lower-case
  // hexadecimal and no leading zeros. The match is on the whole code: 0xF1000000 has a name, while
  // 0xF1000601 from the same range is printed as a number.
  const std::vector<std::pair<std::uint32_t, std::string>> cases{
      {1, "正常終了"},
      {0xF0000001, "ZOR専用USB2.0ドライバをオープンできません"},
      {0xF0000002, "同じアプリケーションからは二重にオープンできません"},
      {0xF0000003, "ドライバがオープンされていません。"},
      {0xF0000004, "引数に間違いがあります"},
      {0xF0000005, "ZORUSB20_RET_ERROR_COM"},
      {0xF0000006, "ZORUSB20_RET_ERROR_NOIDLE"},
      {0xF0000007, "ZORUSB20_RET_ERROR_FMUPDATE_T"},
      {0xF0000008, "ZORUSB20_RET_ERROR_FPUPDATE_T"},
      {0xF0000009, "ZORUSB20_RET_ERROR_GSTS2_T"},
      {0xF000000A, "ZORUSB20_RET_ERROR_MDATA_T"},
      {0xF1000000, "ZORUSB20_RET_ERROR_ZOR"},
      {0xE0000079, "Win32APIエラー：e0000079"},  // a driver request timed out
      {0xE000048F, "Win32APIエラー：e000048f"},  // the board is gone
      {0xF1000601, "Win32APIエラー：f1000601"},  // I2C no-acknowledge: no text of its own
      {0, "Win32APIエラー：0"},
  };
  for (const auto &[code, text] : cases)
    EXPECT_EQ(CZorUsbControl::ResultText(code), text) << std::hex << code;
}

TEST(LayerTexts, StatusTextOfEveryStatusWord) {
  // Known status words have a text that starts with a space; the text for an unknown word has
  // none. Library codes such as 0xF0000001 belong to ResultText and are unknown here.
  const std::vector<std::pair<std::uint32_t, std::string>> cases{
      {0x1, " 正常終了"},
      {0x2, " 正常終了 (保留フレーム/データあり)"},
      {0x3, " 正常終了 (キャプチャが中止された)"},
      {0x11, " ビジーでコマンドが実行できません"},
      {0x12, " リカバリーモードのためコマンドが実行できません"},
      {0x13, " I2Cコントローラアクティブ"},
      {0x101, " コマンドが不正です"},
      {0x102, " パラメータが不正です"},
      {0x103, " パケットの発行シーケンスが不正です"},
      {0x601, " I2CでスレーブからのACKを受信できずタイムアウトが発生しました"},
      {0x602, " I2Cでプリタイムアウトが発生しました"},
      {0x603, " I2Cでポストタイムアウトが発生しました"},
      {0xC01, " USB通信時にエラーが発生しました"},
      {0xE01, " モジュールデータが不正です"},
      {0xE02, " フラッシュメモリーの消去に失敗しました"},
      {0xE03, " フラッシュメモリーの書き込みに失敗しました"},
      {0xF01, " 内部エラーが発生しました"},
      {0xF02, " 内部リソースが不足して処理が実行できません"},
      {0x4, "エラーが特定できません"},
      {0xF0000001, "エラーが特定できません"},
  };
  for (const auto &[code, text] : cases)
    EXPECT_EQ(CZorUsbControl::StatusText(code), text) << std::hex << code;
}

// ---- Life, boards, status ------------------------------------------------------------------------------

TEST(LayerLife, InitialisesAndEnumeratesThenClosesReleasesAndEnds) {
  // The board lives outside the block so that its call list can still be read after the layer is
  // gone.
  ScriptedBoard board;
  {
    CZorUsbControl layer(board);
    EXPECT_EQ(board.Calls(), (Calls{"Init", "EnumDevice"}));
    EXPECT_EQ(layer.GetBoardCount(), 2);
    EXPECT_EQ(layer.GetBoardId(1), 0x10001u);
    // The scripted board has two entries, so index 2 is one past the end and gives 0 instead of a
    // read outside the list.
    EXPECT_EQ(layer.GetBoardId(2), 0u);
    board.ClearCalls();
  }
  // Close is called although this layer was never opened, so destruction needs no record of
  // whether Open succeeded.
  EXPECT_EQ(board.Calls(), (Calls{"Close(1)", "DeviceRelease", "End"}));
}

TEST_F(LayerTest, SelectsABoardOfTheEnumerationAndReportsItsKind) {
  EXPECT_TRUE(layer_->SelectBoard(1));
  EXPECT_EQ(layer_->GetSelectedKind(), 1u);
  EXPECT_FALSE(layer_->SelectBoard(2));
  EXPECT_FALSE(layer_->SelectBoard(-1));
  // The refused indexes 2 and -1 never reach the library. 65537 is the identifier 0x10001 in
  // decimal.
  EXPECT_EQ(board_.Calls(), (Calls{"DeviceSelect(65537)"}));
}

TEST_F(LayerTest, OpenAndCloseUseTheMonitorKindAndKeepTheCode) {
  // Answer queues codes for the named call, used up one per call. When the queue is empty the call
  // succeeds again, which is why the second Open works.
  board_.Answer("Open", {ZORUSB20_RET_ERROR_DOUBLE_OPEN});
  EXPECT_FALSE(layer_->Open());
  // TakeLastResult returns the code and clears it, so LastResult gives 0 straight afterwards.
  // LastResult on its own leaves the code in place.
  EXPECT_EQ(layer_->TakeLastResult(), ZORUSB20_RET_ERROR_DOUBLE_OPEN);
  EXPECT_EQ(layer_->LastResult(), 0u);
  EXPECT_TRUE(layer_->Open());
  EXPECT_TRUE(layer_->Close());
  EXPECT_TRUE(layer_->LastResultOk());
  EXPECT_EQ(board_.Calls(), (Calls{"Open(1)", "Open(1)", "Close(1)"}));
}

TEST_F(LayerTest, AStatusCodeEndingIn0x17ResetsTheBusAndAsksOnceMore) {
  // With one bad answer queued, the repeated call succeeds and its state is what IsNewData
  // reports.
  board_.Answer("GetStatus2", {0xE0000017});
  board_.quickState = 2;
  EXPECT_TRUE(layer_->IsNewData());
  EXPECT_EQ(board_.Calls(), (Calls{"GetStatus2", "BusReset", "GetStatus2"}));

  board_.ClearCalls();
  // Two bad answers use up the single retry: the second code is handed to the caller, and there is
  // no second bus reset.
  board_.Answer("GetStatus", {0xE0000017, 0xE0000017});
  EXPECT_FALSE(layer_->ReadStatus(false));
  EXPECT_EQ(layer_->LastResult(), 0xE0000017u);
  EXPECT_EQ(board_.Calls(), (Calls{"GetStatus", "BusReset", "GetStatus"}));
}

TEST_F(LayerTest, StatusIsCopiedOnlyOnSuccessAndMipiInformationOnlyWhenAsked) {
  // Run state 2 is recording, 1 is monitoring and 0 is idle.
  board_.status.runState = 2;
  ASSERT_TRUE(layer_->ReadStatus(false));
  EXPECT_TRUE(layer_->IsRecording());
  EXPECT_EQ(board_.Count("GetMipiInfomation"), 0);

  board_.status.runState = 0;
  board_.Answer("GetStatus", {ZORUSB20_RET_ERROR_OPEN});
  // The board is idle by now, but IsIdle reads the status itself and that read fails. An unknown
  // state must not pass for idle, since starts and updates depend on it.
  EXPECT_FALSE(layer_->IsIdle());
  EXPECT_EQ(layer_->Status().boardStatus.runState, 2u) << "a failed read keeps the last status";

  board_.mipi.dataType = 0x2A;
  // From here on the layer's own status reads fetch the MIPI information too, as the call to
  // IsIdle shows.
  layer_->SetMipiBoard(true);
  EXPECT_TRUE(layer_->IsIdle());
  EXPECT_EQ(layer_->Status().mipiInfo.dataType, 0x2Au);
  board_.Answer("GetMipiInfomation", {0xE0000079});
  // The board status itself is read without trouble here; the failing MIPI part is enough to fail
  // the whole read.
  EXPECT_FALSE(layer_->ReadStatus(true));
  EXPECT_EQ(layer_->LastResult(), 0xE0000079u);
}

// ---- Capture settings and register bits --------------------------------------------------------------

TEST_F(LayerTest, CaptureParametersCarryTheModeWordOfThePictureType) {
  struct Case {
    std::uint32_t type;
    int inputBits;
    std::uint32_t mode;
  };
  // The mode follows from the picture type and, for some types, the input width. PT_UYVY gives 2
  // on 8 bits and 6 on 16, and PT_YVYU on 10 bits still gives 2. PT_RAW8 stays at 1 even on 16
  // bits, while PT_RAW10 gives 5 and the 16BIT types give 6 on 8 bits already.
  for (const Case &c :
       {Case{PT_UYVY, 8, 2}, Case{PT_UYVY, 16, 6}, Case{PT_RGB565, 16, 6}, Case{PT_YUY2, 8, 2},
        Case{PT_YVYU, 10, 2}, Case{PT_VYUY, 16, 6}, Case{PT_RAW8, 16, 1}, Case{PT_RAW10, 8, 5},
        Case{PT_RAW20, 8, 5}, Case{PT_UYVY_16BIT, 8, 6}, Case{PT_YUY2_16BIT, 8, 6}, Case{PT_RGB24, 8, 15}}) {
    board_.ClearCalls();
    ASSERT_TRUE(layer_->SetCaptureParameters(16, c.type, c.inputBits, MipiParam{0x1E, 4, 0, 1, 1}));
    EXPECT_EQ(board_.param.flags, 0x41u);
    EXPECT_EQ(board_.param.monitorSlots, 16u);
    EXPECT_EQ(board_.param.mode, c.mode) << "type " << c.type << " on " << c.inputBits << " bits";
    EXPECT_EQ(board_.Calls(), (Calls{"SetParam", "SetMipiParameter"}));
  }
  board_.ClearCalls();
  // A picture type without a mode word is refused before the first library call, so the board
  // keeps the parameters it had.
  EXPECT_FALSE(layer_->SetCaptureParameters(16, PT_RGB32, 8, MipiParam{}));
  EXPECT_FALSE(layer_->SetCaptureParameters(16, 15, 8, MipiParam{}));
  EXPECT_EQ(layer_->LastResult(), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_TRUE(board_.Calls().empty());
}

TEST_F(LayerTest, RegisterBitsAreReadModifyWritesOfDevice8) {
  struct Case {
    const char *name;
    bool (CZorUsbControl::*set)(bool);
    std::uint8_t number;
    bool on;
    std::uint8_t before, after;
  };
  // The starting values make a disturbed neighbour bit visible: from 0xFF, clearing bit 0x02 must
  // leave 0xFD, and setting bit 0x40 in 0x81 must give 0xC1. The edge setting is the other way
  // round from the rest: on clears its bit and off sets it.
  const Case cases[] = {
      {"sync on", &CZorUsbControl::SetSyncMode, 0x20, true, 0x00, 0x02},
      {"sync off", &CZorUsbControl::SetSyncMode, 0x20, false, 0xFF, 0xFD},
      {"edge on clears", &CZorUsbControl::SetEdgeMode, 0x2E, true, 0xFF, 0xFE},
      {"edge off sets", &CZorUsbControl::SetEdgeMode, 0x2E, false, 0x00, 0x01},
      {"vsync invert", &CZorUsbControl::SetVSyncInvert, 0x38, true, 0x81, 0xC1},
      {"sav/eav", &CZorUsbControl::SetSavEav, 0x3A, true, 0x10, 0x11},
      {"control bit 1", &CZorUsbControl::SetControlBit1, 0x00, true, 0x40, 0x42},
  };
  for (const Case &c : cases) {
    board_.ClearCalls();
    board_.image[c.number] = c.before;
    ASSERT_TRUE(((*layer_).*c.set)(c.on)) << c.name;
    EXPECT_EQ(board_.image[c.number], c.after) << c.name;
    // The one-byte write selects the register, the read fetches its present value, and the
    // two-byte write sends the register number with the changed value.
    EXPECT_EQ(board_.Calls(), (Calls{"I2CWrite(8,1)", "I2CRead(8,1)", "I2CWrite(8,2)"})) << c.name;
  }
  // The data width is bit 0x40 of register 0, the register that also holds control bit 1. 8 bits
  // clears it (0xFF to 0xBF) and 16 bits sets it, and the other bits must stay.
  board_.image[0] = 0xFF;
  ASSERT_TRUE(layer_->SetDataWidth(8));
  EXPECT_EQ(board_.image[0], 0xBF);
  ASSERT_TRUE(layer_->SetDataWidth(16));
  EXPECT_EQ(board_.image[0], 0xFF);
}

TEST_F(LayerTest, TheFirstFailingRegisterCallEndsTheChange) {
  board_.image[0x20] = 0x00;
  // The select succeeds and the read fails. Writing after that would put a value built from unread
  // bits into the register, so the change has to stop here.
  board_.Answer("I2COneBlockRead", {ZORUSB20_RET_ERROR_I2C_NACK});
  EXPECT_FALSE(layer_->SetSyncMode(true));
  EXPECT_EQ(layer_->LastResult(), ZORUSB20_RET_ERROR_I2C_NACK);
  EXPECT_EQ(board_.Calls(), (Calls{"I2CWrite(8,1)", "I2CRead(8,1)"}));
  EXPECT_EQ(board_.image[0x20], 0x00);
}

TEST_F(LayerTest, AMipiBoardSkipsTheParallelReceiverBitsButNotTheDataWidth) {
  // The layer learns the model through ReadBoardInfo, so the setters behave this way once that
  // call has been made.
  board_.info.model = 6;
  ASSERT_TRUE(layer_->ReadBoardInfo());
  board_.ClearCalls();
  // The skipped setters report success, so a caller can run the same sequence of settings for both
  // kinds of board.
  EXPECT_TRUE(layer_->SetSyncMode(true));
  EXPECT_TRUE(layer_->SetEdgeMode(true));
  EXPECT_TRUE(layer_->SetVSyncInvert(true));
  EXPECT_TRUE(layer_->SetSavEav(true));
  EXPECT_TRUE(board_.Calls().empty());
  EXPECT_TRUE(layer_->SetDataWidth(16));
  EXPECT_EQ(board_.Count("I2CWrite"), 2);
}

TEST_F(LayerTest, PllInformationComesFromRegisters9To13ThenTheBoardInfo) {
  // Register 9 holds the kind and 10 to 13 the frequency, lowest byte first: 0xF0 + 0xD2 * 256 =
  // 240 + 53760 = 54000. All of them come from one block read after a single register select.
  board_.image[9] = 9;
  board_.image[10] = 0xF0;  // 54000 kHz, little-endian
  board_.image[11] = 0xD2;
  board_.image[12] = 0x00;
  board_.image[13] = 0x00;
  board_.info.model = 9;
  int kind = 0;
  std::uint32_t kHz = 0;
  ASSERT_TRUE(layer_->ReadPllInfo(kind, kHz));
  EXPECT_EQ(kind, 9);
  EXPECT_EQ(kHz, 54000u);
  EXPECT_EQ(board_.Calls(), (Calls{"I2CWrite(8,1)", "I2CRead(8,6)", "GetBoardInfo"}));
  EXPECT_EQ(layer_->Status().boardInfo.model, 9u);
}

// ---- Start, fetch, stop ------------------------------------------------------------------------------

TEST_F(LayerTest, AnOddOrEmptyCutOutIsRefusedWithoutAnyCall) {
  // The three calls fail on an odd width, an empty width and a negative corner. The check comes
  // before the status read, so a bad rectangle costs no traffic to the board.
  EXPECT_FALSE(layer_->StartMonitoring(0, 0, 641, 480));
  EXPECT_FALSE(layer_->StartMonitoring(0, 0, 0, 480));
  EXPECT_FALSE(layer_->StartMonitoring(-2, 0, 640, 480));
  EXPECT_EQ(layer_->LastResult(), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_TRUE(board_.Calls().empty());
}

TEST_F(LayerTest, StartsAtOnceWhenACameraSizeIsKnown) {
  layer_->SetMonitorTimeout(10);
  // Starting at column 100, the window of 640 reaches past the 640 wide camera, and the layer
  // still passes it on unchanged. Fitting it to the camera is left to the caller.
  ASSERT_TRUE(layer_->StartMonitoring(100, 50, 640, 480));
  EXPECT_EQ(board_.Calls(), (Calls{"GetStatus", "MonStart"}));
  EXPECT_EQ(board_.window.x, 100u);
  EXPECT_EQ(board_.window.y, 50u);
  EXPECT_EQ(board_.window.width, 640u);
  EXPECT_EQ(board_.window.height, 480u);
  EXPECT_EQ(sleep_.count, 0);
}

TEST_F(LayerTest, WithoutTimeOutAndWithoutCameraMonitoringStartsAtOnce) {
  board_.status.cameraWidth = board_.status.cameraHeight = 0;
  // With a time-out of 0 there is no wait for a camera: the start goes out although the board
  // reports a size of 0 x 0.
  layer_->SetMonitorTimeout(0);
  EXPECT_TRUE(layer_->StartMonitoring(0, 0, 640, 480));
  EXPECT_EQ(sleep_.count, 0);
  EXPECT_EQ(board_.Count("MonStart"), 1);
}

TEST_F(LayerTest, WithATimeOutItWaitsFivePointOneSecondsForACameraThenGivesUp) {
  board_.status.cameraWidth = board_.status.cameraHeight = 0;
  layer_->SetMonitorTimeout(10);
  EXPECT_FALSE(layer_->StartMonitoring(0, 0, 640, 480));
  // 51 waits of 100 ms make 5100 ms. The status is read once before the first wait and once after
  // each one, which gives the 52 reads below.
  EXPECT_EQ(sleep_.count, 51);
  EXPECT_EQ(sleep_.total, std::chrono::milliseconds(5100));
  EXPECT_EQ(board_.Count("GetStatus"), 52);
  EXPECT_EQ(board_.Count("MonStart"), 0);
}

TEST_F(LayerTest, ABusyBoardIsResetWhileTheStartWaits) {
  layer_->SetMonitorTimeout(10);
  // One state is used per status read. The three polls that find 1 each bring a device reset and a
  // wait, and the fourth finds 0 and lets the start through.
  board_.runStates = {1, 1, 1, 0};  // still monitoring for three polls
  ASSERT_TRUE(layer_->StartMonitoring(0, 0, 640, 480));
  EXPECT_EQ(board_.Count("DeviceReset"), 3);
  EXPECT_EQ(sleep_.count, 3);

  board_.ClearCalls();
  // The scripted states are used up, so this value now holds for each poll. All 52 of them find a
  // busy board and reset it, and MonStart is never reached.
  board_.status.runState = 1;
  EXPECT_FALSE(layer_->StartMonitoring(0, 0, 640, 480)) << "never idle";
  EXPECT_EQ(board_.Count("DeviceReset"), 52);
  EXPECT_EQ(board_.Count("MonStart"), 0);
}

TEST_F(LayerTest, AStatusFailureWhileWaitingEndsTheStart) {
  // A zero width alone counts as no camera, even though the height is still 480.
  board_.status.cameraWidth = 0;
  layer_->SetMonitorTimeout(10);
  // The code 1 is success: two polls go well without finding a camera, each followed by a wait,
  // and the third fails. Waiting on would be pointless once the status cannot be read.
  board_.Answer("GetStatus", {1, 1, 0xE000048F});
  EXPECT_FALSE(layer_->StartMonitoring(0, 0, 640, 480));
  EXPECT_EQ(layer_->LastResult(), 0xE000048Fu);
  EXPECT_EQ(sleep_.count, 2);
}

TEST_F(LayerTest, AStartAnswering17ResetsTheBusAndReopensTheBoard) {
  board_.Answer("MonStart", {17});
  EXPECT_FALSE(layer_->StartMonitoring(0, 0, 640, 480));
  // The caller sees the answer of MonStart, not the success of the recovery calls after it. The
  // start itself is not repeated; the caller has to ask again. This is decimal 17, or 0x11, and
  // not the ending 0x17 that makes a status read retry.
  EXPECT_EQ(layer_->LastResult(), 17u);
  EXPECT_EQ(board_.Calls(), (Calls{"GetStatus", "MonStart", "BusReset", "Close(1)", "Open(1)"}));
  board_.ClearCalls();
  board_.Answer("MonStart", {17});
  // If the bus reset fails, the recovery ends there and the board is neither closed nor opened
  // again.
  board_.Answer("BusReset", {0xE0000079});
  EXPECT_FALSE(layer_->StartMonitoring(0, 0, 640, 480));
  EXPECT_EQ(board_.Calls(), (Calls{"GetStatus", "MonStart", "BusReset"}));
}

TEST_F(LayerTest, FetchesTheFrameIntoTheBufferWithItsByteCount) {
  CFrameData frame;
  // The byte count comes from the picture type set in the frame beforehand and the size in the
  // header. PT_RAW8 takes one byte per pixel, so 640 * 480 = 307200 bytes are requested.
  frame.format.pictureType = PT_RAW8;
  ASSERT_TRUE(layer_->FetchFrame(frame));
  EXPECT_EQ(board_.Calls(), (Calls{"MonGetHeader", "MonGetFrame"}));
  EXPECT_EQ(board_.frameBytes, 640u * 480u);
  EXPECT_EQ(frame.Width(), 640u);
  // Looking at the last byte shows that the buffer was filled over its whole length.
  EXPECT_EQ(frame.Pixels()[640 * 480 - 1], 0x5A);
  EXPECT_EQ(layer_->Status().frameHeader.frameRate, 3000u);
}

TEST_F(LayerTest, FetchRefusesAnOddWidthOrAnImpossibleSize) {
  CFrameData frame;
  board_.header.frameWidth = 641;
  EXPECT_FALSE(layer_->FetchFrame(frame));
  // 0x10000 * 0x10000 is 2 to the power of 32, which becomes 0 in 32 bits. A size worked out that
  // way would look harmless, so the frame must be refused before its pixels are requested.
  board_.header.frameWidth = 0x10000;
  board_.header.frameHeight = 0x10000;
  EXPECT_FALSE(layer_->FetchFrame(frame));
  EXPECT_EQ(layer_->LastResult(), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(board_.Count("MonGetFrame"), 0);
  // A refused header does not get into the layer's status either, which still has the width 0 it
  // started with.
  EXPECT_EQ(layer_->Status().frameHeader.frameWidth, 0u);
}

TEST_F(LayerTest, StopDrainsEveryFrameTheBoardStillReports) {
  // State 2 means that a frame is still waiting, 1 that none is left. The drain therefore fetches
  // two frames and stops at the third status read.
  board_.quickStates = {2, 2, 1};
  ASSERT_TRUE(layer_->StopMonitoring(PT_RAW8));
  // Control bit 1 is set and cleared again before MonStop, and each change is a full
  // read-modify-write of register 0. The drain must follow the stop, or new frames could keep
  // arriving.
  EXPECT_EQ(board_.Calls(), (Calls{"I2CWrite(8,1)", "I2CRead(8,1)", "I2CWrite(8,2)",  // control bit 1 on
                                   "I2CWrite(8,1)", "I2CRead(8,1)", "I2CWrite(8,2)",  // and off
                                   "MonStop", "GetStatus2", "MonGetHeader", "MonGetFrame", "GetStatus2",
                                   "MonGetHeader", "MonGetFrame", "GetStatus2"}));
  EXPECT_EQ(board_.frameBytes, 640u * 480u) << "the drained frames are sized by the picture type";
  EXPECT_EQ(board_.image[0] & 0x02, 0);
}

TEST_F(LayerTest, ADrainFrameThatCannotBeFetchedResetsTheDevice) {
  board_.quickStates = {2, 2, 1};
  // The first waiting frame fails at its header and the second at its pixels. Either failure leads
  // to a device reset, and the drain goes on, so the stop as a whole still succeeds.
  board_.Answer("MonGetHeader", {0xE0000079});
  board_.Answer("MonGetFrame", {0xE0000079});
  ASSERT_TRUE(layer_->StopMonitoring(PT_UYVY));
  EXPECT_EQ(board_.Count("DeviceReset"), 2);
}

TEST_F(LayerTest, ABoardThatNeverGoesIdleFailsTheStopInsteadOfLoopingForEver) {
  // The state never leaves 2, so the limit kMaxDrainFrames is what ends the loop, and the stop
  // reports that the board did not become idle.
  board_.quickState = 2;
  EXPECT_FALSE(layer_->StopMonitoring(PT_UYVY));
  EXPECT_EQ(layer_->LastResult(), ZORUSB20_RET_ERROR_NOIDLE);
  EXPECT_EQ(board_.Count("MonGetFrame"), CZorUsbControl::kMaxDrainFrames);
}

TEST_F(LayerTest, ARefusedStopIsReportedEvenWhenTheDrainWentWell) {
  // The drain runs in spite of the refused stop, as the one status read shows. Its good result
  // must not cover the code of MonStop, which the caller needs to see.
  board_.Answer("MonStop", {0xE000048F});
  EXPECT_FALSE(layer_->StopMonitoring(PT_UYVY));
  EXPECT_EQ(layer_->LastResult(), 0xE000048Fu);
  EXPECT_EQ(board_.Count("GetStatus2"), 1);
}

// ---- Recording ---------------------------------------------------------------------------------------

TEST_F(LayerTest, RecordingRequestsByFramesAndByBytes) {
  struct Case {
    bool frameFile, byFrames;
    RecordRequest expected;
  };
  // The count goes into frames or into bytes and the other field stays 0. Counting by bytes sets
  // bit 0 of the options and recording to a frame file sets the top bit, so both together give
  // 0x80000001.
  for (const Case &c : {Case{false, true, {30, 0, 0}}, Case{false, false, {0, 30, 1}},
                        Case{true, true, {30, 0, 0x80000000}}, Case{true, false, {0, 30, 0x80000001}}}) {
    ASSERT_TRUE(c.frameFile ? layer_->StartFrameRecording(c.byFrames, 30)
                            : layer_->StartRecording(c.byFrames, 30));
    EXPECT_EQ(board_.request.frames, c.expected.frames);
    EXPECT_EQ(board_.request.bytes, c.expected.bytes);
    EXPECT_EQ(board_.request.options, c.expected.options);
  }
}

// State 2 marks a recording that is ready to be fetched; the two byte counts agree, as nothing is
// missing from it.
RecHeader ReadyRecording(std::uint32_t bytes) {
  RecHeader h{};
  h.state = 2;
  h.totalBytes = bytes;
  h.recordedBytes = bytes;
  h.sampleCode = 2;
  return h;
}

TEST_F(LayerTest, DownloadWaitsForTheRecordingAndFetchesItsBytes) {
  RecHeader notYet{};
  notYet.state = 1;
  board_.recHeaders = {notYet, notYet, ReadyRecording(1000)};
  CRecordingData recording;
  ASSERT_TRUE(layer_->DownloadRecording(recording));
  // Two headers still say state 1, and each costs one wait before the third is ready.
  EXPECT_EQ(sleep_.count, 2);
  EXPECT_EQ(board_.recordBytes, 1000u);
  // The buffer is rounded up from 1000 to 1024 bytes, while the request to the board and
  // TotalBytes keep the exact 1000. Code that walks the data must go by TotalBytes.
  EXPECT_EQ(recording.AllocSize(), 1024u);
  EXPECT_EQ(recording.TotalBytes(), 1000u);
  EXPECT_EQ(recording.Buffer()[999], 0x3C);
}

TEST_F(LayerTest, DownloadGivesUpAfterTenTries) {
  CRecordingData recording;
  EXPECT_FALSE(layer_->DownloadRecording(recording));
  EXPECT_EQ(board_.Count("RecGetHeader"), 10);
  // There is no wait after the tenth header, as nothing would be read after it.
  EXPECT_EQ(sleep_.count, 9);
  EXPECT_EQ(board_.Count("RecGetFrames"), 0);
}

TEST_F(LayerTest, StopRecordingDownloadsAndDropsWhatTheBoardStillHolds) {
  // State 2 leads to one download and 1 ends the loop. The data is dropped, because the caller
  // passes no buffer to StopRecording.
  board_.quickStates = {2, 1};
  board_.recHeaders = {ReadyRecording(64)};
  ASSERT_TRUE(layer_->StopRecording(true));
  EXPECT_EQ(board_.Calls(), (Calls{"RecStop", "GetStatus2", "RecGetHeader", "RecGetFrames", "GetStatus2"}));

  board_.ClearCalls();
  // This failure would matter to a stop that downloads. With false the caller asks for the stop
  // alone, so the result depends on RecStop, as the next two calls show.
  board_.Answer("GetStatus2", {0xE0000079});
  EXPECT_TRUE(layer_->StopRecording(false)) << "without the download only the stop counts";
  board_.Answer("RecStop", {0xE000048F});
  EXPECT_FALSE(layer_->StopRecording(false));
  EXPECT_EQ(layer_->LastResult(), 0xE000048Fu);
}

// ---- Updates -----------------------------------------------------------------------------------------

TEST_F(LayerTest, AnUpdateWhileTheBoardIsBusyIsRefusedWithNothingElseCalled) {
  board_.status.runState = 1;
  // 100 bytes is more than the 79 that SetPll refuses for their length in the next test, so the
  // refusal here comes from the busy board.
  const std::vector<std::uint8_t> data(100, 1);
  // The four updates share one signature, so one loop can prove the same rule for each of them:
  // read the status, and go no further unless the board is idle.
  for (auto update : {&CZorUsbControl::UpdateFirmware, &CZorUsbControl::UpdateFpga, &CZorUsbControl::SetPll,
                      &CZorUsbControl::UpdatePll}) {
    board_.ClearCalls();
    EXPECT_FALSE(((*layer_).*update)(data));
    EXPECT_EQ(layer_->LastResult(), 0xF0000006u);
    EXPECT_EQ(board_.Calls(), (Calls{"GetStatus"}));
  }
}

TEST_F(LayerTest, AnIdleBoardTakesTheUpdateFile) {
  const std::vector<std::uint8_t> data(1234, 1);
  ASSERT_TRUE(layer_->UpdateFirmware(data));
  EXPECT_EQ(board_.updateBytes, 1234u);
  ASSERT_TRUE(layer_->UpdateFpga(data));
  ASSERT_TRUE(layer_->UpdatePll(data));
  ASSERT_TRUE(layer_->SetPll(data));
  // Each update reads the status afresh, because the board may have left the idle state since the
  // one before.
  EXPECT_EQ(board_.Calls(), (Calls{"GetStatus", "FirmwareUpdate", "GetStatus", "FpgaUpdate", "GetStatus",
                                   "PllUpdate", "GetStatus", "PllSet"}));
  board_.ClearCalls();
  // The length is checked before the status, so a record that is too short causes no library call
  // at all.
  EXPECT_FALSE(layer_->SetPll(std::vector<std::uint8_t>(79, 1))) << "shorter than a PLL record";
  EXPECT_EQ(layer_->LastResult(), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_TRUE(board_.Calls().empty());
}

// ---- One lock ----------------------------------------------------------------------------------------

TEST_F(LayerTest, ThreadsNeverCallTheLibraryAtTheSameTime) {
  // Each library call is made to last a while, so two threads without a common lock would be very
  // likely to meet inside the board.
  board_.callTime = std::chrono::microseconds(20);
  // A frame is reported as waiting all the time, which keeps the capture thread fetching in nearly
  // every round.
  board_.quickState = 2;
  std::atomic<bool> stop{false};
  std::thread capture([&] {
    CFrameData frame;
    frame.format.pictureType = PT_RAW8;
    board_.header.frameWidth = 64;
    board_.header.frameHeight = 8;
    while (!stop.load()) {
      if (layer_->IsNewData()) layer_->FetchFrame(frame);
    }
  });
  std::thread recording([&] {
    while (!stop.load()) layer_->IsRecording();
  });
  for (int i = 0; i < 200; ++i) {
    // One change takes three library calls, so the main thread alone makes about 600 of them
    // against the status reads and fetches of the other two threads.
    layer_->SetSyncMode(i % 2 == 0);
    (void)layer_->Status();
  }
  // The flag has to be set before the joins, since both loops run until they see it.
  stop = true;
  capture.join();
  recording.join();
  // Asked after both joins, when no call can still be running, so the answer covers the whole run.
  EXPECT_FALSE(board_.Overlapped());
}

}  // namespace
