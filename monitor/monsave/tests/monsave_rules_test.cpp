// Monitoring & Save on a scripted board: limits, set-up, frame numbering gaps, frames that change
// size, and the preview's row formats.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <thread>

#include "monsave_messages.h"
#include "monsave_test_support.h"
#include "pix/picture_type.h"
#include "scripted_zor_usb20.h"

namespace {

using namespace monsave_test;
using zormon::CMonSaveRun;
using zormon::MonSaveEnd;
using zormon::MonSaveSettings;

// Checks the limit, settings and preview functions directly with tables of cases, then drives
// whole runs of CMonSaveRun against a scripted board. A test fills board_.frames and settings_
// first. The run then polls the board's state, reads a header and takes the frame, which removes
// it from the script. Run waits for the end and keeps the results that the run object would take
// with it. What was saved is judged by reading the frame file back, what was shown by the lists in
// the recording host.
TEST(MonSaveLimits, SecondsAndFramesAreCheckedInEitherMode) {
  struct Case {
    int seconds, frames, message;
  };
  // The seconds are judged first, so 0 seconds with 0 frames gives 61217 and not 61218. A result
  // of 0 means that both values are accepted.
  for (const Case c : {Case{0, 10, 61217}, Case{1, 10, 0}, Case{3600, 1, 0}, Case{3601, 10, 61217},
                       Case{-5, 10, 61217}, Case{5, 0, 61218}, Case{5, -1, 61218}, Case{0, 0, 61217}}) {
    EXPECT_EQ(zormon::CheckMonSaveLimits(c.seconds, c.frames), c.message) << c.seconds << " s, " << c.frames;
  }
  EXPECT_EQ(zormon::MonSaveMessageText(61217), "The recording time can be input from 1 to 3600 seconds.");
  EXPECT_EQ(zormon::MonSaveMessageText(61218), "0 cannot be input to the number of recording frames.");
  EXPECT_EQ(zormon::MonSaveLostCaption(12, 3), "Monitoring & Save LFNo. = 12 Cnt=3");
  EXPECT_EQ(zormon::MonSaveOverrunCaption(7), "Monitoring & Save Overrun Fno.= 7");
}

TEST(MonSaveSettingsCopy, TakesAndStoresTheMonitoringAndSaveKeys) {
  ScratchFolder folder;
  CZOROptions options(folder.File(""));
  options.MonSaveFormat = 7;  // not offered: read as FRM
  // MonSaveFrames set to true is read as bySeconds being true, as the check below expects.
  options.MonSaveFrames = true;
  options.MonSaveInterlase = 1;
  options.MonSaveFileName = "/data/cap.frm";
  options.SelectDataType = 0x2B;
  MonSaveSettings s = MonSaveSettings::FromOptions(options);
  EXPECT_EQ(s.format, 0);
  EXPECT_TRUE(s.bySeconds);
  EXPECT_TRUE(s.interlace);
  EXPECT_EQ(s.fileName, "/data/cap.frm");
  EXPECT_EQ(s.mipi.dataType, 0x2Bu);
  s.frameCount = 99;
  s.seconds = 12;
  s.previewSeconds = 3;
  s.preview = false;
  s.interlace = false;
  s.StoreInto(options);
  // The unknown format 7 became 0 when it was read, so storing writes 0 back and the 7 does not
  // survive the round trip.
  EXPECT_EQ(options.MonSaveFormat, 0);
  EXPECT_EQ(options.MonSaveFrameNum, 99);
  EXPECT_EQ(options.MonSaveTimeNum, 12);
  EXPECT_EQ(options.MonSavePreTimeNum, 3);
  EXPECT_FALSE(options.MonSavePreviewFlag);
  EXPECT_EQ(options.MonSaveInterlase, 0);
}

TEST(MonSavePreview, RowFormatsByBoardModelAndPictureType) {
  using Source = pix::BgrRowFormat::Source;
  struct Case {
    std::uint32_t model, type;
    int inputBits;
    // An empty source means that the combination has no preview.
    std::optional<Source> source;
    // Compared only for Yuv422 rows; the other rows leave the default, which says nothing about
    // them.
    Yuv422Order order = kOrderUyvy;
  };
  // The same type can read differently by input width and model: UYVY on model 9 is Uyvy order at
  // 8 bits but Vyuy at 16, and on model 6 at 16 bits it has no preview at all.
  const Case cases[] = {
      {9, PT_UYVY, 8, Source::Yuv422, kOrderUyvy},
      {9, PT_UYVY, 16, Source::Yuv422, kOrderVyuy},
      {9, PT_VYUY, 8, Source::Yuv422, kOrderVyuy},
      {9, PT_YUY2, 8, Source::Yuv422, kOrderYuy2},
      {9, PT_YVYU, 8, Source::Yuv422, kOrderYvyu},
      {9, PT_RGB565, 8, Source::Rgb565},
      {9, PT_RAW8, 8, Source::Grey8},
      {9, PT_RAW10, 16, Source::Grey16},
      {9, PT_RGB24, 16, Source::Bgr24},
      {9, PT_RAW16, 16, std::nullopt},
      {9, PT_RGB32, 16, std::nullopt},
      {6, PT_YUY2, 16, Source::Yuv422, kOrderUyvy},
      {6, PT_UYVY, 16, std::nullopt},
      {6, PT_RAW8, 8, Source::Grey8},
      {6, PT_RAW16, 16, Source::Grey16},
      {6, PT_RGB24, 16, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " type " << c.type);
    const auto format = zormon::PreviewRowFormat(c.model, c.type, c.inputBits, 0);
    ASSERT_EQ(format.has_value(), c.source.has_value());
    // The assertion above has made sure that both sides are empty here, so there is nothing to
    // dereference.
    if (!format) continue;
    EXPECT_EQ(format->source, *c.source);
    if (*c.source == Source::Yuv422) {
      EXPECT_EQ(format->order, c.order);
    }
  }
  // The shift picks which eight bits of a sample are shown: for RAW12 a shift of 4 turns 0xABC
  // into 0xAB, and for RAW16 on model 6 a shift of 8 keeps the high byte.
  EXPECT_EQ(zormon::PreviewRowFormat(9, PT_RAW12, 16, 0)->rawShift, 4);
  EXPECT_EQ(zormon::PreviewRowFormat(6, PT_RAW16, 16, 0)->rawShift, 8);
  EXPECT_EQ(zormon::PreviewRowFormat(9, PT_RAW10, 16, 1)->rawShift, 0);  // the low byte
}

// Starts from a record that converts, then breaks one condition at a time, so that each refusal
// has a single cause.
TEST(MonSavePreview, RefusesFramesItCannotHold) {
  const auto format = *zormon::PreviewRowFormat(9, PT_RAW8, 8, 0);
  FrmHeader header;
  header.width = 4;
  header.height = 2;
  header.dataBytes = 64;
  std::vector<std::uint8_t> record(FrmHeader::kSize + 64, 0x80);
  header.Encode(std::span<std::uint8_t, FrmHeader::kSize>(record.data(), FrmHeader::kSize));
  zormon::PreviewPicture picture;
  ASSERT_TRUE(zormon::ConvertPreview(record, format, 100, picture));
  // Four pixels of three bytes each make 12, with no padding at the end of the row.
  EXPECT_EQ(picture.stride, 12u);
  EXPECT_EQ(picture.bgr[0], 0x80);
  // The picture has 4 x 2 = 8 pixels, one more than the limit of 7.
  EXPECT_FALSE(zormon::ConvertPreview(record, format, 7, picture));  // more pixels than allowed
  header.height = 100;                                               // rows past the data
  // The converter reads the header from the record's bytes, so a changed field counts only once it
  // is encoded again. At 4 x 100 the picture has 400 pixels, under the limit of 1000, so it must
  // be the 64 data bytes that cause the refusal.
  header.Encode(std::span<std::uint8_t, FrmHeader::kSize>(record.data(), FrmHeader::kSize));
  EXPECT_FALSE(zormon::ConvertPreview(record, format, 1000, picture));
  // Twenty bytes are not even a full header, so no field may be read from them.
  EXPECT_FALSE(zormon::ConvertPreview(std::span(record).first(20), format, 1000, picture));
}

// A board whose frames come from a script: frame numbers and sizes chosen by the test. Frames are
// filled with their frame number's low byte.
class ScriptedCamera : public zorusb::test::ScriptedZorUsb20 {
public:
  struct Frame {
    std::uint32_t number, width, height;
  };
  std::uint32_t model = 9;
  // The front entry is the next frame to deliver. An empty queue looks like a camera that sends
  // nothing.
  std::deque<Frame> frames;
  std::vector<std::pair<int, std::vector<unsigned char>>> i2cWrites;
  // Register values by address. Reading an address that was never written creates it with the
  // value 0.
  std::map<unsigned char, unsigned char> registers{{0, 0x05}};
  // The address sent by the latest write, which is the one the next read answers for.
  unsigned char selected = 0;
  bool opened = false, closed = false, monitoring = false;
  std::atomic<bool> noCamera{false};
  // When not 0, Open returns this value at once and leaves opened false.
  std::uint32_t failOpen = 0;

