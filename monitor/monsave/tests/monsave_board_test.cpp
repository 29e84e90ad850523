// Monitoring & Save runs on a simulated board: records in order with the camera's pixels, bank
// boundaries, roll-over, the seconds limit, preview, a full file system and a board lost mid-run.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "board_fixture.h"
#include "monsave_messages.h"
#include "monsave_test_support.h"
#include "pix/picture_type.h"
#include "simframes/test_picture.h"

namespace {

using namespace monsave_test;
using zormon::CMonSaveRun;
using zormon::MonSaveEnd;
using zormon::MonSaveSettings;
using zormon::MonSaveSizes;

// A small picture keeps the arithmetic in whole records: 64 * 16 pixels of two bytes are 2048
// bytes, and the record header adds 40.
constexpr std::uint32_t kWidth = 64, kHeight = 16;
constexpr std::size_t kFrameBytes = kWidth * kHeight * 2;             // UYVY
constexpr std::size_t kRecordBytes = FrmHeader::kSize + kFrameBytes;  // 2088
constexpr std::size_t kRecordsPerBank = 5;

// Fixture for runs against a simulated board. A test adds a camera, adjusts settings_ and sizes_,
// and only then constructs the run, which takes both by value; a later change to them does not
// reach it.
class MonSaveOnBoard : public zorusb::test::BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    ASSERT_NE(ZORUSB20_Init(), nullptr);
    settings_.pictureType = PT_UYVY;
    settings_.bySeconds = false;
    settings_.preview = false;
    // An empty cut-out makes the run use the whole camera picture, so every saved frame can be
    // compared with a full 64 x 16 rendering.
    settings_.cutOut = {};
    settings_.fileName = folder_.File("run.frm");
    // A bank holds exactly five records, 5 * 2088 = 10440 bytes, with no slack. Every fifth frame
    // therefore fills a bank, and the frame counts in the tests are chosen around that.
    sizes_.bankBytes = kRecordsPerBank * kRecordBytes;
    sizes_.previewBytes = 4 * kRecordBytes;
  }

  std::shared_ptr<zorsim::Board> AddCamera(const std::string &profileName = "parallel") {
    zorsim::BoardProfile profile = zorusb::test::Profile(profileName);
    profile.width = kWidth;
    profile.height = kHeight;
    profile.frameRate = 1000;
    if (profileName == "parallel") profile.pictureType = PT_UYVY;
    // The data type and the picture type have to name the same format. The tests that use this
    // profile set mipi.dataType to 0x2B as well, because the settings default to 0x1E.
    if (profileName == "mipi") {
      profile.dataType = 0x2B;  // RAW10
      profile.pictureType = PT_RAW10;
    }
    return AddBoard(profile);
  }

  // A whole run in frames mode; the run's end reason.
  MonSaveEnd RunFrames(int frames) {
    settings_.frameCount = frames;
    CMonSaveRun run(library_, host_, settings_, sizes_, sleep_);
    // A run that did not start leaves framesCaptured_ at its earlier value, so only the end reason
    // is meaningful then.
    if (!run.Start()) return run.EndReason();
    // A run that hangs is reported and then cancelled, so that the Wait below can return and the
    // remaining tests still run.
    if (!host_.WaitEnded()) {
      ADD_FAILURE() << "the run did not end";
      run.Cancel();
    }
    // RunEnded is called from one of the run's own threads, so the threads may still be finishing
    // when WaitEnded returns. The results are read only after all of them have ended.
    run.Wait();
    framesCaptured_ = run.FramesCaptured();
    return run.EndReason();
  }

  // Each record holds the camera's picture of some frame, and the box moves on from record to record.
  void ExpectCameraPictures(const std::vector<SavedFrame> &frames) {
    // Renders 64 successive camera pictures and accepts a frame that equals any one of them byte
    // for byte. Frame i is not compared with picture i, since the camera does not start with the
    // run and may deliver pictures that the run never fetches.
    const zorsim::TestPicture picture(zorsim::PictureType::kUyvy, kWidth, kHeight);
    const zorsim::Rect whole{0, 0, kWidth, kHeight};
    std::vector<std::vector<std::uint8_t>> period;
    for (std::uint32_t n = 0; n < kWidth; ++n) {
      std::vector<std::uint8_t> bytes(kFrameBytes);
      picture.Render(n, whole, bytes);
      period.push_back(std::move(bytes));
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // The fatal check leaves only this helper, not the test that called it.
      ASSERT_EQ(frames[i].data.size(), kFrameBytes) << "frame " << i;
      EXPECT_NE(std::find(period.begin(), period.end(), frames[i].data), period.end())
          << "frame " << i << " is no picture of the camera";
    }
  }

  std::vector<std::string> IndexLines() {
    auto lines = FrameIndexFile::Read(folder_.File("run.frmt"));
    // A list that cannot be read is reported here and then treated as empty, because a function
    // that returns a value cannot use a fatal assertion.
    EXPECT_TRUE(lines.ok()) << lines.message();
    return lines ? *lines : std::vector<std::string>{};
  }

  ScratchFolder folder_;
  // The run keeps references to library_, sleep_ and host_, so they must outlive it. Each run is a
  // local of a test or of RunFrames and is destroyed before the fixture.
  CZorUsb20Library library_;
  NoSleep sleep_;
  RecordingHost host_;
  MonSaveSettings settings_;
  MonSaveSizes sizes_;
  std::uint32_t framesCaptured_ = 0;
};

