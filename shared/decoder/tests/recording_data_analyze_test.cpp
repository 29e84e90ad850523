// Tests of the recording decoder: DAT refusals and messages, frame sizes and pictures, navigation,
// pixel positions, frame files, raw files, AVI files and frame lists.
#include "decoder/recording_data_analyze.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "decoder_test_support.h"
#include "formats/recording_data.h"
#include "pix/picture_type.h"
#include "platform/module.h"
#include "sample_builder.h"

namespace {

using decoder_test::Bytes;
using decoder_test::RecordingReport;
using decoder_test::SampleBuilder;
using decoder_test::ScratchDir;
using decoder_test::Sync;
namespace text = decoder_text;

// Checks the recording decoder from end to end: tests build the bytes of a recording or file,
// decode them, and compare frames, pictures, sample positions and messages with what went in. The
// options made here travel with the bytes, or with a path and a null buffer, through the fixture's
// helpers, which add services that keep the messages and answer the channel filter. Input is
// checked in the decoder's constructor, so a test sets the channel and clears old messages before
// it decodes. A refusal shows as a decoder without frames, not as an exception.
CRecordingDataOptions Options(int pictureType, int syncMode = 0, int rawDataBit = 0) {
  CRecordingDataOptions o;
  o.PictureType = pictureType;
  o.SyncMode = syncMode;
  o.RawDataBit = rawDataBit;
  return o;
}

// The services made here hold pointers to the members below, so they are good only while the test
// object lives. Messages gather over the decodes of one test, so a test that checks them case by
// case clears them first.
class DecoderTest : public ::testing::Test {
protected:
  // The channel is taken from vcid when the filter is called, not when the services are built, so
  // a test can change it between two decodes. One thread is the default; the tests of threading
  // pass their own count.
  CDecoderServices Services(unsigned threads = 1) {
    CDecoderServices s;
    s.report = &report;
    s.vcidFilter = [this] { return vcid; };
    s.threads = threads;
    return s;
  }
  // Tests often pass a temporary recording and read the frames in later statements, so they depend
  // on pictures that no longer need the input bytes. An empty vector is passed on with size 0 and
  // must be refused.
  std::unique_ptr<CRecordingDataAnalyze> Decode(const Bytes &bytes, const CRecordingDataOptions &options,
                                                int kind = REC_KIND_DAT, const std::string &fileName = "",
                                                unsigned threads = 1) {
    return std::make_unique<CRecordingDataAnalyze>(bytes.data(), bytes.size(), options, kind, fileName,
                                                   Services(threads));
  }
  // A null buffer of size 0 makes the decoder read the file at the path. Raw files, AVI files and
  // frame lists go in this way.
  std::unique_ptr<CRecordingDataAnalyze> DecodePath(const std::string &path,
                                                    const CRecordingDataOptions &options, int kind) {
    return std::make_unique<CRecordingDataAnalyze>(nullptr, 0, options, kind, path, Services());
  }
  // Returns a copy, which stays good after the decoder lets go of that frame's picture.
  static Bytes Yuv(const CFrameInfo &f) { return Bytes(f.Yuv().begin(), f.Yuv().end()); }

  RecordingReport report;
  int vcid = 0;
};

// A refused decoder is still an object that can be asked: it must answer with no frames, a null
// current frame and position 0. Messages are left to the calling test, because some kinds of input
// are refused silently.
void ExpectRefused(const CRecordingDataAnalyze &d) {
  EXPECT_FALSE(d.IsValid());
  EXPECT_EQ(d.FrameCount(), 0);
  EXPECT_EQ(d.CurrentFrame(), nullptr);
  EXPECT_EQ(d.PixelOffsetAt(0, 0), 0);
}

// ---- DAT recordings -----------------------------------------------------------------------------

TEST_F(DecoderTest, DatRefusalsSayWhy) {
  // Two lines of four 32-bit samples. The cases below cut this recording short or spoil one header
  // field, so each message has a single cause.
  const Bytes good = SampleBuilder(2).Frame(4, 2).Recording();
  const auto withWidth = [&](std::uint16_t w) {
    Bytes b = good;
    formats::StoreLe16(b.data() + 19, w);
    return b;
  };
  Bytes longScan = good;
  // num_of_scan counts the bytes after the header. One more than there are is the smallest count
  // that cannot be met.
  formats::StoreLe32(longScan.data() + 15, static_cast<std::uint32_t>(good.size() - DatHeader::kSize + 1));
  const struct {
    const char *name;
    Bytes bytes;
    const char *message;
  } cases[] = {
      {"nothing", {}, text::kHeadReadError},
      {"59 bytes", Bytes(good.begin(), good.begin() + 59), text::kHeadReadError},
      {"data_width 0", withWidth(0), text::kDataWidthError},
      {"data_width 4", withWidth(4), text::kDataWidthError},
      {"num_of_scan past the bytes", longScan, text::kBodyReadError},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the messages of earlier cases would stay in the list, and the comparison below,
    // which asks for exactly one, would fail.
    report.messages.clear();
    const auto d = Decode(c.bytes, Options(PT_UYVY));
    ExpectRefused(*d);
    EXPECT_EQ(report.messages, std::vector<std::string>{c.message});
  }
}

TEST_F(DecoderTest, DatWalkFailuresSayWhy) {
  SampleBuilder b(2);
  b.Frame(4, 2);
  // The samples are good but sync mode 2 is not one the decoder can walk. It names the mode first
  // and then, as no frame was found, reports the frame count as well.
  const auto badSync = Decode(b.Recording(), Options(PT_UYVY, 2));
  ExpectRefused(*badSync);
  EXPECT_EQ(report.messages, (std::vector<std::string>{text::kSyncModeError, text::kFrameCountZero}));

  report.messages.clear();
  SampleBuilder open(2);
  // Two lines with a line gap between them and no frame gap after them. The only frame is never
  // closed, so nothing is listed and the frame count is the one complaint.
  open.Repeat(Sync::kPicture, 8).Repeat(Sync::kLineGap, 2).Repeat(Sync::kPicture, 8);
  ExpectRefused(*Decode(open.Recording(), Options(PT_UYVY)));
  EXPECT_EQ(report.messages, std::vector<std::string>{text::kFrameCountZero});
}

TEST_F(DecoderTest, DatFramesListedWithTheirSizesAndTheHeaderKept) {
  const struct {
    const char *name;
    SampleBuilder builder;
    // Samples that make a line of 640 pixels: 16-bit samples take two per pixel (1280), 32-bit
    // samples one (640), and a MIPI word holds two pixels (320).
    std::size_t perLine;
  } cases[] = {
      {"16-bit", SampleBuilder(1), 2 * 640},
      {"32-bit", SampleBuilder(2), 640},
      {"MIPI", SampleBuilder(3, true), 320},
  };
  // Taken by value because the table is const and Frame() adds samples to the builder.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    c.builder.Frame(c.perLine, 2).Frame(c.perLine, 2);
    const Bytes rec = c.builder.Recording();
    const auto d = Decode(rec, Options(PT_UYVY));
    ASSERT_TRUE(d->IsValid());
    ASSERT_EQ(d->FrameCount(), 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(d->Frames()[i].width, 640);
      EXPECT_EQ(d->Frames()[i].height, 2);
      EXPECT_EQ(d->Frames()[i].index, i);
    }
    EXPECT_EQ(d->CurrentFrame(), &d->Frames()[0]);
    EXPECT_EQ(d->FirstWidth(), 640);
    EXPECT_EQ(d->FirstHeight(), 2);
    const auto head = d->HeaderBytes();
    EXPECT_TRUE(std::equal(head.begin(), head.end(), rec.begin()));
    EXPECT_TRUE(report.messages.empty());
  }
}

