// Tests of the board setting record: golden blocks, unpacking, the colour list and the board round trip.
#include "dru/dru_setting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "dru/zor_usb_control.h"
#include "platform/ini.h"
#include "scratch_folder.h"
#include "sim_boards.h"

namespace dru {
namespace {

using Block = std::vector<std::uint8_t>;

// A block from "offset: hex bytes" runs over zeros.
Block Golden(std::initializer_list<std::pair<std::size_t, const char *>> runs) {
  Block block(512, 0);
  for (const auto &[offset, hex] : runs) {
    std::size_t at = offset;
    for (const char *p = hex; *p;) {
      if (*p == ' ') {
        ++p;
        continue;
      }
      // Two characters make one byte, so a run must spell each byte with two hex digits. A lone
      // digit at the end would carry p past the terminator.
      block[at++] = static_cast<std::uint8_t>(std::stoul(std::string(p, 2), nullptr, 16));
      p += 2;
    }
  }
  return block;
}

Block Pack(const CDruSetting &setting, std::size_t length = 512) {
  // The 0xEE filling marks bytes that ToRom leaves alone. ShortLengths relies on it to see that a
  // 256-byte pack stops before offset 256.
  Block block(512, 0xEE);
  EXPECT_EQ(setting.ToRom(block.data(), length), 0);
  return block;
}

// Pairs of item id and value, both in hex: 1F 03 is item 31 with value 3, and 25 14 is item 37
// with value 0x14. The 17 pairs fill bytes 0 to 33.
constexpr const char *kDefaultPairs =
    "10 00 11 00 13 00 18 00 19 00 1A 00 1B 00 1C 00 1E 00 1F 03 20 00 21 00 22 00 23 00 24 06 25 14 26 00";
// ToRom puts these 16 bytes at offset 144 when the record has no usable colour list entry, as in a
// record without a list file.
constexpr const char *kFallbackGuid = "55 59 56 59 00 00 10 00 80 00 00 AA 00 38 9B 71";

TEST(DruSetting, DefaultsPackToTheGoldenBlock) {
  // The numbers are little-endian: 00 05 is 1280, D0 02 is 720 and 1E 00 is 30 frames. Bytes 132
  // to 159 add up to 0x04D0, and the complement 0xFB2F is stored at 130 as 2F FB. The 11 11 at 160
  // marks clipping as off.
  const Block expected = Golden({{0, kDefaultPairs},
                                 {128, "55 55 2F FB 00 05 D0 02 1E 00 00 00 00 00 00 00"},
                                 {144, kFallbackGuid},
                                 {160, "11 11 00 00 00 00 FF 1F FF 1F"}});
  EXPECT_EQ(Pack(CDruSetting()), expected);
}

TEST(DruSetting, ClippingOnAndOff) {
  CDruSetting setting;
  // The struct and the block order the window differently: 0x10, 0x500, 0x20, 0x2D0 here become
  // 0x10, 0x20, 0x500, 0x2D0 in the block. A plain copy of the struct would swap the middle two.
  setting.clipping = {0x10, 0x500, 0x20, 0x2D0, 1};
  Block block = Pack(setting);
  EXPECT_EQ(Block(block.begin() + 160, block.begin() + 170),
            (Block{0x55, 0x55, 0x10, 0x00, 0x20, 0x00, 0x00, 0x05, 0xD0, 0x02}));
  setting.clipping.enabled = 0;
  block = Pack(setting);
  EXPECT_EQ(block[160], 0x11);
  EXPECT_EQ(block[161], 0x11);
  EXPECT_EQ(block[162], 0x10);  // the window is kept while clipping is off

  CDruSetting loaded;
  // The packed temporary lives until the end of this statement, so its data pointer is valid
  // during FromRom.
  loaded.FromRom(Pack(CDruSetting(setting)).data(), 512);
  EXPECT_EQ(loaded.clipping.enabled, 0);
  EXPECT_EQ(loaded.clipping.width, 0x500);
}

TEST(DruSetting, UvcHeaderAndChecksum) {
  CDruSetting setting;
  setting.uvcWidth = 1920;
  setting.uvcHeight = 1080;
  setting.uvcFrameRate = "59.94";
  setting.uvcBoardId = 3;
  setting.uvcColorIndex = 0x10005;  // 16-bit fields keep their low 16 bits
  const Block block = Pack(setting);
  // 80 07 is 1920, 38 04 is 1080, and 24 EA is 59940, the rate in thousandths. The colour index
  // 0x10005 is cut to 05 00 at offset 142. The byte sum is 0x05B4, which gives the checksum
  // 0xFA4B.
  const Block expected =
      Golden({{128, "55 55 4B FA 80 07 38 04 24 EA 03 00 00 00 05 00"}, {144, kFallbackGuid}});
  EXPECT_EQ(Block(block.begin() + 128, block.begin() + 160),
            Block(expected.begin() + 128, expected.begin() + 160));
  std::uint32_t sum = 0;
  // The sum starts after the 55 55 mark and the checksum itself, and runs to the end of the GUID.
  for (int i = 132; i < 160; ++i) sum += block[i];
  EXPECT_EQ(block[130] | block[131] << 8, static_cast<int>(~sum & 0xFFFF));
}

TEST(DruSetting, FrameRateTextWithoutFloatingPointLoss) {
  const std::pair<const char *, std::uint32_t> cases[] = {
      {"30", 30},        {"60", 60},        {"59.94", 59940}, {"1.001", 1001},
      {"29.970", 29970}, {"29.97", 29970},  {"0.5", 500},     {"29.9999", 29999},
      {"120", 120},      {" 25", 25},       {"25fps", 25},    {"abc", 0},
      {".5", 500},       {"14.985", 14985}, {"", 0},          {"7.", 7000},
  };
  // Text without a point gives the whole number, and text with a point gives thousandths: "7"
  // would be 7 but "7." is 7000. Digits after the third decimal are dropped, not rounded, so
  // "29.9999" is 29999. Parsing stops at the first character that does not fit, and text without a
  // leading number gives 0.
  for (const auto &[text, field] : cases) EXPECT_EQ(FrameRateToField(text), field) << text;
  EXPECT_EQ(FrameRateFromField(30), "30");
  EXPECT_EQ(FrameRateFromField(120), "120");
  // Values up to 120 read as whole frames and larger ones as thousandths, so 121 turns into
  // "0.121". Three decimals are written, which is why "29.97" comes back as "29.970".
  EXPECT_EQ(FrameRateFromField(121), "0.121");
  EXPECT_EQ(FrameRateFromField(29970), "29.970");
  EXPECT_EQ(FrameRateFromField(1001), "1.001");
}

TEST(DruSetting, UnpacksItemsInAnyOrderAndSkipsUnknownIds) {
  Block block(512, 0);
  // Id and value alternate. The unknown id 0xFF must be skipped together with its value 9, or the
  // pairs after it would be read one byte out of step.
  const std::uint8_t pairs[] = {38, 2, 0xFF, 9, 36, 1, 19, 0x20, 16, 1, 0, 0};
  std::copy(std::begin(pairs), std::end(pairs), block.begin());
  CDruSetting setting;
  ASSERT_EQ(setting.FromRom(block.data(), 512), 0);
  EXPECT_EQ(setting.Item(38), 2);
  EXPECT_EQ(setting.Item(36), 1);
  EXPECT_EQ(setting.Item(19), 0x20);
  EXPECT_EQ(setting.Item(16), 1);
  EXPECT_EQ(setting.Item(31), 3);  // not in the block: kept
  EXPECT_EQ(setting.Item(37), 0x14);
  // An id outside the item list reads as 0, and SetItem refuses one by returning false, as for 18.
  EXPECT_EQ(setting.Item(0xFF), 0);
  EXPECT_FALSE(setting.SetItem(18, 1));
}

TEST(DruSetting, ABlockWithoutUvcHeaderKeepsTheUvcFields) {
  CDruSetting setting;
  setting.uvcWidth = 640;
  setting.uvcFrameRate = "15";
  Block block = Pack(CDruSetting());
  // This breaks the 55 55 mark of the UVC header. The pairs and the clipping window do not depend
  // on that mark and are still loaded.
  block[129] = 0x54;
  block[1] = 9;  // item 16
  block[160] = block[161] = 0x55;
  ASSERT_EQ(setting.FromRom(block.data(), 512), 0);
  EXPECT_EQ(setting.uvcWidth, 640);
  EXPECT_EQ(setting.uvcFrameRate, "15");
  EXPECT_EQ(setting.Item(16), 9);
  EXPECT_EQ(setting.clipping.enabled, 1);

  block[129] = 0x55;
  // The checksum at 130 still belongs to a rate of 30. FromRom is expected to take the fields all
  // the same, so a load goes by the mark alone.
  block[136] = 0x12;  // 29970 = 0x7512
  block[137] = 0x75;
  ASSERT_EQ(setting.FromRom(block.data(), 512), 0);
  EXPECT_EQ(setting.uvcWidth, 1280);
  EXPECT_EQ(setting.uvcFrameRate, "29.970");
}

TEST(DruSetting, AnErasedBlockLoadsNothing) {
  // In erased flash the ids are 0xFF, which is no known item, and neither 128 nor 160 holds a mark
  // that FromRom accepts. Items, UVC fields and window therefore keep their earlier values while
  // the raw bytes are copied.
  const Block erased(512, 0xFF);
  CDruSetting setting;
  setting.clipping.x0 = 7;
  ASSERT_EQ(setting.FromRom(erased.data(), 512), 0);
  EXPECT_EQ(setting.items, CDruSetting().items);
  EXPECT_EQ(setting.uvcWidth, 1280);
  EXPECT_EQ(setting.uvcFrameRate, "30");
  EXPECT_EQ(setting.clipping.x0, 7);
  EXPECT_EQ(setting.tail[0], 0xFF);  // the kept bytes are kept as read
  EXPECT_EQ(setting.block[34], 0xFF);
}

TEST(DruSetting, ShortLengths) {
  CDruSetting setting;
  // Filled with 0x55, the block would look like a valid UVC header and an enabled clipping window
  // if FromRom read past the given length.
  Block block(512, 0x55);
  EXPECT_EQ(setting.FromRom(block.data(), 31), -1);
  // A refused length must leave both sides untouched: nothing is copied into the record here, and
  // ToRom writes nothing to the buffer below.
  EXPECT_EQ(setting.block[40], 0);
  EXPECT_EQ(setting.ToRom(block.data(), 31), -1);
  EXPECT_EQ(block[0], 0x55);

  // 100 bytes: the pairs and the kept bytes, no UVC header or clipping window, no tail.
  ASSERT_EQ(setting.FromRom(block.data(), 100), 0);
  EXPECT_EQ(setting.block[99], 0x55);
  EXPECT_EQ(setting.block[100], 0);
  EXPECT_EQ(setting.uvcWidth, 1280);
  EXPECT_EQ(setting.clipping.enabled, 0);

  // Packing for a 256-byte write touches nothing past 256.
  const Block packed = Pack(CDruSetting(), 256);
  EXPECT_EQ(packed[255], 0);
  EXPECT_EQ(packed[256], 0xEE);
}

TEST(DruSetting, RoundTripKeepsWhatItDoesNotInterpret) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  Block original(512);
  for (auto &b : original) b = static_cast<std::uint8_t>(random());
  // Real ids in the record's own order keep the pairs comparable after packing. Their values stay
  // random.
  for (std::size_t i = 0; i < CDruSetting::kItemIds.size(); ++i) original[2 * i] = CDruSetting::kItemIds[i];
  original[128] = original[129] = 0x55;
  original[160] = original[161] = 0x11;

