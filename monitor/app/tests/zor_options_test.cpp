// Tests of ZORMon's settings: defaults, the file a fresh save writes, round trips and repairs.
#include "zor_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "needs_set_up.h"
#include "test_dir.h"

namespace {

// Binary mode keeps the CR LF line ends as they are, so the result can be compared byte for byte.
// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test has its own directory and at most one live object in options. Destroying a CZOROptions
// saves it, so reset() stands for the end of a program run and emplace() for the next start.
class ZorOptionsTest : public testing::Test {
protected:
  // Writes "[ZORMon]" with the given key lines and loads it.
  std::optional<CZOROptions> &LoadWith(const std::string &lines) {
    options.reset();  // its save must not overwrite the file written here
    dir.Write("ZORMon.ini", "[ZORMon]\r\n" + lines);
    // The constructor does the loading, so the lines just written are in force when this returns.
    // Callers get the fixture's own optional, and the next LoadWith replaces the object inside it.
    options.emplace(dir.Path().string());
    return options;
  }

  // Declared before options, because members are destroyed in reverse order: the last save then
  // still runs while dir exists.
  TestDir dir;
  std::optional<CZOROptions> options;
};

TEST_F(ZorOptionsTest, MissingFileGivesEveryDefault) {
  const CZOROptions o(dir.Path().string());
  EXPECT_EQ(o.Section(), "ZORMon");
  EXPECT_EQ(o.IniPath(), dir.File("ZORMon.ini"));
  EXPECT_EQ(o.MonSaveFormat, 0);
  EXPECT_EQ(o.MonSaveInterlase, 0);
  EXPECT_FALSE(o.SyncMode);
  EXPECT_TRUE(o.EdgeMode);
  EXPECT_FALSE(o.VSyncInvert);
  EXPECT_FALSE(o.SAVEAV);
  EXPECT_EQ(o.MonSaveTimeNum, 5);
  EXPECT_EQ(o.MonSaveFrameNum, 10);
  EXPECT_EQ(o.MonSavePreTimeNum, 1);
  EXPECT_FALSE(o.MonSaveFrames);
  EXPECT_TRUE(o.MonSavePreviewFlag);
  EXPECT_EQ(o.MonSaveFileName, "MonSave");
  EXPECT_EQ(o.MonMode, 16);
  EXPECT_EQ(o.SelectDataType, 0x1E);
  EXPECT_EQ(o.SelectNumberOfLanes, 4);
  EXPECT_EQ(o.SelectVirtualChannel, 0);
  EXPECT_EQ(o.IncludingEmbeddesLine, 1);
  EXPECT_EQ(o.MipiErrAutoRecover, 1);
  EXPECT_TRUE(o.Display);
  EXPECT_EQ(o.Zoom, 1.0);
  EXPECT_EQ(o.PictureType, 0);
  // The outer parentheses keep the macro from taking the commas inside the braces as separators of
  // its arguments.
  EXPECT_EQ(o.CutOutSize, (CZOROptions::Rect{0, 0, 2048, 1536}));
  EXPECT_EQ(o.SharedMemorySizeMByte, 128);
  EXPECT_EQ(o.DisplayMemorySizeMByte, 32);
  EXPECT_EQ(o.status, nullptr);
  EXPECT_TRUE(o.isFrames);
  EXPECT_EQ(o.FrameNum, 20);
  EXPECT_EQ(o.MByteNum, 128);
  EXPECT_FALSE(o.STSERR_MSG);
  EXPECT_EQ(o.RECTIMEOUT, 60);
  EXPECT_EQ(o.MONTIMEOUT, 10);
  EXPECT_EQ(o.Rgb565ByteSwap, 1);
  EXPECT_EQ(o.RowBitMode, 0);
  EXPECT_EQ(o.DataInputBitWidth, 8);
  // The bit pattern 0x80000000 is the smallest 32-bit int, -2147483648. It lies far from window
  // positions that do get saved, such as the -32000 of the round trip below.
  EXPECT_EQ(o.WindowX, static_cast<int>(0x80000000u));
  EXPECT_EQ(o.WindowY, static_cast<int>(0x80000000u));
  EXPECT_EQ(o.WindowWidth, static_cast<int>(0x80000000u));
  EXPECT_EQ(o.WindowHeight, static_cast<int>(0x80000000u));
  // The object is still alive here, so its save has not run yet. A file found now could have come
  // from loading alone.
  EXPECT_FALSE(std::filesystem::exists(dir.File("ZORMon.ini"))) << "loading writes nothing";
}

TEST_F(ZorOptionsTest, FreshSaveWritesTheGoldenFile) {
  { const CZOROptions o(dir.Path().string()); }  // saved when destroyed, as at program exit
  // The comparison covers key order, line ends and number forms as well as values, so a change to
  // the writer needs a matching change in the golden file.
  EXPECT_EQ(dir.Read("ZORMon.ini"), ReadFile(ZOR_GOLDEN_INI));
}

// Every value set here differs from its default. A key that is not written, or not read back,
// would therefore show up as the default in the second half. STSERR_MSG and Rgb565ByteSwap are
// left out because saving does not write them; they have a test of their own.
TEST_F(ZorOptionsTest, EveryKeyRoundTrips) {
  {
    // The end of this block destroys the object and so saves the file. The second object must be
    // built after that, or it would load nothing.
    CZOROptions o(dir.Path().string());
    o.MonSaveFormat = 2;
    o.MonSaveInterlase = 1;
    o.SyncMode = true;
    o.EdgeMode = false;
    o.VSyncInvert = true;
    o.SAVEAV = true;
    // This is the largest value loading accepts. The zoom of 0.0625 and the memory sizes 256 and
    // 999 below sit on their limits too, so a bound that is off by one breaks the round trip.
    o.MonSaveTimeNum = 3600;
    o.MonSaveFrameNum = 12345;
    o.MonSavePreTimeNum = 0;
    o.MonSaveFrames = true;
    o.MonSavePreviewFlag = false;
    // The space must survive: a reader that ended the value at the first blank would return a
    // shorter name.
    o.MonSaveFileName = "/home/user/captures/run 7";
    o.MonMode = 2;
    o.SelectDataType = 0x2B;
    o.SelectNumberOfLanes = 2;
    o.SelectVirtualChannel = 3;
    o.IncludingEmbeddesLine = 0;
    o.MipiErrAutoRecover = 0;
    o.Display = false;
    o.Zoom = 0.0625;
    o.PictureType = 13;
    // The width is 656 - 16 = 640. It has to be even, as an odd one would be read back as the
    // default rectangle.
    o.CutOutSize = {16, 8, 656, 488};
    o.SharedMemorySizeMByte = 256;
    o.DisplayMemorySizeMByte = 999;
    o.isFrames = false;
    o.FrameNum = 1;
    o.MByteNum = 8;
    o.RECTIMEOUT = 1;
    o.MONTIMEOUT = 0;
    o.RowBitMode = 1;
    o.DataInputBitWidth = 24;
    o.WindowX = -32000;
    o.WindowY = 120;
    o.WindowWidth = 800;
    o.WindowHeight = 600;
  }
  const CZOROptions o(dir.Path().string());
  EXPECT_EQ(o.MonSaveFormat, 2);
  EXPECT_EQ(o.MonSaveInterlase, 1);
  EXPECT_TRUE(o.SyncMode);
  EXPECT_FALSE(o.EdgeMode);
  EXPECT_TRUE(o.VSyncInvert);
  EXPECT_TRUE(o.SAVEAV);
  EXPECT_EQ(o.MonSaveTimeNum, 3600);
  EXPECT_EQ(o.MonSaveFrameNum, 12345);
  EXPECT_EQ(o.MonSavePreTimeNum, 0);
  EXPECT_TRUE(o.MonSaveFrames);
  EXPECT_FALSE(o.MonSavePreviewFlag);
  EXPECT_EQ(o.MonSaveFileName, "/home/user/captures/run 7");
  EXPECT_EQ(o.MonMode, 2);
  EXPECT_EQ(o.SelectDataType, 0x2B);
  EXPECT_EQ(o.SelectNumberOfLanes, 2);
  EXPECT_EQ(o.SelectVirtualChannel, 3);
  EXPECT_EQ(o.IncludingEmbeddesLine, 0);
  EXPECT_EQ(o.MipiErrAutoRecover, 0);
  EXPECT_FALSE(o.Display);
  EXPECT_EQ(o.Zoom, 0.0625);
  EXPECT_EQ(o.PictureType, 13);
  EXPECT_EQ(o.CutOutSize, (CZOROptions::Rect{16, 8, 656, 488}));
  EXPECT_EQ(o.SharedMemorySizeMByte, 256);
  EXPECT_EQ(o.DisplayMemorySizeMByte, 999);
  EXPECT_FALSE(o.isFrames);
  EXPECT_EQ(o.FrameNum, 1);
  EXPECT_EQ(o.MByteNum, 8);
  EXPECT_EQ(o.RECTIMEOUT, 1);
  EXPECT_EQ(o.MONTIMEOUT, 0);
  EXPECT_EQ(o.RowBitMode, 1);
  EXPECT_EQ(o.DataInputBitWidth, 24);
  EXPECT_EQ(o.WindowX, -32000);
  EXPECT_EQ(o.WindowY, 120);
  EXPECT_EQ(o.WindowWidth, 800);
  EXPECT_EQ(o.WindowHeight, 600);
}

// Both keys are read from the file, but a save leaves the lines there as they stand. What a user
// typed by hand therefore outlives whatever the program does to the fields in memory.
TEST_F(ZorOptionsTest, HandSetKeysThatAreNeverSavedSurviveEveryRun) {
  LoadWith("STSERR_MSG=true\r\nRgb565ByteSwap=3\r\n");
  EXPECT_TRUE(options->STSERR_MSG);
  EXPECT_EQ(options->Rgb565ByteSwap, 3);
  // The first pass saves the values as loaded. The objects made in the three passes are then
  // changed to false and 1, and each of them is saved by the next reset, the last one by the reset
  // after the loop. The file must still say true and 3.
  for (int run = 0; run < 3; ++run) {
    options.reset();  // saves
    options.emplace(dir.Path().string());
    options->STSERR_MSG = false;  // a change in memory is never written
    options->Rgb565ByteSwap = 1;
  }
  options.reset();
  const CZOROptions o(dir.Path().string());
  EXPECT_TRUE(o.STSERR_MSG);
  EXPECT_EQ(o.Rgb565ByteSwap, 3);
}

TEST_F(ZorOptionsTest, TextForms) {
  struct Case {
    double zoom;
    const char *text;
  };
  // A whole number keeps its point with no digit after it, eight significant digits are kept
  // (0.123456789 gives 0.12345679), and an exponent has a sign and three digits. The last two
  // cases lie beyond the zoom range loading accepts, so they can be checked on the formatter
  // alone.
  const Case cases[] = {{1, "1."},          {2, "2."},           {0.5, "0.5"},
                        {0.0625, "0.0625"}, {64, "64."},         {0.123456789, "0.12345679"},
                        {1e-5, "1.e-005"},  {1.5e20, "1.5e+020"}};
  for (const auto &c : cases) EXPECT_EQ(FormatZoom(c.zoom), c.text);

  LoadWith("Zoom=0.25\r\n");
  options->SelectDataType = -1;  // the MIPI dialog's "nothing checked"
  options->Zoom = 2;
  options.reset();
  const std::string text = dir.Read("ZORMon.ini");
  // The line ends on both sides belong to the search text: without them "Zoom=2." would also match
  // a longer value such as "Zoom=2.5".
  EXPECT_NE(text.find("\r\nZoom=2.\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nSelectDataType=ffffffff\r\n"), std::string::npos) << text;
  // The tests set and compare this field as 0 and 1, while the file holds the word false for 0.
  EXPECT_NE(text.find("\r\nMonSaveInterlase=false\r\n"), std::string::npos) << text;
  const CZOROptions o(dir.Path().string());
  // The eight hexadecimal digits ffffffff must come back as -1 and must not be treated as out of
  // range, or the choice of no data type would be lost at the next start.
  EXPECT_EQ(o.SelectDataType, -1);
  EXPECT_EQ(o.Zoom, 2.0);
}

TEST_F(ZorOptionsTest, ZoomTextIgnoresTheLocale) {
  // A Qt program runs in the user's locale; the ini file keeps its decimal point regardless.
  const char *german = std::setlocale(LC_ALL, "de_DE.UTF-8");
  // setlocale returns null and changes nothing when a name is not installed, so the second
  // spelling is tried before the test gives up on the locale.
  if (german == nullptr) german = std::setlocale(LC_ALL, "de_DE");
  ZOR_NEEDS_SET_UP(german != nullptr, "the locale de_DE.UTF-8");
  // With a decimal comma in force, the C number functions stop at the point: "0.25" would be read
  // as 0, which the range check then turns into a zoom of 1.
  EXPECT_EQ(LoadWith("Zoom=0.25\r\n")->Zoom, 0.25);
  options->Zoom = 0.5;
  // The save has to happen while the German locale is still set, since the writing side is under
  // test here too.
  options.reset();
  // The locale belongs to the whole process, so it is put back before the tests that follow.
  std::setlocale(LC_ALL, "C");
  EXPECT_NE(dir.Read("ZORMon.ini").find("\r\nZoom=0.5\r\n"), std::string::npos);
}

TEST_F(ZorOptionsTest, SelectDataTypeIsReadAsHexadecimal) {
  // There is no 0x prefix in the file. Read as decimal, "2b" would stop at the letter and give 2.
  EXPECT_EQ(LoadWith("SelectDataType=2b\r\n")->SelectDataType, 0x2B);
  EXPECT_EQ(LoadWith("SelectDataType=2B\r\n")->SelectDataType, 0x2B);
  // No data type at all: the default.
  EXPECT_EQ(LoadWith("SelectDataType=zz\r\n")->SelectDataType, 0x1E);
  // An empty value counts as no number and not as 0; it takes the same way to the default as
  // letters that are no hexadecimal digits.
  EXPECT_EQ(LoadWith("SelectDataType=\r\n")->SelectDataType, 0x1E);
}

TEST_F(ZorOptionsTest, BrokenValuesAreBroughtBackToTheirDefaults) {
  // Each row gives one line of the file and the values expected in all four fields, so a broken
  // value for one key must also leave the other three at their defaults.
  struct Case {
    const char *line;
    double zoom;
    int sharedMB, displayMB, previewSeconds;
  };
  // A value out of range is replaced by the default and not moved to the nearest limit: 257 MB
  // gives 128, not 256, and a zoom of 1000 gives 1, not 64. The ranges are 0.0625 to 64 for the
  // zoom, 1 to 256 for the shared memory and 1 to 999 for the display memory, ends included. The
  // zoom text is read as far as it makes a number, so "2.5x" is 2.5.
  const Case cases[] = {
      {"Zoom=0", 1, 128, 32, 1},
      {"Zoom=-2", 1, 128, 32, 1},
      {"Zoom=abc", 1, 128, 32, 1},
      {"Zoom=", 1, 128, 32, 1},
      {"Zoom=nan", 1, 128, 32, 1},
      {"Zoom=1000", 1, 128, 32, 1},
      {"Zoom=0.03125", 1, 128, 32, 1},
      {"Zoom=0.0625", 0.0625, 128, 32, 1},  // the limits themselves stay
      {"Zoom=64.", 64, 128, 32, 1},
      {"Zoom= +0.5", 0.5, 128, 32, 1},
      {"Zoom=2.5x", 2.5, 128, 32, 1},
      {"Zoom=0,5", 1, 128, 32, 1},  // "0" as atof reads it, which is no zoom
      {"SharedMemorySizeMByte=0", 1, 128, 32, 1},
      {"SharedMemorySizeMByte=257", 1, 128, 32, 1},
      {"SharedMemorySizeMByte=-3", 1, 128, 32, 1},
      {"SharedMemorySizeMByte=1", 1, 1, 32, 1},
      {"SharedMemorySizeMByte=256", 1, 256, 32, 1},
      {"DisplayMemorySizeMByte=0", 1, 128, 32, 1},
      {"DisplayMemorySizeMByte=1000", 1, 128, 32, 1},
      {"DisplayMemorySizeMByte=4096", 1, 128, 32, 1},
      {"DisplayMemorySizeMByte=1", 1, 128, 1, 1},
      {"DisplayMemorySizeMByte=999", 1, 128, 999, 1},
      {"MonSavePreTimeNum=-1", 1, 128, 32, 1},
      {"MonSavePreTimeNum=0", 1, 128, 32, 0},
      {"MonSavePreTimeNum=30", 1, 128, 32, 30},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    const auto &o = LoadWith(std::string(c.line) + "\r\n");
    EXPECT_EQ(o->Zoom, c.zoom);
    EXPECT_EQ(o->SharedMemorySizeMByte, c.sharedMB);
    EXPECT_EQ(o->DisplayMemorySizeMByte, c.displayMB);
    EXPECT_EQ(o->MonSavePreTimeNum, c.previewSeconds);
  }
}

TEST_F(ZorOptionsTest, EnumeratedValuesOutsideTheirMeaningsGiveWayToTheDefault) {
  struct Case {
    const char *key;
    const char *text;
    // A pointer to member lets one loop check a different field in each row.
    int CZOROptions::*member;
    int expected;
  };
  // -1 is a meaning of its own for the lanes and the data type and is kept, while for the other
  // fields tried with it here it is garbage. SelectDataType texts are hexadecimal: "99" is 0x99,
  // and "fffffffe" is -2, just beside the accepted -1.
  const Case cases[] = {
      {"PictureType", "99", &CZOROptions::PictureType, 0},
      {"PictureType", "-1", &CZOROptions::PictureType, 0},
      {"PictureType", "15", &CZOROptions::PictureType, 0},
      {"PictureType", "14", &CZOROptions::PictureType, 14},
      {"PictureType", "6", &CZOROptions::PictureType, 6},
      {"MonMode", "3", &CZOROptions::MonMode, 16},
      {"MonMode", "0", &CZOROptions::MonMode, 16},
      {"MonMode", "2", &CZOROptions::MonMode, 2},
      {"MonMode", "12", &CZOROptions::MonMode, 12},
      {"MonSaveFormat", "3", &CZOROptions::MonSaveFormat, 0},
      {"MonSaveFormat", "2", &CZOROptions::MonSaveFormat, 2},
      {"SelectDataType", "99", &CZOROptions::SelectDataType, 0x1E},
      {"SelectDataType", "0", &CZOROptions::SelectDataType, 0x1E},
      {"SelectDataType", "ffffffff", &CZOROptions::SelectDataType, -1},  // the dialog's "nothing checked"
      {"SelectDataType", "fffffffe", &CZOROptions::SelectDataType, 0x1E},
      {"SelectDataType", "2b", &CZOROptions::SelectDataType, 0x2B},
      {"SelectDataType", "2F", &CZOROptions::SelectDataType, 0x2F},
      {"SelectNumberOfLanes", "0", &CZOROptions::SelectNumberOfLanes, 4},
      {"SelectNumberOfLanes", "5", &CZOROptions::SelectNumberOfLanes, 4},
      {"SelectNumberOfLanes", "1", &CZOROptions::SelectNumberOfLanes, 1},
      {"SelectNumberOfLanes", "-1", &CZOROptions::SelectNumberOfLanes, -1},
      {"SelectVirtualChannel", "4", &CZOROptions::SelectVirtualChannel, 0},
      {"SelectVirtualChannel", "-2", &CZOROptions::SelectVirtualChannel, 0},
      {"SelectVirtualChannel", "3", &CZOROptions::SelectVirtualChannel, 3},
      {"IncludingEmbeddesLine", "2", &CZOROptions::IncludingEmbeddesLine, 1},
      {"IncludingEmbeddesLine", "0", &CZOROptions::IncludingEmbeddesLine, 0},
      {"MipiErrAutoRecover", "-1", &CZOROptions::MipiErrAutoRecover, 1},
      {"MipiErrAutoRecover", "0", &CZOROptions::MipiErrAutoRecover, 0},
      {"RowBitMode", "7", &CZOROptions::RowBitMode, 0},
      {"RowBitMode", "1", &CZOROptions::RowBitMode, 1},
      {"DataInputBitWidth", "12", &CZOROptions::DataInputBitWidth, 8},
      {"DataInputBitWidth", "32", &CZOROptions::DataInputBitWidth, 32},
      {"DataInputBitWidth", "24", &CZOROptions::DataInputBitWidth, 24},
      {"RECTIMEOUT", "0", &CZOROptions::RECTIMEOUT, 60},
      {"RECTIMEOUT", "1", &CZOROptions::RECTIMEOUT, 1},
      {"MONTIMEOUT", "-5", &CZOROptions::MONTIMEOUT, 10},
      {"MONTIMEOUT", "0", &CZOROptions::MONTIMEOUT, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    LoadWith(std::string(c.key) + "=" + c.text + "\r\n");
    EXPECT_EQ((*options).*c.member, c.expected);
    // What is written back at exit is the value in use, not the garbage.
    options.reset();
    // The temporary loads the file just saved. It lives until the end of this statement, so its
    // own save is over before the next case writes a new file.
    EXPECT_EQ(CZOROptions(dir.Path().string()).*c.member, c.expected);
  }
}

TEST_F(ZorOptionsTest, CountsAndTimesOutsideWhatTheDialogsAcceptReadAsTheirDefaults) {
  struct Case {
    const char *key;
    // These texts lie just outside the range or at the ends of int, where arithmetic done before
    // the check could overflow.
    std::vector<const char *> bad;
    int CZOROptions::*member;
    int expected;
    const char *largest;  // the largest value in use, kept
  };
  // Limits differ by key. Zero frames is refused for FrameNum, but MONTIMEOUT and
  // MonSavePreTimeNum may be 0, so their lists start at -1. MONTIMEOUT and MonSaveFrameNum have no
  // upper limit below the largest int. As before, 10000 for FrameNum gives the default 20 and not
  // 9999.
  const Case cases[] = {
      {"FrameNum", {"0", "-1", "10000", "2147483647"}, &CZOROptions::FrameNum, 20, "9999"},
      {"MByteNum", {"0", "-1", "257", "2147483647"}, &CZOROptions::MByteNum, 128, "256"},
      {"RECTIMEOUT", {"-1", "1000", "2147483647", "-2147483648"}, &CZOROptions::RECTIMEOUT, 60, "999"},
      {"MONTIMEOUT", {"-1", "-2147483648"}, &CZOROptions::MONTIMEOUT, 10, "2147483647"},
      {"MonSaveTimeNum", {"0", "-1", "3601", "2147483647"}, &CZOROptions::MonSaveTimeNum, 5, "3600"},
      {"MonSaveFrameNum", {"0", "-1", "-2147483648"}, &CZOROptions::MonSaveFrameNum, 10, "2147483647"},
      {"MonSavePreTimeNum", {"-1", "3601", "2147483647"}, &CZOROptions::MonSavePreTimeNum, 1, "3600"},
      {"Rgb565ByteSwap", {"-1", "7", "2147483647"}, &CZOROptions::Rgb565ByteSwap, 1, "6"},
  };
  for (const Case &c : cases) {
    for (const char *text : c.bad) {
      SCOPED_TRACE(std::string(c.key) + "=" + text);
      EXPECT_EQ((*LoadWith(std::string(c.key) + "=" + text + "\r\n")).*c.member, c.expected);
    }
    SCOPED_TRACE(std::string(c.key) + "=" + c.largest);
    // The expected number comes from the same text, so the limit stands in the table once.
    EXPECT_EQ((*LoadWith(std::string(c.key) + "=" + c.largest + "\r\n")).*c.member, std::atoi(c.largest));
  }
}

// One bad side discards the whole rectangle, not just that side. With left -2 and right 640 the
// width of 642 is even, but the negative left is refused and right comes back as 2048.
TEST_F(ZorOptionsTest, ACutOutNoBoardTakesReadsAsTheDefault) {
  const CZOROptions::Rect kDefault{0, 0, 2048, 1536};
  struct Case {
    const char *lines;
    CZOROptions::Rect expected;
  };
  // A key missing from a row takes its default, so a right side alone is measured from left 0.
  // Left may go up to 99999: 99999 to 100001 is a width of 2 and stays, 100000 to 100002 does not.
  // In the row from -2147483648 to 2147483646 the true width is 4294967294, which in 32 bits would
  // wrap to -2 and look like an empty rectangle.
  const Case cases[] = {
      {"CutOutSizeRight=65535", kDefault},  // an odd width
      {"CutOutSizeRight=2147483647", kDefault},
      {"CutOutSizeBottom=2147483647", kDefault},
      {"CutOutSizeLeft=-2\r\nCutOutSizeRight=640", kDefault},
      {"CutOutSizeTop=-1", kDefault},
      {"CutOutSizeLeft=-2147483648\r\nCutOutSizeRight=2147483646", kDefault},
      {"CutOutSizeLeft=100000\r\nCutOutSizeRight=100002", kDefault},
      {"CutOutSizeLeft=99999\r\nCutOutSizeRight=100001", {99999, 0, 100001, 1536}},
      {"CutOutSizeRight=99998", {0, 0, 99998, 1536}},
      {"CutOutSizeLeft=16\r\nCutOutSizeRight=656", {16, 0, 656, 1536}},
      // Empty: the whole camera picture, whatever the corners.
      {"CutOutSizeLeft=7\r\nCutOutSizeRight=0", {7, 0, 0, 1536}},
      {"CutOutSizeLeft=-5\r\nCutOutSizeRight=-5", {-5, 0, -5, 1536}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(LoadWith(std::string(c.lines) + "\r\n")->CutOutSize, c.expected);
  }
}

// CutOutOnCamera works on its arguments alone, so no fixture or file is needed.
TEST(CutOutOnCamera, TheCutOutIsCutToTheCamera) {
  struct Case {
    CZOROptions::Rect setting;
    int width, height;
    CZOROptions::Rect expected;
  };
  // Right and bottom are cut to the camera first, then an odd width loses one column. For 1 to
  // 65534 on a 640 wide camera, right becomes 640, the width 639 is odd, and right ends at 639 for
  // a width of 638. From left 639 the one remaining column rounds down to 0, and an empty result
  // means the whole picture. A negative corner also gives the whole picture.
  const Case cases[] = {
      {{0, 0, 0, 0}, 640, 480, {0, 0, 640, 480}},
      {{0, 0, 2048, 1536}, 640, 480, {0, 0, 640, 480}},
      {{16, 8, 656, 488}, 1920, 1080, {16, 8, 656, 488}},
      {{16, 8, 656, 488}, 640, 480, {16, 8, 640, 480}},
      {{1, 0, 65534, 480}, 640, 480, {1, 0, 639, 480}},  // the width stays even
      {{0, 0, 65535, 1536}, 640, 480, {0, 0, 640, 480}},
      {{0, 0, 2147483647, 2147483647}, 64, 16, {0, 0, 64, 16}},
      {{640, 0, 1280, 480}, 640, 480, {0, 0, 640, 480}},  // wholly outside: the whole picture
      {{0, 480, 640, 960}, 640, 480, {0, 0, 640, 480}},
      {{639, 0, 1280, 480}, 640, 480, {0, 0, 640, 480}},  // one column: no even width fits
      {{-2, 0, 640, 480}, 640, 480, {0, 0, 640, 480}},
      {{16, 8, 656, 488}, 0, 0, {16, 8, 656, 488}},  // no camera size yet: the board waits for it
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting.left << "," << c.setting.top << "," << c.setting.right << ","
                                    << c.setting.bottom << " on " << c.width << "x" << c.height);
    EXPECT_EQ(CutOutOnCamera(c.setting, c.width, c.height), c.expected);
  }
}

TEST_F(ZorOptionsTest, UsesTheCurrentDirectory) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  {
    CZOROptions o;
    // Both sides use current_path(), because it may spell the directory differently from
    // dir.Path(), for instance with a symbolic link resolved.
    EXPECT_EQ(std::filesystem::path(o.IniPath()), std::filesystem::current_path() / "ZORMon.ini");
    // The save at the end of the block must reach the directory of this run. Loading through
    // dir.Path() afterwards shows that it did.
    o.FrameNum = 42;
  }
  std::filesystem::current_path(previous);
  EXPECT_EQ(CZOROptions(dir.Path().string()).FrameNum, 42);
}

TEST_F(ZorOptionsTest, SaveIntoAMissingFolderFails) {
  // Nothing has created this folder, and loading from it still gives a usable object. The
  // destructor saves once more at the end of the test and meets the same failure, which must not
  // leave it as an exception.
  CZOROptions o(dir.File("gone"));
  EXPECT_FALSE(o.Save());
}

}  // namespace
