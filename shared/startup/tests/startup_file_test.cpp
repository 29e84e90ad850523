// Camera startup file interpreter: the writes and waits that lines produce, and malformed lines.
#include "startup/startup_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using startup::RunStatus;
using namespace std::string_literals;

// Records what a run asks of the board, as readable lines: "write 36 30: 0A 1B", "wait 16".
struct Recorder {
  std::vector<std::string> events;
  int failWrite = 0;   // the 1-based write that fails, 0 for none
  int stopBefore = 0;  // the 1-based line before which a stop is requested, 0 for none
  bool interruptWaits = false;
  // Counts the writes asked for, a failing one included, whereas Run counts only those that
  // succeeded.
  int writes = 0;
  int linesAsked = 0;

  // The callbacks hold a pointer to this recorder, so it has to stay in place while they are in
  // use. lineDone is left unset, which Run allows.
  startup::Callbacks Callbacks() {
    startup::Callbacks cb;
    cb.write = [this](const startup::RegisterWrite &w) {
      char head[32];
      // Word addresses print with four digits and byte addresses with two, so the event text also
      // shows which width was in force.
      std::snprintf(head, sizeof head, w.wordAddress ? "write %02X %04X:" : "write %02X %02X:", w.slave,
                    w.address);
      std::string event = head;
      for (const auto byte : w.data) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", byte);
        event += hex;
      }
      events.push_back(event);
      // The event is stored before the answer, so a failing write still shows in events. The count
      // is at least 1 here, so a failWrite of 0 never matches.
      return ++writes != failWrite;
    };
    cb.wait = [this](std::chrono::milliseconds d) {
      events.push_back("wait " + std::to_string(d.count()));
      // False tells Run that the wait was cut short, which ends the run as Stopped.
      return !interruptWaits;
    };
    // Run asks this once before each line, so the count equals the number of the line about to
    // start.
    cb.stopRequested = [this] { return ++linesAsked == stopBefore; };
    return cb;
  }
};

