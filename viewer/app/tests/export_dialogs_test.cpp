// ZORView's bitmap export and its dialogs offscreen: the files of All Frame Bmp Save, View Frame
// Bitmap Save and the plug-ins' snapshot (read back by our reader, ImageMagick and Pillow), failures
// that leave no partial file, and the Jump, DAT information and Color Bar dialogs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAction>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>

#include "file_size_limit.h"
#include "formats/bitmap_file.h"
#include "formats/file_io.h"
#include "layout_check.h"
#include "platform/module.h"
#include "needs_set_up.h"
#include "plugin/plugin_api.h"
#include "recording_fixtures.h"
#include "viewer_fixture.h"
#include "viewer_texts.h"

namespace viewer_test {
namespace {

namespace fs = std::filesystem;
using zorview::CMainFrame;

// Runs the export commands and the modeless dialogs of a real main frame against recordings
// written into a scratch folder. The fixture answers folder and file questions from queues and
// records message boxes, so a test queues its answers first, runs the command, then looks at the
// files and at the boxes shown. Exported files are compared pixel by pixel with the frame they
// came from, and file names are predictable because the clock is fixed. The dialog tests type,
// move sliders or move the mouse, and compare what the dialog shows with the decoder's current
// frame.
constexpr const char *kStamp = "20261217233045";  // the fixture's clock

std::vector<std::string> FilesIn(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every pixel of a bitmap file equals the frame's bitmap.
::testing::AssertionResult SameAsFrame(const std::string &path, CFrameInfo &frame) {
  Bytes file;
  // A file that cannot be read leaves the buffer empty, so the decoder gets no bytes and there is
  // no separate report for the read.
  if (auto read = formats::ReadWholeFile(path, 1 << 28); read.ok()) file = *read;
  const auto bitmap = formats::DecodeBitmap(file);
  if (!bitmap.ok()) return ::testing::AssertionFailure() << path << ": " << bitmap.status().message();
  if (bitmap->width != static_cast<std::uint32_t>(frame.width) ||
      bitmap->height != static_cast<std::uint32_t>(frame.height))
    return ::testing::AssertionFailure() << path << ": " << bitmap->width << "x" << bitmap->height;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const auto p = bitmap->PixelAt(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      // The bitmap reader gives blue, green, red, while qRgb takes red first, hence the reversed
      // indexes.
      if (qRgb(p[2], p[1], p[0]) != DibPixel(frame, x, y))
        return ::testing::AssertionFailure() << path << ": pixel " << x << "," << y;
    }
  return ::testing::AssertionSuccess();
}

std::string Shell(const std::string &command) {
  // Only standard output is collected and the exit status is dropped, so callers judge a command
  // by its text. A command that needs its error output adds 2>&1 itself; a failed start gives an
  // empty string.
  std::string out;
  if (FILE *p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    ::pclose(p);
  }
  return out;
}

class ViewerExport : public ViewerTest {
protected:
  CMainFrame &OpenFrames(int frames, int width = 16, int height = 8) {
    PutFile(dir_.File("run.frm"), MakeFrm(frames, width, height));
    CMainFrame &frame = Frame();
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. The
    // frame is therefore returned even when opening failed.
    EXPECT_TRUE(frame.OpenRecordingFile(dir_.File("run.frm")));
    return frame;
  }
  std::string Out() {
    const std::string out = dir_.File("out");
    // An existing folder is no error here, so Out() can be called more than once in a test.
    fs::create_directories(out);
    return out;
  }
};

TEST_F(ViewerExport, AllFramesGiveOneFileEachNamedByTimeSizeAndNumber) {
  CMainFrame &frame = OpenFrames(64);
  const std::string out = Out();
  dialogs_.folders.push_back(out + "/");  // a folder that ends in a separator gets no second one
  EXPECT_EQ(frame.OnAllFrameBmpSave(), 64);
  EXPECT_TRUE(boxes_.shown.empty());
  // Numbers start at 1 and are not padded, so a sorted listing puts 10 before 2. Comparing sets
  // keeps that order out of the check.
  std::set<std::string> want;
  for (int n = 1; n <= 64; ++n) want.insert(std::string(kStamp) + "-16x8-" + std::to_string(n) + ".bmp");
  const std::vector<std::string> got = FilesIn(out);
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), want);
  const auto &frames = frame.View()->Decoder()->Frames();
  for (int n : {1, 2, 33, 64}) {
    // A copy, since SameAsFrame takes a reference it may write through and the list is const here.
    // File number 64 belongs to index 63.
    CFrameInfo f = frames[static_cast<std::size_t>(n - 1)];
    EXPECT_TRUE(SameAsFrame(out + "/" + kStamp + "-16x8-" + std::to_string(n) + ".bmp", f)) << n;
  }
}

// A frame list is read frame by frame, not held whole: every frame is still exported with its own
// picture, the one the same frames show when they are opened from memory.
TEST_F(ViewerExport, EveryFrameOfAFrameListIsExportedWithItsPicture) {
  PutFile(dir_.File("run.frm"), MakeFrm(24, 16, 8));
  PutFile(dir_.File("run.frmt"), std::vector<std::uint8_t>{'r', 'u', 'n', '.', 'f', 'r', 'm', '\r', '\n'});
  CMainFrame &frame = Frame();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("run.frmt")));
  // A frame list is held as the AVI kind although the file it names is a .frm, which is what makes
  // this test differ from the one before.
  ASSERT_EQ(frame.RecordingKindHeld(), REC_KIND_AVI);
  const std::string out = Out();
  dialogs_.folders.push_back(out);
  ASSERT_EQ(frame.OnAllFrameBmpSave(), 24);
  EXPECT_TRUE(boxes_.shown.empty());
  const auto bytes = formats::ReadWholeFile(dir_.File("run.frm"), 1 << 20);
  ASSERT_TRUE(bytes.ok());
  // The reference decoder reads the same bytes from memory with the viewer's own decoding options,
  // so a difference can only come from the frame-by-frame path.
  CRecordingDataAnalyze memory(bytes->data(), bytes->size(), frame.View()->Settings().DecodingOptions(),
                               REC_KIND_FRM, "");
  ASSERT_EQ(memory.FrameCount(), 24);
  for (int n = 1; n <= 24; ++n) {
    CFrameInfo f = memory.Frames()[static_cast<std::size_t>(n - 1)];
    EXPECT_TRUE(SameAsFrame(out + "/" + kStamp + "-16x8-" + std::to_string(n) + ".bmp", f)) << n;
  }
}

