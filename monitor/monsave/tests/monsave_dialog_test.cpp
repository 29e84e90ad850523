// The Monitoring & Save dialog offscreen: what it shows, the refused inputs, Cancel, and runs on a
// simulated board that end by their limit, by Cancel and without a board.
#include "monsave_dialog.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "board_fixture.h"
#include "monsave_messages.h"
#include "monsave_test_support.h"
#include "pix/picture_type.h"
#include "zorsim/board.h"

namespace {

using namespace monsave_test;
using zormon::CMonSaveDlg;

class MonSaveDialogTest : public zorusb::test::BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    ASSERT_NE(ZORUSB20_Init(), nullptr);
    options_.emplace(folder_.File(""));
    options_->PictureType = PT_UYVY;
    options_->CutOutSize = {};
    options_->MonSaveFileName = folder_.File("cap.frm");
    options_->MonSaveFrameNum = 6;
    options_->MonSavePreviewFlag = false;
    ports_.boxes = &boxes_;
    ports_.sleep = &sleep_;
    ports_.sizes.bankBytes = 1 << 20;
    ports_.sizes.previewBytes = 1 << 20;
  }
  void TearDown() override {
    options_.reset();
    BoardTest::TearDown();
  }
  // A camera fast enough for short runs; the runs of many frames take a slower one, whose frames the
  // board's ring keeps even when saving falls behind for a while.
  std::shared_ptr<zorsim::Board> AddCamera(double frameRate = 200) {
    zorsim::BoardProfile profile = zorusb::test::Profile("parallel");
    profile.width = 320;
    profile.height = 240;
    profile.frameRate = frameRate;
    return AddBoard(profile);
  }
  // Executes a run of `frames` frames into cap.frmt and waits until the dialog has closed; `during`
  // runs on the dialog's thread while the run goes on.
  void ExecuteAndWait(const char *frames, const std::function<void(CMonSaveDlg &)> &during = {}) {
    CMonSaveDlg dialog(*options_, library_, nullptr, ports_);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    dialog.FramesEdit()->setText(frames);
    QTest::mouseClick(dialog.ExecuteButton(), Qt::LeftButton);
    if (during && dialog.Running()) during(dialog);
    EXPECT_TRUE(WaitClosed(finished));
  }
  // Runs the event loop until the dialog has ended; false when it does not end in a long while.
  static bool WaitClosed(QSignalSpy &finished) { return !finished.isEmpty() || finished.wait(120000); }

  ScratchFolder folder_;
  std::optional<CZOROptions> options_;
  CZorUsb20Library library_;
  SilentBoxes boxes_;
  NoSleep sleep_;
  zormon::MonSaveDialogPorts ports_;
};

TEST_F(MonSaveDialogTest, ShowsTheSettingsAndEnablesTheEditOfTheChosenLimit) {
  options_->MonSaveFrames = true;
  options_->MonSaveTimeNum = 42;
  options_->MonSavePreviewFlag = true;
  options_->MonSavePreTimeNum = 3;
  options_->MonSaveInterlase = 1;
  CMonSaveDlg dialog(*options_, library_, nullptr, ports_);
  EXPECT_EQ(dialog.windowTitle(), "Monitoring & Save Setting");
  EXPECT_TRUE(dialog.SecondsRadio()->isChecked());
  EXPECT_EQ(dialog.SecondsEdit()->text(), "42");
  EXPECT_EQ(dialog.FramesEdit()->text(), "6");
  EXPECT_TRUE(dialog.SecondsEdit()->isEnabled());
  EXPECT_FALSE(dialog.FramesEdit()->isEnabled());
  EXPECT_TRUE(dialog.PreviewCheck()->isChecked());
  EXPECT_EQ(dialog.PreviewEdit()->text(), "3");
  EXPECT_TRUE(dialog.InterlaceCheck()->isChecked());
  EXPECT_EQ(dialog.FileNameEdit()->text().toStdString(), folder_.File("cap.frm"));
  EXPECT_EQ(dialog.ProgressText()->text(), "0 %");
  QTest::mouseClick(dialog.FramesRadio(), Qt::LeftButton);
  EXPECT_TRUE(dialog.FramesEdit()->isEnabled());
  EXPECT_FALSE(dialog.SecondsEdit()->isEnabled());
  for (const char *format : {"AVI1.0", "AVI2.0"}) {
    for (QRadioButton *radio : dialog.findChildren<QRadioButton *>())
      EXPECT_TRUE(radio->text() != format || !radio->isEnabled()) << format;
  }
}