TEST_F(MonSaveOnBoard, RunsOfNFramesGiveNRecordsInOrderWhateverTheBankBoundary) {
  AddCamera();
  // 5 and 10 frames end exactly on a bank boundary; the others inside a bank.
  for (int frames : {1, 4, 5, 6, 10, 13}) {
    SCOPED_TRACE(frames);
    // One host serves all six runs, so the end of the previous run must not be taken for the end
    // of the next. The messages are not cleared, which makes the check below cover every run so
    // far.
    host_.ended = 0;
    ASSERT_EQ(RunFrames(frames), MonSaveEnd::kLimit);
    EXPECT_EQ(framesCaptured_, static_cast<std::uint32_t>(frames));
    EXPECT_EQ(IndexLines(), std::vector<std::string>{folder_.File("run0001.frm")});
    const auto headers = RecordHeaders(folder_.File("run0001.frm"));
    ASSERT_EQ(headers.size(), static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < headers.size(); ++i) {
      // The number in a record counts from 0 again in each run. With 13 frames the numbers run 0
      // to 12 across two full banks and one of three records.
      EXPECT_EQ(headers[i].frameNumber, i);
      EXPECT_EQ(headers[i].width, kWidth);
      EXPECT_EQ(headers[i].height, kHeight);
      EXPECT_EQ(headers[i].dataBytes, kFrameBytes);
      EXPECT_EQ(headers[i].pictureType, PT_UYVY);
      EXPECT_EQ(headers[i].fieldFlag, 0);
    }
    const auto frames_ = ReadBackThroughList(folder_.File("run.frmt"));
    EXPECT_EQ(frames_.size(), static_cast<std::size_t>(frames));
    ExpectCameraPictures(frames_);
    EXPECT_EQ(host_.messages, std::vector<std::string>{});
    EXPECT_EQ(host_.progress.back(), 100);
  }
  // Each run replaced the files of the one before, so six runs leave a single list and a single
  // frame file.
  EXPECT_EQ(Sorted(folder_.Entries()), (std::vector<std::string>{"run.frmt", "run0001.frm"}));
}

TEST_F(MonSaveOnBoard, RollOverGivesWholeFilesAndAListOfThem) {
  AddCamera();
  // The limit is 2 * 10440 = 20880 bytes, and a file may reach it exactly. A third bank would pass
  // it, so 23 frames, in banks of 5, 5, 5, 5 and 3, give files of 10, 10 and 3 records.
  sizes_.rollOverBytes = 2 * kRecordsPerBank * kRecordBytes;  // two banks per file
  ASSERT_EQ(RunFrames(23), MonSaveEnd::kLimit);
  EXPECT_EQ(IndexLines(), (std::vector<std::string>{folder_.File("run0001.frm"), folder_.File("run0002.frm"),
                                                    folder_.File("run0003.frm")}));
  // Declared outside the loop because the numbering goes on from file to file: the second file
  // starts at 10 and the third at 20.
  std::uint32_t number = 0;
  for (const auto &[file, records] :
       {std::pair{"run0001.frm", 10u}, {"run0002.frm", 10u}, {"run0003.frm", 3u}}) {
    const auto headers = RecordHeaders(folder_.File(file));
    ASSERT_EQ(headers.size(), records) << file;
    for (const FrmHeader &h : headers) EXPECT_EQ(h.frameNumber, number++);
    EXPECT_LE(std::filesystem::file_size(folder_.File(file)), sizes_.rollOverBytes);
  }
  const auto frames = ReadBackThroughList(folder_.File("run.frmt"));
  EXPECT_EQ(frames.size(), 23u);
  ExpectCameraPictures(frames);
}

