// Tests of the DAT frame walk: sizes per sample width, line and frame bookkeeping, channel and
// polarity choice, and agreement with a plain sample-by-sample walk on random streams.
#include "decoder/dat_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "sample_builder.h"

namespace decoder {
namespace {

using decoder_test::SampleBuilder;
using decoder_test::Sync;

// Settings for a parallel bus. syncMode 0 takes a set sync bit as active and 1 takes a clear bit
// as active; the tests also pass 2 to stand for an unknown mode.
DatScanSettings Parallel(std::uint16_t dataWidth, int syncMode = 0) {
  DatScanSettings s;
  s.dataWidth = dataWidth;
  s.syncMode = syncMode;
  return s;
}

// Settings for MIPI samples, which are 8 bytes wide, hence dataWidth 3. syncMode keeps its
// default, since the channel filter decides which sync bits are read.
DatScanSettings Mipi(int vcidFilter = 0, unsigned pixelsPerSample = 2) {
  DatScanSettings s;
  s.dataWidth = 3;
  s.mipi = true;
  s.vcidFilter = vcidFilter;
  s.mipiPixelsPerSample = pixelsPerSample;
  return s;
}

// One row of the size table: perLine counts picture samples in a line, while width is the expected
// number of pixels, so the two differ wherever a sample is not exactly one pixel.
struct SizeCase {
  const char *name;
  SampleBuilder builder;
  DatScanSettings settings;
  std::size_t perLine;
  int width;
};

TEST(DatScanSizes, WidthFollowsSampleWidthAndBus) {
  const SizeCase cases[] = {
      {"16-bit, two samples per pixel", SampleBuilder(1), Parallel(1), 2 * 640, 640},
      {"32-bit", SampleBuilder(2), Parallel(2), 640, 640},
      {"64-bit parallel", SampleBuilder(3), Parallel(3), 640, 640},
      {"MIPI, two pixels per word", SampleBuilder(3, true), Mipi(), 320, 640},
      {"MIPI RGB24, one pixel per word", SampleBuilder(3, true), Mipi(0, 1), 320, 320},
      {"MIPI RAW8, four pixels per word", SampleBuilder(3, true), Mipi(0, 4), 320, 1280},
  };
  // Each case is taken by value because the builder collects samples as it is called, and the
  // table itself is const.
  for (SizeCase c : cases) {
    SCOPED_TRACE(c.name);
    c.builder.Frame(c.perLine, 3).Frame(c.perLine, 3);
    const DatScanResult r = ScanDatSamples(c.builder.Bytes(), c.settings);
    ASSERT_EQ(r.error, DatScanError::kNone);
    ASSERT_EQ(r.frames.size(), 2u);
    for (const DatFrameSpan &f : r.frames) {
      EXPECT_EQ(f.width, c.width);
      EXPECT_EQ(f.height, 3);
    }
    // Frame() leaves 4 gap samples after each line and 8 after the last one. For the 32-bit row a
    // line is 644 samples and a frame 1940, so frame 0 ends at byte 1932 * 4 = 7728, where the
    // frame gap begins, and frame 1 starts at byte 7760. firstByte and endByte are byte offsets,
    // but lineStarts are sample indices: 1940, 2584 and 3228.
    const std::size_t line = c.perLine + 4, frame = 3 * line + 8;
    const unsigned size = c.builder.SampleBytes();
    EXPECT_EQ(r.frames[0].firstByte, 0u);
    EXPECT_EQ(r.frames[0].endByte, 3 * line * size);
    EXPECT_EQ(r.frames[1].firstByte, frame * size);
    EXPECT_EQ(r.frames[1].lineStarts,
              (std::vector<std::uint32_t>{std::uint32_t(frame), std::uint32_t(frame + line),
                                          std::uint32_t(frame + 2 * line)}));
  }
}

TEST(DatScanSizes, WidthIsPictureSamplesOverLinesWhateverTheirSpread) {
  // 10 + 20 + 31 picture samples in three lines: 61 / 3 = 20 (integer division).
  SampleBuilder b(2);
  b.Repeat(Sync::kPicture, 10).Repeat(Sync::kLineGap, 2);
  b.Repeat(Sync::kPicture, 20).Repeat(Sync::kLineGap, 2);
  // The third line runs straight into the frame gap and must still be counted, otherwise the width
  // would come out as 61 / 2 = 30.
  b.Repeat(Sync::kPicture, 31).Repeat(Sync::kFrameGap, 2);
  const DatScanResult r = ScanDatSamples(b.Bytes(), Parallel(2));
  ASSERT_EQ(r.frames.size(), 1u);
  EXPECT_EQ(r.frames[0].width, 20);
  EXPECT_EQ(r.frames[0].height, 3);
}

TEST(DatScanLines, FrameGapWhileLineOpenCountsThatLineAndTheNextFrameKeepsItsFirstLine) {
  SampleBuilder b(2);
  // Frame 0: two lines, the second ended by the frame gap itself.
  b.Repeat(Sync::kPicture, 8).Repeat(Sync::kLineGap, 2).Repeat(Sync::kPicture, 8).Repeat(Sync::kFrameGap, 3);
  // Frame 1 starts right after that gap.
  b.Repeat(Sync::kPicture, 8).Repeat(Sync::kLineGap, 2).Repeat(Sync::kPicture, 8).Repeat(Sync::kFrameGap, 1);
  const DatScanResult r = ScanDatSamples(b.Bytes(), Parallel(2));
  ASSERT_EQ(r.frames.size(), 2u);
  EXPECT_EQ(r.frames[0].height, 2);
  EXPECT_EQ(r.frames[0].width, 8);
  EXPECT_EQ(r.frames[1].height, 2);
  // Frame 0 takes 8 + 2 + 8 + 3 = 21 samples, so frame 1 opens at sample 21 and its second line at
  // 21 + 8 + 2 = 31. That line ends at sample 39, the first of the frame gap, which gives endByte
  // at 4 bytes a sample.
  EXPECT_EQ(r.frames[1].lineStarts, (std::vector<std::uint32_t>{21, 31}));
  EXPECT_EQ(r.frames[1].endByte, 39u * 4);
}

TEST(DatScanLines, SyncOnlySamplesNeitherOpenNorCloseAnything) {
  SampleBuilder b(1);
  b.Repeat(Sync::kSyncOnly, 5).Repeat(Sync::kPicture, 4).Repeat(Sync::kSyncOnly, 3).Repeat(Sync::kPicture, 4);
  b.Repeat(Sync::kLineGap, 2).Repeat(Sync::kFrameGap, 2);
  const DatScanResult r = ScanDatSamples(b.Bytes(), Parallel(1));
  ASSERT_EQ(r.frames.size(), 1u);
  // The three sync-only samples in the middle leave the line open. Had they closed it, there would
  // be two lines and a width of 4 / 2 = 2.
  EXPECT_EQ(r.frames[0].height, 1);
  EXPECT_EQ(r.frames[0].width, 4);  // 8 picture samples, halved
  // The five leading sync-only samples open no frame, so the line starts at sample 5, which is
  // byte 10 at 2 bytes a sample.
  EXPECT_EQ(r.frames[0].lineStarts, std::vector<std::uint32_t>{5});
  EXPECT_EQ(r.frames[0].firstByte, 10u);
}

TEST(DatScanFrames, UnfinishedFrameAtTheEndIsNotListed) {
  SampleBuilder b(2);
  b.Frame(16, 2).Repeat(Sync::kPicture, 16).Repeat(Sync::kLineGap, 2).Repeat(Sync::kPicture, 16);
  const DatScanResult r = ScanDatSamples(b.Bytes(), Parallel(2));
  EXPECT_EQ(r.error, DatScanError::kNone);
  EXPECT_EQ(r.frames.size(), 1u);

  // A frame gap before any picture completes nothing, and the one closed line after it has no
  // earlier frame whose height could confirm it as whole. Empty input ends in the same error.
  SampleBuilder only(2);
  only.Repeat(Sync::kFrameGap, 3).Repeat(Sync::kPicture, 16).Repeat(Sync::kLineGap, 2);
  const DatScanResult none = ScanDatSamples(only.Bytes(), Parallel(2));
  EXPECT_EQ(none.error, DatScanError::kFrameCountZero);
  EXPECT_TRUE(none.frames.empty());
  EXPECT_EQ(ScanDatSamples({}, Parallel(1)).error, DatScanError::kFrameCountZero);
}

TEST(DatScanFrames, AWholeFrameAtTheEndIsListedAndACutOneIsNot) {
  // A recording of frames ends right after its last frame's last line: no gap completes it.
  struct Case {
    const char *name;
    SampleBuilder builder;
    DatScanSettings settings;
    std::size_t perLine;
  };
  const Case cases[] = {{"16-bit", SampleBuilder(1), Parallel(1), 32},
                        {"32-bit, high active", SampleBuilder(2, false, 0, true), Parallel(2, 1), 16},
                        {"MIPI", SampleBuilder(3, true), Mipi(), 8}};
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    const auto lines = [&](SampleBuilder &b, int n) {
      for (int y = 0; y < n; ++y) b.Repeat(Sync::kPicture, c.perLine).Repeat(Sync::kLineGap, 3);
    };
    SampleBuilder whole = c.builder;
    // The gap is written before each frame and not after the last, so the stream stops on the line
    // gap of the third frame.
    whole.Repeat(Sync::kFrameGap, 5);
    for (int f = 0; f < 3; ++f) {
      if (f > 0) whole.Repeat(Sync::kFrameGap, 5);
      lines(whole, 4);
    }
    const DatScanResult r = ScanDatSamples(whole.Bytes(), c.settings);
    ASSERT_EQ(r.frames.size(), 3u);
    EXPECT_EQ(r.frames[2].height, 4);
    EXPECT_EQ(r.frames[2].width, r.frames[0].width);
    // With no frame gap to mark the end, the last frame reaches to the end of the data, its
    // closing line gap included.
    EXPECT_EQ(r.frames[2].endByte, whole.Bytes().size());
    // However the recording is cut into pieces, the last frame is listed once.
    for (std::size_t count : {2u, 3u, 8u}) {
      std::size_t listed = 0;
      // Where the cuts fall is up to SplitDatSamples. The sum is what matters here: a frame lost
      // or listed twice at a seam changes it.
      for (const DatScanPiece &p : SplitDatSamples(whole.Bytes(), c.settings, count))
        listed += ScanDatPiece(whole.Bytes(), c.settings, p).frames.size();
      EXPECT_EQ(listed, 3u) << count << " pieces";
    }

    // Cut: fewer lines than the frame before, or a line still open at the end.
    SampleBuilder fewer = c.builder;
    // Both cut streams hold a full 4-line frame followed by one with three closed lines, so the
    // height comparison fails; the second also has its fourth line still open.
    lines(fewer, 4);
    fewer.Repeat(Sync::kFrameGap, 5);
    lines(fewer, 3);
    EXPECT_EQ(ScanDatSamples(fewer.Bytes(), c.settings).frames.size(), 1u);
    SampleBuilder open = c.builder;
    lines(open, 4);
    open.Repeat(Sync::kFrameGap, 5);
    lines(open, 3);
    open.Repeat(Sync::kPicture, c.perLine);
    EXPECT_EQ(ScanDatSamples(open.Bytes(), c.settings).frames.size(), 1u);
  }
}

TEST(DatScanFrames, TrailingPartialSampleIsIgnored) {
  SampleBuilder b(3);
  b.Frame(4, 2);
  b.AppendRaw(0xFF);  // seven bytes short of a sample; its bits must not end or begin anything
  const DatScanResult r = ScanDatSamples(b.Bytes(), Parallel(3));
  ASSERT_EQ(r.frames.size(), 1u);
  // Two lines of 4 picture and 4 gap samples, 8 bytes each, make 128 bytes.
  EXPECT_EQ(r.frames[0].endByte, 2u * 8 * 8);
}

TEST(DatScanSync, ActiveHighPolarityReadsBitsAtZero) {
  SampleBuilder b(1, false, 0, true);
  b.Frame(6, 2);
  EXPECT_EQ(ScanDatSamples(b.Bytes(), Parallel(1, 1)).frames.size(), 1u);
  // The same samples read with the other polarity have no picture sample before the end.
  EXPECT_EQ(ScanDatSamples(b.Bytes(), Parallel(1, 0)).error, DatScanError::kFrameCountZero);
}

TEST(DatScanSync, UnknownSyncModeFindsNoPictureAndSaysSo) {
  SampleBuilder b(2);
  b.Frame(4, 2);
  // An unknown mode raises its own flag beside the frame count error, so a caller can tell a bad
  // setting from a recording without frames.
  const DatScanResult r = ScanDatSamples(b.Bytes(), Parallel(2, 2));
  EXPECT_TRUE(r.syncModeError);
  EXPECT_EQ(r.error, DatScanError::kFrameCountZero);
  EXPECT_TRUE(r.frames.empty());
  // MIPI samples have no polarity setting.
  SampleBuilder m(3, true);
  m.Frame(4, 2);
  DatScanSettings s = Mipi();
  s.syncMode = 2;
  const DatScanResult mr = ScanDatSamples(m.Bytes(), s);
  EXPECT_FALSE(mr.syncModeError);
  EXPECT_EQ(mr.frames.size(), 1u);
}

TEST(DatScanMipi, ChannelFilterChoosesTheBitsRead) {
  // Channel 2 carries a 3-line frame; channel 0 bits, set on every sample, must not count.
  const std::uint64_t channel0 = std::uint64_t{1} << 32 | std::uint64_t{1} << 34;
  // The third builder argument is the channel whose sync bits carry the frame; the extra channel 0
  // bits are passed to Add with each sample.
  SampleBuilder b(3, true, 2);
  for (int line = 0; line < 3; ++line) {
    for (int i = 0; i < 10; ++i) b.Add(Sync::kPicture, 0, channel0);
    for (int i = 0; i < 2; ++i) b.Add(Sync::kLineGap, 0, channel0);
  }
  for (int i = 0; i < 2; ++i) b.Add(Sync::kFrameGap, 0, channel0);
  const DatScanResult two = ScanDatSamples(b.Bytes(), Mipi(2));
  ASSERT_EQ(two.frames.size(), 1u);
  EXPECT_EQ(two.frames[0].height, 3);
  // 10 picture samples a line at the default two pixels per sample.
  EXPECT_EQ(two.frames[0].width, 20);
  // Filter 5 is not a channel of the board: channel 0 is followed, which never leaves its frame.
  EXPECT_EQ(ScanDatSamples(b.Bytes(), Mipi(5)).error, DatScanError::kFrameCountZero);

  SampleBuilder zero(3, true, 0);
  zero.Frame(10, 3);
  // Filter values outside 1 to 3 fall back to channel 0, so all four find the frame that filter 1
  // misses.
  for (int filter : {0, 4, 5, -1})
    EXPECT_EQ(ScanDatSamples(zero.Bytes(), Mipi(filter)).frames.size(), 1u) << filter;
  EXPECT_EQ(ScanDatSamples(zero.Bytes(), Mipi(1)).error, DatScanError::kFrameCountZero);
}

TEST(DatScanMipi, PixelsPerSampleFollowPictureType) {
  EXPECT_EQ(MipiPixelsPerSample(2), 4u);
  EXPECT_EQ(MipiPixelsPerSample(9), 1u);
  EXPECT_EQ(MipiPixelsPerSample(13), 1u);
  // Types 2, 9 and 13 are the exceptions; the other values from 0 to 14 give two pixels per
  // sample.
  for (int type : {0, 1, 3, 4, 5, 6, 7, 8, 10, 11, 12, 14}) EXPECT_EQ(MipiPixelsPerSample(type), 2u) << type;
}

// ---- Agreement with a plain walk, sample by sample, on random streams -------------------------

DatScanResult ReferenceWalk(std::span<const std::uint8_t> bytes, const DatScanSettings &s) {
  DatScanResult r;
  const unsigned size = s.mipi ? 8 : DatHeader::SampleBytesOf(s.dataWidth);
  const DatSampleSpan samples(bytes, s.mipi ? 3 : s.dataWidth);
  // The same fallback as in the filter test: 5 or -1 reads channel 0.
  const unsigned channel = s.vcidFilter >= 1 && s.vcidFilter <= 3 ? s.vcidFilter : 0;
  // An open line implies an open frame, because the sample that ends a frame also closes its line.
  // Both flags carry over from sample to sample.
  bool inFrame = false, lineOpen = false;
  std::uint64_t pictures = 0, lines = 0;
  DatFrameSpan frame;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const DatSample x = samples[i];
    bool lineBit, frameBit;
    if (s.mipi) {
      lineBit = x.DataEnable(channel);
      frameBit = x.FrameSync(channel);
    } else {
      // Any mode other than 0 is read here as active at zero, so this walk can stand as the
      // reference for modes 0 and 1 but not for an unknown mode, where ScanDatSamples must find no
      // picture.
      lineBit = x.HSync() == (s.syncMode == 0);
      frameBit = x.VSync() == (s.syncMode == 0);
    }
    // The two bits give four cases: both set is picture, frame bit alone is a line gap, neither is
    // a frame gap, and line bit alone matches no branch and changes nothing.
    if (lineBit && frameBit) {
      if (!inFrame) {
        inFrame = true;
        frame = DatFrameSpan{};
        frame.firstByte = i * size;
        pictures = lines = 0;
      }
      if (!lineOpen) {
        lineOpen = true;
        frame.lineStarts.push_back(static_cast<std::uint32_t>(i));
      }
      ++pictures;
    } else if (frameBit) {
      if (lineOpen) lineOpen = false, ++lines;
    } else if (!lineBit) {
      // The open line must be counted before the width is worked out. A frame of a single line
      // that runs into the frame gap would otherwise divide by zero; after this step a frame has
      // at least one line.
      if (lineOpen) lineOpen = false, ++lines;
      if (inFrame) {
        // Samples become pixels before the division by lines, which keeps the rounding right: 8
        // MIPI samples of two pixels over 3 lines give 16 / 3 = 5, whereas dividing first would
        // give 4.
        const std::uint64_t px = (s.mipi             ? pictures * s.mipiPixelsPerSample
                                  : s.dataWidth == 1 ? pictures / 2
                                                     : pictures);
        frame.endByte = i * size;
        frame.height = static_cast<int>(lines);
        frame.width = static_cast<int>(px / lines);
        r.frames.push_back(frame);
      }
      inFrame = false;
    }
  }
  // The frame at the end is listed when whole: lines closed, as many as the frame before it.
  if (inFrame && !lineOpen && lines > 0 && !r.frames.empty() && r.frames.back().height == int(lines)) {
    const std::uint64_t px = (s.mipi             ? pictures * s.mipiPixelsPerSample
                              : s.dataWidth == 1 ? pictures / 2
                                                 : pictures);
    // No gap sample ends this frame, so it takes in everything up to the last sample.
    frame.endByte = samples.size() * size;
    frame.height = static_cast<int>(lines);
    frame.width = static_cast<int>(px / lines);
    r.frames.push_back(frame);
  }
  if (r.frames.empty()) r.error = DatScanError::kFrameCountZero;
  return r;
}