TEST_F(ViewerExport, ExportedBitmapsOpenInImageMagickAndPillow) {
  CMainFrame &frame = OpenFrames(2, 20, 6);
  const std::string out = Out();
  dialogs_.folders.push_back(out);
  ASSERT_EQ(frame.OnAllFrameBmpSave(), 2);
  const std::string file = out + "/" + kStamp + "-20x6-2.bmp";
  // "command -v" prints a path only for a program that exists, so empty output means the tool is
  // absent.
  ZOR_NEEDS_SET_UP(!Shell("command -v identify").empty(), "ImageMagick");
  // The format asks for type, width, height and bits per channel, and has no line end, so none is
  // expected.
  EXPECT_EQ(Shell("identify -format '%m %w %h %z' " + file), "BMP3 20 6 8");
  // A missing module is reported on standard error, which has to be merged into the output to be
  // seen.
  ZOR_NEEDS_SET_UP(Shell("/usr/bin/python3 -c 'import PIL' 2>&1").find("Error") == std::string::npos, "Pillow");
  CFrameInfo second = frame.View()->Decoder()->Frames()[1];
  // The point lies off the centre of the 20 x 6 picture: a file stored upside down would give row
  // 1 instead of 4, a mirrored one column 6 instead of 13.
  const QRgb want = DibPixel(second, 13, 4);
  const std::string pixel = Shell("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + file +
                                "'); print(im.format, im.size, im.mode, im.getpixel((13, 4)))\"");
  EXPECT_EQ(pixel, "BMP (20, 6) RGB (" + std::to_string(qRed(want)) + ", " + std::to_string(qGreen(want)) + ", " +
                       std::to_string(qBlue(want)) + ")\n");
}

