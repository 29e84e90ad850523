// The frame parse of the viewer plug-ins: the stated cases, a sample-by-sample reference on random
// streams, and recordings of the simulated camera at every sample width.
#include "lens/sample_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <vector>

#include "formats/dat_format.h"
#include "simframes/sample_stream.h"

namespace lens {
namespace {

// The parse as stated, one sample at a time: the reference for the run-wise one.
FrameParse ReferenceParse(const SampleWords &s, const SyncSignals &g) {
  FrameParse r;
  bool inFrame = false, inLine = false, afterBlank = false;
  std::uint64_t frameStart = 0;
  std::int64_t frameNumber = 0, pixelCount = 0, lineCount = 0, hCount = 0, vCount = 0;
  const std::uint64_t sb = s.SampleBytes();
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::uint16_t u = s.Flags(i);
    if ((u & (g.frameMask | g.lineMask)) == (g.frameActive | g.lineActive)) {
      if (!inFrame) {
        frameStart = i * sb, ++frameNumber, pixelCount = 1, lineCount = 0, inFrame = true;
      } else {
        ++pixelCount;
      }
      inLine = true;
      continue;
    }
    const std::int64_t before = lineCount;
    if (inLine) ++lineCount;
    if ((u & g.frameMask) == g.frameActive) {
      ++hCount, inLine = false;
    } else if ((u & g.lineMask) == g.lineActive) {
      lineCount = before, inFrame = false;
      if (afterBlank) ++vCount, afterBlank = false;
    } else {
      if (inFrame) {
        if (lineCount == 0) return r;
        r.frames.emplace_back(frameStart, i * sb - 1, static_cast<std::int32_t>(sb == 2 ? pixelCount / 2 : pixelCount),
                              static_cast<std::int32_t>(lineCount), static_cast<std::int32_t>(frameNumber),
                              static_cast<std::int32_t>(vCount), static_cast<std::int32_t>(hCount / lineCount));
        hCount = 0, vCount = 0;
      }
      inFrame = false, afterBlank = true;
    }
  }
  // A frame at the end is whole when its last line is closed and it has the lines of the one before.
  if (inFrame && !inLine && lineCount > 0 && !r.frames.empty() && r.frames.back().LineCount() == lineCount) {
    r.frames.emplace_back(frameStart, s.size() * sb - 1,
                          static_cast<std::int32_t>(sb == 2 ? pixelCount / 2 : pixelCount),
                          static_cast<std::int32_t>(lineCount), static_cast<std::int32_t>(frameNumber),
                          static_cast<std::int32_t>(vCount), static_cast<std::int32_t>(hCount / lineCount));
  }
  if (r.frames.empty()) {
    const std::int64_t lines = std::max<std::int64_t>(lineCount, 1);
    r.frames.emplace_back(frameStart, frameStart, static_cast<std::int32_t>(pixelCount), static_cast<std::int32_t>(lines),
                          static_cast<std::int32_t>(frameNumber), static_cast<std::int32_t>(vCount),
                          static_cast<std::int32_t>(hCount / lines));
  }
  r.ok = true;
  return r;
}

// Samples from a list of flag units (MIPI layout: flags at bits 32-47 of 8-byte samples).
class Stream {
public:
  explicit Stream(unsigned sampleBytes = 8) : sampleBytes_(sampleBytes) {}
  Stream &Add(std::uint16_t flags, std::size_t count = 1) {
    const unsigned at = sampleBytes_ == 2 ? 0 : sampleBytes_ == 4 ? 2 : 4;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t base = bytes_.size();
      bytes_.resize(base + sampleBytes_, 0x5A);
      std::memcpy(bytes_.data() + base + at, &flags, 2);
    }
    return *this;
  }
  SampleWords Words() const { return SampleWords(bytes_, sampleBytes_); }
  std::vector<std::uint8_t> &Bytes() { return bytes_; }

private:
  unsigned sampleBytes_;
  std::vector<std::uint8_t> bytes_;
};

// Lanelens levels, active high: VS0 = 4, DE0 = 1.
constexpr std::uint16_t kPixel = 5, kHBlank = 4, kDeOnly = 1, kGap = 0;

// One frame of `lines` lines of `width` pixels with `hblank` samples after each line.
void AddFrame(Stream &s, int lines, int width, int hblank) {
  for (int l = 0; l < lines; ++l) s.Add(kPixel, width).Add(kHBlank, hblank);
}