TEST_F(DecoderTest, DatPictureComesFromTheFramesOwnSamples) {
  // Two frames of 4 x 2 UYVY pixels in 16-bit samples, each of different bytes; the decoder must
  // cut each frame's samples exactly.
  for (int syncMode : {0, 1}) {
    SCOPED_TRACE(syncMode);
    // The builder's last argument is set for sync mode 1 alone, so the samples are marked the way
    // the decoder is told to read them.
    SampleBuilder b(1, false, 0, syncMode == 1);
    std::vector<Bytes> pictures;
    for (int f = 0; f < 2; ++f) {
      // Frame 0 gets the bytes 16 to 61 and frame 1 the bytes 80 to 125, in steps of 3. The gaps
      // are filled with 0xEE and 0xDD, outside both ranges, so even one sample cut from a gap or
      // from the other frame changes the picture.
      const Bytes uyvy = decoder_test::Counting(16, static_cast<std::uint8_t>(16 + 64 * f), 3);
      pictures.push_back(decoder_test::UyvyToYuv(uyvy));
      for (int line = 0; line < 2; ++line) {
        for (int i = 0; i < 8; ++i) b.Add(Sync::kPicture, uyvy[line * 8 + i]);
        b.Repeat(Sync::kLineGap, 4, 0xEE);
      }
      b.Repeat(Sync::kFrameGap, 6, 0xDD);
    }
    const auto d = Decode(b.Recording(), Options(PT_UYVY, syncMode));
    ASSERT_EQ(d->FrameCount(), 2);
    EXPECT_EQ(Yuv(d->Frames()[0]), pictures[0]);
    EXPECT_EQ(Yuv(d->Frames()[1]), pictures[1]);
  }
}

TEST_F(DecoderTest, DatPictureTypeChoosesTheConverter) {
  SampleBuilder parallel(1);
  parallel.Frame(8, 2);
  SampleBuilder mipi(3, true);
  mipi.Frame(4, 2);
  // RGB565 of parallel samples keeps its two bytes per pixel for the plug-ins.
  const auto rgb565 = Decode(parallel.Recording(), Options(PT_RGB565));
  ASSERT_EQ(rgb565->FrameCount(), 1);
  EXPECT_TRUE(rgb565->Frames()[0].HasPicture());
  // Eight samples at two per pixel are 4 pixels a line, so the picture is 4 x 2 pixels of 2 bytes,
  // 16 bytes in all.
  EXPECT_EQ(rgb565->Frames()[0].Rgb565().size(), 4u * 2 * 2);
  // RGB32 and RGB565 of MIPI samples have no converter: the frames are listed without a picture.
  for (const auto &[bytes, type] : {std::pair{parallel.Recording(), 14}, std::pair{mipi.Recording(), 14},
                                    std::pair{mipi.Recording(), 1}}) {
    const auto d = Decode(bytes, Options(type));
    ASSERT_TRUE(d->IsValid()) << type;
    ASSERT_EQ(d->FrameCount(), 1);
    EXPECT_FALSE(d->Frames()[0].HasPicture()) << type;
  }
  // MIPI 4:2:2 types all read as UYVY words.
  const auto yuy2 = Decode(mipi.Recording(), Options(PT_YUY2));
  const auto uyvy = Decode(mipi.Recording(), Options(PT_UYVY));
  EXPECT_EQ(Yuv(yuy2->Frames()[0]), Yuv(uyvy->Frames()[0]));
}

TEST_F(DecoderTest, DatMipiChannelComesFromTheServices) {
  // The words are sent on channel 2. With the filter at 0 none of them counts and the recording is
  // refused; with the filter at 2 the same bytes give the frame with its three lines.
  SampleBuilder b(3, true, 2);
  b.Frame(6, 3);
  vcid = 0;
  ExpectRefused(*Decode(b.Recording(), Options(PT_UYVY)));
  vcid = 2;
  const auto d = Decode(b.Recording(), Options(PT_UYVY));
  EXPECT_EQ(d->VcidFilter(), 2);
  ASSERT_EQ(d->FrameCount(), 1);
  EXPECT_EQ(d->Frames()[0].height, 3);
}

TEST_F(DecoderTest, DatVcidFilterIsReadFromTheViewersIniByDefault) {
  const std::string exe = plat::ExecutablePath();
  const std::string ini = exe + ".ini";
  // The test writes this file and deletes it afterwards, so it stops here if there already is one
  // instead of destroying it.
  ASSERT_FALSE(std::filesystem::exists(ini));
  decoder_test::PutFile(ini, Bytes{'[', 'M', 'i', 'p', 'i', ']', '\n', 'V', 'c', 'i',
                                   'd', 'F', 'i', 'l', 't', 'e', 'r',  '=', '3', '\n'});
  SampleBuilder b(3, true, 3);
  b.Frame(6, 3);
  const Bytes rec = b.Recording();
  // vcidFilter is left unset, which is what sends the decoder to the ini file for its channel.
  CDecoderServices s;
  s.report = &report;
  const CRecordingDataAnalyze d(rec.data(), rec.size(), Options(PT_UYVY), REC_KIND_DAT, "", s);
  // Removed before the checks, so the file is gone whatever they find. The 3 expected below must
  // therefore have been read during construction.
  std::remove(ini.c_str());
  EXPECT_EQ(d.VcidFilter(), 3);
  EXPECT_EQ(d.FrameCount(), 1);
}

