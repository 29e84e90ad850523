// ZORView's window offscreen: every recording kind opened and stepped with the shown pixels checked
// against the converter, failures that leave the window working, the hand-over from ZORMon, playback,
// zoom and scrolling, the option dialog's re-analysis and the window placement.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <cstring>
#include <functional>

#include "kex_test_support.h"
#include "layout_check.h"
#include "needs_set_up.h"
#include "pix/picture_type.h"
#include "platform/ini.h"
#include "plugin/plugin_api.h"
#include "recent_files.h"
#include "recording_fixtures.h"
#include "viewer_fixture.h"
#include "viewer_texts.h"

namespace viewer_test {
namespace {

using zorview::CMainFrame;

// Drives the main frame offscreen: recordings are written into a scratch folder or a shared
// mapping, opened, and judged by the pixels on screen, the status pane texts and the message boxes
// the fixture records. The parameterised suite sends one row per recording kind through
// StepThrough, which also serves the ffmpeg and hand-over tests. Later tests cover refused files,
// messages that arrive during a load, playback, scrolling and what is kept between starts. Tests
// that start a second window call CloseFrame() first, because closing is what saves settings and
// placement.
struct KindCase {
  const char *name;
  const char *file;  // the file the viewer opens
  std::function<void(const ScratchDir &)> write;
  int frames;
  int kind;
};

// In each row the frame count has to agree with what its writer produces, as StepThrough asserts
// it before it looks at a picture. The raw row, for example, writes 7,680,000 bytes and expects
// two frames.
std::vector<KindCase> KindCases() {
  return {
      {"dat16", "rec16.dat", [](const ScratchDir &d) { PutFile(d.File("rec16.dat"), MakeDat(1, false, 3, 32, 6)); },
       3, REC_KIND_DAT},
      {"dat32", "rec32.dat", [](const ScratchDir &d) { PutFile(d.File("rec32.dat"), MakeDat(2, false, 3, 16, 5)); },
       3, REC_KIND_DAT},
      {"dat64mipi", "rec64.dat",
       [](const ScratchDir &d) { PutFile(d.File("rec64.dat"), MakeDat(3, true, 3, 12, 4)); }, 3, REC_KIND_DAT},
      {"frm", "run.frm", [](const ScratchDir &d) { PutFile(d.File("run.frm"), MakeFrm(3, 20, 10)); }, 3,
       REC_KIND_FRM},
      {"frmt", "run.frmt",
       [](const ScratchDir &d) {
         PutFile(d.File("run0001.frm"), MakeFrm(2, 8, 6));
         // The second file has another picture size than the first, so stepping from frame 2 to 3
         // also checks that the size pane and the picture follow. Two files of two frames give the
         // four frames of the row.
         PutFile(d.File("run0002.frm"), MakeFrm(2, 12, 4, 2));
         const std::string list = "run0001.frm\r\nrun0002.frm\r\n";
         PutFile(d.File("run.frmt"), Bytes(list.begin(), list.end()));
       },
       4, REC_KIND_AVI},
      {"raw", "shot.raw",
       [](const ScratchDir &d) { PutFile(d.File("shot.raw"), decoder_test::Counting(2 * 1600 * 1200 * 2, 1, 7)); },
       2, REC_KIND_RAW},
  };
}

class ViewerKinds : public ViewerTest, public ::testing::WithParamInterface<KindCase> {};

// Opens the file and steps through every frame: the counter, the size pane and every shown pixel
// equal the converter's bitmap of that frame.
void StepThrough(ViewerTest &test, CMainFrame &frame, int frames,
                 const std::function<QImage()> &shown) {
  CRecordingDataAnalyze *decoder = frame.View()->Decoder();
  // ASSERT returns from this helper only; the calling test goes on after it. A caller that uses
  // the decoder afterwards depends on it being there.
  ASSERT_NE(decoder, nullptr);
  ASSERT_EQ(decoder->FrameCount(), frames);
  for (int i = 0; i < frames; ++i) {
    // Fetched again in each turn, because OnNext below moves the decoder to another frame.
    CFrameInfo *current = decoder->CurrentFrame();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->index, i);
    EXPECT_EQ(frame.PaneText(0).toStdString(), zorview::FrameCounterText(i + 1, frames));
    EXPECT_EQ(frame.PaneText(2).toStdString(), zorview::SizePaneText(current->width, current->height));
    // The picture is grabbed anew for each frame. The factor 1 means the caller must not have
    // zoomed before.
    EXPECT_TRUE(ShowsFrame(shown(), *current, 1)) << "frame " << i;
    frame.View()->OnNext();
  }
  EXPECT_EQ(decoder->CurrentFrameIndex(), frames - 1);  // Next on the last frame changes nothing
  (void)test;
}

TEST_P(ViewerKinds, OpensAndStepsThroughEveryFrameShowingTheConvertersPixels) {
  const KindCase &c = GetParam();
  c.write(dir_);
  CMainFrame &frame = Frame();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File(c.file)));
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front();
  EXPECT_EQ(frame.RecordingKindHeld(), c.kind);
  StepThrough(*this, frame, c.frames, [this] { return Shown(); });
  // Prev walks back to the first frame and stops there.
  for (int i = 0; i < c.frames + 1; ++i) frame.View()->OnPrev();
  // The loop above makes one step more than there are frames, so it surely runs into the first
  // frame.
  EXPECT_EQ(frame.View()->Decoder()->CurrentFrameIndex(), 0);
}