  std::uint32_t Open(int kind) override {
    if (failOpen != 0) return failOpen;
    opened = kind == ZORUSB20_KIND_MONITOR;
    return 1;
  }
  std::uint32_t Close(int) override {
    closed = true;
    return 1;
  }
  // A camera size of 0 x 0 stands for no camera; otherwise the camera reports 8 x 2.
  std::uint32_t GetStatus(BoardStatus *s) override {
    *s = BoardStatus{};
    s->status = 1;
    s->cameraWidth = noCamera ? 0 : 8;
    s->cameraHeight = noCamera ? 0 : 2;
    return 1;
  }
  std::uint32_t GetBoardInfo(BoardInfo *info) override {
    *info = BoardInfo{2, model, 0};
    return 1;
  }
  std::uint32_t SetParam(const CaptureParam *p) override {
    param = *p;
    return 1;
  }
  std::uint32_t SetMipiParameter(const MipiParam *) override { return 1; }
  std::uint32_t MonStart(const MonitorWindow *w) override {
    window = *w;
    monitoring = true;
    return 1;
  }
  std::uint32_t MonStop() override {
    monitoring = false;
    return 1;
  }
  // Reports 2 only while monitoring with a frame in the queue. MonGetHeader and MonGetFrame use
  // the front entry unchecked, so they may be called only after a 2.
  std::uint32_t GetStatus2(int *state) override {
    *state = monitoring && !frames.empty() ? 2 : 1;
    return 1;
  }
  // Leaves the frame in the queue, so the header and the MonGetFrame that follows describe the
  // same frame.
  std::uint32_t MonGetHeader(FrameHeader *h) override {
    *h = FrameHeader{};
    h->status = 2;
    h->word1 = frames.front().number;
    h->frameWidth = frames.front().width;
    h->frameHeight = frames.front().height;
    return 1;
  }
  // Fills the whole buffer with one byte, so a saved record shows which frame it came from: frame
  // 3 gives bytes of 0x03. Taking the frame moves the script on.
  std::uint32_t MonGetFrame(void *destination, std::uint32_t bytes, std::uint32_t *received) override {
    std::memset(destination, static_cast<int>(frames.front().number & 0xFF), bytes);
    *received = bytes;
    frames.pop_front();
    return 1;
  }
  // The first byte is the register address. One byte alone just selects it for a later read; two
  // bytes also store the second as its value.
  std::uint32_t I2COneBlockWrite(int device, unsigned count, int, const unsigned char *data) override {
    i2cWrites.emplace_back(device, std::vector<unsigned char>(data, data + count));
    selected = data[0];
    if (count == 2) registers[data[0]] = data[1];
    return 1;
  }
  std::uint32_t I2COneBlockRead(int, unsigned, int, unsigned char *buffer) override {
    *buffer = registers[selected];
    return 1;
  }