TEST_F(MonSaveOnBoard, SecondsModeEndsAtTheLastTickWithItsProgress) {
  AddCamera();
  settings_.bySeconds = true;
  settings_.seconds = 5;
  settings_.frameCount = 1;  // not the limit in seconds mode
  sizes_.bankBytes = 64 * kRecordBytes;
  CMonSaveRun run(library_, host_, settings_, sizes_, sleep_);
  ASSERT_TRUE(run.Start());
  // The timers start with the first frame. No real timer runs here; the test calls OnSecondTick
  // itself.
  ASSERT_TRUE(host_.WaitFor([&] { return host_.timersStarted == 1; }));
  std::vector<int> ticks;
  // Each tick waits until two more frames are captured, so at least ten have arrived by the fifth.
  // That shows the frameCount of 1 did not end the run.
  for (std::uint32_t i = 0; i < 5; ++i) {
    while (run.FramesCaptured() < 2 * (i + 1)) std::this_thread::yield();
    // The run must still be going before each tick, so it is the fifth one that ends it. With five
    // seconds set, a tick is worth 20 percent.
    ASSERT_EQ(host_.ended, 0);
    ticks.push_back(run.OnSecondTick());
  }
  EXPECT_EQ(ticks, (std::vector<int>{20, 40, 60, 80, 100}));
  ASSERT_TRUE(host_.WaitEnded());
  run.Wait();
  EXPECT_EQ(run.EndReason(), MonSaveEnd::kLimit);
  EXPECT_EQ(host_.timersKilled, 1);
  EXPECT_GT(run.FramesCaptured(), 1u);
  EXPECT_EQ(ReadBackThroughList(folder_.File("run.frmt")).size(), run.FramesCaptured());
}

TEST_F(MonSaveOnBoard, CancelEndsTheRunAndKeepsWhatWasCaptured) {
  AddCamera();
  // A limit far out of reach, so that Cancel is what ends the run.
  settings_.frameCount = 1000000;
  CMonSaveRun run(library_, host_, settings_, sizes_, sleep_);
  ASSERT_TRUE(run.Start());
  ASSERT_TRUE(host_.WaitFor([&] { return host_.timersStarted == 1; }));
  while (run.FramesCaptured() < 12) std::this_thread::yield();
  run.Cancel();
  ASSERT_TRUE(host_.WaitEnded());
  run.Wait();
  EXPECT_EQ(run.EndReason(), MonSaveEnd::kCancel);
  EXPECT_TRUE(host_.messages.empty());
  const auto frames = ReadBackThroughList(folder_.File("run.frmt"));
  // At 12 frames two banks are full and the third holds two records. The equal counts show that a
  // partly filled bank is written on Cancel too.
  EXPECT_EQ(frames.size(), run.FramesCaptured());
  ExpectCameraPictures(frames);
}

TEST_F(MonSaveOnBoard, PreviewShowsTheCameraPictureWhileSaving) {
  AddCamera();
  settings_.preview = true;
  settings_.frameCount = 1000000;
  CMonSaveRun run(library_, host_, settings_, sizes_, sleep_);
  ASSERT_TRUE(run.Start());
  // The tick only asks for a preview; the picture comes from the next record captured, so the test
  // has to wait for it.
  run.OnPreviewTick();
  ASSERT_TRUE(host_.WaitFor([&] { return !host_.previews.empty(); }));
  run.Cancel();
  ASSERT_TRUE(host_.WaitEnded());
  run.Wait();
  // Taken after Wait, when no thread of the run can add a picture and move the elements of the
  // vector.
  const zormon::PreviewPicture &p = host_.previews.front();
  EXPECT_EQ(p.width, static_cast<int>(kWidth));
  EXPECT_EQ(p.height, static_cast<int>(kHeight));
  // The first bar of the test picture is white, the last one black.
  EXPECT_GT(p.bgr[0], 200);
  // Three bytes per pixel, so index 3 * 63 = 189 is the first byte of the last pixel in the top
  // row.
  EXPECT_LT(p.bgr[3 * (kWidth - 1)], 40);
}

