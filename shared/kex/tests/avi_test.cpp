// AVI files: hand-built ones for each rule and damage, and files written by a real encoder (ffmpeg).
#include <cstring>

#include "kex/bulk_data.h"
#include "kex_test_support.h"
#include "needs_set_up.h"

namespace {

using namespace kextest;
using KEX::CKEXBulkData;

// Writes hand-built AVI bytes to a temporary folder and opens them as a fresh set, which the
// helpers then query. A test may open several files in turn; the recorded boxes are not cleared
// between them, so later checks on their texts must count the earlier ones.
class AviFiles : public ::testing::Test {
protected:
  // Opens the bytes as an AVI file; the set stays for the test's checks.
  int Open(const Bytes &bytes, const char *name = "a.avi") {
    PutFile(dir / name, bytes);
    set = std::make_unique<CKEXBulkData>(boxes);
    return set->CreateObject(dir / name);
  }
  // Returns a copy, so the frame outlives the next seek or open. A missing info or a failed seek
  // gives no bytes, which makes an empty result the sign of a frame that cannot be reached.
  Bytes FrameAt(int i) {
    KEX::CKEXBulkDataInfo *info = set->GetInfo(0);
    if (info == nullptr || info->SeekTo(i) != 1) return {};
    const auto data = info->GetFrameData();
    return Bytes(data.begin(), data.end());
  }
  FrmHeader Header() {
    FrmHeader h;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(set->GetHeader(h), 1);
    return h;
  }

