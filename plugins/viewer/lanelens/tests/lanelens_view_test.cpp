// The Lanelens picture rendered offscreen for a small recording of known edges, at two zooms; the
// zoom, cursor and readout controls; the jumps on known edges, lines, data types and errors; and the
// Dat Data Info and Memory Dump dialogs of a known recording.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <cstdlib>
#include <cstring>

#include "lanelens_dialog.h"
#include "lens_fixture.h"

namespace lanelens {
namespace {

// A template argument of pointer or reference type cannot be a string literal, so the name is a
// named array with static storage.
inline constexpr char kLanelens[] = "Lanelens";
using LanelensFixture = lenstest::LensFixture<CEdgelensDlg, kLanelens>;
using lenstest::HostWindow;
using lenstest::MakeSimRecording;
using lenstest::PublishedMapping;
using lenstest::RecordingBoxes;

// 8-byte samples: DE0 over [10, 20) and [40, 44), VS0 over [5, 100), DE0 toggling over [150, 170),
// a CRC error at 15, ECC[0] at 42; data byte 0 = n, data type RAW10 inside DE runs else 0x11,
// virtual channel 2.
std::vector<std::uint8_t> KnownRecording(std::size_t samples = 200) {
  // The buffer is the header followed by 8 bytes per sample, value-initialised to zero. The
  // default of 200 samples gives 1600 sample bytes.
  std::vector<std::uint8_t> bytes(DatHeader::kSize + 8 * samples);
  for (std::size_t n = 0; n < samples; ++n) {
    // In the last stretch only odd samples are high, so its first rising edge is at 151 rather
    // than 150, which the line jump test relies on.
    const bool de = (n >= 10 && n < 20) || (n >= 40 && n < 44) || (n >= 150 && n < 170 && (n & 1));
    const bool vs = n >= 5 && n < 100;
    // Bits 0-7 hold the counter, bit 32 DE0, bit 34 VS0, bits 44 up the virtual channel and bits
    // 48-53 the data type. Sample 0 is stored as 00 00 00 00 00 20 11 00, the bytes the Memory
    // Dump test expects.
    std::uint64_t w = (n & 0xFF) | (std::uint64_t{de} << 32) | (std::uint64_t{vs} << 34) | (std::uint64_t{2} << 44) |
                      (std::uint64_t{de ? 0x2Bu : 0x11u} << 48);
    // The error flags start at bit 54, right above the data type: 4 << 54 sets bit 56 for the CRC
    // error, and 1 << 54 below sets ECC[0].
    if (n == 15) w |= std::uint64_t{4} << 54;
    if (n == 42) w |= std::uint64_t{1} << 54;
    // The 60-byte header leaves the samples off an 8-byte boundary, so each word is copied
    // bytewise instead of being written through a 64-bit pointer.
    std::memcpy(bytes.data() + DatHeader::kSize + 8 * n, &w, 8);
  }
  DatHeader h;
  // Counted in bytes, not samples; a load takes this many bytes after the header, so it must match
  // the buffer size.
  h.num_of_scan = static_cast<std::uint32_t>(8 * samples);
  h.data_width = 3;
  h.board_kind = 1;
  h.Encode(std::span<std::uint8_t, DatHeader::kSize>(bytes.data(), DatHeader::kSize));
  return bytes;
}

// Every test here starts from the same five rows and the same recording. The position of an id in
// the row list is the row number passed to Baseline: 3 for VS0, 4 for DE0.
class LanelensView : public LanelensFixture {
protected:
  void SetUp() override {
    // Rows: clock, D00-07, DT, VS0, DE0 (stored from number 1, as Load reads them).
    WriteRows({17004, 18060, 18059, 18046, 18048});
    // GoogleTest calls only the overriding SetUp, so the base one has to be called explicitly.
    LanelensFixture::SetUp();
    Load(KnownRecording());
  }
};

// QRgb is 0xAARRGGBB and QImage::pixel returns the alpha too, so each constant needs the FF on top
// to compare equal.
constexpr QRgb kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kRed = 0xFFFF0000, kYellow = 0xFFFFFF00,
               kOrange = 0xFFFF8000, kGrid = 0xFF148214;

TEST_F(LanelensView, AtZoomOneEachSampleIs32PixelsWithItsEdgesAndColours) {
  const QImage p = Picture();
  ASSERT_EQ(p.width(), 1124);
  // The baseline is the y of the low level. The high level is 16 pixels above it, and 8 above is
  // crossed only by a vertical edge.
  const int de = Baseline(4);
  EXPECT_EQ(p.pixel(100, de), kWhite) << "DE0 low before sample 10";
  EXPECT_EQ(p.pixel(320, de - 8), kWhite) << "the rising edge at sample 10 (x = 320)";
  EXPECT_EQ(p.pixel(319, de - 8), kBlack);
  EXPECT_EQ(p.pixel(400, de - 16), kWhite) << "high after it";
  // 490 / 32 is 15, so this pixel lies on the high level within the faulty sample.
  EXPECT_EQ(p.pixel(490, de - 16), kRed) << "sample 15 carries a CRC error";
  EXPECT_EQ(p.pixel(640, de - 8), kWhite) << "the falling edge at sample 20";
  EXPECT_EQ(p.pixel(660, de), kWhite);
  EXPECT_EQ(p.pixel(5 * 32, Baseline(3) - 8), kWhite) << "VS0 rises at sample 5";
  // Grid lines at (21 i + 27) u; the last of the twenty at 426.
  EXPECT_EQ(p.pixel(50, 27 + 21 * 12), kGrid);
  EXPECT_EQ(p.pixel(50, 426), kGrid);
  EXPECT_EQ(p.pixel(50, 440), kBlack) << "no grid below the twentieth line";
  // Time ticks every 100 pixels between 15 and 25.
  EXPECT_EQ(p.pixel(100, 20), kWhite);
}

TEST_F(LanelensView, AtTheNarrowestZoomChangingGroupsAreHatched) {
  // Each step halves the zoom: five of them give 1/32, which turns 32 pixels per sample into one.
  for (int i = 0; i < 5; ++i) dialog->ZoomOut();
  EXPECT_EQ(dialog->Zoom(), 0.03125);
  const QImage p = Picture();
  const int de = Baseline(4);
  EXPECT_EQ(p.pixel(10, de - 8), kWhite) << "the edge at sample 10 is at x = 10 now";
  EXPECT_EQ(p.pixel(14, de - 16), kWhite);
  EXPECT_EQ(p.pixel(42, de - 16), kYellow) << "the group of samples 42 and 43 takes the ECC[0] colour of 42";
  // DE0 toggles over samples 150..169: every 2-pixel group changes, the stretch is hatched.
  int lit = 0, all = 0;
  // The box spans 18 columns and 15 rows, 270 pixels, and leaves out the high level at de - 16 and
  // the baseline itself, so level lines do not count. More than 16 and fewer than 202 must be lit.
  for (int x = 151; x < 169; ++x) {
    for (int y = de - 15; y < de; ++y) {
      ++all;
      lit += p.pixel(x, y) != kBlack;
    }
  }
  EXPECT_GT(lit, all / 16) << "hatched";
  EXPECT_LT(lit, all * 3 / 4) << "hatched, not filled";
  // The clock row holds both levels in every group: hatched across.
  EXPECT_NE(p.pixel(600, Baseline(0) - 8) | p.pixel(601, Baseline(0) - 8) | p.pixel(602, Baseline(0) - 8), kBlack);
}

TEST_F(LanelensView, CursorsAreDrawnInTheirColoursWhileABoxIsChecked) {
  dialog->LineA()->setChecked(true);
  // setChecked does not emit clicked(), so the handler is called by hand.
  dialog->OnAdditionalLineA();
  dialog->PictureMouseMove(QPoint(200, 150));  // cursor A follows: sample 6
  dialog->PictureMouseUp(QPoint(200, 150));    // and is locked
  EXPECT_TRUE(dialog->CursorLocked());
  EXPECT_EQ(dialog->CursorA().sample, 6);
  dialog->LineB()->setChecked(true);
  dialog->OnAdditionalLineB();
  EXPECT_FALSE(dialog->LineA()->isChecked()) << "one box at a time";
  dialog->PictureMouseUp(QPoint(700, 150));  // unlocks: cursor B to the click
  EXPECT_FALSE(dialog->CursorLocked());
  EXPECT_EQ(dialog->CursorB().sample, 700 / 32);
  const QImage p = Picture();
  // Counting starts at the first grid line, y = 27, which keeps the time ticks at 15 to 25 out of
  // the sum.
  const auto column = [&](int x, QRgb colour) {
    int n = 0;
    for (int y = 27; y < p.height(); ++y) n += p.pixel(x, y) == colour;
    return n;
  };
  // The line stands at the start of the cursor's sample, x = 192, not at the mouse position of
  // 200.
  EXPECT_GT(column(6 * 32, kYellow), 20);
  EXPECT_GT(column(21 * 32, kOrange), 20);
  // The cursors keep the times of the mouse: 200 and 700 pixels, 62 and 218 ns.
  EXPECT_EQ(dialog->CursorDistance()->text(), "0.1560us");
  // Unchecked: no cursor lines.
  dialog->LineB()->setChecked(false);
  const QImage q = Picture();
  int orange = 0;
  for (int y = 27; y < q.height(); ++y) orange += q.pixel(21 * 32, y) == kOrange;
  EXPECT_EQ(orange, 0);
}

TEST_F(LanelensView, ZoomLimitsAndTheTimeAxis) {
  EXPECT_EQ(dialog->ZoomEdit()->text(), "1.000000");
  dialog->ZoomIn();
  EXPECT_EQ(dialog->Zoom(), 2.0);
  EXPECT_FALSE(dialog->ZoomInButton()->isEnabled());
  dialog->ZoomOut();
  // From 1.0 four steps reach 0.0625, one above the lower limit, so the button must still be
  // enabled; the fifth reaches 0.03125 and disables it.
  for (int i = 0; i < 4; ++i) dialog->ZoomOut();
  EXPECT_TRUE(dialog->ZoomOutButton()->isEnabled());
  dialog->ZoomOut();
  EXPECT_FALSE(dialog->ZoomOutButton()->isEnabled());
  EXPECT_TRUE(dialog->ZoomInButton()->isEnabled());
  EXPECT_EQ(dialog->ZoomEdit()->text(), "0.031250");
  // Time at pixel 600 at zoom 1: 600 / 32 x 10 ns.
  const lens::ViewScale scale{32, 0, 1124};
  // The result is in microseconds: 18.75 samples of 10 ns are 187.5 ns.
  EXPECT_NEAR(scale.TimeAt(600, 100000), 0.1875, 1e-12);
  dialog->PictureMouseMove(QPoint(600, 100));
  EXPECT_EQ(dialog->TimeText()->text().toStdString(), "6.0000us") << "600 samples of 10 ns at one pixel each";
}

TEST_F(LanelensView, HoveringShowsTheDataTypeAndChannelOfTheSample) {
  dialog->LineA()->setChecked(true);
  dialog->OnAdditionalLineA();
  // Three pixels into sample 12, clear of the sample boundary; its type 0x2B is shown as RAW10,
  // while 0x11 of sample 30 below reads as blanking.
  dialog->PictureMouseMove(QPoint(12 * 32 + 3, 100));
  EXPECT_EQ(dialog->DataTypeText()->text(), "RAW10");
  EXPECT_EQ(dialog->ChannelText()->text(), "0x02");
  dialog->PictureMouseMove(QPoint(30 * 32 + 3, 100));
  EXPECT_EQ(dialog->DataTypeText()->text(), "Blanking Data");
}

TEST_F(LanelensView, RowLabelsStandBesideTheirRows) {
  for (const auto &[id, row] : std::vector<std::pair<int, int>>{{17004, 0}, {18060, 1}, {18059, 2}, {18046, 3}, {18048, 4}}) {
    QLabel *label = dialog->RowLabel(id);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible()) << id;
    // QRect::right() is x + width - 1, so the added 1 makes the label end exactly where the
    // picture begins.
    EXPECT_EQ(label->geometry().right() + 1, dialog->Picture()->x()) << id;
    // Rows are 21 pixels apart like the grid lines: row 0 is at y = 43, row 4 at 127.
    EXPECT_EQ(label->y(), 10 - 12 + 21 * row + 45) << id;
  }
  EXPECT_FALSE(dialog->RowLabel(18049)->isVisible()) << "VS1 is not in the rows";
}

struct JumpCase {
  const char *name;
  std::int64_t from;  // left-edge sample before the jump
  std::function<void(CEdgelensDlg &)> jump;
  std::int64_t expected;  // left-edge sample after it (the found sample sits 20 pixels in), -1: none
};
// GoogleTest prints a parameter through this operator; without it a failing case would be shown as
// raw bytes.
std::ostream &operator<<(std::ostream &out, const JumpCase &c) { return out << c.name; }

// LanelensView already brings in testing::Test, so only the parameter interface is added, not
// TestWithParam with a second Test base.
class LanelensJumps : public LanelensView, public testing::WithParamInterface<JumpCase> {};

TEST_P(LanelensJumps, LandOnTheExpectedSample) {
  const JumpCase &c = GetParam();
  dialog->ScrollToSample(c.from);
  c.jump(*dialog);
  if (c.expected < 0) {
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"No matching data was found."});
    EXPECT_EQ(dialog->Scale().LeftSample(), c.from) << "the view stays";
  } else {
    EXPECT_TRUE(boxes.shown.empty());
    // The clamp covers a target so near the start that 20 pixels to its left would be negative;
    // sample 10 gives 300.
    EXPECT_EQ(dialog->ScrollPosition(), std::max<std::int64_t>(0, c.expected * 32 - 20));
  }
}