TEST_F(MonSaveOnBoard, InterlaceAddsABlackLineToEvenFrames) {
  AddCamera();
  settings_.interlace = true;
  ASSERT_EQ(RunFrames(3), MonSaveEnd::kLimit);
  const auto headers = RecordHeaders(folder_.File("run0001.frm"));
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[0].height, kHeight + 1);
  EXPECT_EQ(headers[0].fieldFlag, 0);
  // The data size is rounded up to a multiple of 64. Here 64 * 17 * 2 = 2176 is already 34 * 64,
  // so no padding is added.
  EXPECT_EQ(headers[0].dataBytes, (kWidth * (kHeight + 1) * 2 + 63) / 64 * 64);
  const auto frames = ReadBackFile(folder_.File("run0001.frm"));
  ASSERT_EQ(frames.size(), 3u);
  // What follows the first 2048 bytes must be zero. For a frame without the added line that range
  // is empty, and all_of is true for an empty range.
  for (const SavedFrame &f : frames)
    EXPECT_TRUE(
        std::all_of(f.data.begin() + kFrameBytes, f.data.end(), [](std::uint8_t b) { return b == 0; }));
}

namespace {

// Whether `data` is one of the simulated camera's RAW10 pictures, at whatever moment it was taken.
bool IsCameraRaw10Picture(const std::vector<std::uint8_t> &data) {
  const zorsim::TestPicture picture(zorsim::PictureType::kRaw10, kWidth, kHeight);
  std::vector<std::uint8_t> bytes(kWidth * kHeight * 2);
  for (std::uint32_t n = 0; n < kWidth; ++n) {
    picture.Render(n, {0, 0, kWidth, kHeight}, bytes);
    // Vector equality compares the sizes as well, so a frame with padding or missing bytes matches
    // none of the pictures.
    if (bytes == data) return true;
  }
  return false;
}

}  // namespace

TEST_F(MonSaveOnBoard, MipiBoardFramesAreSavedWithTheirRawSamples) {
  AddCamera("mipi");
  settings_.pictureType = PT_RAW10;
  settings_.mipi.dataType = 0x2B;
  ASSERT_EQ(RunFrames(4), MonSaveEnd::kLimit);
  const auto headers = RecordHeaders(folder_.File("run0001.frm"));
  ASSERT_EQ(headers.size(), 4u);
  EXPECT_EQ(headers[0].pictureType, PT_RAW10);
  EXPECT_EQ(headers[0].bits, 10);
  EXPECT_EQ(headers[0].width, kWidth);
  // Each 10-bit sample takes two bytes, so the picture is 2048 bytes, not a packed 1280.
  EXPECT_EQ(headers[0].dataBytes, kWidth * kHeight * 2);
  const auto frames = ReadBackThroughList(folder_.File("run.frmt"));
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_TRUE(IsCameraRaw10Picture(frames[0].data));
}

// A parallel board's type left in the settings does not make a MIPI board's frames another type:
// the run saves them in the type of the MIPI data type, as live monitoring shows them.
TEST_F(MonSaveOnBoard, MipiBoardFramesKeepTheDataTypesPictureTypeWhenAParallelTypeIsStored) {
  AddCamera("mipi");
  // UYVY also takes two bytes per pixel, so the data size would be the same for both types. The
  // type, the bits and the samples themselves tell them apart.
  settings_.pictureType = PT_UYVY;
  settings_.mipi.dataType = 0x2B;
  ASSERT_EQ(RunFrames(2), MonSaveEnd::kLimit);
  const auto headers = RecordHeaders(folder_.File("run0001.frm"));
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0].pictureType, PT_RAW10);
  EXPECT_EQ(headers[0].bits, 10);
  EXPECT_EQ(headers[0].dataBytes, kWidth * kHeight * 2);
  const auto frames = ReadBackThroughList(folder_.File("run.frmt"));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(IsCameraRaw10Picture(frames[0].data)) << "the camera's RAW10 samples";
}