  CaptureParam param{};
  MonitorWindow window{};
};

class MonSaveScripted : public ::testing::Test {
protected:
  void SetUp() override {
    settings_.pictureType = PT_UYVY;
    settings_.preview = false;
    // An empty cut-out makes the run take the whole camera picture.
    settings_.cutOut = {};
    settings_.fileName = folder_.File("s.frm");
  }
  // Makes a new run for each call, so one test can call it repeatedly. The small default bank is
  // enough for the 8 x 2 frames, and tests pass a smaller one to force a bank change.
  MonSaveEnd Run(int frameCount, std::size_t bankBytes = 4096) {
    settings_.frameCount = frameCount;
    zormon::MonSaveSizes sizes;
    sizes.bankBytes = bankBytes;
    sizes.previewBytes = 4096;
    CMonSaveRun run(board_, host_, settings_, sizes, sleep_);
    // A run that does not end is cancelled, so that the case fails with its message instead of
    // holding the whole program.
    if (run.Start() && !host_.WaitEnded()) {
      ADD_FAILURE() << "the run did not end";
      run.Cancel();
    }
    run.Wait();
    // Copied out after Wait, because the run is local and is gone when this function returns.
    lost_ = run.FramesLost();
    whole_ = run.WholePictureCutOut();
    return run.EndReason();
  }

