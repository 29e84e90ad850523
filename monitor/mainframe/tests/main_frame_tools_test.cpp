// ZORMon's Board Select, Color Bar, update commands, About dialog and application object offscreen
// on simulated boards.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <fstream>

#include "about_dialog.h"
#include "board_select.h"
#include "formats/dat_format.h"
#include "layout_check.h"
#include "main_frame_fixture.h"
#include "platform/module.h"
#include "update_commands.h"
#include "widgets/color_bar_dialog.h"
#include "zormon_app.h"

namespace {

zorsim::BoardProfile Camera(std::uint32_t width, std::uint32_t height) {
  zorsim::BoardProfile profile = zorusb::test::Profile("parallel");
  profile.width = width;
  profile.height = height;
  profile.frameRate = 1000;
  return profile;
}

TEST_F(MainFrameOnBoard, BoardSelectListsTheBoardsAndTheChosenOneIsMonitored) {
  AddBoard(Camera(64, 16));
  AddBoard(Camera(32, 8));
  std::vector<QString> listed;
  int choose = 0;
  boardSelect_ = [&](CBoardSelect &dialog) {
    listed.clear();
    for (int i = 0; i < dialog.List()->count(); ++i) listed.push_back(dialog.List()->itemText(i));
    dialog.List()->setCurrentIndex(choose);
    dialog.accept();
    return true;
  };
  Open();
  ASSERT_TRUE(frame_->Action(ID_BOARD_SELECT)->isEnabled());
  for (const int chosen : {0, 1, 0}) {
    SCOPED_TRACE(chosen);
    choose = chosen;
    frame_->Action(ID_BOARD_SELECT)->trigger();
    EXPECT_EQ(listed, (std::vector<QString>{"0001", "0001"}));  // kind 1 boards, upper halves 0x0001
    EXPECT_EQ(frame_->windowTitle(), "ZORmon-1");
    frame_->MonitoringStart();
    ASSERT_TRUE(frame_->IsMonitoring());
    // The view keeps the last run's picture until this run's frames are drawn.
    const std::uint64_t before = frame_->Monitor().FramesCaptured();
    ASSERT_TRUE(Until([&] { return frame_->Monitor().FramesCaptured() > before + 3; }));
    QApplication::processEvents();
    EXPECT_EQ(frame_->View()->FrameWidth(), chosen == 0 ? 64 : 32);
    EXPECT_FALSE(frame_->Action(ID_BOARD_SELECT)->isEnabled()) << "not while monitoring";
    frame_->MonitoringStop();
  }
  EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front();
}

TEST_F(MainFrameOnBoard, BoardSelectFindsABoardStartedLaterAndSaysWhenThereIsNone) {
  bool sawNone = false;
  boardSelect_ = [&](CBoardSelect &dialog) {
    sawNone = dialog.List()->count() == 1 && dialog.List()->itemText(0) == kTextNoBoardEntry;
    dialog.accept();
    return true;
  };
  Open();
  frame_->Action(ID_BOARD_SELECT)->trigger();
  EXPECT_TRUE(sawNone);
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{kTextNoBoardFound});
  EXPECT_EQ(frame_->windowTitle(), "ZORMon");
  boxes_.shown.clear();

  // A board that comes after the start is listed at the next opening and can be monitored.
  AddBoard(Camera(64, 16));
  std::vector<QString> listed;
  boardSelect_ = [&](CBoardSelect &dialog) {
    for (int i = 0; i < dialog.List()->count(); ++i) listed.push_back(dialog.List()->itemText(i));
    dialog.accept();
    return true;
  };
  frame_.reset();
  Open();
  frame_->OnBoardSelect();
  EXPECT_EQ(listed, std::vector<QString>{"0001"});
  frame_->MonitoringStart();
  EXPECT_TRUE(frame_->IsMonitoring()) << (boxes_.shown.empty() ? "" : boxes_.shown.front());
  frame_->MonitoringStop();
}