TEST_F(DecoderTest, DatDecodingGivesTheSamePicturesOnAnyNumberOfThreads) {
  SampleBuilder b(2);
  // Frames have 3 to 6 lines of 8, 10 or 12 samples, and the data depends on frame, line and
  // column. A frame stored in another's place, or a piece joined at the wrong line, would show as
  // a different picture.
  for (int f = 0; f < 24; ++f) {
    for (int line = 0; line < 3 + f % 4; ++line) {
      for (int i = 0; i < 8 + 2 * (f % 3); ++i)
        b.Add(Sync::kPicture, static_cast<std::uint64_t>(f * 97 + line * 13 + i));
      b.Repeat(Sync::kLineGap, 2);
    }
    b.Repeat(Sync::kFrameGap, 3);
  }
  const Bytes rec = b.Recording();
  const auto one = Decode(rec, Options(PT_UYVY), REC_KIND_DAT, "", 1);
  ASSERT_EQ(one->FrameCount(), 24);
  // 4 threads walk the samples in one piece, 8 in two, 16 in four.
  for (unsigned threads : {4u, 8u, 16u}) {
    SCOPED_TRACE(threads);
    const auto many = Decode(rec, Options(PT_UYVY), REC_KIND_DAT, "", threads);
    ASSERT_EQ(many->FrameCount(), 24);
    // Pieces of the recording walked by different threads must join into the same list of line
    // starts, not just into the same pictures.
    EXPECT_EQ(many->LineStarts(), one->LineStarts());
    for (int f = 0; f < 24; ++f) {
      EXPECT_EQ(Yuv(one->Frames()[f]), Yuv(many->Frames()[f])) << f;
      EXPECT_EQ(many->Frames()[f].index, f);
    }
  }
}

// Frames of many samples are converted in bands of lines by several threads; the pictures are those
// of one thread also where a band cannot begin on its line (groups that reach over a line's end, a gap
// that puts lines off step), for frames of few lines and of one.
TEST_F(DecoderTest, DatFramesConvertedInBandsGiveTheSamePictures) {
  struct Shape {
    int lines, lineSamples, gapSamples;
  };
  constexpr Shape kShapes[] = {
      {301, 2048, 4}, {301, 2002, 2}, {301, 2048, 3}, {3, 200000, 4}, {1, 600000, 4}};
  SampleBuilder b(1);  // 16-bit samples
  // State of a linear congruential sequence. The samples take its bits 24 to 31, because the
  // lowest bits of such a sequence repeat after a few steps. It runs on from frame to frame, so
  // frames of like shape still differ in their data.
  std::uint64_t data = 1;
  for (const Shape &shape : kShapes) {
    for (int line = 0; line < shape.lines; ++line) {
      for (int i = 0; i < shape.lineSamples; ++i)
        b.Add(Sync::kPicture, (data = data * 69069 + 1) >> 24 & 0xFF);
      b.Repeat(Sync::kLineGap, static_cast<std::size_t>(shape.gapSamples));
    }
    b.Repeat(Sync::kFrameGap, 3);
  }
  const Bytes rec = b.Recording();
  for (const int type : {PT_UYVY, PT_RAW8, PT_VYUY}) {
    SCOPED_TRACE(type);
    const auto one = Decode(rec, Options(type), REC_KIND_DAT, "", 1);
    const auto many = Decode(rec, Options(type), REC_KIND_DAT, "", 8);
    ASSERT_EQ(one->FrameCount(), static_cast<int>(std::size(kShapes)));
    ASSERT_EQ(many->FrameCount(), one->FrameCount());
    for (int f = 0; f < one->FrameCount(); ++f) {
      EXPECT_EQ(many->Frames()[f].width, one->Frames()[f].width) << f;
      EXPECT_TRUE(Yuv(many->Frames()[f]) == Yuv(one->Frames()[f])) << f;
    }
  }
}

TEST_F(DecoderTest, DatRecordFileReadByPath) {
  ScratchDir dir;
  SampleBuilder b(2);
  b.Frame(4, 2).Frame(4, 2);
  Bytes rec = b.Recording();
  rec.insert(rec.end(), 24, 0);  // a record file's padding
  decoder_test::PutFile(dir.File("rec.dat"), rec);
  const CRecordingDataAnalyze d(dir.File("rec.dat"), Options(PT_UYVY), Services());
  EXPECT_TRUE(d.IsValid());
  EXPECT_EQ(d.FrameCount(), 2);
  EXPECT_EQ(d.Path(), dir.File("rec.dat"));

  // The size of the whole file counts the header too, so the header now promises 60 bytes more
  // than follow it, even with the padding included.
  formats::StoreLe32(rec.data() + 15, static_cast<std::uint32_t>(rec.size()));
  decoder_test::PutFile(dir.File("long.dat"), rec);
  ExpectRefused(CRecordingDataAnalyze(dir.File("long.dat"), Options(PT_UYVY), Services()));
  ExpectRefused(CRecordingDataAnalyze(dir.File("missing.dat"), Options(PT_UYVY), Services()));
  // The good file decoded first adds no message, so the list holds one entry for each refused
  // file, in the order they were tried.
  EXPECT_EQ(report.messages, (std::vector<std::string>{text::kBodyReadError, text::kHeadReadError}));
}

// ---- Navigation ---------------------------------------------------------------------------------

class NavigationTest : public DecoderTest {
protected:
  // Frames of the given widths, two lines each.
  std::unique_ptr<CRecordingDataAnalyze> WithWidths(std::initializer_list<int> widths) {
    // With 32-bit UYVY samples one sample is one pixel, so the number of samples in a line is the
    // frame's width.
    SampleBuilder b(2);
    for (int w : widths) b.Frame(static_cast<std::size_t>(w), 2);
    return Decode(b.Recording(), Options(PT_UYVY));
  }
};

TEST_F(NavigationTest, GoToFrameStaysInsideTheList) {
  const auto d = WithWidths({4, 4, 4});
  EXPECT_TRUE(d->GoToFrame(2));
  EXPECT_EQ(d->CurrentFrameIndex(), 2);
  // One below the first index and one equal to the frame count are both refused, and a refused
  // move leaves the current frame as it was.
  EXPECT_FALSE(d->GoToFrame(-1));
  EXPECT_FALSE(d->GoToFrame(3));
  EXPECT_EQ(d->CurrentFrameIndex(), 2);
  EXPECT_EQ(d->CurrentFrame(), &d->Frames()[2]);
}