// The parameters are dataWidth and whether the samples are MIPI. Both tests below run once for
// each pair listed at the end.
class DatScanAgreement : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(DatScanAgreement, RunWalkMatchesSampleWalk) {
  const auto [dataWidth, mipi] = GetParam();
  // A fixed seed that differs for each parameter pair, so a failing round comes back identically
  // on the next run.
  std::mt19937 rng(1234 + dataWidth * 2 + mipi);
  for (int round = 0; round < 40; ++round) {
    // Channel and polarity vary with the round and have to match the settings built from the same
    // round further down, or the walk would read bits the builder did not set as intended.
    SampleBuilder b(static_cast<std::uint16_t>(dataWidth), mipi, mipi ? round % 4 : 0, !mipi && round % 2);
    // Noise on every bit that is not one of the sync bits read.
    const unsigned syncShift = mipi ? 32 + 3 * (round % 4) : dataWidth == 1 ? 8 : dataWidth == 2 ? 24 : 40;
    // 8-byte samples are handled apart because shifting a 64-bit value by 64 is undefined. For 2
    // bytes the mask is 0xFFFF.
    const std::uint64_t wordMask =
        b.SampleBytes() == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * b.SampleBytes())) - 1;
    const std::uint64_t noiseMask = wordMask & ~(std::uint64_t{mipi ? 7u : 3u} << syncShift);
    const int pieces = 1 + static_cast<int>(rng() % 60);
    for (int p = 0; p < pieces; ++p) {
      // Kinds are drawn without regard to order, so line gaps outside a frame, frames without line
      // gaps and neighbouring runs of the same kind all can occur.
      const Sync sync = static_cast<Sync>(rng() % 4);
      // Runs of every length around the 16- and 64-byte strides of the fast walk.
      const std::size_t run = rng() % 3 == 0 ? rng() % 4 : rng() % 70;
      for (std::size_t k = 0; k < run; ++k) b.Add(sync, rng() & noiseMask);
    }
    // Read from an odd address too: the walk must not rely on alignment.
    std::vector<std::uint8_t> shifted(1);
    shifted.insert(shifted.end(), b.Bytes().begin(), b.Bytes().end());
    DatScanSettings s =
        mipi ? Mipi(round % 4, 1 + round % 4) : Parallel(static_cast<std::uint16_t>(dataWidth), round % 2);
    const DatScanResult want = ReferenceWalk(b.Bytes(), s);
    // Offsets count from the start of the span passed in, so the spare leading byte does not shift
    // them against the reference.
    const DatScanResult got = ScanDatSamples(std::span(shifted).subspan(1), s);
    ASSERT_EQ(got.error, want.error) << "round " << round;
    // Stops here on a mismatch, since the loop below indexes both lists by the same number.
    ASSERT_EQ(got.frames.size(), want.frames.size()) << "round " << round;
    for (std::size_t f = 0; f < want.frames.size(); ++f) {
      SCOPED_TRACE(testing::Message() << "round " << round << " frame " << f);
      EXPECT_EQ(got.frames[f].firstByte, want.frames[f].firstByte);
      EXPECT_EQ(got.frames[f].endByte, want.frames[f].endByte);
      EXPECT_EQ(got.frames[f].width, want.frames[f].width);
      EXPECT_EQ(got.frames[f].height, want.frames[f].height);
      EXPECT_EQ(got.frames[f].lineStarts, want.frames[f].lineStarts);
    }
  }
}