// The jump number packs both parts: signal 0 is VS0, 1 DE0 and 2 VS1, and kind follows the order
// of SyncJumpKind. Sync(1, 3), the next end of DE0, is 7.
const auto Sync = [](int signal, int kind) { return [=](CEdgelensDlg &d) { d.SyncJump(4 * signal + kind); }; };
// The target is an index into the combo box, so these cases depend on its order: 0 is FS, 6 RAW10,
// 10 and 11 the ECC flags, 12 CRC.
const auto Search = [](int target, bool forward) {
  return [=](CEdgelensDlg &d) {
    d.TargetCombo()->setCurrentIndex(target);
    d.FindDataValue(forward);
  };
};

// The starting sample is never tested itself. DE0NextStartFromInside leaves 12, is armed by the
// low sample 20 and lands on 40. DE0PrevStartFromInside leaves 15, is armed by 14, stops at the
// low sample 9 and lands one after it, on 10. DE0PrevEnd is armed by 44, stops at 43 and lands on
// 44. VS0PrevStartNone sees only low samples from 2 down to 0, is never armed and finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, LanelensJumps,
    testing::Values(JumpCase{"DE0NextStart", 0, Sync(1, 1), 10}, JumpCase{"DE0NextStartFromInside", 12, Sync(1, 1), 40},
                    JumpCase{"DE0PrevStartFromInside", 15, Sync(1, 0), 10},
                    JumpCase{"DE0PrevStartFromGap", 30, Sync(1, 0), 10}, JumpCase{"DE0NextEnd", 12, Sync(1, 3), 20},
                    JumpCase{"DE0PrevEnd", 45, Sync(1, 2), 44}, JumpCase{"VS0NextEnd", 0, Sync(0, 3), 100},
                    JumpCase{"VS0PrevStartNone", 3, Sync(0, 0), -1}, JumpCase{"VS1NothingActive", 0, Sync(2, 1), -1},
                    JumpCase{"Raw10Next", 0, Search(6, true), 10}, JumpCase{"Raw10NextFromInside", 11, Search(6, true), 40},
                    JumpCase{"Raw10Prev", 45, Search(6, false), 40}, JumpCase{"CrcNext", 0, Search(12, true), 15},
                    JumpCase{"Ecc0Next", 0, Search(10, true), 42}, JumpCase{"Ecc1None", 0, Search(11, true), -1},
                    JumpCase{"FsNone", 0, Search(0, true), -1}),
    [](const testing::TestParamInfo<JumpCase> &info) { return std::string(info.param.name); });

