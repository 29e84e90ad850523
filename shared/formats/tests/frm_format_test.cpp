// FrmHeader layout and writer rules, frame file walks over memory and disk, raw frame files.
#include "formats/frm_format.h"

#include <gtest/gtest.h>

#include "test_support.h"

using formats::FormatErrc;
using formats_test::Counting;

namespace {

// Checks the 40-byte frame header, the rules by which each kind of save fills it, and files made
// of header and data records placed back to back. FrameRecordWalker steps through such a file in
// memory and FrameFileReader does so on disk; in both, Next yields records until the end or a cut,
// and status() tells which of the two it was. FrameFileWriter and WriteRawFrameFile produce the
// files, which are read back or compared with a golden file.
TEST(FrmHeader, FieldsAreLittleEndianAtTheirOffsets) {
  FrmHeader h;
  // The values are chosen so that the encoded bytes count 1, 2, 3 up to 40: a field at a wrong
  // offset or in the wrong byte order shows up at its index.
  h.width = 0x04030201;
  h.height = 0x08070605;
  h.bits = 0x0A09;
  h.fieldFlag = 0x0C0B;
  h.reserved12 = 0x100F0E0D;
  h.frameNumber = 0x14131211;
  h.dataBytes = 0x18171615;
  h.pictureType = 0x1C1B1A19;
  h.milliseconds = 0x201F1E1D;
  h.reserved32 = 0x2827262524232221;
  const auto bytes = h.Encode();
  for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], i + 1) << i;
  EXPECT_EQ(FrmHeader::Decode(bytes), h);
  // One byte less than the header must be refused instead of being decoded in part.
  EXPECT_EQ(FrmHeader::Parse(std::span(bytes).first(39)).code(), FormatErrc::kShortHeader);
}

TEST(FrmHeader, BitsFollowThePictureType) {
  // Type 99 stands for an unlisted type and falls back to 8 bits.
  const std::pair<std::uint32_t, std::uint16_t> cases[] = {{0, 8},  {2, 8},  {6, 10}, {7, 12}, {8, 16},
                                                           {9, 20}, {10, 8}, {13, 8}, {14, 8}, {99, 8}};
  for (const auto &[type, bits] : cases) EXPECT_EQ(FrmHeader::BitsForPictureType(type), bits) << type;
}

TEST(FrmHeader, MonitoringSaveRowForVgaFrames) {
  struct Case {
    const char *what;
    std::uint32_t height, type, model;
    bool interlace;
    std::uint32_t wantHeight, wantBytes, wantType;
    std::uint16_t wantField, wantBits;
  };
  // The byte counts follow from width, height and bytes per pixel: 640 * 480 * 2 = 614400 for
  // UYVY. RAW20 takes 2 bytes per pixel on model 9 but 3 on model 6, hence 921600. Interlace
  // raises an even height of 480 to 481 and leaves 481 alone. The field flag follows the height
  // passed in, not the one written, so it stays 0 when interlace added the line.
  const Case cases[] = {
      {"UYVY", 480, 0, 9, false, 480, 614400, 0, 0, 8},
      {"RAW8", 480, 2, 9, false, 480, 307200, 2, 0, 8},
      {"RGB24", 480, 13, 9, false, 480, 921600, 13, 0, 8},
      {"RAW20 on model 9", 480, 9, 9, false, 480, 614400, 9, 0, 20},
      {"RAW20 on model 6", 480, 9, 6, false, 480, 921600, 9, 0, 20},
      {"odd height", 481, 0, 9, false, 481, 615680, 0, 1, 8},
      {"odd height with interlace", 481, 0, 9, true, 481, 615680, 0, 1, 8},
      {"interlace adds a line", 480, 0, 9, true, 481, 615680, 0, 0, 8},
      {"YUY2 on model 6 is written as UYVY", 480, 3, 6, false, 480, 614400, 0, 0, 8},
      {"YUY2 on model 9 stays", 480, 3, 9, false, 480, 614400, 3, 0, 8},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const auto h = FrmHeader::ForMonitoringSave(640, c.height, c.type, c.model, c.interlace);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->width, 640u);
    EXPECT_EQ(h->height, c.wantHeight);
    EXPECT_EQ(h->dataBytes, c.wantBytes);
    EXPECT_EQ(h->pictureType, c.wantType);
    EXPECT_EQ(h->fieldFlag, c.wantField);
    EXPECT_EQ(h->bits, c.wantBits);
    EXPECT_EQ(h->frameNumber, 0u);
    EXPECT_EQ(h->milliseconds, 0u);
  }
  EXPECT_EQ(MonitoringSaveFrameBytes(3, 3, 0, 9), 64u);  // 18 bytes round up to 64
  // The product of these sizes is far beyond the 32-bit dataBytes field, so no header is returned
  // instead of one with a wrapped count.
  EXPECT_FALSE(FrmHeader::ForMonitoringSave(0xFFFFFFFF, 0xFFFFFFFF, 13, 9, false));
}

