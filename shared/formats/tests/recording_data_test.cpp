// CRecordingData: buffer sizing, the header it builds, record files and the hand-over copy.
#include "formats/recording_data.h"

#include <gtest/gtest.h>
#include <unistd.h>


#include "formats/byte_order.h"
#include "formats/handover.h"
#include "test_support.h"

using formats::FormatErrc;
using formats_test::FileBytes;
using formats_test::Golden;

namespace {

// Builds board headers with chosen sizes, feeds them to CRecordingData and checks the buffer, the
// record header, the saved files and the copy into shared memory. Allocate takes the 24-byte board
// header and sizes the buffer, the test fills that buffer as a download would, and the save and
// copy calls then read from it. Before Allocate they report that there is no data. A fixed clock
// and version make the output repeatable, so it can be compared with golden files byte by byte.
struct RecHeaderFields {
  std::uint32_t state = 2;
  std::uint32_t totalBytes = 0;
  std::uint32_t recordedBytes = 0;
  std::uint16_t sampleCode = 1;
};

// The fields are stored one by one at their byte offsets because the layout is packed:
// recordedBytes starts at the odd offset 13, where a plain struct would not place it.
std::array<std::uint8_t, 24> MakeRecHeader(const RecHeaderFields &f) {
  std::array<std::uint8_t, 24> b{};
  formats::StoreLe32(b.data() + 0, f.state);
  formats::StoreLe32(b.data() + 4, f.totalBytes);
  b[8] = 0x21;  // firmware version
  b[9] = 0x03;  // hardware version
  formats::StoreLe16(b.data() + 10, 0x0102);
  b[12] = 0;  // compression
  formats::StoreLe32(b.data() + 13, f.recordedBytes);
  formats::StoreLe16(b.data() + 17, f.sampleCode);
  for (int i = 19; i < 24; ++i) b[i] = static_cast<std::uint8_t>(0xA1 + i - 19);  // not taken over
  return b;
}

// Times and version text that differed between runs would change the header bytes and break the
// golden comparisons.
CRecordingData::Environment FixedEnvironment() {
  CRecordingData::Environment env;
  env.localNow = [] { return formats::LocalTime{2025, 1, 14, 9, 30, 5, 7}; };
  env.milliseconds = [] { return std::uint64_t{0}; };
  env.productVersion = [] { return std::string("4.5.0.3"); };
  return env;
}

// A holder with a downloaded recording whose sample bytes follow the golden file's pattern.
void Download(CRecordingData &data, const RecHeaderFields &fields) {
  // Buffer is valid for filling after Allocate. A failing ASSERT leaves just this helper, and the
  // calling test goes on.
  ASSERT_TRUE(data.Allocate(MakeRecHeader(fields)));
  auto buffer = data.Buffer();
  // The pattern fills the whole rounded buffer, also behind recordedBytes, so stray bytes from
  // there would be noticed in a file.
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 7 + 3);
}

TEST(CRecordingData, A1000ByteRecordingSavesAsTheGolden1084ByteRecordFile) {
  formats_test::ScratchDir dir;
  CRecordingData data(FixedEnvironment());
  data.MarkStartTime();
  Download(data, {.totalBytes = 1000, .recordedBytes = 1000});
  // Sizes are rounded up to a multiple of 64: 1000 becomes 16 * 64 = 1024.
  EXPECT_EQ(data.AllocSize(), 1024u);

  ASSERT_TRUE(data.SaveDat(dir.File("rec.dat")));
  const auto saved = FileBytes(dir.File("rec.dat"));
  EXPECT_EQ(saved.size(), 1084u);
  // The buffer holds the pattern in these 24 bytes as well, so the zeros come from SaveDat and not
  // from the buffer: 60 header bytes, 1000 samples and 24 zeros.
  EXPECT_EQ(saved, Golden("recording_1000.dat"));  // the last 24 bytes are zero
  EXPECT_EQ(dir.Entries().size(), 1u);             // no temporary file left behind
}