// The names become part of the test names, where Google Test accepts no dashes or blanks and no
// duplicates.
INSTANTIATE_TEST_SUITE_P(Kinds, ViewerKinds, ::testing::ValuesIn(KindCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ViewerTest, AviWrittenByFfmpegIsShownFrameByFrame) {
  ZOR_NEEDS_SET_UP(kextest::HaveFfmpeg(), "ffmpeg");
  // Raw UYVY frames without compression, so the reader needs no codec. The 64 x 48 size keeps both
  // sample points below inside the picture.
  ASSERT_TRUE(kextest::Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=5 -frames:v 4 -c:v rawvideo -pix_fmt uyvy422 " +
                              dir_.File("clip.avi")));
  CMainFrame &frame = Frame();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("clip.avi")));
  EXPECT_TRUE(boxes_.shown.empty());
  StepThrough(*this, frame, 4, [this] { return Shown(); });
  // ffmpeg's test picture is colourful: the view is not one flat colour.
  frame.View()->OnPrev();
  const QImage image = Shown();
  // The two points lie near opposite corners, so a view filled with a single colour fails.
  EXPECT_NE(image.pixel(2, 2), image.pixel(60, 40));
}

TEST_F(ViewerTest, DatPictureIsNotBlankAndFollowsTheZoom) {
  PutFile(dir_.File("rec.dat"), MakeDat(1, false, 2, 64, 16));
  CMainFrame &frame = Frame();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("rec.dat")));
  CFrameInfo &first = *frame.View()->Decoder()->CurrentFrame();
  // Checks the source before the view: if the opposite corners were equal, a blank picture could
  // pass the comparisons below.
  EXPECT_NE(DibPixel(first, 0, 0), DibPixel(first, first.width - 1, first.height - 1));
  frame.View()->OnZoomUp();
  // The trailing blanks belong to the pane text and are compared too.
  EXPECT_EQ(frame.PaneText(1).toStdString(), "x2  ");
  EXPECT_EQ(frame.View()->ZoomedWidth(), 2 * first.width);
  EXPECT_TRUE(ShowsFrame(Shown(), first, 2));
  // Two steps down from zoom 2 pass through 1 and end at one half.
  frame.View()->OnZoomDown();
  frame.View()->OnZoomDown();
  EXPECT_EQ(frame.PaneText(1).toStdString(), "x1/2   ");
  EXPECT_TRUE(ShowsFrame(Shown(), first, 0.5));
}

TEST_F(ViewerTest, ZoomRunsBetweenOneEighthAndSixteen) {
  PutFile(dir_.File("rec.dat"), MakeDat(1, false, 1, 16, 4));
  CMainFrame &frame = Frame();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("rec.dat")));
  zorview::CZOROptions &settings = frame.View()->Settings();
  // Counted in doublings, 16 is four steps above 1 and one eighth is seven steps below 16. Eight
  // and twelve calls therefore run into both ends and show that the zoom stops there.
  for (int i = 0; i < 8; ++i) frame.View()->OnZoomUp();
  EXPECT_EQ(settings.Zoom, 16);
  for (int i = 0; i < 12; ++i) frame.View()->OnZoomDown();
  EXPECT_EQ(settings.Zoom, 0.125);
}

TEST_F(ViewerTest, CommandsWithoutARecordingDoNothing) {
  CMainFrame &frame = Frame();
  zorview::CZORViewView &view = *frame.View();
  view.OnRun();
  EXPECT_FALSE(view.IsPlaying());
  view.OnNext();
  view.OnZoomUp();
  // A tick with no recording stands for a timer event that still arrives after there is nothing to
  // play.
  view.OnTimerTick();
  // OnZoomUp was called above, so an unchanged zoom shows that zooming needs a recording.
  EXPECT_EQ(view.Settings().Zoom, 1);
  EXPECT_TRUE(frame.RunButtonShowsRun());
  EXPECT_FALSE(frame.Action(zorview::ID_STOP)->isEnabled());
}

