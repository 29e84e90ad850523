// ZORMon's window offscreen on a simulated board: monitoring paints the camera picture at the zoom,
// the status panes, stop and restart, the placement kept across starts and the picture on the clipboard.
#include "main_frame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "board_fixture.h"
#include "board_select.h"
#include "formats/dat_format.h"
#include "formats/frame_index.h"
#include "formats/frm_format.h"
#include "layout_check.h"
#include "main_frame_fixture.h"
#include "pix/picture_type.h"
#include "pix/pixel.h"
#include "platform/ini.h"
#include "platform/messages.h"
#include "platform/shared_memory.h"
#include "plugin/plugin_api.h"
#include "recording_messages.h"
#include "simframes/test_picture.h"
#include "testplugin/plugin_folder.h"
#include "testplugin/test_host.h"

namespace {

TEST_F(MainFrameOnBoard, MonitoringPaintsTheCameraPictureAtTheZoom) {
  AddCamera();
  WriteIni("[ZORMon]\nCutOutSizeLeft=0\nCutOutSizeTop=0\nCutOutSizeRight=0\nCutOutSizeBottom=0\n");
  Open();
  EXPECT_EQ(frame_->windowTitle(), "ZORMon");
  EXPECT_TRUE(frame_->MappingsOk());
  frame_->MonitoringStart();
  ASSERT_TRUE(frame_->IsMonitoring()) << (boxes_.shown.empty() ? "" : boxes_.shown.front());
  EXPECT_FALSE(frame_->Action(ID_MONITORING_START)->isEnabled());
  EXPECT_TRUE(frame_->Action(ID_MONITORING_STOP)->isEnabled());
  EXPECT_TRUE(frame_->Action(ID_MONITORING_START)->isVisible()) << "the menu keeps both items";
  EXPECT_EQ(frame_->PaneText(0), "Monitoring...");
  EXPECT_EQ(frame_->PaneText(1), "64 x 16 ");
  EXPECT_EQ(frame_->PaneText(2), " 0.00/0.00 fps");
  EXPECT_EQ(frame_->PaneText(3), "x1  ");
  ASSERT_TRUE(Until([&] { return frame_->View()->HasPicture() && frame_->Monitor().FramesCaptured() > 3; }));

  for (double zoom : {1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    frame_->MonitoringStop();
    if (zoom == 2.0) frame_->OnZoomUp();
    EXPECT_EQ(frame_->View()->Zoom(), zoom);
    // Bars across the picture; the rendered view shows each picture pixel zoom x zoom times.
    const QImage image = Rendered();
    ASSERT_GE(image.width(), kWidth * zoom);
    ASSERT_GE(image.height(), kHeight * zoom);
    for (int y = 0; y < kHeight; y += 3)
      for (int x = 0; x < kWidth; x += 5) {
        const QColor expected = PicturePixel(x, y);
        ASSERT_EQ(image.pixelColor(static_cast<int>(x * zoom), static_cast<int>(y * zoom)), expected)
            << x << "," << y;
        ASSERT_EQ(
            image.pixelColor(static_cast<int>(x * zoom + zoom - 1), static_cast<int>(y * zoom + zoom - 1)),
            expected);
      }
    // The first bar is white, the last black (unless the box is over them).
    const QColor first = PicturePixel(0, kHeight - 1), last = PicturePixel(kWidth - 1, kHeight - 1);
    EXPECT_TRUE(first == Shown(zorsim::kBarColours[0]) || first == Shown(zorsim::kBoxColour))
        << first.name().toStdString();
    EXPECT_TRUE(last == Shown(zorsim::kBarColours[7]) || last == Shown(zorsim::kBoxColour))
        << last.name().toStdString();
    // Right of the picture the background colour.
    if (image.width() > kWidth * zoom) {
      EXPECT_EQ(image.pixelColor(static_cast<int>(kWidth * zoom), 0), QColor(0x3F, 0x40, 0x40));
    }
    frame_->MonitoringStart();
    ASSERT_TRUE(frame_->IsMonitoring());
  }
  EXPECT_EQ(frame_->PaneText(3), "x2  ");
  frame_->OnStatusTimer();
  EXPECT_EQ(frame_->PaneText(4), "GDI");
  frame_->MonitoringStop();
  EXPECT_FALSE(frame_->IsMonitoring());
  EXPECT_TRUE(frame_->Action(ID_MONITORING_START)->isEnabled());
  EXPECT_EQ(frame_->PaneText(0), "");
  EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front();
}

TEST_F(MainFrameOnBoard, AnEditedCutOutNoBoardTakesStillMonitorsAndIsNotKept) {
  AddCamera();
  WriteIni("[ZORMon]\nCutOutSizeRight=65535\n");
  Open();
  for (int run = 0; run < 2; ++run) {
    frame_->MonitoringStart();
    ASSERT_TRUE(frame_->IsMonitoring()) << run << ": " << (boxes_.shown.empty() ? "" : boxes_.shown.front());
    ASSERT_TRUE(Until([&] { return frame_->View()->HasPicture(); }));
    EXPECT_EQ(frame_->PaneText(1), "64 x 16 ");
    frame_->MonitoringStop();
  }
  EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front();
  frame_.reset();
  EXPECT_EQ(plat::ReadProfileString("ZORMon", "CutOutSizeRight", "", (dir_ / "ZORMon.ini").string()), "2048");
}

TEST_F(MainFrameOnBoard, CtrlCPutsTheShownPictureOnTheClipboard) {
  AddCamera();
  Open();
  EXPECT_FALSE(frame_->CopyPictureToClipboard());
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{kTextNoFrameToSave});
  frame_->MonitoringStart();
  ASSERT_TRUE(Until([&] { return frame_->View()->HasPicture(); }));
  frame_->MonitoringStop();
  QGuiApplication::clipboard()->clear();
  frame_->activateWindow();
  QApplication::setActiveWindow(frame_.get());
  QTest::keyClick(frame_.get(), Qt::Key_C, Qt::ControlModifier);
  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  const QByteArray bmp = data->data("image/bmp");
  ASSERT_EQ(bmp.size(), 14 + 40 + kWidth * 3 * kHeight);
  EXPECT_EQ(bmp.left(2), "BM");
  const QImage image = QImage::fromData(bmp, "BMP");
  ASSERT_EQ(image.size(), QSize(kWidth, kHeight));
  EXPECT_EQ(image.pixelColor(3, 2), PicturePixel(3, 2));

  // The same picture as a bitmap file, and the frame as the board gave it behind a frame header.
  const std::string bmpPath = (dir_ / "shot.bmp").string(), rawPath = (dir_ / "shot.raw").string();
  ASSERT_TRUE(frame_->SaveNewestBitmap(bmpPath));
  EXPECT_EQ(QImage(QString::fromStdString(bmpPath)).pixelColor(5, 7), PicturePixel(5, 7));
  ASSERT_TRUE(frame_->SaveNewestRawFrame(rawPath));
  std::ifstream raw(rawPath, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(raw)), {});
  const auto header = FrmHeader::Parse(bytes);
  ASSERT_TRUE(header.ok());
  EXPECT_EQ(header.value().width, static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(header.value().height, static_cast<std::uint32_t>(kHeight));
  EXPECT_EQ(header.value().pictureType, std::uint32_t{PT_UYVY});
  EXPECT_EQ(bytes.size(), FrmHeader::kSize + header.value().dataBytes);
  EXPECT_GE(header.value().dataBytes, static_cast<std::uint32_t>(kWidth * kHeight * 2));
}

std::size_t Count(const std::vector<TestPluginRecord> &records, UINT msg) {
  return static_cast<std::size_t>(
      std::count_if(records.begin(), records.end(), [&](const TestPluginRecord &r) { return r.msg == msg; }));
}

TEST_F(MainFrameOnBoard, APluginSeesEveryShownFrameAndCanAskForASingleOne) {
  AddCamera();
  WriteIni("[ZORMon]\nCutOutSizeLeft=0\nCutOutSizeTop=0\nCutOutSizeRight=0\nCutOutSizeBottom=0\n");
  TestPluginFolder folder;
  folder.Add("watcher.so");
  pluginFolder_ = folder.Plg().string();
  Open();
  ASSERT_EQ(frame_->Plugins().Count(), 1);
  ASSERT_TRUE(frame_->Plugins().StartPlugin(0));
  ASSERT_TRUE(Until([&] { return frame_->Plugins().Slot(0).PluginWindow() != nullptr; }));
  const TestPluginWindow plugin(frame_->Plugins().Slot(0).PluginWindow());

  frame_->MonitoringStart();
  ASSERT_TRUE(Until([&] { return Count(plugin.Records(), WM_PLG_NEW_FRAME) >= 3; }));
  frame_->MonitoringStart();  // already running: only the report again
  frame_->MonitoringStop();
  TestHost::Settle();
  std::vector<TestPluginRecord> records = plugin.Records();
  EXPECT_EQ(Count(records, WM_PLG_MONITOR_START), 2u);
  EXPECT_EQ(Count(records, WM_PLG_MONITOR_STOP), 1u);
  const auto size =
      std::find_if(records.begin(), records.end(), [](auto &r) { return r.msg == WM_PLG_FRAME_SIZE; });
  ASSERT_NE(size, records.end());
  EXPECT_EQ(size->wParam, static_cast<WPARAM>(kWidth));
  EXPECT_EQ(size->lParam, static_cast<LPARAM>(kHeight));
  // The picture block: the header, then Y, U, V of every pixel.
  const std::vector<std::uint8_t> picture = plugin.Picture();
  ASSERT_EQ(picture.size(), PLG_PICTURE_HEADER_BYTES + std::size_t{kWidth} * kHeight * 3);
  FrameHeader header{};
  std::memcpy(&header, picture.data(), sizeof header);
  EXPECT_EQ(header.frameWidth, static_cast<std::uint32_t>(kWidth));
  // With each picture the peak the view found in it: the brightest Y, at its first pixel.
  std::uint8_t brightest = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < std::size_t{kWidth} * kHeight; ++i) {
    const std::uint8_t y = picture[PLG_PICTURE_HEADER_BYTES + 3 * i];
    if (y > brightest) brightest = y, first = i;
  }
  const auto last = [&](UINT msg) {
    return std::find_if(records.rbegin(), records.rend(), [&](auto &r) { return r.msg == msg; });
  };
  ASSERT_NE(last(WM_PLG_PEAK_VALUE), records.rend());
  ASSERT_NE(last(WM_PLG_PEAK_POS), records.rend());
  EXPECT_GT(brightest, 0);
  EXPECT_EQ(last(WM_PLG_PEAK_VALUE)->wParam, brightest);
  EXPECT_EQ(last(WM_PLG_PEAK_POS)->wParam, first % kWidth);
  EXPECT_EQ(last(WM_PLG_PEAK_POS)->lParam, static_cast<LPARAM>(first / kWidth));