TEST(ParseFrames, FindsEachCompleteFrameWithItsCounts) {
  Stream s;
  s.Add(kGap, 3);
  AddFrame(s, 4, 10, 2);
  s.Add(kGap, 5).Add(kDeOnly, 2).Add(kGap, 1).Add(kDeOnly, 1).Add(kGap, 2);
  AddFrame(s, 3, 6, 3);
  s.Add(kGap, 1);
  const FrameParse p = ParseFrames(s.Words(), SyncSignals::Mipi(0));
  ASSERT_TRUE(p.ok);
  // Frame 1: 4 x 10 pixels, the last line's blanking runs inside VS, 8 blanking samples / 4 lines.
  // Frame 2: two DE pulses after the gap count as vertical blanking.
  EXPECT_EQ(p.frames, (std::vector<FrameRecord>{{3 * 8, 3 * 8 + 48 * 8 - 1, 40, 4, 1, 0, 2},
                                                {62 * 8, 62 * 8 + 27 * 8 - 1, 18, 3, 2, 2, 3}}));
  EXPECT_EQ(p.frames[0].ImageWidth(), 10);
  EXPECT_EQ(p.frames[1].ByteSpan(), 27u * 8);
}

struct EdgeCase {
  const char *name;
  std::function<void(Stream &)> build;
  std::vector<FrameRecord> expected;
};

std::ostream &operator<<(std::ostream &out, const EdgeCase &c) { return out << c.name; }

class ParseFramesEdges : public testing::TestWithParam<EdgeCase> {};

TEST_P(ParseFramesEdges, AsStated) {
  Stream s;
  GetParam().build(s);
  const FrameParse p = ParseFrames(s.Words(), SyncSignals::Mipi(0));
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.frames, GetParam().expected);
  EXPECT_EQ(p.frames, ReferenceParse(s.Words(), SyncSignals::Mipi(0)).frames);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFramesEdges,
    testing::Values(
        // No pixel at all: one record for the whole stream, frame 0, one line, no start.
        EdgeCase{"NoPixels", [](Stream &s) { s.Add(kHBlank, 5).Add(kGap, 5); }, {{0, 0, 0, 1, 0, 0, 5}}},
        EdgeCase{"EmptyStream", [](Stream &) {}, {{0, 0, 0, 1, 0, 0, 0}}},
        // Starting inside a frame: the partial frame is frame 1.
        EdgeCase{
            "StartsInsideAFrame", [](Stream &s) { s.Add(kPixel, 4).Add(kGap, 2); }, {{0, 31, 4, 1, 1, 0, 0}}},
        // Ending inside a frame after a complete one: the partial one is left out.
        EdgeCase{"EndsInsideAFrame",
                 [](Stream &s) {
                   AddFrame(s, 2, 3, 1);
                   s.Add(kGap, 2);
                   AddFrame(s, 1, 3, 0);
                 },
                 {{0, 63, 6, 2, 1, 0, 1}}},
        // A recording of frames ends right after its last line: that frame is whole and listed.
        EdgeCase{"EndsWithAWholeFrame",
                 [](Stream &s) {
                   AddFrame(s, 2, 3, 1);
                   s.Add(kGap, 2);
                   AddFrame(s, 2, 3, 1);
                 },
                 {{0, 63, 6, 2, 1, 0, 1}, {80, 143, 6, 2, 2, 0, 1}}},
        // Ending with a frame of fewer lines than the one before: it was cut, and is left out.
        EdgeCase{"EndsWithACutFrame",
                 [](Stream &s) {
                   AddFrame(s, 2, 3, 1);
                   s.Add(kGap, 2);
                   AddFrame(s, 1, 3, 1);
                 },
                 {{0, 63, 6, 2, 1, 0, 1}}},
        // A DE pulse without VS inside a frame breaks it off: no record, the next pixel is frame 2.
        EdgeCase{
            "LinePulseBreaksTheFrame",
            [](Stream &s) { s.Add(kPixel, 3).Add(kDeOnly, 1).Add(kPixel, 2).Add(kHBlank, 1).Add(kGap, 1); },
            {{4 * 8, 7 * 8 - 1, 2, 1, 2, 0, 1}}},
        // Only a frame without a gap after it: the fallback record is not halved and counts its lines.
        EdgeCase{
            "NoGapAfterTheOnlyFrame", [](Stream &s) { AddFrame(s, 3, 4, 2); }, {{0, 0, 12, 3, 1, 0, 2}}}),
    [](const testing::TestParamInfo<EdgeCase> &info) { return std::string(info.param.name); });

