// Tests of the board setting dialogs' logic: the ini handler, the controls against the setting
// record, the advanced and clipping rules, the I2C init data and the setting files, with the record
// going through the simulated board's flash.
#include "dru/board_setting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dru/ini_handler.h"
#include "platform/module.h"
#include "tool_fixture.h"

namespace dru {
namespace {

using dru_test::ToolTest;
using Texts = std::vector<std::string>;

// Checks the logic behind the board setting dialogs: ini values, the conversion between control
// texts and the packed setting record, clipping limits, and the files and flash block that keep a
// setting. The first tests need only plain values and temporary files; the SettingFilesTest cases
// build on ToolTest, and two of them start a simulated board whose registers, flash and faults
// they set directly. ReadText supports the comparisons of whole files: it reads in binary so that
// CR LF line ends stay visible, and gives an empty string for a file that cannot be opened.
std::string ReadText(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Lowest byte first: 65 04 00 00 gives 0x465, or 1125. The top byte is widened before the shift so
// that it cannot run into the sign bit of an int.
std::uint32_t U32(const std::uint8_t *p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

TEST(IniHandler, PathsKeysAndTrim) {
  // The result is the position just after the last dot, here 21, where the extension begins.
  EXPECT_EQ(CINIHandler::FindExtension("C:\\tools\\app.v2\\tool.exe"),
            std::string_view("C:\\tools\\app.v2\\tool.").size());
  // The dot in the directory name app.v2 must not count as the start of an extension.
  EXPECT_EQ(CINIHandler::FindExtension("/opt/app.v2/tool"), std::nullopt);
  EXPECT_EQ(CINIHandler::FindExtension("tool"), std::nullopt);

  // The program's own path: this test binary has no extension, so ".ini" is appended.
  EXPECT_EQ(CINIHandler().Path(), plat::ExecutablePath() + ".ini");
  // A path this long leaves the handler unusable instead of being cut to another file's name.
  EXPECT_FALSE(CINIHandler(std::string(512, 'a')).Usable());

  // The process id keeps test runs side by side from sharing a file, which matters because the
  // whole content is compared below.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("dru-ini-" + std::to_string(::getpid()) + ".ini")).string();
  const CINIHandler ini(path);
  EXPECT_TRUE(ini.WriteString("S", "Text", "12abc"));
  EXPECT_TRUE(ini.WriteInt("S", "Int", -42));
  EXPECT_TRUE(ini.WriteFloat("S", "Float", 2.5f));
  // Reading stops at the first character that is not a digit, and a missing key gives 0 rather
  // than an error.
  EXPECT_EQ(ini.GetInt("S", "Text"), 12);
  EXPECT_EQ(ini.GetInt("S", "Missing"), 0);
  EXPECT_EQ(ini.GetInt("S", "Int"), -42);
  EXPECT_FLOAT_EQ(ini.GetFloat("S", "Float"), 2.5f);
  // Floats are written with two decimals, so 2.5 comes back as the text 2.50.
  EXPECT_EQ(ini.GetString("S", "Float"), "2.50");
  // The size includes room for a terminator: 3 leaves two characters.
  EXPECT_EQ(ini.GetString("S", "Text", 3), "12");
  // The section header appears once although three calls wrote to it, and the keys keep the order
  // of the calls.
  EXPECT_EQ(ReadText(path), "[S]\r\nText=12abc\r\nInt=-42\r\nFloat=2.50\r\n");
  std::filesystem::remove(path);

  std::string text = " \t value \r\n";
  CINIHandler::Trim(text);
  EXPECT_EQ(text, "value");
  text = " \r\n";
  CINIHandler::Trim(text);
  EXPECT_EQ(text, "");
}

TEST(SettingControls, EndianPlacesAndOptionBits) {
  CDruSetting setting;
  setting.SetItem(31, 0x23);
  setting.SetItem(30, 1);
  setting.SetItem(34, 0x10);
  // For kind 9 both values share option 31: 0x23 holds bit shift 2 in the high nibble and endian 3
  // in the low one. Kind 5 takes the endian from option 30 instead, which is why the same record
  // gives 1 below.
  SettingControls c = RecordToControls(setting, 9);
  EXPECT_EQ(c.endian, 3);
  EXPECT_EQ(c.bitShift, 2);
  EXPECT_EQ(c.hdmiOutputFull, 0);
  EXPECT_EQ(RecordToControls(setting, 5).endian, 1);
  EXPECT_EQ(std::string(EndianEntries(9)[0]), "D3,D2,D1,D0");
  EXPECT_EQ(std::string(EndianEntries(0)[3]), "YVYU/GRGB");

  c.endian = 1;
  c.bitShift = 3;
  c.hdmiOutputFull = 1;
  EXPECT_FALSE(ControlsToRecord(c, setting, 9));
  // Bit shift 3 and endian 1 pack into 0x31, while option 30 keeps its old 1 because kind 9 does
  // not store the endian there.
  EXPECT_EQ(setting.Item(31), 0x31);
  EXPECT_EQ(setting.Item(30), 1);
  EXPECT_EQ(setting.Item(34), 0x11);  // Full: bit 0 set, high nibble kept
  c.endian = 2;
  EXPECT_FALSE(ControlsToRecord(c, setting, 5));
  // The kind 5 write puts endian 2 into option 30 and leaves the low nibble of option 31 at 1.
  EXPECT_EQ(setting.Item(30), 2);
  EXPECT_EQ(setting.Item(31), 0x31);

  // -1 stands for no colour chosen; the control then shows its first entry.
  setting.uvcColorIndex = -1;
  EXPECT_EQ(RecordToControls(setting, 9).uvcColor, 0);
}

TEST(SettingControls, OutOfRangeValuesAreRefusedBeforeAnythingIsStored) {
  // No control means the input is accepted. A null message means that only the control id is
  // compared.
  struct Case {
    const char *width, *height, *fps;
    std::optional<int> control;
    const char *message;
  };
  // Each refused row has one bad field, so the id shows which check answered. The accepted rows
  // touch the limits: 0 and 65535 for the sizes and 120 for a whole rate. A rate with decimals is
  // held in thousandths, so 59.94 becomes 59940, which still fits.
  const Case cases[] = {
      {"1920", "1080", "30", std::nullopt, ""},
      {"1920", "1080", "59.94", std::nullopt, ""},
      {"1920", "1080", "29.970", std::nullopt, ""},
      {"0", "65535", "120", std::nullopt, ""},
      {"abc", "1080", "30", 1113, "Please enter an integer."},
      {"", "1080", "30", 1113, "Please enter an integer."},
      {"65536", "1080", "30", 1113, "Please enter an integer between 0 and 65535."},
      {"-1", "1080", "30", 1113, "Please enter an integer between 0 and 65535."},
      {"99999999999", "1080", "30", 1113, "Please enter an integer between 0 and 65535."},
      {"1920", "10x", "30", 1114, "Please enter an integer."},
      {"1920", "1080", "200", 1112, nullptr},  // whole rates stop at 120
      {"1920", "1080", "0", 1112, nullptr},
      {"1920", "1080", "70.5", 1112, nullptr},  // 70500 thousandths do not fit the field
      {"1920", "1080", "1.2345", 1112, nullptr},
      {"1920", "1080", "fast", 1112, nullptr},
      {"1920", "1080", "", 1112, nullptr},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.width) + " " + k.height + " " + k.fps);
    CDruSetting setting;
    SettingControls c = RecordToControls(setting, 9);
    // Serves as a marker: option 16 starts at 0, so it shows whether the record was changed before
    // the refusal.
    c.ckinSelect = 1;
    c.uvcWidth = k.width;
    c.uvcHeight = k.height;
    c.uvcFps = k.fps;
    const auto error = ControlsToRecord(c, setting, 9);
    if (!k.control) {
      EXPECT_FALSE(error);
      EXPECT_EQ(setting.Item(16), 1);
      continue;
    }
    // Ends the test here if there is no error, since the next lines dereference it.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->controlId, *k.control);
    if (k.message) {
      EXPECT_EQ(error->message, k.message);
    }
    EXPECT_EQ(setting.Item(16), 0);  // nothing stored
    EXPECT_EQ(setting.uvcWidth, 1280);
  }
}

TEST(AdvancedControls, Mapping) {
  CDruSetting setting;  // option 36 = 6, option 37 = 0x14
  AdvancedControls c = RecordToAdvanced(setting);
  EXPECT_EQ(c.i2cFrequency, 1);  // 200kHz
  EXPECT_EQ(c.i2cDelay, -1);     // 0x14: the one-entry combo has no such position
  // 255 and the high nibble 15 of 0xF5 lie outside what the controls offer and must come back as
  // position 0. In 0x13 only the high nibble is the input range.
  setting.SetItem(38, 255);
  setting.SetItem(19, 0xF5);
  setting.SetItem(34, 0x13);
  c = RecordToAdvanced(setting);
  EXPECT_EQ(c.dphy, 0);
  EXPECT_EQ(c.rawProcessing, 0);
  EXPECT_EQ(c.hdmiInputRange, 1);

  c.i2cFrequency = 0;  // 100kHz
  c.hdmiInputRange = 0;
  c.rawProcessing = 3;
  c.sw1Function = 2;
  c.dphy = 1;
  AdvancedToRecord(c, setting);
  EXPECT_EQ(setting.Item(36), 15);
  EXPECT_EQ(setting.Item(37), 0x14);  // kept: no selection stores nothing
  EXPECT_EQ(setting.Item(34), 0x03);  // low nibble kept
  // Raw processing 3 replaces the high nibble of 0xF5, and the 5 below it stays.
  EXPECT_EQ(setting.Item(19), 0x35);
  EXPECT_EQ(setting.Item(35), 2);
  EXPECT_EQ(setting.Item(38), 1);
  // Position 2 is stored as 1. Together with 6 for position 1 and 15 for position 0, the stored
  // numbers do not follow the order of the list.
  setting.SetItem(36, 1);
  EXPECT_EQ(RecordToAdvanced(setting).i2cFrequency, 2);
  // 9 is none of the stored values above, and reads as position 0.
  setting.SetItem(36, 9);
  EXPECT_EQ(RecordToAdvanced(setting).i2cFrequency, 0);
}

TEST(Clipping, DetectedTextCenteringAndLimits) {
  EXPECT_EQ(DetectedText({-1, -1}), "(Error)");
  // One negative dimension is enough for an error, while "(No Input)" needs both to be zero, as
  // the 0 x 480 case shows.
  EXPECT_EQ(DetectedText({1920, -1}), "(Error)");
  EXPECT_EQ(DetectedText({0, 0}), "(No Input)");
  EXPECT_EQ(DetectedText({320, 480}), "320 x 480");
  EXPECT_EQ(DetectedText({0, 480}), "0 x 480");

  // Half of what is left over on each axis: (1920 - 1280) / 2 = 320 and (1080 - 720) / 2 = 180.
  ClippingValues values{1, 5, 1280, 7, 720};
  ClippingValues centered = Centered(values, {1920, 1080});
  EXPECT_EQ(centered.x0, 320);
  EXPECT_EQ(centered.y0, 180);
  values.width = 2000;
  centered = Centered(values, {1920, 1080});
  EXPECT_EQ(centered.x0, 5);  // wider than the input: left as it was
  EXPECT_EQ(centered.y0, 180);
  // With no input width neither axis is centered, although the height alone would fit: y0 keeps
  // its 7.
  EXPECT_EQ(Centered(values, {0, 1080}).y0, 7);

  // Control 0 marks texts that must be accepted.
  struct Case {
    ClippingTexts texts;
    int control;
    const char *message;
  };
  // Offsets run from 0 to 8191 and sizes start at 1, with the height ending at 8191, one below the
  // width. The accepted row has an offset of 8191 with a height of 8191, so each value is checked
  // by itself and not the sum.
  const Case cases[] = {
      {{"0", "8192", "8191", "8191"}, 0, ""},
      {{"8192", "1", "0", "1"}, 1113, "Please enter an integer between 0 and 8191."},
      {{"0", "0", "0", "1"}, 1114, "Please enter an integer between 1 and 8192."},
      {{"0", "8193", "0", "1"}, 1114, "Please enter an integer between 1 and 8192."},
      {{"0", "1", "-1", "1"}, 1115, "Please enter an integer between 0 and 8191."},
      {{"0", "1", "0", "8192"}, 1116, "Please enter an integer between 1 and 8191."},
      {{"0", "1", "0", "x"}, 1116, "Please enter an integer."},
  };
  for (const Case &c : cases) {
    // Filled only when the texts are refused, so it is looked at only for those rows.
    FieldError error{};
    const auto parsed = ParseClipping(true, c.texts, error);
    EXPECT_EQ(parsed.has_value(), c.control == 0) << c.texts.x0 << " " << c.texts.width;
    if (c.control) {
      EXPECT_EQ(error.controlId, c.control);
      EXPECT_EQ(error.message, c.message);
    }
  }
}

TEST(SettingFiles, KexTimingGoldenFile) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("dru-kex-" + std::to_string(::getpid()) + ".kex")).string();
  // A KEX setting file as the generator writes it (CR LF, section KEXGenerator).
  std::ofstream(path, std::ios::binary) << "[KEXGenerator]\r\nVSPP=45\r\nVSSP=1125\r\nPicWidth=1920\r\n"
                                           "PicHeight=1080\r\nHSSP=44\r\nHSIP=148\r\nHSPP=2200\r\nHSPR=2\r\n"
                                           "DESP=192\r\nDEIP=1920\r\nDEPP=2200\r\nDEPR=1\r\n";
  CDruSetting setting;
  ApplyKexTiming(setting, KEX::ReadKexSettingFile(path));
  // The lower-case model name must be recognised too; for another model the same record shows the
  // area as off.
  EXPECT_EQ(ClippingStatus(setting, "kex-03"), "Valid");
  EXPECT_EQ(ClippingStatus(setting, "DRU-03U"), "OFF");
  std::array<std::uint8_t, 512> block{};
  setting.ToRom(block.data(), block.size());
  // The second half of the 512-byte block is the timing area, and 0x55 in its first byte marks it
  // as filled.
  EXPECT_EQ(block[256], 0x55);
  // Offsets count from the start of the block. Some values are stored twice: VSSP 1125 at 272 and
  // 276, HSPR 2 at 304 and 308.
  const std::pair<std::size_t, std::uint32_t> expected[] = {
      {272, 1125}, {276, 1125}, {280, 45},   {288, 44},   {292, 148}, {296, 2200}, {304, 2},
      {308, 2},    {320, 192},  {324, 1920}, {328, 2200}, {332, 1},   {352, 1920}, {356, 1080}};
  for (const auto &[offset, value] : expected) EXPECT_EQ(U32(block.data() + offset), value) << offset;
  EXPECT_EQ(U32(block.data() + 284), 0u);  // nothing else of the file is read

