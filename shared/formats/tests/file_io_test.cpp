// OutputFile replaces files only when complete; InputFile and the bounded readers stay in the file.
#include "formats/file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "test_support.h"

using formats::FormatErrc;
using formats::OutputFile;
using formats::WriteMode;
using formats_test::FileBytes;

namespace {

// Drives OutputFile and InputFile against scratch folders and checks both the returned codes and
// what is left on disk. An OutputFile goes through Open, then Write or WriteZeros, then Commit; in
// kReplace mode the target name shows the new bytes after Commit, while in kDirect mode they show
// at once. InputFile and the whole-file readers are tried at the exact end of a 100-byte file and
// just past it.
TEST(FormatsOutputFile, ReplaceShowsTheNewFileOnlyAfterCommit) {
  formats_test::ScratchDir dir;
  const std::vector<std::uint8_t> older(10, 1);
  formats_test::PutFile(dir.File("f"), older);
  OutputFile file;
  ASSERT_TRUE(file.Open(dir.File("f"), WriteMode::kReplace));
  const auto data = formats_test::Counting(100, 0);
  // One Write takes several pieces and joins them in order, here 30 and then 70 bytes; with the
  // 200000 zeros that makes 200100.
  ASSERT_TRUE(file.Write({std::span(data).first(30), std::span(data).subspan(30)}));
  ASSERT_TRUE(file.WriteZeros(200000));
  EXPECT_EQ(file.BytesWritten(), 200100u);
  EXPECT_EQ(FileBytes(dir.File("f")), older);  // not yet
  ASSERT_TRUE(file.Commit());
  const auto now = FileBytes(dir.File("f"));
  ASSERT_EQ(now.size(), 200100u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), now.begin()));
  EXPECT_TRUE(std::all_of(now.begin() + 100, now.end(), [](std::uint8_t b) { return b == 0; }));
  // A single entry means that the bytes written before Commit left no second file beside the
  // target.
  EXPECT_EQ(dir.Entries().size(), 1u);
}

TEST(FormatsOutputFile, AnAbandonedFileLeavesNothingBehind) {
  formats_test::ScratchDir dir;
  {
    OutputFile file;
    ASSERT_TRUE(file.Open(dir.File("gone"), WriteMode::kReplace));
    ASSERT_TRUE(file.Write(formats_test::Counting(10, 0)));
  }  // destroyed without Commit
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(FormatsOutputFile, DirectKeepsWhatWasWrittenAndRefusesAfterAFailure) {
  formats_test::ScratchDir dir;
  OutputFile file;
  ASSERT_TRUE(file.Open(dir.File("run.frm"), WriteMode::kDirect));
  ASSERT_TRUE(file.Write(formats_test::Counting(10, 0)));
  EXPECT_EQ(FileBytes(dir.File("run.frm")).size(), 10u);  // visible while the run goes on
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(file.Write(formats_test::Counting(1, 0)).code(), FormatErrc::kIo);  // closed
}

TEST(FormatsOutputFile, ShortWritesAreFailures) {
  formats_test::ScratchDir dir;
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // The default action of SIGXFSZ ends the process; once it is ignored, the write fails with EFBIG
  // and the test can look at the error.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  // Lowering just the soft limit lets an ordinary process raise it again afterwards.
  limit.rlim_cur = 1000;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  OutputFile file;
  const auto opened = file.Open(dir.File("f"), WriteMode::kReplace);
  const auto wrote = file.Write(formats_test::Counting(5000, 0));  // 1000 bytes go out, then EFBIG
  const auto again = file.Write(formats_test::Counting(1, 0));
  // Results are collected first and checked after the limit is restored, since a failing ASSERT
  // returns at once and would leave the limit on for later tests.
  const auto committed = file.Commit();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  ASSERT_TRUE(opened);
  EXPECT_EQ(wrote.code(), FormatErrc::kIo);
  EXPECT_NE(wrote.message().find("File too large"), std::string::npos) << wrote.message();
  EXPECT_FALSE(again);
  EXPECT_FALSE(committed);
  // The OutputFile is still in scope here, so the clean-up cannot be the work of its destructor.
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(FormatsOutputFile, RefusesFoldersAndMissingFolders) {
  formats_test::ScratchDir dir;
  OutputFile file;
  EXPECT_EQ(file.Open(dir.Path().string(), WriteMode::kReplace).code(), FormatErrc::kIo);
  EXPECT_EQ(file.Open(dir.File("none/f"), WriteMode::kDirect).code(), FormatErrc::kIo);
  EXPECT_EQ(file.Open("", WriteMode::kDirect).code(), FormatErrc::kIo);
}

TEST(FormatsInputFile, ReadsStayInsideTheFile) {
  formats_test::ScratchDir dir;
  formats_test::PutFile(dir.File("f"), formats_test::Counting(100, 0));
  formats::InputFile in;
  ASSERT_TRUE(in.Open(dir.File("f")));
  EXPECT_EQ(in.Size(), 100u);
  std::vector<std::uint8_t> out(10);
  // 90 + 10 ends exactly at byte 100 and passes; from 91 the last byte would lie outside.
  ASSERT_TRUE(in.ReadAt(90, out));
  EXPECT_EQ(out, formats_test::Counting(10, 90));
  EXPECT_EQ(in.ReadAt(91, out).code(), FormatErrc::kShortData);
  // The largest offset plus 10 wraps round to 9, so a bounds check that adds the two would let
  // this read through.
  EXPECT_EQ(in.ReadAt(~std::uint64_t{0}, out).code(), FormatErrc::kShortData);
  EXPECT_EQ(in.Open(dir.Path().string()).code(), FormatErrc::kIo);  // a folder is no file

  // The limit of ReadWholeFile is inclusive and refuses a longer file, while ReadFilePrefix cuts
  // to its limit and accepts a shorter file.
  EXPECT_EQ(formats::ReadWholeFile(dir.File("f"), 99).code(), FormatErrc::kTooLarge);
  EXPECT_EQ(formats::ReadWholeFile(dir.File("f"), 100)->size(), 100u);
  EXPECT_EQ(formats::ReadFilePrefix(dir.File("f"), 60)->size(), 60u);
  EXPECT_EQ(formats::ReadFilePrefix(dir.File("f"), 600)->size(), 100u);
}

}  // namespace