  TempDir dir;
  RecordingBoxes boxes;
  // Declared last and therefore destroyed first, while the boxes it was built with still exist.
  std::unique_ptr<CKEXBulkData> set;
};

TEST_F(AviFiles, PackedYuvStreamsGiveTheirFormatAndFrames) {
  struct Case {
    const char *handler;
    std::uint32_t pictureType;
  };
  for (const Case c : {Case{"YUY2", 3}, Case{"UYVY", 0}}) {
    AviSpec spec;
    spec.handler = c.handler;
    // A 4 x 2 picture at 2 bytes per pixel takes 16 bytes, so each pattern fills exactly one
    // frame. Different seeds make a mixed-up frame order visible.
    spec.frames = {Pattern(16, 1), Pattern(16, 2), Pattern(16, 3)};
    ASSERT_EQ(Open(BuildAvi(spec)), 1) << set->LastError();
    EXPECT_EQ(set->GetType(), KEX::BULK_AVI);
    const FrmHeader h = Header();
    EXPECT_EQ(h.width, 4u);
    EXPECT_EQ(h.height, 2u);
    EXPECT_EQ(h.bits, 8);
    EXPECT_EQ(h.fieldFlag, 2);
    EXPECT_EQ(h.pictureType, c.pictureType) << c.handler;
    EXPECT_EQ(h.dataBytes, 16u);
    EXPECT_EQ(set->GetFrameCount(), 3);
    EXPECT_EQ(set->GetInfo(0)->Avi().totalFrames, 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(FrameAt(i), Pattern(16, static_cast<std::uint8_t>(i + 1)));
    FrmHeader tail;
    EXPECT_EQ(set->GetTailHeader(tail), 1);
    // All frames of an AVI stream share one format, so the tail header must equal the first one in
    // each field, the frame number included.
    EXPECT_EQ(tail, h);
  }
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(AviFiles, DibRowsAreHandedOutTopDownAndUnpadded) {
  // 2 x 3 pixels: stored rows are 6 bytes padded to 8.
  const Bytes rows[3] = {{1, 2, 3, 4, 5, 6}, {11, 12, 13, 14, 15, 16}, {21, 22, 23, 24, 25, 26}};
  // Builds the frame as it lies in the file. Bottom-up storage begins with row 2 and ends with row
  // 0, and two zero bytes follow each 6-byte row to reach a multiple of 4.
  const auto stored = [&](bool bottomUp) {
    Bytes frame;
    for (int r = 0; r < 3; ++r) {
      const Bytes &row = rows[bottomUp ? 2 - r : r];
      frame.insert(frame.end(), row.begin(), row.end());
      frame.insert(frame.end(), {0, 0});
    }
    return frame;
  };
  Bytes expected;
  for (const Bytes &row : rows) expected.insert(expected.end(), row.begin(), row.end());

  // The cast gives the null entry the same type as the strings, without which the list's element
  // type could not be deduced. Null stands for a stream without a handler, where the 24-bit format
  // has to be enough.
  for (const char *handler : {"DIB ", "ffds", static_cast<const char *>(nullptr)}) {
    for (bool bottomUp : {false, true}) {
      AviSpec spec;
      spec.width = 2;
      spec.height = 3;
      spec.handler = handler;
      spec.bitCount = 24;
      // In a bitmap header a positive height means bottom-up rows and a negative one top-down
      // rows, so this sign must agree with the order that `stored` used.
      spec.strfHeight = bottomUp ? 3 : -3;
      spec.frames = {stored(bottomUp)};
      ASSERT_EQ(Open(BuildAvi(spec)), 1) << set->LastError();
      EXPECT_EQ(Header().pictureType, 13u);
      // 2 x 3 pixels at 3 bytes each make 18 bytes, although the chunk holds 24 with its row
      // padding.
      EXPECT_EQ(Header().dataBytes, 18u);
      // Streaming a null char pointer is undefined, hence the replacement text in the message.
      EXPECT_EQ(FrameAt(0), expected) << (handler ? handler : "none") << " bottom-up " << bottomUp;
    }
  }
  // Without a stream format the rows are taken as they lie.
  AviSpec plain;
  plain.width = 2;
  plain.height = 3;
  plain.handler = "DIB ";
  plain.withStrf = false;
  // The 18 bytes have no padding: with no stream format there is no sign of the height and no row
  // length to undo, so the frame must come back unchanged.
  plain.frames = {Pattern(18, 9)};
  ASSERT_EQ(Open(BuildAvi(plain)), 1);
  EXPECT_EQ(FrameAt(0), Pattern(18, 9));
}

// A stream of no format this reader knows has a header of no data bytes, and its chunks name no
// frame: the file holds none, however many chunks it has.
TEST_F(AviFiles, StreamsWithoutAKnownFormatHoldNoFrame) {
  AviSpec audio;
  audio.audioFirst = true;
  audio.frames = {Pattern(16, 1), Pattern(16, 2)};
  ASSERT_EQ(Open(BuildAvi(audio)), 1);
  EXPECT_EQ(Header().dataBytes, 0u);
  EXPECT_EQ(Header().pictureType, 0u);
  EXPECT_EQ(set->GetFrameCount(), 0);
  EXPECT_EQ(set->GoTo(0), 0);
  EXPECT_TRUE(FrameAt(1).empty());
  // An audio stream is passed over silently, unlike the unsupported video formats below, which
  // show a box.
  EXPECT_TRUE(boxes.texts.empty());

  AviSpec mjpg;
  mjpg.handler = "MJPG";
  mjpg.frames = {Pattern(16, 1)};
  ASSERT_EQ(Open(BuildAvi(mjpg)), 1);
  EXPECT_EQ(Header().dataBytes, 0u);
  EXPECT_EQ(set->GetFrameCount(), 0);
  // The boxes are shared by all opens of this test. The audio file added none, so exactly one text
  // must be present; the assertion also guards the index on the next line.
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "format [MJPG] is not supported!");
  FrmHeader tail;
  EXPECT_EQ(set->GetTailHeader(tail), 1);
  EXPECT_EQ(boxes.texts.size(), 1u) << "parsing the header again shows nothing";

  AviSpec dib32;
  dib32.handler = "DIB ";
  // The handler alone does not decide: "DIB " is accepted with 24 bits per pixel and refused with
  // 32.
  dib32.bitCount = 32;
  dib32.frames = {Pattern(32, 1)};
  ASSERT_EQ(Open(BuildAvi(dib32)), 1);
  EXPECT_EQ(Header().dataBytes, 0u);
  EXPECT_EQ(set->GetFrameCount(), 0);
  // The MJPG text is still in the list, so the newest entry is the one to check.
  EXPECT_EQ(boxes.texts.back(), "format [DIB ] is not supported!");
}

TEST_F(AviFiles, EmptyChunksRepeatAndOddChunksArePadded) {
  AviSpec spec;
  // One full chunk, one empty, one a byte short of the 16-byte frame, and a full one last that
  // shows whether the reader is still aligned after the odd chunk.
  spec.frames = {Pattern(16, 1), {}, Pattern(15, 3), Pattern(16, 4)};
  ASSERT_EQ(Open(BuildAvi(spec)), 1);
  EXPECT_EQ(set->GetFrameCount(), 4);
  EXPECT_EQ(FrameAt(1), Pattern(16, 1)) << "a chunk of no bytes repeats the frame before it";
  Bytes odd = Pattern(15, 3);
  odd.push_back(0);  // frames are read with the header's size: the pad byte follows
  EXPECT_EQ(FrameAt(2), odd);
  EXPECT_EQ(FrameAt(3), Pattern(16, 4)) << "the pad byte was passed over";
}

TEST_F(AviFiles, CutFilesKeepTheFramesTheyHold) {
  AviSpec spec;
  spec.frames = {Pattern(16, 1), Pattern(16, 2)};
  Bytes file = BuildAvi(spec);
  // Counts back from the end of the file: the index has 16 bytes for each of the two frames plus
  // its 8-byte chunk header, and the second frame's 16 data bytes lie directly before it.
  const std::size_t secondFrame = file.size() - 16 * 2 /*idx1*/ - 8 /*idx1 header*/ - 16;
  file.resize(secondFrame + 10);  // inside the second frame's data
  ASSERT_EQ(Open(file), 1) << set->LastError();
  // The cut frame still counts. Its 10 bytes on disk are kept, the remaining 6 read as zero, and
  // LastReadBytes tells how many were real.
  ASSERT_EQ(set->GetFrameCount(), 2);
  Bytes expected = Pattern(16, 2);
  std::fill(expected.begin() + 10, expected.end(), 0);
  EXPECT_EQ(FrameAt(1), expected);
  EXPECT_EQ(set->GetInfo(0)->LastReadBytes(), 10u);

  // Zero bytes after the movie data end the frames like the end of the file does.
  Bytes padded = BuildAvi(spec);
  padded.resize(padded.size() - 16 * 2 - 8);  // drop idx1
  // With the index gone, these zeros stand where the next chunk header would be, and must not be
  // counted as further frames or fail the file.
  padded.insert(padded.end(), 64, 0);
  ASSERT_EQ(Open(padded), 1);
  EXPECT_EQ(set->GetFrameCount(), 2);
}

TEST_F(AviFiles, DamagedHeadersAreRefusedWithAReason) {
  AviSpec spec;
  spec.frames = {Pattern(16, 1)};
  const Bytes good = BuildAvi(spec);
  // Finds the first place of an identifier in the intact file. The damaged copies have the same
  // layout, so the offsets hold for them too. It gives 0 when nothing matches, so callers must ask
  // for identifiers that exist.
  const auto at = [&](const char *fourcc) {
    for (std::size_t i = 0; i + 4 <= good.size(); ++i) {
      if (std::memcmp(&good[i], fourcc, 4) == 0) return i;
    }
    return std::size_t{0};
  };
  struct Bad {
    const char *what;
    Bytes bytes;
    const char *reason;
  };
  std::vector<Bad> bad;
  // A RIFF header has 12 bytes: identifier, size and form type. Eleven is the longest file that
  // must fail this check.
  bad.push_back({"too short", Bytes(good.begin(), good.begin() + 11), "shorter than its RIFF header"});
  Bytes notAvi = good;
  // Bytes 8 to 11 hold the form type; the leading "RIFF" stays valid, so the form type alone
  // causes the refusal.
  std::memcpy(&notAvi[8], "WAVE", 4);
  bad.push_back({"not AVI", notAvi, "not a RIFF AVI file"});
  bad.push_back({"cut in the header list", Bytes(good.begin(), good.begin() + 60), "passes the end"});
  Bytes zero = good;
  // Offset 12 is the identifier of the first chunk after the RIFF header. Zeros end the walk in
  // the movie data, but here they are an error.
  std::memset(&zero[12], 0, 4);
  bad.push_back({"zero identifier", zero, "empty chunk identifier"});
  Bytes huge = good;
  // From the identifier, 8 bytes of chunk header and 32 bytes of fields lead to the width, with
  // the height 4 bytes later. 0x10000 x 0x10000 is 2^32 pixels, more than the 32-bit data size of
  // a frame header can express.
  formats::StoreLe32(&huge[at("avih") + 40], 0x10000);
  formats::StoreLe32(&huge[at("avih") + 44], 0x10000);
  bad.push_back({"huge picture", huge, "larger than a frame header"});
  Bytes big = good;
  // 4000 x 3000 fits a frame header, so the earlier size check passes and the comparison with the
  // file's real length has to refuse it.
  formats::StoreLe32(&big[at("avih") + 40], 4000);
  formats::StoreLe32(&big[at("avih") + 44], 3000);
  bad.push_back({"picture beyond the file", big, "needs more bytes"});
  Bytes cutMain = good;
  // The list's size field lies 4 bytes before its type. The new size covers the type (4), the
  // chunk header (8) and 30 bytes of the main header, whose full length is 56.
  formats::StoreLe32(&cutMain[at("hdrl") - 4], 4 + 8 + 30);  // the header list ends inside avih
  bad.push_back({"cut main header", cutMain, "main AVI header is cut"});
  Bytes noList = good;
  std::memcpy(&noList[at("hdrl")], "xxxx", 4);
  std::memcpy(&noList[at("movi")], "yyyy", 4);
  bad.push_back({"no header list", noList, "no header list"});

  for (const Bad &b : bad) {
    EXPECT_EQ(Open(b.bytes), 0) << b.what;
    // The message is matched by a fragment, so its other wording may change without breaking the
    // test.
    EXPECT_NE(set->LastError().find(b.reason), std::string::npos) << b.what << ": " << set->LastError();
    EXPECT_EQ(set->GetFrameCount(), 0) << b.what;
  }
}

// Frames of a test picture, written as AVI by ffmpeg and, for comparison, as plain raw frames.
class FfmpegAvi : public AviFiles, public ::testing::WithParamInterface<std::tuple<std::string, int>> {};

// The two ffmpeg runs use the same generated source, so their pictures are identical and just the
// container differs. The raw file thus serves as the expected result for what the AVI reader
// returns.
TEST_P(FfmpegAvi, FramesEqualTheEncodersOwnRawOutput) {
  ZOR_NEEDS_SET_UP(HaveFfmpeg(), "ffmpeg");
  const auto [pixelFormat, width] = GetParam();
  const std::string size = std::to_string(width) + "x6";
  const std::string source = "-f lavfi -i testsrc=size=" + size + ":rate=5 -frames:v 3 ";
  ASSERT_TRUE(Ffmpeg(source + "-c:v rawvideo -pix_fmt " + pixelFormat + " " + (dir / "movie.avi")));
  ASSERT_TRUE(Ffmpeg(source + "-f rawvideo -pix_fmt " + pixelFormat + " " + (dir / "frames.raw")));
  const Bytes raw = FileBytes(dir / "frames.raw");

  set = std::make_unique<CKEXBulkData>(boxes);
  ASSERT_EQ(set->CreateObject(dir / "movie.avi"), 1) << set->LastError();
  const FrmHeader h = Header();
  EXPECT_EQ(h.width, static_cast<std::uint32_t>(width));
  EXPECT_EQ(h.height, 6u);
  ASSERT_EQ(set->GetFrameCount(), 3);
  // Must hold before the loop, which cuts the raw file into frames by dataBytes: a wrong size
  // would make the iterators run past its end.
  ASSERT_EQ(raw.size(), 3 * std::size_t{h.dataBytes});
  for (int i = 0; i < 3; ++i) {
    const Bytes expected(raw.begin() + i * h.dataBytes, raw.begin() + (i + 1) * h.dataBytes);
    EXPECT_EQ(FrameAt(i), expected) << pixelFormat << " frame " << i;
  }
  EXPECT_TRUE(boxes.texts.empty());
}

// Width 10 makes 24-bit rows of 30 bytes, which AVI pads to 32, while width 16 makes 48-byte rows
// that need no padding. Together they cover both ways of reading rows.
INSTANTIATE_TEST_SUITE_P(Encoders, FfmpegAvi,
                         ::testing::Values(std::make_tuple(std::string("yuyv422"), 16),
                                           std::make_tuple(std::string("uyvy422"), 16),
                                           std::make_tuple(std::string("bgr24"), 16),
                                           std::make_tuple(std::string("bgr24"), 10)),
                         [](const auto &info) {
                           // Test names must be unique and made of letters, digits and
                           // underscores. The width tells the two bgr24 cases apart.
                           return std::get<0>(info.param) + "_width" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
