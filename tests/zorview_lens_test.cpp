// Lanelens and Edgelens in the real ZORView: listed in its PLUGIN menu, started, closed by button and
// by Esc, started again and raised, stopped with the viewer, and following the recording it shows.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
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

// The waveform of a lens plug-in's dialog: the one widget that paints every pixel itself.
QWidget *WavePicture(QWidget *dialog) {
  for (QWidget *w : dialog->findChildren<QWidget *>()) {
    if (w->testAttribute(Qt::WA_OpaquePaintEvent)) return w;
  }
  return dialog;
}

// ZORView opens .dat, .frmt and .dat files in turn, among them two recordings of the same length
// and the same header. The viewer tells its plug-ins of no recording: a plug-in written to the
// protocol, which takes ZORMon's "SharedMonr" at a recording message, never opens it (and shows no
// box where ZORMon is not running). Lanelens and Edgelens show every recording opened: after each
// open their pictures are the ones they showed when that recording was opened before, and differ
// between the two recordings of one header.
TEST_F(LensInZorView, EveryOpenReachesThePluginsWithoutARecordingMessage) {
  copies_.Add("Tester.so");
  // Lanelens draws the rows chosen in its settings: the clock, a data byte, the data type and the
  // sync lines of channel 0.
  const std::string ini = (copies_.Plg() / "Lanelens.ini").string();
  int n = 0;
  for (const char *row : {"17004", "17004", "18060", "18059", "18046", "18047", "18048"}) {
    plat::WritePrivateProfileString("Lanelens", ("data_" + std::to_string(++n)).c_str(), row, ini.c_str());
  }
  ASSERT_EQ(Viewer().Plugins().Count(), 3);
  QWidget *lens[] = {Start(0), Start(1)};
  ASSERT_NE(Start(2), nullptr);
  const TestPluginWindow tester(Viewer().Plugins().Slot(2).PluginWindow());

  // Of each pair the second is the first with other values in the first data byte of every sample:
  // the same header (start time and all) and length, the same frames, another picture.
  for (const auto &[bus, sampleBytes, tag] : {std::tuple{zorsim::CameraBus::kParallel, 2u, "parallel"},
                                              std::tuple{zorsim::CameraBus::kMipi, 8u, "mipi"}}) {
    const auto first = lenstest::MakeSimRecording(bus, sampleBytes, 6, 32, 6);
    std::vector<std::uint8_t> second = first.bytes;
    for (std::size_t at = DatHeader::kSize; at < second.size(); at += sampleBytes) second[at] ^= 0x5A;
    PutFile(dir_.File(std::string(tag) + "-a.dat"), first.bytes);
    PutFile(dir_.File(std::string(tag) + "-b.dat"), second);
  }
  PutFile(dir_.File("list.frm"), viewer_test::MakeFrm(3, 16, 8));
  const std::string list = "list.frm\r\n";
  PutFile(dir_.File("list.frmt"), std::vector<std::uint8_t>(list.begin(), list.end()));

  std::map<std::string, std::array<QImage, 2>> shown;
  for (const char *name :
       {"parallel-a.dat", "list.frmt", "parallel-b.dat", "parallel-a.dat", "parallel-b.dat", "mipi-a.dat",
        "mipi-b.dat", "mipi-a.dat", "list.frmt", "mipi-b.dat"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Viewer().OpenRecordingFile(dir_.File(name)));
    ASSERT_NE(Viewer().View()->Decoder(), nullptr);
    TestHost::Settle();
    const auto [seen, firstTime] = shown.try_emplace(name);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i == 0 ? "Edgelens" : "Lanelens");
      QScrollBar *scroll = lenstest::WaveformScrollBar(lens[i]);
      ASSERT_NE(scroll, nullptr);
      if (std::string(name) == "list.frmt") {
        EXPECT_EQ(scroll->maximum(), 0) << "a frame list leaves the waveform empty";
        continue;
      }
      EXPECT_GT(scroll->maximum(), 0);
      const QImage picture = WavePicture(lens[i])->grab().toImage();
      if (const char *d = std::getenv("ZOR_TEST_PNG_DIR"); d != nullptr) {
        picture.save(QString("%1/%2-%3.png").arg(d, i == 0 ? "edgelens" : "lanelens", name));
      }
      if (firstTime) {
        seen->second[static_cast<std::size_t>(i)] = picture;
      } else {
        EXPECT_TRUE(picture == seen->second[static_cast<std::size_t>(i)]) << "the recording opened before";
      }
    }
  }
  for (const char *tag : {"parallel", "mipi"}) {
    for (int i = 0; i < 2; ++i) {
      EXPECT_FALSE(shown[std::string(tag) + "-a.dat"][static_cast<std::size_t>(i)] ==
                   shown[std::string(tag) + "-b.dat"][static_cast<std::size_t>(i)])
          << tag << " " << i << ": the two recordings of one header look different";
    }
  }
  for (const TestPluginRecord &r : tester.Records()) EXPECT_NE(r.msg, unsigned{WM_PLG_RECORDING});
  EXPECT_GT(tester.RecordCount(), 0u) << "the tester heard the frames";
  EXPECT_EQ(tester.RecordingOpens(), 0);
  EXPECT_EQ(tester.BoxesShown(), 0);
  EXPECT_TRUE(boxes_.shown.empty());

  // The tester does take ZORMon's recording when told of one: here there is none.
  plat::PostMessage(tester.Handle(), WM_PLG_RECORDING, 4096, 0);
  TestHost::Settle();
  EXPECT_EQ(tester.RecordingOpens(), 1);
  EXPECT_EQ(tester.BoxesShown(), 1);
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