TEST(ParseFrames, ActiveLowWithInvertedBitsGivesTheSameFrames) {
  Stream high, low;
  for (Stream *s : {&high, &low}) {
    const std::uint16_t flip = s == &low ? 0x0FFF : 0;
    s->Add(kGap ^ flip, 2);
    for (int l = 0; l < 3; ++l) s->Add(kPixel ^ flip, 5).Add(kHBlank ^ flip, 2);
    s->Add(kGap ^ flip, 4).Add(kDeOnly ^ flip, 1).Add(kGap ^ flip, 1);
    for (int l = 0; l < 2; ++l) s->Add(kPixel ^ flip, 5).Add(kHBlank ^ flip, 2);
    s->Add(kGap ^ flip, 1);
  }
  const FrameParse a = ParseFrames(high.Words(), SyncSignals::Mipi(0));
  const FrameParse b = ParseFrames(low.Words(), SyncSignals::Mipi(1));
  ASSERT_EQ(a.frames.size(), 2u);
  EXPECT_EQ(a.frames, b.frames);
}

TEST(ParseFrames, HalvesThePixelCountOfTwoByteSamples) {
  Stream s(2);
  s.Add(0, 1);
  for (int l = 0; l < 2; ++l) s.Add(0x300, 7).Add(0x100, 1);  // parallel levels: VSync 0x100, HSync 0x200
  s.Add(0, 1);
  const FrameParse p = ParseFrames(s.Words(), SyncSignals::Parallel(0));
  ASSERT_EQ(p.frames.size(), 1u);
  EXPECT_EQ(p.frames[0].PixelCount(), 7);
  EXPECT_EQ(p.frames[0].LineCount(), 2);
  EXPECT_EQ(p.frames[0].FirstSample(), 2u);
  EXPECT_EQ(p.frames[0].LastByte(), 2u * 17 - 1);
}

TEST(ParseFrames, IgnoresAPartialTrailingSample) {
  Stream s;
  AddFrame(s, 1, 2, 0);
  s.Add(kGap, 1);
  s.Bytes().resize(s.Bytes().size() + 5, 0xFF);  // 5 bytes of a sample that never completed
  const FrameParse p = ParseFrames(SampleWords(s.Bytes(), 8), SyncSignals::Mipi(0));
  ASSERT_EQ(p.frames.size(), 1u);
  EXPECT_EQ(p.frames[0].LastByte(), 2u * 8 - 1);
}

// Random streams of runs, every sample width and both polarities, against the reference.
TEST(ParseFrames, EqualsTheSampleBySampleParseOnRandomStreams) {
  std::mt19937 random(7);
  for (unsigned sampleBytes : {2u, 4u, 8u}) {
    for (int syncMode : {0, 1}) {
      for (bool parallel : {false, true}) {
        for (int round = 0; round < 40; ++round) {
          Stream s(sampleBytes);
          const int runs = 1 + static_cast<int>(random() % 60);
          for (int r = 0; r < runs; ++r) {
            // Mostly sync levels, sometimes other flag bits too.
            std::uint16_t flags = static_cast<std::uint16_t>(random());
            if (random() % 4 != 0) flags &= parallel ? 0x300 : 0x5;
            s.Add(flags, 1 + random() % (random() % 3 == 0 ? 200 : 6));
          }
          const SampleWords words = s.Words();
          const SyncSignals g = parallel ? SyncSignals::Parallel(syncMode) : SyncSignals::Mipi(syncMode);
          const FrameParse fast = ParseFrames(words, g);
          const FrameParse reference = ReferenceParse(words, g);
          ASSERT_EQ(fast.ok, reference.ok);
          ASSERT_EQ(fast.frames, reference.frames) << sampleBytes << " " << syncMode << " " << parallel << " " << round;
        }
      }
    }
  }
}

// Recordings of the simulated camera: every frame has the camera's lines and pixels.
struct SimCase {
  const char *name;
  zorsim::CameraBus bus;
  unsigned sampleBytes;
};

std::ostream &operator<<(std::ostream &out, const SimCase &c) { return out << c.name; }

class ParseFramesSimulated : public testing::TestWithParam<SimCase> {};