std::string Repeated(const std::string &piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The other fields keep their defaults, so each run starts with numbers read as hexadecimal and no
// keyword pending.
startup::State StateWith(std::uint8_t slave, bool wordAddress = false) {
  startup::State state;
  state.slave = slave;
  state.wordAddress = wordAddress;
  return state;
}

struct LineCase {
  const char *name;
  std::string text;
  std::vector<std::string> events;
  // The width the run starts with; WORD and BYTE in the text can still change it.
  bool wordAddress = false;
};

class StartupLines : public ::testing::TestWithParam<LineCase> {};

// Waits and writes share one list, so comparing it checks their order as well as their values.
TEST_P(StartupLines, ProduceTheirWritesAndWaits) {
  const LineCase &c = GetParam();
  Recorder rec;
  const auto result =
      startup::Run(c.text, startup::kRegisterToolFormat, StateWith(0x10, c.wordAddress), rec.Callbacks());
  EXPECT_EQ(result.status, RunStatus::Completed) << "line " << result.line << ": " << result.lineText;
  EXPECT_EQ(rec.events, c.events);
  // No write fails in these cases, so both counts must agree.
  EXPECT_EQ(result.writes, rec.writes);
}

// Runs start at slave 10 with byte addresses unless the last field says otherwise. Events show
// slaves, addresses and data in hexadecimal but waits in decimal milliseconds, so "WT 64" gives
// "wait 100". After "UNIT 10", "SLAVE 54" gives slave 36 and "48 1" writes 01 to 30. LongestLine
// has 5 + 250 = 255 characters, exactly the limit; the line end is not counted.
const LineCase kLineCases[] = {
    {"DataLine", "30 0A 1B", {"write 10 30: 0A 1B"}},
    {"WaitIsHexByDefault", "WT 64", {"wait 100"}},
    {"WaitAfterTwoBlanks", "WT  10", {"wait 16"}},
    {"LowerCaseWait", "wt 10", {"wait 16"}},
    {"KeywordsMatchByTheirFirstLetters", "WTIME 10\r\nUNITS 10\r\nwt1 10", {"wait 16", "wait 10"}},
    {"UnitOnOneLineWaitOnTheNext", "UNIT 10\r\nWT 100", {"wait 100"}},
    {"TheLongestWaitOfTheCompiledForm", "WT 7FFF\r\nUNIT 10\r\nWT 32767", {"wait 32767", "wait 32767"}},
    // The text form has no such limit: a long wait runs, and the send stops in it when asked.
    {"FortySeconds", "30 01\r\nWT 9C40\r\n31 02", {"write 10 30: 01", "wait 40000", "write 10 31: 02"}},
    {"LongWaitInDecimal", "UNIT 10\r\nWT 32768", {"wait 32768"}},
    {"LongWaitOnALaterLine", "WT\r\n8000 ; remark", {"wait 32768"}},
    {"WaitOf49Days", "WT FFFFFFFF", {"wait 4294967295"}},
    {"AnyRadixButSixteenIsDecimal",
     "UNIT 8\r\n10 255\r\nUNIT 16\r\n10 FF",
     {"write 10 0A: FF", "write 10 10: FF"}},
    {"SlaveThenData", "SLAVE 36\r\n30 01\r\n31 02", {"write 36 30: 01", "write 36 31: 02"}},
    {"SlaveInDecimal", "UNIT 10\r\nSLAVE 54\r\n48 1", {"write 36 30: 01"}},
    {"CommentsAndEmptyLinesSendNothing", "# remark\r\n; remark\r\n\r\n  # indented remark\r\n", {}},
    {"SemicolonEndsTheLine", "30 01;remark 99 98", {"write 10 30: 01"}},
    {"HashEndsTheLine", "30 01 # 99", {"write 10 30: 01"}},
    {"CommentRightAfterAToken", "30 01#99", {"write 10 30: 01"}},
    {"LastLineWithoutCrLf", "30 01\r\n31 02", {"write 10 30: 01", "write 10 31: 02"}},
    {"FinalCrLfAddsNoLine", "31 02\r\n", {"write 10 31: 02"}},
    {"AddressAlone", "30", {"write 10 30:"}},
    {"SeparatorRuns", ",,30,\t,0A\t\t1B,,", {"write 10 30: 0A 1B"}},
    {"HexPrefix", "0x30 0X0a", {"write 10 30: 0A"}},
    {"DataKeepsTheLowByte", "30 1FF 100", {"write 10 30: FF 00"}},
    {"WordAddressesFromTheCheckBox", "0300 05", {"write 10 0300: 05"}, true},
    {"WordAndByteKeywords", "WORD\r\n0300 05\r\nBYTE\r\n30 05", {"write 10 0300: 05", "write 10 30: 05"}},
    {"WidthChangeMidLineCountsForTheLine", "0300 05 WORD", {"write 10 0300: 05"}},
    {"WaitValueOnALaterLine", "WT\r\n# remark\r\n\r\n10\r\n30 01", {"wait 16", "write 10 30: 01"}},
    {"WaitsRunBeforeTheLinesWrite", "30 01 WT 10 02", {"wait 16", "write 10 30: 01 02"}},
    {"PendingValuesGoToUnitThenWaitThenSlave",
     "SLAVE WT UNIT 10 20 30\r\n05 06",
     {"wait 20", "write 1E 05: 06"}},
    {"WaitBeforeSlave", "SLAVE WT 40 50\r\n01 02", {"wait 64", "write 50 01: 02"}},
    {"UnfinishedKeywordAtTheEnd", "30 01\r\nSLAVE", {"write 10 30: 01"}},
    {"TwentyNumbers",
     "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13",
     {"write 10 00: 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13"}},
    {"LongestLine", "30 01" + std::string(250, ' '), {"write 10 30: 01"}},
    {"HighestSlave", "SLAVE 7F\r\n30 01", {"write 7F 30: 01"}},
    {"CommentLinesOfAnyLength",
     "#" + std::string(255, 'x') + "\r\n;" + std::string(4000, '9') + "\r\n30 01",
     {"write 10 30: 01"}},
    {"BytesAboveAsciiInAComment", "30 01 ; \x83\x4a\x83\x81\x83\x89", {"write 10 30: 01"}},
    // Files written on Linux end their lines in LF alone; both ends may mix in one file.
    {"LfLineEnds", "# camera\nSLAVE 36\n30 01\n31 02\n", {"write 36 30: 01", "write 36 31: 02"}},
    {"LfLastLineWithoutEnd", "# camera\n30 01\n31 02", {"write 10 30: 01", "write 10 31: 02"}},
    {"MixedLineEnds", "# camera\r\n30 01\n; remark\n31 02\r\n", {"write 10 30: 01", "write 10 31: 02"}},
    {"LfValueOnALaterLine", "WT\n\n10\n30 01", {"wait 16", "write 10 30: 01"}},
    {"LongestLineBeforeLf",
     "30 01" + std::string(250, ' ') + "\n31 02",
     {"write 10 30: 01", "write 10 31: 02"}},
};

// The case name becomes part of the test name, which GoogleTest limits to letters, digits and
// underscores and requires to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Table, StartupLines, ::testing::ValuesIn(kLineCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct BadCase {
  const char *name;
  std::string text;
  RunStatus status;
  // Counted from 1, with comment and blank lines included.
  int line;
  std::vector<std::string> events;  // what ran before the bad line
  std::string token = {};
};