  // A single frame on the plug-in's request, of another size than it expects.
  const std::size_t framesBefore = Count(plugin.Records(), WM_PLG_NEW_FRAME);
  ASSERT_TRUE(plugin.Post(WM_PLG_EXPECTED_SIZE, 32, 16));
  ASSERT_TRUE(plugin.Post(WM_PLG_STOP_AFTER_FRAME, 1, 1));
  ASSERT_TRUE(Until([&] { return Count(plugin.Records(), WM_PLG_STOP_AFTER_FRAME) == 1; }));
  EXPECT_FALSE(frame_->IsMonitoring());
  records = plugin.Records();
  EXPECT_GT(Count(records, WM_PLG_NEW_FRAME), framesBefore);
  const auto changed =
      std::find_if(records.begin(), records.end(), [](auto &r) { return r.msg == WM_PLG_STOP_AFTER_FRAME; });
  EXPECT_EQ(changed->wParam, 1u);
}

// What the window shows on its screen (the backing store), not a fresh rendering of the view.
QImage OnScreen(QWidget &window, QWidget &part) {
  const QImage whole =
      window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB888);
  const QPoint at = part.mapTo(&window, QPoint(0, 0));
  return whole.copy(QRect(at, part.size()));
}

// An overlay request while no new frame waits repaints the last picture with the overlay on it.
TEST_F(MainFrameOnBoard, AnOverlayRequestAfterMonitoringStoppedShowsOnTheLastPicture) {
  AddCamera();
  WriteIni("[ZORMon]\nCutOutSizeLeft=0\nCutOutSizeTop=0\nCutOutSizeRight=0\nCutOutSizeBottom=0\n");
  Open();
  frame_->MonitoringStart();
  ASSERT_TRUE(Until([&] { return frame_->View()->HasPicture(); }));
  frame_->MonitoringStop();
  QWidget &viewport = *frame_->View()->viewport();
  ASSERT_TRUE(Until([&] { return OnScreen(*frame_, viewport).pixelColor(0, 0) == PicturePixel(0, 0); }));

  const QColor red(255, 0, 0), blue(0, 0, 255);
  frame_->HandleMessage(WM_PLG_LINE0, 2, 10);  // column 10, red
  frame_->HandleMessage(WM_PLG_LINE1, 1, 5);   // row 5, blue
  ASSERT_TRUE(Until([&] { return OnScreen(*frame_, viewport).pixelColor(10, 0) == red; }));
  QImage shown = OnScreen(*frame_, viewport);
  for (int y : {0, 7, kHeight - 1}) EXPECT_EQ(shown.pixelColor(10, y), red) << y;
  for (int x : {0, 30, kWidth - 1}) EXPECT_EQ(shown.pixelColor(x, 5), blue) << x;
  EXPECT_EQ(shown.pixelColor(11, 0), PicturePixel(11, 0));

  frame_->HandleMessage(WM_PLG_LINE0, 0, 0);
  ASSERT_TRUE(Until([&] { return OnScreen(*frame_, viewport).pixelColor(10, 0) == PicturePixel(10, 0); }));
}