TEST_F(ViewerTest, ResizeStepsGoToTheNextSizeAndTheWindowFollowsOnlyWithDisplayOn) {
  // Three files make six frames: indexes 0 and 1 are 80 x 60, 2 to 4 are 120 x 40, and 5 is 80 x
  // 60 again. The indexes expected below follow from this.
  PutFile(dir_.File("a.frm"), MakeFrm(2, 80, 60));
  PutFile(dir_.File("b.frm"), MakeFrm(3, 120, 40));
  PutFile(dir_.File("c.frm"), MakeFrm(1, 80, 60));
  // This list uses plain line feeds while the one in KindCases uses carriage returns too, so both
  // forms are read.
  const std::string list = "a.frm\nb.frm\nc.frm\n";
  PutFile(dir_.File("run.frmt"), Bytes(list.begin(), list.end()));
  CMainFrame &frame = Frame();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("run.frmt")));
  zorview::CZORViewView &view = *frame.View();
  const auto index = [&] { return view.Decoder()->CurrentFrameIndex(); };
  const auto clientSize = [&] {
    // The window's new size reaches the viewport through events, so they run before the size is
    // read.
    QApplication::processEvents();
    return view.viewport()->size();
  };
  // The window fits the picture, but never gets narrower than its tool bar and status panes: their
  // own size hints, whatever minimum the window was given.
  const auto fitted = [&](int width, int height) {
    // The difference between window and viewport turns a picture width into a window width and
    // back. Height is passed through, since only the width has a lower bound.
    const int border = frame.width() - view.viewport()->width();
    const QToolBar *toolBar = frame.findChild<QToolBar *>();
    const int least = std::max(toolBar != nullptr ? toolBar->sizeHint().width() : 0,
                               frame.statusBar()->minimumSizeHint().width());
    // Guards the test itself: if the tool bar became narrower than these pictures, the lower bound
    // would no longer be exercised. As it is, the expected width is least - border for both sizes.
    EXPECT_GT(least, 120 + border);  // these pictures are narrower than the window can be
    EXPECT_GE(frame.minimumWidth(), least);
    return QSize(std::max(width + border, least) - border, height);
  };
  EXPECT_EQ(clientSize(), fitted(80, 60));
  // From index 0 the next frame of another size is 2, the first of the 120 x 40 ones, so index 1
  // is skipped.
  view.OnResizeNext();
  EXPECT_EQ(index(), 2);
  EXPECT_EQ(clientSize(), fitted(120, 40));
  view.OnResizeNext();
  EXPECT_EQ(index(), 5);
  view.OnResizeNext();  // at the last frame: nothing
  EXPECT_EQ(index(), 5);
  view.OnResizePrev();
  // Backwards the step stops at the nearest frame of another size, which is the last one of its
  // run: 4 and not 2.
  EXPECT_EQ(index(), 4);
  view.OnResizePrev();
  EXPECT_EQ(index(), 1);
  view.OnResizePrev();  // none differs before: the first frame
  EXPECT_EQ(index(), 0);

  // Display off, also when a plug-in turns it off: stepping through sizes never resizes the window.
  frame.HandleMessage(WM_PLG_DISPLAY, 0, 0);
  EXPECT_FALSE(view.Settings().Display);
  // Taken after the display was turned off and at frame 0. The two steps below go to 2 and then 5,
  // changing the picture size each time.
  const QSize outer = frame.size();
  view.OnResizeNext();
  view.OnResizeNext();
  QApplication::processEvents();
  EXPECT_EQ(frame.size(), outer);
  frame.HandleMessage(WM_PLG_DISPLAY, 1, 0);
  EXPECT_TRUE(view.Settings().Display);
}

// ---- failures -----------------------------------------------------------------------------------

TEST_F(ViewerTest, CorruptFileShowsTheReportAndLeavesTheWindowWorking) {
  PutFile(dir_.File("good.dat"), MakeDat(1, false, 2, 16, 4));
  Bytes corrupt = MakeDat(1, false, 2, 16, 4);
  corrupt[19] = 7;  // data_width no decoder knows
  PutFile(dir_.File("corrupt.dat"), corrupt);
  CMainFrame &frame = Frame();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("good.dat")));
  frame.OpenRecordingFile(dir_.File("corrupt.dat"));
  // The order matters: the decoder's own report comes first, then the viewer's general message.
  EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"Dat File is 16 or 32 or 64bit", zorview::kTextDatNotRead}));
  // A file that was read but could not be decoded has already taken the old recording's place,
  // unlike a file that cannot be read at all.
  EXPECT_EQ(frame.View()->Decoder(), nullptr);  // the previous recording is closed
  EXPECT_EQ(frame.PaneText(0).toStdString(), zorview::kTextNotEffective);
  const QImage gray = Shown();  // the window still has the small picture's size: every pixel is gray
  ASSERT_FALSE(gray.isNull());
  for (int y = 0; y < gray.height(); ++y)
    for (int x = 0; x < gray.width(); ++x) ASSERT_EQ(gray.pixel(x, y), qRgb(0x80, 0x80, 0x80)) << x << "," << y;
  // The window still works: the next file opens and shows.
  boxes_.shown.clear();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("good.dat")));
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(ShowsFrame(Shown(), *frame.View()->Decoder()->CurrentFrame(), 1));
}