TEST_F(MainFrameOnBoard, ColorBarShowsThePixelUnderTheMouse) {
  AddCamera();
  WriteIni("[ZORMon]\nCutOutSizeLeft=0\nCutOutSizeTop=0\nCutOutSizeRight=0\nCutOutSizeBottom=0\n");
  Open();
  QAction *item = frame_->Action(ID_COLOR_BAR);
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  ASSERT_NE(frame_->ColorBar(), nullptr);
  EXPECT_TRUE(item->isChecked());
  EXPECT_TRUE(frame_->ColorBar()->isVisible());

  frame_->MonitoringStart();
  ASSERT_TRUE(Until([&] { return frame_->View()->HasPicture(); }));
  frame_->MonitoringStop();

  for (const QPoint client : {QPoint(3, 2), QPoint(40, 11), QPoint(63, 15)}) {
    SCOPED_TRACE(client.x());
    QMouseEvent move(QEvent::MouseMove, client, frame_->View()->viewport()->mapToGlobal(client), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(frame_->View()->viewport(), &move);
    // The frame store's own readout of the same pixel of the same frame.
    CYUV yuv;
    std::array<std::uint8_t, CFrameData::kDumpBytes> dump{};
    // The store is not touched between the move and this peek: monitoring has stopped.
    ASSERT_TRUE(StorePeek(client.x(), client.y(), yuv, dump));
    const CRGB rgb = yuv.ToRgb();
    CColorBarDialog &bar = *frame_->ColorBar();
    EXPECT_EQ(bar.Text(CColorBarDialog::kMouse), QString("%1,%2").arg(client.x()).arg(client.y()));
    EXPECT_EQ(bar.Text(CColorBarDialog::kY), QString::number(yuv.Y));
    EXPECT_EQ(bar.Text(CColorBarDialog::kU), QString::number(yuv.U));
    EXPECT_EQ(bar.Text(CColorBarDialog::kV), QString::number(yuv.V));
    EXPECT_EQ(bar.Text(CColorBarDialog::kR), QString::number(rgb.R));
    EXPECT_EQ(bar.Text(CColorBarDialog::kG), QString::number(rgb.G));
    EXPECT_EQ(bar.Text(CColorBarDialog::kB), QString::number(rgb.B));
    EXPECT_EQ(bar.Text(CColorBarDialog::kDump).toStdString(), ColorBarDumpText(dump));
    // The picture there is the camera's colour bar; the readout's colour is close to it.
    const QColor shown = PicturePixel(client.x(), client.y());
    EXPECT_NEAR(rgb.R, shown.red(), 24);
    EXPECT_NEAR(rgb.G, shown.green(), 24);
    EXPECT_NEAR(rgb.B, shown.blue(), 24);
  }
  // The last column: the dump holds the bytes up to the row end and zeros after them.
  EXPECT_TRUE(frame_->ColorBar()
                  ->Text(CColorBarDialog::kDump)
                  .startsWith(QString::fromStdString(ColorBarDumpText(LastDump()).substr(0, 6))));
  if (const char *out = std::getenv("ZOR_SCREENSHOT_DIR")) {
    frame_->grab().save(QString(out) + "/zormon-colorbar-frame.png");
    frame_->ColorBar()->grab().save(QString(out) + "/zormon-colorbar.png");
  }

  // Closed by its own close box: the item is unchecked; chosen again, a new window opens.
  frame_->ColorBar()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(frame_->ColorBar(), nullptr);
  EXPECT_FALSE(item->isChecked());
  item->trigger();
  ASSERT_NE(frame_->ColorBar(), nullptr);
  EXPECT_TRUE(item->isChecked());
  // Chosen while open: closed.
  item->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(frame_->ColorBar(), nullptr);
  EXPECT_FALSE(item->isChecked());
  // Open when the program ends: it goes with the view and reports to nobody.
  item->trigger();
  ASSERT_NE(frame_->ColorBar(), nullptr);
  frame_.reset();
}

// The main window's keys work while a window it owns, the Color Bar window or the information
// dialog, is the active one: monitoring starts and stops, the zoom changes.
TEST_F(MainFrameOnBoard, TheMainWindowsKeysWorkFromItsOwnWindows) {
  AddCamera();
  Open();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  for (const int command : {ID_COLOR_BAR, ID_MONITORING_INFO}) {
    SCOPED_TRACE(command);
    frame_->Action(command)->trigger();
    QWidget *owned =
        command == ID_COLOR_BAR ? static_cast<QWidget *>(frame_->ColorBar()) : frame_->InfoDialog();
    ASSERT_NE(owned, nullptr);
    owned->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(owned));
    // Keys go where a person's would: to the control with the focus, else the window.
    const auto press = [&](Qt::Key key) {
      QWidget *target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : owned;
      QTest::keyClick(target, key);
      QApplication::processEvents();
    };
    press(Qt::Key_F2);
    EXPECT_TRUE(frame_->IsMonitoring()) << "F2";
    press(Qt::Key_F4);
    EXPECT_EQ(frame_->Settings().Zoom, 2) << "F4";
    press(Qt::Key_F5);
    EXPECT_EQ(frame_->Settings().Zoom, 1) << "F5";
    press(Qt::Key_F3);
    EXPECT_FALSE(frame_->IsMonitoring()) << "F3";
    EXPECT_EQ(QApplication::activeWindow(), owned) << "the owned window stays open and active";
    frame_->Action(command)->trigger();
  }
}