  CDruSetting first;
  ASSERT_EQ(first.FromRom(original.data(), 512), 0);
  const Block packed = Pack(first);
  CDruSetting second;
  ASSERT_EQ(second.FromRom(packed.data(), 512), 0);
  // The first pack may replace the checksum and the GUID. From then on, loading and packing again
  // must change nothing.
  EXPECT_EQ(Pack(second), packed);

  // The ranges checked below leave out 128 to 131, which hold the mark and the recomputed
  // checksum, and 144 to 159, where the fallback GUID replaces the random one.
  auto same = [&](std::size_t from, std::size_t to) {
    return std::equal(original.begin() + from, original.begin() + to, packed.begin() + from);
  };
  EXPECT_TRUE(same(0, 34));
  EXPECT_TRUE(same(34, 128));
  EXPECT_TRUE(same(132, 140));  // width, height, frame rate and board id
  EXPECT_TRUE(same(140, 144));  // not interpreted; colour index
  EXPECT_TRUE(same(160, 512));  // clipping, kept bytes and tail
}

TEST(DruSetting, Reset) {
  CDruSetting setting;
  for (std::uint8_t id : CDruSetting::kItemIds) setting.SetItem(id, 0x77);
  setting.block.fill(0x99);
  setting.Reset();
  for (std::uint8_t id : CDruSetting::kItemIds) {
    // Reset is not the same as a new record: items 35 to 37 keep their current value, here 0x77,
    // item 31 returns to 3 and the others become 0.
    const int expected = id == 31 ? 3 : (id >= 35 && id <= 37 ? 0x77 : 0);
    EXPECT_EQ(setting.Item(id), expected) << int(id);
  }
  EXPECT_EQ(setting.block[33], 0);
  EXPECT_EQ(setting.block[34], 0x55);
  EXPECT_EQ(setting.block[35], 0x55);
  EXPECT_EQ(setting.block[36], 0);
}

class ColorListTest : public ::testing::Test {
protected:
  void SetUp() override {
    ini_ = dir_.File("DRUUpdater.ini");
    // The temporary stream is closed at the end of this statement, so the list is complete on disk
    // before SetColorListFile gets its path. Entries 2 and 3 have one value too few and one too
    // many, 4 lacks a GUID and 5 lacks a name.
    std::ofstream(ini_)
        << "[DRUUpdater]\r\n"
           "ColorName0=YUY2\r\n"
           "ColorGUID0=0x59,0x55,0x59,0x32,0x00,0x00,0x10,0x00,0x80,0x00,0x00,0xAA,0x00,0x38,0x9B,0x71\r\n"
           "ColorName1=NV12 planar\r\n"
           "ColorGUID1=4E,56, 31,32,0,0,10,0,80,0,0,AA,0,38,9B,171\r\n"
           "ColorName2=Fifteen\r\n"
           "ColorGUID2=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\r\n"
           "ColorName3=Seventeen\r\n"
           "ColorGUID3=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\r\n"
           "ColorName4=NoGuid\r\n"
           "ColorGUID5=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\r\n";
    setting_.SetColorListFile(ini_, "DRUUpdater");
  }