TEST_F(NavigationTest, SizeChangesStepToTheNextDifferentSize) {
  const auto d = WithWidths({4, 4, 8, 8, 4});
  // Forward steps land on the first frame whose size differs from the current one: from 0 (width
  // 4) to 2 (width 8), then to 4 (width 4). At the last frame there is nothing left to move to.
  EXPECT_TRUE(d->NextSizeChange());
  EXPECT_EQ(d->CurrentFrameIndex(), 2);
  EXPECT_TRUE(d->NextSizeChange());
  EXPECT_EQ(d->CurrentFrameIndex(), 4);
  EXPECT_FALSE(d->NextSizeChange());
  EXPECT_EQ(d->CurrentFrameIndex(), 4);

  // Backward steps land on the nearest earlier frame of another size, which is the last of its
  // run: from 4 to 3, not to 2, and then to 1.
  EXPECT_TRUE(d->PrevSizeChange());
  EXPECT_EQ(d->CurrentFrameIndex(), 3);
  EXPECT_TRUE(d->PrevSizeChange());
  EXPECT_EQ(d->CurrentFrameIndex(), 1);
  EXPECT_TRUE(d->PrevSizeChange());  // nothing earlier differs: the first frame
  EXPECT_EQ(d->CurrentFrameIndex(), 0);
  EXPECT_FALSE(d->PrevSizeChange());
}

TEST_F(NavigationTest, OneSizeThroughoutMovesToTheEnds) {
  const auto d = WithWidths({4, 4, 4, 4});
  // With no other size ahead the step goes to the last frame and still returns true. False is the
  // answer when the current frame would not change at all.
  EXPECT_TRUE(d->NextSizeChange());
  EXPECT_EQ(d->CurrentFrameIndex(), 3);
  EXPECT_TRUE(d->PrevSizeChange());
  EXPECT_EQ(d->CurrentFrameIndex(), 0);
}

TEST_F(NavigationTest, NothingMovesWithoutFrames) {
  // The input is empty, so the decoder is refused. The index still reads 0 although there is no
  // frame 0, so callers cannot take it as proof of a frame.
  const auto d = Decode({}, Options(PT_UYVY));
  EXPECT_FALSE(d->NextSizeChange());
  EXPECT_FALSE(d->PrevSizeChange());
  EXPECT_FALSE(d->GoToFrame(0));
  EXPECT_EQ(d->CurrentFrameIndex(), 0);
}

// ---- Pixel positions ------------------------------------------------------------------------------

TEST_F(DecoderTest, PixelOffsetIsTheSampleOfThePixel) {
  // 32-bit samples: one sample per pixel. Frame 0 is 4 x 2, frame 1 8 x 3.
  SampleBuilder b(2);
  b.Frame(4, 2).Frame(8, 3);
  const auto d = Decode(b.Recording(), Options(PT_UYVY));
  ASSERT_EQ(d->FrameCount(), 2);
  // Each of frame 0's two lines takes 4 samples and a gap of 4, and 8 more samples follow the
  // lines, so frame 1 starts at sample 24.
  const std::uint32_t frame1 = 2 * 8 + 8;  // samples of frame 0 and its gap
  EXPECT_EQ(d->PixelOffsetAt(1, 1), 8 + 1);
  EXPECT_EQ(d->PixelOffsetAt(3, 0), 3);
  // One step beyond each of the four edges. The answer 0 is ambiguous, since pixel 0,0 of frame 0
  // also lies at sample 0 here; a caller cannot tell the two apart by the value.
  for (auto [x, y] : {std::pair{4, 0}, std::pair{0, 2}, std::pair{-1, 0}, std::pair{0, -1}}) {
    EXPECT_EQ(d->PixelOffsetAt(x, y), 0) << x << "," << y;
  }
  ASSERT_TRUE(d->GoToFrame(1));
  EXPECT_EQ(d->PixelOffsetAt(3, 1), static_cast<int>(frame1 + 12 + 3));
  // The first frame's size bounds every frame.
  EXPECT_EQ(d->PixelOffsetAt(5, 1), 0);
  EXPECT_EQ(d->PixelOffsetAt(1, 2), 0);
}

TEST_F(DecoderTest, PixelOffsetFollowsSamplesPerPixel) {
  const auto line1 = [](std::size_t perLine) { return static_cast<int>(perLine + 4); };
  {
    SCOPED_TRACE("16-bit UYVY: two samples per pixel");
    SampleBuilder b(1);
    b.Frame(16, 2);
    const auto d = Decode(b.Recording(), Options(PT_UYVY));
    EXPECT_EQ(d->FirstWidth(), 8);
    EXPECT_EQ(d->PixelOffsetAt(3, 1), line1(16) + 6);
  }
  {
    SCOPED_TRACE("16-bit RAW8: one sample per pixel, shown twice as wide as listed");
    SampleBuilder b(1);
    b.Frame(16, 2);
    const auto d = Decode(b.Recording(), Options(PT_RAW8));
    EXPECT_EQ(d->Frames()[0].width, 16);
    EXPECT_EQ(d->FirstWidth(), 16);
    // One sample per pixel, so x is added as it is: 20 + 15 = 35.
    EXPECT_EQ(d->PixelOffsetAt(15, 1), line1(16) + 15);
  }
  {
    SCOPED_TRACE("MIPI 4:2:2: two pixels per word");
    SampleBuilder b(3, true);
    b.Frame(8, 2);
    const auto d = Decode(b.Recording(), Options(PT_UYVY));
    EXPECT_EQ(d->FirstWidth(), 16);
    // Pixels 4 and 5 share a word, so the division rounds down: 5 / 2 = 2, and 12 + 2 = 14.
    EXPECT_EQ(d->PixelOffsetAt(5, 1), line1(8) + 2);
    EXPECT_EQ(d->PixelOffsetAt(15, 0), 7);
  }
  {
    SCOPED_TRACE("MIPI RAW8: four pixels per word");
    SampleBuilder b(3, true);
    b.Frame(8, 2);
    const auto d = Decode(b.Recording(), Options(PT_RAW8));
    EXPECT_EQ(d->FirstWidth(), 32);
    // The last pixel of the line must fall into its last word: 31 / 4 = 7, and 12 + 7 = 19.
    EXPECT_EQ(d->PixelOffsetAt(31, 1), line1(8) + 7);
  }
}