TEST_F(MainFrameOnBoard, WindowPlacementSurvivesARestart) {
  Open();
  // The first start: 400 high and wide enough for the whole tool bar.
  EXPECT_EQ(frame_->height(), 400);
  EXPECT_GE(frame_->width(), 400);
  EXPECT_GE(frame_->width(), frame_->ToolBar()->sizeHint().width());
  const QSize firstSize = frame_->size();
  frame_->setGeometry(120, 140, 800, 300);
  frame_->close();
  frame_.reset();
  Open();
  EXPECT_EQ(frame_->geometry(), QRect(120, 140, 800, 300));
  frame_.reset();

  WriteIni("[ZORMon]\nWindowX=-30000\nWindowY=10\nWindowWidth=500\nWindowHeight=300\n");
  Open();
  EXPECT_EQ(frame_->size(), firstSize);
}

TEST_F(MainFrameOnBoard, EveryStatusPaneShowsItsLongestTextAtEveryZoom) {
  Open();
  const auto samples = StatusPaneSamples();
  ASSERT_EQ(samples[3].size(), 11u) << "x1/16 to x64";
  // The narrowest the window can be, with the longest texts: still the whole tool bar.
  frame_->resize(frame_->minimumSizeHint());
  QApplication::processEvents();
  EXPECT_GE(frame_->width(), frame_->ToolBar()->sizeHint().width());
  QApplication::processEvents();
  for (const std::string &zoom : samples[3]) {
    SCOPED_TRACE(zoom);
    for (const std::string &pane0 : samples[0]) {
      frame_->SetStatusPanes({pane0, samples[1][0], samples[2][0], zoom, samples[4][0]});
      QApplication::processEvents();
      for (int i = 0; i < 5; ++i) {
        const QLabel *pane = frame_->Pane(i);
        ASSERT_TRUE(pane->isVisible()) << i;
        EXPECT_GE(pane->contentsRect().width(), pane->fontMetrics().horizontalAdvance(pane->text()))
            << "pane " << i << " \"" << pane->text().toStdString() << "\"";
        // Side by side in the window, none over the next.
        const auto left = [&](const QLabel *label) { return label->mapTo(frame_.get(), QPoint(0, 0)).x(); };
        if (i > 0) {
          EXPECT_LE(left(frame_->Pane(i - 1)) + frame_->Pane(i - 1)->width(), left(pane))
              << "panes " << i - 1;
        }
        EXPECT_LE(left(pane) + pane->width(), frame_->width()) << "pane " << i << " inside the window";
      }
    }
  }
}