  ScratchFolder folder_;
  ScriptedCamera board_;
  NoSleep sleep_;
  RecordingHost host_;
  MonSaveSettings settings_;
  std::uint64_t lost_ = 0;
  std::optional<CZOROptions::Rect> whole_;
};

TEST_F(MonSaveScripted, SetUpWritesTheCaptureModeAndRegisterBitsThenStartsTheWholePicture) {
  settings_.syncMode = true;
  settings_.edgeMode = true;
  settings_.vsyncInvert = true;
  settings_.savEav = false;
  settings_.monMode = 8;
  settings_.pictureType = PT_RAW10;
  board_.frames = {{1, 8, 2}};
  ASSERT_EQ(Run(1), MonSaveEnd::kLimit);
  EXPECT_TRUE(board_.opened);
  EXPECT_TRUE(board_.closed);
  EXPECT_EQ(board_.param.flags, 0x41u);
  EXPECT_EQ(board_.param.monitorSlots, 8u);
  EXPECT_EQ(board_.param.mode, 5u);
  // The register starts at 0x05, and 0x05 with 0x40 added is 0x45, so the other bits must have
  // been kept.
  EXPECT_EQ(board_.registers[0], 0x45);  // bit 6 set for RAW10 on model 9
  EXPECT_EQ(board_.registers[0x20] & 0x02, 0x02);
  EXPECT_EQ(board_.registers[0x2E] & 0x01, 0x00);
  EXPECT_EQ(board_.registers[0x38] & 0x40, 0x40);
  EXPECT_EQ(board_.registers[0x3A] & 0x01, 0x00);
  EXPECT_EQ(board_.window.width, 8u);
  EXPECT_EQ(board_.window.height, 2u);
  ASSERT_TRUE(whole_.has_value());
  // No cut-out was set, so the rectangle comes from the 8 x 2 size that the board reports.
  EXPECT_EQ(*whole_, (CZOROptions::Rect{0, 0, 8, 2}));
}

TEST_F(MonSaveScripted, DataWidthBitByBoardModel) {
  struct Case {
    std::uint32_t model;
    int type;
    bool sixteen;
  };
  for (const Case c : {Case{9, PT_UYVY, false}, Case{9, PT_RAW12, true}, Case{9, PT_RGB24, true},
                       Case{9, PT_UYVY_16BIT, true}, Case{9, PT_RAW8, false}, Case{6, PT_RAW8, false},
                       Case{6, PT_YUY2, true}, Case{6, PT_RAW10, true}}) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " type " << c.type);
    board_.model = c.model;
    // Bit 6 starts set here, so the 8-bit types must clear it: 0x45 without 0x40 is 0x05. The
    // 16-bit types must leave it set.
    board_.registers = {{0, 0x45}};
    board_.frames = {{1, 8, 2}};
    settings_.pictureType = c.type;
    // WaitEnded returns as soon as ended is above 0, so a count left from the previous case would
    // end the wait before this run has finished.
    host_.ended = 0;
    ASSERT_EQ(Run(1), MonSaveEnd::kLimit);
    EXPECT_EQ(board_.registers[0], c.sixteen ? 0x45 : 0x05);
  }
}