// Files the decoder finds no frame in: an AVI of a format the reader does not take, frame files
// whose records have no width, height or data bytes, a list naming a long file of zeros. Each takes
// the failed analysis's way, after a good AVI was shown: the reader's own message where it has one,
// "It is not an effective file." and "The DAT file is not read yet.", and no pane, picture or
// recording left of the one shown before.
TEST_F(ViewerTest, FilesThatHoldNoFrameAreRefusedAndNothingOfTheRecordingBeforeStays) {
  // UYVY takes two bytes a pixel, so 6144 bytes make one full frame. The I420 frame below takes
  // one and a half, 4608 bytes.
  const Bytes picture = decoder_test::Counting(64 * 48 * 2, 3, 5);
  PutFile(dir_.File("good.avi"), decoder_test::MakeAvi(64, 48, "UYVY", {picture, picture}));
  PutFile(dir_.File("i420.avi"), decoder_test::MakeAvi(64, 48, "I420", {Bytes(64 * 48 * 3 / 2, 0x80)}));
  // Writes three records whose width, height and data length are chosen independently, so a header
  // can contradict the data behind it.
  const auto frm = [](std::uint32_t width, std::uint32_t height, std::size_t bytes) {
    Bytes file;
    for (int k = 0; k < 3; ++k) decoder_test::AppendFrmRecord(file, width, height, Bytes(bytes, 0x80));
    return file;
  };
  // The data has the length of a full 64 x 48 frame, so the zero width is the only thing wrong
  // with the record.
  PutFile(dir_.File("width0.frm"), frm(0, 48, 64 * 48 * 2));
  PutFile(dir_.File("height0.frm"), frm(64, 0, 64 * 48 * 2));
  PutFile(dir_.File("data0.frm"), frm(64, 48, 0));
  const std::string zeros = dir_.File("zeros0001.frm");
  PutFile(zeros, {});
  // Extending the empty file gives a gigabyte of zeros without writing it to disk.
  ASSERT_EQ(::truncate(zeros.c_str(), off_t{1} << 30), 0);  // 1 GiB, sparse
  const std::string list = "zeros0001.frm\r\n";
  PutFile(dir_.File("zeros.frmt"), Bytes(list.begin(), list.end()));
  const struct {
    const char *file;
    std::vector<std::string> boxes;
  } cases[] = {
      {"i420.avi", {"format [I420] is not supported!", zorview::kTextDatNotRead}},
      {"width0.frm", {zorview::kTextDatNotRead}},
      {"height0.frm", {zorview::kTextDatNotRead}},
      {"data0.frm", {zorview::kTextDatNotRead}},
      {"zeros.frmt", {zorview::kTextDatNotRead}},
  };
  CMainFrame &frame = Frame();
  for (const auto &c : cases) {
    // Names the file in each failure message, which would otherwise look the same for all rows.
    SCOPED_TRACE(c.file);
    boxes_.shown.clear();
    // Every round starts from a recording that is shown, so that there is a picture, a zoom text
    // and a size text to be left behind.
    ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("good.avi")));
    ASSERT_TRUE(boxes_.shown.empty());
    ASSERT_EQ(frame.PaneText(2).toStdString(), zorview::SizePaneText(64, 48));
    frame.OpenRecordingFile(dir_.File(c.file));
    EXPECT_EQ(boxes_.shown, c.boxes);
    EXPECT_EQ(frame.View()->Decoder(), nullptr);
    EXPECT_EQ(frame.PaneText(0).toStdString(), zorview::kTextNotEffective);
    // Zoom and size panes have to be empty, because 64 x 48 was asserted in the size pane just
    // before the bad file was opened.
    EXPECT_EQ(frame.PaneText(1).toStdString(), "");
    EXPECT_EQ(frame.PaneText(2).toStdString(), "");
    const QImage shown = Shown();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixel(0, 0), qRgb(0x80, 0x80, 0x80)) << "the picture area is empty";
    EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() - 1), qRgb(0x80, 0x80, 0x80));
  }
}

TEST_F(ViewerTest, UnreadableAndOversizedFilesKeepWhatIsShown) {
  PutFile(dir_.File("good.frm"), MakeFrm(2, 8, 4));
  CMainFrame &frame = Frame();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("good.frm")));
  // Kept only to compare the address: the same decoder object must still be in place, not an equal
  // one built anew.
  const CRecordingDataAnalyze *shown = frame.View()->Decoder();

  const std::string big = dir_.File("big.dat");
  PutFile(big, {});
  // One byte above the limit is the smallest file that must be refused.
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(CMainFrame::kMaxFileBytes + 1)), 0);  // sparse
  const struct {
    std::string path;
    const char *message;
  } cases[] = {
      {dir_.File("missing.dat"), zorview::kTextDatNotRead},
      {dir_.Path(), zorview::kTextDatNotRead},  // a folder
      {big, zorview::kTextFileTooLarge},
  };
  for (const auto &c : cases) {
    boxes_.shown.clear();
    // All three cases fail before the recording is replaced, so the call returns false and gives
    // one message.
    EXPECT_FALSE(frame.OpenRecordingFile(c.path)) << c.path;
    EXPECT_EQ(boxes_.shown, std::vector<std::string>{c.message}) << c.path;
    EXPECT_EQ(frame.View()->Decoder(), shown) << c.path;
    // The path has to stay with the picture, or the window would name a file it does not show.
    EXPECT_EQ(frame.RecordingPath(), dir_.File("good.frm"));
  }
}

TEST_F(ViewerTest, KindComesFromTheFileNameNotFromAFolder) {
  std::filesystem::create_directory(dir_.File("x.frm"));
  // The folder ends in .frm but the file does not. Looking for the extension anywhere in the path
  // would take this recording for a frame file, and the two frames would not be found.
  PutFile(dir_.File("x.frm/rec.bin"), MakeDat(2, false, 2, 8, 3));
  CMainFrame &frame = Frame();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("x.frm/rec.bin")));
  EXPECT_EQ(frame.RecordingKindHeld(), REC_KIND_DAT);
  ASSERT_NE(frame.View()->Decoder(), nullptr);
  EXPECT_EQ(frame.View()->Decoder()->FrameCount(), 2);
}

// ---- the hand-over from ZORMon ------------------------------------------------------------------