// What a plug-in does with a clicked pixel's position: it reads the recording's sample at that index
// (the samples follow the 60-byte header, each of the recording's own size, 8 bytes for MIPI). That
// sample must be the one the pixel was decoded from, in every frame and for every sample layout.
TEST_F(DecoderTest, PixelOffsetIsTheSampleAPlugInReadsForThePixel) {
  struct Case {
    const char *name;
    std::uint16_t dataWidth;
    bool mipi;
    int pictureType;
    int rawDataBit;
  };
  for (const Case &c : {Case{"16-bit RAW8", 1, false, PT_RAW8, 0}, Case{"32-bit UYVY", 2, false, PT_UYVY, 0},
                        Case{"64-bit UYVY", 3, false, PT_UYVY, 0}, Case{"MIPI UYVY", 3, true, PT_UYVY, 0},
                        Case{"MIPI RAW12", 3, true, PT_RAW12, 1}}) {
    SCOPED_TRACE(c.name);
    // Every picture sample carries a tag of its own in each data byte, so a decoded pixel's Y names
    // the sample it came from.
    SampleBuilder b(c.dataWidth, c.mipi);
    // Multiplying by this puts the tag into every data byte of a sample: tag 5 becomes 0x05050505
    // in a 64-bit sample or MIPI word and 0x0505 in a 32-bit sample. Y then equals the tag
    // whichever of those bytes it is taken from.
    const std::uint64_t dataBytes = c.mipi || c.dataWidth == 3 ? 0x01010101
                                    : c.dataWidth == 2         ? 0x0101
                                                               : 0x01;
    // The two frames use 6 * 3 + 6 * 4 = 42 tags, so they fit into a byte without repeating, and a
    // wrong sample cannot pass for the right one.
    unsigned tag = 1;
    b.Repeat(Sync::kFrameGap, 2);  // position 0 is never sent
    for (const auto &[perLine, lines] : {std::pair{6, 3}, std::pair{6, 4}}) {
      for (int l = 0; l < lines; ++l) {
        for (int s = 0; s < perLine; ++s, ++tag) b.Add(Sync::kPicture, dataBytes * (tag & 0xFF));
        b.Repeat(Sync::kLineGap, 3);
      }
      b.Repeat(Sync::kFrameGap, 5);
    }
    const Bytes recording = b.Recording();
    const auto d = Decode(recording, Options(c.pictureType, 0, c.rawDataBit));
    ASSERT_EQ(d->FrameCount(), 2);
    const unsigned sampleBytes = c.mipi ? 8 : DatHeader::SampleBytesOf(c.dataWidth);
    for (int f = 0; f < 2; ++f) {
      ASSERT_TRUE(d->GoToFrame(f));
      const CFrameInfo &frame = *d->CurrentFrame();
      for (int y = 0; y < std::min(frame.height, d->FirstHeight()); ++y) {
        for (int x = 0; x < frame.width; ++x) {
          const int position = d->PixelOffsetAt(x, y);
          ASSERT_GT(position, 0) << x << "," << y;
          // With 32-bit samples the first pixel has position 2, after the two leading gap samples,
          // which gives byte 60 + 2 * 4 = 68. That byte holds tag 1.
          const std::size_t at =
              DatHeader::kSize + std::size_t{static_cast<unsigned>(position)} * sampleBytes;
          ASSERT_LT(at, recording.size());
          EXPECT_EQ(frame.GetYUV(x, y).Y, recording[at]) << "frame " << f << " pixel " << x << "," << y;
        }
      }
    }
  }
}

// ---- Frame files --------------------------------------------------------------------------------

TEST_F(DecoderTest, FrameFileRecordsBecomeFramesOfTheChosenType) {
  Bytes file;
  const Bytes a = decoder_test::Counting(4 * 2 * 2, 10, 5), b = decoder_test::Counting(2 * 3 * 2, 90, 7);
  decoder_test::AppendFrmRecord(file, 4, 2, a, PT_YUY2);  // the record's own type is not read
  decoder_test::AppendFrmRecord(file, 2, 3, b, PT_RAW8);
  const auto d = Decode(file, Options(PT_UYVY), REC_KIND_FRM);
  ASSERT_TRUE(d->IsValid());
  ASSERT_EQ(d->FrameCount(), 2);
  EXPECT_EQ(d->Frames()[0].width, 4);
  EXPECT_EQ(d->Frames()[0].height, 2);
  EXPECT_EQ(d->Frames()[1].width, 2);
  EXPECT_EQ(d->Frames()[1].height, 3);
  EXPECT_EQ(Yuv(d->Frames()[0]), decoder_test::UyvyToYuv(a));
  EXPECT_EQ(Yuv(d->Frames()[1]), decoder_test::UyvyToYuv(b));
  // A frame file has no sample stream, so positions are 0 and the first width stays 0 even though
  // the frames themselves have sizes.
  EXPECT_EQ(d->PixelOffsetAt(0, 0), 0);
  EXPECT_EQ(d->FirstWidth(), 0);

  // The file carries no recording header, so the decoder fills one in. Its num_of_scan is the size
  // of the whole file, record headers included: 40 + 16 + 40 + 12 = 108. Fields not set here are
  // expected to keep their defaults.
  DatHeader want;
  std::copy_n("Frame data", 10, want.ID.begin());
  want.num_of_scan = static_cast<std::uint32_t>(file.size());
  want.data_width = 1;
  EXPECT_EQ(d->Header(), want);
  EXPECT_TRUE(report.messages.empty());
}

TEST_F(DecoderTest, FrameFileWalkEndsAtADamagedRecord) {
  Bytes file;
  decoder_test::AppendFrmRecord(file, 2, 2, Bytes(8, 0x80));
  decoder_test::AppendFrmRecord(file, 2, 2, Bytes{});  // a 40-byte record: passed over, no frame
  decoder_test::AppendFrmRecord(file, 100000, 100000, Bytes(8, 0x80));  // more pixels than bytes
  decoder_test::AppendFrmRecord(file, 2, 2, Bytes(8, 0x80));
  Bytes cut = file;
  cut.pop_back();  // the last record reaches past the end
  // The first record gives frame 0 and the empty one gives none. The oversized one is listed as
  // frame 1 without a picture, and the cut one ends the walk without a frame.
  const auto d = Decode(cut, Options(PT_UYVY), REC_KIND_FRM);
  ASSERT_EQ(d->FrameCount(), 2);
  EXPECT_TRUE(d->Frames()[0].HasPicture());
  EXPECT_FALSE(d->Frames()[1].HasPicture());
  EXPECT_EQ(d->Frames()[1].index, 1);

  // No bytes at all, and one byte less than a record's 40-byte header. Frame files are refused
  // without a message, unlike DAT recordings.
  for (const Bytes &bad : {Bytes{}, Bytes(39, 0)}) {
    ExpectRefused(*Decode(bad, Options(PT_UYVY), REC_KIND_FRM));
  }
  EXPECT_TRUE(report.messages.empty());
}