TEST_F(MonSaveDialogTest, RefusedLimitsShowTheirMessageAndStoreNothing) {
  struct Case {
    bool seconds;
    const char *frames, *secondsText;
    int message;
  };
  const Case cases[] = {
      {true, "10", "0", 61217},  {true, "10", "3601", 61217},
      {false, "10", "0", 61217},  // checked in both modes
      {false, "0", "5", 61218},  {true, "-3", "5", 61218},
      {false, "x", "5", 61218},  {false, "10", "abc", 61217},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " / " << c.secondsText);
    boxes_.shown.clear();
    CMonSaveDlg dialog(*options_, library_, nullptr, ports_);
    (c.seconds ? dialog.SecondsRadio() : dialog.FramesRadio())->setChecked(true);
    dialog.FramesEdit()->setText(c.frames);
    dialog.SecondsEdit()->setText(c.secondsText);
    dialog.OnExecute();
    EXPECT_EQ(boxes_.shown, std::vector<std::string>{std::string(zormon::MonSaveMessageText(c.message))});
    EXPECT_FALSE(dialog.Running());
    EXPECT_EQ(options_->MonSaveFrameNum, 6);
    EXPECT_EQ(options_->MonSaveTimeNum, 5);
  }
}

TEST_F(MonSaveDialogTest, CancelBeforeExecuteEndsAndChangesNothing) {
  CMonSaveDlg dialog(*options_, library_, nullptr, ports_);
  dialog.FramesEdit()->setText("77");
  dialog.show();
  QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(options_->MonSaveFrameNum, 6);
  EXPECT_TRUE(folder_.Entries().empty());
}

TEST_F(MonSaveDialogTest, ExecuteSavesTheFramesStoresTheSettingsAndCloses) {
  AddCamera();
  ports_.saveFileName = [&](QWidget *) { return std::optional<std::string>(folder_.File("chosen.frm")); };
  CMonSaveDlg dialog(*options_, library_, nullptr, ports_);
  QSignalSpy finished(&dialog, &QDialog::finished);
  dialog.show();
  dialog.OnChooseFile();
  EXPECT_EQ(dialog.FileNameEdit()->text().toStdString(), folder_.File("chosen.frm"));
  dialog.FramesEdit()->setText("9");
  QTest::mouseClick(dialog.ExecuteButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.windowTitle(), "Monitoring & Save Executing");
  EXPECT_FALSE(dialog.ExecuteButton()->isEnabled());
  ASSERT_TRUE(WaitClosed(finished));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The run's end says where the list went and how many frames it holds.
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{"ファイル出力が完了しました\n" +
                                                   folder_.File("chosen.frmt") + "\n9 frames"});
  EXPECT_EQ(dialog.Progress()->value(), 100);
  EXPECT_EQ(options_->MonSaveFrameNum, 9);
  EXPECT_EQ(options_->MonSaveFileName, folder_.File("chosen.frm"));
  EXPECT_EQ(options_->CutOutSize, (CZOROptions::Rect{0, 0, 320, 240}));  // the whole picture it used
  EXPECT_EQ(ReadBackThroughList(folder_.File("chosen.frmt")).size(), 9u);
}

// A name typed without a folder goes to the current folder; the end box tells which one.
TEST_F(MonSaveDialogTest, TheEndOfARunNamesTheWholePathOfAListTypedWithoutAFolder) {
  AddCamera();
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder_.File(""));
  CMonSaveDlg dialog(*options_, library_, nullptr, ports_);
  QSignalSpy finished(&dialog, &QDialog::finished);
  dialog.show();
  dialog.FileNameEdit()->setText("typed");
  dialog.FramesEdit()->setText("3");
  QTest::mouseClick(dialog.ExecuteButton(), Qt::LeftButton);
  const bool closed = WaitClosed(finished);
  std::filesystem::current_path(before);
  ASSERT_TRUE(closed);
  const std::string list =
      (std::filesystem::path(folder_.File("")) / "typed.frmt").lexically_normal().string();
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{"ファイル出力が完了しました\n" + list + "\n3 frames"});
}

