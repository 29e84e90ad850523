// A recording that the simulated board makes, downloaded through the board library as ZORMon
// downloads it and saved as a record file, decodes to the frames the camera sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "ZORUSB20.h"
#include "board_fixture.h"
#include "camera_frames.h"
#include "decoder/recording_data_analyze.h"
#include "decoder_test_support.h"
#include "formats/recording_data.h"
#include "pix/picture_type.h"

namespace zorusb::test {
namespace {

using namespace std::chrono_literals;

struct LibraryCase {
  const char *name;
  const char *profile;
  std::uint32_t mode;  // capture mode word: the sample size of the recording
  unsigned sampleBytes;
  std::uint32_t frames;  // frames asked for
  int pictureType;       // the viewer's setting
};

void PrintTo(const LibraryCase &c, std::ostream *os) { *os << c.name; }

class LibraryRecording : public BoardTest, public ::testing::WithParamInterface<LibraryCase> {};

TEST_P(LibraryRecording, DecodesToTheFramesTheCameraSent) {
  const LibraryCase &c = GetParam();
  zorsim::BoardProfile profile = Profile(c.profile);
  profile.width = 64;
  profile.height = 16;
  profile.recordSlotBytes = 65536;  // room for 20 frames in the four slots
  profile.recordBytesPerSecond = 1e6;
  const bool mipi = profile.BoardKind() == 2;
  if (c.pictureType == PT_RAW10) {
    profile.dataType = 0x2B;  // a RAW10 camera
    profile.pictureType = PT_RAW10;
  }
  const auto board = AddBoard(profile);
  auto boardNow = std::chrono::steady_clock::now();
  board->SetClock([&boardNow] { return boardNow; });

  // ZORMon's recording: mode, the camera size from the status, the start, the poll, the download.
  InitAndOpen(ZORUSB20_KIND_MONITOR);
  CaptureParam param{};
  param.flags = 1;
  param.mode = c.mode;
  param.monitorSlots = 2;
  ASSERT_EQ(ZORUSB20_SetParam(&param), ZORUSB20_RET_NORMAL);
  if (mipi) {
    MipiParam mipiParam{static_cast<std::uint32_t>(profile.dataType), 4, 0, 0, 0};
    ASSERT_EQ(ZORUSB20_SetMipiParameter(&mipiParam), ZORUSB20_RET_NORMAL);
  }
  BoardStatus status{};
  ASSERT_EQ(ZORUSB20_GetStatus(&status), ZORUSB20_RET_NORMAL);
  CRecordingData::Environment env;
  env.productVersion = [] { return std::string("1.0.0.0"); };
  CRecordingData data(env);
  data.MarkStartTime();
  const RecordRequest request{c.frames, 0, 0};
  ASSERT_EQ(ZORUSB20_RecStart(&request), ZORUSB20_RET_NORMAL);
  boardNow += 10s;  // the board fills its recording slots
  int state = 0;
  ASSERT_EQ(ZORUSB20_GetStatus2(&state), ZORUSB20_RET_NORMAL);
  ASSERT_EQ(state, 2);
  RecHeader header;
  ASSERT_EQ(ZORUSB20_RecGetHeader(&header), ZORUSB20_RET_NORMAL);
  std::array<std::uint8_t, CRecordingData::kRecHeaderSize> headerBytes;
  std::memcpy(headerBytes.data(), &header, headerBytes.size());
  ASSERT_TRUE(data.Allocate(headerBytes));
  std::uint32_t delivered = 0;
  ASSERT_EQ(
      ZORUSB20_RecGetFrames(data.Buffer().data(), static_cast<std::uint32_t>(data.AllocSize()), &delivered),
      ZORUSB20_RET_NORMAL);
  decoder_test::ScratchDir dir;
  ASSERT_TRUE(data.SaveDat(dir.File("rec.dat")));

  const decoder_test::Bytes file = decoder_test::FileBytes(dir.File("rec.dat"));
  decoder_test::RecordingReport report;
  CDecoderServices services;
  services.report = &report;
  services.vcidFilter = [] { return 0; };
  CRecordingDataOptions options;
  options.PictureType = c.pictureType;
  const CRecordingDataAnalyze d(file.data(), file.size(), options, REC_KIND_DAT, "", services);
  ASSERT_TRUE(d.IsValid()) << (report.messages.empty() ? "" : report.messages.front());

  // The download begins where a frame ends and holds as many frame periods as were asked for; the
  // last frame reaches the end of the samples without the gap that completes it, and is listed all
  // the same: it is whole.
  const int frames = static_cast<int>(c.frames);
  ASSERT_EQ(d.FrameCount(), frames);
  // The recording began inside camera frame 0, so the first whole frame is frame 1.
  const zorsim::VideoFormat format{mipi ? zorsim::CameraBus::kMipi : zorsim::CameraBus::kParallel,
                                   zorsim::PictureType::kUyvy, static_cast<std::uint8_t>(profile.dataType),
                                   16};
  for (int f = 0; f < frames; ++f) {
    SCOPED_TRACE(testing::Message() << "frame " << f);
    EXPECT_EQ(d.Frames()[f].width, 64);
    EXPECT_EQ(d.Frames()[f].height, 16);
    EXPECT_TRUE(decoder_test::SamePicture(
        d.Frames()[f].Yuv(), decoder_test::CameraFrameYuv(format, 64, 16, c.sampleBytes, f + 1)));
  }
  EXPECT_TRUE(report.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Boards, LibraryRecording,
    ::testing::Values(LibraryCase{"Parallel16Bit", "parallel", 2, 2, 3, PT_UYVY},
                      LibraryCase{"Parallel32Bit", "parallel2", 6, 4, 2, PT_UYVY},
                      LibraryCase{"Parallel16BitOneFrame", "parallel", 2, 2, 1, PT_UYVY},
                      LibraryCase{"Parallel16BitTwentyFrames", "parallel", 2, 2, 20, PT_UYVY},
                      LibraryCase{"Parallel32BitOneFrame", "parallel2", 6, 4, 1, PT_UYVY},
                      LibraryCase{"Parallel32BitTwentyFrames", "parallel2", 6, 4, 20, PT_UYVY},
                      LibraryCase{"MipiRaw10", "mipi", 2, 8, 3, PT_RAW10},
                      LibraryCase{"MipiRaw10OneFrame", "mipi", 2, 8, 1, PT_RAW10},
                      LibraryCase{"MipiRaw10TwoFrames", "mipi", 2, 8, 2, PT_RAW10},
                      LibraryCase{"MipiRaw10TwentyFrames", "mipi", 2, 8, 20, PT_RAW10},
                      LibraryCase{"MipiSecondClassRaw10", "mipi2", 2, 8, 2, PT_RAW10}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorusb::test
