// ZORMon's per-picture hand-over: what the plug-ins find in the mapping and the six messages, in order.
#include "plugin_publisher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame_picture.h"
#include "pix/picture_type.h"
#include "testplugin/test_host.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A frame whose block is its header and a counting pattern; it counts how often it was copied.
class FakePicture : public CPluginPictureSource {
public:
  // The pixel byte count is given separately from width, height and type, so a 1 x 1 picture can
  // stand for a block of nearly any size.
  FakePicture(std::uint32_t width, std::uint32_t height, std::uint32_t type, int inputBits,
              std::uint64_t pixelBytes)
      : width_(width), height_(height), type_(type), inputBits_(inputBits), pixelBytes_(pixelBytes) {}

  std::uint32_t Width() const override { return width_; }
  std::uint32_t Height() const override { return height_; }
  std::uint32_t PictureType() const override { return type_; }
  int InputBitWidth() const override { return inputBits_; }
  // The sum is made in 64 bits and then narrowed, so a test's block must stay below 4 GiB.
  std::uint32_t PluginPictureBytes(bool withHeader) const override {
    return static_cast<std::uint32_t>(pixelBytes_ + (withHeader ? PLG_PICTURE_HEADER_BYTES : 0));
  }
  bool CopyToPluginPicture(std::span<std::uint8_t> destination) const override {
    // Counted before the size check, so a refused copy counts too. A count of 0 therefore proves
    // that the publisher never asked for a copy.
    ++copies;
    if (destination.size() < PluginPictureBytes(true)) return false;
    const std::vector<std::uint8_t> block = Block();
    std::memcpy(destination.data(), block.data(), block.size());
    return true;
  }
  std::vector<std::uint8_t> Block() const {
    FrameHeader header{};
    header.status = 2;
    header.frameWidth = width_;
    header.frameHeight = height_;
    std::vector<std::uint8_t> block(PluginPictureBytes(true));
    std::memcpy(block.data(), &header, sizeof header);
    // The pattern repeats only every 256 bytes because 7 is odd, so a block shifted by a few bytes
    // does not compare equal. Bytes between the end of FrameHeader and the pixel data stay zero.
    for (std::size_t i = PLG_PICTURE_HEADER_BYTES; i < block.size(); ++i)
      block[i] = static_cast<std::uint8_t>(i * 7);
    return block;
  }

  // Mutable because the copy method is const in the interface.
  mutable int copies = 0;

private:
  std::uint32_t width_, height_, type_;
  int inputBits_;
  std::uint64_t pixelBytes_;
};

// Two listening plug-ins and one that was never started, reading a mapping of this process's own.
class PluginPublish : public testing::Test {
protected:
  void SetUp() override {
    // The mapping exists and its name is set before the plug-ins are loaded and started, so they
    // find this one and not the mapping of a running host.
    ASSERT_EQ(mapping_.Create(mappingName_, 32 * kMiB), plat::kErrorSuccess);
    for (const char *name : {"a.so", "b.so", "c.so"}) folder_.Add(name);
    host_.control.SetMappingName(mappingName_);
    ASSERT_EQ(host_.Load(folder_), 3);
    // Slots 0 and 1 are started in the order in which plugins_ holds them; slot 2 stays loaded but
    // silent.
    plugins_.push_back(host_.StartAndWait(0));
    plugins_.push_back(host_.StartAndWait(1));
  }

  bool Publish(const FakePicture &frame) {
    const bool published = PublishToPlugins(host_.control, overlay_, mapping_, frame);
    // Messages are posted, not sent, so the records are complete only after the queues have been
    // given time to drain.
    TestHost::Settle();
    return published;
  }

  // The process id keeps test processes that run at the same time from sharing one mapping.
  const std::string mappingName_ = "SharedMonPlugin-test-" + std::to_string(::getpid());
  plat::NamedMapping mapping_;
  TestPluginFolder folder_;
  TestHost host_{kHostKindMonitor};
  std::vector<TestPluginWindow> plugins_;
  CPluginDraw overlay_;
};

TEST_F(PluginPublish, SixMessagesInOrderAndThePluginsReadTheBlock) {
  std::vector<std::uint8_t> raw(2 * 4 * 2, 0);
  // Byte 15 is the second byte of the 2-byte unit at column 3, row 1. It is the only non-zero
  // byte, so the peak lies at (3, 1) with value 180.
  raw[2 * (1 * 4 + 3) + 1] = 180;
  overlay_.FindPeak(raw.data(), raw.size(), 4, 2);
  // Three bytes for each of the 4 x 2 pixels give the 24 that WM_PLG_FRAME_BYTES has to carry,
  // without the header.
  const FakePicture frame(4, 2, PT_UYVY, 8, 4 * 2 * 3);

  ASSERT_TRUE(Publish(frame));
  // Five notify calls lead to these six records: WM_PLG_FRAME_INDEX follows from the new-frame
  // call.
  const std::vector<TestPluginRecord> expected = {{WM_PLG_PEAK_POS, 3, 1},        {WM_PLG_PEAK_VALUE, 180, 0},
                                                  {WM_PLG_FRAME_SIZE, 4, 2},      {WM_PLG_FRAME_BYTES, 24, 0},
                                                  {WM_PLG_NEW_FRAME, PT_UYVY, 0}, {WM_PLG_FRAME_INDEX, 0, 0}};
  // Both listeners must see the same sequence and the same bytes, since one block in the mapping
  // serves them all.
  for (const auto &plugin : plugins_) {
    EXPECT_EQ(plugin.Records(), expected);
    EXPECT_EQ(plugin.Picture(), frame.Block()) << "the plug-in copied the block at WM_PLG_NEW_FRAME";
  }
}