class HandOver : public ViewerTest {
protected:
  // Puts a recording into the stand-in of "SharedMonr" as ZORMon's delivery does.
  void Deliver(const Bytes &recording, std::size_t mappingBytes = 0) {
    // Closed first, so that a test can deliver a second recording of another size under the same
    // name.
    monr_.Close();
    // Zero bytes asks for a mapping of the recording's own size; a test passes more when it needs
    // room behind the data.
    ASSERT_EQ(monr_.Create(Ports().monitorRecordingMappingName, mappingBytes ? mappingBytes : recording.size()),
              plat::kErrorSuccess);
    // The smaller of both sizes is copied, so a mapping shorter than the recording is not overrun.
    std::memcpy(monr_.Data(), recording.data(), std::min(recording.size(), monr_.Size()));
  }
  // Held by the fixture, since the viewer opens the mapping by name later and it must still exist
  // then.
  plat::NamedMapping monr_;
};

TEST_F(HandOver, PostedRecordingIsCopiedDecodedAndShown) {
  const Bytes recording = MakeDat(1, false, 3, 32, 6);
  Deliver(recording);
  CMainFrame &frame = Frame();
  // The message carries the byte count first and the picture type second. It is only queued here,
  // so the decoder appears once events run, which Until waits for.
  ASSERT_TRUE(plat::PostMessage(frame.Handle(), WM_VIEW_RECORDING, recording.size(), PT_YUY2));
  ASSERT_TRUE(Until([&] { return frame.View()->Decoder() != nullptr; }));
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(frame.RecordingBytes(), recording.size());
  EXPECT_EQ(frame.View()->Settings().PictureType, PT_YUY2);
  EXPECT_EQ(frame.RecordingKindHeld(), REC_KIND_DAT);
  plat::NamedMapping viewOnly;
  ASSERT_EQ(viewOnly.Open(Ports().viewOnlyMappingName, plat::NamedMapping::Access::ReadOnly), plat::kErrorSuccess);
  // The viewer puts its copy into a second mapping that others open for reading. The comparison
  // covers the recording's bytes only, as a mapping may be larger.
  EXPECT_EQ(0, std::memcmp(viewOnly.Data(), recording.data(), recording.size()));
  StepThrough(*this, frame, 3, [this] { return Shown(); });
}

TEST_F(HandOver, PictureTypesOutsideTheDialogsLeaveTheSettingAndStillShow) {
  const Bytes recording = MakeDat(1, false, 2, 16, 4);
  Deliver(recording);
  CMainFrame &frame = Frame();
  // Set before the loop, so that a message that overwrote the setting or put it back to a default
  // would show.
  frame.View()->Settings().PictureType = PT_VYUY;
  // The option dialog offers the types 0 to 9, 13 and 14, so these values fall into its gaps or
  // lie outside its range.
  for (LPARAM type : {10, 11, 12, 15, -1}) {
    frame.HandleMessage(WM_VIEW_RECORDING, recording.size(), type);
    EXPECT_EQ(frame.View()->Settings().PictureType, PT_VYUY) << type;
    EXPECT_NE(frame.View()->Decoder(), nullptr) << type;
  }
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(HandOver, MoreThanTheSenderHoldsOrMissingMappingIsRefused) {
  const Bytes recording = MakeDat(1, false, 2, 16, 4);
  CMainFrame &frame = Frame();
  frame.HandleMessage(WM_VIEW_RECORDING, recording.size(), 0);  // no "SharedMonr" at all
  Deliver(recording, 4096);
  // Read back instead of assuming 4096, because a mapping's size may be rounded up.
  const std::size_t mapped = monr_.Size();
  // One byte past the end is the smallest request that must be refused.
  frame.HandleMessage(WM_VIEW_RECORDING, mapped + 1, 0);  // past the sender's mapping
  frame.HandleMessage(WM_VIEW_RECORDING, CMainFrame::kMaxRecordingBytes + 1, 0);
  EXPECT_EQ(boxes_.shown, std::vector<std::string>(3, zorview::kTextHandOverFailed));
  EXPECT_EQ(frame.View()->Decoder(), nullptr);
  EXPECT_EQ(frame.RecordingBytes(), 0u);
  // The same window and the same mapping accept the right size, so the refusals left nothing
  // behind that blocks a later hand-over.
  frame.HandleMessage(WM_VIEW_RECORDING, recording.size(), 0);
  EXPECT_NE(frame.View()->Decoder(), nullptr);
}

// A message box of a load runs an event loop in which the next hand-over may arrive: it waits for the
// load to end instead of building a decoder inside the one being built.
TEST_F(HandOver, HandOverDuringALoadsMessageWaitsForTheLoad) {
  class Reentering final : public CMessageBoxPort {
  public:
    void ShowExclamation(const std::string &text) override {
      shown.push_back(text);
      // The callback is taken out before it is called, so it runs once. The corrupt file gives
      // more than one message, and without this each would send another hand-over.
      if (onShow) std::exchange(onShow, nullptr)();
    }
    std::vector<std::string> shown;
    std::function<void()> onShow;
  } boxes;
  const Bytes good = MakeDat(1, false, 2, 16, 4);
  Deliver(good);
  Bytes corrupt = good;
  corrupt[19] = 9;
  PutFile(dir_.File("corrupt.dat"), corrupt);
  zorview::ViewerPorts ports = Ports();
  ports.boxes = &boxes;
  // Built by hand, as the shared Frame() would use the fixture's message boxes. The port is
  // declared before the frame and so outlives it.
  CMainFrame frame(ports);
  boxes.onShow = [&] { frame.HandleMessage(WM_VIEW_RECORDING, good.size(), 0); };
  frame.OpenRecordingFile(dir_.File("corrupt.dat"));
  // The hand-over arrived during the load and has not been carried out yet, so there is still no
  // decoder right after the call returns.
  EXPECT_EQ(frame.View()->Decoder(), nullptr);
  ASSERT_TRUE(Until([&] { return frame.View()->Decoder() != nullptr; }));
  // Two frames come from the mapping; the corrupt file gave no decoder at all, so this one can
  // only be the postponed recording.
  EXPECT_EQ(frame.View()->Decoder()->FrameCount(), 2);
}

// ---- playback -----------------------------------------------------------------------------------

TEST_F(ViewerTest, PlaybackShowsEveryFrameThenTheFirstAndStops) {
  PutFile(dir_.File("run.frm"), MakeFrm(4, 8, 4));
  CMainFrame &frame = Frame();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("run.frm")));
  zorview::CZORViewView &view = *frame.View();
  view.OnRun();
  EXPECT_TRUE(view.IsPlaying());
  EXPECT_FALSE(frame.RunButtonShowsRun());
  EXPECT_TRUE(frame.Action(zorview::ID_STOP)->isEnabled());
  std::vector<int> shown;
  for (int tick = 0; tick < 4; ++tick) {
    // Ticks are made by hand and no events run in between, so the real timer cannot add one. With
    // four frames the fourth tick returns to index 0 and ends the playback.
    view.OnTimerTick();
    shown.push_back(view.Decoder()->CurrentFrameIndex());
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_FALSE(view.IsPlaying());
  EXPECT_TRUE(frame.RunButtonShowsRun());
  EXPECT_FALSE(frame.Action(zorview::ID_STOP)->isEnabled());
}