class MalformedLines : public ::testing::TestWithParam<BadCase> {};

// The events show that earlier lines ran and that the bad line did nothing, not even the part
// before its bad token.
TEST_P(MalformedLines, StopTheRunAtTheirLineWithoutRunningIt) {
  const BadCase &c = GetParam();
  Recorder rec;
  const auto result = startup::Run(c.text, startup::kRegisterToolFormat, StateWith(0x10), rec.Callbacks());
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.line, c.line);
  EXPECT_EQ(result.token, c.token);
  EXPECT_EQ(rec.events, c.events);
}

// "WT 10 ZZ" has gathered its wait by the time ZZ fails, yet no wait is recorded. A final CR
// without LF stays in the token, hence "01\r". The s suffix keeps the NUL byte, at which a plain
// literal would end. In decimal, 128 is the first slave above 7 bits. 5 + 251 = 256 characters is
// one over the limit, and that fault concerns the whole line, so its token is empty.
const BadCase kBadCases[] = {
    {"LoneCrIsNoLineEnd", "30 01\r", RunStatus::BadToken, 1, {}, "01\r"},
    {"NotHex", "30 0G", RunStatus::BadToken, 1, {}, "0G"},
    {"HexInDecimal", "UNIT 10\r\n30 0A", RunStatus::BadToken, 2, {}, "0A"},
    {"HexPrefixInDecimal", "UNIT 10\r\n0x30 1", RunStatus::BadToken, 2, {}, "0x30"},
    {"RadixIsAlwaysDecimal", "UNIT 0x10", RunStatus::BadToken, 1, {}, "0x10"},
    {"PrefixWithoutDigits", "30 0x", RunStatus::BadToken, 1, {}, "0x"},
    {"KeywordsAreCaseSensitive", "Wt 10", RunStatus::BadToken, 1, {}, "Wt"},
    {"SignedNumber", "30 -1", RunStatus::BadToken, 1, {}, "-1"},
    {"AboveThirtyTwoBits", "30 100000000", RunStatus::BadToken, 1, {}, "100000000"},
    {"NulByte", "30\0 01"s, RunStatus::BadToken, 1, {}, "30\0"s},
    {"SlashIsNoCommentHere", "// remark", RunStatus::BadToken, 1, {}, "//"},
    {"BadTokenAfterAWaitWaitsNot", "WT 10 ZZ", RunStatus::BadToken, 1, {}, "ZZ"},
    {"LinesBeforeItStillRan",
     "30 01\r\n# remark\r\n31 ZZ\r\n32 03",
     RunStatus::BadToken,
     3,
     {"write 10 30: 01"},
     "ZZ"},
    {"TwentyOneNumbers",
     "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14",
     RunStatus::TooManyNumbers,
     1,
     {},
     "14"},
    {"LineOf256Characters", "30 01" + std::string(251, ' '), RunStatus::LineTooLong, 1, {}},
    {"SlaveOf0x80", "SLAVE 80\r\n30 01", RunStatus::BadSlave, 1, {}, "80"},
    {"SlaveInDecimalTooHigh", "UNIT 10\r\nSLAVE 128", RunStatus::BadSlave, 2, {}, "128"},
};