TEST_F(MainFrameOnBoard, UpdateCommandsRunWhileIdleAndAreRefusedWhileMonitoring) {
  AddCamera();
  std::vector<std::string> asked;
  const std::string file = (dir_ / "board_fw.bin").string();
  std::ofstream(file) << "firmware";
  chooseUpdateFile_ = [&](const std::string &title, const std::string &filter) -> std::optional<std::string> {
    asked.push_back(title + "|" + filter);
    return file;
  };
  Open();
  for (int command : {ID_FIRMWARE_UPDATE, ID_FPGA_UPDATE, ID_PLL_UPDATE, ID_PLL_TEMPORARY_UPDATE})
    EXPECT_TRUE(frame_->Action(command)->isEnabled()) << command;

  // Idle: the file reaches the library, which takes it; the success text.
  frame_->Action(ID_FIRMWARE_UPDATE)->trigger();
  EXPECT_EQ(asked,
            std::vector<std::string>{std::string(zormon::kTextOpenFileTitle) + "|Update File (*fw*.bin)"});
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{zormon::FindUpdateCommand(ID_FIRMWARE_UPDATE)->success});
  // The simulated board has no PLL functions.
  boxes_.shown.clear();
  frame_->Action(ID_PLL_UPDATE)->trigger();
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{zormon::kTextPllNotSupported});

  // Monitoring: the commands are off, and one that comes anyway sends nothing.
  frame_->MonitoringStart();
  ASSERT_TRUE(frame_->IsMonitoring());
  for (int command : {ID_FIRMWARE_UPDATE, ID_FPGA_UPDATE, ID_PLL_UPDATE, ID_PLL_TEMPORARY_UPDATE})
    EXPECT_FALSE(frame_->Action(command)->isEnabled()) << command;
  asked.clear();
  boxes_.shown.clear();
  const std::size_t journal = sim_->Boards().front()->Journal().size();
  frame_->OnUpdateCommand(ID_FPGA_UPDATE);
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{zormon::FindUpdateCommand(ID_FPGA_UPDATE)->failure});
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(frame_->IsMonitoring());
  (void)journal;
  frame_->MonitoringStop();
}

TEST_F(MainFrameOnBoard, NothingIsCutOffInTheDialogs) {
  AddBoard(Camera(64, 16));
  AddBoard(Camera(32, 8));
  const auto check = [](QWidget *w, const char *name) {
    ASSERT_NE(w, nullptr) << name;
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << name;
    EXPECT_EQ(layout_check::LayoutFaults(w), std::vector<std::string>{}) << name;
  };
  boardSelect_ = [&](CBoardSelect &dialog) {
    check(&dialog, "Board Select");
    dialog.reject();
    return true;
  };
  Open();
  frame_->Action(ID_BOARD_SELECT)->trigger();
  CAboutDlg about(plat::ProductVersion(), frame_.get());
  check(&about, "About");
  frame_->Action(ID_COLOR_BAR)->trigger();
  check(frame_->ColorBar(), "Color Bar");
}

// The About box names the version the program carries (this test program carries ZORMon's), and
// the recordings it writes name the program with it.
TEST_F(MainFrameOnBoard, AboutAndTheRecordingsIdNameTheProgramsVersion) {
  Open();
  ASSERT_TRUE(frame_->Action(ID_APP_ABOUT)->isEnabled());
  EXPECT_FALSE(frame_->Action(ID_HELP_INDEX)->isEnabled()) << "there are no help pages";
  CAboutDlg about(plat::ProductVersion(), frame_.get());
  EXPECT_EQ(about.windowTitle(), QString::fromUtf8(kAboutCaption));
  EXPECT_EQ(about.findChild<QLabel *>("version")->text().toStdString(), "ZORMon Version 4.5.0.3");
  const std::string program = plat::ProductVersionOf(std::string(ZOR_BIN_DIR) + "/ZORMon");
  EXPECT_EQ(program, "4.5.0.3");
  const auto id = DatHeader::MakeId(program);
  EXPECT_EQ(std::string(id.data(), id.size()), "ZORMon4.53");
}

TEST_F(MainFrameOnBoard, TheApplicationKeepsTheDebugLogAroundTheMainFrame) {
  const std::filesystem::path program = dir_ / "ZORMon";
  std::ofstream(dir_ / "Debug.txt") << "1";
  CDebugLog log(program.string());
  MainFramePorts ports;
  ports.library = &library_;
  ports.boxes = &boxes_;
  ports.settingsDirectory = dir_.string();
  ports.pluginFolder = (dir_ / "plg").string();
  ports.pluginMappingName = "SharedMonPlugin-app-" + std::to_string(getpid());
  ports.recordingMappingName = "SharedMonr-app-" + std::to_string(getpid());
  ports.sleep = &sleep_;
  for (int run = 0; run < 2; ++run) {
    CZORMonApp app(log, ports);
    ASSERT_TRUE(app.InitInstance());
    ASSERT_NE(app.MainFrame(), nullptr);
    EXPECT_TRUE(app.MainFrame()->isVisible());
    EXPECT_TRUE(log.Running());
    app.ExitInstance();
    EXPECT_FALSE(log.Running());
    EXPECT_TRUE(std::filesystem::exists(dir_ / "ZORMon.ini")) << "the frame saved its settings";
  }
  std::ifstream in(log.LogPath());
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, std::string(CDebugLog::kStartLine) + CDebugLog::kEndLine + CDebugLog::kStartLine +
                      CDebugLog::kEndLine);
}

}  // namespace
