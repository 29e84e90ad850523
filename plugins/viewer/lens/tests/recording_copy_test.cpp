// The plug-ins' copy of a published recording: what is copied, when it is not, what is refused.
#include "lens/recording_copy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/common_helpers.h"
#include "platform/shared_memory.h"
#include "recording_boxes.h"

namespace lens {
namespace {

// A mapping of `size` bytes holding a recording header that announces `numOfScan` sample bytes.
struct PublishedRecording {
  PublishedRecording(std::size_t size, std::uint32_t numOfScan, std::uint16_t dataWidth, std::uint8_t fill)
      : name("LensCopyTest" + std::to_string(::getpid()) + "-" + std::to_string(counter++)) {
    EXPECT_EQ(mapping.Create(name, size), plat::kErrorSuccess);
    Publish(numOfScan, dataWidth, fill);
  }
  void Publish(std::uint32_t numOfScan, std::uint16_t dataWidth, std::uint8_t fill) {
    DatHeader h;
    h.num_of_scan = numOfScan;
    h.data_width = dataWidth;
    const auto head = h.Encode();
    mapping.Write(0, head.data(), head.size());
    std::vector<std::uint8_t> samples(mapping.Size() - DatHeader::kSize, fill);
    mapping.Write(DatHeader::kSize, samples.data(), samples.size());
  }
  static inline int counter = 0;
  std::string name;
  plat::NamedMapping mapping;
};

TEST(RecordingCopy, CopiesHeaderAndAnnouncedSamplesOnly) {
  PublishedRecording published(4096, 1000, 3, 0xAB);
  RecordingBoxes boxes;
  CRecordingCopy copy;
  EXPECT_FALSE(copy.Loaded());
  EXPECT_TRUE(copy.SampleBytes().empty());
  ASSERT_EQ(copy.LoadFrom(published.name, false, boxes), CRecordingCopy::Load::kLoaded);
  EXPECT_TRUE(copy.Loaded());
  EXPECT_EQ(copy.Bytes().size(), 1060u);
  EXPECT_EQ(copy.SampleBytes().size(), 1000u);
  EXPECT_EQ(copy.SampleBytes()[999], 0xAB);
  EXPECT_EQ(copy.Header().data_width, 3);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST(RecordingCopy, TheSameLengthAndWidthCountAsUnchangedOnlyWhenAsked) {
  PublishedRecording published(4096, 800, 3, 0x11);
  RecordingBoxes boxes;
  CRecordingCopy copy;
  ASSERT_EQ(copy.LoadFrom(published.name, true, boxes), CRecordingCopy::Load::kLoaded);
  published.Publish(800, 3, 0x22);
  EXPECT_EQ(copy.LoadFrom(published.name, true, boxes), CRecordingCopy::Load::kUnchanged);
  EXPECT_EQ(copy.SampleBytes()[0], 0x11) << "not copied again";
  EXPECT_EQ(copy.LoadFrom(published.name, false, boxes), CRecordingCopy::Load::kLoaded);
  EXPECT_EQ(copy.SampleBytes()[0], 0x22);
  published.Publish(808, 3, 0x33);
  EXPECT_EQ(copy.LoadFrom(published.name, true, boxes), CRecordingCopy::Load::kLoaded);
  EXPECT_EQ(copy.SampleBytes().size(), 808u);
}

TEST(RecordingCopy, RefusesARecordingLargerThanItsMappingAndKeepsTheOldCopy) {
  PublishedRecording published(4096, 1000, 3, 0x44);
  RecordingBoxes boxes;
  CRecordingCopy copy;
  ASSERT_EQ(copy.LoadFrom(published.name, false, boxes), CRecordingCopy::Load::kLoaded);
  published.Publish(4096 - 60 + 1, 3, 0x55);  // one byte more than the mapping holds
  EXPECT_EQ(copy.LoadFrom(published.name, false, boxes), CRecordingCopy::Load::kFailed);
  EXPECT_EQ(boxes.shown, std::vector<std::string>{kTextSharedMemoryMappingFailed});
  EXPECT_EQ(copy.SampleBytes().size(), 1000u);
  EXPECT_EQ(copy.SampleBytes()[0], 0x44);

  published.Publish(4096 - 60, 3, 0x66);  // exactly the mapping
  EXPECT_EQ(copy.LoadFrom(published.name, false, boxes), CRecordingCopy::Load::kLoaded);
  EXPECT_EQ(copy.SampleBytes().size(), 4036u);
}

TEST(RecordingCopy, AnAbsentMappingIsReported) {
  RecordingBoxes boxes;
  CRecordingCopy copy;
  EXPECT_EQ(copy.LoadFrom("LensCopyTestNobody" + std::to_string(::getpid()), false, boxes),
            CRecordingCopy::Load::kFailed);
  EXPECT_EQ(boxes.shown, std::vector<std::string>{kTextSharedMemoryNotSecured});
  EXPECT_FALSE(copy.Loaded());
}

TEST(RecordingCopy, AnEmptyRecordingIsAHeaderAlone) {
  PublishedRecording published(128, 0, 3, 0);
  RecordingBoxes boxes;
  CRecordingCopy copy;
  ASSERT_EQ(copy.LoadFrom(published.name, false, boxes), CRecordingCopy::Load::kLoaded);
  EXPECT_EQ(copy.Bytes().size(), 60u);
  EXPECT_TRUE(copy.SampleBytes().empty());
  copy.Free();
  EXPECT_FALSE(copy.Loaded());
  EXPECT_TRUE(copy.Bytes().empty());
}

TEST(RecordingMappingName, FollowsTheSuffixOfTheHostsPictureMapping) {
  const struct {
    const char *base, *host, *expected;
  } cases[] = {{"SharedViewOnly", "SharedView", "SharedViewOnly"},
               {"SharedMonr", "SharedMonPlugin", "SharedMonr"},
               {"SharedViewOnly", "SharedView-t42", "SharedViewOnly-t42"},
               {"SharedMonr", "SharedMonPlugin_7", "SharedMonr_7"},
               {"SharedMonr", "", "SharedMonr"},
               {"SharedMonr", "Other-1", "SharedMonr"}};
  for (const auto &c : cases) EXPECT_EQ(RecordingMappingName(c.base, c.host), c.expected) << c.host;
}

}  // namespace
}  // namespace lens