INSTANTIATE_TEST_SUITE_P(Table, MalformedLines, ::testing::ValuesIn(kBadCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Compares whole sentences, as they are shown to the user: the radix named must be the one the
// token was read in, and the limits must come from the format.
TEST(StartupRun, SaysWhyALineEndedTheRun) {
  const struct {
    std::string text;
    const startup::Format &format;
    std::string reason;
  } cases[] = {
      {"30 0G", startup::kRegisterToolFormat, "\"0G\" is neither a keyword nor a hexadecimal number."},
      {"UNIT 10\r\n30 0A", startup::kRegisterToolFormat, "\"0A\" is neither a keyword nor a decimal number."},
      {"UNIT 0x10", startup::kRegisterToolFormat, "\"0x10\" is neither a keyword nor a decimal number."},
      {"SLAVE 80", startup::kRegisterToolFormat, "SLAVE 80 is not a 7-bit I2C address."},
      {std::string(256, '1'), startup::kRegisterToolFormat, "The line is longer than 255 characters."},
      {std::string(2560, '1'), startup::kModuleToolFormat, "The line is longer than 2559 characters."},
      {"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14", startup::kRegisterToolFormat,
       "The line holds more than 20 numbers (the register address and 19 data bytes)."},
      // Lines ended by CR alone run together.
      {"30 01\r31 02", startup::kRegisterToolFormat,
       "\"01 31\" is neither a keyword nor a hexadecimal number. A CR without an LF after it does not end a "
       "line."},
      {Repeated("30 01\r", 3000), startup::kModuleToolFormat,
       "The line is longer than 2559 characters. A CR without an LF after it does not end a line."},
      {"30 " + std::string(100, 'Z'), startup::kRegisterToolFormat,
       "\"" + std::string(40, 'Z') + "...\" is neither a keyword nor a hexadecimal number."},
      {"30 01", startup::kRegisterToolFormat, "The register write failed."},
      {"30 01", startup::kRegisterToolFormat, ""},  // completed
  };
  // A fresh recorder for each case restarts its count of writes.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Recorder rec;
    // Picks out the last row but one, whose write is made to fail. The last row has the same text
    // and completes, so rows added to the table belong above these two.
    rec.failWrite = i + 2 == std::size(cases) ? 1 : 0;
    const auto result = startup::Run(cases[i].text, cases[i].format, StateWith(0x10), rec.Callbacks());
    // Some texts run to thousands of characters, so only their start goes into the failure
    // message.
    EXPECT_EQ(result.reason, cases[i].reason) << cases[i].text.substr(0, 40);
  }
  Recorder rec;
  // A requested stop is no fault of the file, so it leaves the reason empty.
  rec.stopBefore = 1;
  EXPECT_EQ(startup::Run("30 01", startup::kRegisterToolFormat, StateWith(0x10), rec.Callbacks()).reason, "");
}

TEST(StartupRun, ReportsTheFailedLineAsItStands) {
  Recorder rec;
  const auto result = startup::Run("# setup\r\n\r\n30 01 ; first\r\n31 ZZ ; second\r\n",
                                   startup::kRegisterToolFormat, StateWith(0x10), rec.Callbacks());
  // The comment and the blank line count, so the number matches what an editor shows.
  EXPECT_EQ(result.line, 4);
  // The remark after the semicolon is kept, the CR and LF are not.
  EXPECT_EQ(result.lineText, "31 ZZ ; second");
  EXPECT_EQ(result.writes, 1);
}

// 300 characters against a limit of 255: the run fails, and the result carries only the first 255.
TEST(StartupRun, ATooLongLineIsReportedCutToTheLimit) {
  Recorder rec;
  const auto result =
      startup::Run(std::string(300, '1'), startup::kRegisterToolFormat, StateWith(0x10), rec.Callbacks());
  EXPECT_EQ(result.status, RunStatus::LineTooLong);
  EXPECT_EQ(result.lineText, std::string(255, '1'));
}

TEST(StartupRun, AFailedWriteEndsTheRun) {
  Recorder rec;
  rec.failWrite = 2;
  const auto result =
      startup::Run("30 01\r\n31 02\r\n32 03", startup::kRegisterToolFormat, StateWith(0x10), rec.Callbacks());
  EXPECT_EQ(result.status, RunStatus::WriteFailed);
  EXPECT_EQ(result.line, 2);
  EXPECT_EQ(result.writes, 1);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"write 10 30: 01", "write 10 31: 02"}));
}

