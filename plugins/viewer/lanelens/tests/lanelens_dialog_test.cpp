// The Lanelens main dialog in this process: recordings from its host, the frame kept in step with
// the host, and the option dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <memory>

#include "common/common_helpers.h"
#include "lanelens_dialog.h"
#include "layout_check.h"
#include "lens_fixture.h"
#include "platform/ini.h"
#include "plgframe/plugin_frame.h"
#include "testplugin/test_plugin_protocol.h"

// Runs the real dialog against a simulated host: tests publish recordings in shared memory,
// deliver the host's messages and check the dialog's state, the message boxes and what the host
// received. The definition here has no factory, as the fixture supplies the dialog. Recordings
// carry a 60-byte header and 8-byte samples, so frame records count in bytes where the view counts
// in samples. The later tests cover the row list and the option dialog, down to the ini file it
// writes.
plgframe::PluginDefinition plgframe::DefinePlugin() { return {"Lanelens", PLG_CAPS_BOTH, {}, {}}; }

namespace lanelens {
namespace {

inline constexpr char kLanelens[] = "Lanelens";
using LanelensFixture = lenstest::LensFixture<CEdgelensDlg, kLanelens>;
using lenstest::HostWindow;
using lenstest::MakeSimRecording;
using lenstest::PublishedMapping;
using lenstest::RecordingBoxes;

using LanelensDialog = LanelensFixture;

// The recording starts 10 samples into a frame and is four frames long, so it holds a cut frame,
// three whole ones and a cut end. Four frames are expected from that.
TEST_F(LanelensDialog, CopiesTheViewersRecordingAndFindsItsFrames) {
  const auto rec = MakeSimRecording(zorsim::CameraBus::kMipi, 8, 4, 32, 6, 10);
  PublishedMapping published(ViewerMapping(), rec.bytes.size() + 4096);
  published.Publish(rec.bytes);
  EXPECT_FALSE(dialog->Loaded());
  EXPECT_EQ(Deliver(WM_PLG_NEW_FRAME, 0, 0), 0);
  ASSERT_TRUE(dialog->Loaded());
  EXPECT_EQ(dialog->SampleSize(), 8u);
  EXPECT_EQ(dialog->SampleCount(), static_cast<std::int64_t>(rec.samplesPerFrame * 4));
  ASSERT_TRUE(dialog->FramesOk());
  ASSERT_EQ(dialog->Frames().size(), 4u) << "the cut first frame counts, the cut last one does not";
  // The first frame lacks 10 samples, so the second starts that much earlier than a full frame
  // length. The factor 8 turns samples into a byte offset.
  EXPECT_EQ(dialog->Frames()[1].FirstSample(), (rec.samplesPerFrame - 10) * 8);
  EXPECT_EQ(dialog->Frames()[1].LineCount(), 6);
  // At zoom 1 a sample is 32 pixels wide, and the last scroll position still fills the picture's
  // 1124 pixels.
  EXPECT_EQ(dialog->ScrollBar()->WideMaximum(), dialog->SampleCount() * 32 - 1124);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LanelensDialog, TheSameRecordingIsCopiedOnceAnotherOfTheSameLengthAgain) {
  auto rec = MakeSimRecording(zorsim::CameraBus::kMipi, 8, 2);
  PublishedMapping viewer(ViewerMapping(), rec.bytes.size());
  viewer.Publish(rec.bytes);
  Deliver(WM_PLG_NEW_FRAME);
  // The address of the copy serves as evidence: it stays the same if the second message does not
  // copy again.
  const std::uint8_t *copy = dialog->Recording().Bytes().data();
  Deliver(WM_PLG_NEW_FRAME);
  EXPECT_EQ(dialog->Recording().Bytes().data(), copy) << "not copied again";
  // Byte 100 lies behind the 60-byte header, so only the content can reveal that this is another
  // recording.
  rec.bytes[100] ^= 0xFF;  // same header, length and width, other content
  viewer.Publish(rec.bytes);
  Deliver(WM_PLG_NEW_FRAME);
  EXPECT_EQ(dialog->Recording().Bytes()[100], rec.bytes[100]);
  EXPECT_TRUE(boxes.shown.empty());

  // The recording message is ZORMon's: "SharedMonr" also in the viewer, where there is none here.
  Deliver(WM_PLG_RECORDING, rec.bytes.size(), 0);
  EXPECT_EQ(boxes.shown, std::vector<std::string>{kTextSharedMemoryNotSecured});
  EXPECT_EQ(dialog->Recording().Bytes()[100], rec.bytes[100]) << "the copy stays";
  boxes.shown.clear();
  const auto monitorRec = MakeSimRecording(zorsim::CameraBus::kMipi, 8, 3);
  PublishedMapping monitor(MonitorMapping(), monitorRec.bytes.size());
  monitor.Publish(monitorRec.bytes);
  Deliver(WM_PLG_RECORDING, monitorRec.bytes.size(), 0);
  EXPECT_TRUE(std::ranges::equal(dialog->Recording().Bytes(), monitorRec.bytes));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(LanelensDialog, InTheMonitorOnlyRecordingMessagesLoad) {
  // The fixture starts with a viewer as host, so that dialog is dropped and the host is set up
  // again as a monitor.
  dialog.reset();
  SetUpHost(PLG_HOST_MONITOR);
  const auto rec = MakeSimRecording(zorsim::CameraBus::kMipi, 8, 2);
  PublishedMapping viewer(lens::kViewerRecordingMapping + suffix, rec.bytes.size());
  viewer.Publish(rec.bytes);
  // A valid recording is published under the viewer's name, so the dialog stays empty because of
  // the host kind and not for lack of data.
  Deliver(WM_PLG_NEW_FRAME);
  EXPECT_FALSE(dialog->Loaded());
  EXPECT_TRUE(boxes.shown.empty()) << "not even looked for";
  PublishedMapping monitor(MonitorMapping(), rec.bytes.size());
  monitor.Publish(rec.bytes);
  Deliver(WM_PLG_RECORDING, rec.bytes.size(), 0);
  EXPECT_TRUE(dialog->Loaded());
  EXPECT_TRUE(dialog->MemoryDumpButton()->isHidden());
}

TEST_F(LanelensDialog, ARecordingLargerThanItsMappingIsRefused) {
  PublishedMapping viewer(ViewerMapping(), 4096);
  // The announced data is 4044 bytes; with the 60-byte header that makes 4104, one sample more
  // than the 4096-byte mapping holds.
  viewer.Announce(4096 - 60 + 8, 3);
  Deliver(WM_PLG_NEW_FRAME);
  EXPECT_FALSE(dialog->Loaded());
  EXPECT_EQ(boxes.shown, std::vector<std::string>{kTextSharedMemoryMappingFailed});
  Deliver(WM_PLG_RECORDING);
  EXPECT_EQ(boxes.shown.back(), kTextSharedMemoryNotSecured) << "no monitor mapping in this test";
}

TEST_F(LanelensDialog, AnEmptyRecordingHasOneEmptyFrame) {
  PublishedMapping viewer(ViewerMapping(), 4096);
  // No data follows the header, so the copy is the 60 header bytes alone, and it still counts as
  // loaded.
  viewer.Announce(0, 3);
  Deliver(WM_PLG_NEW_FRAME);
  ASSERT_TRUE(dialog->Loaded());
  EXPECT_EQ(dialog->Recording().Bytes().size(), 60u);
  EXPECT_EQ(dialog->SampleCount(), 0);
  EXPECT_EQ(dialog->Frames(), std::vector<lens::FrameRecord>{lens::FrameRecord(0, 0, 0, 1, 0, 0, 0)});
  // With no samples the formula would give -1124; the maximum is expected to stop at 0.
  EXPECT_EQ(dialog->ScrollBar()->WideMaximum(), 0);
}

// Starts each test with a loaded recording of five frames. The mapping is a member so that it
// stays published for the whole test.
class LanelensFrameSync : public LanelensDialog {
protected:
  void SetUp() override {
    LanelensDialog::SetUp();
    rec = MakeSimRecording(zorsim::CameraBus::kMipi, 8, 5, 32, 6, 10);
    published = std::make_unique<PublishedMapping>(ViewerMapping(), rec.bytes.size());
    published->Publish(rec.bytes);
    Deliver(WM_PLG_NEW_FRAME);
    ASSERT_EQ(dialog->Frames().size(), 5u);
    // Forgets the messages caused by loading, so that tests count only those they provoke
    // themselves.
    host.got.clear();
  }
  // Frame records hold byte offsets; dividing by 8 gives the sample index that the view uses.
  std::int64_t FirstSampleOf(std::size_t record) const {
    return static_cast<std::int64_t>(dialog->Frames()[record].FirstSample() / 8);
  }
  lenstest::SimRecording rec;
  std::unique_ptr<PublishedMapping> published;
};

TEST_F(LanelensFrameSync, TheHostsFrameIndexMovesTheView) {
  // Through the Memory Dump dialog the frame also goes back to the host.
  Deliver(WM_PLG_FRAME_INDEX, 2, 0);
  EXPECT_EQ(LeftSample(), FirstSampleOf(2));
  EXPECT_EQ(dialog->ScrollPosition(), FirstSampleOf(2) * 32);
  // The host's index counts from 0 while the frame number counts from 1, so index 2 is shown and
  // sent back as frame 3.
  EXPECT_EQ(dialog->MemoryDump()->Model().FrameNumber(), 3);
  EXPECT_EQ(host.Got(WM_PLG_GOTO_FRAME), (std::vector<TestPluginRecord>{{WM_PLG_GOTO_FRAME, 3, 0}}));
  host.got.clear();
  // Five frames have the indices 0 to 4, so 5 is the first one out of range.
  Deliver(WM_PLG_FRAME_INDEX, 5, 0);
  EXPECT_EQ(LeftSample(), FirstSampleOf(2)) << "beyond the frames: the view stays";
  EXPECT_EQ(dialog->MemoryDump()->Model().FrameNumber(), 3);
  Deliver(WM_PLG_PIXEL_OFFSET, 0, 345);
  EXPECT_EQ(LeftSample(), 345);
  Deliver(WM_PLG_FRAME_SIZE, 640, 480);
  EXPECT_EQ(dialog->HostFrameWidth(), 640);
  EXPECT_EQ(dialog->HostFrameHeight(), 480);
  EXPECT_TRUE(host.Got(WM_PLG_GOTO_FRAME).empty());
}

TEST_F(LanelensFrameSync, ScrollingTellsTheHostTheFrameAtTheLeftEdge) {
  // Each scroll action sends the frame; the host's answer while it is sent is ignored.
  host.onMessage = [&](UINT msg, WPARAM, LPARAM) {
    // Answers from within the send with index 0. If the dialog obeyed, the view would jump to the
    // first frame.
    if (msg == WM_PLG_GOTO_FRAME) plat::SendMessage(dialog->Window(), WM_PLG_FRAME_INDEX, 0, 0);
  };
  // Five samples into the frame, so that a jump to a frame start would be noticed.
  dialog->ScrollToSample(FirstSampleOf(3) + 5);
  dialog->ScrollBar()->Apply(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(dialog->ScrollPosition(), (FirstSampleOf(3) + 5) * 32 + 8) << "a line is 8 pixels at zoom 1";
  ASSERT_EQ(host.Got(WM_PLG_GOTO_FRAME).size(), 1u);
  // Record 3 is frame 4 to the host, which counts from 1.
  EXPECT_EQ(host.Got(WM_PLG_GOTO_FRAME)[0], (TestPluginRecord{WM_PLG_GOTO_FRAME, 4, 0}));
  EXPECT_EQ(LeftSample(), FirstSampleOf(3) + 5) << "the frame index sent back was ignored";

  // Between frames 1 and 2 the samples belong to frame 2 (after frame 1's last byte).
  dialog->ScrollToSample(static_cast<std::int64_t>(dialog->Frames()[0].LastByte() / 8) + 1);
  // One step back and one forward end at the same position, but the last message then describes
  // that position.
  dialog->ScrollBar()->Apply(QAbstractSlider::SliderSingleStepSub);
  dialog->ScrollBar()->Apply(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(host.Got(WM_PLG_GOTO_FRAME).back().wParam, 2u);
  dialog->ScrollBar()->Apply(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(host.Got(WM_PLG_GOTO_FRAME).back().wParam, 1u);
  dialog->ScrollBar()->Apply(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(dialog->ScrollPosition(), dialog->SampleCount() * 32 - 1124);
}

// GotoFrame takes the number counted from 1, so 3 shows record 2, and the host gets the same
// number back unchanged.
TEST_F(LanelensFrameSync, GotoFrameShowsTheRecordAndTellsTheHost) {
  dialog->GotoFrame(3);
  EXPECT_EQ(LeftSample(), FirstSampleOf(2));
  ASSERT_EQ(host.Got(WM_PLG_GOTO_FRAME).size(), 1u);
  EXPECT_EQ(host.Got(WM_PLG_GOTO_FRAME)[0].wParam, 3u);
}

TEST(LanelensRows, BoxesAndRowsMapBothWays) {
  RowChecks none{};
  EXPECT_EQ(RowsOfChecks(none), (std::vector<int>{17004, 17004}));
  RowChecks dt{};
  dt[static_cast<std::size_t>(RowBox::kDataType)] = true;
  EXPECT_EQ(RowsOfChecks(dt), (std::vector<int>{17004, 17004, 18059}));
  RowChecks all;
  all.fill(true);
  const std::vector<int> rows = RowsOfChecks(all);
  // Display order differs from box order: the bytes come from high to low, then DT and VCID, then
  // the channels.
  EXPECT_EQ(rows, (std::vector<int>{17004, 17004, 18063, 18062, 18061, 18060, 18059, 18058, 18046, 18047, 18048,
                                    18049, 18050, 18051, 18052, 18053, 18054, 18055, 18056, 18057}));
  EXPECT_EQ(ChecksOfRows(rows), all);
  RowChecks channel2{};
  channel2[2] = true;
  EXPECT_EQ(ChecksOfRows({18053}), channel2) << "any row of a channel ticks its box";
  // The clock has no box, 12345 is no row at all, and 18064 is one past the highest data row.
  EXPECT_EQ(ChecksOfRows({17004, 12345, 18064}), none);
}

TEST_F(LanelensDialog, OptionSetStoresTheTickedRowsAndCancelStoresNothing) {
  const std::string ini = (dir.Path() / "Lanelens.ini").string();
  dialog->OnOption();
  CEdgelensOptionDlg *option = dialog->OptionDialog();
  ASSERT_NE(option, nullptr);
  EXPECT_TRUE(option->isVisible());
  EXPECT_EQ(option->windowTitle(), "Lanelens Option");
  EXPECT_EQ(option->FrequencyEdit()->text(), "100000.0000");
  option->Box(RowBox::kDataType)->setChecked(true);
  // More digits than the file keeps: three decimals are stored, so the text read back below ends
  // in .123.
  option->FrequencyEdit()->setText("27000.12345");
  lenstest::SavePicture(option, "lanelens-option");
  option->accept();
  EXPECT_EQ(plat::ReadProfileString("Lanelens", "data_0", "", ini), "17004");
  // The clock takes entries 0 and 1, so the first ticked row is entry 2. Reading the list back
  // yields the clock once.
  EXPECT_EQ(plat::ReadProfileString("Lanelens", "data_2", "", ini), "18059");
  EXPECT_EQ(plat::ReadProfileString("Lanelens", "frequency", "", ini), "27000.123");
  EXPECT_EQ(dialog->LoadSettings().Rows(), (std::vector<int>{17004, 18059}));

  // The accepted dialog must be gone before the next call, because OnOption returns at once while
  // one still exists.
  QApplication::processEvents();
  dialog->OnOption();
  option = dialog->OptionDialog();
  ASSERT_NE(option, nullptr);
  EXPECT_TRUE(option->Box(RowBox::kDataType)->isChecked());
  // Ticked and then rejected: the stored rows must not gain channel 0.
  option->Box(RowBox::kVcid0)->setChecked(true);
  option->reject();
  EXPECT_EQ(dialog->LoadSettings().Rows(), (std::vector<int>{17004, 18059}));
}

TEST_F(LanelensDialog, ClosingTheDialogCancelsItsOptionDialog) {
  dialog->OnOption();
  // A guarded pointer, because closing may delete the option dialog before the check below.
  QPointer<CEdgelensOptionDlg> option = dialog->OptionDialog();
  option->Box(RowBox::kVcid1)->setChecked(true);
  Deliver(WM_PLG_CLOSE);
  EXPECT_TRUE(option.isNull() || !option->isVisible());
  EXPECT_EQ(host.Got(WM_PLG_CLOSED).size(), 0u) << "posted, not yet delivered";
  QPointer<CEdgelensDlg> closed = dialog.release();  // the frame deletes a closed dialog
  QApplication::processEvents();
  EXPECT_TRUE(closed.isNull());
  EXPECT_EQ(host.Got(WM_PLG_CLOSED).size(), 1u);
  // The main dialog is gone by now, so a separate settings object reads the file.
  lens::EdgelensOption stored(lens::LensForm::Lanelens, dir.Path() / "Lanelens.so");
  stored.Load();
  EXPECT_TRUE(stored.Rows().empty()) << "cancelled: nothing stored";
}

// Every control of the dialog and of its option dialog shows whole, at every window height.
TEST_F(LanelensDialog, NothingIsCutOffAtAnyHeight) {
  // Ten rows: the clock, the four data bytes, DT, VCID and the three signals of channel 0.
  WriteRows({17004, 18063, 18062, 18061, 18060, 18059, 18058, 18046, 18047, 18048});
  for (int preset = 0; preset < 4; ++preset) {
    // DataWidth is the index of a height preset, of which the dialog registers four.
    WriteSetting("DataWidth", std::to_string(preset));
    dialog->ApplyWindowSize();
    EXPECT_EQ(layout_check::LayoutFaults(dialog.get()), std::vector<std::string>{}) << "preset " << preset;
    lenstest::SavePicture(dialog.get(), "lanelens-preset-" + std::to_string(preset));
  }
  dialog->OnOption();
  ASSERT_NE(dialog->OptionDialog(), nullptr);
  EXPECT_EQ(layout_check::LayoutFaults(dialog->OptionDialog()), std::vector<std::string>{});
  dialog->OptionDialog()->reject();
}

}  // namespace
}  // namespace lanelens