TEST(FrmHeader, BoardFrameRecordingAndRawSaveRows) {
  const auto rec = FrmHeader::ForBoardFrameRecording(0x80000005, 1920, 1080, 4147200, 8, 33);
  EXPECT_EQ(rec.frameNumber, 5u);  // without the last-frame bit
  EXPECT_EQ(rec.bits, 8);          // RAW16 is written with 8 bits here
  EXPECT_EQ(rec.pictureType, 8u);
  EXPECT_EQ(rec.milliseconds, 33u);
  // Types 6 and 7 get the same depths as in BitsForPictureType; type 8 above differs, as that
  // function gives 16 for it.
  EXPECT_EQ(FrmHeader::ForBoardFrameRecording(0, 1, 1, 2, 6, 0).bits, 10);
  EXPECT_EQ(FrmHeader::ForBoardFrameRecording(0, 1, 1, 2, 7, 0).bits, 12);

  // With 16 as the fourth argument, type 0 is stored as type 10; with 8 it stays 0. Type 7 keeps
  // its own depth of 12 bits even with 16.
  const auto raw = FrmHeader::ForRawFrameSave(640, 480, 0, 16, 614400);
  EXPECT_EQ(raw.pictureType, 10u);
  EXPECT_EQ(raw.bits, 8);
  EXPECT_EQ(raw.dataBytes, 614400u);
  EXPECT_EQ(FrmHeader::ForRawFrameSave(640, 480, 0, 8, 614400).pictureType, 0u);
  EXPECT_EQ(FrmHeader::ForRawFrameSave(640, 480, 7, 16, 614400).bits, 12);
}

// Frame file bytes from (header, data) records.
std::vector<std::uint8_t> FrameFile(const std::vector<std::uint32_t> &dataBytes) {
  std::vector<std::uint8_t> file;
  std::uint32_t number = 0;
  for (std::uint32_t n : dataBytes) {
    FrmHeader h;
    h.width = n;
    h.height = 1;
    h.frameNumber = number++;
    h.dataBytes = n;
    const auto head = h.Encode();
    file.insert(file.end(), head.begin(), head.end());
    // The number was already raised when the header was filled, so the data of frame 0 counts from
    // 1, that of frame 1 from 2. Neighbouring records therefore differ in content.
    const auto data = Counting(n, static_cast<std::uint8_t>(number));
    file.insert(file.end(), data.begin(), data.end());
  }
  return file;
}

TEST(FrameRecordWalker, ReadsRecordsOfDifferentLengthsOneByOne) {
  const auto file = FrameFile({64, 0, 128, 8});
  FrameRecordWalker walker(file);
  std::vector<std::uint64_t> offsets;
  while (auto record = walker.Next()) {
    offsets.push_back(record->offset);
    EXPECT_EQ(record->data.size(), record->header.dataBytes);
    // The record's data points into the caller's buffer and is no copy, so the buffer must outlive
    // the records taken from it.
    EXPECT_EQ(record->data.data(), file.data() + record->offset + 40);
  }
  // Next returns nothing both at a proper end and at a cut; a good status is what tells the caller
  // that the whole file was walked.
  EXPECT_TRUE(walker.status()) << walker.status().message();
  // Each offset is the one before plus 40 and the data length: 0 + 40 + 64 = 104, then 104 + 40 =
  // 144, then 144 + 40 + 128 = 312.
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, 104, 144, 312}));  // a 0-byte record is 40 bytes
  EXPECT_EQ(walker.Offset(), file.size());
}

TEST(FrameRecordWalker, ACutLastRecordEndsTheWalkWithAReason) {
  struct Case {
    const char *what;
    std::size_t keep;  // bytes of FrameFile({64, 64}) kept
    FormatErrc code;
  };
  // A record with 64 data bytes takes 104 bytes. Keeping 104 + 39 leaves the second header one
  // byte short; 104 + 40 + 63 leaves its header whole and its data one byte short.
  const Case cases[] = {
      {"second header cut", 104 + 39, FormatErrc::kShortHeader},
      {"second data cut", 104 + 40 + 63, FormatErrc::kShortData},
      {"first header cut", 10, FormatErrc::kShortHeader},
  };
  for (const auto &c : cases) {
    auto file = FrameFile({64, 64});
    file.resize(c.keep);
    FrameRecordWalker walker(file);
    std::size_t records = 0;
    while (walker.Next()) ++records;
    // The whole record before the cut is still delivered; the error concerns just the record that
    // is incomplete.
    EXPECT_EQ(records, c.keep >= 104 ? 1u : 0u) << c.what;
    EXPECT_EQ(walker.status().code(), c.code) << c.what;
  }
  // A dataBytes near 2^32 is weighed against the bytes present, not added up in 32 bits.
  auto file = FrameFile({16});
  // Bytes 20 to 23 hold dataBytes. Added to the 40 header bytes in 32 bits, 0xFFFFFFFF would wrap
  // to 39 and seem to fit into this 56-byte file.
  file[20] = file[21] = file[22] = file[23] = 0xFF;
  FrameRecordWalker walker(file);
  EXPECT_FALSE(walker.Next());
  EXPECT_EQ(walker.status().code(), FormatErrc::kShortData);
}