// With Display on, the window shows the picture whole when it fits the screen, whatever the window
// was before (smaller with scroll bars, or maximised), and is maximised for a larger picture, which
// then scrolls inside it.
TEST_F(MainFrameOnBoard, AutomaticWindowSizeShowsThePictureWholeOrMaximises) {
  zorsim::BoardProfile profile = zorusb::test::Profile("parallel");
  profile.width = 640;
  profile.height = 480;
  profile.frameRate = 200;
  AddBoard(profile);
  WriteIni("[ZORMon]\nDisplay=false\n");
  Open();
  const QRect screen = frame_->screen()->availableGeometry();
  ASSERT_EQ(screen.size(), QSize(1024, 700));
  // The draw timer shows the frames as they come.
  const auto shown = [&] {
    QTest::qWait(300);
    return frame_->View()->HasPicture();
  };
  frame_->MonitoringStart();
  ASSERT_TRUE(shown());
  // A window made smaller by hand while Display was off shows scroll bars.
  frame_->resize(643, 400);
  shown();
  ASSERT_TRUE(frame_->View()->verticalScrollBar()->isVisible());
  struct Step {
    double zoom;
    bool maximised;
  };
  // Display switched on again; then zoomed past the screen and back.
  const Step steps[] = {{1, false}, {2, true}, {4, true}, {1, false}, {0.5, false}, {2, true}, {1, false}};
  frame_->Settings().Display = true;
  for (const Step &step : steps) {
    SCOPED_TRACE(testing::Message() << "x" << step.zoom);
    while (frame_->Settings().Zoom < step.zoom) frame_->OnZoomUp();
    while (frame_->Settings().Zoom > step.zoom) frame_->OnZoomDown();
    shown();
    const QSize picture(static_cast<int>(640 * step.zoom), static_cast<int>(480 * step.zoom));
    // The scroll bars follow their new ranges through a queued call: give a frame drawn late in
    // the wait (a slow build) time to settle, without accepting a window that stays wrong.
    const auto fits = [&] { return layout_check::PictureFitFaults(*frame_->View(), picture).empty(); };
    (void)QTest::qWaitFor(fits, 5000);
    EXPECT_EQ(frame_->isMaximized(), step.maximised);
    EXPECT_EQ(layout_check::PictureFitFaults(*frame_->View(), picture), std::vector<std::string>{});
  }
  frame_->MonitoringStop();
}