TEST_F(ViewerExport, CurrentFrameIsSavedUnderTheChosenName) {
  CMainFrame &frame = OpenFrames(3);
  // Moves off the first frame, so that saving frame 1 instead of the current one would be noticed.
  frame.View()->OnNext();
  // Only one name is queued. The first save uses it up, and the second finds none and counts as
  // cancelled.
  dialogs_.saveNames.push_back(dir_.File("shown.bmp"));
  EXPECT_TRUE(frame.OnViewFrameBitmapSave());
  EXPECT_TRUE(SameAsFrame(dir_.File("shown.bmp"), *frame.View()->Decoder()->CurrentFrame()));
  // Cancelled: nothing; a folder that does not exist: the message and no file.
  EXPECT_FALSE(frame.OnViewFrameBitmapSave());
  dialogs_.saveNames.push_back(dir_.File("missing/shown.bmp"));
  EXPECT_FALSE(frame.OnViewFrameBitmapSave());
  // One message for three later checks: the cancelled save stays silent and only the missing
  // folder is reported.
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{zorview::kTextExportFailed});
}

TEST_F(ViewerExport, WithoutARecordingThereIsNothingToExport) {
  CMainFrame &frame = Frame();
  // The queued folder is there to be left over: if the command asked before it looked for frames,
  // the queue would be empty afterwards.
  dialogs_.folders.push_back(Out());
  EXPECT_EQ(frame.OnAllFrameBmpSave(), 0);
  EXPECT_FALSE(frame.OnViewFrameBitmapSave());
  EXPECT_EQ(boxes_.shown, std::vector<std::string>(2, zorview::kTextNoFrameToExport));
  EXPECT_EQ(dialogs_.folders.size(), 1u);  // nobody was asked for a folder
  EXPECT_FALSE(frame.SaveSnapshot());
}

TEST_F(ViewerExport, FullDiskStopsAtTheFrameThatFailsAndLeavesNoPartialFile) {
  CMainFrame &frame = OpenFrames(3, 64, 32);
  const std::string out = Out();
  dialogs_.folders.push_back(out);
  {
    // The size is 54 header bytes plus 64 x 32 x 3 pixel bytes, so the very first file crosses the
    // limit and the count stays 0. The inner scope ends the limit before the results are checked.
    const FileSizeLimit limit(1000);  // a 64 x 32 bitmap takes 6198 bytes
    EXPECT_EQ(frame.OnAllFrameBmpSave(), 0);
  }
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{zorview::kTextExportFailed});  // once: the export stops
  EXPECT_TRUE(FilesIn(out).empty());  // no partial file, no temporary left behind
}

TEST_F(ViewerExport, ReadOnlyFolderGivesTheMessageAndNoFile) {
  CMainFrame &frame = OpenFrames(2);
  // Permissions do not bind the superuser; sysfs refuses new files to everyone.
  const bool root = ::geteuid() == 0;
  const std::string out = root ? std::string("/sys") : Out();
  // Read and execute still let the folder be listed, but no entry can be created in it.
  if (!root) fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
  dialogs_.folders.push_back(out);
  EXPECT_EQ(frame.OnAllFrameBmpSave(), 0);
  if (!root) fs::permissions(out, fs::perms::owner_all);
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{zorview::kTextExportFailed});
  // The names are searched for the time stamp instead of expecting an empty folder, because /sys
  // has entries of its own.
  for (const std::string &name : FilesIn(out)) EXPECT_EQ(name.find(kStamp), std::string::npos) << name;
}

TEST_F(ViewerExport, SnapshotGoesIntoBmpSnapShotOfTheCurrentFolder) {
  CMainFrame &frame = OpenFrames(2, 12, 4);
  const fs::path previous = fs::current_path();
  // The snapshot folder is relative to the current folder, which belongs to the whole process. It
  // is put back before any check, so that later tests do not run in a scratch folder.
  fs::current_path(dir_.Path());
  frame.HandleMessage(WM_PLG_SNAPSHOT, 0, 0);
  frame.HandleMessage(WM_PLG_SNAPSHOT, 0, 0);  // the same second: the same name, replaced
  fs::current_path(previous);
  // The name carries time and size but no frame number, so two snapshots within one second leave a
  // single file.
  EXPECT_EQ(FilesIn(dir_.File("BmpSnapShot")), std::vector<std::string>{std::string(kStamp) + "-12x4.bmp"});
  EXPECT_TRUE(SameAsFrame(dir_.File("BmpSnapShot/") + kStamp + "-12x4.bmp",
                          *frame.View()->Decoder()->CurrentFrame()));
  EXPECT_TRUE(boxes_.shown.empty());
}