TEST_F(ViewerTest, PlaybackTimerAdvancesOnItsOwnEveryTenthOfASecond) {
  // Forty frames are far more than the three ticks waited for, so playback does not wrap around to
  // the first frame before the check.
  PutFile(dir_.File("run.frm"), MakeFrm(40, 8, 4));
  CMainFrame &frame = Frame();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("run.frm")));
  EXPECT_EQ(zorview::CZORViewView::kPlaybackPeriodMs, 100);
  frame.View()->OnRun();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(Until([&] { return frame.View()->Decoder()->CurrentFrameIndex() >= 3; }));
  // Three ticks of 100 ms cannot come much sooner than 300 ms (no upper bound: the machine may be
  // busy); the timer's own rounding is a millisecond at most.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(295));
  frame.View()->OnStop();
}

// ---- scrolling ----------------------------------------------------------------------------------

TEST(ViewerScroll, StepsOfOneAndPagesOfFiveStopAtTheEnds) {
  using A = QAbstractSlider::SliderAction;
  // The limit is the highest position. From 17 a page of five would give 22 and stops at 20; from
  // 3 it would give -2 and stops at 0. Only SliderMove uses the track position, and an unknown
  // action keeps the old one.
  const struct {
    int position, limit, action, track, want;
  } cases[] = {
      {10, 20, A::SliderSingleStepAdd, 0, 11}, {10, 20, A::SliderSingleStepSub, 0, 9},
      {0, 20, A::SliderSingleStepSub, 0, 0},   {20, 20, A::SliderSingleStepAdd, 0, 20},
      {10, 20, A::SliderPageStepAdd, 0, 15},   {17, 20, A::SliderPageStepAdd, 0, 20},
      {3, 20, A::SliderPageStepSub, 0, 0},     {10, 20, A::SliderToMinimum, 0, 0},
      {10, 20, A::SliderToMaximum, 0, 20},     {10, 20, A::SliderMove, 13, 13},
      {10, 20, A::SliderNoAction, 0, 10},
  };
  for (const auto &c : cases)
    EXPECT_EQ(zorview::ScrollPosition(c.position, c.limit, c.action, c.track), c.want)
        << c.position << " action " << c.action;
}

TEST_F(ViewerTest, ScrolledPictureIsDrawnFromTheScrollPosition) {
  PutFile(dir_.File("big.frm"), MakeFrm(1, 400, 300));
  CMainFrame &frame = Frame();
  frame.View()->Settings().Display = false;  // the window keeps its size: the picture scrolls
  frame.resize(300, 240);
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("big.frm")));
  frame.View()->OnZoomUp();
  QScrollBar *h = frame.View()->horizontalScrollBar(), *v = frame.View()->verticalScrollBar();
  // The scroll bar would cut a larger value down to its maximum, so this must hold for
  // setValue(101) to take effect.
  ASSERT_GT(h->maximum(), 100);
  h->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(h->value(), 5);
  // At zoom 2 both offsets are odd, so drawing starts in the middle of an enlarged pixel: 101 is
  // the second half of picture column 50.
  h->setValue(101);
  v->setValue(33);
  EXPECT_TRUE(ShowsFrame(Shown(), *frame.View()->Decoder()->CurrentFrame(), 2, 101, 33));
}