TEST_F(MainFrameOnBoard, ToolBarButtonsHavePicturesWithAFadedDisabledForm) {
  Open();
  const QList<QAction *> buttons = frame_->ToolBar()->actions();
  ASSERT_EQ(buttons.size(), 19);
  const QSize size = frame_->ToolBar()->iconSize();
  // The mean opacity of a picture: a disabled button must look clearly fainter.
  const auto opacity = [](const QImage &image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y));
    return sum / (image.width() * image.height());
  };
  std::set<QByteArray> distinct;
  for (QAction *button : buttons) {
    SCOPED_TRACE(button->toolTip().toStdString());
    ASSERT_FALSE(button->icon().isNull());
    EXPECT_FALSE(button->toolTip().isEmpty());
    const QImage normal =
        button->icon().pixmap(size, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage disabled =
        button->icon().pixmap(size, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_GT(opacity(normal), 20.0) << "a picture, not an empty square";
    EXPECT_LT(opacity(disabled), opacity(normal) * 0.6);
    distinct.insert(QByteArray(reinterpret_cast<const char *>(normal.constBits()), normal.sizeInBytes()));
  }
  // The Start and Stop buttons share a place; every other button has a picture of its own.
  EXPECT_EQ(distinct.size(), 19u);
  if (const char *out = std::getenv("ZOR_SCREENSHOT_DIR"))
    frame_->ToolBar()->grab().save(QString(out) + "/zormon-toolbar.png");
}

TEST(ViewRules, WindowSizeForThePictureAndThePixelUnderTheMouse) {
  // A 300-pixel-wide picture gets the 320-pixel minimum plus the frame's border.
  EXPECT_EQ(FitWindowToPicture(300, 200, 1, 20, 90, 1920, 1080), (AutoWindowSize{false, 340, 290}));
  EXPECT_EQ(FitWindowToPicture(640, 480, 2, 20, 90, 1920, 1080), (AutoWindowSize{false, 1300, 1050}));
  EXPECT_EQ(FitWindowToPicture(1900, 990, 1, 20, 90, 1920, 1080), (AutoWindowSize{false, 1920, 1080}));
  // Wider or taller than the screen: maximised, the scroll bars show the rest.
  EXPECT_EQ(FitWindowToPicture(1920, 1080, 1, 20, 90, 1920, 1080), (AutoWindowSize{true, 0, 0}));
  EXPECT_EQ(FitWindowToPicture(1901, 990, 1, 20, 90, 1920, 1080), (AutoWindowSize{true, 0, 0}));
  EXPECT_EQ(FitWindowToPicture(640, 991, 1, 20, 90, 1920, 1080), (AutoWindowSize{true, 0, 0}));
  EXPECT_EQ(FitWindowToPicture(640, 480, 4, 20, 90, 1600, 1000), (AutoWindowSize{true, 0, 0}));
  EXPECT_EQ(ClientToPicture(30, 0, 100, 0, 2), (PicturePoint{65, 0}));
  EXPECT_EQ(ClientToPicture(7, 9, 0, 3, 0.5), (PicturePoint{14, 24}));
}

TEST_F(MainFrameOnBoard, ZoomCommandsStopAtTheirLimits) {
  Open();
  for (int i = 0; i < 10; ++i) frame_->OnZoomUp();
  EXPECT_EQ(frame_->Settings().Zoom, 64);
  EXPECT_EQ(frame_->PaneText(3), "x64 ");
  for (int i = 0; i < 20; ++i) frame_->OnZoomDown();
  EXPECT_EQ(frame_->Settings().Zoom, 0.0625);
  EXPECT_EQ(frame_->PaneText(3), "x1/16  ");
  EXPECT_EQ(frame_->Action(ID_MONITORING_START)->text(), "Monitoring Start");
  EXPECT_EQ(frame_->Action(ID_RECORDING_VIEW)->text(), "Recording && View");
}

TEST_F(MainFrameOnBoard, TheRecordingCommandsAreEnabledAndTheFrameRecordingIsNot) {
  Open();
  const std::pair<int, Qt::Key> commands[] = {{ID_RECORDING_VIEW, Qt::Key_F6},
                                              {ID_RECORDING_SAVE, Qt::Key_F7},
                                              {ID_FRAME_RECORDING_VIEW, Qt::Key_F8},
                                              {ID_FRAME_RECORDING_SAVE, Qt::Key_F9}};
  for (const auto &[command, key] : commands) {
    SCOPED_TRACE(command);
    ASSERT_NE(frame_->Action(command), nullptr);
    EXPECT_TRUE(frame_->Action(command)->isEnabled());
    EXPECT_EQ(frame_->Action(command)->shortcut(), QKeySequence(key));
  }
  ASSERT_NE(frame_->Action(zormon::kCmdFrameRecording), nullptr);
  EXPECT_FALSE(frame_->Action(zormon::kCmdFrameRecording)->isEnabled());
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(MainFrameOnBoard, RecordingAndSaveStopsMonitoringWritesTheRecordFileAndStartsMonitoringAgain) {
  // A second of frames on the board's clock, which only the recording thread's polls move on by
  // more than real time: the recording cannot end before its first poll, however late that comes.
  AddCamera(10);
  Open();
  frame_->MonitoringStart();
  ASSERT_TRUE(frame_->IsMonitoring());
  // Ten frames, as many as the board's memory holds; the recording thread waits in its first poll
  // until released.
  recordFrames_ = 10;
  sleep_.Hold(zormon::CBoardRecording::kPollInterval);
  frame_->Action(ID_RECORDING_SAVE)->trigger();
  EXPECT_EQ(dialogs_, 1);
  EXPECT_EQ(askedKinds_, std::vector<zormon::RecordingFileKind>{zormon::RecordingFileKind::kRecord});
  ASSERT_TRUE(frame_->Recording().IsRecording()) << (boxes_.shown.empty() ? "" : boxes_.shown.front());
  EXPECT_FALSE(frame_->IsMonitoring()) << "monitoring stops for the recording";
  EXPECT_FALSE(frame_->Action(ID_MONITORING_START)->isEnabled());
  EXPECT_FALSE(frame_->Action(ID_MONITORING_STOP)->isEnabled());
  frame_->MonitoringStart();
  EXPECT_FALSE(frame_->IsMonitoring());
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{kTextRecordingRefusesMonitor});
  boxes_.shown.clear();

  sleep_.Release();
  // The delivery timer saves the file and restarts monitoring.
  ASSERT_TRUE(Until([&] { return !boxes_.shown.empty(); }));
  EXPECT_EQ(boxes_.shown,
            std::vector<std::string>{std::string(zormon::RecordingMessageText(zormon::kMsgFileWritten))});
  EXPECT_FALSE(frame_->Recording().IsRecording());
  ASSERT_TRUE(frame_->Recording().RecordingSucceeded());
  EXPECT_TRUE(frame_->IsMonitoring()) << "restarted after the delivery";
  EXPECT_FALSE(frame_->Action(ID_MONITORING_START)->isEnabled());
  EXPECT_TRUE(frame_->Action(ID_MONITORING_STOP)->isEnabled());

  const std::vector<std::uint8_t> file = ReadFile(dir_ / "run.dat");
  const auto header = DatHeader::Parse(file);
  ASSERT_TRUE(header.ok());
  const CRecordingData &data = frame_->RecordingData();
  EXPECT_GT(header->num_of_scan, 0u);
  EXPECT_LE(header->num_of_scan, data.AllocSize());
  EXPECT_EQ(file.size(), DatHeader::kSize + data.AllocSize());
  EXPECT_TRUE(std::equal(file.begin() + DatHeader::kSize,
                         file.begin() + DatHeader::kSize + header->num_of_scan, data.Buffer().begin()));
  frame_->MonitoringStop();
}

TEST_F(MainFrameOnBoard, MonitoringAndSaveStopsMonitoringForItsRunAndStartsItAgain) {
  AddCamera();
  bool monitoringDuringTheRun = true;
  monitoringSaveDialog_ = [&](zormon::CMonSaveDlg &dialog) {
    monitoringDuringTheRun = frame_->IsMonitoring();
    dialog.show();
    EXPECT_EQ(layout_check::ScreenFaults(&dialog), std::vector<std::string>{}) << "Monitoring & Save";
    dialog.FramesRadio()->setChecked(true);
    dialog.FramesEdit()->setText("5");
    dialog.PreviewCheck()->setChecked(false);
    dialog.FileNameEdit()->setText(QString::fromStdString((dir_ / "save.frm").string()));
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.OnExecute();
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000));
  };
  Open();
  EXPECT_TRUE(frame_->Action(ID_MONITORING_SAVE)->isEnabled());
  frame_->MonitoringStart();
  ASSERT_TRUE(frame_->IsMonitoring());
  frame_->Action(ID_MONITORING_SAVE)->trigger();
  EXPECT_FALSE(monitoringDuringTheRun);
  EXPECT_TRUE(frame_->IsMonitoring()) << "monitoring comes back after the run";
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{"ファイル出力が完了しました\n" +
                                                   (dir_ / "save.frmt").string() + "\n5 frames"});
  EXPECT_EQ(frame_->Settings().MonSaveFrameNum, 5);
  const auto lines = FrameIndexFile::Read((dir_ / "save.frmt").string());
  ASSERT_TRUE(lines.ok());
  EXPECT_EQ(*lines, std::vector<std::string>{(dir_ / "save0001.frm").string()});
  EXPECT_EQ(std::filesystem::file_size(dir_ / "save0001.frm"),
            std::uintmax_t{5 * (FrmHeader::kSize + kWidth * kHeight * 2)});
  frame_->MonitoringStop();
}