TEST_F(LanelensView, LineJumpStepsOverLinesAndReportsEachMissingOne) {
  dialog->ScrollToSample(15);
  dialog->LineCount()->setValue(-1);
  dialog->LineJump();
  EXPECT_EQ(dialog->ScrollPosition(), 10 * 32 - 20) << "first to the start of the current line";
  dialog->LineCount()->setValue(2);
  dialog->LineJump();
  EXPECT_EQ(dialog->ScrollPosition(), 151 * 32 - 20) << "two lines on: 40, then 151";
  // From 151 the remaining starts are 153, 155 and so on to 169, nine in all, so 21 of the 30
  // steps find nothing. A miss must not end the loop.
  dialog->LineCount()->setValue(30);
  dialog->LineJump();
  EXPECT_GE(boxes.shown.size(), 20u) << "once per step that finds nothing";
}

TEST_F(LanelensView, OtherTypeSearchesTheHexValue) {
  dialog->OtherTypeMode()->click();
  EXPECT_FALSE(dialog->TargetCombo()->isEnabled());
  EXPECT_TRUE(dialog->OtherTypeEdit()->isEnabled());
  dialog->OtherTypeEdit()->setText("2b");
  dialog->FindDataValue(true);
  EXPECT_EQ(dialog->ScrollPosition(), 10 * 32 - 20);
  dialog->OtherTypeEdit()->setText("40");
  dialog->FindDataValue(true);
  // The type field has six bits, and 0x40 needs seven. The single entry also shows that the search
  // for 2b before it raised no message.
  EXPECT_EQ(boxes.shown, std::vector<std::string>{"No matching data was found."}) << "0x40 is wider than the field";
}

