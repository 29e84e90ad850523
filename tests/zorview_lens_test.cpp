// Lanelens and Edgelens in the real ZORView: listed in its PLUGIN menu, started, closed by button and
// by Esc, started again and raised, stopped with the viewer, and following the recording it shows.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "lens_test_support.h"
#include "plgframe_testing/frame_fixture.h"
#include "recording_fixtures.h"
#include "viewer_fixture.h"

namespace {

using viewer_test::PutFile;
using zorview::CMainFrame;

class LensInZorView : public viewer_test::ViewerTest {
protected:
  void SetUp() override {
    ViewerTest::SetUp();
    edgelens_ = copies_.AddCopy(ZOR_EDGELENS, "Edgelens.so");
    lanelens_ = copies_.AddCopy(ZOR_LANELENS, "Lanelens.so");
  }
  void TearDown() override {
    viewer_.reset();
    ViewerTest::TearDown();
  }
  // ZORView with its recording mappings named like the real ones, with a suffix of this test.
  CMainFrame &Viewer() {
    if (!viewer_) {
      zorview::ViewerPorts ports = Ports();
      ports.pluginFolder = copies_.Plg().string();
      ports.viewOnlyMappingName = "SharedViewOnly-" + tag_;
      ports.viewMappingName = "SharedView-" + tag_;
      ports.monitorRecordingMappingName = "SharedMonr-" + tag_;
      viewer_ = std::make_unique<CMainFrame>(ports);
      viewer_->show();
      QApplication::processEvents();
    }
    return *viewer_;
  }
  // Chooses slot `index` in the PLUGIN menu and waits for its dialog.
  QWidget *Start(int index) {
    Viewer().OnPluginCommand(zorview::ID_FIRST_PLUGIN + index);
    EXPECT_TRUE(Until([&] { return Viewer().Plugins().Slot(index).PluginWindow() != nullptr; }));
    return DialogOf(Viewer().Plugins().Slot(index).PluginWindow());
  }

  PluginCopies copies_;
  std::string edgelens_, lanelens_;
  std::unique_ptr<CMainFrame> viewer_;
};

TEST_F(LensInZorView, BothAreListedWithTheirVersion) {
  CPluginControl &plugins = Viewer().Plugins();
  ASSERT_EQ(plugins.Count(), 2);
  EXPECT_EQ(plugins.Slot(0).MenuName(), "Edgelens");
  EXPECT_EQ(plugins.Slot(1).MenuName(), "Lanelens");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(plugins.Slot(i).Version(), plat::ProductVersionOf(i == 0 ? edgelens_ : lanelens_));
    EXPECT_EQ(plugins.Slot(i).EntryName(), PLG_EXPORT_CREATE_PLUGIN);
    EXPECT_EQ(plugins.Slot(i).Kind(), kPluginKindBoth);
    EXPECT_FALSE(plugins.Slot(i).IsStarted());
  }
}

TEST_F(LensInZorView, ClosedByButtonOrEscItCanBeStartedAgainAndIsRaisedWhileOpen) {
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    const CPluginAccess &slot = Viewer().Plugins().Slot(index);
    for (const bool escape : {false, true}) {
      QPointer<QWidget> dialog = Start(index);
      ASSERT_FALSE(dialog.isNull());
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_EQ(dialog->windowTitle().toStdString(), slot.MenuName() + " V" + slot.Version());
      // Chosen again while open: the same dialog comes to the front.
      dialog->showMinimized();
      Viewer().OnPluginCommand(zorview::ID_FIRST_PLUGIN + index);
      EXPECT_FALSE(dialog->isMinimized());
      if (escape) {
        QTest::keyClick(dialog, Qt::Key_Escape);
      } else {
        dialog->close();
      }
      ASSERT_TRUE(Until([&] { return dialog.isNull() && !slot.IsStarted(); })) << "ZORView heard WM_PLG_CLOSED";
      EXPECT_EQ(slot.PluginWindow(), nullptr);
    }
  }
}

TEST_F(LensInZorView, StoppedWithTheViewer) {
  QPointer<QWidget> lanelens = Start(1);
  QPointer<QWidget> edgelens = Start(0);
  ShortWaitSignal bound(2000);
  viewer_.reset();
  EXPECT_TRUE(lanelens.isNull());
  EXPECT_TRUE(edgelens.isNull());
}

// Settings no part of Edgelens can use, in the file beside it: it starts as at its defaults and takes
// the recording, instead of reading billions of values.
TEST_F(LensInZorView, EdgelensWithSettingsItCannotUseStartsAtItsDefaults) {
  std::filesystem::path ini = edgelens_;
  ini.replace_extension(".ini");
  const std::string text =
      "[Edgelens]\r\nValueCnt=2147483647\r\nDataWidth=-7\r\nfrequency=-1\r\nSyncMode=9\r\n";
  PutFile(ini.string(), std::vector<std::uint8_t>(text.begin(), text.end()));
  const auto rec = lenstest::MakeSimRecording(zorsim::CameraBus::kParallel, 2, 6, 32, 6);
  PutFile(dir_.File("run.dat"), rec.bytes);
  ASSERT_TRUE(Viewer().OpenRecordingFile(dir_.File("run.dat")));
  QWidget *dialog = Start(0);
  ASSERT_NE(dialog, nullptr);
  TestHost::Settle();
  QScrollBar *scroll = lenstest::WaveformScrollBar(dialog);
  ASSERT_NE(scroll, nullptr);
  EXPECT_GT(scroll->maximum(), 0) << "the plug-in took the recording";
  EXPECT_TRUE(boxes_.shown.empty());
}