  // A file without the keys fills zeros, and still marks the area.
  std::ofstream(path, std::ios::binary) << "[Other]\r\nVSSP=1\r\n";
  // The same record is used again, so the zeros have to replace the 1125 from the first file.
  // VSSP=1 stands in another section and must not be picked up.
  ApplyKexTiming(setting, KEX::ReadKexSettingFile(path));
  EXPECT_EQ(setting.tail[0], 0x55);
  // tail begins at byte 256 of the block, so tail + 16 is the offset 272 checked above.
  EXPECT_EQ(U32(setting.tail.data() + 16), 0u);
  std::filesystem::remove(path);
}

// Adds only a suite name to ToolTest. A test that needs a board calls Start first; the golden file
// test works with just the temporary directory.
class SettingFilesTest : public ToolTest {};

TEST_F(SettingFilesTest, SettingValuesGoldenFile) {
  DruSettingValues values;
  values.MakeFilePath(dir_.string(), "DRUUpdater");
  EXPECT_EQ(values.filePath, (dir_ / "DRUUpdater.dru").string());
  // The file below carries eight of the ten values: the 0 at index 4 and the 4 at index 8 have no
  // key of their own.
  values.options = {1, 1, 2, 1, 0, 1, 0, 1, 4, 5};
  values.uvcWidth = 1920;
  values.uvcHeight = 1080;
  values.uvcFps = "59.94";
  values.uvcColor = 2;
  ASSERT_TRUE(values.Save());
  EXPECT_EQ(ReadText(values.filePath),
            "[DRUUpdater]\r\nCKINOutSelect=1\r\nCKINOutDivide=1\r\nColorSpaceSelect=2\r\nITU_BT656Mode=1\r\n"
            "PolarityOfPixelClockEdge=1\r\nPolarityOfH-SyncandDE=0\r\nPolarityOfV-Sync=1\r\nCSSwapMode=5\r\n"
            "UVC_Width=1920\r\nUVC_Height=1080\r\nUVC_FPS=59.94\r\nUVC_Color=2\r\n");

  DruSettingValues loaded;
  EXPECT_EQ(loaded.Load(dir_.string(), "DRUUpdater"), 1);
  EXPECT_EQ(loaded.Option(0), 1);
  EXPECT_EQ(loaded.Option(8), 5);  // both bytes read the one key
  EXPECT_EQ(loaded.Option(9), 5);
  EXPECT_EQ(loaded.uvcWidth, 1920);
  EXPECT_EQ(loaded.uvcFps, "59.94");
  DruSettingValues defaults;
  // The directory does not exist, so what is checked afterwards are the defaults and nothing left
  // from the saved file.
  defaults.Load((dir_ / "nowhere").string(), "DRUUpdater");
  EXPECT_EQ(defaults.Option(9), 3);
  EXPECT_EQ(defaults.uvcColor, -1);
  EXPECT_EQ(defaults.uvcHeight, 720);

  // Here the GUID bytes carry a 0x prefix; the round trip test below writes them without one, and
  // both forms have to be read.
  std::ofstream(dir_ / "DRUUpdater.ini", std::ios::binary)
      << "[DRUUpdater]\r\nColorName0=YUY2\r\nColorGUID0=0x59,0x55,0x59,0x32,0,0,0x10,0,0x80,0,0,0xAA,0,0x38,"
         "0x9B,0x71\r\n";
  ColorGuid guid{};
  std::string name;
  EXPECT_EQ(DruSettingValues::GetColorEntry(dir_.string(), "DRUUpdater", 0, guid, name, 63), 0);
  EXPECT_EQ(name, "YUY2");
  EXPECT_EQ(guid[0], 0x59);
  // Entry 1 is not in the file and gives -2, which differs from the -1 for an index that can never
  // be valid.
  EXPECT_EQ(DruSettingValues::GetColorEntry(dir_.string(), "DRUUpdater", 1, guid, name, 63), -2);
  EXPECT_EQ(DruSettingValues::GetColorEntry(dir_.string(), "DRUUpdater", -1, guid, name, 63), -1);
}

