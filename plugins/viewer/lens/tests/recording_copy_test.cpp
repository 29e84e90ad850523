// The plug-ins' copy of a published recording: what is copied, when it is not, what is refused.
#include "lens/recording_copy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/common_helpers.h"
#include "platform/shared_memory.h"
#include "recording_boxes.h"

namespace lens {
namespace {

// A mapping of `size` bytes holding a recording header that announces `numOfScan` sample bytes.
struct PublishedRecording {
  // The process id and the counter keep names apart, both between test processes running side by
  // side and between recordings of one process. The mapping has to exist before Publish, which
  // takes the amount to fill from its size.
  PublishedRecording(std::size_t size, std::uint32_t numOfScan, std::uint16_t dataWidth, std::uint8_t fill)
      : name("LensCopyTest" + std::to_string(::getpid()) + "-" + std::to_string(counter++)) {
    EXPECT_EQ(mapping.Create(name, size), plat::kErrorSuccess);
    Publish(numOfScan, dataWidth, fill);
  }
  // Fills everything behind the header, not just the announced samples. numOfScan goes only into
  // the header, so a test can announce more than the mapping holds without writing past its end.
  // The mapping must be at least as large as the header, or the unsigned subtraction wraps.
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
  // 4036 bytes follow the header but only 1000 are announced, so a copy of 60 + 1000 = 1060 bytes
  // shows that the header decides the length.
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

// The host publishes the recording it shows at every frame: only that recording again counts as
// unchanged. Another one of the same length and sample width (another start time, other samples at
// the start, the end or the middle, all samples moved by one word) is copied again.
TEST(RecordingCopy, OnlyTheSameRecordingCountsAsUnchanged) {
  struct Case {
    const char *name;
    std::size_t sampleBytes;
    std::function<void(std::vector<std::uint8_t> &)> change;  // of header, samples and what follows
    bool unchanged;
  };
  // Flipping one bit guarantees a different byte. Offsets count from the start of the header and
  // samples begin at 60, so 60 + 1000 + 5 lies behind the announced samples and must not matter.
  const auto flip = [](std::size_t at) { return [at](std::vector<std::uint8_t> &b) { b[at] ^= 0x01; }; };
  constexpr std::size_t kLarge = 4 << 20;
  // In the last case the rotated range ends where the samples end, 4096 bytes before the end of
  // the buffer. Its last eight bytes move to the front and all others move up by eight, so the
  // length and the header stay the same.
  const Case cases[] = {
      {"the same bytes", 1000, [](auto &) {}, true},
      {"the same bytes, large", kLarge, [](auto &) {}, true},
      {"other bytes after the samples", 1000, flip(60 + 1000 + 5), true},
      {"another start second", 1000, flip(50), false},
      {"another start millisecond", kLarge, flip(53), false},
      {"another ID", kLarge, flip(0), false},
      {"another first sample byte", kLarge, flip(60), false},
      {"another last sample byte", kLarge, flip(60 + kLarge - 1), false},
      {"another sample byte in the middle", 1000, flip(60 + 517), false},
      {"every sample one word later", kLarge,
       [](auto &b) { std::rotate(b.begin() + 60, b.end() - 4096 - 8, b.end() - 4096); }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DatHeader h;
    h.num_of_scan = static_cast<std::uint32_t>(c.sampleBytes);
    h.data_width = 3;
    std::memcpy(h.start_date.data(), "26/12/18", 8);
    std::memcpy(h.start_time.data(), "13:05:06", 8);
    std::memcpy(h.start_millisec.data(), "123", 3);
    // The extra 4096 bytes stand for what follows the samples in a mapping larger than its
    // recording.
    std::vector<std::uint8_t> bytes(DatHeader::kSize + c.sampleBytes + 4096);
    h.Encode(std::span<std::uint8_t, DatHeader::kSize>(bytes.data(), DatHeader::kSize));
    // A fixed seed gives the same bytes on each run. Varied content matters for the rotated case,
    // since a constant fill would look the same after the move. The top byte is taken because the
    // low bits of such a generator repeat after short periods.
    std::uint32_t x = 12345;
    for (std::size_t i = DatHeader::kSize; i < bytes.size(); ++i) {
      x = x * 1664525u + 1013904223u;
      bytes[i] = static_cast<std::uint8_t>(x >> 24);
    }
    PublishedRecording published(bytes.size(), 0, 3, 0);
    published.mapping.Write(0, bytes.data(), bytes.size());
    RecordingBoxes boxes;
    CRecordingCopy copy;
    ASSERT_EQ(copy.LoadFrom(published.name, true, boxes), CRecordingCopy::Load::kLoaded);
    // Kept to compare addresses later: equal content alone would not show whether the bytes had
    // been moved to a new buffer.
    const std::uint8_t *held = copy.Bytes().data();

    c.change(bytes);
    published.mapping.Write(0, bytes.data(), bytes.size());
    // A view into the changed bytes, cut after the announced samples, so the bytes behind them are
    // not expected in the copy.
    const auto expected = std::span<const std::uint8_t>(bytes).first(DatHeader::kSize + c.sampleBytes);
    if (c.unchanged) {
      EXPECT_EQ(copy.LoadFrom(published.name, true, boxes), CRecordingCopy::Load::kUnchanged);
      EXPECT_EQ(copy.Bytes().data(), held) << "not copied again";
    } else {
      EXPECT_EQ(copy.LoadFrom(published.name, true, boxes), CRecordingCopy::Load::kLoaded);
      EXPECT_TRUE(std::ranges::equal(copy.Bytes(), expected));
    }
    // Without the test every message copies.
    EXPECT_EQ(copy.LoadFrom(published.name, false, boxes), CRecordingCopy::Load::kLoaded);
    EXPECT_TRUE(std::ranges::equal(copy.Bytes(), expected));
    EXPECT_TRUE(boxes.shown.empty());
  }
}

TEST(RecordingCopy, AnotherLengthOrSampleWidthIsCopiedAgain) {
  PublishedRecording published(4096, 800, 3, 0x11);
  RecordingBoxes boxes;
  CRecordingCopy copy;
  ASSERT_EQ(copy.LoadFrom(published.name, true, boxes), CRecordingCopy::Load::kLoaded);
  EXPECT_EQ(copy.LoadFrom(published.name, true, boxes), CRecordingCopy::Load::kUnchanged);
  // Eight bytes more with the same fill, so the length is the only difference. The next Publish
  // keeps 808 and changes only the sample width.
  published.Publish(808, 3, 0x11);
  EXPECT_EQ(copy.LoadFrom(published.name, true, boxes), CRecordingCopy::Load::kLoaded);
  EXPECT_EQ(copy.SampleBytes().size(), 808u);
  published.Publish(808, 2, 0x11);
  EXPECT_EQ(copy.LoadFrom(published.name, true, boxes), CRecordingCopy::Load::kLoaded);
  EXPECT_EQ(copy.Header().data_width, 2);
}

TEST(RecordingCopy, RefusesARecordingLargerThanItsMappingAndKeepsTheOldCopy) {
  PublishedRecording published(4096, 1000, 3, 0x44);
  RecordingBoxes boxes;
  CRecordingCopy copy;
  ASSERT_EQ(copy.LoadFrom(published.name, false, boxes), CRecordingCopy::Load::kLoaded);
  published.Publish(4096 - 60 + 1, 3, 0x55);  // one byte more than the mapping holds
  EXPECT_EQ(copy.LoadFrom(published.name, false, boxes), CRecordingCopy::Load::kFailed);
  EXPECT_EQ(boxes.shown, std::vector<std::string>{kTextSharedMemoryMappingFailed});
  // The old 1000 bytes of 0x44 must still be there, not the newly published 0x55, so the size has
  // to be checked before the held copy is touched.
  EXPECT_EQ(copy.SampleBytes().size(), 1000u);
  EXPECT_EQ(copy.SampleBytes()[0], 0x44);

  published.Publish(4096 - 60, 3, 0x66);  // exactly the mapping
  EXPECT_EQ(copy.LoadFrom(published.name, false, boxes), CRecordingCopy::Load::kLoaded);
  EXPECT_EQ(copy.SampleBytes().size(), 4036u);
}

TEST(RecordingCopy, AnAbsentMappingIsReported) {
  RecordingBoxes boxes;
  CRecordingCopy copy;
  // The process id makes it unlikely that a mapping of this name exists.
  EXPECT_EQ(copy.LoadFrom("LensCopyTestNobody" + std::to_string(::getpid()), false, boxes),
            CRecordingCopy::Load::kFailed);
  // A missing mapping has its own text, different from the one shown when the recording exceeds
  // its mapping.
  EXPECT_EQ(boxes.shown, std::vector<std::string>{kTextSharedMemoryNotSecured});
  EXPECT_FALSE(copy.Loaded());
}

TEST(RecordingCopy, AnEmptyRecordingIsAHeaderAlone) {
  PublishedRecording published(128, 0, 3, 0);
  RecordingBoxes boxes;
  CRecordingCopy copy;
  // A header without samples is a successful load, so Loaded cannot be judged by whether
  // SampleBytes is empty.
  ASSERT_EQ(copy.LoadFrom(published.name, false, boxes), CRecordingCopy::Load::kLoaded);
  EXPECT_EQ(copy.Bytes().size(), 60u);
  EXPECT_TRUE(copy.SampleBytes().empty());
  // Free brings back the state before the first load: not loaded, and even the 60 header bytes are
  // gone.
  copy.Free();
  EXPECT_FALSE(copy.Loaded());
  EXPECT_TRUE(copy.Bytes().empty());
}

// Whatever follows SharedView or SharedMonPlugin in the host's name is appended to the base name,
// so SharedView-t42 contributes -t42 and SharedMonPlugin_7 contributes _7. An empty host name, or
// one with another beginning such as Other-1, leaves the base name as it is, even though it has a
// suffix of its own.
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