  ScratchDir dir_;
  std::string ini_;
  CDruSetting setting_;
};

TEST_F(ColorListTest, LookupResults) {
  ColorGuid guid{};
  std::string name;
  EXPECT_EQ(setting_.LookupColorFormat(0, guid, name, 63), 0);
  EXPECT_EQ(name, "YUY2");
  EXPECT_EQ(guid[3], 0x32);
  // The last argument limits the length of the name: 4 cuts "NV12 planar" to "NV12". This GUID is
  // written without 0x prefixes and with a space, and is still read as hex.
  EXPECT_EQ(setting_.LookupColorFormat(1, guid, name, 4), 0);
  EXPECT_EQ(name, "NV12");
  EXPECT_EQ(guid[2], 0x31);
  EXPECT_EQ(guid[15], 0x71);  // the low byte of 0x171
  // The result tells the cases apart: -1 for a negative index, -2 when the name or the GUID key is
  // missing, and -3 when the GUID does not have 16 values.
  EXPECT_EQ(setting_.LookupColorFormat(-1, guid, name, 63), -1);
  EXPECT_EQ(setting_.LookupColorFormat(2, guid, name, 63), -3);
  EXPECT_EQ(setting_.LookupColorFormat(3, guid, name, 63), -3);
  EXPECT_EQ(setting_.LookupColorFormat(4, guid, name, 63), -2);
  EXPECT_EQ(setting_.LookupColorFormat(5, guid, name, 63), -2);
  EXPECT_EQ(setting_.LookupColorFormat(7, guid, name, 63), -2);
}

TEST_F(ColorListTest, PackTakesTheGuidOfTheColourIndex) {
  setting_.uvcColorIndex = 0;
  Block block = Pack(setting_);
  EXPECT_EQ(Block(block.begin() + 144, block.begin() + 148), Block({0x59, 0x55, 0x59, 0x32}));
  // The failed lookup does not fail the pack, because Pack still expects ToRom to return 0.
  setting_.uvcColorIndex = 3;  // 17 values: the fallback
  block = Pack(setting_);
  EXPECT_EQ(Block(block.begin() + 144, block.begin() + 160),
            Block(kFallbackColorGuid.begin(), kFallbackColorGuid.end()));
}

TEST_F(ColorListTest, AllZeroUvcFieldsGiveChecksumFFFF) {
  setting_.uvcWidth = setting_.uvcHeight = setting_.uvcBoardId = 0;
  setting_.uvcFrameRate = "0";
  setting_.uvcColorIndex = 0;
  // The GUID is part of the sum, so it must be zero too. The file changes after SetColorListFile,
  // so ToRom has to read the entry when it packs. The sum is then 0 and its complement 0xFFFF.
  ASSERT_TRUE(plat::WritePrivateProfileString("DRUUpdater", "ColorGUID0", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0",
                                              ini_.c_str()));
  const Block block = Pack(setting_);
  EXPECT_EQ(block[130], 0xFF);
  EXPECT_EQ(block[131], 0xFF);
}

class SettingOnBoardTest : public ::testing::Test {
protected:
  ~SettingOnBoardTest() override {
    // The kind and the model name are globals that outlive the fixture. Without this, later tests
    // would start with the last board's values.
    g_BoardKind = 0;
    g_ModelName = "(Unknown Device)";
  }
  // The index follows the order in the simulator's list: 0 is the DRU-03U and 1 the KEX-03. Index,
  // kind and model must describe the same board.
  void Use(int index, int kind, const char *model) {
    usb_.SetBoard(index, 0);
    g_BoardKind = kind;
    g_ModelName = model;
  }