TEST_F(MonSaveOnBoard, WithoutABoardNothingIsCreatedAndAnEarlierRunStays) {
  std::ofstream(folder_.File("run.frmt")) << "earlier\r\n";
  std::ofstream(folder_.File("run0001.frm")) << "earlier frames";
  settings_.frameCount = 5;
  CMonSaveRun run(library_, host_, settings_, sizes_, sleep_);
  // No camera was added, so the board cannot be opened. Start returns false, but the message and
  // RunEnded still arrive.
  EXPECT_FALSE(run.Start());
  ASSERT_TRUE(host_.WaitEnded());
  run.Wait();
  EXPECT_EQ(run.EndReason(), MonSaveEnd::kStartFailed);
  EXPECT_EQ(host_.messages, std::vector<std::string>{std::string(zormon::MonSaveMessageText(10005))});
  EXPECT_EQ(IndexLines(), std::vector<std::string>{"earlier"});
  // The 14 bytes are the text written above: the earlier frame file was neither truncated nor
  // removed.
  EXPECT_EQ(std::filesystem::file_size(folder_.File("run0001.frm")), 14u);
}

TEST_F(MonSaveOnBoard, AFullFileSystemStopsTheRunAndKeepsWholeRecords) {
  AddCamera();
  // Large enough that roll-over cannot start a second file before the size limit is hit.
  sizes_.rollOverBytes = 1 << 30;
  settings_.frameCount = 100;
  MonSaveEnd end;
  std::vector<std::string> lines;
  {
    // The second bank reaches the limit after one whole record and part of the next.
    const formats_test::FileSizeLimit limit((kRecordsPerBank + 1) * kRecordBytes + 1000);
    end = RunFrames(100);
  }
  EXPECT_EQ(end, MonSaveEnd::kFileFailed);
  EXPECT_EQ(host_.messages, std::vector<std::string>{"FRM file write error"});
  EXPECT_LT(framesCaptured_, 100u);
  EXPECT_EQ(IndexLines(), std::vector<std::string>{folder_.File("run0001.frm")});
  // The limit is 6 * 2088 + 1000 = 13528 bytes, yet the file ends at 12528: the 1000 bytes of the
  // torn record are not kept.
  EXPECT_EQ(std::filesystem::file_size(folder_.File("run0001.frm")), (kRecordsPerBank + 1) * kRecordBytes);
  const auto frames = ReadBackThroughList(folder_.File("run.frmt"));
  EXPECT_EQ(frames.size(), kRecordsPerBank + 1);
  ExpectCameraPictures(frames);
}

TEST_F(MonSaveOnBoard, AFullFileSystemAtTheFirstBankLeavesAnEmptyList) {
  AddCamera();
  settings_.frameCount = 100;
  MonSaveEnd end;
  {
    // Half a record, 1044 bytes, so not even the first frame fits.
    const formats_test::FileSizeLimit limit(kRecordBytes / 2);
    end = RunFrames(100);
  }
  EXPECT_EQ(end, MonSaveEnd::kFileFailed);
  EXPECT_EQ(host_.messages, std::vector<std::string>{"FRM file write error"});
  // The file that got no frame is gone and the list names nothing.
  EXPECT_EQ(Sorted(folder_.Entries()), std::vector<std::string>{"run.frmt"});
  EXPECT_EQ(std::filesystem::file_size(folder_.File("run.frmt")), 0u);
}

TEST_F(MonSaveOnBoard, ABoardLostMidRunEndsItWithAMessage) {
  auto board = AddCamera();
  settings_.frameCount = 1000000;
  CMonSaveRun run(library_, host_, settings_, sizes_, sleep_);
  ASSERT_TRUE(run.Start());
  while (run.FramesCaptured() < 7) std::this_thread::yield();
  // At seven frames one bank is full and the next has at least two records, so the board is lost
  // with a bank partly filled.
  board->Inject(*zorsim::ParseFault("unplug"));
  ASSERT_TRUE(host_.WaitEnded());
  run.Wait();
  EXPECT_EQ(run.EndReason(), MonSaveEnd::kBoardFailed);
  ASSERT_FALSE(host_.messages.empty());
  // Only the first message is fixed; others may follow it.
  EXPECT_EQ(host_.messages.front(), zormon::MonSaveMessageText(10026));
  const auto frames = ReadBackThroughList(folder_.File("run.frmt"));
  // The records captured before the loss all reach the files, including those in the unfinished
  // bank.
  EXPECT_EQ(frames.size(), run.FramesCaptured());
  ExpectCameraPictures(frames);
}

}  // namespace