// The viewer's dialogs show each control whole.
TEST_F(ViewerExport, NothingIsCutOffInTheDialogs) {
  CMainFrame &frame = OpenFrames(50);
  // ASSERT inside the lambda leaves only the lambda, so a dialog that fails does not keep the
  // following ones from being checked.
  const auto check = [](QWidget *w, const char *name) {
    ASSERT_NE(w, nullptr) << name;
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << name;
    EXPECT_EQ(layout_check::LayoutFaults(w), std::vector<std::string>{}) << name;
  };
  frame.OnJumpTo();
  check(frame.LastJumpDialog(), "Jump");
  frame.OnDatInformation();
  check(frame.LastDatInfoDialog(), "DAT Infomation");
  frame.Action(zorview::ID_COLOR_BAR)->trigger();
  check(frame.ColorBar(), "Color Bar");
  // The test owns this dialog through the pointer, while the three above are only looked up in the
  // frame.
  const std::unique_ptr<QDialog> about = frame.MakeAboutDialog();
  check(about.get(), "About");
  EXPECT_EQ(about->windowTitle().toStdString(), "ZORViewのﾊﾞｰｼﾞｮﾝ情報");
  // This test program carries ZORView's version, as the program does.
  EXPECT_EQ(about->findChild<QLabel *>("version")->text().toStdString(), "ZORView Version 4.3.0.0");
  // Reads the version out of the built program itself. A new version number has to be entered here
  // and in the label text above.
  EXPECT_EQ(plat::ProductVersionOf(std::string(ZOR_BIN_DIR) + "/ZORView"), "4.3.0.0");
}

TEST_F(ViewerExport, TheFrameGoesWithTheColorBarOpen) {
  CMainFrame &frame = OpenFrames(1, 40, 20);
  frame.Action(zorview::ID_COLOR_BAR)->trigger();
  ASSERT_NE(frame.ColorBar(), nullptr);
  // No expectation follows: the test passes when closing with the dialog still open does not
  // crash.
  CloseFrame();  // the Color Bar goes with the view and reports to nobody
}

// ---- Jump to ------------------------------------------------------------------------------------

TEST_F(ViewerExport, JumpMovesToTheFrameTypedWithinTheRecording) {
  CMainFrame &frame = OpenFrames(50);
  frame.OnJumpTo();
  zorview::CJumpToDialog *jump = frame.LastJumpDialog();
  ASSERT_NE(jump, nullptr);
  EXPECT_EQ(jump->CountText()->text(), "50");
  EXPECT_EQ(jump->FrameEdit()->text(), "1");
  EXPECT_EQ(jump->Slider()->minimum(), 1);
  EXPECT_EQ(jump->Slider()->maximum(), 50);
  // The rows run in order on one dialog, and each relies on the frame the row before left. "0",
  // "a" and empty text keep frame 7, "9999" stops at the last frame, "12x" counts as 12, and "-3"
  // has no leading digit and keeps 12.
  const struct {
    const char *typed;
    int frame;  // 1-based, shown afterwards
  } cases[] = {{"7", 7}, {"0", 7}, {"a", 7}, {"", 7}, {"9999", 50}, {"12x", 12}, {"-3", 12}, {"1", 1}};
  for (const auto &c : cases) {
    // Setting the text from code emits textChanged but not textEdited, so the jump happens without
    // Enter or a key press.
    jump->FrameEdit()->setText(c.typed);
    EXPECT_EQ(frame.View()->Decoder()->CurrentFrameIndex() + 1, c.frame) << c.typed;
    EXPECT_EQ(jump->Slider()->value(), c.frame) << c.typed;
  }
  EXPECT_EQ(frame.PaneText(0).toStdString(), "Frame 1 / 50");
  jump->Slider()->setValue(20);  // the slider moved
  EXPECT_EQ(frame.View()->Decoder()->CurrentFrameIndex(), 19);
  EXPECT_EQ(jump->FrameEdit()->text(), "20");
}