// ---- Raw files ----------------------------------------------------------------------------------

TEST_F(DecoderTest, RawFileIsReadInWholeRaw12Chunks) {
  ScratchDir dir;
  // One frame is 1600 x 1200 pixels of 2 bytes, 3840000 bytes. The 100 bytes after the second
  // frame do not fill a third, so they must be ignored.
  constexpr std::size_t kChunk = 1600 * 1200 * 2;
  Bytes file(2 * kChunk + 100, 0);
  file[0] = 0x12, file[1] = 0x34;                            // frame 0, pixel 0
  file[2 * kChunk - 2] = 0xAB, file[2 * kChunk - 1] = 0xCD;  // frame 1, last pixel
  decoder_test::PutFile(dir.File("shot.raw"), file);
  decoder_test::PutFile(dir.File("shot.bw"), file);
  for (const auto &[name, kind] : {std::pair{"shot.raw", REC_KIND_RAW}, std::pair{"shot.bw", REC_KIND_BW}}) {
    SCOPED_TRACE(name);
    for (int rawBit : {0, 1}) {
      // UYVY is asked for on purpose: a raw file is read as RAW-12 whatever the caller chose, and
      // the decoder's own options must say so afterwards.
      CRecordingDataOptions options = Options(PT_UYVY, 0, rawBit);
      options.littleEndian = 1;
      const auto d = DecodePath(dir.File(name), options, kind);
      ASSERT_TRUE(d->IsValid());
      ASSERT_EQ(d->FrameCount(), 2);
      EXPECT_EQ(d->Options().PictureType, PT_RAW12);
      // Both references are read after both calls, so frame 0 must keep its picture when frame 1
      // is asked for.
      const CFrameInfo &f0 = *d->FrameAt(0), &f1 = *d->FrameAt(1);
      EXPECT_EQ(f1.width, 1600);
      EXPECT_EQ(f1.height, 1200);
      // A little-endian file's units are swapped before the RAW-12 reading: 0x12 0x34 reads as 0x3412.
      EXPECT_EQ(f0.Yuv()[0], rawBit == 0 ? 0x41 : 0x12);
      EXPECT_EQ(f0.Yuv()[1], 128);
      // The last two bytes, 0xAB 0xCD, read as 0xCDAB, whose bits 4 to 11 are 0xDA and whose low
      // byte is 0xAB. A pixel takes three bytes, Y first, so the last Y is third from the end.
      EXPECT_EQ(f1.Yuv()[f1.Yuv().size() - 3], rawBit == 0 ? 0xDA : 0xAB);
      EXPECT_EQ(d->PixelOffsetAt(0, 0), 0);
    }
  }
}

// Samples of 8, 10, 12 and 16 bits, each in a 16-bit unit, written in either byte order: the setting
// that names the file's order shows the RAW-12 reading of every sample (its bits 4-11 from the MSB
// side, its low 8 bits from the LSB side); the other setting reads the two bytes turned round.
TEST_F(DecoderTest, RawFileIsReadInTheByteOrderTheSettingNames) {
  ScratchDir dir;
  constexpr std::size_t kChunk = 1600 * 1200 * 2;
  struct Sample {
    int bits;
    std::uint16_t value;
  };
  const Sample samples[] = {{8, 0xA5},   {8, 0x3C},    {10, 0x3FF},  {10, 0x2C3}, {12, 0x800},
                            {12, 0xFED}, {16, 0xFFFF}, {16, 0x9A61}, {16, 0x0001}};
  for (const bool littleFile : {false, true}) {
    Bytes file(kChunk, 0);
    for (std::size_t i = 0; i < std::size(samples); ++i) {
      const std::uint16_t v = samples[i].value;
      const auto high = static_cast<std::uint8_t>(v >> 8), low = static_cast<std::uint8_t>(v);
      file[2 * i] = littleFile ? low : high;
      file[2 * i + 1] = littleFile ? high : low;
    }
    const std::string name = littleFile ? "little.raw" : "big.bw";
    decoder_test::PutFile(dir.File(name), file);
    // Both settings are tried on both files, which shows that the setting alone decides the byte
    // order, not the file's kind or name.
    for (const std::uint8_t littleSetting : {std::uint8_t{0}, std::uint8_t{1}}) {
      for (const int rawBit : {0, 1}) {
        SCOPED_TRACE(testing::Message() << name << ", setting " << (littleSetting ? "Little" : "Big")
                                        << " Endian, RawDataBit " << rawBit);
        CRecordingDataOptions options = Options(PT_UYVY, 0, rawBit);
        options.littleEndian = littleSetting;
        const auto d = DecodePath(dir.File(name), options, littleFile ? REC_KIND_RAW : REC_KIND_BW);
        ASSERT_TRUE(d->IsValid());
        const CFrameInfo &frame = *d->FrameAt(0);
        for (std::size_t i = 0; i < std::size(samples); ++i) {
          SCOPED_TRACE(testing::Message()
                       << samples[i].bits << "-bit sample 0x" << std::hex << samples[i].value);
          const std::uint16_t v = samples[i].value;
          // When setting and file agree, 0x2C3 reads as itself and Y is 0x2C from the MSB side or
          // 0xC3 from the LSB side. When they disagree it reads as 0xC302, and Y is 0x30 or 0x02.
          const std::uint16_t read =
              (littleSetting != 0) == littleFile ? v : static_cast<std::uint16_t>((v >> 8) | (v << 8));
          EXPECT_EQ(frame.Yuv()[3 * i], static_cast<std::uint8_t>(rawBit == 0 ? read >> 4 : read));
          EXPECT_EQ(frame.Yuv()[3 * i + 1], 128);
        }
      }
    }
  }
}

TEST_F(DecoderTest, RawFileShorterThanOneFrameOrMissingIsRefused) {
  ScratchDir dir;
  // One byte less than a frame. It is refused just as the missing file is, and neither gives a
  // message.
  decoder_test::PutFile(dir.File("short.raw"), Bytes(1600 * 1200 * 2 - 1, 0));
  ExpectRefused(*DecodePath(dir.File("short.raw"), Options(PT_UYVY), REC_KIND_RAW));
  ExpectRefused(*DecodePath(dir.File("missing.raw"), Options(PT_UYVY), REC_KIND_RAW));
  EXPECT_TRUE(report.messages.empty());
}

