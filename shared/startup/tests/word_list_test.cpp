// Compiled startup file form: the words lines become, and the walk that sends them.
#include "startup/word_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::uint16_t>;

// One row of the table; a row that stops after `words` uses byte addresses and the register tool's
// dialect. `name` becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
struct WordCase {
  const char *name;
  std::string text;
  Words words;
  bool wordAddress = false;
  const startup::WordListDialect *dialect = &startup::kRegisterToolWords;
};

class WordListLines : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordListLines, BecomeTheirRecords) {
  const WordCase &c = GetParam();
  // The result is an optional, so a row with `{}` expects an empty list, which is not the same as
  // a refused text (`nullopt`).
  EXPECT_EQ(startup::ParseWordList(c.text, c.wordAddress, *c.dialect), c.words);
}

// A record's first word has the top bit set and its length, itself included, in the low byte: "30
// 0A 1B" is three bytes and the header, 0x8004. A wait is 0x8102 and then the milliseconds, read
// as decimal and capped at 0x7FFF.
const WordCase kWordCases[] = {
    {"WriteRecord", "30 0A 1B", {0x8004, 0x30, 0x0A, 0x1B}},
    {"WordAddressGivesTwoWords", "0300 05", {0x8004, 0x03, 0x00, 0x05}, true},
    {"DataKeepsTheLowByte", "30 1FF", {0x8003, 0x30, 0xFF}},
    {"OneRecordPerLine", "30 01\r\n31 02", {0x8003, 0x30, 0x01, 0x8003, 0x31, 0x02}},
    {"HashLinesAreSkipped", "# camera\r\n\r\n30 01", {0x8003, 0x30, 0x01}},
    {"WaitIsDecimal", "wt 100", {0x8102, 100}},
    {"WaitIsCapped", "wt 99999", {0x8102, 0x7FFF}},
    {"WaitEndsTheLineAfterItsValues",
     "30 01 wt 10 31\r\n32 02",
     {0x8003, 0x30, 0x01, 0x8102, 10, 0x8003, 0x32, 0x02}},
    {"NoneEndsTheLine", "30 01 none 31", {0x8003, 0x30, 0x01}},
    {"LongTokensAreCut", "30;x 01", {0x8003, 0x30, 0x01}},
    {"AShortCutEndsTheLine", "30 1;x 02", {0x8002, 0x30}},
    {"LettersStayInTheRegisterTool", "0x10 01", {0x8003, 0x10, 0x01}},
    {"TheModuleToolCutsAtTheFirstNonHex", "0x10 01", {}, false, &startup::kModuleToolWords},
    {"TheModuleToolSkipsSemicolonLines",
     "; camera\r\n30 01",
     {0x8003, 0x30, 0x01},
     false,
     &startup::kModuleToolWords},
    {"LoneCrSeparatesTokens", "30\r01\r02", {0x8004, 0x30, 0x01, 0x02}},
    {"LfEndsTheLine", "# camera\n30 01\nwt 10\n31 02", {0x8003, 0x30, 0x01, 0x8102, 10, 0x8003, 0x31, 0x02}},
};

INSTANTIATE_TEST_SUITE_P(Table, WordListLines, ::testing::ValuesIn(kWordCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WordList, ALineTooLongForOneRecordIsRefused) {
  std::string line = "00";
  // This makes 254 numbers, the first "00" and 253 more. With the header that is 255 words, the
  // most the low byte can hold, hence 0x80FF.
  for (int i = 1; i < 254; ++i) line += " 01";
  EXPECT_EQ(startup::ParseWordList(line, false, startup::kRegisterToolWords)->front(), 0x80FF);
  EXPECT_EQ(startup::ParseWordList(line + " 01", false, startup::kRegisterToolWords), std::nullopt);
  // The same line is one too long with word addresses, because its first number then takes two
  // words.
  EXPECT_EQ(startup::ParseWordList(line, true, startup::kRegisterToolWords), std::nullopt);
}

// Writes and waits go into one list, so their order is checked too.
struct Walk {
  std::vector<std::string> events;
  int failWrite = 0;
  bool Run(const Words &words) {
    int writes = 0;
    return startup::RunWordList(
        words,
        [&](std::span<const std::uint8_t> bytes) {
          std::string event = "write";
          // The bytes appear in decimal: 0x30 shows as 48.
          for (const auto b : bytes) event += " " + std::to_string(b);
          events.push_back(event);
          // The event is recorded before the refusal, so a failed write still shows in `events`. A
          // `failWrite` of 0 never matches.
          return ++writes != failWrite;
        },
        [&](std::chrono::milliseconds d) {
          events.push_back("wait " + std::to_string(d.count()));
          return true;
        });
  }
};

TEST(WordList, WalksWritesAndWaitsInOrder) {
  Walk walk;
  const auto words = startup::ParseWordList("0300 05\r\nwt 20\r\n0301 06", true, startup::kRegisterToolWords);
  ASSERT_TRUE(words);
  EXPECT_TRUE(walk.Run(*words));
  EXPECT_EQ(walk.events, (std::vector<std::string>{"write 3 0 5", "wait 20", "write 3 1 6"}));
}

TEST(WordList, SkipsWhatIsNoRecordAndSendsNoCutRecord) {
  Walk walk;
  // The first four words have no top bit, no length, an unknown kind, or a wait without its time.
  // Each is passed over, and the record after them is still sent.
  EXPECT_TRUE(walk.Run({0x0001, 0x8000, 0x8200, 0x8101, 0x8002, 0x30}));
  EXPECT_EQ(walk.events, (std::vector<std::string>{"write 48"}));

  Walk cut;
  // 0x8004 announces three bytes but two follow. None of them is sent and the walk fails, though
  // the whole record before it has gone out.
  EXPECT_FALSE(cut.Run({0x8002, 0x30, 0x8004, 0x31, 0x01}));
  EXPECT_EQ(cut.events, (std::vector<std::string>{"write 48"}));
}

TEST(WordList, AFailedWriteEndsTheWalk) {
  Walk walk;
  walk.failWrite = 1;
  // Neither the wait nor the second write may appear after the failure.
  EXPECT_FALSE(walk.Run({0x8002, 0x30, 0x8102, 10, 0x8002, 0x31}));
  EXPECT_EQ(walk.events, (std::vector<std::string>{"write 48"}));
}

}  // namespace