TEST(FrameFileRoundTrip, VgaRecordsRoundTripThroughWriterAndReader) {
  formats_test::ScratchDir dir;
  const auto header = FrmHeader::ForMonitoringSave(640, 480, 0, 9, false);
  ASSERT_TRUE(header);
  FrameFileWriter writer;
  ASSERT_TRUE(writer.Open(dir.File("run0001.frm"), formats::WriteMode::kDirect));
  for (std::uint32_t i = 0; i < 3; ++i) {
    FrmHeader h = *header;
    h.frameNumber = i;
    ASSERT_TRUE(writer.Append(h, Counting(h.dataBytes, static_cast<std::uint8_t>(i))));
  }
  // Each record is the 40-byte header plus 614400 data bytes.
  EXPECT_EQ(writer.BytesWritten(), 3u * 614440u);
  ASSERT_TRUE(writer.Commit());

  FrameFileReader reader;
  ASSERT_TRUE(reader.Open(dir.File("run0001.frm")));
  EXPECT_EQ(reader.FileSize(), 1843320u);
  std::vector<std::uint64_t> offsets;
  // One buffer serves all three frames, which works because ReadData wants a buffer of exactly
  // dataBytes bytes and the frames are equally long.
  std::vector<std::uint8_t> data(614400);
  while (auto record = reader.Next()) {
    offsets.push_back(record->offset);
    EXPECT_EQ(record->header.frameNumber, offsets.size() - 1);
    // Next delivers the header and the offset; the data is fetched by this separate call into the
    // caller's buffer.
    ASSERT_TRUE(reader.ReadData(*record, data));
    EXPECT_EQ(data, Counting(614400, static_cast<std::uint8_t>(record->header.frameNumber)));
  }
  EXPECT_TRUE(reader.status());
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, 614440, 1228880}));
}

TEST(FrameFileRoundTrip, DiskReaderStopsAtACutRecordLikeTheMemoryWalk) {
  formats_test::ScratchDir dir;
  auto file = FrameFile({64, 0, 64});
  // Without its last byte the third record has 63 of its 64 data bytes, so the first two records,
  // one of them empty, can still be read.
  file.resize(file.size() - 1);
  formats_test::PutFile(dir.File("cut.frm"), file);
  FrameFileReader reader;
  ASSERT_TRUE(reader.Open(dir.File("cut.frm")));
  std::size_t records = 0;
  while (auto record = reader.Next()) {
    std::vector<std::uint8_t> data(record->header.dataBytes);
    EXPECT_TRUE(reader.ReadData(*record, data));
    ++records;
  }
  EXPECT_EQ(records, 2u);
  EXPECT_EQ(reader.status().code(), FormatErrc::kShortData);

  std::vector<std::uint8_t> wrongSize(3);
  // A buffer of 3 bytes for a 64-byte record is refused as a bad field, so a mismatch does not
  // turn into a partial read.
  EXPECT_EQ(reader.ReadData({0, FrmHeader{.dataBytes = 64}}, wrongSize).code(), FormatErrc::kBadField);
  EXPECT_EQ(reader.Open(dir.File("missing.frm")).code(), FormatErrc::kIo);
}

TEST(FrameFileRoundTrip, WriterRefusesDataThatDisagreesWithTheHeader) {
  formats_test::ScratchDir dir;
  FrameFileWriter writer;
  ASSERT_TRUE(writer.Open(dir.File("a.frm"), formats::WriteMode::kReplace));
  EXPECT_EQ(writer.Append(FrmHeader{.dataBytes = 10}, Counting(9, 0)).code(), FormatErrc::kBadField);
  // Abandon discards the file while the writer still exists; the folder is empty without waiting
  // for the destructor.
  writer.Abandon();
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(RawFrameFile, MatchesTheGoldenFile) {
  formats_test::ScratchDir dir;
  // 4 by 2 pixels at 2 bytes each make the 16 data bytes, and the header gets type 10.
  const FrmHeader h = FrmHeader::ForRawFrameSave(4, 2, 0, 16, 16);
  ASSERT_TRUE(WriteRawFrameFile(dir.File("raw.frm"), h, Counting(16, 0x40)));
  EXPECT_EQ(formats_test::FileBytes(dir.File("raw.frm")), formats_test::Golden("raw_frame.frm"));
}

}  // namespace
