// The generator settings record and the KEX setting files.
#include "kex/convert_params.h"

#include "kex_test_support.h"
#include "platform/module.h"

namespace {

using namespace kextest;
using KEX::ConvertParams;

// The tests drive the settings record through ini files in a temporary folder. Record builds a
// record with its path worked out, a test then writes the text by hand or calls Save, and Load
// fills the fields that are compared. The last test does the same for the free functions that read
// and write KEX setting files, which use a section of their own.
class ConvertParamsFile : public ::testing::Test {
protected:
  // A record that lives in the test folder as "Gen.ini", section "Gen".
  ConvertParams Record() {
    ConvertParams p;
    // Folder and name must be set before MakeIniPath, which derives section and iniPath from them.
    p.folder = dir.Path();
    p.applicationName = "Gen";
    p.MakeIniPath();
    return p;
  }
  TempDir dir;
};

TEST(ConvertParams, StartsZeroInTheProgramsFolder) {
  ConvertParams p;
  EXPECT_EQ(p.folder, plat::ExecutableDir());
  EXPECT_EQ(p.GetSyncMode() + p.GetPictureType() + p.GetMemoryAssign() + p.rawWidth + p.triggerOut, 0);
  EXPECT_TRUE(p.section.empty());
  // Section and path stay empty until MakeIniPath runs; constructing a record does not fill them.
  EXPECT_TRUE(p.iniPath.empty());
  p.MakeIniPath();
  EXPECT_EQ(p.section, "kex_tests");
  EXPECT_EQ(p.iniPath, plat::ExecutableDir() + "/kex_tests.ini");
}

TEST_F(ConvertParamsFile, MissingKeysTakeTheirDefaults) {
  ConvertParams p = Record();
  // The test has written no ini text, yet Load must report 1 and fill in the defaults.
  ASSERT_EQ(p.Load(), 1);
  EXPECT_EQ(p.syncMode, 0);
  EXPECT_EQ(p.pictureType, 2);
  EXPECT_EQ(p.infinity, 1);
  EXPECT_EQ(p.memoryAssign, 16);
  EXPECT_EQ(p.viewPlaySpeed, 300);
  EXPECT_EQ(p.bulkFileMode, 1);
  EXPECT_EQ(p.lastFileName, "");
  EXPECT_EQ(p.rawWidth, 480);  // the raw defaults are 480 wide and 640 high
  EXPECT_EQ(p.rawHeight, 640);
  EXPECT_EQ(p.rawBitWidth, 16);
  EXPECT_EQ(p.rawEndian, 1);
  EXPECT_EQ(p.rawMode, 0);
}

TEST_F(ConvertParamsFile, LowerLimitsAndTheFixedBulkFileMode) {
  ConvertParams p = Record();
  // Too small a height (8) or width (15) falls back to the default, while a bit width of 4 is
  // raised to the limit 8.
  WriteText(p.iniPath, "[Gen]\r\nRawHeight=8\r\nRawBitWidth=4\r\nRawWidth=15\r\nBulkFileMode=7\r\n");
  ASSERT_EQ(p.Load(), 1);
  EXPECT_EQ(p.rawHeight, 640);
  EXPECT_EQ(p.rawWidth, 480);
  EXPECT_EQ(p.rawBitWidth, 8);
  EXPECT_EQ(p.bulkFileMode, 1);

  // Values exactly on the limits are kept, so 16, 16 and 8 are the smallest accepted.
  WriteText(p.iniPath, "[Gen]\nRawHeight=16\nRawWidth=16\nRawBitWidth=8\n");
  ASSERT_EQ(p.Load(), 1);
  EXPECT_EQ(p.rawHeight, 16);
  EXPECT_EQ(p.rawWidth, 16);
  EXPECT_EQ(p.rawBitWidth, 8);
}

TEST_F(ConvertParamsFile, SaveWritesEveryKeyInItsOrderAndLoadReadsThemBack) {
  ConvertParams p = Record();
  p.syncMode = 1;
  p.SetPictureType(12);
  p.controlSync = 3;
  p.infinity = 0;
  p.SetMemoryAssign(8);
  p.viewPlaySpeed = 100;
  p.additionalLine = 2;
  p.bulkFileMode = 1;
  p.SetPlayMode(4);
  p.lastFileName = "/data/run.frmt";
  p.rawBitWidth = 24;
  p.rawHeight = 1080;
  p.rawWidth = 1920;
  p.rawEndian = 0;
  p.externalTrigger = 1;
  p.externalPclk = 1;
  p.externalVHSync = 1;
  p.monitoringCapture = 1;
  p.triggerOut = -5;
  ASSERT_EQ(p.Save(), 1);
  const Bytes text = FileBytes(p.iniPath);
  const std::string saved(text.begin(), text.end());
  const char *order[] = {"SyncMode=1",        "PictureType=12",
                         "ControlSync=3",     "Infinity=0",
                         "MemoryAssign=8",    "ViewPlaySpeed=100",
                         "AdditionalLine=2",  "BulkFileMode=1",
                         "PlayMode=4",        "LastFileName=/data/run.frmt",
                         "RawBitWidth=24",    "RawHeight=1080",
                         "RawWidth=1920",     "RawEndian=0",
                         "ExternalTrigger=1", "ExternalPclk=1",
                         "ExternalVHSync=1",  "MonitoringCapture=1",
                         "TriggerOut=-5"};
  std::size_t at = saved.find("[Gen]");
  ASSERT_NE(at, std::string::npos);
  for (const char *line : order) {
    // Each search starts at the previous match, so a key written too early is not found and fails
    // the test.
    const std::size_t next = saved.find(line, at);
    ASSERT_NE(next, std::string::npos) << line << " in order in\n" << saved;
    at = next;
  }

  // A second record is loaded, so the values compared come from the file and not from memory.
  ConvertParams back = Record();
  ASSERT_EQ(back.Load(), 1);
  EXPECT_EQ(back.GetPictureType(), 12);
  EXPECT_EQ(back.GetMemoryAssign(), 8);
  EXPECT_EQ(back.GetControlSync(), 3);
  EXPECT_EQ(back.GetInfinity(), 0);
  EXPECT_EQ(back.lastFileName, "/data/run.frmt");
  EXPECT_EQ(back.rawWidth, 1920);
  EXPECT_EQ(back.rawEndian, 0);
  EXPECT_EQ(back.triggerOut, -5);

  ConvertParams unwritable = Record();
  // iniPath still names the valid folder here, so a result of 0 means that Save goes by folder.
  unwritable.folder = dir / "missing-folder";
  EXPECT_EQ(unwritable.Save(), 0);
}

TEST_F(ConvertParamsFile, KexSettingFilesReadDecimalValuesAndZeroForMissingKeys) {
  WriteText(dir / "timing.kex",
            "[KEXGenerator]\r\nVSPP=5\r\nVSSP=1125\r\nPicWidth=1920\r\nPicHeight=1080\r\nHSSP=2200\r\n"
            "HSIP= 44 \r\nHSPP=0x10\r\nDESP=-3\r\nDEIP=12abc\r\nDEPP=99999999999\r\n[Other]\r\nDEPR=7\r\n");
  const KEX::KexGeneratorTiming t = KEX::ReadKexSettingFile(dir / "timing.kex");
  EXPECT_EQ(t.VSPP, 5);
  EXPECT_EQ(t.VSSP, 1125);
  EXPECT_EQ(t.PicWidth, 1920);
  EXPECT_EQ(t.PicHeight, 1080);
  EXPECT_EQ(t.HSSP, 2200);
  EXPECT_EQ(t.HSIP, 44);
  EXPECT_EQ(t.HSPP, 0) << "decimal only";
  EXPECT_EQ(t.HSPR, 0) << "missing";
  EXPECT_EQ(t.DESP, -3);
  EXPECT_EQ(t.DEIP, 12);
  // A number beyond the int range stops at the largest int instead of wrapping.
  EXPECT_EQ(t.DEPP, 2147483647);
  EXPECT_EQ(t.DEPR, 0) << "another section's key";

  KEX::KexGeneratorTiming written{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_TRUE(KEX::WriteKexSettingFile(dir / "out.kex", written));
  EXPECT_EQ(KEX::ReadKexSettingFile(dir / "out.kex"), written);
  // An absent file reads as a record of zeros, not as an error.
  EXPECT_EQ(KEX::ReadKexSettingFile(dir / "absent.kex"), KEX::KexGeneratorTiming{});
}

}  // namespace