TEST_F(MonSaveScripted, GapsInTheBoardsFrameNumbersAreCountedAsLost) {
  // From 2 to 5 two frames are lost (3 and 4), from 6 to 10 three more (7, 8 and 9), five in all.
  board_.frames = {{1, 8, 2}, {2, 8, 2}, {5, 8, 2}, {6, 8, 2}, {10, 8, 2}};
  ASSERT_EQ(Run(5), MonSaveEnd::kLimit);
  EXPECT_EQ(lost_, 5u);
  // LFNo. is the place of the frame after the gap among those received, here the third and the
  // fifth. Cnt is the running total, not the size of the gap.
  EXPECT_EQ(host_.captions, (std::vector<std::string>{"Monitoring & Save LFNo. = 3 Cnt=2",
                                                      "Monitoring & Save LFNo. = 5 Cnt=5"}));
  EXPECT_EQ(host_.messages, std::vector<std::string>{zormon::MonSaveLostMessage(5)});
  const auto headers = RecordHeaders(folder_.File("s0001.frm"));
  ASSERT_EQ(headers.size(), 5u);
  // The numbers in the file run on from 0 without gaps, whatever the board's own numbers were.
  EXPECT_EQ(headers[4].frameNumber, 4u);
}

TEST_F(MonSaveScripted, AFrameLargerThanTheOnesBeforeStartsTheNextBank) {
  // Records of 40 + 64 bytes, then one of 40 + 512 that does not fit the room the two small ones left.
  board_.frames = {{1, 8, 2}, {2, 8, 2}, {3, 16, 16}, {4, 8, 2}, {5, 8, 2}};
  // Two records of 104 bytes leave 392 of the 600, less than the 552 that the third needs, though
  // an empty bank can hold it.
  ASSERT_EQ(Run(5, 600), MonSaveEnd::kLimit);
  const auto records = ReadRecords(folder_.File("s0001.frm"));
  ASSERT_EQ(records.size(), 5u);
  for (std::uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(records[i].header.frameNumber, i);
    // The data holds the board's number, which starts at 1, while the header counts from 0.
    // Checking both shows that the order survives the change of bank.
    EXPECT_EQ(records[i].data.front(), i + 1);
  }
  EXPECT_EQ(records[2].header.width, 16u);
  EXPECT_EQ(records[2].header.dataBytes, 512u);
}

TEST_F(MonSaveScripted, AFrameNoBankCanHoldEndsTheRunWithWhatCameBefore) {
  // At two bytes a pixel, 64 x 64 is 8192 bytes, more than a whole bank of 600, so waiting for an
  // empty one would not help. The third frame is not saved either.
  board_.frames = {{1, 8, 2}, {2, 64, 64}, {3, 8, 2}};
  ASSERT_EQ(Run(3, 600), MonSaveEnd::kFrameTooLarge);
  EXPECT_EQ(host_.messages, std::vector<std::string>{std::string(zormon::MonSaveMessageText(10026))});
  EXPECT_EQ(RecordHeaders(folder_.File("s0001.frm")).size(), 1u);
}