TEST_P(DatScanAgreement, PiecesWalkedApartJoinToTheWholeWalk) {
  const auto [dataWidth, mipi] = GetParam();
  std::mt19937 rng(99 + dataWidth * 2 + mipi);
  for (int round = 0; round < 30; ++round) {
    SampleBuilder b(static_cast<std::uint16_t>(dataWidth), mipi, 0, !mipi && round % 2);
    const int frames = static_cast<int>(rng() % 12);
    for (int f = 0; f < frames; ++f) {
      // Frames that end with and without a line gap, and stray samples between them.
      for (int line = 0, lines = 1 + static_cast<int>(rng() % 4); line < lines; ++line) {
        b.Repeat(Sync::kPicture, 1 + rng() % 40);
        // The last line gets its gap on a coin toss, so some frames end with the line still open.
        if (line + 1 < lines || rng() % 2) b.Repeat(Sync::kLineGap, 1 + rng() % 5);
      }
      b.Repeat(Sync::kFrameGap, 1 + rng() % 9);
      if (rng() % 3 == 0) b.Repeat(static_cast<Sync>(rng() % 4), rng() % 5);
    }
    if (rng() % 2) b.Repeat(Sync::kPicture, rng() % 30);  // an unfinished frame at the end
    const DatScanSettings s = mipi ? Mipi() : Parallel(static_cast<std::uint16_t>(dataWidth), round % 2);
    // The walk over the whole stream is the yardstick here; the test above checks that walk
    // against the plain one.
    const DatScanResult whole = ScanDatSamples(b.Bytes(), s);
    for (std::size_t count : {1u, 2u, 3u, 7u, 40u}) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << count << " pieces");
      const std::vector<DatScanPiece> pieces = SplitDatSamples(b.Bytes(), s, count);
      // Fewer pieces than asked for are allowed, but there must be at least one, even when no
      // frames were drawn and the stream is empty.
      ASSERT_FALSE(pieces.empty());
      ASSERT_LE(pieces.size(), count);
      std::vector<DatFrameSpan> joined;
      std::size_t called = 0;
      for (const DatScanPiece &p : pieces) {
        // Each piece is walked with the whole recording passed in, so its offsets and line starts
        // already count from the start of the recording and the lists join by appending in piece
        // order. The callback must run once for each frame listed.
        DatScanResult r = ScanDatPiece(b.Bytes(), s, p, [&](std::size_t, const DatFrameSpan &) { ++called; });
        for (DatFrameSpan &f : r.frames) joined.push_back(std::move(f));
      }
      EXPECT_EQ(called, joined.size());
      ASSERT_EQ(joined.size(), whole.frames.size());
      for (std::size_t f = 0; f < joined.size(); ++f) {
        EXPECT_EQ(joined[f].firstByte, whole.frames[f].firstByte);
        EXPECT_EQ(joined[f].endByte, whole.frames[f].endByte);
        EXPECT_EQ(joined[f].width, whole.frames[f].width);
        EXPECT_EQ(joined[f].height, whole.frames[f].height);
        EXPECT_EQ(joined[f].lineStarts, whole.frames[f].lineStarts);
      }
    }
  }
}

// MIPI is paired with width 3 alone, as its samples are 8 bytes.
INSTANTIATE_TEST_SUITE_P(Widths, DatScanAgreement,
                         ::testing::Values(std::tuple{1, false}, std::tuple{2, false}, std::tuple{3, false},
                                           std::tuple{3, true}));

}  // namespace
}  // namespace decoder
