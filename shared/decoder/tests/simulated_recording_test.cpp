// Recordings of the simulated camera, saved as record files by the recording data holder, decode to
// the frames the camera sent: count, size and every pixel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "camera_frames.h"
#include "decoder/recording_data_analyze.h"
#include "decoder_test_support.h"
#include "formats/byte_order.h"
#include "formats/recording_data.h"
#include "pix/picture_type.h"
#include "pix/pixel.h"
#include "simframes/sample_stream.h"

namespace {

using decoder_test::Bytes;
using decoder_test::SimType;
using zorsim::CameraBus;

// Even, because the 4:2:2 types in the table store pixels in pairs that share their colour
// samples.
constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 12;
constexpr int kFrames = 3;

// One row feeds both sides of the test: the simulated camera that writes the recording and the
// options the decoder reads it with. Rows are positional initializers, so a new field in the
// middle shifts every value after it.
struct Case {
  const char *name;
  CameraBus bus;
  SimType type;  // parallel: the camera's picture type
  std::uint8_t mipiDataType;
  unsigned sampleBytes;
  unsigned busBits;
  // Kept apart from `type` so that a row can give the decoder a setting that differs from what the
  // camera sent, as MipiYuv422AsYuy2Setting does.
  int pictureType;  // the viewer's setting
  // Sets the channel the camera sends on and also the one the decoder's filter selects. It comes
  // last with a default, so only rows that need another channel name it.
  unsigned channel = 0;
};

// The recording as ZORMon saves it: `kFrames` whole frames from the first sample on, and half of the
// next, which the decoder must leave out.
Bytes SaveRecording(const zorsim::RecordingSetup &setup, const std::string &path) {
  zorsim::SampleStream stream(setup);
  // The half frame is added in samples and only then turned into bytes, so the cut falls between
  // samples. With 2000 samples per frame and 2-byte samples: (3 * 2000 + 1000) * 2 = 14000 bytes.
  const std::uint64_t bytes =
      (kFrames * stream.SamplesPerFrame() + stream.SamplesPerFrame() / 2) * setup.sampleBytes;
  std::array<std::uint8_t, CRecordingData::kRecHeaderSize> rec{};
  formats::StoreLe32(rec.data() + 0, 2);  // ready
  // The same byte count goes in at offsets 4 and 13, and both are 32-bit fields, so a recording
  // must stay below 4 GiB.
  formats::StoreLe32(rec.data() + 4, static_cast<std::uint32_t>(bytes));
  rec[8] = 0x09;
  rec[9] = 0x01;
  formats::StoreLe16(rec.data() + 10, 1);
  formats::StoreLe32(rec.data() + 13, static_cast<std::uint32_t>(bytes));
  formats::StoreLe16(rec.data() + 17, static_cast<std::uint16_t>(zorsim::SampleSizeCode(setup.sampleBytes)));

  // A fixed clock and version keep the saved file the same from run to run.
  CRecordingData::Environment env;
  env.localNow = [] { return formats::LocalTime{2025, 1, 14, 9, 30, 5, 250}; };
  env.productVersion = [] { return std::string("1.0.0.0"); };
  // EXPECT rather than ASSERT below: gtest's fatal assertions work only in functions that return
  // void, and this one returns the file's bytes.
  CRecordingData data(env);
  EXPECT_TRUE(data.Allocate(rec));
  data.MarkStartTime();
  // The stream fills only the first `bytes` bytes, so whatever the buffer holds beyond them is
  // zeroed first.
  std::fill(data.Buffer().begin(), data.Buffer().end(), 0);
  stream.Fill(data.Buffer().first(static_cast<std::size_t>(bytes)));
  EXPECT_TRUE(data.SaveDat(path));
  return decoder_test::FileBytes(path);
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of `Case`.
// Failures then show the row's name instead of a dump of its bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class SimulatedRecording : public ::testing::TestWithParam<Case> {};

TEST_P(SimulatedRecording, DecodesToTheFramesTheCameraSent) {
  const Case &c = GetParam();
  zorsim::RecordingSetup setup;
  setup.format.bus = c.bus;
  setup.format.pictureType = c.type;
  setup.format.mipiDataType = c.mipiDataType;
  setup.format.busBits = c.busBits;
  setup.width = kWidth;
  setup.height = kHeight;
  setup.sampleBytes = c.sampleBytes;
  setup.virtualChannel = c.channel;
  // Stops a bad table row here, before a sample stream is built from it.
  ASSERT_TRUE(zorsim::IsValid(setup));

  decoder_test::ScratchDir dir;
  // The decoder below is given a pointer into these bytes, so `file` is declared before it and
  // outlives it, as do `report` and `services`.
  const Bytes file = SaveRecording(setup, dir.File("rec.dat"));
  decoder_test::RecordingReport report;
  CDecoderServices services;
  services.report = &report;
  services.vcidFilter = [&c] { return static_cast<int>(c.channel); };
  CRecordingDataOptions options;
  options.PictureType = c.pictureType;
  const CRecordingDataAnalyze d(file.data(), file.size(), options, REC_KIND_DAT, "", services);

  ASSERT_TRUE(d.IsValid()) << (report.messages.empty() ? "" : report.messages.front());
  EXPECT_EQ(d.Header().data_width, zorsim::SampleSizeCode(c.sampleBytes));
  EXPECT_EQ(d.Header().board_kind, c.bus == CameraBus::kMipi ? 1 : 0);
  // Three, not four: the trailing half frame must not be counted. Fatal, because the loop indexes
  // `Frames()` up to `kFrames`.
  ASSERT_EQ(d.FrameCount(), kFrames);

  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(testing::Message() << "frame " << f);
    const CFrameInfo &frame = d.Frames()[f];
    EXPECT_EQ(frame.width, static_cast<int>(kWidth));
    EXPECT_EQ(frame.height, static_cast<int>(kHeight));
    // The expected picture is built from the camera's format, not from `c.pictureType`. A row
    // whose setting differs from the format therefore passes only if the decoder follows the data.
    EXPECT_TRUE(decoder_test::SamePicture(
        frame.Yuv(), decoder_test::CameraFrameYuv(setup.format, kWidth, kHeight, c.sampleBytes, f)));
  }
  // Leaving out the cut-off last frame must not produce a message either.
  EXPECT_TRUE(report.messages.empty());
}

// Parallel rows carry this only to fill the MIPI slot, just as MIPI rows all carry kUyvy as their
// parallel type, even those that send RAW or RGB.
constexpr std::uint8_t kYuv = zorsim::mipi::kYuv422_8Bit;
const Case kCases[] = {
    // 16-bit samples: one byte of the frame per sample.
    {"Parallel16Uyvy", CameraBus::kParallel, SimType::kUyvy, kYuv, 2, 8, PT_UYVY},
    {"Parallel16Yuy2", CameraBus::kParallel, SimType::kYuy2, kYuv, 2, 8, PT_YUY2},
    {"Parallel16Yvyu", CameraBus::kParallel, SimType::kYvyu, kYuv, 2, 8, PT_YVYU},
    {"Parallel16Vyuy", CameraBus::kParallel, SimType::kVyuy, kYuv, 2, 8, PT_VYUY},
    {"Parallel16Rgb565", CameraBus::kParallel, SimType::kRgb565, kYuv, 2, 8, PT_RGB565},
    {"Parallel16Raw8", CameraBus::kParallel, SimType::kRaw8, kYuv, 2, 8, PT_RAW8},
    // 32-bit samples: one pixel per sample from the 16-bit bus.
    {"Parallel32Uyvy", CameraBus::kParallel, SimType::kUyvy, kYuv, 4, 16, PT_UYVY},
    {"Parallel32Yuy2", CameraBus::kParallel, SimType::kYuy2, kYuv, 4, 16, PT_YUY2},
    {"Parallel32Raw10", CameraBus::kParallel, SimType::kRaw10, kYuv, 4, 16, PT_RAW10},
    {"Parallel32Raw12", CameraBus::kParallel, SimType::kRaw12, kYuv, 4, 16, PT_RAW12},
    {"Parallel32Raw16", CameraBus::kParallel, SimType::kRaw16, kYuv, 4, 16, PT_RAW16},
    {"Parallel32Rgb24", CameraBus::kParallel, SimType::kRgb24, kYuv, 4, 16, PT_RGB24},
    // MIPI words: the data type decides the layout. (Record files mark every 64-bit recording as
    // MIPI, so 64-bit parallel samples never reach the decoder through them.)
    {"MipiYuv422", CameraBus::kMipi, SimType::kUyvy, kYuv, 8, 8, PT_UYVY},
    {"MipiYuv422AsYuy2Setting", CameraBus::kMipi, SimType::kUyvy, kYuv, 8, 8, PT_YUY2},
    {"MipiRaw10", CameraBus::kMipi, SimType::kUyvy, zorsim::mipi::kRaw10, 8, 8, PT_RAW10},
    {"MipiRaw12", CameraBus::kMipi, SimType::kUyvy, zorsim::mipi::kRaw12, 8, 8, PT_RAW12},
    {"MipiRaw16", CameraBus::kMipi, SimType::kUyvy, zorsim::mipi::kRaw16, 8, 8, PT_RAW16},
    {"MipiRgb888", CameraBus::kMipi, SimType::kUyvy, zorsim::mipi::kRgb888, 8, 8, PT_RGB24},
    {"MipiYuv422Channel2", CameraBus::kMipi, SimType::kUyvy, kYuv, 8, 8, PT_UYVY, 2},
};

// gtest needs these names to be unique and free of spaces and punctuation, so `name` must be too.
// The first row runs as Camera/SimulatedRecording.DecodesToTheFramesTheCameraSent/Parallel16Uyvy.
INSTANTIATE_TEST_SUITE_P(Camera, SimulatedRecording, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
