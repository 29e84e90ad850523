// DatHeader layout, the ID and time rules, sample word accessors and the recording readers.
#include "formats/dat_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <map>

#include "test_support.h"

using formats::FormatErrc;
using formats_test::Golden;

namespace {

// Pins the recording format down to single bytes and bits. One golden file with 1000 sample bytes
// serves as reference, and this function builds the header it must contain, so encoding, decoding
// and file reading are all held against the same values. The sample tests assemble words bit by
// bit and query the accessors. The parser tests use recordings whose header and real length can
// disagree, and expect a specific error code for each kind of damage.
DatHeader GoldenHeader() {
  DatHeader h;
  h.ID = DatHeader::MakeId("4.5.0.3");
  h.version_of_firmware = 0x21;
  h.version_of_hardware = 0x03;
  h.num_of_hardware = 0x0102;
  h.num_of_scan = 1000;
  h.data_width = 1;
  h.num_of_channel_range = 1;
  h.SetStartTime({2025, 1, 14, 9, 30, 5, 7});
  return h;
}

TEST(DatHeader, EncodesTheGoldenRecordingHeader) {
  const auto golden = Golden("recording_1000.dat");
  // Taking the first 60 bytes of a shorter span would be undefined, so the test stops here if the
  // golden file is too short.
  ASSERT_GE(golden.size(), DatHeader::kSize);
  const auto bytes = GoldenHeader().Encode();
  // Compares just the header; the samples of the file lie behind the end of bytes.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), golden.begin()));
  EXPECT_EQ(DatHeader::Decode(std::span(golden).first<DatHeader::kSize>()), GoldenHeader());
}

// Each field lands at the offset and size of the DAT information list and nowhere else.
TEST(DatHeader, EveryFieldOccupiesExactlyItsListedBytes) {
  // One filler per field, each setting all of the field's bytes to something other than zero. In
  // the encoded header the nonzero bytes then mark exactly where the field lies.
  const std::map<std::string_view, std::function<void(DatHeader &)>> fill = {
      {"ID", [](DatHeader &h) { h.ID.fill('x'); }},
      {"version_of_firmware", [](DatHeader &h) { h.version_of_firmware = 0xFF; }},
      {"version_of_hardware", [](DatHeader &h) { h.version_of_hardware = 0xFF; }},
      {"num_of_hardware", [](DatHeader &h) { h.num_of_hardware = 0xFFFF; }},
      {"compression_flag", [](DatHeader &h) { h.compression_flag = 0xFF; }},
      {"num_of_scan", [](DatHeader &h) { h.num_of_scan = 0xFFFFFFFF; }},
      {"data_width", [](DatHeader &h) { h.data_width = 0xFFFF; }},
      {"channel_order", [](DatHeader &h) { h.channel_order = 0xFFFF; }},
      {"ad_range", [](DatHeader &h) { h.ad_range = 0xFFFF; }},
      {"scan_rate", [](DatHeader &h) { h.scan_rate = std::bit_cast<double>(~std::uint64_t{0}); }},
      {"num_of_channel_range", [](DatHeader &h) { h.num_of_channel_range = 0xFFFF; }},
      {"start_date", [](DatHeader &h) { h.start_date.fill('x'); }},
      {"start_time", [](DatHeader &h) { h.start_time.fill('x'); }},
      {"start_millisec", [](DatHeader &h) { h.start_millisec.fill('x'); }},
      {"board_kind", [](DatHeader &h) { h.board_kind = 0xFF; }},
      {"reserve", [](DatHeader &h) { h.reserve = 0xFF; }},
      {"offset", [](DatHeader &h) { h.offset = 0xFFFFFFFF; }},
  };
  std::size_t covered = 0;
  for (const auto &field : kDatHeaderFields) {
    SCOPED_TRACE(std::string(field.name));
    // A new header per field: the test relies on a default header encoding to zero bytes alone, or
    // bytes outside the field would show up.
    DatHeader h;
    // at throws for a name without a filler, so a field added to the list but not to this map
    // fails the test.
    fill.at(field.name)(h);
    const auto bytes = h.Encode();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const bool inside = i >= field.offset && i < std::size_t{field.offset} + field.size;
      EXPECT_EQ(bytes[i] != 0, inside) << "byte " << i;
    }
    // Bytes are compared instead of headers because scan_rate with all bits set is a NaN, which is
    // not equal to itself.
    EXPECT_EQ(DatHeader::Decode(bytes).Encode(), bytes);
    covered += field.size;
  }
  // The listed sizes must add up to the whole header, so a gap between fields would be noticed.
  EXPECT_EQ(covered, DatHeader::kSize);
}

TEST(DatHeader, IdKeepsFirstNineAndLastCharacterOfLongTexts) {
  struct Case {
    std::string_view version;
    std::string_view id;  // all 10 bytes
  };
  // The explicit length of 10 keeps the trailing zero bytes in the comparison; without it the text
  // would end at the first one.
  const Case cases[] = {
      {"4.5.0.3", std::string_view("ZORMon4.53", 10)},
      {"4.50", std::string_view("ZORMon4.50", 10)},  // exactly 10: kept whole
      {"4.5.0", std::string_view("ZORMon4.50", 10)},
      {"1.0", std::string_view("ZORMon1.0\0", 10)},
      {"", std::string_view("ZORMon\0\0\0\0", 10)},  // no version information
  };
  for (const auto &c : cases) {
    const auto id = DatHeader::MakeId(c.version);
    EXPECT_EQ(std::string_view(id.data(), id.size()), c.id) << c.version;
  }
}