TEST_F(MainFrameOnBoard, OptionOkRecreatesTheMappingsAndRestartsMonitoringAndTheSettingsAreSaved) {
  AddCamera();
  TestPluginFolder folder;
  folder.Add("watcher.so");
  pluginFolder_ = folder.Plg().string();
  bool parallelDialog = false, monitoringDuringTheDialog = true;
  optionDialog_ = [&](zormon::COptionDialogBase &dialog) {
    parallelDialog = dynamic_cast<zormon::CZOR09OptionDialog *>(&dialog) != nullptr;
    monitoringDuringTheDialog = frame_->IsMonitoring();
    EXPECT_EQ(dialog.CameraWidthEdit()->text(), QString::number(kWidth));
    dialog.SharedMemoryEdit()->setText("64");
    dialog.RecordingTimeoutEdit()->setText("30");
    dialog.accept();
    return dialog.result() == QDialog::Accepted;
  };
  Open();
  ASSERT_TRUE(frame_->Plugins().StartPlugin(0));
  ASSERT_TRUE(Until([&] { return frame_->Plugins().Slot(0).PluginWindow() != nullptr; }));
  const TestPluginWindow plugin(frame_->Plugins().Slot(0).PluginWindow());
  EXPECT_TRUE(frame_->Action(ID_OPTION)->isEnabled());
  frame_->MonitoringStart();
  ASSERT_TRUE(frame_->IsMonitoring());
  frame_->Action(ID_OPTION)->trigger();
  EXPECT_TRUE(parallelDialog);
  EXPECT_FALSE(monitoringDuringTheDialog);
  EXPECT_TRUE(frame_->IsMonitoring());
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{});
  EXPECT_EQ(frame_->RecordingMappingBytes(), std::size_t{64} << 20);
  EXPECT_EQ(frame_->PluginMappingBytes(), std::size_t{32} << 20);
  // The started plug-in hears of the new sizes, the cut-out and the window mode.
  ASSERT_TRUE(Until([&] { return Count(plugin.Records(), WM_PLG_MEMORY_SIZES) == 1; }));
  const std::vector<TestPluginRecord> records = plugin.Records();
  const auto sizes =
      std::find_if(records.begin(), records.end(), [](auto &r) { return r.msg == WM_PLG_MEMORY_SIZES; });
  EXPECT_EQ(sizes->wParam, static_cast<WPARAM>(32u << 20));
  EXPECT_EQ(sizes->lParam, static_cast<LPARAM>(64u << 20));
  EXPECT_EQ(Count(records, WM_PLG_CUTOUT), 1u);
  EXPECT_EQ(Count(records, WM_PLG_DISPLAY), 1u);
  frame_->MonitoringStop();
  frame_.reset();
  std::ifstream ini(dir_ / "ZORMon.ini");
  const std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("SharedMemorySizeMByte=64"), std::string::npos);
  EXPECT_NE(text.find("RECTIMEOUT=30"), std::string::npos);
}

TEST_F(MainFrameOnBoard, OptionCancelChangesNothingAndAMipiBoardGetsTheMipiDialog) {
  AddMipiBoard();
  bool mipiDialog = false;
  optionDialog_ = [&](zormon::COptionDialogBase &dialog) {
    mipiDialog = dynamic_cast<zormon::CDRU06OptionDialog *>(&dialog) != nullptr;
    dialog.SharedMemoryEdit()->setText("64");
    dialog.reject();
    return false;
  };
  Open();
  frame_->Action(ID_OPTION)->trigger();
  EXPECT_TRUE(mipiDialog);
  EXPECT_EQ(frame_->Settings().SharedMemorySizeMByte, 128);
  EXPECT_EQ(frame_->RecordingMappingBytes(), std::size_t{128} << 20);
}

TEST_F(MainFrameOnBoard, OptionWithoutABoardSaysSoAndShowsNoDialog) {
  bool shown = false;
  optionDialog_ = [&](zormon::COptionDialogBase &) { return shown = true; };
  Open();
  frame_->Action(ID_OPTION)->trigger();
  EXPECT_FALSE(shown);
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{std::string(
                              zormon::RecordingMessageText(zormon::kMsgHardwareSettingUnreadable))});
}

TEST_F(MainFrameOnBoard, TheInformationDialogShowsTheBoardAndFollowsTheFramesWhileMonitoring) {
  AddCamera();
  Open();
  frame_->Action(ID_MONITORING_INFO)->trigger();
  zormon::CMonitoringInfoDialog *info = frame_->InfoDialog();
  ASSERT_NE(info, nullptr);
  EXPECT_NE(dynamic_cast<zormon::CZOR09MonitoringInfoDialog *>(info), nullptr);
  EXPECT_TRUE(frame_->Action(ID_MONITORING_INFO)->isChecked());
  EXPECT_EQ(info->FieldText(1013), QString::number(kWidth));
  EXPECT_EQ(info->FieldText(1014), QString::number(kHeight));
  EXPECT_EQ(info->FieldText(1017), "");
  frame_->MonitoringStart();
  ASSERT_TRUE(Until([&] {
    frame_->OnStatusTimer();
    frame_->OnInfoTimer();
    return info->FieldText(1017) == QString::number(kWidth);
  }));
  EXPECT_EQ(info->FieldText(1018), QString::number(kHeight));
  frame_->MonitoringStop();
  frame_->OnInfoTimer();
  EXPECT_EQ(info->FieldText(1017), "");
  // The command closes it again; the item follows.
  frame_->Action(ID_MONITORING_INFO)->trigger();
  EXPECT_EQ(frame_->InfoDialog(), nullptr);
  EXPECT_FALSE(frame_->Action(ID_MONITORING_INFO)->isChecked());
}

TEST_F(MainFrameOnBoard, TheMipiInformationDialogShowsTheReceiver) {
  AddMipiBoard(50);
  Open();
  frame_->Action(ID_MONITORING_INFO)->trigger();
  auto *info = dynamic_cast<zormon::CDRU06MonitoringInfoDialog *>(frame_->InfoDialog());
  ASSERT_NE(info, nullptr);
  frame_->OnInfoTimer();
  EXPECT_EQ(info->BoardName(), "DRU-06");
  EXPECT_TRUE(info->windowTitle().startsWith("Monitoring Infomation CC:55,47,30,36"))
      << info->windowTitle().toStdString();
  EXPECT_TRUE(info->MipiText().contains(" - 0x1E YUV422 8 bit")) << info->MipiText().toStdString();
  EXPECT_TRUE(info->MipiText().contains("TCB_DEPR = " + QString::number(kHeight)))
      << info->MipiText().toStdString();
  frame_->CloseInfoDialog();
}

