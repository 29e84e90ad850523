// The Memory Dump dialog's rows, slider and scroll bar, and the texts of frames and samples.
#include "lens/memory_dump.h"

#include <gtest/gtest.h>

#include <numeric>

#include "lens/sample_texts.h"

namespace lens {
namespace {

// Checks the dump model by giving it bytes and frame records, sending slider and scroll actions,
// and comparing its texts, its positions and the frame number it returns. The slider and the
// scroll position are coupled: moving one can move the other, and an empty result means that no
// frame is reported. The test bytes count up from 0 and wrap after 255. The last tests cover the
// text functions for records and samples.
std::vector<std::uint8_t> Bytes(std::size_t n) {
  std::vector<std::uint8_t> b(n);
  std::iota(b.begin(), b.end(), std::uint8_t{0});
  return b;
}

TEST(MemoryDump, ShowsTenRowsOfSixteenAndCutsTheLastRow) {
  // 100 bytes make six full rows and a seventh with four bytes, at offset 0x60.
  const auto data = Bytes(100);
  const std::vector<FrameRecord> frames{FrameRecord()};
  MemoryDumpModel dump;
  dump.SetData(data, true, &frames);
  EXPECT_EQ(dump.OffsetText(), "0x00000000\r\n0x00000010\r\n0x00000020\r\n0x00000030\r\n0x00000040\r\n"
                               "0x00000050\r\n0x00000060");
  const std::string bytes = dump.BytesText();
  // A full row is 16 pairs and 15 spaces, 47 characters, and the line break adds two.
  EXPECT_EQ(bytes.substr(0, 49), "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\r\n");
  EXPECT_EQ(bytes.substr(bytes.rfind('\n') + 1), "60 61 62 63");
  EXPECT_LT(dump.ScrollMaximum(), 0) << "below 160 bytes";
  dump.OnScroll(DumpAction::kPageDown, 0);
  EXPECT_EQ(dump.ScrollPosition(), 0) << "the dump still starts at row 0";
}

TEST(MemoryDump, WithoutDataItIsEmptyAndIgnoresMoves) {
  MemoryDumpModel dump;
  dump.SetData({}, false, nullptr);
  EXPECT_EQ(dump.OffsetText(), "");
  EXPECT_EQ(dump.BytesText(), "");
  EXPECT_EQ(dump.OnSlider(DumpAction::kLineDown, 0), std::nullopt);
  EXPECT_EQ(dump.OnScroll(DumpAction::kLineDown, 0), std::nullopt);
  EXPECT_EQ(dump.SetFrame(1), std::nullopt);
  EXPECT_EQ(dump.FrameNumber(), 1);
}

class MemoryDumpFrames : public testing::Test {
protected:
  void SetUp() override { dump.SetData(data, true, &frames); }
  // Frames numbered 1, 2 and 4 (3 was broken off).
  const std::vector<FrameRecord> frames{
      {0, 1599, 10, 2, 1, 0, 0}, {1600, 3199, 10, 2, 2, 0, 0}, {4000, 6399, 10, 2, 4, 0, 0}};
  const std::vector<std::uint8_t> data = Bytes(8000);
  // Declared last, so it is destroyed before the frames whose address it was given.
  MemoryDumpModel dump;
};

TEST_F(MemoryDumpFrames, TheSliderMovesTheDumpAndTheView) {
  EXPECT_EQ(dump.FrameCount(), 3);
  // Frame 2 starts at byte 1600, and 1600 / 16 is row 100, shown as offset 0x640.
  EXPECT_EQ(dump.OnSlider(DumpAction::kThumb, 2), 2);
  EXPECT_EQ(dump.ScrollPosition(), 100);
  EXPECT_EQ(dump.OffsetText().substr(0, 10), "0x00000640");
  EXPECT_EQ(dump.OnSlider(DumpAction::kLineDown, 0), std::nullopt) << "no record carries 3";
  EXPECT_EQ(dump.FrameNumber(), 3);
  EXPECT_EQ(dump.ScrollPosition(), 100) << "a missing number moves nothing else";
  EXPECT_EQ(dump.OnSlider(DumpAction::kBottom, 0), std::nullopt) << "the slider ends at the record count";
  EXPECT_EQ(dump.OnSlider(DumpAction::kTop, 0), 1);
  EXPECT_EQ(dump.OnSlider(DumpAction::kPageUp, 0), 1) << "clamped at 1";
  // The limit is the number of records, 3, so 4 is refused although a record carries that number.
  EXPECT_EQ(dump.SetFrame(4), std::nullopt) << "beyond the records";
  EXPECT_EQ(dump.FrameNumber(), 1);
  EXPECT_EQ(dump.SetFrame(2), 2);
}

TEST_F(MemoryDumpFrames, ScrollingIntoAnotherFramesBytesMovesTheSlider) {
  // Row 99 starts at byte 1584, still inside frame 1, which ends at 1599. One line further is byte
  // 1600, the first of frame 2.
  EXPECT_EQ(dump.OnScroll(DumpAction::kThumb, 99), std::nullopt) << "still frame 1";
  EXPECT_EQ(dump.OnScroll(DumpAction::kLineDown, 0), 2);
  EXPECT_EQ(dump.FrameNumber(), 2);
  // Row 210 starts at byte 3360, between the end of frame 2 at 3199 and the next start at 4000.
  EXPECT_EQ(dump.OnScroll(DumpAction::kThumb, 210), 4) << "the gap after frame 2 belongs to the next record";
  EXPECT_EQ(dump.OnScroll(DumpAction::kBottom, 0), std::nullopt);
  EXPECT_EQ(dump.ScrollPosition(), 8000 / 16 - 10);
  EXPECT_EQ(dump.OnScroll(DumpAction::kTop, 0), 1);
}

TEST(DatDataInfo, ColumnsOfARecord) {
  // No width is given to the record: 307200 pixels over 480 lines yield the 640 expected below,
  // and the height equals the line count.
  const std::vector<FrameRecord> frames{{0, 99, 640 * 480, 480, 7, 3, 160}};
  const char *expected[] = {"7", "307200", "480", "640", "480", "3", "160"};
  for (std::size_t c = 0; c < kDatDataInfoColumns.size(); ++c) EXPECT_EQ(DatDataInfoText(frames, 0, c), expected[c]);
  EXPECT_EQ(DatDataInfoText(frames, 1, 0), "") << "beyond the list";
  EXPECT_EQ(std::string(kDatDataInfoColumns[1]), "PixcelCount");
}

TEST(SampleTexts, DataTypesChannelsAndValues) {
  EXPECT_EQ(DataTypeName(0x2B), "RAW10");
  EXPECT_EQ(DataTypeName(0x1E), "YUV422 8-bit");
  EXPECT_EQ(DataTypeName(0x2E), "") << "RAW16 is not in the name table";
  EXPECT_EQ(VirtualChannelText(std::uint64_t{0xA} << 44), "0x0a");
  // Shifts count bits: 8 skips the two digits EF, so two bytes read 0xabcd.
  const std::uint64_t sample = 0xF123456789ABCDEFull;
  const struct {
    ValueEntry entry;
    const char *text;
  } cases[] = {{{"a", 0, 1}, "0xef"},  {{"b", 8, 2}, "0xabcd"}, {{"c", 32, 4}, "0xf1234567"},
               {{"d", 60, 2}, "0x000f"}, {{"e", 64 + 4, 1}, "0xde"}, {{"f", -4, 1}, "0x0f"}, {{"g", 0, 3}, ""}};
  for (const auto &c : cases) EXPECT_EQ(ValueText(c.entry, sample), c.text) << c.entry.name;
}

}  // namespace
}  // namespace lens