// A picture larger than the screen: the window still fits it, title bar and all, and scrolls.
TEST_F(ViewerTest, TheWindowFitsTheScreenWhateverThePicture) {
  PutFile(dir_.File("huge.frm"), MakeFrm(1, 1920, 1080));
  PutFile(dir_.File("tiny.frm"), MakeFrm(1, 16, 8));
  CMainFrame &frame = Frame();
  // The small picture comes second, so the window also has to come back from the size the large
  // one gave it.
  for (const char *file : {"huge.frm", "tiny.frm"}) {
    ASSERT_TRUE(frame.OpenRecordingFile(dir_.File(file)));
    QApplication::processEvents();
    EXPECT_EQ(layout_check::ScreenFaults(&frame), std::vector<std::string>{}) << file;
  }
}

// The window follows the picture both ways: maximised for one larger than the screen (the picture
// scrolls inside it), and sized to the picture again, without strips or scroll bars, when it comes
// back for one that fits.
TEST_F(ViewerTest, AMaximisedWindowIsSizedToThePictureAgainWhenItFits) {
  PutFile(dir_.File("small.frm"), MakeFrm(1, 640, 480));
  PutFile(dir_.File("large.frm"), MakeFrm(1, 1920, 1080));
  CMainFrame &frame = Frame();
  zorview::CZORViewView &view = *frame.View();
  const auto check = [&](const char *step, int width, int height, bool maximised) {
    // The change between normal and maximised arrives through events, so a short wait comes before
    // the state is read.
    QTest::qWait(20);
    EXPECT_EQ(frame.isMaximized(), maximised) << step;
    EXPECT_EQ(layout_check::PictureFitFaults(view, QSize(width, height)), std::vector<std::string>{}) << step;
  };
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("small.frm")));
  check("640x480", 640, 480, false);
  view.OnZoomUp();
  // Doubling 640 x 480 gives 1280 x 960, which the test screen cannot hold, so zooming alone
  // maximises the window.
  check("zoomed up", 1280, 960, true);
  view.OnZoomDown();
  check("zoomed down", 640, 480, false);
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("large.frm")));
  check("1920x1080", 1920, 1080, true);
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("small.frm")));
  check("640x480 again", 640, 480, false);
  // A file that holds no picture leaves no scroll bars of the picture shown before it.
  PutFile(dir_.File("empty.frm"), MakeFrm(1, 0, 0));
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("large.frm")));
  frame.OpenRecordingFile(dir_.File("empty.frm"));
  ASSERT_EQ(view.Decoder(), nullptr);
  QTest::qWait(20);
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("small.frm")));
  check("640x480 after no picture", 640, 480, false);
}

// ---- settings, options and placement ------------------------------------------------------------

TEST_F(ViewerTest, OptionOkAsksToAnalyzeAgainAndTellsThePluginsTheDisplayFlag) {
  PutFile(dir_.File("rec.dat"), MakeDat(1, false, 2, 16, 4));
  CMainFrame &frame = Frame();
  // Stands for the user's input: it changes the settings in place of a shown option dialog.
  dialogs_.optionEdit = [](zorview::CZOROptions &s) { s.PictureType = PT_RAW8; };
  frame.OnOption();
  EXPECT_TRUE(dialogs_.asked.empty());  // nothing read yet: nothing to analyse again
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("rec.dat")));
  const CRecordingDataAnalyze *before = frame.View()->Decoder();
  dialogs_.okCancelAnswer = false;
  frame.OnOption();
  EXPECT_EQ(dialogs_.asked, std::vector<std::string>{zorview::kTextAnalyzeAgain});
  // The refused question leaves the very same decoder, although the changed picture type was
  // accepted with OK.
  EXPECT_EQ(frame.View()->Decoder(), before);
  dialogs_.okCancelAnswer = true;
  // Another type than before, so that the options of the new decoder tell it apart from the old
  // one.
  dialogs_.optionEdit = [](zorview::CZOROptions &s) { s.PictureType = PT_UYVY; };
  frame.OnOption();
  ASSERT_NE(frame.View()->Decoder(), nullptr);
  EXPECT_EQ(frame.View()->Decoder()->Options().PictureType, PT_UYVY);
}

TEST_F(ViewerTest, SettingsAreSavedWithTheViewAndReadBackChecked) {
  {
    CMainFrame &frame = Frame();
    frame.View()->Settings().Zoom = 3;
    // The dialog does not offer 11, yet saving writes the number as it stands.
    frame.View()->Settings().PictureType = 11;
    frame.View()->Settings().Display = false;
    // Closing the frame writes the settings, so it has to happen before the ini file is read.
    CloseFrame();
  }
  const std::string ini = dir_.File("ZORView.ini");
  char zoom[32] = {};
  plat::GetPrivateProfileString("ZORView", "Zoom", "", zoom, sizeof zoom, ini.c_str());
  // A whole number is written with its decimal point and no digit after it.
  EXPECT_STREQ(zoom, "3.");
  EXPECT_EQ(plat::GetPrivateProfileInt("ZORView", "PictureType", -1, ini.c_str()), 11);
  {
    zorview::CZOROptions settings(ini);
    EXPECT_EQ(settings.Zoom, 3);
    EXPECT_FALSE(settings.Display);
    // The raw width was not touched above, so this is the default coming back from the file
    // unchanged.
    EXPECT_EQ(settings.rawWidth, 1920);
  }
  // Text, zero, a value above the zoom range and a negative one: each gives zoom 1 instead of
  // being moved to the nearest limit, so 1000 does not become 16.
  for (const char *bad : {"abc", "0", "1000", "-2"}) {
    plat::WritePrivateProfileString("ZORView", "Zoom", bad, ini.c_str());
    zorview::CZOROptions settings(ini);
    EXPECT_EQ(settings.Zoom, 1) << bad;
  }
}