TEST_P(ParseFramesSimulated, FramesHaveTheCamerasGeometry) {
  const SimCase &c = GetParam();
  zorsim::RecordingSetup setup;
  setup.format.bus = c.bus;
  setup.format.pictureType = zorsim::PictureType::kUyvy;
  setup.format.mipiDataType = zorsim::mipi::kYuv422_8Bit;
  setup.format.busBits = c.sampleBytes == 2 ? 8 : 16;
  setup.width = 64;
  setup.height = 12;
  setup.sampleBytes = c.sampleBytes;
  setup.startSample = 100;  // inside frame 0
  zorsim::SampleStream stream(setup);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.SamplesPerFrame() * 5 + 77) * c.sampleBytes + 3);
  stream.Fill(bytes);
  const SampleWords words(bytes, c.sampleBytes);
  const SyncSignals g = c.bus == zorsim::CameraBus::kMipi ? SyncSignals::Mipi(0) : SyncSignals::Parallel(0);
  const FrameParse p = ParseFrames(words, g);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.frames, ReferenceParse(words, g).frames);
  // The recording starts inside frame 0 (counted, cut) and ends inside frame 5 (left out).
  ASSERT_EQ(p.frames.size(), 5u);
  const std::int64_t active = stream.ActiveSamplesPerLine();
  for (std::size_t f = 1; f < p.frames.size(); ++f) {
    SCOPED_TRACE(f);
    const FrameRecord &r = p.frames[f];
    EXPECT_EQ(r.FrameNumber(), static_cast<int>(f) + 1);
    EXPECT_EQ(r.LineCount(), 12);
    EXPECT_EQ(r.PixelCount(), c.sampleBytes == 2 ? active * 12 / 2 : active * 12);
    const std::uint64_t frameStart = f * stream.SamplesPerFrame() - setup.startSample;
    EXPECT_EQ(r.FirstSample(), frameStart * c.sampleBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, ParseFramesSimulated,
                         testing::Values(SimCase{"Mipi64", zorsim::CameraBus::kMipi, 8},
                                         SimCase{"Parallel16", zorsim::CameraBus::kParallel, 2},
                                         SimCase{"Parallel32", zorsim::CameraBus::kParallel, 4},
                                         SimCase{"Parallel64", zorsim::CameraBus::kParallel, 8}),
                         [](const testing::TestParamInfo<SimCase> &info) { return std::string(info.param.name); });

TEST(RecordCovering, FindsTheRecordWhoseBytesHoldTheOffset) {
  const std::vector<FrameRecord> frames{{16, 99, 1, 1, 1, 0, 0}, {120, 199, 1, 1, 2, 0, 0}, {240, 299, 1, 1, 4, 0, 0}};
  const struct {
    std::uint64_t offset;
    std::size_t record;
  } cases[] = {{0, 1}, {99, 1}, {100, 2}, {199, 2}, {200, 3}, {299, 3}, {300, 0}};
  for (const auto &c : cases) EXPECT_EQ(RecordCovering(frames, c.offset), c.record) << c.offset;
  EXPECT_EQ(RecordCovering({}, 0), 0u);
}

// The run walk against one sample at a time, every width, many starts, fields in and out of range.
TEST(SampleWords, FieldChangesAgreeWithASampleBySampleWalk) {
  std::mt19937_64 random(11);
  for (unsigned sampleBytes : {2u, 4u, 8u}) {
    std::vector<std::uint8_t> bytes(sampleBytes * 300 + 1);
    std::uint64_t word = random();
    for (std::size_t i = 0; i + sampleBytes <= bytes.size(); i += sampleBytes) {
      if (random() % 40 == 0) word ^= std::uint64_t{1} << (random() % 64);
      std::memcpy(bytes.data() + i, &word, sampleBytes);
    }
    const SampleWords s(bytes, sampleBytes);
    ASSERT_EQ(s.size(), 300u);
    for (const auto &[shift, mask] : std::vector<std::pair<unsigned, std::uint64_t>>{
             {0, 0x1}, {3, 0xFF}, {8, 0x3}, {13, 0xFFFF}, {32, 0x7}, {48, 0x3F}, {54, 0x7}, {60, 0xFF}, {70, 0x1}}) {
      for (std::size_t from = 0; from < s.size(); from += 7) {
        const std::uint64_t value = (s.Word(from) >> (shift % 64)) & mask;
        std::size_t next = from;
        while (next < s.size() && ((s.Word(next) >> (shift % 64)) & mask) == value) ++next;
        EXPECT_EQ(s.NextFieldChange(from, shift, mask, value), next) << sampleBytes << " " << shift << " " << from;
        std::size_t prev = from;
        while (prev != SIZE_MAX && ((s.Word(prev) >> (shift % 64)) & mask) == value) --prev;
        EXPECT_EQ(s.PreviousFieldChange(from, shift, mask, value), prev) << sampleBytes << " " << shift << " " << from;
      }
      EXPECT_EQ(s.NextFieldChange(5, shift, mask, mask + 1), 5u) << "a value wider than its field never matches";
    }
  }
}

}  // namespace
}  // namespace lens