TEST_F(MonSaveScripted, OddHeightsAndTheMipiBoardsYuy2) {
  board_.model = 6;
  settings_.pictureType = PT_YUY2;
  board_.frames = {{1, 8, 3}};
  ASSERT_EQ(Run(1), MonSaveEnd::kLimit);
  const auto headers = RecordHeaders(folder_.File("s0001.frm"));
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].fieldFlag, 1);
  EXPECT_EQ(headers[0].height, 3u);
  // Model 6 data asked for as YUY2 is stored as UYVY, the same order that the preview table
  // expects for this pair.
  EXPECT_EQ(headers[0].pictureType, PT_UYVY);
}

TEST_F(MonSaveScripted, ACameraThatDeliversNothingWaitsForCancelAndLeavesAnEmptyList) {
  settings_.frameCount = 5;
  zormon::MonSaveSizes sizes;
  sizes.bankBytes = 4096;
  CMonSaveRun run(board_, host_, settings_, sizes, sleep_);
  ASSERT_TRUE(run.Start());
  // The files exist once the writer is ready; the run then waits for a frame.
  while (run.WriterStateNow() != CMonSaveRun::kWriterIdle) std::this_thread::yield();
  EXPECT_EQ(host_.ended, 0);
  run.Cancel();
  ASSERT_TRUE(host_.WaitEnded());
  run.Wait();
  EXPECT_EQ(run.EndReason(), MonSaveEnd::kCancel);
  // No frame arrived, so the timers were never started.
  EXPECT_EQ(host_.timersStarted, 0);
  EXPECT_TRUE(host_.messages.empty());
  // The list names no file, and the frame file that got no frame is gone.
  EXPECT_EQ(Sorted(folder_.Entries()), std::vector<std::string>{"s.frmt"});
  EXPECT_EQ(std::filesystem::file_size(folder_.File("s.frmt")), 0u);
  EXPECT_TRUE(run.FilesComplete()) << "the empty list is all it captured";
  EXPECT_EQ(run.FramesInList(), 0u);
}

// Cancelled while it waited for a camera: the run made no files, so it has written nothing.
TEST_F(MonSaveScripted, ACancelBeforeACameraAppearedLeavesNoFilesAndNoneCountAsWritten) {
  // With no camera size to work from, the run stays in its wait and does not reach the point where
  // files are made.
  board_.noCamera = true;
  zormon::MonSaveSizes sizes;
  sizes.bankBytes = 4096;
  CMonSaveRun run(board_, host_, settings_, sizes, sleep_);
  ASSERT_TRUE(run.Start());
  run.Cancel();
  ASSERT_TRUE(host_.WaitEnded());
  run.Wait();
  EXPECT_EQ(run.EndReason(), MonSaveEnd::kCancel);
  EXPECT_FALSE(run.FilesComplete());
  EXPECT_TRUE(run.FilesWritten().empty());
  EXPECT_TRUE(folder_.Entries().empty());
}

TEST_F(MonSaveScripted, AFailedOpenShowsTheStartErrorAndCreatesNothing) {
  board_.failOpen = ZORUSB20_RET_ERROR_OPEN;
  EXPECT_EQ(Run(1), MonSaveEnd::kStartFailed);
  // The host is told of the end even when the board could not be opened, so a caller waiting for
  // RunEnded is released.
  EXPECT_EQ(host_.ended, 1);
  EXPECT_EQ(host_.messages.size(), 1u);
  EXPECT_TRUE(folder_.Entries().empty());
}

TEST_F(MonSaveScripted, AnIndexThatCannotBeCreatedEndsTheRun) {
  // The folder in this path does not exist, so the index file cannot be created.
  settings_.fileName = folder_.File("missing/run.frm");
  board_.frames = {{1, 8, 2}};
  EXPECT_EQ(Run(1), MonSaveEnd::kFileFailed);
  EXPECT_EQ(host_.messages, std::vector<std::string>{"FRMT file open error"});
  // A failure on the file side must still stop monitoring and close the board.
  EXPECT_FALSE(board_.monitoring);
  EXPECT_TRUE(board_.closed);
}

}  // namespace