// A second run under the same name asks before the first run's files are touched.
TEST_F(MonSaveDialogTest, ExecuteAsksBeforeReplacingTheFilesOfAnEarlierRun) {
  AddCamera();
  std::vector<std::string> asked;
  bool replace = false;
  ports_.confirmReplace = [&](QWidget *, const std::string &existing) {
    asked.push_back(existing);
    return replace;
  };
  const auto execute = [&](const char *frames) {
    CMonSaveDlg dialog(*options_, library_, nullptr, ports_);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    dialog.FramesEdit()->setText(frames);
    QTest::mouseClick(dialog.ExecuteButton(), Qt::LeftButton);
    if (dialog.Running()) {
      EXPECT_TRUE(WaitClosed(finished));
    }
    return !finished.isEmpty();
  };
  ASSERT_TRUE(execute("3"));
  EXPECT_TRUE(asked.empty());
  const std::string index = folder_.File("cap.frmt"), data = folder_.File("cap0001.frm");
  const auto dataBytes = std::filesystem::file_size(data);
  // Keeping them: the dialog stays, nothing is written and the settings stay as they were.
  EXPECT_FALSE(execute("5"));
  EXPECT_EQ(asked, std::vector<std::string>{index});
  EXPECT_EQ(std::filesystem::file_size(data), dataBytes);
  EXPECT_EQ(ReadBackThroughList(index).size(), 3u);
  EXPECT_EQ(options_->MonSaveFrameNum, 3);
  // Replacing them: the new run's frames.
  replace = true;
  ASSERT_TRUE(execute("5"));
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(ReadBackThroughList(index).size(), 5u);
}

// Frame files of an earlier run whose list was never written are asked about as well.
TEST_F(MonSaveDialogTest, ExecuteAsksBeforeReplacingWhatAnEarlierRunLeftNamingTheFileThatExists) {
  const std::string index = folder_.File("cap.frmt"), data = folder_.File("cap0001.frm");
  struct Case {
    std::vector<std::string> left;
    std::string asked;
  };
  const Case cases[] = {
      {{data}, data},
      {{index}, index},
      {{index, data}, index},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.left.front());
    for (const std::string &name : {index, data}) std::filesystem::remove(name);
    for (const std::string &name : c.left) std::ofstream(name) << "earlier";
    std::vector<std::string> asked;
    ports_.confirmReplace = [&](QWidget *, const std::string &existing) {
      asked.push_back(existing);
      return false;
    };
    CMonSaveDlg dialog(*options_, library_, nullptr, ports_);
    dialog.show();
    QTest::mouseClick(dialog.ExecuteButton(), Qt::LeftButton);
    EXPECT_EQ(asked, std::vector<std::string>{c.asked});
    EXPECT_FALSE(dialog.Running()) << "kept: nothing runs";
    for (const std::string &name : c.left) EXPECT_EQ(std::filesystem::file_size(name), 7u) << name;
  }
}

// A run that fails does not say it is done: its failure, then, when it wrote frames, the list and the
// frames the list really holds.
TEST_F(MonSaveDialogTest, AFullDiskEndsTheRunWithTheWriteErrorAndTheFramesTheListHolds) {
  AddCamera(60);
  // A file may grow to 2 MiB: past that a write fails as on a full disk (SIGXFSZ ignored, so that
  // the write fails instead of ending the test).
  constexpr rlim_t kFileLimit = 2u << 20;
  constexpr std::uint64_t kRecordBytes = 40 + 320 * 240 * 2;
  struct Case {
    const char *frames;
    const char *why;
  };
  const Case cases[] = {
      {"100", "a bank handed over while the run goes on fails"},
      {"14", "the last bank, written after the limit was reached, fails"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    boxes_.shown.clear();
    for (const std::string &name : folder_.Entries()) std::filesystem::remove(folder_.File(name));
    ports_.confirmReplace = [](QWidget *, const std::string &) { return true; };
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = kFileLimit;
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    ExecuteAndWait(c.frames);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldSignal);

    const std::size_t listed = ReadBackThroughList(folder_.File("cap.frmt")).size();
    EXPECT_EQ(listed, kFileLimit / kRecordBytes) << "every whole frame that fitted, and no torn one";
    EXPECT_EQ(boxes_.shown,
              (std::vector<std::string>{"FRM file write error", folder_.File("cap.frmt") + "\n" +
                                                                    std::to_string(listed) + " frames"}));
  }
}

