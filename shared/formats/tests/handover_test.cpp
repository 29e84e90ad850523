// The hand-over through "SharedMonr": the sender's cut and the bounded copies of the readers.
#include "formats/handover.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "test_support.h"

using formats::FormatErrc;

namespace {

// Checks how a recording is cut to fit a shared mapping and how two kinds of reader copy it out
// again. The plan keeps the 60-byte header and shortens the samples until everything fits the
// mapping. For the readers, the fixture publishes a header and patterned bytes under a name and
// opens a second, read-only mapping of it; one reader trusts num_of_scan in the header up to the
// mapping's size, the other a byte count given by its caller.
TEST(HandOverPlan, CutKeepsTheCountWithinTheMapping) {
  struct Case {
    const char *what;
    std::uint64_t allocSize;
    std::uint32_t recordedBytes;
    std::uint64_t mappingBytes;
    std::uint64_t cut;
    std::uint32_t numOfScan;
    std::uint64_t count;
  };
  constexpr std::uint64_t kMiB = 1 << 20;
  // The cut is 60 + allocSize - mappingBytes, or 0 when that is negative: 60 + 4096 - 1000 = 3156.
  // numOfScan is recordedBytes, at most allocSize, less the cut and not below 0. The count is 60 +
  // allocSize - cut, so it covers the padding behind the recorded bytes too.
  const Case cases[] = {
      {"128 MiB recording into 128 MiB", 134217728, 134217728, 128 * kMiB, 60, 134217668, 134217728},
      {"1000 bytes into 128 MiB", 1024, 1000, 128 * kMiB, 0, 1000, 1084},
      {"exact fit", 1024, 1024, 1084, 0, 1024, 1084},
      {"256 MiB into 1 MiB", 256 * kMiB, 256 * kMiB, kMiB, 255 * kMiB + 60, kMiB - 60, kMiB},
      {"cut larger than the samples", 4096, 10, 1000, 3156, 0, 1000},
      {"recordedBytes beyond the buffer", 1024, 0xFFFFFFFF, 128 * kMiB, 0, 1024, 1084},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto plan = formats::PlanHandOver(c.allocSize, c.recordedBytes, c.mappingBytes);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->cut, c.cut);
    EXPECT_EQ(formats::HandOverCut(c.allocSize, c.mappingBytes), c.cut);
    EXPECT_EQ(plan->numOfScan, c.numOfScan);
    EXPECT_EQ(plan->byteCount, c.count);
    EXPECT_LE(plan->byteCount, c.mappingBytes);
  }
  // 59 bytes cannot hold even the header, and no cut of the samples would help.
  EXPECT_EQ(formats::PlanHandOver(1024, 1000, 59).code(), FormatErrc::kTooLarge);
}

class HandOverReaders : public ::testing::Test {
protected:
  void Publish(std::size_t mappingBytes, std::uint32_t numOfScan) {
    ASSERT_EQ(mapping_.Create(Name(), mappingBytes), plat::kErrorSuccess);
    // A mapping below the header size stays unfilled, since encoding a header into it would write
    // past its end.
    if (mappingBytes < DatHeader::kSize) return;
    DatHeader h;
    h.data_width = 1;
    h.num_of_scan = numOfScan;
    h.Encode(std::span<std::uint8_t, DatHeader::kSize>(mapping_.Data(), DatHeader::kSize));
    for (std::size_t i = DatHeader::kSize; i < mappingBytes; ++i)
      mapping_.Data()[i] = static_cast<std::uint8_t>(i);
  }
  plat::NamedMapping Reader() {
    plat::NamedMapping reader;
    EXPECT_EQ(reader.Open(Name(), plat::NamedMapping::Access::ReadOnly), plat::kErrorSuccess);
    return reader;
  }
  // Test name and process id keep the names apart when several test processes run at once.
  std::string Name() const {
    return std::string("fmt-handover-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           "-" + std::to_string(::getpid());
  }
  plat::NamedMapping mapping_;
};

TEST_F(HandOverReaders, APlugInCopiesHeaderAndSamples) {
  Publish(4096, 1000);
  auto copy = formats::CopyRecordingFromMapping(Reader());
  ASSERT_TRUE(copy) << copy.message();
  EXPECT_EQ(copy->size(), 1060u);
  EXPECT_TRUE(std::equal(copy->begin(), copy->end(), mapping_.Data()));
}

TEST_F(HandOverReaders, AHeaderClaimingMoreThanTheMappingIsRefused) {
  // 60 + 4037 is one byte more than the 4096 mapped; 4036 below fits exactly.
  Publish(4096, 4037);
  EXPECT_EQ(formats::CopyRecordingFromMapping(Reader()).code(), FormatErrc::kShortData);
  // The first mapping is closed before the same name is created again.
  mapping_.Close();
  Publish(4096, 4036);
  EXPECT_TRUE(formats::CopyRecordingFromMapping(Reader()));
}

TEST_F(HandOverReaders, AMappingSmallerThanTheHeaderIsRefused) {
  Publish(40, 0);
  EXPECT_EQ(formats::CopyRecordingFromMapping(Reader()).code(), FormatErrc::kShortHeader);
  // A mapping that was not opened gives an I/O error, distinct from one that is merely too small.
  EXPECT_EQ(formats::CopyRecordingFromMapping(plat::NamedMapping()).code(), FormatErrc::kIo);
}

TEST_F(HandOverReaders, TheViewerCopiesTheAnnouncedBytesAndNoMore) {
  Publish(4096, 1000);
  auto copy = formats::CopyHandOver(Reader(), 1084, 1 << 28);
  ASSERT_TRUE(copy) << copy.message();
  // The announced 1084 bytes decide here, not the 1060 that the header describes.
  EXPECT_EQ(copy->size(), 1084u);
  EXPECT_EQ(formats::CopyHandOver(Reader(), 4097, 1 << 28).code(), FormatErrc::kTooLarge);
  // The third argument is the caller's own cap: 4096 bytes are present in the mapping but exceed a
  // cap of 4095.
  EXPECT_EQ(formats::CopyHandOver(Reader(), 4096, 4095).code(), FormatErrc::kTooLarge);
}

}  // namespace