TEST_F(LanelensView, DatDataInfoListsTheFramesAndComesBackFresh) {
  QApplication::processEvents();
  Picture();  // the repaint parses and enables the button
  EXPECT_TRUE(dialog->DataInfoButton()->isEnabled());
  dialog->OnDataInfo();
  lens::CDatDataInfoDlg *info = dialog->DataInfoDialog();
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(dialog->DataInfoButton()->isEnabled());
  EXPECT_EQ(info->windowTitle(), "Dat Data Info");
  ASSERT_EQ(info->RowCount(), static_cast<int>(dialog->Frames().size()));
  auto *model = info->List()->model();
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "PixcelCount");
  EXPECT_EQ(model->index(0, 0).data().toString(), QString::number(dialog->Frames()[0].FrameNumber()));
  lenstest::SavePicture(info, "lanelens-data-info");
  info->close();
  EXPECT_TRUE(dialog->DataInfoButton()->isEnabled());
  EXPECT_EQ(dialog->DataInfoDialog(), nullptr);
  dialog->OnDataInfo();
  EXPECT_NE(dialog->DataInfoDialog(), info) << "a fresh list";
}

TEST_F(LanelensView, MemoryDumpShowsTheSampleBytes) {
  dialog->OnMemoryDump();
  lens::MemoryDumpDialog *dump = dialog->MemoryDump();
  EXPECT_TRUE(dump->isVisible());
  EXPECT_TRUE(dump->OffsetText().startsWith("0x00000000\n0x00000010"));
  // A row of 16 bytes holds two samples, lowest byte first: 20 carries channel 2 in its upper
  // half, 11 is the blanking type, and the 01 opening the second half is the counter of sample 1.
  EXPECT_TRUE(dump->BytesText().startsWith("00 00 00 00 00 20 11 00 01 00 00 00 00 20 11 00\n"));
  lenstest::SavePicture(dump, "lanelens-memory-dump");
  lenstest::SavePicture(dialog.get(), "lanelens-dialog");
}

}  // namespace
}  // namespace lanelens