TEST_F(MonSaveDialogTest, ABoardLostOrAFrameTooLargeEndsTheRunWithItsFailureAndTheFramesTheListHolds) {
  const std::shared_ptr<zorsim::Board> board = AddCamera(60);
  const std::string lost(zormon::MonSaveMessageText(10026));
  ports_.confirmReplace = [](QWidget *, const std::string &) { return true; };
  // A frame larger than a bank: nothing written, only the failure.
  ports_.sizes.bankBytes = 64 << 10;
  ExecuteAndWait("10");
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{lost});
  const auto lines = FrameIndexFile::Read(folder_.File("cap.frmt"));
  ASSERT_TRUE(lines.ok());
  EXPECT_TRUE(lines->empty());

  // Lost after some banks went to the files: the list holds what the run saved before.
  boxes_.shown.clear();
  ports_.sizes.bankBytes = 1 << 20;
  ExecuteAndWait("100000", [&](CMonSaveDlg &dialog) {
    QElapsedTimer timer;
    timer.start();
    while (dialog.Run()->FramesCaptured() < 20 && timer.elapsed() < 60000) QTest::qWait(5);
    board->Unplug();
  });
  const std::size_t listed = ReadBackThroughList(folder_.File("cap.frmt")).size();
  EXPECT_GE(listed, 20u);
  EXPECT_EQ(boxes_.shown, (std::vector<std::string>{
                              lost, folder_.File("cap.frmt") + "\n" + std::to_string(listed) + " frames"}));
}

TEST_F(MonSaveDialogTest, CancelDuringARunClosesOnceTheThreadsEnded) {
  AddCamera();
  options_->MonSaveFrames = true;
  options_->MonSaveTimeNum = 3600;
  options_->MonSavePreviewFlag = true;
  options_->MonSavePreTimeNum = 1;
  CMonSaveDlg dialog(*options_, library_, nullptr, ports_);
  QSignalSpy finished(&dialog, &QDialog::finished);
  dialog.show();
  QTest::mouseClick(dialog.ExecuteButton(), Qt::LeftButton);
  ASSERT_TRUE(dialog.Running());
  // The preview shows within its interval of one second.
  QElapsedTimer timer;
  timer.start();
  while (dialog.PreviewView()->Picture().isNull() && timer.elapsed() < 60000) QTest::qWait(20);
  ASSERT_FALSE(dialog.PreviewView()->Picture().isNull());
  EXPECT_EQ(dialog.PreviewView()->Picture().size(), QSize(320, 240));
  if (const char *dir = std::getenv("ZOR_SNAPSHOT_DIR"))
    dialog.grab().save(QString(dir) + "/monsave_dialog.png");
  dialog.close();  // the close box acts as Cancel
  ASSERT_TRUE(WaitClosed(finished));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(options_->MonSaveFrames);
  EXPECT_GT(ReadBackThroughList(folder_.File("cap.frmt")).size(), 0u);
}

TEST_F(MonSaveDialogTest, WithoutABoardTheDialogSaysSoAndEnds) {
  CMonSaveDlg dialog(*options_, library_, nullptr, ports_);
  QSignalSpy finished(&dialog, &QDialog::finished);
  dialog.show();
  QTest::mouseClick(dialog.ExecuteButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitClosed(finished));
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{std::string(zormon::MonSaveMessageText(10005))});
  EXPECT_TRUE(folder_.Entries().empty() || folder_.Entries() == std::vector<std::string>{"ZORMon.ini"});
}

}  // namespace