TEST_F(PluginPublish, UyvyFromASixteenBitBusIsAnnouncedAsType10) {
  ASSERT_TRUE(Publish(FakePicture(2, 2, PT_UYVY, 16, 12)));
  const auto records = plugins_[0].Records();
  ASSERT_EQ(records.size(), 6u);
  // Index 4 is the new-frame message, after the two peak messages, the size and the byte count.
  EXPECT_EQ(records[4].msg, WM_PLG_NEW_FRAME);
  EXPECT_EQ(records[4].wParam, PT_UYVY_16BIT);
}

// Both conditions are needed: UYVY on 8 or 32 bits and other types on 16 bits pass through, and a
// type that is already PT_UYVY_16BIT stays so whatever the bus width.
TEST(PluginPictureType, OnlyUyvyOnSixteenBitsChanges) {
  EXPECT_EQ(AnnouncedPictureType(PT_UYVY, 16), PT_UYVY_16BIT);
  EXPECT_EQ(AnnouncedPictureType(PT_UYVY, 8), PT_UYVY);
  EXPECT_EQ(AnnouncedPictureType(PT_UYVY, 32), PT_UYVY);
  EXPECT_EQ(AnnouncedPictureType(PT_YUY2, 16), PT_YUY2);
  EXPECT_EQ(AnnouncedPictureType(PT_RGB565, 16), PT_RGB565);
  EXPECT_EQ(AnnouncedPictureType(PT_UYVY_16BIT, 8), PT_UYVY_16BIT);
}

TEST(PluginPeakUnits, RawEightReadsHalfTheWidth) {
  // An odd width shows the rounding: 641 one-byte pixels hold 320 whole units, and the last byte
  // is left out of the search.
  EXPECT_EQ(PeakUnitsPerRow(641, PT_RAW8), 320);
  EXPECT_EQ(PeakUnitsPerRow(640, PT_UYVY), 640);
  EXPECT_EQ(PeakUnitsPerRow(640, PT_RAW16), 640);
}

TEST_F(PluginPublish, FrameThatDoesNotFitIsNeitherWrittenNorAnnounced) {
  // A small picture goes first so that the mapping holds known bytes; otherwise an untouched
  // mapping could not be told from one overwritten with zeros.
  ASSERT_TRUE(Publish(FakePicture(2, 2, PT_UYVY, 8, 12)));
  const std::vector<std::uint8_t> before(mapping_.Data(), mapping_.Data() + 1024);
  const std::size_t recordsBefore = plugins_[0].RecordCount();

  // 4096 x 3072 UYVY as Y, U, V: 36 MiB and the header, into 32 MiB.
  const FakePicture big(4096, 3072, PT_UYVY, 8, std::uint64_t{4096} * 3072 * 3);
  EXPECT_FALSE(Publish(big));
  // The size is checked before the copy is asked for, so the refusal costs no copying.
  EXPECT_EQ(big.copies, 0);
  EXPECT_EQ(std::vector<std::uint8_t>(mapping_.Data(), mapping_.Data() + 1024), before);
  EXPECT_EQ(plugins_[0].RecordCount(), recordsBefore);

  // One byte less than the mapping still fits.
  const FakePicture exact(1, 1, PT_UYVY, 8, 32 * kMiB - PLG_PICTURE_HEADER_BYTES);
  // With its header this block is exactly 32 MiB, the size of the mapping, and is still published.
  EXPECT_TRUE(Publish(exact));
  const FakePicture over(1, 1, PT_UYVY, 8, 32 * kMiB - PLG_PICTURE_HEADER_BYTES + 1);
  // One more byte exceeds the mapping and is refused, which pins the limit from both sides.
  EXPECT_FALSE(Publish(over));
}

TEST_F(PluginPublish, PictureTypeWithoutCopyPublishesTheHeaderOnly) {
  // Zero pixel bytes leave a block of header alone; the frame is still announced, with its real
  // size and type.
  const FakePicture raw16(640, 480, PT_RAW16, 16, 0);
  ASSERT_TRUE(Publish(raw16));
  const auto records = plugins_[1].Records();
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[3], (TestPluginRecord{WM_PLG_FRAME_BYTES, 0, 0}));
  EXPECT_EQ(records[4], (TestPluginRecord{WM_PLG_NEW_FRAME, PT_RAW16, 0}));
  // A byte count of 0 does not mean that no block was written: the plug-in still reads the header.
  EXPECT_EQ(plugins_[1].Picture().size(), PLG_PICTURE_HEADER_BYTES);
}

