// The option dialogs' field rules and the information dialogs' texts, without a window.
#include "option_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "info_texts.h"

namespace zormon {
namespace {

// Calls the field rules and the information texts directly and compares their results, without
// building a dialog. The tests that check or store fields use this fixture, which gives each of
// them a fresh CZOROptions on its own temporary directory; the other tests need no settings and
// are plain TESTs. The information tests start from the CZorStatus that Status() builds and
// compare the finished strings. CDru06InfoState remembers data types from one call to the next, so
// the order of calls matters in its test.
class Settings : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("zormon-options-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    settings_.emplace(dir_.string());
  }
  void TearDown() override {
    // As in the dialog tests, the settings end before their directory is removed.
    settings_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::optional<CZOROptions> settings_;
};

TEST(OptionFields, ReadAsUnsignedNumbersComparedSigned) {
  EXPECT_EQ(OptionFieldValue("640"), 640);
  EXPECT_EQ(OptionFieldValue(" 12 "), 12);
  // A minus sign is no part of an unsigned number, so nothing is read; the signed reader below
  // takes the same sign.
  EXPECT_EQ(OptionFieldValue("-1"), 0);
  EXPECT_EQ(OptionFieldValue("12a"), 0);
  EXPECT_EQ(OptionFieldValue(""), 0);
  // 2^32 - 1 has all 32 bits set, which is -1 as a signed value.
  EXPECT_EQ(OptionFieldValue("4294967295"), -1);
  EXPECT_EQ(OptionFieldValue("4294967296"), 0);  // past 32 bits
  // The monitoring time-out is read signed; what is no number of the int range reads none.
  EXPECT_EQ(OptionSignedFieldValue(" -5 "), -5);
  EXPECT_EQ(OptionSignedFieldValue("2147483647"), 2147483647);
  // 2^31 is one past the largest int. The signed reader reports it as none, where the unsigned one
  // would give a negative number.
  EXPECT_EQ(OptionSignedFieldValue("2147483648"), std::nullopt);
  EXPECT_EQ(OptionSignedFieldValue("5s"), std::nullopt);
  EXPECT_EQ(OptionSignedFieldValue(""), std::nullopt);
}

TEST_F(Settings, RefusedFieldsGiveTheirMessageAndStoreNothing) {
  struct Case {
    OptionFieldTexts fields;
    int message;
  };
  // Every field is valid here and each row changes one of them, so the message can only come from
  // that field.
  const OptionFieldTexts good{"0", "0", "320", "240", "32", "128", "60", "10"};
  // Changes a copy, so `good` stays the same for the rows after it.
  const auto with = [&](auto change) {
    OptionFieldTexts f = good;
    change(f);
    return f;
  };
  // The numbers sit at the edges of the rules. The width 4294967294 reads as -2, which is even, so
  // only the sign check can refuse it. An X of 2147483640 plus the width 320 passes 2147483647,
  // and so does the same Y plus the height 240. The display memory is taken at 999 and refused at
  // 1000.
  const Case cases[] = {
      {with([](auto &f) { f.x = "-1"; }), 0},  // no unsigned number: reads 0
      {with([](auto &f) { f.x = "4294967295"; }), 10004},
      {with([](auto &f) { f.y = "abc"; }), 0},  // reads 0, which is a good corner
      {with([](auto &f) { f.width = "0"; }), 10004},
      {with([](auto &f) { f.height = ""; }), 10004},
      {with([](auto &f) { f.width = "641"; }), 10024},
      {with([](auto &f) { f.width = "4294967294"; }), 10004},  // negative as a signed value
      {with([](auto &f) { f.displayMByte = "0"; }), 10004},
      {with([](auto &f) { f.sharedMByte = "0"; }), 10004},
      {with([](auto &f) { f.sharedMByte = "257"; }), 10004},
      {with([](auto &f) { f.sharedMByte = "256"; }), 0},
      {with([](auto &f) { f.recordingTimeout = "0"; }), 10027},
      {with([](auto &f) { f.recordingTimeout = "x"; }), 10027},
      {with([](auto &f) { f.monitoringTimeout = "0"; }), 0},
      {with([](auto &f) { f.monitoringTimeout = "4294967295"; }), 10035},
      {with([](auto &f) { f.monitoringTimeout = "-5"; }), 10035},
      {with([](auto &f) { f.monitoringTimeout = "abc"; }), 10035},
      {with([](auto &f) { f.monitoringTimeout = "2147483647"; }), 0},
      {with([](auto &f) { f.x = "2147483640"; }), 10004},  // the right edge would pass the int range
      {with([](auto &f) { f.y = "2147483640"; }), 10004},  // so would the bottom edge
      {with([](auto &f) { f.displayMByte = "999"; }), 0},
      {with([](auto &f) { f.displayMByte = "1000"; }), 10004},  // only three digits fit the dialog's field
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.fields.x << "," << c.fields.y << "," << c.fields.width << ","
                                    << c.fields.height << " mb " << c.fields.displayMByte << "/"
                                    << c.fields.sharedMByte << " t " << c.fields.recordingTimeout << "/"
                                    << c.fields.monitoringTimeout);
    // Each value differs from its field in `good`, so even a partial store before a refusal would
    // show. They are set again for every row because an accepted row overwrites them.
    settings_->CutOutSize = {10, 10, 20, 20};
    settings_->RECTIMEOUT = 99;
    settings_->MONTIMEOUT = 7;
    settings_->SharedMemorySizeMByte = 64;
    settings_->DisplayMemorySizeMByte = 16;
    EXPECT_EQ(ApplyOptionFields(c.fields, 640, 480, *settings_), c.message);
    // For accepted rows only the return value 0 is compared; the next test looks at what is
    // stored.
    if (c.message != 0) {
      EXPECT_EQ(settings_->CutOutSize, (CZOROptions::Rect{10, 10, 20, 20}));
      EXPECT_EQ(settings_->RECTIMEOUT, 99);
      EXPECT_EQ(settings_->MONTIMEOUT, 7);
      EXPECT_EQ(settings_->SharedMemorySizeMByte, 64);
      EXPECT_EQ(settings_->DisplayMemorySizeMByte, 16);
    }
  }
}

TEST_F(Settings, TheWholeCameraPictureIsStoredAsTheEmptyCutout) {
  // The shared memory is at its upper limit and both time-outs are at their lowest accepted
  // values, 1 and 0.
  OptionFieldTexts f{"0", "0", "640", "480", "32", "256", "1", "0"};
  ASSERT_EQ(ApplyOptionFields(f, 640, 480, *settings_), 0);
  EXPECT_TRUE(settings_->CutOutSize.IsEmpty());
  EXPECT_EQ(settings_->SharedMemorySizeMByte, 256);
  EXPECT_EQ(settings_->RECTIMEOUT, 1);
  EXPECT_EQ(settings_->MONTIMEOUT, 0);
  // X alone makes the rectangle differ from the whole picture, so it is stored as it is, with 2 +
  // 640 = 642 as its right edge.
  f.x = "2";
  ASSERT_EQ(ApplyOptionFields(f, 640, 480, *settings_), 0);
  EXPECT_EQ(settings_->CutOutSize, (CZOROptions::Rect{2, 0, 642, 480}));
  // An empty cut-out shows as the whole camera picture, which it then is in the settings.
  settings_->CutOutSize = {};
  // Another camera size than before shows that the rectangle comes from the arguments and not from
  // an earlier call.
  const CutoutFields shown = ShownCutout(*settings_, 320, 240);
  EXPECT_EQ(shown.width, 320);
  EXPECT_EQ(settings_->CutOutSize, (CZOROptions::Rect{0, 0, 320, 240}));
}

TEST(OptionRadios, WidthsPictureTypesAndMonitorModes) {
  EXPECT_EQ(StoredInputWidth(3), 24);  // "32bit" stores 24
  EXPECT_EQ(StoredInputWidth(std::nullopt), 8);
  EXPECT_EQ(WidthRadioOf(24), 2);
  // No radio stands for 12 bits; the caller gets none and not the nearest width.
  EXPECT_EQ(WidthRadioOf(12), std::nullopt);
  // RAW-10bit allows 16 bits only: it is checked when the checked width is not allowed.
  const PictureTypeChoice *raw10 = RadioOfPictureType(6);
  // The next line reads through the pointer, so a missing radio has to end the test here.
  ASSERT_NE(raw10, nullptr);
  // Index 0 is not in the mask 0b0010, so the first enabled index, 1, takes over.
  EXPECT_EQ(WidthRadioAfterMask(raw10->widthMask, 0), 1);
  EXPECT_EQ(WidthRadioAfterMask(RadioOfPictureType(0)->widthMask, 1), 1);  // 16 stays for UYVY
  EXPECT_EQ(RadioOfPictureType(8), nullptr);
  // A disabled radio is still found: the lookup compares the type alone and leaves `enabled` to
  // the caller.
  EXPECT_FALSE(RadioOfPictureType(14)->enabled);
  // These five modes survive the way to the controls and back; any other mode ends as 2.
  for (int mode : {2, 4, 8, 12, 16}) EXPECT_EQ(MonitorModeOfChoice(ChoiceOfMonitorMode(mode)), mode);
  EXPECT_EQ(MonitorModeOfChoice(ChoiceOfMonitorMode(7)), 2);  // shown as "Double"
  EXPECT_EQ(ChoiceOfMonitorMode(7).comboIndex, 3);
}

// The camera is 640 x 480 and the frame 320 x 200, so a text that took its size from the wrong one
// would differ.
CZorStatus Status(std::uint32_t fpga, std::uint32_t firmware) {
  CZorStatus s;
  s.boardStatus.cameraWidth = 640;
  s.boardStatus.cameraHeight = 480;
  s.boardStatus.fpgaVersion = fpga;
  s.boardStatus.firmwareVersion = firmware;
  s.frameHeader.frameWidth = 320;
  s.frameHeader.frameHeight = 200;
  // The last number holds its characters from the lowest byte up, the order in which the caption
  // lists them: 4B,47,30,39.
  s.boardInfo = {2, 9, 'K' | ('G' << 8) | ('0' << 16) | (std::uint32_t{'9'} << 24)};
  return s;
}

TEST(InfoTexts, ParallelBoardFields) {
  const CZorStatus s = Status(1005, 0x210);
  // The empty cut-out shows as the whole camera picture, and `true` fills the frame fields.
  InfoFields f = Zor09InfoFields(s, {}, true, {3, 74250});
  EXPECT_EQ(f.cameraWidth, "640");
  EXPECT_EQ(f.cutWidth, "640");
  EXPECT_EQ(f.cutX, "0");
  EXPECT_EQ(f.frameWidth, "320");
  EXPECT_EQ(f.fpgaVersion, "10.05");
  EXPECT_EQ(f.firmwareVersion, "2.10");
  EXPECT_EQ(f.pll, "074250");
  f = Zor09InfoFields(s, {8, 4, 108, 64}, false, {2, 74250});
  EXPECT_EQ(f.frameWidth, "");
  EXPECT_EQ(f.frameHeight, "");
  EXPECT_EQ(f.cutX, "8");
  EXPECT_EQ(f.cutWidth, "100");
  EXPECT_EQ(f.cutHeight, "60");
  EXPECT_EQ(f.pll, "??");
}

TEST(InfoTexts, MipiBoardListsEachNamedDataTypeOnceInOrder) {
  // One object serves the whole test, because it collects the data types over the calls.
  CDru06InfoState state;
  CZorStatus s = Status(210, 0x900);
  // Bit n belongs to lane n: 0b00101 sets lanes 0 and 2, and the other three read 0.
  s.mipiInfo.laneStatus = 0b00101;
  // A period of 0 is not caught but divided by, which is why the text below says "inf".
  s.mipiInfo.framePeriod = 0;
  s.mipiInfo.lineStatus = 12500;
  // The two error texts are cut out of larger numbers: AB is bits 20 to 27 here, and CD is bits 16
  // to 23 of the receiver status. Of the counters' 0x1EF only the low eight bits, EF, are shown.
  s.mipiInfo.embeddedLine = 0x0AB00000;
  s.mipiInfo.receiverStatus = 0x00CD0000;
  s.mipiInfo.errorCounters = 0x1EF;
  // 0x2B comes twice and is listed once, 0x30 has no name and is left out, and 0x1E comes last
  // although it is the smaller number.
  for (std::uint32_t type : {0x2Bu, 0x2Bu, 0x30u, 0x1Eu}) {
    s.mipiInfo.dataType = type;
    state.Fields(s, {}, false);
  }
  // The data type is still 0x1E from the loop, so this call adds nothing to the list.
  const InfoFields f = state.Fields(s, {}, false);
  EXPECT_EQ(state.SeenDataTypes(), (std::vector<std::uint32_t>{0x2B, 0x1E}));
  EXPECT_EQ(f.fpgaVersion, "2.10");
  EXPECT_EQ(f.firmwareVersion, "9.00");
  EXPECT_EQ(f.boardName, "ZOR-09");
  EXPECT_EQ(f.captionSuffix, " CC:4B,47,30,39");
  EXPECT_EQ(f.tcbClock, "200.000");
  EXPECT_EQ(
      f.mipiText,
      "Lane0:HS/LP Change Detected(1)\r\nLane1:HS/LP Change Detected(0)\r\nLane2:HS/LP Change Detected(1)\r\n"
      "Lane3:HS/LP Change Detected(0)\r\nLane4:HS/LP Change Detected(0)\r\n"
      "CSI2_DATA_TYPE:\r\n - 0x2B RAW10\r\n - 0x1E YUV422 8 bit\r\n"
      "TCB_FPS = inf\r\nTCB_DEPP = 0\r\nTCB_DEPR = 0\r\n"
      "TCB_MIPI_ERROR_1 = AB\r\nTCB_MIPI_ERROR_2 = CD\r\nMIPI CRC error bit[7:0] = EF\r\n");
  // The name depends on class and model together: 2 and 9 gave "ZOR-09" above, 1 and 6 give
  // "DRU-06".
  s.boardInfo.boardClass = 1;
  s.boardInfo.model = 6;
  EXPECT_EQ(state.Fields(s, {}, false).boardName, "DRU-06");
  // Model 6 stays, but no name belongs to it under class 0.
  s.boardInfo.boardClass = 0;
  EXPECT_EQ(state.Fields(s, {}, false).boardName, "??");
}

}  // namespace
}  // namespace zormon