// TCB_FPS is the camera's rate, from the receiver's frame period as the board measures it.
TEST_F(MainFrameOnBoard, TheMipiInformationShowsTheCamerasFrameRate) {
  for (const double rate : {15.0, 30.0, 60.0}) {
    SCOPED_TRACE(rate);
    TearDown();
    SetUp();
    AddMipiBoard(rate);
    Open();
    frame_->Action(ID_MONITORING_INFO)->trigger();
    auto *info = dynamic_cast<zormon::CDRU06MonitoringInfoDialog *>(frame_->InfoDialog());
    ASSERT_NE(info, nullptr);
    frame_->OnInfoTimer();
    const QString text = info->MipiText();
    const qsizetype at = text.indexOf("TCB_FPS = ");
    ASSERT_GE(at, 0) << text.toStdString();
    const QString shown = text.mid(at + 10, text.indexOf('\n', at) - at - 10).trimmed();
    EXPECT_NEAR(shown.toDouble(), rate, 0.01) << shown.toStdString();
    frame_->CloseInfoDialog();
  }
}

// The dialog's first reading, and every refresh while monitoring, show the receiver's values, whether
// the dialog opens before monitoring or while it runs.
TEST_F(MainFrameOnBoard, TheMipiInformationShowsTheReceiverFromTheFirstReading) {
  AddMipiBoard(50);
  Open();
  const auto expectReceiver = [&](const char *when) {
    SCOPED_TRACE(when);
    auto *info = dynamic_cast<zormon::CDRU06MonitoringInfoDialog *>(frame_->InfoDialog());
    ASSERT_NE(info, nullptr);
    const QString text = info->MipiText();
    EXPECT_NE(info->FieldText(1037).toStdString(), "0.000");
    EXPECT_TRUE(text.contains(" - 0x1E YUV422 8 bit")) << text.toStdString();
    EXPECT_FALSE(text.contains("TCB_FPS = inf")) << text.toStdString();
    EXPECT_TRUE(text.contains("TCB_DEPR = " + QString::number(kHeight))) << text.toStdString();
  };
  frame_->MonitoringStart();
  ASSERT_TRUE(frame_->IsMonitoring());
  frame_->Action(ID_MONITORING_INFO)->trigger();
  expectReceiver("opened while monitoring");
  frame_->OnStatusTimer();
  frame_->OnInfoTimer();
  expectReceiver("refreshed while monitoring");
  frame_->Action(ID_MONITORING_INFO)->trigger();
  frame_->MonitoringStop();
  frame_.reset();
  // A new window knows no board model before its first reading.
  Open();
  frame_->Action(ID_MONITORING_INFO)->trigger();
  expectReceiver("opened while idle");
  frame_->CloseInfoDialog();
}

TEST_F(MainFrameOnBoard, OneFrameRecordingAndViewHandsTheRecordingToTheViewerWindow) {
  AddCamera();
  Open();
  MessageSink viewer;
  QObject context;
  const HWND viewerWindow = plat::RegisterWindow(&viewer, &context, zormon::kViewerTitle);
  // The board as monitoring leaves it set up.
  frame_->MonitoringStart();
  ASSERT_TRUE(Until([&] { return frame_->View()->HasPicture(); }));
  frame_->MonitoringStop();
  frame_->activateWindow();
  QApplication::setActiveWindow(frame_.get());
  QTest::keyClick(frame_.get(), Qt::Key_F8);
  ASSERT_TRUE(frame_->Recording().IsRecording()) << (boxes_.shown.empty() ? "" : boxes_.shown.front());
  EXPECT_EQ(dialogs_, 0) << "the 1-frame commands ask nothing";
  EXPECT_TRUE(askedKinds_.empty());
  EXPECT_TRUE(frame_->Settings().isFrames);
  EXPECT_EQ(frame_->Settings().FrameNum, 1);
  ASSERT_TRUE(Until([&] { return !viewer.received.empty() || !boxes_.shown.empty(); }));
  plat::UnregisterWindow(viewerWindow);
  EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front();
  EXPECT_EQ(frame_->PaneText(0), "Recording was completed.");

  // The count of the hand-over, with the picture type; the mapping starts with the recording.
  const std::uint64_t count = DatHeader::kSize + frame_->RecordingData().AllocSize();
  ASSERT_EQ(viewer.received.size(), 1u);
  EXPECT_EQ(viewer.received[0].msg, UINT{WM_VIEW_RECORDING});
  EXPECT_EQ(viewer.received[0].wParam, count);
  EXPECT_EQ(viewer.received[0].lParam, static_cast<LPARAM>(frame_->Settings().PictureType));
  plat::NamedMapping mapping;
  ASSERT_EQ(mapping.Open("SharedMonr-test-" + std::to_string(getpid()), plat::NamedMapping::Access::ReadOnly),
            plat::kErrorSuccess);
  const auto header = DatHeader::Parse({mapping.Data(), mapping.Size()});
  ASSERT_TRUE(header.ok());
  EXPECT_GE(header->num_of_scan, std::uint32_t{kWidth * kHeight * 2});
  EXPECT_FALSE(frame_->IsMonitoring()) << "it did not run before";
}

}  // namespace