TEST_F(SettingFilesTest, SettingBlockRoundTripsThroughTheBoardsFlash) {
  Start("KEX-03");  // takes the whole 512-byte block, its timing area included
  // Appends, so that what the ini file already holds stays. The colours must be there before the
  // setting is read, because the record takes its colour list from this file.
  std::ofstream(IniPath(), std::ios::binary | std::ios::app)
      << "[DRUUpdater]\r\nColorName0=UYVY\r\nColorGUID0=55,59,56,59,0,0,10,0,80,0,0,AA,0,38,9B,71\r\n"
         "ColorName1=YUY2\r\nColorGUID1=59,55,59,32,0,0,10,0,80,0,0,AA,0,38,9B,71\r\n";
  ASSERT_TRUE(tool_->ReadSettingFromBoard());  // an erased block: the defaults stay
  CDruSetting &setting = tool_->Setting();
  EXPECT_EQ(ColorNames(setting), (std::vector<std::string>{"UYVY", "YUY2"}));

  // Every group of fields: the options, the UVC format, the advanced options, clipping, timing.
  SettingControls c = RecordToControls(setting, 10);
  c.ckinSelect = c.ckinDivide = c.embeddedSync = c.clockEdge = c.hsyncPolarity = c.vsyncPolarity = 1;
  c.dePolarity = c.deInputMode = c.hdmiOutputFull = 1;
  c.decimation = 3;
  c.endian = 2;
  c.bitShift = 1;
  c.uvcWidth = "1920";
  c.uvcHeight = "1080";
  c.uvcFps = "59.94";
  c.uvcColor = 1;
  c.uvcBoardId = 4;
  ASSERT_FALSE(ControlsToRecord(c, setting, 10));
  AdvancedControls a = RecordToAdvanced(setting);
  a.i2cFrequency = 2;
  a.sw1Function = 3;
  a.hdmiInputRange = 1;
  a.dphy = 3;
  a.rawProcessing = 2;
  AdvancedToRecord(a, setting);
  // Different numbers in every place, so that two swapped fields would show up in the comparison.
  setting.clipping = {16, 640, 8, 480, 1};
  KEX::KexGeneratorTiming timing;
  timing.VSSP = 1125;
  timing.PicWidth = 1920;
  ApplyKexTiming(setting, timing);
  // setting refers to the tool's own record, so a copy is taken before the write to compare with
  // what was edited.
  const CDruSetting written = setting;
  ASSERT_TRUE(tool_->WriteSettingToBoard());

  // A fresh record, so that a field missing from the block cannot pass by keeping its edited
  // value. It needs the colour list to turn the stored GUID back into index 1.
  CDruSetting back;
  back.SetColorListFile(IniPath(), "DRUUpdater");
  std::vector<std::uint8_t> block;
  ASSERT_TRUE(ReadSettingFromBoard(*usb_, back, block));
  EXPECT_EQ(back.items, written.items);
  EXPECT_EQ(back.uvcWidth, 1920);
  EXPECT_EQ(back.uvcHeight, 1080);
  // The rate comes back from thousandths with three decimals, so 59.94 returns as 59.940.
  EXPECT_EQ(back.uvcFrameRate, "59.940");
  EXPECT_EQ(back.uvcColorIndex, 1);
  EXPECT_EQ(back.uvcBoardId, 4);
  EXPECT_EQ(back.clipping.x0, 16);
  EXPECT_EQ(back.clipping.width, 640);
  EXPECT_EQ(back.clipping.height, 480);
  EXPECT_EQ(back.clipping.enabled, 1);
  EXPECT_EQ(back.tail, written.tail);
  EXPECT_EQ(ClippingStatus(back, "KEX-03"), "Valid");
  EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 144, block.begin() + 148),
            (std::vector<std::uint8_t>{0x59, 0x55, 0x59, 0x32}));  // the GUID of colour 1

  // A failed write says so and leaves the record as edited.
  sim_.value()->SetFault(modsim::Fault::FlashWrite);
  EXPECT_FALSE(tool_->WriteSettingToBoard());
  EXPECT_EQ(messages_.Texts(), Texts{String(kMsgWriteSettingFailed, Language::English)});
  EXPECT_EQ(setting.uvcWidth, 1920);
}