TEST_F(PluginPublish, NothingHappensWithoutAListeningPlugin) {
  // The mapping stays open and writable, so the missing listener is the only reason left to
  // refuse.
  host_.control.StopAll();
  const FakePicture frame(2, 2, PT_UYVY, 8, 12);
  EXPECT_FALSE(Publish(frame));
  EXPECT_EQ(frame.copies, 0);
}

TEST_F(PluginPublish, ReadOnlyOrClosedMappingIsNotWritten) {
  const FakePicture frame(2, 2, PT_UYVY, 8, 12);
  plat::NamedMapping readOnly;
  // A second view of the same mapping, opened read-only: it has bytes and fits the block, so only
  // the Writable check stops the copy.
  ASSERT_EQ(readOnly.Open(mappingName_, plat::NamedMapping::Access::ReadOnly), plat::kErrorSuccess);
  EXPECT_FALSE(PublishToPlugins(host_.control, overlay_, readOnly, frame));
  // Never opened, so this one stops at the IsOpen check.
  plat::NamedMapping closed;
  EXPECT_FALSE(PublishToPlugins(host_.control, overlay_, closed, frame));
  EXPECT_EQ(frame.copies, 0);
}

// Frames of the frame store, as the view hands them over.
struct StoreCase {
  const char *name;
  std::uint32_t pictureType;
  int boardModel, inputBits;
  std::uint32_t width, height;
  // When false, the two expected values after it are not looked at.
  bool published;
  // The byte count expected here excludes the header, as in WM_PLG_FRAME_BYTES.
  std::uint32_t announcedType, pixelBytes;
};
// Lets the test framework print the case name on a failure instead of the raw bytes of the struct.
std::ostream &operator<<(std::ostream &out, const StoreCase &c) { return out << c.name; }

// Each case gets a fresh mapping and freshly started plug-ins, so records from one case cannot
// leak into the next.
class PluginPublishStoreFrame : public PluginPublish, public testing::WithParamInterface<StoreCase> {};

TEST_P(PluginPublishStoreFrame, PublishesWhatFitsAsTheStoreWritesIt) {
  const StoreCase &c = GetParam();
  CFrameData frame;
  frame.format = {c.pictureType, c.boardModel, c.inputBits, 1, 0};
  FrameHeader header{};
  header.status = 2;
  header.frameWidth = c.width;
  header.frameHeight = c.height;
  ASSERT_TRUE(frame.SetHeader(header));
  for (std::uint32_t i = 0; i < frame.BufferSize(); ++i)
    frame.Pixels()[i] = static_cast<std::uint8_t>(i * 13);
  // The peak is searched in the frame itself, so the announced value is compared with the
  // overlay's result rather than with a number written into the case.
  FindFramePeak(overlay_, frame);

  // Goes past Publish, which takes only a FakePicture, so the settling has to be done here.
  ASSERT_EQ(PublishToPlugins(host_.control, overlay_, mapping_, CFramePictureSource(frame)), c.published);
  TestHost::Settle();
  const auto records = plugins_[0].Records();
  if (!c.published) {
    EXPECT_TRUE(records.empty());
    return;
  }
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[1], (TestPluginRecord{WM_PLG_PEAK_VALUE, static_cast<WPARAM>(overlay_.PeakValue()), 0}));
  EXPECT_EQ(records[2], (TestPluginRecord{WM_PLG_FRAME_SIZE, c.width, c.height}));
  EXPECT_EQ(records[3], (TestPluginRecord{WM_PLG_FRAME_BYTES, c.pixelBytes, 0}));
  EXPECT_EQ(records[4], (TestPluginRecord{WM_PLG_NEW_FRAME, c.announcedType, 0}));
  // The expected block comes from the frame's own copy. The test therefore proves that the plug-in
  // receives it unchanged, not that the conversion itself is right.
  std::vector<std::uint8_t> block(frame.PluginPictureBytes(true));
  ASSERT_TRUE(frame.CopyToPluginPicture(block));
  EXPECT_EQ(plugins_[0].Picture(), block);
}

// The sizes follow from the pixels: 4 x 2 x 3 = 24 for UYVY and 6 x 3 x 2 = 36 for RGB565. RAW16
// has no pixel copy and gives 0. The last case needs 36 MiB plus the header and is not published.
INSTANTIATE_TEST_SUITE_P(
    Frames, PluginPublishStoreFrame,
    testing::Values(StoreCase{"UyvySixteenBitBus", PT_UYVY, 9, 16, 4, 2, true, PT_UYVY_16BIT, 24},
                    StoreCase{"Rgb565", PT_RGB565, 9, 8, 6, 3, true, PT_RGB565, 36},
                    StoreCase{"Raw16FromMipiBoard", PT_RAW16, 6, 8, 640, 480, true, PT_RAW16, 0},
                    StoreCase{"Uyvy4096x3072Into32MiB", PT_UYVY, 9, 8, 4096, 3072, false, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