namespace {

class ColourBarsOnProfile : public MainFrameOnBoard {
protected:
  // A run on the open window's board shows the profile's colour bars, white first, in their colours.
  void ExpectColourBars(const zorsim::BoardProfile &profile);
  // The profile's board with a small camera, so that a test of many runs stays quick under the sanitizers.
  static zorsim::BoardProfile Small(zorsim::BoardProfile profile, unsigned width, unsigned height) {
    profile.width = width;
    profile.height = height;
    return profile;
  }
};

void ColourBarsOnProfile::ExpectColourBars(const zorsim::BoardProfile &profile) {
  frame_->MonitoringStart();
  ASSERT_TRUE(frame_->IsMonitoring()) << (boxes_.shown.empty() ? "" : boxes_.shown.front());
  // The view keeps an earlier run's picture until this run's frames are drawn.
  const std::uint64_t before = frame_->Monitor().FramesCaptured();
  ASSERT_TRUE(Until([&] { return frame_->Monitor().FramesCaptured() > before + 3; }));
  QApplication::processEvents();
  ASSERT_TRUE(frame_->View()->HasPicture());
  frame_->MonitoringStop();
  const int w = frame_->View()->FrameWidth(), h = frame_->View()->FrameHeight();
  ASSERT_EQ(w, static_cast<int>(profile.width));
  ASSERT_EQ(h, static_cast<int>(profile.height));
  const auto &dib = frame_->View()->Picture();
  for (int bar = 0; bar < 8; ++bar) {
    SCOPED_TRACE(bar);
    // The bar's centre on the bottom row, the row farthest from the box.
    const int x = (2 * bar + 1) * w / 16;
    const std::uint8_t *p = &dib[static_cast<std::size_t>(3 * x)];  // bottom-up: row 0 is the bottom
    const QColor shown(p[2], p[1], p[0]);
    EXPECT_TRUE(shown == Shown(zorsim::kBarColours[static_cast<std::size_t>(bar)]) ||
                shown == Shown(zorsim::kBoxColour))
        << shown.name().toStdString();
  }
  EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front();
}

// Every board the run script offers shows its colour bars with a fresh ZORMon.ini.
class FreshSettingsOnProfile : public ColourBarsOnProfile,
                               public ::testing::WithParamInterface<const char *> {};

TEST_P(FreshSettingsOnProfile, ShowsTheColourBars) {
  const zorsim::BoardProfile profile = zorusb::test::Profile(GetParam());
  AddBoard(profile);
  Open();
  ExpectColourBars(profile);
}

// One ZORMon.ini for one board after another, each in a ZORMon of its own: the picture type a MIPI
// board's run takes from its data type is that run's own, so the parallel boards after it still show
// their true colours.
TEST_F(ColourBarsOnProfile, OneSettingsFileShowsEveryBoardInItsTrueColours) {
  bool first = true;
  for (const char *name : {"parallel", "mipi", "mipi2", "parallel2", "parallel"}) {
    SCOPED_TRACE(name);
    if (!first) {
      frame_.reset();  // the settings are saved
      // The next program starts on the library and the boards afresh.
      BoardTest::TearDown();
      BoardTest::SetUp();
    }
    first = false;
    const zorsim::BoardProfile profile = Small(zorusb::test::Profile(name), 64, 16);
    AddBoard(profile);
    Open();
    ExpectColourBars(profile);
    if (HasFatalFailure()) return;
  }
  frame_.reset();
  EXPECT_EQ(CZOROptions(dir_.string()).PictureType, PT_UYVY);
}

// One ZORMon with a MIPI and a parallel board at once: each board chosen in Board Select is set up
// for itself, so it is measured and shown as the board it is, however often the choice changes.
TEST_F(ColourBarsOnProfile, BoardSelectShowsEachBoardInItsTrueColours) {
  const zorsim::BoardProfile mipi = Small(zorusb::test::Profile("mipi"), 128, 32);
  const zorsim::BoardProfile parallel = Small(zorusb::test::Profile("parallel"), 64, 16);
  AddBoard(mipi);
  AddBoard(parallel);
  int choose = 0;
  boardSelect_ = [&](CBoardSelect &dialog) {
    dialog.List()->setCurrentIndex(choose);
    dialog.accept();
    return true;
  };
  Open();
  for (const int chosen : {0, 1, 0, 1}) {
    SCOPED_TRACE(chosen);
    choose = chosen;
    frame_->Action(ID_BOARD_SELECT)->trigger();
    ExpectColourBars(chosen == 0 ? mipi : parallel);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(RunScriptProfiles, FreshSettingsOnProfile,
                         ::testing::Values("parallel", "parallel2", "mipi", "mipi2"));

}  // namespace

namespace {

TEST_F(MainFrameOnBoard, AFailedHandOverToTheViewerEndsLikeAnyFailedRecording) {
  AddCamera();
  Open();
  frame_->MonitoringStart();
  ASSERT_TRUE(Until([&] { return frame_->View()->HasPicture(); }));
  // No viewer window, and no viewer program beside the tests: the hand-over cannot happen.
  frame_->Action(ID_FRAME_RECORDING_VIEW)->trigger();
  ASSERT_TRUE(Until([&] { return !boxes_.shown.empty() && !frame_->Recording().IsRecording(); }));
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{
                              std::string(zormon::RecordingMessageText(zormon::kMsgViewerStartFailed))});
  EXPECT_NE(frame_->PaneText(0), "Recording...");
  EXPECT_NE(frame_->PaneText(0), "Recording was completed.");
  // Monitoring runs again, as after a delivered recording, and stops and starts as usual.
  EXPECT_TRUE(frame_->IsMonitoring());
  EXPECT_TRUE(frame_->Action(ID_MONITORING_STOP)->isEnabled());
  frame_->MonitoringStop();
  EXPECT_TRUE(frame_->Action(ID_MONITORING_START)->isEnabled());
  EXPECT_TRUE(frame_->Action(ID_FRAME_RECORDING_VIEW)->isEnabled());
  frame_->MonitoringStart();
  EXPECT_TRUE(frame_->IsMonitoring());
  frame_->MonitoringStop();
  EXPECT_EQ(boxes_.shown.size(), 1u);
}

}  // namespace