TEST_F(SettingFilesTest, DetectedInputAndInitData) {
  Start("DRU-03U");
  modsim::ModuleBoardSet &board = **sim_;
  board.SetFpgaRegister({0, 0}, 0, 0x10000040, 0x280);
  board.SetFpgaRegister({0, 0}, 0, 0x10000044, 0x1E0);
  // With 1 in this register the width is reported halved: 0x280 is 640 and comes out as 320. With
  // 2 below, the full 640 is returned.
  board.SetFpgaRegister({0, 0}, 0, 0xB0000004, 0x01);
  const DetectedSize detected = DetectInputSize(*usb_);
  EXPECT_EQ(detected.width, 320);
  EXPECT_EQ(detected.height, 480);
  board.SetFpgaRegister({0, 0}, 0, 0xB0000004, 0x02);
  EXPECT_EQ(DetectInputSize(*usb_).width, 0x280);
  // A board that cannot be opened gives -1, which DetectedText shows as "(Error)".
  board.SetFault(modsim::Fault::Open);
  EXPECT_EQ(DetectInputSize(*usb_).width, -1);
  // The rest of the test needs a board that opens again.
  board.ClearFaults();

  EXPECT_EQ(ReadInitDataText(*usb_), kNoInitData);
  // A text longer than the region: cut to 65,534 bytes, the region's last byte 0.
  std::string text(70000, 'a');
  for (std::size_t i = 0; i < text.size(); i += 100) text[i] = '\n';
  files_.paths = {WriteFile("init.txt", text)};
  const auto shown = SetInitDataFromFile(*tool_);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->size(), 65534u);
  EXPECT_EQ(messages_.Texts(), Texts{"Write Initialization Data Succeeded."});
  // The chosen path is remembered in the ini file.
  EXPECT_EQ(tool_->Ini().GetString("I2CInitFileName", ""), (dir_ / "init.txt").string());
  std::vector<std::uint8_t> region(kInitDataSize);
  // 0x1E0000 is where the small flash layout keeps the init data. The 0x55 mark takes the first
  // byte and the final 0 the last, which leaves 65,534 of 65,536 bytes for the text.
  board.ReadFlash({0, 0}, 0x1E0000, kInitDataSize, region.data());
  EXPECT_EQ(region[0], 0x55);
  EXPECT_EQ(region[65534], 'a');
  EXPECT_EQ(region[65535], 0);
  EXPECT_EQ(ReadInitDataText(*usb_), text.substr(0, 65534));

  EXPECT_EQ(ClearInitData(*tool_), kNoInitData);
  EXPECT_EQ(messages_.Texts(), Texts{"Clear Initialization Data Succeeded."});
  EXPECT_EQ(ReadInitDataText(*usb_), kNoInitData);

  board.SetFault(modsim::Fault::FlashWrite);
  ClearInitData(*tool_);
  EXPECT_EQ(messages_.Texts(), Texts{"Error: Clear Initialization Data Failed."});
  // The flash fault is still set, yet the message is about the file: opening it comes before
  // anything is written to the board.
  files_.paths = {(dir_ / "missing.txt").string()};
  EXPECT_FALSE(SetInitDataFromFile(*tool_));
  EXPECT_EQ(messages_.Texts(), Texts{"File can't open"});
}

}  // namespace
}  // namespace dru