TEST(ViewerPlacement, SavedRectangleIsMovedIntoTheWorkArea) {
  const QRect area(0, 0, 1920, 1040);
  // Only the position changes: 1920 - 400 gives 1520 and 1040 - 300 gives 740.
  EXPECT_EQ(zorview::FitIntoWorkArea(QRect(1800, 900, 400, 300), area), QRect(1520, 740, 400, 300));
  // Wider than the area, so it cannot fit. The left edge goes to 0 and the width is kept, which
  // leaves the title bar's start in view.
  EXPECT_EQ(zorview::FitIntoWorkArea(QRect(100, 100, 2500, 300), area), QRect(0, 100, 2500, 300));
  EXPECT_EQ(zorview::FitIntoWorkArea(QRect(-50, -20, 400, 300), area), QRect(0, 0, 400, 300));
  EXPECT_EQ(zorview::FitIntoWorkArea(QRect(10, 20, 400, 300), area), QRect(10, 20, 400, 300));
}

TEST_F(ViewerTest, PlacementIsKeptAcrossStartsAndNonsenseIsIgnored) {
  {
    CMainFrame &frame = Frame();
    // With the display on, the window would follow the picture's size instead of keeping the one
    // set here.
    frame.View()->Settings().Display = false;
    frame.setGeometry(40, 50, 500, 400);
    QApplication::processEvents();
    CloseFrame();
  }
  const std::string ini = dir_.File("ZORView.ini");
  EXPECT_EQ(plat::GetPrivateProfileInt("Window", "WindowWidth", 0, ini.c_str()), 500);
  EXPECT_EQ(plat::GetPrivateProfileInt("Window", "WindowHeight", 0, ini.c_str()), 400);
  // Frame() builds a new window after CloseFrame(), so this size comes from the ini file.
  EXPECT_EQ(Frame().size(), QSize(500, 400));
  CloseFrame();
  plat::WritePrivateProfileString("Window", "WindowWidth", "-5", ini.c_str());
  // The saved height of 400 is still valid, but one bad number gives up the whole size and not
  // just the width.
  EXPECT_EQ(Frame().size(), QSize(640, 480));  // the default size
}

TEST_F(ViewerTest, RecentFilesKeepTheLastFourOpened) {
  CMainFrame &frame = Frame();
  // Six names go into a list of four, which leaves r5, r4, r3, r2. Opening r3 again moves it to
  // the front without pushing r2 out.
  for (int i = 0; i < 6; ++i) {
    const std::string name = dir_.File("r" + std::to_string(i) + ".frm");
    PutFile(name, MakeFrm(1, 4, 2));
    frame.OpenRecordingFile(name);
  }
  frame.OpenRecordingFile(dir_.File("r3.frm"));
  // A second list read from the file, so the check covers what was written and not what the frame
  // holds in memory.
  const zorview::CRecentFileList recent(dir_.File("recent.ini"));
  EXPECT_EQ(recent.Files(), (std::vector<std::string>{dir_.File("r3.frm"), dir_.File("r5.frm"),
                                                      dir_.File("r4.frm"), dir_.File("r2.frm")}));
}

TEST_F(ViewerTest, SecondStartRaisesTheMinimisedWindow) {
  CMainFrame &frame = Frame();
  frame.showMinimized();
  QApplication::processEvents();
  // Sent straight to the window, as a second start would do it. The window has to leave the
  // minimised state by itself.
  frame.HandleMessage(zorview::WM_ZORVIEW_ACTIVATE, 0, 0);
  EXPECT_FALSE(frame.isMinimized());
}

TEST_F(ViewerTest, MenusCarryTheTextsAndThePluginPopupSaysWhenThereIsNone) {
  CMainFrame &frame = Frame();
  const std::pair<int, const char *> items[] = {
      {zorview::ID_FILE_OPEN, "Open"},       {zorview::ID_ALL_FRAME_BMP_SAVE, "All Frame Bmp Save"},
      {zorview::ID_RUN, "Run"},              {zorview::ID_RESIZE_PREV, "Resize Prev"},
      {zorview::ID_JUMP_TO, "Jump to"},      {zorview::ID_DAT_INFORMATION, "DAT Infomation"},
      {zorview::ID_COLOR_BAR, "Color Bar"},  {zorview::ID_APP_ABOUT, "About ZORview"},
      {zorview::ID_PLUGIN_NOT_FOUND, "Plugin not found"},
  };
  for (const auto &[command, text] : items) {
    QAction *action = frame.Action(command);
    ASSERT_NE(action, nullptr) << text;
    EXPECT_EQ(action->text().toStdString(), text);
  }
  // This entry only informs, so it is there but cannot be chosen.
  EXPECT_FALSE(frame.Action(zorview::ID_PLUGIN_NOT_FOUND)->isEnabled());
  EXPECT_EQ(frame.Action(zorview::ID_FILE_OPEN)->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(frame.windowTitle().toStdString(), "ZORView");
}

}  // namespace
}  // namespace viewer_test
