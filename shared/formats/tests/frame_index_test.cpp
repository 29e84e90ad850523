// FrameIndexFile: the names of a run, the list it writes and the reading of untrusted lists.
#include "formats/frame_index.h"

#include <gtest/gtest.h>

#include "test_support.h"

using formats::FormatErrc;

namespace {

// Checks how FrameIndexFile derives the names of a run from the chosen name, writes the list of
// frame files and reads such lists back. Writing goes through Create, AppendLine and Close, and
// the result is compared with a golden file before Read parses it again. The parsing tests feed
// text straight to ParseLines through a byte view that does not own its text, so the text must
// outlive the call.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

TEST(FrameIndexFile, NamesOfARunComeFromTheChosenName) {
  struct Case {
    std::string_view chosen, base;
  };
  const Case cases[] = {
      {"run", "run"},
      {"run.frm", "run"},
      {"run.frmt", "run"},
      {"/data/run.frm", "/data/run"},
      {"/a.frm/b.frm", "/a"},  // the first ".frm" counts
      {"C:\\a.frm\\b.frm", "C:\\a"},
      {"x.frmt.frm", "x"},  // ".frmt" is looked for first
      {"take.avi", "take.avi"},
  };
  for (const auto &c : cases) EXPECT_EQ(FrameIndexFile::BaseOf(c.chosen), c.base) << c.chosen;

  const FrameIndexFile run("/data/run.frm");
  EXPECT_EQ(run.IndexName(), "/data/run.frmt");
  EXPECT_EQ(run.DataName(1), "/data/run0001.frm");
  EXPECT_EQ(run.DataName(2), "/data/run0002.frm");
  // The number is padded to four digits but not cut to four, so 10000 simply makes the name
  // longer.
  EXPECT_EQ(run.DataName(10000), "/data/run10000.frm");
}

TEST(FrameIndexFile, WritesOneCrLfLinePerFrameFile) {
  formats_test::ScratchDir dir;
  FrameIndexFile run(dir.File("run.frm"));
  ASSERT_TRUE(run.Create());
  ASSERT_TRUE(run.AppendLine("run0001.frm"));
  ASSERT_TRUE(run.AppendLine("run0002.frm"));
  // A line end inside a name would add a second entry to the list. The refusal leaves the run
  // usable: Close succeeds and the file holds just the two good names.
  EXPECT_EQ(run.AppendLine("evil\r\nrun9999.frm").code(), FormatErrc::kBadField);
  // The explicit length of 5 is needed because a view built from the bare literal would stop at
  // the NUL.
  EXPECT_EQ(run.AppendLine(std::string_view("nul\0x", 5)).code(), FormatErrc::kBadField);
  ASSERT_TRUE(run.Close());
  EXPECT_EQ(formats_test::FileBytes(dir.File("run.frmt")), formats_test::Golden("run.frmt"));

  auto lines = FrameIndexFile::Read(dir.File("run.frmt"));
  ASSERT_TRUE(lines) << lines.message();
  EXPECT_EQ(*lines, (std::vector<std::string>{"run0001.frm", "run0002.frm"}));
}

TEST(FrameIndexFile, ParsesAnyLineEndAndSkipsEmptyLines) {
  struct Case {
    std::string_view text;
    std::vector<std::string> lines;
  };
  // Since empty lines are dropped, a CR LF pair gives the same names whether it is taken as one
  // line end or two.
  const Case cases[] = {
      {"a.frm\r\nb.frm\r\n", {"a.frm", "b.frm"}},
      {"a.frm\nb.frm", {"a.frm", "b.frm"}},
      {"a.frm\rb.frm\r", {"a.frm", "b.frm"}},
      {"\r\n\r\na.frm\r\n\n\n", {"a.frm"}},
      {"", {}},
      {"name with spaces.frm", {"name with spaces.frm"}},
  };
  for (const auto &c : cases) {
    auto lines = FrameIndexFile::ParseLines(Bytes(c.text));
    ASSERT_TRUE(lines) << c.text;
    EXPECT_EQ(*lines, c.lines) << c.text;
  }
}

TEST(FrameIndexFile, RefusesListsThatAreNoTextOrTooLong) {
  EXPECT_EQ(FrameIndexFile::ParseLines(Bytes(std::string_view("a.frm\0b.frm", 11))).code(),
            FormatErrc::kBadField);
  EXPECT_EQ(FrameIndexFile::ParseLines(Bytes("a\nb\nc\n"), 2).code(), FormatErrc::kTooLarge);
  // Empty lines do not count towards the limit, so two names followed by blank lines still fit a
  // limit of 2.
  EXPECT_TRUE(FrameIndexFile::ParseLines(Bytes("a\nb\n\n\n"), 2));

  formats_test::ScratchDir dir;
  // These 12295 bytes hold no line end and so form one line; the limit of 3 lines is not what is
  // exceeded, the length is.
  formats_test::PutFile(dir.File("big.frmt"), std::vector<std::uint8_t>(3 * 4098 + 1, 'x'));
  EXPECT_EQ(FrameIndexFile::Read(dir.File("big.frmt"), 3).code(), FormatErrc::kTooLarge);
  EXPECT_EQ(FrameIndexFile::Read(dir.File("missing.frmt")).code(), FormatErrc::kIo);
}

}  // namespace