TEST(CRecordingData, AllocateKeepsABufferOfTheSameRoundedSize) {
  CRecordingData data(FixedEnvironment());
  Download(data, {.totalBytes = 1000, .recordedBytes = 1000});
  const std::uint8_t *first = data.Buffer().data();
  // The pattern puts 0x26 at index 5, so finding 0x5A there later shows that the buffer was
  // neither replaced nor refilled.
  data.Buffer()[5] = 0x5A;

  // 1010 also rounds to 1024, which is why the buffer is kept; 1025 below needs 1088.
  ASSERT_TRUE(data.Allocate(MakeRecHeader({.totalBytes = 1010, .recordedBytes = 1010})));
  EXPECT_EQ(data.AllocSize(), 1024u);
  EXPECT_EQ(data.Buffer().data(), first);
  EXPECT_EQ(data.Buffer()[5], 0x5A);
  EXPECT_EQ(data.RecordedBytes(), 1010u);  // the header is always the new one

  ASSERT_TRUE(data.Allocate(MakeRecHeader({.totalBytes = 1025, .recordedBytes = 1025})));
  EXPECT_EQ(data.AllocSize(), 1088u);
  ASSERT_TRUE(data.Allocate(MakeRecHeader({.totalBytes = 0})));
  // A total of 0 is accepted and leaves an empty buffer instead of the earlier one.
  EXPECT_EQ(data.AllocSize(), 0u);
}