  // Declared before usb_, so the simulated boards exist before the control is built and outlast
  // it.
  dru_test::SimBoards sim_{"DRU-03U;KEX-03"};
  CZorUsbControl usb_;
  std::vector<std::uint8_t> block_;
};

TEST_F(SettingOnBoardTest, WriteThenReadBack) {
  Use(0, 9, "DRU-03U");
  CDruSetting setting;
  setting.uvcWidth = 800;
  setting.clipping.enabled = 1;
  ASSERT_TRUE(WriteSettingToBoard(usb_, setting, block_));
  std::uint8_t byte = 0;
  // The first byte after the 256 written ones must still be erased. The read below fetches 512
  // bytes regardless, which is why tail[0], at block offset 256, comes back as 0xFF.
  ASSERT_TRUE(sim_->ReadFlash({0, 0}, 0x1F0000 + 256, 1, &byte));
  EXPECT_EQ(byte, 0xFF);  // other boards take 256 bytes

  CDruSetting loaded;
  ASSERT_TRUE(ReadSettingFromBoard(usb_, loaded, block_));
  EXPECT_EQ(block_.size(), 512u);
  EXPECT_EQ(loaded.uvcWidth, 800);
  EXPECT_EQ(loaded.clipping.enabled, 1);
  EXPECT_EQ(loaded.tail[0], 0xFF);
}

TEST_F(SettingOnBoardTest, AKex03TakesTheWholeBlock) {
  // The model is given in lower case, and the board must still get all 512 bytes. The 0x55 in
  // tail[0] cannot be mistaken for erased flash.
  Use(1, 10, "kex-03");
  CDruSetting setting;
  setting.tail[0] = 0x55;
  ASSERT_TRUE(WriteSettingToBoard(usb_, setting, block_));
  std::uint8_t byte = 0;
  ASSERT_TRUE(sim_->ReadFlash({0, 1}, 0xFF0000 + 256, 1, &byte));
  EXPECT_EQ(byte, 0x55);
}

TEST_F(SettingOnBoardTest, FailuresLeaveTheRecordAlone) {
  Use(0, 9, "DRU-03U");
  CDruSetting setting;
  // A width of 1 differs from the default 1280, so both a reset and a partial load would show.
  setting.uvcWidth = 1;
  sim_->SetFault(modsim::Fault::SpiRead);
  EXPECT_FALSE(ReadSettingFromBoard(usb_, setting, block_));
  EXPECT_EQ(setting.uvcWidth, 1);
  sim_->SetFault(modsim::Fault::FlashWrite);
  EXPECT_FALSE(WriteSettingToBoard(usb_, setting, block_));
}

}  // namespace
}  // namespace dru