// ---- AVI files and frame lists ------------------------------------------------------------------

TEST_F(DecoderTest, AviFramesAreDecodedAsUyvyUnlessRawOrRgb24) {
  ScratchDir dir;
  const Bytes f0 = decoder_test::Counting(4 * 2 * 2, 1, 9), f1 = decoder_test::Counting(4 * 2 * 2, 7, 5);
  decoder_test::PutFile(dir.File("clip.avi"), decoder_test::MakeAvi(4, 2, "UYVY", {f0, f1}));
  const auto d = DecodePath(dir.File("clip.avi"), Options(PT_RGB565), REC_KIND_AVI);
  ASSERT_TRUE(d->IsValid());
  ASSERT_EQ(d->FrameCount(), 2);
  EXPECT_EQ(d->Options().PictureType, PT_UYVY);
  EXPECT_EQ(d->FrameAt(1)->width, 4);
  EXPECT_EQ(d->FrameAt(1)->height, 2);
  EXPECT_EQ(Yuv(*d->FrameAt(0)), decoder_test::UyvyToYuv(f0));
  EXPECT_EQ(Yuv(*d->FrameAt(1)), decoder_test::UyvyToYuv(f1));
  EXPECT_EQ(d->PixelOffsetAt(0, 0), 0);

  const auto raw = DecodePath(dir.File("clip.avi"), Options(PT_RAW12), REC_KIND_AVI);
  ASSERT_EQ(raw->FrameCount(), 2);
  EXPECT_EQ(raw->Options().PictureType, PT_RAW12);
  // The first two bytes are 1 and 10. Read high byte first they are 0x010A, and bits 4 to 11 of
  // that are 0x10.
  EXPECT_EQ(raw->FrameAt(0)->Yuv()[0], ((f0[0] << 8 | f0[1]) >> 4) & 0xFF);
  EXPECT_TRUE(report.messages.empty());
}

TEST_F(DecoderTest, AviThatCannotBeOpenedIsRefusedWithADebugNote) {
  ScratchDir dir;
  const std::string missing = dir.File("missing.avi");
  ExpectRefused(*DecodePath(missing, Options(PT_UYVY), REC_KIND_AVI));
  EXPECT_TRUE(report.messages.empty());
  // The failed opening is told to the debug output alone, with the path in it; the message list
  // stays empty.
  EXPECT_EQ(report.debug, std::vector<std::string>{"CRecordingDataAnalyze::DataLineAnalyzeAVI(): "
                                                   "CKEXBulkData::CreateObject() failed. Path:'" +
                                                   missing + "'"});

  // A list of AVI files is read as one AVI file, which it is not.
  decoder_test::PutFile(dir.File("clip.avi"), decoder_test::MakeAvi(4, 2, "UYVY", {Bytes(16, 1)}));
  // The clip named in the list exists, so a missing file cannot be the reason for this refusal.
  decoder_test::PutFile(dir.File("list.avit"), Bytes{'c', 'l', 'i', 'p', '.', 'a', 'v', 'i', '\r', '\n'});
  ExpectRefused(*DecodePath(dir.File("list.avit"), Options(PT_UYVY), REC_KIND_AVI));
}

TEST_F(DecoderTest, AviOfAnUnknownFormatIsReportedByTheReader) {
  ScratchDir dir;
  decoder_test::PutFile(dir.File("clip.avi"),
                        decoder_test::MakeAvi(4, 2, "MJPG", {Bytes(16, 1), Bytes(16, 2)}));
  // The reader's message, and a file that holds no frame: refused, for the viewer's own message.
  ExpectRefused(*DecodePath(dir.File("clip.avi"), Options(PT_UYVY), REC_KIND_AVI));
  // The brackets hold the four handler characters from the stream header. This is the only
  // message: the decoder does not add one about the frame count, as it does for a DAT recording.
  EXPECT_EQ(report.messages, std::vector<std::string>{"format [MJPG] is not supported!"});
}

// A record of no width, no height or no data bytes names no frame, in a frame file read whole and in
// the files of a frame list: a file of nothing else is refused however long it is (no frame is listed
// for its records), and the other records' frames are numbered without it.
TEST_F(DecoderTest, RecordsWithoutAPictureNameNoFrame) {
  ScratchDir dir;
  const Bytes picture = decoder_test::Counting(2 * 2 * 2, 30, 3);
  const auto record = [](std::uint32_t width, std::uint32_t height, const Bytes &data) {
    Bytes file;
    decoder_test::AppendFrmRecord(file, width, height, data);
    return file;
  };
  const struct {
    const char *what;
    Bytes file;
  } empty[] = {
      {"width 0", record(0, 2, picture)},
      {"height 0", record(2, 0, picture)},
      {"no data bytes", record(2, 2, Bytes{})},
      {"4 MiB of zeros", Bytes(4 << 20, 0)},
  };
  for (const auto &c : empty) {
    SCOPED_TRACE(c.what);
    Bytes many;
    // Three copies in a row check that the walk gets past an empty record and still lists nothing.
    // Zeros read as 40-byte records of no size and no data, so 4 MiB of them are over 100000
    // records.
    for (int k = 0; k < 3; ++k) many.insert(many.end(), c.file.begin(), c.file.end());
    ExpectRefused(*Decode(many, Options(PT_UYVY), REC_KIND_FRM));
    decoder_test::PutFile(dir.File("empty0001.frm"), many);
    const std::string list = "empty0001.frm\r\n";
    decoder_test::PutFile(dir.File("empty.frmt"), Bytes(list.begin(), list.end()));
    // A frame list is opened under the AVI kind, so the same bytes are refused here through the
    // reading by path.
    ExpectRefused(*DecodePath(dir.File("empty.frmt"), Options(PT_UYVY), REC_KIND_AVI));
  }
  // A list's file of zeros, 64 MiB long (sparse): one 40-byte record of no picture after another.
  const std::string zeros = dir.File("zeros0001.frm");
  // The file is created empty and then stretched; the part never written reads back as zeros.
  decoder_test::PutFile(zeros, {});
  ASSERT_EQ(::truncate(zeros.c_str(), off_t{64} << 20), 0);
  Bytes good = record(2, 2, picture);
  good.insert(good.end(), good.begin(), good.end());
  decoder_test::PutFile(dir.File("good0002.frm"), good);
  for (const char *list : {"zeros0001.frm\r\n", "zeros0001.frm\r\ngood0002.frm\r\n"}) {
    SCOPED_TRACE(list);
    decoder_test::PutFile(dir.File("run.frmt"), Bytes(list, list + std::strlen(list)));
    const auto d = DecodePath(dir.File("run.frmt"), Options(PT_UYVY), REC_KIND_AVI);
    // Frames are expected just when the list names good0002.frm, recognised by the letter g, which
    // the other name lacks.
    const int want = std::strchr(list, 'g') != nullptr ? 2 : 0;
    EXPECT_EQ(d->IsValid(), want != 0);
    EXPECT_EQ(d->FrameCount(), want);
  }
  // Between frames of a picture, the empty records are passed over.
  Bytes mixed = record(2, 2, picture);
  for (const auto &c : empty) {
    // Only whole records may go in. 4 MiB is 104857 records of 40 bytes and 24 bytes over, and
    // that remainder would shift the header of the last record out of place; 120 bytes are exactly
    // three.
    const std::size_t one = std::min<std::size_t>(c.file.size(), 40 * 3);  // a record, or 3 of zeros
    mixed.insert(mixed.end(), c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(one));
  }
  const Bytes last = record(2, 2, decoder_test::Counting(8, 90, 1));
  mixed.insert(mixed.end(), last.begin(), last.end());
  const auto d = Decode(mixed, Options(PT_UYVY), REC_KIND_FRM);
  ASSERT_TRUE(d->IsValid());
  ASSERT_EQ(d->FrameCount(), 2);
  EXPECT_EQ(Yuv(d->Frames()[1]), decoder_test::UyvyToYuv(decoder_test::Counting(8, 90, 1)));
  EXPECT_TRUE(report.messages.empty());
}

