// Tests of the recorded blocks: headers as the library reads them, and samples parsed back into
// frames by the sample layout of the recording format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "simframes/frame_block.h"
#include "simframes/record_block.h"

namespace zorsim {
namespace {

// Each byte is widened to 32 bits before its shift. Without that, p[0] would be promoted to a
// signed int and a value of 0x80 or more would be shifted into the sign bit. The bytes 00 00 01 90
// give 400.
std::uint32_t BigEndianWord(const std::uint8_t *p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Lowest byte first, the opposite order to the header words: the bytes 10 03 read as a 2-byte
// sample give 0x0310, data 0x10 under the flags 0x03. The caller makes sure that `size` bytes, at
// most 8, can be read at p.
std::uint64_t Sample(const std::uint8_t *p, unsigned size) {
  std::uint64_t w = 0;
  for (unsigned i = 0; i < size; ++i) w |= std::uint64_t{p[i]} << (8 * i);
  return w;
}

// ---- A recording as the library downloads it -------------------------------------------------

struct Download {
  std::vector<std::uint8_t> buffer;  // the blocks one after the other
  // Bytes of each block with its 512-byte header. The scan and the copy find the next block by
  // adding these up.
  std::vector<std::size_t> blockLength;
};

Download Record(RecordBlockWriter &writer) {
  Download d;
  for (std::uint32_t slot = 0; slot < writer.slotCount(); ++slot) {
    const std::size_t at = d.buffer.size();
    d.buffer.resize(at + writer.BlockBytes());
    // The span is taken after the resize, which may move the buffer, and it ends exactly at this
    // block's end. The second argument of Header is the time that the header test reads back from
    // word 33.
    writer.WritePart(writer.Header(slot, 1000 * slot), 0, std::span(d.buffer).subspan(at));
    d.blockLength.push_back(writer.BlockBytes());
  }
  return d;
}

// The library's frame scan: the frame signal of each sample (VS of channel 0 in MIPI samples, VSync
// of the flag unit in parallel ones), frames between falling edges.
struct Scan {
  // Offset in the whole download, header of block 0 included, of the first sample after the first
  // falling edge.
  std::size_t first = 0;
  // Bytes from the first falling edge to the second. It stays 0 when the download holds fewer than
  // two, and it would include a block header lying between them.
  std::size_t frameLength = 0;
  int framesFound = 0;
};

// The state outlives the block loop, so a frame that crosses a block boundary is still seen as
// one; only the header bytes are stepped over.
Scan LibraryScan(const Download &d, unsigned size, bool mipi) {
  // Byte and bit of the signal: bit 34 of a MIPI sample; bit 8 of the flag unit at bit 0, 16 or 32.
  const std::size_t byte = mipi ? 4 : size == 2 ? 1 : size == 4 ? 3 : 5;
  // Bit 34 is bit 2 of byte 4, hence the mask 4. For the flag unit at bit 16, VSync is bit 16 + 8
  // = 24, which is bit 0 of byte 3; at bit 32 it is bit 40, bit 0 of byte 5.
  const std::uint8_t bit = mipi ? 4 : 1;
  Scan s;
  // 0 waits for the signal to rise, 1 for the first fall, 2 for the next rise, 3 for the fall that
  // completes a frame, and 4 for the rise after it. The frame running at the start is thus never
  // counted.
  int state = 0;
  std::size_t start = 0, blockStart = 0;
  for (std::size_t length : d.blockLength) {
    for (std::size_t p = blockStart + 512; p < blockStart + length; p += size) {
      // A signal byte beyond the end of the download counts as low.
      const bool signal = p + byte < d.buffer.size() && (d.buffer[p + byte] & bit) != 0;
      if (state == 0 && signal) {
        state = 1;
      } else if (state == 1 && !signal) {
        state = 2;
        s.first = start = p;
      } else if (state == 2 && signal) {
        state = 3;
      } else if (state == 3 && !signal) {
        state = 4;
        // Only the first length is kept; later frames raise the count alone.
        if (s.framesFound == 0) s.frameLength = p - start;
        ++s.framesFound;
        start = p;
      } else if (state == 4 && signal) {
        state = 3;
      }
    }
    blockStart += length;
  }
  return s;
}

// The frame copy: block 0 from `first` on, then every later block after its header.
std::vector<std::uint8_t> CopyFrames(const Download &d, std::size_t first) {
  // `first` must lie inside block 0 and past its header, since nothing is skipped here. The
  // download must hold at least one block.
  std::vector<std::uint8_t> out(d.buffer.begin() + first, d.buffer.begin() + d.blockLength[0]);
  std::size_t blockStart = d.blockLength[0];
  for (std::size_t i = 1; i < d.blockLength.size(); ++i) {
    // Dropping the header joins the samples on both sides of a boundary, so a frame split between
    // two blocks becomes continuous again.
    out.insert(out.end(), d.buffer.begin() + blockStart + 512,
               d.buffer.begin() + blockStart + d.blockLength[i]);
    blockStart += d.blockLength[i];
  }
  return out;
}

// ---- Frames by the sample layout -------------------------------------------------------------

struct Layout {
  unsigned size;
  bool mipi;
  // Selects the channel's three sync bits from bit 32 up; it has no effect on parallel samples.
  unsigned channel;
};

struct ParsedFrame {
  std::vector<std::vector<std::uint64_t>> lines;  // whole sample words of the picture samples
};

// Parallel: VSync and HSync are bits 8 and 9 of the flag unit (the whole 2-byte sample, the upper
// half of a 4-byte one, bits 32-47 of an 8-byte one); MIPI: DE and VS of the channel. Frames that
// are not closed by a gap, and a frame that was already running at the start, are left out.
std::vector<ParsedFrame> ParseFrames(const std::vector<std::uint8_t> &samples, Layout l) {
  std::vector<ParsedFrame> frames;
  bool seenGap = false, inFrame = false, inLine = false;
  const unsigned unitShift = l.size == 2 ? 0 : l.size == 4 ? 16 : 32;
  // A rest shorter than one sample is ignored.
  for (std::size_t p = 0; p + l.size <= samples.size(); p += l.size) {
    const std::uint64_t w = Sample(samples.data() + p, l.size);
    bool frameBit, lineBit;
    if (l.mipi) {
      // Each channel has three bits, DE, HS and VS: channel 2 has DE at bit 38, HS at 39 and VS at
      // 40.
      lineBit = (w >> (32 + 3 * l.channel)) & 1;
      frameBit = (w >> (34 + 3 * l.channel)) & 1;
    } else {
      const unsigned unit = static_cast<unsigned>(w >> unitShift) & 0xFFFF;
      frameBit = unit & 0x100;
      lineBit = unit & 0x200;
    }
    if (frameBit && lineBit) {
      // Until a gap has been seen, picture samples belong to a frame whose beginning is unknown.
      if (!seenGap) continue;
      if (!inFrame) frames.emplace_back();
      // A line opens with the first picture sample of a frame, or with the first one after line
      // blanking.
      if (!inFrame || !inLine) frames.back().lines.emplace_back();
      inFrame = inLine = true;
      frames.back().lines.back().push_back(w);
    } else if (frameBit) {
      // Line blanking ends the line but not the frame, so the next picture sample starts a new
      // line in the same frame.
      inLine = false;
    } else if (!lineBit) {
      // Both bits low is the frame gap. A line bit without the frame bit reaches no branch and
      // changes nothing.
      inFrame = inLine = false;
      seenGap = true;
    }
  }
  if (inFrame) frames.pop_back();  // runs to the end without its closing gap
  return frames;
}

// The data each picture sample of a line must carry, from the frame's bytes.
std::vector<std::uint64_t> ExpectedLine(const RecordingSetup &setup, const std::uint8_t *row) {
  const PictureType layout = FrameLayout(setup.format);
  const unsigned bpp = BytesPerPixel(layout);
  const std::size_t rowBytes = std::size_t{setup.width} * bpp;
  const bool mipi = setup.format.bus == CameraBus::kMipi && setup.sampleBytes == 8;
  std::vector<std::uint64_t> out;
  auto pixel = [&](std::uint32_t x) { return row + std::size_t{x} * bpp; };
  // One byte travels per sample, so a 64-pixel UYVY line needs 128 samples. This holds for an
  // 8-bit bus in 4-byte samples too.
  if (!mipi && (setup.format.busBits == 8 || setup.sampleBytes == 2)) {
    for (std::size_t i = 0; i < rowBytes; ++i) out.push_back(row[i]);
  } else if (mipi && layout != PictureType::kRaw20 && layout != PictureType::kRgb24) {
    for (std::size_t i = 0; i < rowBytes; i += 4) {
      std::uint64_t word = 0;
      // The first byte ends up highest: 10 20 30 40 becomes 0x10203040. A group that runs past the
      // row is filled with zeros at its low end.
      for (std::size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < rowBytes ? row[i + k] : 0);
      out.push_back(word);
    }
  } else {
    for (std::uint32_t x = 0; x < setup.width; ++x) {
      const std::uint8_t *p = pixel(x);
      std::uint64_t v;
      if (layout == PictureType::kRaw20) {
        // The 20 bits are left-aligned in three bytes, so FF FF F0 becomes 0xFFFFF.
        v = (std::uint64_t{p[0]} << 16 | std::uint64_t{p[1]} << 8 | p[2]) >> 4;
      } else if (bpp == 1) {
        v = p[0];
      } else if (bpp == 2) {
        v = std::uint64_t{p[0]} << 8 | p[1];
      } else {
        v = std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16;
        // The fourth byte is expected only in 8-byte samples; in a 4-byte sample bits 24 and up
        // are outside the data.
        if (bpp == 4 && setup.sampleBytes == 8) v |= std::uint64_t{p[3]} << 24;
      }
      out.push_back(v);
    }
  }
  return out;
}

// The data ends below the sync flags: VSync is bit 8 of a 2-byte sample and bit 24 of a 4-byte
// one, and the flags of an 8-byte sample start at bit 32.
std::uint64_t DataOf(std::uint64_t word, unsigned size) {
  return size == 2 ? word & 0xFF : size == 4 ? word & 0xFFFFFF : word & 0xFFFFFFFF;
}

struct RecordingCase {
  std::string name;
  VideoFormat format;
  unsigned sampleBytes;
  unsigned channel = 0;
};

VideoFormat Parallel(PictureType type, unsigned bus) { return {CameraBus::kParallel, type, 0, bus}; }
// The picture type is kUyvy whatever the data type, so ExpectedLine asks FrameLayout for the byte
// layout instead of reading this field.
VideoFormat Mipi(std::uint8_t dataType) { return {CameraBus::kMipi, PictureType::kUyvy, dataType, 16}; }

class Recordings : public ::testing::TestWithParam<RecordingCase> {
protected:
  // At 64 pixels a row of 1, 2 or 3 bytes per pixel is a multiple of four bytes, so no MIPI word
  // is partly filled. Fields not set here keep their defaults.
  RecordingSetup Setup() const {
    const RecordingCase &c = GetParam();
    RecordingSetup setup;
    setup.format = c.format;
    setup.width = 64;
    setup.height = 12;
    setup.sampleBytes = c.sampleBytes;
    setup.virtualChannel = c.channel;
    return setup;
  }
};

// Starts a recording in the middle of a frame, takes it apart as a reader would, and compares each
// frame found with the same frame rendered directly by the stream's picture.
TEST_P(Recordings, BlocksParseBackIntoTheCamerasFrames) {
  const RecordingCase &c = GetParam();
  RecordingSetup setup = Setup();
  const std::uint64_t period = SampleStream(setup).SamplesPerFrame();
  setup.startSample = period * 5 + period / 2 + 3;  // somewhere inside frame 5
  // Slots of 3.3 frame periods, so that frames run across block boundaries.
  RecordBlockWriter writer(setup, 4, period * c.sampleBytes * 33 / 10 + 6);
  const Download d = Record(writer);
  const bool mipi = c.format.bus == CameraBus::kMipi;
  const Layout layout{c.sampleBytes, mipi, c.channel};

  // The frames start where the library's scan puts them, when the scan can see them: on every
  // parallel recording, and on MIPI channel 0, whose VS is the bit the scan reads.
  std::vector<std::uint8_t> samples;
  std::uint64_t firstPosition;
  if (!mipi || c.channel == 0) {
    const Scan scan = LibraryScan(d, c.sampleBytes, mipi);
    ASSERT_EQ(scan.frameLength, period * c.sampleBytes);
    // Guards the subtraction below, which is unsigned and would wrap for an offset inside the
    // header.
    ASSERT_GE(scan.first, 512u);
    samples = CopyFrames(d, scan.first);
    firstPosition = setup.startSample + (scan.first - 512) / c.sampleBytes;
    const std::vector<ParsedFrame> fromScan = ParseFrames(samples, layout);
    ASSERT_FALSE(fromScan.empty());
  } else {
    // The scan reads only channel 0's VS, so for another channel the copy starts mid-frame and
    // ParseFrames drops the frame already running.
    samples = CopyFrames(d, 512);
    firstPosition = setup.startSample;
  }
  // Frames are whole from the start of the copy: a leading gap, or blanking of a frame's end.
  const std::vector<ParsedFrame> frames = ParseFrames(samples, layout);
  // Four slots of 3.3 periods hold about 13 periods, so 8 frames remain even with the cut ones at
  // both ends left out.
  ASSERT_GE(frames.size(), 8u);
  // Both ways of starting lead to the next frame: a first position inside frame 5 divides to 5,
  // and the first whole frame is 6.
  const std::uint64_t firstFrame = firstPosition / period + 1;

  const TestPicture &picture = writer.stream().picture();
  std::vector<std::uint8_t> bytes(picture.FrameBytes({0, 0, setup.width, setup.height}));
  for (std::size_t f = 0; f < frames.size(); ++f) {
    picture.Render(firstFrame + f, {0, 0, setup.width, setup.height}, bytes);
    // The size checks are ASSERTs because the indexing that follows relies on them.
    ASSERT_EQ(frames[f].lines.size(), setup.height) << "frame " << f;
    for (std::uint32_t y = 0; y < setup.height; ++y) {
      const std::vector<std::uint64_t> want =
          ExpectedLine(setup, bytes.data() + std::size_t{y} * setup.width * BytesPerPixel(picture.layout()));
      const std::vector<std::uint64_t> &line = frames[f].lines[y];
      ASSERT_EQ(line.size(), want.size()) << "frame " << f << " line " << y;
      for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(DataOf(line[i], c.sampleBytes), want[i])
            << "frame " << f << " line " << y << " sample " << i;
        // Above its 32 data bits a MIPI word carries the sync bits, the virtual channel in bits
        // 44-47, the data type in bits 48-53 and the errors from bit 54 up.
        if (mipi) {
          ASSERT_EQ((line[i] >> 44) & 0xF, c.channel) << "virtual channel of the packet";
          ASSERT_EQ((line[i] >> 48) & 0x3F, c.format.mipiDataType) << "data type of the packet";
          ASSERT_EQ((line[i] >> (33 + 3 * c.channel)) & 1, i == 0 ? 1u : 0u) << "HS on the line's first word";
          ASSERT_EQ(line[i] >> 54, 0u) << "no errors";
        }
      }
    }
  }
}

TEST_P(Recordings, BlockHeadersCarryWhatTheLibraryPassesOn) {
  const RecordingCase &c = GetParam();
  RecordBlockWriter writer(Setup(), 3, 10000, BoardVersion{0x12, 0x34, 0x0567});
  const Download d = Record(writer);
  std::size_t at = 0;
  for (std::uint32_t slot = 0; slot < 3; ++slot) {
    const std::uint8_t *h = d.buffer.data() + at;
    // Whole samples only: 10000 bytes are 5000, 2500 or 1250 samples of 2, 4 or 8 bytes.
    const std::uint32_t payload = 10000 / c.sampleBytes * c.sampleBytes;
    ASSERT_EQ(d.blockLength[slot], 512u + payload);
    EXPECT_EQ(BigEndianWord(h), 1u) << "a recorded block";
    EXPECT_EQ(BigEndianWord(h + 4), slot);
    // Words 0-5 turned to host order; bytes 8-23 then are the recording header's fields.
    std::uint8_t host[24];
    for (int w = 0; w < 6; ++w) {
      const std::uint32_t v = BigEndianWord(h + 4 * w);
      // Stores the lowest byte of each word first. Word 2 is 0x05673412, so host[8] is 0x12,
      // host[9] is 0x34, and host[10] and host[11] are 0x67 and 0x05.
      for (int b = 0; b < 4; ++b) host[4 * w + b] = static_cast<std::uint8_t>(v >> (8 * b));
    }
    EXPECT_EQ(host[8], 0x12) << "firmware version";
    EXPECT_EQ(host[9], 0x34) << "hardware version";
    EXPECT_EQ(host[10] | host[11] << 8, 0x0567) << "number of hardware";
    EXPECT_EQ(host[12], 0) << "compression flag";
    EXPECT_EQ(host[17] | host[18] << 8, SampleSizeCode(c.sampleBytes)) << "sample size code";
    for (int b = 19; b < 24; ++b)
      EXPECT_EQ(host[b], 0) << "byte " << b << " becomes the channel order and range";
    EXPECT_EQ(BigEndianWord(h + 4 * 16), payload);
    EXPECT_EQ(BigEndianWord(h + 4 * 17), c.sampleBytes);
    EXPECT_EQ(BigEndianWord(h + 4 * 18), 3u);
    // Counted in samples, not bytes: with 4-byte samples slot 2 starts at 2 * 2500 = 5000.
    EXPECT_EQ(BigEndianWord(h + 4 * 21), slot * (payload / c.sampleBytes)) << "stream position";
    EXPECT_EQ(BigEndianWord(h + 4 * 33), 1000u * slot) << "time";
    at += d.blockLength[slot];
  }
  EXPECT_EQ(SampleSizeCode(2), 1u);
  EXPECT_EQ(SampleSizeCode(4), 2u);
  EXPECT_EQ(SampleSizeCode(8), 3u);
}

// WritePart must give the same bytes for an offset wherever the pieces are cut; the one header is
// shared by all the calls.
TEST_P(Recordings, ABlockWrittenInPiecesEqualsTheWholeBlock) {
  RecordBlockWriter writer(Setup(), 2, 5000);
  const RecordBlockHeader header = writer.Header(1, 77);
  std::vector<std::uint8_t> whole(writer.BlockBytes());
  writer.WritePart(header, 0, whole);
  // The odd sizes cut through header words and samples. 509 stops three bytes before the header's
  // end, so the next piece holds both header and samples; 1000 does so in its first piece.
  for (std::size_t piece : {1u, 3u, 7u, 509u, 1000u}) {
    std::vector<std::uint8_t> pieces(whole.size());
    for (std::size_t at = 0; at < pieces.size(); at += piece) {
      const std::size_t n = std::min(piece, pieces.size() - at);
      writer.WritePart(header, at, std::span(pieces).subspan(at, n));
    }
    ASSERT_EQ(pieces, whole) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllSampleLayouts, Recordings,
    ::testing::Values(RecordingCase{"Uyvy8BitBus2Byte", Parallel(PictureType::kUyvy, 8), 2},
                      RecordingCase{"Rgb565_8BitBus2Byte", Parallel(PictureType::kRgb565, 8), 2},
                      RecordingCase{"Raw8_8BitBus2Byte", Parallel(PictureType::kRaw8, 8), 2},
                      RecordingCase{"Uyvy16BitBus4Byte", Parallel(PictureType::kUyvy, 16), 4},
                      RecordingCase{"Yuy2_16BitBus4Byte", Parallel(PictureType::kYuy2, 16), 4},
                      RecordingCase{"Raw12_16BitBus4Byte", Parallel(PictureType::kRaw12, 16), 4},
                      RecordingCase{"Rgb24_16BitBus4Byte", Parallel(PictureType::kRgb24, 16), 4},
                      RecordingCase{"Uyvy8BitBus4Byte", Parallel(PictureType::kUyvy, 8), 4},
                      RecordingCase{"Raw16_32BitBus8Byte", Parallel(PictureType::kRaw16, 32), 8},
                      RecordingCase{"Raw20_32BitBus8Byte", Parallel(PictureType::kRaw20, 32), 8},
                      RecordingCase{"Rgb32_32BitBus8Byte", Parallel(PictureType::kRgb32, 32), 8},
                      RecordingCase{"MipiYuv422", Mipi(0x1E), 8}, RecordingCase{"MipiRaw8", Mipi(0x2A), 8},
                      RecordingCase{"MipiRaw10", Mipi(0x2B), 8}, RecordingCase{"MipiRaw20", Mipi(0x2F), 8},
                      RecordingCase{"MipiRgb888", Mipi(0x24), 8},
                      RecordingCase{"MipiRaw12Channel2", Mipi(0x2C), 8, 2}),
    [](const auto &info) { return info.param.name; });

TEST(RecordingSamples, MipiPacketErrorsMarkTheFirstAndLastWordOfTheirLine) {
  RecordingSetup setup;
  setup.format = Mipi(0x1E);
  setup.width = 32;
  setup.height = 4;
  setup.sampleBytes = 8;
  setup.errors = {
      {1, 2, SampleError::Kind::kCrc}, {1, 3, SampleError::Kind::kEcc0}, {2, 0, SampleError::Kind::kEcc1}};
  SampleStream stream(setup);
  std::vector<std::uint8_t> bytes(stream.SamplesPerFrame() * 4 * 8);
  stream.Fill(bytes);
  // Keeps the last two 8-byte samples of frame 0, which lie in its gap. Without a gap in front,
  // ParseFrames would take frame 1 for one already running and drop it; so frames[0] is frame 1.
  std::vector<std::uint8_t> withGap(bytes.begin() + stream.SamplesPerFrame() * 8 - 16, bytes.end());
  const std::vector<ParsedFrame> frames = ParseFrames(withGap, {8, true, 0});
  ASSERT_GE(frames.size(), 2u);  // frames 1 and 2
  // The three error bits 54 to 56, moved down to bits 0 to 2.
  auto errorsOf = [](std::uint64_t w) { return static_cast<unsigned>(w >> 54) & 7; };
  for (std::size_t f = 0; f < 2; ++f) {
    for (std::size_t y = 0; y < 4; ++y) {
      const auto &line = frames[f].lines[y];
      for (std::size_t i = 0; i < line.size(); ++i) {
        unsigned want = 0;
        // A CRC error belongs on the line's last word, the ECC errors on its first.
        if (f == 0 && y == 2 && i + 1 == line.size()) want = 4;  // CRC at bit 56
        if (f == 0 && y == 3 && i == 0) want = 1;                // ECC[0] at bit 54
        if (f == 1 && y == 0 && i == 0) want = 2;                // ECC[1] at bit 55
        EXPECT_EQ(errorsOf(line[i]), want) << "frame " << f + 1 << " line " << y << " word " << i;
      }
    }
  }
}

TEST(RecordingSamples, BlankingCarriesOnlyTheSyncBits) {
  RecordingSetup setup;
  setup.format = Parallel(PictureType::kUyvy, 8);
  setup.width = 8;
  setup.height = 2;
  setup.sampleBytes = 2;
  setup.lineBlankSamples = 4;
  setup.frameBlankSamples = 6;
  SampleStream stream(setup);
  ASSERT_EQ(stream.ActiveSamplesPerLine(), 16u);
  ASSERT_EQ(stream.SamplesPerFrame(), (16u + 4u) * 2u + 6u);
  std::vector<std::uint8_t> bytes(stream.SamplesPerFrame() * 2);
  stream.Fill(bytes);
  auto at = [&](std::size_t i) { return Sample(bytes.data() + 2 * i, 2); };
  // The low byte holds picture data, so only the flag byte is compared; in blanking the whole
  // sample is.
  EXPECT_EQ(at(0) & 0xFF00, 0x0300u) << "picture: VSync and HSync";
  EXPECT_EQ(at(16), 0x0100u) << "line blanking: VSync alone";
  EXPECT_EQ(at(19), 0x0100u);
  EXPECT_EQ(at(40), 0x0000u) << "frame gap";
  EXPECT_EQ(at(45), 0x0000u);
  // Fill moves the stream on by the samples it wrote, so the next call would begin with the next
  // frame.
  EXPECT_EQ(stream.position(), stream.SamplesPerFrame());
}

TEST(RecordingSamples, SetupsOutsideTheFormatsAreRefused) {
  RecordingSetup setup;
  EXPECT_TRUE(IsValid(setup));
  setup.sampleBytes = 3;
  EXPECT_FALSE(IsValid(setup));
  // Each bad field is replaced before the next one is broken, so an earlier bad value cannot be
  // what gets the setup refused.
  setup.sampleBytes = 8;
  setup.virtualChannel = 4;
  EXPECT_FALSE(IsValid(setup));
  setup.virtualChannel = 0;
  setup.format = Mipi(0x30);
  EXPECT_FALSE(IsValid(setup));
  setup.format = Parallel(static_cast<PictureType>(15), 8);
  EXPECT_FALSE(IsValid(setup));
  setup.format = Parallel(PictureType::kRaw8, 12);
  EXPECT_FALSE(IsValid(setup));
  setup.format = Parallel(PictureType::kRaw8, 8);
  setup.height = 0;
  EXPECT_FALSE(IsValid(setup));
}

}  // namespace
}  // namespace zorsim
