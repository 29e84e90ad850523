// Tests of the register panel's field rules and of the string tables.
#include "dru/panel_fields.h"

#include <gtest/gtest.h>

#include "dru/dru_strings.h"

namespace dru {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A token that had to be cut must keep at least two characters, otherwise parsing stops and later
// tokens are lost too: "1g2,34" never reaches 34. A short token that needed no cut, such as "5",
// is fine. Only empty text gives no list at all; ",,," gives an empty one.
TEST(ParseHexList, Cases) {
  struct Case {
    const char *text;
    std::optional<Bytes> bytes;
  };
  const Case cases[] = {
      {"12,34,56", Bytes{0x12, 0x34, 0x56}},
      {"1 2\t3", Bytes{1, 2, 3}},
      {"123", Bytes{0x23}},               // a three-digit token keeps its low byte
      {"0123456789ABCDEF", Bytes{0xEF}},  // as long a number as it likes
      {"12g4,56", Bytes{0x12, 0x56}},     // cut at its first non-hex character
      {"g12,56", Bytes{}},                // nothing left of the token: parsing stops
      {"1g2,34", Bytes{}},                // one character left: parsing stops
      {"0x12", Bytes{}},                  // "0" is left of it: stops
      {"5,a", Bytes{5, 0x0A}},            // short tokens are read as they are
      {",,,", Bytes{}},
      {"12\r\n#34\r\n;56\r\n78", Bytes{0x12, 0x78}},  // comment lines dropped
      {"12\r\n34", Bytes{0x12, 0x34}},
      {"", std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(ParseHexList(c.text), c.bytes) << c.text;
}

TEST(PanelFields, HexTextValueAndCounts) {
  // Empty text passes as hex, so a caller that needs a value has to test for emptiness itself. The
  // second argument allows commas but still no blanks.
  EXPECT_TRUE(IsHexText(""));
  EXPECT_TRUE(IsHexText("09afAF"));
  EXPECT_FALSE(IsHexText("12,34"));
  EXPECT_TRUE(IsHexText("12,34", true));
  EXPECT_FALSE(IsHexText("12 34", true));
  EXPECT_FALSE(IsHexText("0x12"));

  EXPECT_EQ(HexValue("3C"), 0x3Cu);
  EXPECT_EQ(HexValue("FFFFFFFF"), 0xFFFFFFFFu);
  // One more than FFFFFFFF is refused and not cut down to 32 bits. The minus sign is refused as
  // well, though the C library's own unsigned parsers would accept it.
  EXPECT_EQ(HexValue("100000000"), std::nullopt);
  EXPECT_EQ(HexValue(""), std::nullopt);
  EXPECT_EQ(HexValue("-1"), std::nullopt);

  // Zero and negative counts are returned as numbers, which lets the panel tell "not positive"
  // from "not a number". Trailing letters and values beyond the int range give no result.
  EXPECT_EQ(ParseReadCount("4"), 4);
  EXPECT_EQ(ParseReadCount("+4"), 4);
  EXPECT_EQ(ParseReadCount("-3"), -3);
  EXPECT_EQ(ParseReadCount("0"), 0);
  EXPECT_EQ(ParseReadCount(""), std::nullopt);
  EXPECT_EQ(ParseReadCount("abc"), std::nullopt);
  EXPECT_EQ(ParseReadCount("12abc"), std::nullopt);
  EXPECT_EQ(ParseReadCount("99999999999"), std::nullopt);

  EXPECT_EQ(TrimBlanks(" \t3C\r\n"), "3C");
  EXPECT_EQ(FormatBytes(Bytes{0x0A, 0xFF, 0x00}), "0A,FF,00");
  EXPECT_EQ(FormatBytes(Bytes{}), "");
}

// An unknown id gives an empty string and no error, as 10021 shows, so the loops over both id
// ranges would notice an entry missing from either table.
TEST(Strings, BothTablesHoldEveryIdAndTheLocalePicksOne) {
  for (unsigned id = 10000; id <= 10020; ++id) {
    EXPECT_FALSE(String(id, Language::English).empty()) << id;
    EXPECT_FALSE(String(id, Language::Japanese).empty()) << id;
  }
  for (unsigned id = 12000; id <= 12012; ++id) {
    EXPECT_FALSE(String(id, Language::English).empty()) << id;
    EXPECT_FALSE(String(id, Language::Japanese).empty()) << id;
  }
  EXPECT_EQ(String(10021, Language::English), "");
  EXPECT_EQ(String(kMsgSending, Language::English), "Applying setting file into camera register.");
  EXPECT_EQ(String(kMsgReadSettingFailed, Language::English),
            "Read setting from SPI-ROM failed.\nComfirm connection between board and PC.");
  // Differing texts show that the Japanese lookup does not just fall back to English.
  EXPECT_NE(String(kMsgSending, Language::Japanese), String(kMsgSending, Language::English));

  // Only the language part counts, in any case: "ja" must be the whole name or be followed by "_"
  // or "-". So "jam" and "en_JP" stay English.
  for (const char *locale : {"ja", "ja_JP", "ja_JP.UTF-8", "JA_jp", "ja-JP"})
    EXPECT_EQ(LanguageForLocale(locale), Language::Japanese) << locale;
  for (const char *locale : {"", "C", "POSIX", "en_US.UTF-8", "de_DE", "jam", "en_JP"})
    EXPECT_EQ(LanguageForLocale(locale), Language::English) << locale;

  // Without a language argument String uses the one set last. That setting is shared by the whole
  // program, so the test ends by putting English back.
  SetLanguage(Language::Japanese);
  EXPECT_EQ(String(kMsgBoardNotFound), String(kMsgBoardNotFound, Language::Japanese));
  SetLanguage(Language::English);
  EXPECT_EQ(String(kMsgBoardNotFound), "Not Found DRU-03, Connect DRU-03 or PowerUp DRU-03");
}

}  // namespace
}  // namespace dru
