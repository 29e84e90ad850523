// The Edgelens main dialog in this process: each row of a known parallel recording at two zooms, the
// sync jumps on known edges, the rows of each bus width, the option dialog, the Additional Line Data
// dialog and the host's recording.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <cstdlib>
#include <cstring>

#include "edgelens_dialog.h"
#include "layout_check.h"
#include "lens_fixture.h"

// Runs the dialog on made-up recordings whose edges lie at known samples, then checks pixels of
// the painted picture, the scroll position, stored settings and widget geometry. The view fixture
// loads a default 4-byte recording for each of its tests; some load another size or length.
// Settings written behind the dialog's back take effect only at the next load, repaint,
// ApplyWindowSize or new dialog, so the order of those calls matters. The plug-in definition has
// an empty factory, since the fixture supplies the dialog.
plgframe::PluginDefinition plgframe::DefinePlugin() { return {"Edgelens", PLG_CAPS_BOTH, {}, {}}; }

namespace edgelens {
namespace {

// A named array, because a string literal cannot be a template argument.
inline constexpr char kEdgelens[] = "Edgelens";
using EdgelensFixture = lenstest::LensFixture<CEdgelensDlg, kEdgelens>;

// Samples of `sampleBytes` bytes: VSync over [5, 100), HSync over [10, 20), [40, 44) and on every
// other sample of [150, 170); data bit 3 set from sample 7 on. The flag unit is the upper 16 bits of
// a 4-byte sample (VSync bit 24, HSync bit 25).
std::vector<std::uint8_t> KnownRecording(unsigned sampleBytes = 4, std::size_t samples = 2000) {
  // The same offsets as the dialog's FlagBit(0), worked out separately here.
  const unsigned flagShift = sampleBytes == 8 ? 32 : sampleBytes == 4 ? 16 : 0;
  std::vector<std::uint8_t> bytes(DatHeader::kSize + sampleBytes * samples);
  for (std::size_t n = 0; n < samples; ++n) {
    const bool vs = n >= 5 && n < 100;
    const bool hs = (n >= 10 && n < 20) || (n >= 40 && n < 44) || (n >= 150 && n < 170 && (n & 1));
    // Each flag is widened to 64 bits before the shift, which reaches 40 and 41 for 8-byte
    // samples.
    const std::uint64_t w = (std::uint64_t{vs} << (flagShift + 8)) | (std::uint64_t{hs} << (flagShift + 9)) |
                            (std::uint64_t{n >= 7} << 3);
    // Copies the low bytes of the word, which come first in memory on a little-endian machine. In
    // a 2-byte sample the flags at bits 8 and 9 still fit.
    std::memcpy(bytes.data() + DatHeader::kSize + sampleBytes * n, &w, sampleBytes);
  }
  DatHeader h;
  // Counts bytes, not samples: 8000 for the default recording.
  h.num_of_scan = static_cast<std::uint32_t>(sampleBytes * samples);
  h.data_width = sampleBytes == 2 ? 1 : sampleBytes == 4 ? 2 : 3;
  h.Encode(std::span<std::uint8_t, DatHeader::kSize>(bytes.data(), DatHeader::kSize));
  return bytes;
}

constexpr QRgb kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kRed = 0xFFFF0000;

class EdgelensView : public EdgelensFixture {
protected:
  // One test calls this a second time to get a new dialog, so the recording is loaded here and not
  // in the tests.
  void SetUp() override {
    EdgelensFixture::SetUp();
    Load(KnownRecording());
  }
};

TEST_F(EdgelensView, EachRowShowsItsEdgeAtFourPixelsPerSample) {
  ASSERT_EQ(dialog->Rows().size(), 28u) << "24-bit bus by default";
  const QImage p = Picture();
  // VSync rises at sample 5 (x = 20), HSync at 10 (x = 40), data bit 3 (row 4 + 20) at 7 (x = 28).
  EXPECT_EQ(p.pixel(20, Baseline(0) - 8), kWhite);
  // Halfway up a row only a vertical edge leaves white: a low level is drawn on the baseline and a
  // high one 16 pixels above it. Pixel 19 is the last of sample 4, just before the edge.
  EXPECT_EQ(p.pixel(19, Baseline(0) - 8), kBlack);
  EXPECT_EQ(p.pixel(30, Baseline(0) - 16), kWhite);
  EXPECT_EQ(p.pixel(40, Baseline(1) - 8), kWhite);
  EXPECT_EQ(p.pixel(80, Baseline(1) - 8), kWhite) << "HSync falls at 20";
  // The 24-bit list has four rows before CD23, so CD3 is at 4 + (23 - 3) = 24.
  EXPECT_EQ(p.pixel(28, Baseline(24) - 8), kWhite);
  EXPECT_EQ(p.pixel(10, Baseline(24)), kWhite) << "low before it";
  EXPECT_EQ(p.pixel(10, Baseline(25)), kWhite) << "CD2 stays low";
  EXPECT_EQ(p.pixel(10, Baseline(25) - 16), kBlack);
  // The clock: low then high in every sample, 2 pixels each.
  EXPECT_EQ(p.pixel(4, Baseline(2)), kWhite);
  // Sample 1 covers x = 4 to 7: the clock is low at 4 and 5, high at 6 and 7.
  EXPECT_EQ(p.pixel(6, Baseline(2) - 16), kWhite);
  EXPECT_EQ(p.pixel(500, Baseline(3)), kBlack) << "the blank row stays blank";
}

TEST_F(EdgelensView, AtOnePixelPerSampleChangingGroupsAreHatchedInRed) {
  dialog->ZoomDown();
  dialog->ZoomDown();
  // Two halvings of 1 are exact in a double, and make a sample 4 x 0.25 = 1 pixel wide.
  EXPECT_EQ(dialog->Zoom(), 0.25);
  const QImage p = Picture();
  EXPECT_EQ(p.pixel(10, Baseline(1) - 8), kWhite) << "the HSync edge at sample 10 is at x = 10 now";
  int red = 0;
  // One pixel is one sample here, so these columns lie inside the stretch where HSync changes at
  // every sample.
  for (int x = 151; x < 169; ++x) {
    for (int y = Baseline(1) - 15; y < Baseline(1); ++y) red += p.pixel(x, y) == kRed;
  }
  EXPECT_GT(red, 10) << "HSync toggles over 150..169";
  int clockRed = 0;
  // VSync and HSync are quiet at these samples, but the clock row is hatched whatever the
  // recording holds.
  for (int x = 300; x < 340; ++x) clockRed += p.pixel(x, Baseline(2) - 8) == kRed;
  EXPECT_GT(clockRed, 0) << "the clock changes in every group";
}

TEST_F(EdgelensView, TheCursorLineFollowsTheMouseUntilAClickLocksIt) {
  dialog->AdditionalLine()->setChecked(true);
  // setChecked does not emit clicked, so the handler is called by hand.
  dialog->OnAdditionalLine();
  dialog->PictureMouseMove(QPoint(300, 50));
  dialog->PictureMouseUp(QPoint(300, 50));
  // Comes after the click at 300 has locked the line, so it must change the time but not the
  // cursor.
  dialog->PictureMouseMove(QPoint(500, 50));
  EXPECT_TRUE(dialog->CursorLocked());
  EXPECT_EQ(dialog->CursorPosition().x(), 300);
  const QImage p = Picture();
  int red = 0;
  for (int y = 27; y < p.height(); ++y) red += p.pixel(300, y) == kRed;
  EXPECT_GT(red, 50);
  // 500 pixels are 125 samples, and 125 x 1000 / 54000 gives 2.3148 microseconds.
  EXPECT_EQ(dialog->TimeText()->text(), QString::asprintf("%.4fus", 500.0 / 4 * 1000 / 54000))
      << "the time follows the mouse, at the default 54000 kHz";
  dialog->PictureMouseUp(QPoint(600, 50));
  EXPECT_EQ(dialog->CursorPosition().x(), 600) << "unlocked to the click";
}

// One jump from a given left edge. Where expected equals from, there is no target and the view
// must stay.
struct EdgeJump {
  const char *name;
  std::int64_t from;
  SyncJumpKind kind;
  std::int64_t expected;  // the left-edge sample after the jump
};
// Lets a failing case print its name instead of the raw bytes of the struct.
std::ostream &operator<<(std::ostream &out, const EdgeJump &j) { return out << j.name; }

class EdgelensJumps : public EdgelensView, public testing::WithParamInterface<EdgeJump> {};

TEST_P(EdgelensJumps, MoveTheEdgeToTheLeftOrStay) {
  // At zoom 1 a sample is 4 pixels wide, so the jump searches sample by sample and can land on the
  // exact edge.
  dialog->ScrollToSample(GetParam().from);
  dialog->SyncJump(GetParam().kind);
  EXPECT_EQ(dialog->Scale().LeftSample(), GetParam().expected);
}

// A forward jump from inside a run first leaves that run: from 12 it passes the rest of 10..19 and
// lands on 40, while from 6 in the only VSync run nothing follows. A backward jump from inside a
// run goes to its own start, 15 to 10, but from a start it goes to the run before, 40 to 10. The
// case names become part of the test names, so they must be unique and hold letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(
    Table, EdgelensJumps,
    testing::Values(EdgeJump{"NextVSync", 0, SyncJumpKind::kNextVSync, 5},
                    EdgeJump{"NextVSyncFromInside", 6, SyncJumpKind::kNextVSync, 6},
                    EdgeJump{"NextHSyncFromInside", 12, SyncJumpKind::kNextHSync, 40},
                    EdgeJump{"PrevHSyncFromInside", 15, SyncJumpKind::kPrevHSync, 10},
                    EdgeJump{"PrevHSyncFromRunStart", 40, SyncJumpKind::kPrevHSync, 10},
                    EdgeJump{"PrevHSyncBetween", 30, SyncJumpKind::kPrevHSync, 10},
                    EdgeJump{"PrevHSyncNoneEarlier", 10, SyncJumpKind::kPrevHSync, 10},
                    EdgeJump{"PrevVSyncNearStart", 3, SyncJumpKind::kPrevVSync, 3}),
    [](const testing::TestParamInfo<EdgeJump> &info) { return std::string(info.param.name); });

TEST(EdgelensRows, EachBusWidthHasItsRows) {
  // The four fixed rows, then CD7 (17014) down to CD0 (17021).
  EXPECT_EQ(RowsOfDataWidth(0), (std::vector<int>{17002, 17003, 17004, 17005, 17014, 17015, 17016, 17017, 17018,
                                                  17019, 17020, 17021}));
  const auto all = RowsOfDataWidth(3);
  ASSERT_EQ(all.size(), 36u);
  EXPECT_EQ(all[4], 17057) << "CD31 first after the blank row";
  EXPECT_EQ(RowsOfDataWidth(1).size(), 20u);
  EXPECT_EQ(RowsOfDataWidth(2).size(), 28u);
  // Settings outside 0..3 take the widest or the narrowest bus.
  EXPECT_EQ(RowsOfDataWidth(7).size(), 36u);
  EXPECT_EQ(RowsOfDataWidth(-1).size(), 12u);
  EXPECT_EQ(DataBitLabel(0), 17021);
  // The last id of the regular run; bits 17 and 28 below come from the table with gaps.
  EXPECT_EQ(DataBitLabel(15), 17006);
  EXPECT_EQ(DataBitLabel(17), 17024);
  EXPECT_EQ(DataBitLabel(28), 17049);
}

TEST_F(EdgelensView, OnANarrowScreenThePictureGivesWayAndTheButtonsFollowTheEdge) {
  const int screen = QApplication::primaryScreen()->availableGeometry().width();
  // As wide as the screen leaves room for (with the window's borders), at most 300 narrower.
  EXPECT_EQ(dialog->width(), std::clamp(screen - 8, 1124 - 300, 1124));
  // The controls' own width: the dialog's, or less its scroll bar where the screen is too short for
  // the dialog, so that no horizontal scrolling is needed.
  const QWidget *page = dialog->Picture()->parentWidget();
  // If the picture's parent is not the dialog itself, the controls sit on a scrolled page, and the
  // vertical scroll bar takes its width from them.
  const int tall = page != dialog.get() ? dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
  EXPECT_EQ(page->width(), dialog->width() - tall);
  // 76 is the full dialog width less the full picture width, 1124 - 1048.
  EXPECT_EQ(dialog->Picture()->width(), page->width() - 76);
  const QRect info = dialog->DataInfoButton()->geometry();
  // QRect::right() is the last column inside the rectangle, one less than left plus width, hence
  // the + 1.
  EXPECT_EQ(page->width() - info.right(), 1124 - (60 + 948 + 100) + 1) << "DataInfo keeps its distance from the edge";
}

TEST_F(EdgelensView, ZoomUpStopsWhereTwoSamplesNoLongerFit) {
  // Two samples of 4 x zoom pixels each: the largest zoom whose two samples fit the picture.
  const int width = dialog->Picture()->width();
  // Doubles until the next step would not fit: at a width of 1048 it ends at 128, where two
  // samples take 1024 pixels.
  int fits = 1;
  while (8 * 2 * fits <= width) fits *= 2;
  dialog->SetZoom(fits);
  EXPECT_TRUE(dialog->ZoomUpButton()->isEnabled()) << 8 * fits << " <= " << width;
  dialog->SetZoom(2 * fits);
  EXPECT_FALSE(dialog->ZoomUpButton()->isEnabled()) << 16 * fits << " > " << width;
  dialog->SetZoom(1);
  EXPECT_EQ(dialog->ZoomEdit()->text(), "1.000000");
}

TEST_F(EdgelensView, OptionDefaultsAndSetStoreTheChoices) {
  // The dialog is opened without blocking, so the test goes on and works its controls directly.
  dialog->OnOption();
  CEdgelensOptionDlg *option = dialog->OptionDialog();
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(option->windowTitle(), "Edgelens Option");
  EXPECT_TRUE(option->LowActive()->isChecked());
  EXPECT_TRUE(option->HighEdge()->isChecked());
  EXPECT_TRUE(option->Width(2)->isChecked());
  EXPECT_EQ(option->FrequencyEdit()->text(), "54000.0000");
  option->Width(3)->setChecked(true);
  option->HighActive()->setChecked(true);
  option->LowEdge()->setChecked(true);
  // More decimals than are stored: the file must hold 27000.123, and the reopened dialog shows
  // that value with four decimals.
  option->FrequencyEdit()->setText("27000.12345");
  lenstest::SavePicture(option, "edgelens-option");
  const int before = dialog->height();
  // Runs the override that saves, then the main dialog's accepted handler, so rows and height have
  // changed by the next lines.
  option->accept();
  const lens::EdgelensOption stored = dialog->LoadSettings();
  EXPECT_EQ(stored.DataWidth(), 3);
  EXPECT_EQ(stored.SyncMode(), 1);
  EXPECT_EQ(stored.PixelPola(), 1);
  EXPECT_EQ(plat::ReadProfileString("Edgelens", "frequency", "", (dir.Path() / "Edgelens.ini").string()), "27000.123");
  EXPECT_EQ(dialog->Rows().size(), 36u);
  EXPECT_TRUE(dialog->RowLabel(17057)->isVisible()) << "CD31";
  EXPECT_GE(dialog->height(), before) << "the dialog takes the larger preset as far as the screen allows";

  // The closed dialog deletes itself, and OnOption opens no new one while the old one exists, so
  // pending events must run first.
  QApplication::processEvents();
  dialog->OnOption();
  option = dialog->OptionDialog();
  EXPECT_EQ(option->FrequencyEdit()->text(), "27000.1230");
  option->Width(0)->setChecked(true);
  option->reject();
  EXPECT_EQ(dialog->LoadSettings().DataWidth(), 3) << "Cancel stores nothing";
}

TEST_F(EdgelensView, SyncModeOneStillDrawsTheRawBitAndHighPastTheEnd) {
  WriteSetting("SyncMode", "1");
  Load(KnownRecording(4, 150));  // 600 pixels of samples, then past the end
  const QImage p = Picture();
  // Makes sure that x = 640 is inside the picture even where a small screen has narrowed it.
  ASSERT_GT(p.width(), 650);
  EXPECT_EQ(p.pixel(2, Baseline(0)), kWhite) << "a cleared VSync bit draws low";
  EXPECT_EQ(p.pixel(30, Baseline(0) - 16), kWhite) << "a set one high";
  // The 150 samples end at x = 600; beyond them both sync bits count as set in this mode.
  EXPECT_EQ(p.pixel(640, Baseline(0) - 16), kWhite) << "past the end the row draws high";
  EXPECT_EQ(p.pixel(640, Baseline(0)), kBlack);
}

TEST_F(EdgelensView, AdditionalLineDataFollowsSixtyFourBitRecordingsOnly) {
  WriteSetting("ValueCnt", "1");
  WriteSetting("ValueName1", "Low byte");
  WriteSetting("ValueWidth1", "1");
  // The value list is read only in the dialog's constructor, so the settings just written need a
  // new dialog.
  dialog.reset();
  SetUp();  // a fresh dialog with the value list
  dialog->AdditionalLine()->setChecked(true);
  dialog->OnAdditionalLine();
  EXPECT_FALSE(dialog->AdditionalLineDialog()->isVisible()) << "4-byte samples";
  Load(KnownRecording(8));
  // Nothing was clicked in between: the load itself runs OnAdditionalLine again, now with 8-byte
  // samples.
  EXPECT_TRUE(dialog->AdditionalLineDialog()->isVisible());
  // x = 37 falls in sample 9, which covers 36 to 39.
  dialog->PictureMouseMove(QPoint(4 * 9 + 1, 40));  // sample 9: data bit 3 set
  EXPECT_EQ(dialog->AdditionalLineDialog()->Text(0, 0), "Low byte");
  // Bit 3 alone gives 0x08; VSync is active too, but at bit 40, outside the low byte.
  EXPECT_EQ(dialog->AdditionalLineDialog()->Text(0, 1), "0x08");
  lenstest::SavePicture(dialog->AdditionalLineDialog(), "edgelens-additional-line");
  Load(KnownRecording(2));
  EXPECT_FALSE(dialog->AdditionalLineDialog()->isVisible());
}

TEST_F(EdgelensView, ParsesTheParallelFramesAndEnablesDataInfo) {
  // Painting is what parses the frames, so a picture must be taken before they are checked.
  Picture();
  ASSERT_TRUE(dialog->FramesOk());
  EXPECT_TRUE(dialog->DataInfoButton()->isEnabled());
  // VSync and HSync both active at 10..19 and 40..43 inside the one frame of 5..99.
  ASSERT_EQ(dialog->Frames().size(), 1u);
  // 10 samples of the first HSync run and 4 of the second. The toggling from 150 on lies outside
  // VSync and adds nothing.
  EXPECT_EQ(dialog->Frames()[0].PixelCount(), 14);
  EXPECT_EQ(dialog->Frames()[0].LineCount(), 2);
}

// Every control of the dialog and of its sub-dialogs shows whole on the screen, and every row of each
// bus width keeps its label (a screen too short for them scrolls).
TEST_F(EdgelensView, NothingIsCutOffAtAnyHeight) {
  for (int preset = 0; preset < 4; ++preset) {
    WriteSetting("DataWidth", std::to_string(preset));
    // Writing the setting does not tell the dialog; this call reads it and lays out height and
    // rows.
    dialog->ApplyWindowSize();
    EXPECT_EQ(layout_check::LayoutFaults(dialog.get()), std::vector<std::string>{}) << "preset " << preset;
    lenstest::SavePicture(dialog.get(), "edgelens-preset-" + std::to_string(preset));
    for (const int row : RowsOfDataWidth(preset)) {
      // This row's label has an empty text.
      if (row == kRowBlank) continue;
      // Asks whether the label would show if the dialog did, so a row scrolled out of view still
      // passes.
      EXPECT_TRUE(dialog->RowLabel(row)->isVisibleTo(dialog.get()))
          << "preset " << preset << ": " << dialog->RowLabel(row)->text().toStdString();
    }
  }
  dialog->OnOption();
  ASSERT_NE(dialog->OptionDialog(), nullptr);
  EXPECT_EQ(layout_check::LayoutFaults(dialog->OptionDialog()), std::vector<std::string>{});
  dialog->OptionDialog()->reject();

  // Taken so that the frames are parsed and DataInfo is enabled.
  Picture();
  ASSERT_TRUE(dialog->DataInfoButton()->isEnabled());
  dialog->OnDataInfo();
  ASSERT_NE(dialog->DataInfoDialog(), nullptr);
  EXPECT_EQ(layout_check::LayoutFaults(dialog->DataInfoDialog()), std::vector<std::string>{}) << "DataInfo";
  dialog->OnMemoryDump();
  ASSERT_NE(dialog->MemoryDump(), nullptr);
  EXPECT_EQ(layout_check::LayoutFaults(dialog->MemoryDump()), std::vector<std::string>{}) << "MemoryDump";
  // This window is made in the constructor, so it can be checked although nothing here opened it.
  EXPECT_EQ(layout_check::LayoutFaults(dialog->AdditionalLineDialog()), std::vector<std::string>{})
      << "Additional Line";
}

}  // namespace
}  // namespace edgelens
