// Tests of CProfileFile: the "true"/"false" rules, defaults and the cut of long values.
#include "common/profile_file.h"

#include <gtest/gtest.h>

#include <limits>

#include "test_dir.h"

namespace {

// Checks how typed settings are read from and written to one section of an INI file. Each test
// gets a new fixture with its own directory object, writes the file either as raw text or through
// the profile object, and compares what comes back from the other side. Many reads pass a default
// that differs from the expected value, so a silent fall back to it would show.
class ProfileFileTest : public testing::Test {
protected:
  TestDir dir;
  // Must stay declared after `dir`: members are initialised in declaration order, and this path
  // comes from `dir`.
  CProfileFile ini{"Scope", dir.File("Scope.ini")};
};

TEST_F(ProfileFileTest, MissingFileSectionOrKeyGivesTheDefault) {
  EXPECT_TRUE(ini.GetBool("Realtime", true));
  EXPECT_FALSE(ini.GetBool("Realtime", false));
  EXPECT_EQ(ini.GetString("Name", "default"), "default");
  EXPECT_EQ(ini.GetInt("Count", -7), -7);
  // The key now exists, but only under another section, so it must still count as missing.
  dir.Write("Scope.ini", "[Other]\r\nRealtime=true\r\n");
  EXPECT_FALSE(ini.GetBool("Realtime", false));
  EXPECT_EQ(ini.GetString("Realtime", "x"), "x");
}

TEST_F(ProfileFileTest, OnlyTheExactTextTrueReadsTrue) {
  struct Case {
    const char *stored;
    bool def;
    bool want;
  };
  const Case cases[] = {
      {"true", false, true},
      {"True", true, false},
      {"TRUE", true, false},
      {"1", true, false},
      {"yes", true, false},
      {"\" true\"", true, false},
      {"truely", true, false},
      {"false", true, false},
      // Present but empty: the profile function returns the empty text, not the default.
      {"", true, false},
  };
  for (const auto &c : cases) {
    // The same `ini` object has to see each new text, so a value kept from an earlier read would
    // fail here.
    dir.Write("Scope.ini", std::string("[Scope]\r\nFlag=") + c.stored + "\r\n");
    EXPECT_EQ(ini.GetBool("Flag", c.def), c.want) << "stored '" << c.stored << "'";
  }
}

TEST_F(ProfileFileTest, WritesBooleansAndDecimalIntegers) {
  ASSERT_TRUE(ini.WriteBool("On", true));
  ASSERT_TRUE(ini.WriteBool("Off", false));
  ASSERT_TRUE(ini.WriteInt("Negative", -5));
  ASSERT_TRUE(ini.WriteInt("Zero", 0));
  // Written as a subtraction because 2147483648 does not fit an int before the minus is applied.
  ASSERT_TRUE(ini.WriteInt("Min", -2147483647 - 1));
  EXPECT_EQ(dir.Read("Scope.ini"),
            "[Scope]\r\nOn=true\r\nOff=false\r\nNegative=-5\r\nZero=0\r\nMin=-2147483648\r\n");
  EXPECT_TRUE(ini.GetBool("On", false));
  EXPECT_FALSE(ini.GetBool("Off", true));
  EXPECT_EQ(ini.GetInt("Negative", 1), -5);
  EXPECT_EQ(ini.GetInt("Min", 1), -2147483647 - 1);
}

TEST_F(ProfileFileTest, AnIntegerOutsideItsRangeReadsAsTheDefault) {
  dir.Write("Scope.ini", "[Scope]\r\nLow=-1\r\nHigh=2147483647\r\nEdge=255\r\nText=abc\r\n");
  EXPECT_EQ(ini.GetIntIn("Low", 7, 0, 255), 7);
  EXPECT_EQ(ini.GetIntIn("High", 7, 0, 255), 7);
  EXPECT_EQ(ini.GetIntIn("Edge", 7, 0, 255), 255);
  // Text that is no number reads as 0, and 0 lies within 0 to 255, so the result is 0 and not the
  // default 7.
  EXPECT_EQ(ini.GetIntIn("Text", 7, 0, 255), 0);
  EXPECT_EQ(ini.GetIntIn("Missing", 7, 0, 255), 7);
  // NaN compares false with both limits, so a check that only looks for values below or above the
  // range would let it through.
  EXPECT_EQ(InRangeOr(std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0, 0.5), 0.5);
  EXPECT_EQ(InRangeOr(-0.25, 0.0, 1.0, 0.5), 0.5);
}

TEST_F(ProfileFileTest, LongValuesReadBackCutTo127Characters) {
  const std::string value(200, 'v');
  ASSERT_TRUE(ini.WriteString("Long", value));
  EXPECT_EQ(ini.GetString("Long", ""), value.substr(0, 127));
  const std::string longDefault(300, 'd');
  // The cut applies to the default as well: 300 characters come back as 127.
  EXPECT_EQ(ini.GetString("Missing", longDefault), longDefault.substr(0, 127));
}

TEST_F(ProfileFileTest, UnwritableFileReportsFailure) {
  // The folder does not exist, so writes return false while reads still give the default.
  const CProfileFile nowhere("Scope", dir.File("no-such-folder/Scope.ini"));
  EXPECT_FALSE(nowhere.WriteBool("On", true));
  EXPECT_FALSE(nowhere.WriteInt("N", 1));
  EXPECT_TRUE(nowhere.GetBool("On", true));
}

TEST_F(ProfileFileTest, CarriesSectionAndPath) {
  EXPECT_EQ(ini.Section(), "Scope");
  EXPECT_EQ(ini.IniPath(), dir.File("Scope.ini"));
}

}  // namespace