TEST_F(DecoderTest, FrameListDecodesEveryFileInOrder) {
  ScratchDir dir;
  std::vector<Bytes> pictures;
  for (int file = 0; file < 2; ++file) {
    Bytes frm;
    // The first file holds two records and the second three, so the second file begins with frame
    // 2 and the numbering must run on across files. The pictures start at 0, 11, 40, 51 and 62, so
    // a swapped frame would show.
    for (int r = 0; r < 2 + file; ++r) {
      pictures.push_back(decoder_test::Counting(8, static_cast<std::uint8_t>(40 * file + 11 * r), 3));
      decoder_test::AppendFrmRecord(frm, 2, 2, pictures.back());
    }
    decoder_test::PutFile(dir.File("run000" + std::to_string(file + 1) + ".frm"), frm);
  }
  const std::string list = "run0001.frm\r\nrun0002.frm\r\n";
  decoder_test::PutFile(dir.File("run.frmt"), Bytes(list.begin(), list.end()));
  const auto d = DecodePath(dir.File("run.frmt"), Options(PT_UYVY), REC_KIND_AVI);
  ASSERT_TRUE(d->IsValid());
  ASSERT_EQ(d->FrameCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(d->FrameAt(i)->index, i);
    EXPECT_EQ(Yuv(*d->FrameAt(i)), decoder_test::UyvyToYuv(pictures[i])) << i;
  }
}

// A recording read by path can be larger than the memory: only the pictures of the last few frames
// asked for are held, the current frame's always, and each frame asked for again has its own picture.
TEST_F(DecoderTest, FramesReadByPathHoldOnlyTheLastPicturesAskedFor) {
  ScratchDir dir;
  constexpr int kFrames = 12;
  std::vector<Bytes> pictures;
  Bytes frm;
  for (int f = 0; f < kFrames; ++f) {
    pictures.push_back(decoder_test::Counting(4 * 2 * 2, static_cast<std::uint8_t>(13 * f), 5));
    decoder_test::AppendFrmRecord(frm, 4, 2, pictures.back());
  }
  decoder_test::PutFile(dir.File("long0001.frm"), frm);
  const std::string list = "long0001.frm\r\n";
  decoder_test::PutFile(dir.File("long.frmt"), Bytes(list.begin(), list.end()));
  decoder_test::PutFile(dir.File("long.avi"), decoder_test::MakeAvi(4, 2, "UYVY", pictures));
  for (const char *name : {"long.frmt", "long.avi"}) {
    SCOPED_TRACE(name);
    const auto d = DecodePath(dir.File(name), Options(PT_UYVY), REC_KIND_AVI);
    ASSERT_TRUE(d->IsValid());
    ASSERT_EQ(d->FrameCount(), kFrames);
    // A frame counts as held if it has either its decoded picture or a DIB, so letting go of one
    // form alone does not lower the count.
    const auto held = [&] {
      return std::count_if(d->Frames().begin(), d->Frames().end(),
                           [](const CFrameInfo &f) { return f.HasPicture() || f.DibSize() != 0; });
    };
    // Opening the recording decodes one picture and no more, however many frames are listed.
    EXPECT_EQ(held(), 1);
    ASSERT_TRUE(d->GoToFrame(5));
    for (int pass = 0; pass < 2; ++pass) {
      // Walking backwards, and twice, asks again for frames whose pictures have been let go, so
      // they must be decoded anew and still match.
      for (int f = kFrames - 1; f >= 0; --f) {
        const CFrameInfo *frame = d->FrameAt(f);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->index, f);
        EXPECT_EQ(Yuv(*frame), decoder_test::UyvyToYuv(pictures[static_cast<std::size_t>(f)])) << f;
        // GetDIB() is not const, hence the cast. Asking for the DIB of each frame makes the limit
        // below cover DIBs as well as pictures.
        EXPECT_NE(const_cast<CFrameInfo *>(frame)->GetDIB(), nullptr);
        EXPECT_LE(held(), static_cast<long>(CRecordingDataAnalyze::kHeldPictures)) << f;
      }
    }
    // Frames 4 to 0 have been asked for since frame 5, but frame 5 is the current one and must
    // still have its picture.
    EXPECT_EQ(Yuv(*d->CurrentFrame()), decoder_test::UyvyToYuv(pictures[5]));
    EXPECT_EQ(d->FrameAt(kFrames), nullptr);
    EXPECT_EQ(d->FrameAt(-1), nullptr);
    // Stepping through the whole recording, as the playback does, keeps as few.
    for (int f = 0; f < kFrames; ++f) {
      ASSERT_TRUE(d->GoToFrame(f));
      EXPECT_EQ(Yuv(*d->CurrentFrame()), decoder_test::UyvyToYuv(pictures[static_cast<std::size_t>(f)]));
      EXPECT_LE(held(), static_cast<long>(CRecordingDataAnalyze::kHeldPictures)) << f;
    }
  }
}

}  // namespace