TEST(CRecordingData, NothingIsWrittenBeforeTheFirstDownload) {
  formats_test::ScratchDir dir;
  CRecordingData data(FixedEnvironment());
  std::vector<std::uint8_t> view(4096);
  EXPECT_EQ(data.BuildHeader(view, 0).code(), FormatErrc::kNoData);
  // The copy reports failure by a count of 0, while the other calls return kNoData.
  EXPECT_EQ(data.CopyToSharedMemory(view, 0), 0u);
  EXPECT_EQ(data.SaveDat(dir.File("a.dat")).code(), FormatErrc::kNoData);
  EXPECT_EQ(data.SaveFrm(dir.File("a.frm"), 7).code(), FormatErrc::kNoData);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(CRecordingData, HeaderFollowsTheSampleWidthAndTheBoardHeader) {
  struct Case {
    std::uint16_t sampleCode;
    std::uint8_t boardKind;
  };
  // Sample codes 1 and 2 belong to board kind 0, and code 3 to kind 1.
  for (const Case c : {Case{1, 0}, Case{2, 0}, Case{3, 1}}) {
    CRecordingData data(FixedEnvironment());
    Download(data, {.totalBytes = 256, .recordedBytes = 256, .sampleCode = c.sampleCode});
    const DatHeader h = data.MakeHeader(0);
    EXPECT_EQ(h.data_width, c.sampleCode);
    EXPECT_EQ(h.board_kind, c.boardKind);
    EXPECT_EQ(h.IdText(), "ZORMon4.53");
    // Taken from bytes 10 and 11 of the board header, low byte first.
    EXPECT_EQ(h.num_of_hardware, 0x0102);
    // Bytes 21 to 32 are zero whatever the board's header carries in its bytes 19 to 23.
    const auto bytes = h.Encode();
    for (int i = 21; i <= 32; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(h.num_of_channel_range, 1);
  }
}

TEST(CRecordingData, SamplesNeverReachPastTheBuffer) {
  // A board header whose recordedBytes exceeds totalBytes must not make a header claim (or a copy
  // read) more than was downloaded.
  formats_test::ScratchDir dir;
  CRecordingData data(FixedEnvironment());
  Download(data, {.totalBytes = 100, .recordedBytes = 0x7FFFFFFF});
  // 100 bytes round up to a buffer of 128, and the huge recordedBytes is limited to that.
  EXPECT_EQ(data.MakeHeader(0).num_of_scan, 128u);
  ASSERT_TRUE(data.SaveDat(dir.File("r.dat")));
  EXPECT_EQ(FileBytes(dir.File("r.dat")).size(), 60u + 128u);
  // Subtracting 200 from 128 without a check would wrap to a huge unsigned count.
  EXPECT_EQ(data.MakeHeader(200).num_of_scan, 0u);  // a cut beyond the samples leaves none
}

TEST(CRecordingData, BuildHeaderRefusesATooSmallDestination) {
  CRecordingData data(FixedEnvironment());
  Download(data, {.totalBytes = 1000, .recordedBytes = 1000});
  // Header and samples need 60 + 1000 bytes, so this view is one byte short. The size is checked
  // before anything is written, as the untouched first byte shows.
  std::vector<std::uint8_t> view(1059, 0xEE);
  EXPECT_EQ(data.BuildHeader(view, 0).code(), FormatErrc::kTooLarge);
  EXPECT_EQ(view[0], 0xEE);  // untouched
  view.resize(1060);
  ASSERT_TRUE(data.BuildHeader(view, 0));
  const auto golden = Golden("recording_1000.dat");
  // BuildHeader writes the samples along with the header but not the 24 zeros that end the record
  // file, hence the comparison with the first 1060 bytes.
  EXPECT_EQ(view, std::vector<std::uint8_t>(golden.begin(), golden.begin() + 1060));
}

// The process id keeps test runs that take place at the same time from sharing a mapping.
std::string MappingName(const char *tag) {
  return std::string("fmt-test-") + tag + "-" + std::to_string(::getpid());
}

TEST(CRecordingData, HandOverIntoSharedMonrCutsWhatDoesNotFit) {
  struct Case {
    const char *what;
    std::uint32_t totalBytes;
    std::size_t mappingBytes;
    std::uint64_t cut;
    std::uint32_t numOfScan;
    std::uint64_t count;
  };
  // The cut is what 60 + the rounded size exceeds the mapping by: 8060 - 4096 = 3964, which leaves
  // 8000 - 3964 = 4036 samples. In the first row 1000 rounds to 1024, so the count is 1084
  // although 1060 bytes carry the recording.
  const Case cases[] = {
      {"fits", 1000, 4096, 0, 1000, 1084},
      {"fits exactly", 4096, 4156, 0, 4096, 4156},
      {"one byte over", 4096, 4155, 1, 4095, 4155},
      {"twice the mapping", 8000, 4096, 3964, 4036, 4096},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    CRecordingData data(FixedEnvironment());
    Download(data, {.totalBytes = c.totalBytes, .recordedBytes = c.totalBytes});
    // Declared inside the loop so that each case's mapping is gone before the next one creates the
    // same name with another size.
    plat::NamedMapping mapping;
    ASSERT_EQ(mapping.Create(MappingName("cut"), c.mappingBytes), plat::kErrorSuccess);
    // With zeroed memory a copy that forgot the padding would still pass; the old bytes make that
    // visible.
    std::fill_n(mapping.Data(), mapping.Size(), 0xEE);  // what an earlier delivery left

    const auto plan = formats::PlanHandOver(data.AllocSize(), data.RecordedBytes(), mapping.Size());
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->cut, c.cut);
    EXPECT_EQ(plan->numOfScan, c.numOfScan);
    const std::uint64_t count = data.CopyToSharedMemory(mapping, plan->cut);
    EXPECT_EQ(count, c.count);
    // Plan and copy work out the count separately, and both must agree, as the receiver relies on
    // the announced number.
    EXPECT_EQ(plan->byteCount, c.count);
    EXPECT_LE(count, mapping.Size());

    // A plug-in's copy: the header and num_of_scan samples, equal to the downloaded bytes.
    plat::NamedMapping reader;
    ASSERT_EQ(reader.Open(MappingName("cut"), plat::NamedMapping::Access::ReadOnly), plat::kErrorSuccess);
    auto copy = formats::CopyRecordingFromMapping(reader);
    ASSERT_TRUE(copy) << copy.message();
    auto rec = ParseDatRecording(*copy);
    ASSERT_TRUE(rec) << rec.message();
    EXPECT_EQ(rec->header.num_of_scan, c.numOfScan);
    // The samples match the buffer from its first byte, so the cut removes the end of the
    // recording and not its start.
    EXPECT_TRUE(std::equal(rec->samples.begin(), rec->samples.end(), data.Buffer().begin()));
    // Behind the samples, up to the announced count, the record file's zero padding.
    for (std::uint64_t i = 60 + c.numOfScan; i < count; ++i) ASSERT_EQ(mapping.Data()[i], 0) << i;
  }
}

TEST(CRecordingData, HandOverRefusesAViewThatCannotHoldTheCount) {
  CRecordingData data(FixedEnvironment());
  Download(data, {.totalBytes = 1000, .recordedBytes = 1000});
  // 1083 bytes would hold the header and all 1000 samples, but not the padding up to 1084. The
  // copy is refused as a whole.
  std::vector<std::uint8_t> view(1083, 0xEE);
  EXPECT_EQ(data.CopyToSharedMemory(view, 0), 0u);
  // The recording takes up 1024 bytes, so a cut of 2000 has no valid result and the view stays
  // untouched.
  EXPECT_EQ(data.CopyToSharedMemory(view, 2000), 0u);  // a cut larger than the recording
  EXPECT_EQ(view[0], 0xEE);
  plat::NamedMapping closed;
  EXPECT_EQ(data.CopyToSharedMemory(closed, 0), 0u);
}

TEST(CRecordingData, SaveDatReplacesAnOlderFileAndReportsAMissingFolder) {
  formats_test::ScratchDir dir;
  CRecordingData data(FixedEnvironment());
  Download(data, {.totalBytes = 1000, .recordedBytes = 1000});
  formats_test::PutFile(dir.File("rec.dat"), std::vector<std::uint8_t>(5000, 1));
  ASSERT_TRUE(data.SaveDat(dir.File("rec.dat")));
  // The older file was longer; a size of 1084 shows that none of its 5000 bytes remain behind the
  // new ones.
  EXPECT_EQ(FileBytes(dir.File("rec.dat")).size(), 1084u);

  const auto missing = data.SaveDat(dir.File("no/such/folder/rec.dat"));
  EXPECT_EQ(missing.code(), FormatErrc::kIo);
  // The message names the path so that the user can see which file could not be written.
  EXPECT_NE(missing.message().find("no/such/folder/rec.dat"), std::string::npos);
}

TEST(CRecordingData, AShortWriteFailsAndLeavesNoFileThatLooksComplete) {
  formats_test::ScratchDir dir;
  CRecordingData data(FixedEnvironment());
  // With rounding and header the file would need 100092 bytes, far above the limit of 4096 set
  // below.
  Download(data, {.totalBytes = 100000, .recordedBytes = 100000});
  const std::vector<std::uint8_t> older(50, 7);
  formats_test::PutFile(dir.File("rec.dat"), older);
  // Declared outside the block so that the result can be checked after the limit object is gone.
  formats::Status saved;
  {
    formats_test::FileSizeLimit limit(4096);
    saved = data.SaveDat(dir.File("rec.dat"));
  }
  EXPECT_EQ(saved.code(), FormatErrc::kIo);
  EXPECT_EQ(FileBytes(dir.File("rec.dat")), older);  // the old file stays as it was
  EXPECT_EQ(dir.Entries().size(), 1u);               // and the partial one is gone

  {
    // The second round has no older file to fall back on, so a failure must leave nothing under
    // the new name.
    formats_test::FileSizeLimit limit(4096);
    saved = data.SaveDat(dir.File("new.dat"));
  }
  EXPECT_FALSE(saved);
  EXPECT_FALSE(std::filesystem::exists(dir.File("new.dat")));
}

}  // namespace