TEST(StartupRun, StopsBetweenLines) {
  Recorder rec;
  rec.stopBefore = 2;
  const auto result =
      startup::Run("30 01\r\n31 02\r\n32 03", startup::kRegisterToolFormat, StateWith(0x10), rec.Callbacks());
  EXPECT_EQ(result.status, RunStatus::Stopped);
  EXPECT_EQ(result.line, 2);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"write 10 30: 01"}));
}

// In "WT 10 30 01" the 10 goes to the wait, 30 is the address and 01 the data. The wait runs first
// and is cut short, so neither this write nor the next line follows.
TEST(StartupRun, AnInterruptedWaitStopsBeforeTheLinesWrite) {
  Recorder rec;
  rec.interruptWaits = true;
  const auto result =
      startup::Run("WT 10 30 01\r\n31 02", startup::kRegisterToolFormat, StateWith(0x10), rec.Callbacks());
  EXPECT_EQ(result.status, RunStatus::Stopped);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"wait 16"}));
}

TEST(StartupRun, TellsEachLineDone) {
  Recorder rec;
  // The copied callbacks still report to rec; lineDone is added here because the recorder does not
  // set it.
  auto cb = rec.Callbacks();
  std::vector<std::pair<int, int>> done;
  cb.lineDone = [&](int line, int count) { done.emplace_back(line, count); };
  startup::Run("# a\r\n30 01\r\n", startup::kRegisterToolFormat, StateWith(0x10), cb);
  // The comment line is reported as done too, and the final line end does not add a third line.
  EXPECT_EQ(done, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
}

TEST(StartupFormats, ModuleToolTakesLongerLinesMoreValuesAndSlashComments) {
  // 00 is the address and 199 data values follow, which makes the 200 numbers this format allows
  // in 2 + 199 * 3 = 599 characters.
  std::string values = "00";
  for (int i = 1; i < 200; ++i) values += " FF";
  // Blanks pad the line to exactly 2559 characters, so both limits are met at once. The first line
  // is skipped because this format lets a slash start a comment.
  const std::string text = "/ remark\r\n" + values + std::string(2559 - values.size(), ' ');
  Recorder rec;
  auto result = startup::Run(text, startup::kModuleToolFormat, StateWith(0x10), rec.Callbacks());
  EXPECT_EQ(result.status, RunStatus::Completed);
  ASSERT_EQ(rec.events.size(), 1u);
  // Each data byte is printed as a blank and two digits, so the event has 12 + 597 = 609
  // characters.
  EXPECT_EQ(rec.events[0].size(), std::string("write 10 00:").size() + 199 * 3);

  // The 201st number is one too many.
  result = startup::Run(values + " FF", startup::kModuleToolFormat, StateWith(0x10), rec.Callbacks());
  EXPECT_EQ(result.status, RunStatus::TooManyNumbers);
  // Length is tested before tokens are looked for, so a line of blanks alone can be too long.
  result = startup::Run(std::string(2560, ' '), startup::kModuleToolFormat, StateWith(0x10), rec.Callbacks());
  EXPECT_EQ(result.status, RunStatus::LineTooLong);
  // Still the one event from the first run: neither refused line reached the recorder.
  EXPECT_EQ(rec.events.size(), 1u);
  // A comment line is skipped before its length is tested, so 3001 characters do no harm.
  result = startup::Run("/" + std::string(3000, 'x'), startup::kModuleToolFormat, StateWith(0x10),
                        rec.Callbacks());
  EXPECT_EQ(result.status, RunStatus::Completed);
}

TEST(StartupNumbers, ReadInTheirRadix) {
  EXPECT_EQ(startup::ParseNumber("ffffFFFF", 16), 0xFFFFFFFFu);
  EXPECT_EQ(startup::ParseNumber("0x00000001", 16), 1u);
  EXPECT_EQ(startup::ParseNumber("4294967295", 10), 0xFFFFFFFFu);
  // One above the largest 32-bit value, which the line before still accepts.
  EXPECT_EQ(startup::ParseNumber("4294967296", 10), std::nullopt);
  EXPECT_EQ(startup::ParseNumber("", 16), std::nullopt);
  EXPECT_EQ(startup::ParseNumber("0x", 16), std::nullopt);
  // The prefix belongs to radix 16 only; in decimal the x is a bad digit.
  EXPECT_EQ(startup::ParseNumber("0x1", 10), std::nullopt);
  // The whole token has to be digits. Blanks are not skipped here, as cutting them off is
  // ParseLine's task.
  EXPECT_EQ(startup::ParseNumber("1 ", 16), std::nullopt);
  // Only the value is limited, not the number of digits, so leading zeros do not overflow.
  EXPECT_EQ(startup::ParseNumber("000000000000000000000012", 16), 0x12u);
}

TEST(StartupLinesCount, FollowsLfAndCrLf) {
  // An empty text has no lines, so Run would complete without a single callback.
  EXPECT_EQ(startup::CountLines(""), 0);
  EXPECT_EQ(startup::CountLines("a"), 1);
  // A line end closes its line and does not open another one, with CR LF as with LF alone.
  EXPECT_EQ(startup::CountLines("a\r\n"), 1);
  EXPECT_EQ(startup::CountLines("a\n"), 1);
  EXPECT_EQ(startup::CountLines("a\r\n\r\nb"), 3);
  EXPECT_EQ(startup::CountLines("a\n\nb"), 3);
  // A CR without LF stays inside its line, so "b\rc" is one line.
  EXPECT_EQ(startup::CountLines("a\nb\rc"), 2);
}

// A keyword alone counts, even when it sends nothing, as with "BYTE" or a "WT" still waiting for
// its number.
TEST(StartupRun, TellsWhetherAnyLineHeldAKeywordOrNumber) {
  const struct {
    std::string text;
    bool recognised;
  } cases[] = {{"# remark\r\n; remark\r\n\r\n", false},
               // Line ends of a third kind leave the file one comment line.
               {"# camera\r30 01\r31 02", false},
               {"# camera\n30 01", true},
               {"BYTE", true},
               {"; remark\nWT", true}};
  for (const auto &c : cases) {
    Recorder rec;
    const auto result = startup::Run(c.text, startup::kRegisterToolFormat, StateWith(0x10), rec.Callbacks());
    // All the cases complete, so the status alone cannot tell a file of comments from one that did
    // something; recognised makes that difference.
    EXPECT_EQ(result.status, RunStatus::Completed) << c.text;
    EXPECT_EQ(result.recognised, c.recognised) << c.text;
  }
}

}  // namespace