TEST_F(ViewerExport, JumpDialogsGoWithTheRecordingTheyWereOpenedFor) {
  CMainFrame &frame = OpenFrames(5);
  frame.OnJumpTo();
  // QPointer turns null when the dialog is deleted, so it can still be asked after the recording
  // was replaced.
  QPointer<zorview::CJumpToDialog> jump = frame.LastJumpDialog();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("run.frm")));  // a new decoder
  QApplication::processEvents();
  // Deleted or hidden are both accepted. A dialog that survives must have let go of its decoder,
  // since that one belonged to the recording just replaced.
  EXPECT_TRUE(jump == nullptr || !jump->isVisible());
  if (jump != nullptr) {
    EXPECT_EQ(jump->Decoder(), nullptr);
  }
}

// ---- DAT information ----------------------------------------------------------------------------

TEST_F(ViewerExport, DatInformationListsTheHeaderFields) {
  Bytes recording = MakeDat(1, false, 2, 16, 4);
  // The header is the first 60 bytes. It is decoded, changed in a few fields and encoded back in
  // place, so the other fields still describe the data behind it and the file opens.
  DatHeader h = DatHeader::Decode(std::span<const std::uint8_t, 60>(recording.data(), 60));
  h.start_date = {'2', '6', '/', '1', '2', '/', '1', '7'};
  h.version_of_firmware = 0x41;
  h.version_of_hardware = 0x01;
  // The two bytes differ to show the order: HEX lists them as stored, low byte first, as "02 01 ",
  // and VALUE gives 258.
  h.num_of_hardware = 0x0102;
  h.scan_rate = 27000000.0;
  // Its lowest byte is C4 and its highest 00, so a signed byte or a value cut at the zero would
  // change the expected 16777156.
  h.offset = 0x00FFFFC4;
  h.Encode(std::span<std::uint8_t, 60>(recording.data(), 60));
  PutFile(dir_.File("rec.dat"), recording);
  CMainFrame &frame = Frame();
  ASSERT_TRUE(frame.OpenRecordingFile(dir_.File("rec.dat")));
  frame.OnDatInformation();
  zorview::CDatInfoDialog *info = frame.LastDatInfoDialog();
  ASSERT_NE(info, nullptr);
  QTableWidget *list = info->List();
  ASSERT_EQ(list->rowCount(), 17);
  ASSERT_EQ(list->columnCount(), 3);
  EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "HEX");
  const auto row = [&](int r) {
    return std::array<std::string, 3>{list->item(r, 0)->text().toStdString(), list->item(r, 1)->text().toStdString(),
                                      list->item(r, 2)->text().toStdString()};
  };
  // Rows follow the order of the field table, which is why the fixed row numbers below can be
  // used.
  for (std::size_t r = 0; r < kDatHeaderFields.size(); ++r)
    EXPECT_EQ(row(static_cast<int>(r))[0], kDatHeaderFields[r].name);
  EXPECT_EQ(row(0)[2], h.IdText());
  // Integer fields show their numbers in VALUE, their bytes in HEX; text fields their text.
  EXPECT_EQ(row(1), (std::array<std::string, 3>{"version_of_firmware", "41 ", "65"}));
  EXPECT_EQ(row(2), (std::array<std::string, 3>{"version_of_hardware", "01 ", "1"}));
  EXPECT_EQ(row(3), (std::array<std::string, 3>{"num_of_hardware", "02 01 ", "258"}));
  char scan[32];
  // Builds the expected bytes by shifting, lowest first, each with two digits and a trailing blank
  // as the list shows them.
  std::snprintf(scan, sizeof scan, "%02X %02X %02X %02X ", h.num_of_scan & 0xFF, (h.num_of_scan >> 8) & 0xFF,
                (h.num_of_scan >> 16) & 0xFF, h.num_of_scan >> 24);
  EXPECT_EQ(row(5), (std::array<std::string, 3>{"num_of_scan", scan, std::to_string(h.num_of_scan)}));
  EXPECT_EQ(row(6), (std::array<std::string, 3>{"data_width", "01 00 ", "1"}));
  // The rate is a floating-point field, yet it is shown without decimals or exponent.
  EXPECT_EQ(row(9)[2], "27000000");
  EXPECT_EQ(row(11), (std::array<std::string, 3>{"start_date", "32 36 2F 31 32 2F 31 37 ", "26/12/17"}));
  EXPECT_EQ(row(14), (std::array<std::string, 3>{"board_kind", "00 ", "0"}));
  EXPECT_EQ(row(16), (std::array<std::string, 3>{"offset", "C4 FF FF 00 ", "16777156"}));
}