// Years are cut to two digits, and milliseconds are padded with spaces to three characters, so 42
// becomes a space and 42.
TEST(DatHeader, StartTimeTextsHaveFixedWidths) {
  DatHeader h;
  h.SetStartTime({2009, 12, 31, 23, 59, 58, 999});
  EXPECT_EQ(std::string_view(h.start_date.data(), 8), "09/12/31");
  EXPECT_EQ(std::string_view(h.start_time.data(), 8), "23:59:58");
  EXPECT_EQ(std::string_view(h.start_millisec.data(), 3), "999");
  h.SetStartTime({2025, 1, 2, 3, 4, 5, 42});
  EXPECT_EQ(std::string_view(h.start_millisec.data(), 3), " 42");
  // A broken clock value is cut to the field, never spilled into the next one.
  h.SetStartTime({2025, 1, 2, 3, 4, 5, 12345});
  EXPECT_EQ(std::string_view(h.start_millisec.data(), 3), "123");
  // Still 0, which shows that the two digits cut from 12345 did not run on into this field.
  EXPECT_EQ(h.board_kind, 0);
}

// The place of the two flags depends on the width code: VSync is bit 8 of a 16-bit word, bit 24 of
// a 32-bit word and bit 40 of a 64-bit word, and HSync is the bit above it.
TEST(DatSample, ParallelFlagUnitsSitAboveTheData) {
  struct Case {
    std::uint16_t width;
    std::uint64_t word;
    bool vsync, hsync;
    std::uint32_t data;
  };
  const Case cases[] = {
      {1, 0x01AB, true, false, 0xAB},
      {1, 0x02CD, false, true, 0xCD},
      {2, 0x0300'1234, true, true, 0x1234},
      {2, 0x0000'FFFF, false, false, 0xFFFF},
      {3, 0x0000'0100'89AB'CDEF, true, false, 0x89ABCDEF},
      {3, 0x0000'0200'0000'0001, false, true, 1},
  };
  for (const auto &c : cases) {
    std::uint8_t bytes[8];
    // Lays the word out low byte first, as in a file. Load takes 2, 4 or 8 of these bytes
    // according to the width code.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(c.word >> (8 * i));
    const DatSample s = DatSample::Load(bytes, c.width);
    EXPECT_EQ(s.Word(), c.word);
    EXPECT_EQ(s.VSync(), c.vsync) << std::hex << c.word;
    EXPECT_EQ(s.HSync(), c.hsync) << std::hex << c.word;
    EXPECT_EQ(s.Data(), c.data) << std::hex << c.word;
  }
  // The 32-bit word has room for 24 data bits below its flags; Rgb24Data returns them all.
  EXPECT_EQ(DatSample(0x00AB'CDEF, 2).Rgb24Data(), 0xABCDEFu);
}

TEST(DatSample, MipiFieldsOfTheSixtyFourBitWord) {
  // Each virtual channel has three neighbouring bits from bit 32 on, in the order DE, HS, VS.
  // Channel 2 therefore owns bits 38 to 40 and channel 0 bits 32 to 34. The bits set here belong
  // to two channels, so an accessor that ignores its channel argument gives a wrong answer below.
  const std::uint64_t word = (std::uint64_t{1} << 56)          // CRC error
                             | (std::uint64_t{1} << 54)        // ECC[0] error
                             | (std::uint64_t{0x2B} << 48)     // RAW10
                             | (std::uint64_t{0x2} << 44)      // virtual channel 2
                             | (std::uint64_t{1} << (32 + 6))  // DE of channel 2
                             | (std::uint64_t{1} << (34 + 6))  // VS of channel 2
                             | (std::uint64_t{1} << (33 + 0))  // HS of channel 0
                             | 0xDEADBEEF;
  const DatSample s(word, 3);
  EXPECT_EQ(s.MipiData(), 0xDEADBEEFu);
  EXPECT_EQ(s.DataType(), 0x2B);
  EXPECT_EQ(s.VirtualChannel(), 2);
  EXPECT_TRUE(s.CrcError());
  EXPECT_TRUE(s.EccError0());
  EXPECT_FALSE(s.EccError1());
  EXPECT_TRUE(s.DataEnable(2));
  EXPECT_TRUE(s.FrameSync(2));
  EXPECT_FALSE(s.LineSync(2));
  EXPECT_TRUE(s.LineSync(0));
  EXPECT_FALSE(s.DataEnable(0));
  EXPECT_FALSE(s.DataEnable(4));  // there are four channels
  // The flags are bits 32 to 47, which include the virtual channel number but not the data type or
  // the error bits.
  EXPECT_EQ(s.MipiFlags(), static_cast<std::uint16_t>(word >> 32));
}

// numOfScan is what the header claims and present is how many sample bytes really follow, so a
// test can make them disagree. The counting bytes give the samples known values; the header then
// overwrites the first 60.
std::vector<std::uint8_t> Recording(std::uint16_t dataWidth, std::uint32_t numOfScan, std::size_t present) {
  DatHeader h;
  h.data_width = dataWidth;
  h.num_of_scan = numOfScan;
  auto bytes = formats_test::Counting(DatHeader::kSize + present, 0);
  h.Encode(std::span(bytes).first<DatHeader::kSize>());
  return bytes;
}

// The header says 1000 sample bytes, and the padding behind them must not count as samples.
TEST(ParseDatRecording, TakesTheSamplesAndIgnoresPadding) {
  const auto golden = Golden("recording_1000.dat");
  auto rec = ParseDatRecording(golden);
  ASSERT_TRUE(rec) << rec.message();
  EXPECT_EQ(rec->samples.size(), 1000u);
  // Equal addresses show that samples is a view into the input and not a copy.
  EXPECT_EQ(rec->samples.data(), golden.data() + 60);
  const DatSampleSpan samples = rec->Samples();
  // Width code 1 means 2 bytes per sample, so 1000 bytes hold 500. The second one starts at offset
  // 62, low byte first.
  ASSERT_EQ(samples.size(), 500u);
  EXPECT_EQ(samples[1].Word(), std::uint64_t{golden[62]} | (std::uint64_t{golden[63]} << 8));
}

TEST(ParseDatRecording, RefusesBrokenInputWithAReason) {
  struct Case {
    const char *what;
    std::vector<std::uint8_t> bytes;
    FormatErrc code;
  };
  // The case with data_width 4 has matching lengths, so nothing but the width can be the reason.
  // In the last case, 60 plus 2^32-1 would wrap to 59 in 32 bits and look like a short recording
  // that fits.
  const Case cases[] = {
      {"empty", {}, FormatErrc::kShortHeader},
      {"59 bytes", std::vector<std::uint8_t>(59), FormatErrc::kShortHeader},
      {"data_width 0", Recording(0, 0, 0), FormatErrc::kBadField},
      {"data_width 4", Recording(4, 8, 8), FormatErrc::kBadField},
      {"one byte missing", Recording(2, 100, 99), FormatErrc::kShortData},
      {"num_of_scan 2^32-1", Recording(3, 0xFFFFFFFF, 64), FormatErrc::kShortData},
  };
  for (const auto &c : cases) {
    const auto rec = ParseDatRecording(c.bytes);
    EXPECT_FALSE(rec) << c.what;
    EXPECT_EQ(rec.code(), c.code) << c.what;
    EXPECT_FALSE(rec.message().empty()) << c.what;
  }
  // A trailing partial word is not a sample.
  const auto odd = Recording(3, 12, 12);
  // 12 bytes hold one 8-byte word and 4 bytes left over; parsing accepts them and the sample view
  // leaves them out.
  ASSERT_TRUE(ParseDatRecording(odd));
  EXPECT_EQ(ParseDatRecording(odd)->Samples().size(), 1u);
}

// Runs the file readers against the golden recording, first intact, then cut at two places.
TEST(ReadDatFile, ReadsHeaderAndSamplesWithinLimits) {
  formats_test::ScratchDir dir;
  const auto golden = Golden("recording_1000.dat");
  formats_test::PutFile(dir.File("rec.dat"), golden);

  auto header = ReadDatHeaderFile(dir.File("rec.dat"));
  ASSERT_TRUE(header) << header.message();
  EXPECT_EQ(*header, GoldenHeader());

  auto bytes = ReadDatFile(dir.File("rec.dat"), 1 << 20);
  ASSERT_TRUE(bytes) << bytes.message();
  EXPECT_EQ(bytes->size(), 1060u);  // without the 24 bytes of padding
  EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), golden.begin()));

  // The limit applies to header plus samples, 1060 bytes, so 1059 is one too few.
  EXPECT_EQ(ReadDatFile(dir.File("rec.dat"), 1059).code(), FormatErrc::kTooLarge);
  EXPECT_EQ(ReadDatFile(dir.File("missing.dat"), 1 << 20).code(), FormatErrc::kIo);

  formats_test::PutFile(dir.File("cut.dat"),
                        std::vector<std::uint8_t>(golden.begin(), golden.begin() + 1059));
  // The file ends one byte before its last sample, which must be an error and not a shorter
  // result.
  EXPECT_EQ(ReadDatFile(dir.File("cut.dat"), 1 << 20).code(), FormatErrc::kShortData);
  formats_test::PutFile(dir.File("head.dat"), std::vector<std::uint8_t>(golden.begin(), golden.begin() + 30));
  // 30 bytes are half a header, and both readers must report that with the same code.
  EXPECT_EQ(ReadDatFile(dir.File("head.dat"), 1 << 20).code(), FormatErrc::kShortHeader);
  EXPECT_EQ(ReadDatHeaderFile(dir.File("head.dat")).code(), FormatErrc::kShortHeader);
}

}  // namespace