// The recording ZORView opens reaches the plug-in; scrolling the plug-in moves ZORView's frame.
struct Follow {
  const char *name;
  int slot;
  zorsim::CameraBus bus;
  unsigned sampleBytes;
};
std::ostream &operator<<(std::ostream &out, const Follow &f) { return out << f.name; }

class LensFollowsZorView : public LensInZorView, public testing::WithParamInterface<Follow> {};

TEST_P(LensFollowsZorView, ScrollingMovesTheViewersFrame) {
  const Follow &f = GetParam();
  QWidget *dialog = Start(f.slot);
  const auto rec = lenstest::MakeSimRecording(f.bus, f.sampleBytes, 6, 32, 6);
  PutFile(dir_.File("run.dat"), rec.bytes);
  ASSERT_TRUE(Viewer().OpenRecordingFile(dir_.File("run.dat")));
  CRecordingDataAnalyze *decoder = Viewer().View()->Decoder();
  ASSERT_NE(decoder, nullptr);
  ASSERT_GT(decoder->FrameCount(), 3);
  EXPECT_EQ(decoder->CurrentFrameIndex(), 0);
  TestHost::Settle();  // the published messages reach the plug-in
  QScrollBar *scroll = lenstest::WaveformScrollBar(dialog);
  ASSERT_NE(scroll, nullptr);
  ASSERT_GT(scroll->maximum(), 0) << "the plug-in took the recording";
  scroll->setSliderPosition(scroll->maximum() / 2);
  EXPECT_GE(decoder->CurrentFrameIndex(), 1);
  EXPECT_LE(decoder->CurrentFrameIndex(), 4);
  scroll->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(decoder->CurrentFrameIndex(), 0);
}

// Every recording ZORView opens replaces the one the plug-in shows: a frame list, which the waveform
// cannot show, empties it, and the next recording fills it again.
TEST_F(LensInZorView, EveryRecordingOpenedReplacesThePluginsOne) {
  QWidget *dialog = Start(0);
  QScrollBar *scroll = lenstest::WaveformScrollBar(dialog);
  ASSERT_NE(scroll, nullptr);
  const auto rec = lenstest::MakeSimRecording(zorsim::CameraBus::kParallel, 2, 6, 32, 6);
  PutFile(dir_.File("run.dat"), rec.bytes);
  PutFile(dir_.File("list.frm"), viewer_test::MakeFrm(3, 16, 8));
  const std::string list = "list.frm\r\n";
  PutFile(dir_.File("list.frmt"), std::vector<std::uint8_t>(list.begin(), list.end()));
  for (const char *name : {"run.dat", "list.frmt", "run.dat", "list.frmt"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Viewer().OpenRecordingFile(dir_.File(name)));
    ASSERT_NE(Viewer().View()->Decoder(), nullptr);
    TestHost::Settle();
    if (std::string(name) == "run.dat") {
      EXPECT_GT(scroll->maximum(), 0) << "the plug-in took the recording";
    } else {
      EXPECT_EQ(scroll->maximum(), 0) << "the plug-in still shows the recording before";
    }
  }
  EXPECT_TRUE(boxes_.shown.empty());
}

// A click on ZORView's picture puts the sample of the pixel clicked at the plug-in's left edge: the
// line's first picture sample, two 16-bit samples per pixel further (4 pixels per sample at zoom 1).
TEST_F(LensInZorView, ClickedPixelLandsOnItsSampleInThePlugin) {
  QWidget *dialog = Start(0);
  QScrollBar *scroll = lenstest::WaveformScrollBar(dialog);
  ASSERT_NE(scroll, nullptr);
  const auto rec = lenstest::MakeSimRecording(zorsim::CameraBus::kParallel, 2, 6, 32, 6);
  PutFile(dir_.File("run.dat"), rec.bytes);
  ASSERT_TRUE(Viewer().OpenRecordingFile(dir_.File("run.dat")));
  const CRecordingDataAnalyze *decoder = Viewer().View()->Decoder();
  ASSERT_NE(decoder, nullptr);
  Viewer().View()->Settings().Zoom = 1;
  Viewer().View()->Render(true);
  TestHost::Settle();
  QWidget *picture = Viewer().View()->viewport();
  for (const QPoint at : {QPoint(3, 2), QPoint(1, 3), QPoint(31, 5), QPoint(10, 1)}) {
    SCOPED_TRACE(testing::Message() << at.x() << ", " << at.y());
    ASSERT_GT(decoder->LineStarts().at(0).size(), static_cast<std::size_t>(at.y()));
    const std::int64_t sample = decoder->LineStarts()[0][static_cast<std::size_t>(at.y())] + 2 * at.x();
    QTest::mouseClick(picture, Qt::LeftButton, {}, at);
    TestHost::Settle();
    EXPECT_EQ(scroll->value(), 4 * sample);
  }
}

INSTANTIATE_TEST_SUITE_P(Plugins, LensFollowsZorView,
                         testing::Values(Follow{"Lanelens", 1, zorsim::CameraBus::kMipi, 8},
                                         Follow{"Edgelens", 0, zorsim::CameraBus::kParallel, 2}),
                         [](const testing::TestParamInfo<Follow> &info) { return std::string(info.param.name); });

}  // namespace