TEST(ViewerDatInfo, FieldTextsTable) {
  // HEX prints the bytes to the end, but VALUE reads them as text up to the first zero: 'a', 'b',
  // 0, 'c' gives "ab". When that leaves nothing, VALUE is "0".
  const struct {
    Bytes bytes;
    const char *hex, *value;
  } cases[] = {
      {{0x00, 0x04, 0x00, 0x00}, "00 04 00 00 ", "0"},  // num_of_scan 1024: its first byte is zero
      {{'a', 'b', 0, 'c'}, "61 62 00 63 ", "ab"},
      {{'x'}, "78 ", "x"},
      {{}, "", "0"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(zorview::HeaderFieldHex(c.bytes), c.hex);
    EXPECT_EQ(zorview::HeaderFieldValue(c.bytes), c.value);
  }
}

// ---- Color Bar ----------------------------------------------------------------------------------

TEST_F(ViewerExport, ColorBarFollowsTheMouseOverThePictureOnly) {
  CMainFrame &frame = OpenFrames(1, 40, 20);
  QWidget *viewport = frame.View()->viewport();
  QTest::mouseMove(viewport, QPoint(5, 5));  // closed: nothing to update
  frame.Action(zorview::ID_COLOR_BAR)->trigger();
  CColorBarDialog *bar = frame.ColorBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(frame.Action(zorview::ID_COLOR_BAR)->isChecked());
  frame.View()->OnZoomUp();
  // Odd coordinates check the rounding: 31 / 2 and 9 / 2 both fall to the lower picture point.
  QTest::mouseMove(viewport, QPoint(31, 9));  // zoom 2: picture point (15, 4)
  const CFrameInfo &shown = *frame.View()->Decoder()->CurrentFrame();
  const CRGB rgb = shown.GetRGB(15, 4);
  const CYUV yuv = shown.GetYUV(15, 4);
  EXPECT_EQ(bar->Text(CColorBarDialog::kMouse), "15,4");
  EXPECT_EQ(bar->Text(CColorBarDialog::kR), QString::number(rgb.R));
  EXPECT_EQ(bar->Text(CColorBarDialog::kB), QString::number(rgb.B));
  EXPECT_EQ(bar->Text(CColorBarDialog::kY), QString::number(yuv.Y));
  // The swatch colour has red in the lowest byte, then green, then blue, which is not the order of
  // QRgb.
  EXPECT_EQ(bar->Swatch().Color(), static_cast<std::uint32_t>(rgb.R | rgb.G << 8 | rgb.B << 16));
  // The 40-pixel picture is 80 wide at zoom 2, so 79 is its last column. The texts keep the last
  // point inside.
  QTest::mouseMove(viewport, QPoint(80, 9));  // one pixel right of the zoomed picture: ignored
  EXPECT_EQ(bar->Text(CColorBarDialog::kMouse), "15,4");
  // Closing the dialog unchecks the item; the command opens a new one.
  bar->close();
  // The frame lets go of a closed dialog only when events run, so the pointer is checked after
  // them.
  QApplication::processEvents();
  EXPECT_FALSE(frame.Action(zorview::ID_COLOR_BAR)->isChecked());
  EXPECT_EQ(frame.ColorBar(), nullptr);
  frame.Action(zorview::ID_COLOR_BAR)->trigger();
  EXPECT_NE(frame.ColorBar(), nullptr);
  frame.Action(zorview::ID_COLOR_BAR)->trigger();  // the second choice closes it
  QApplication::processEvents();
  EXPECT_EQ(frame.ColorBar(), nullptr);
  EXPECT_FALSE(frame.Action(zorview::ID_COLOR_BAR)->isChecked());
}

}  // namespace
}  // namespace viewer_test
