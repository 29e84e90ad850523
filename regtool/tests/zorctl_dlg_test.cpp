// ZORctl's dialog offscreen: what a person sees and what each key, button and close does.
#include "app/zorctl_dlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/qt_ports.h"
#include "ctl/ctl_strings.h"
#include "fake_zorusb20.h"
#include "layout_check.h"
#include "msgdialog/msg_dialog.h"
#include "platform/ini.h"
#include "platform/window_termination.h"

namespace fs = std::filesystem;

namespace {

using Messages = std::vector<std::string>;

// Records messages instead of opening a modal box, which would block inside the click that caused
// it. Clicks therefore return at once and the test reads the messages afterwards.
class RecordedBoxes : public CMessageBoxPort {
public:
  void ShowExclamation(const std::string &text) override { shown.push_back(text); }
  Messages Take() { return std::exchange(shown, {}); }
  Messages shown;
};

// Answers the file dialog at once with a preset path; an empty path means that no file was chosen.
class FixedFile : public ctl::CFileChooser {
public:
  std::optional<std::string> ChooseFileToOpen(const std::string &, const std::string &) override {
    return path;
  }
  std::optional<std::string> path;
};

// A board whose I2C writes wait at a gate, so that a send stays under way as long as a test needs;
// its I2C reads wait at a gate of their own.
class GatedBoard : public ctl::test::FakeZorUsb20 {
public:
  // A read left at its gate goes on by itself after this, so that a dialog that waits for the
  // read fails its test instead of hanging it.
  static constexpr std::chrono::seconds kReadGiveUp{10};

  std::uint32_t I2COneBlockWrite(int device, unsigned count, int stop, const unsigned char *data) override {
    {
      std::unique_lock lock(gateMutex_);
      // No time limit here, unlike the reads: a test that shuts this gate must open it again, or
      // the send stays at its first write.
      gate_.wait(lock, [this] { return open_; });
    }
    // The gate's lock is released before the fake does the write, so the gate can be moved and the
    // counters read meanwhile.
    return FakeZorUsb20::I2COneBlockWrite(device, count, stop, data);
  }
  // Counts a read in three stages: arrived as it comes in, waiting while it is at the gate, done
  // once the fake has answered. The answer is made after the gate, so a readCode set while the
  // read is held is the one it returns.
  std::uint32_t I2COneBlockRead(int device, unsigned count, int flag, unsigned char *buffer) override {
    {
      std::unique_lock lock(gateMutex_);
      ++readsArrived_;
      ++readsWaiting_;
      gate_.wait_for(lock, kReadGiveUp, [this] { return readsOpen_; });
      --readsWaiting_;
    }
    const std::uint32_t code = FakeZorUsb20::I2COneBlockRead(device, count, flag, buffer);
    std::lock_guard lock(gateMutex_);
    ++readsDone_;
    return code;
  }
  // Shuts the write gate with true and opens it with false. Reads and writes wait on one condition
  // variable, so all waiters are woken and each checks its own flag; waking a single one could
  // pick the wrong kind.
  void Close(bool closed) {
    std::lock_guard lock(gateMutex_);
    open_ = !closed;
    gate_.notify_all();
  }
  void HoldReads(bool held) {
    std::lock_guard lock(gateMutex_);
    readsOpen_ = !held;
    gate_.notify_all();
  }
  int ReadsArrived() const {
    std::lock_guard lock(gateMutex_);
    return readsArrived_;
  }
  int ReadsWaiting() const {
    std::lock_guard lock(gateMutex_);
    return readsWaiting_;
  }
  int ReadsDone() const {
    std::lock_guard lock(gateMutex_);
    return readsDone_;
  }
  // Prepares the next round of a loop: counters at zero and no error code left over from the round
  // before. No read may be under way, because one leaving the gate later would take readsWaiting_
  // below zero.
  void ForgetReads() {
    std::lock_guard lock(gateMutex_);
    readsArrived_ = readsWaiting_ = readsDone_ = 0;
    readCode = 1;
  }

private:
  // Mutable so that the const counter methods can lock it.
  mutable std::mutex gateMutex_;
  std::condition_variable gate_;
  bool open_ = true;
  bool readsOpen_ = true;
  int readsArrived_ = 0, readsWaiting_ = 0, readsDone_ = 0;
};

std::string Message(unsigned id) { return ctl::String(id); }

class ZorCtlDialog : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // settings.
    dir_ = fs::temp_directory_path() / ("zorctl-dlg-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // The dialog works on board_, so it goes first; the directory goes last, when nothing can write
  // settings into it any more.
  void TearDown() override {
    dialog_.reset();
    board_.reset();
    fs::remove_all(dir_);
  }

  // The settings file in the directory that Open gives the dialog. Values meant for the start must
  // be written here before Open.
  std::string Ini() const { return (dir_ / "ZORctl.ini").string(); }

  // Builds the board layer and the dialog on it and waits until the window is up. A test that
  // opens twice resets dialog_ first, since replacing board_ would otherwise pull the board from
  // under a living dialog.
  void Open() {
    board_.emplace(api_);
    dialog_.emplace(*board_, boxes_, files_, sleeper_, dir_.string());
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*dialog_));
    // Drops the calls made while opening, so a later look at the log shows what the test itself
    // caused.
    api_.ClearLog();
  }

  template <typename T>
  T *Find(const char *name) {
    // Widgets are found by object name, which is the kind followed by the control's number, such
    // as edit1000 or button1002. A missing one is reported here by that name.
    T *widget = dialog_->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QLineEdit *Edit(int id) { return Find<QLineEdit>(QStringLiteral("edit%1").arg(id).toLatin1().constData()); }
  QCheckBox *Check(int id) {
    return Find<QCheckBox>(QStringLiteral("check%1").arg(id).toLatin1().constData());
  }
  QPushButton *Button(int id) {
    return Find<QPushButton>(QStringLiteral("button%1").arg(id).toLatin1().constData());
  }
  // Looked up by type alone, so it relies on the real-time timer being the first QTimer among the
  // dialog's children.
  QTimer *Timer() { return dialog_->findChild<QTimer *>(); }
  void Type(int id, const QString &text) {
    Edit(id)->clear();
    // Real key events, so the text passes through the edit's own input handling, which setText
    // would bypass.
    QTest::keyClicks(Edit(id), text);
  }

  fs::path dir_;
  GatedBoard api_;
  RecordedBoxes boxes_;
  FixedFile files_;
  startup::SteadySleeper sleeper_;
  std::optional<CZorUsbControl> board_;
  std::optional<CZORctlDlg> dialog_;
};

TEST_F(ZorCtlDialog, StartsWithTheSavedFieldsAndTheBoardList) {
  plat::WritePrivateProfileString("ZORctl", "SlaveAddress", "36", Ini().c_str());
  plat::WritePrivateProfileString("ZORctl", "ReadCounts", "2", Ini().c_str());
  plat::WritePrivateProfileString("ZORctl", "RealTime", "1", Ini().c_str());
  plat::WritePrivateProfileString("ZORctl", "RestartConditionEnable", "1", Ini().c_str());
  // The list shows the upper half of a board's number as four digits: 0x00010000 becomes 0001 and
  // 0x00020001 becomes 0002.
  api_.boards = {0x00010000, 0x00020001};
  Open();
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("ZORctl"));
  EXPECT_FALSE(dialog_->windowIcon().isNull());
  EXPECT_EQ(Edit(1000)->text(), QStringLiteral("36"));
  EXPECT_EQ(Edit(1012)->text(), QStringLiteral("2"));
  EXPECT_TRUE(Check(1008)->isChecked());
  EXPECT_FALSE(Check(1013)->isChecked());
  EXPECT_TRUE(Check(1014)->isChecked());
  auto *list = Find<QComboBox>("combo1027");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->itemText(0), QStringLiteral("0001"));
  EXPECT_EQ(list->itemText(1), QStringLiteral("0002"));
  EXPECT_EQ(list->currentIndex(), 0);
  ASSERT_NE(Timer(), nullptr);
  EXPECT_TRUE(Timer()->isActive());
  // In milliseconds: one read a second.
  EXPECT_EQ(Timer()->interval(), 1000);
  EXPECT_TRUE(boxes_.Take().empty());

  const QStringList texts = {QStringLiteral("Scan QX Board"), QStringLiteral("Setting &File Write..."),
                             QStringLiteral("&Write"), QStringLiteral("&Read")};
  for (const int id : {1028, 1004, 1001, 1002}) EXPECT_TRUE(texts.contains(Button(id)->text())) << id;
}

TEST_F(ZorCtlDialog, WithoutBoardsTheListSaysNoneAndTheRealTimeReadStaysOff) {
  plat::WritePrivateProfileString("ZORctl", "RealTime", "1", Ini().c_str());
  api_.boards.clear();
  Open();
  auto *list = Find<QComboBox>("combo1027");
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->itemText(0), QStringLiteral("None"));
  // The saved setting asks for the real-time read, but without a board the box is cleared again
  // and the timer does not run.
  EXPECT_FALSE(Check(1008)->isChecked());
  EXPECT_FALSE(Timer()->isActive());
  EXPECT_EQ(boxes_.Take(), Messages{Message(12004)});

  api_.boards = {0x00010000};
  QTest::mouseClick(Button(1028), Qt::LeftButton);
  // The count stays at one because the board found by the scan replaces the None entry rather than
  // joining it.
  EXPECT_EQ(list->count(), 1);
  EXPECT_EQ(list->itemText(0), QStringLiteral("0001"));
}

TEST_F(ZorCtlDialog, ThePanelRefusesWhatItCannotSendWithItsMessages) {
  struct Case {
    int button;
    QString slave, sub, value, counts;
    unsigned message;
  };
  // An empty field and an unreadable one have different messages: no slave address gives 10000, "3
  // 6" gives 10004. Fields that the button does not use are left empty, and that draws no message
  // of its own.
  const Case cases[] = {
      {1002, "", "30", "", "1", 10000},     {1002, "3 6", "30", "", "1", 10004},
      {1002, "36", "", "", "1", 10001},     {1002, "36", "3?", "", "1", 10005},
      {1002, "36", "30", "", "-1", 10003},  {1002, "36", "30", "", "one", 10007},
      {1001, "", "30", "1", "", 10000},     {1001, "36", "30", "", "", 10002},
      {1001, "36", "30", "1;2", "", 10006},
  };
  Open();
  for (const Case &c : cases) {
    // A refused read leaves the box off and a refused write leaves it on, so it is cleared first;
    // the click then turns it on from a known state in every case.
    Check(1008)->setChecked(false);
    Check(1008)->click();  // real-time read on
    ASSERT_TRUE(Timer()->isActive());
    Type(1000, c.slave);
    Type(1010, c.sub);
    Type(1011, c.value);
    Type(1012, c.counts);
    QTest::mouseClick(Button(c.button), Qt::LeftButton);
    EXPECT_EQ(boxes_.Take(), Messages{Message(c.message)}) << c.message;
    // A read's message switches the real-time read off; a write's leaves it.
    EXPECT_EQ(Check(1008)->isChecked(), c.button == 1001) << c.message;
    EXPECT_EQ(Timer()->isActive(), c.button == 1001) << c.message;
  }
  // None of the refused inputs reached the board as a write.
  EXPECT_TRUE(api_.Writes().empty());
}

TEST_F(ZorCtlDialog, ReadAndWriteByHandShowTheCameraRegisters) {
  Open();
  Type(1000, "36");
  Type(1010, "30");
  Type(1011, "12,3,ABC");
  Type(1012, "4");
  QTest::mouseClick(Button(1001), Qt::LeftButton);
  QTest::mouseClick(Button(1002), Qt::LeftButton);
  // Shown as two digits each: 3 becomes 03, ABC keeps its low byte BC, and the fourth register,
  // which was not written, reads 00.
  EXPECT_EQ(Find<QPlainTextEdit>("edit1009")->toPlainText(), QStringLiteral("12,03,BC,00"));
  EXPECT_TRUE(boxes_.Take().empty());

  // The fields are unchanged, so the message can come only from the board's refusal.
  api_.readCode = ZORUSB20_RET_ERROR_I2C_NACK;
  QTest::mouseClick(Button(1002), Qt::LeftButton);
  EXPECT_EQ(boxes_.Take(), Messages{Message(10008)});
}

TEST_F(ZorCtlDialog, EnterRunsNothingAndLeavesTheDialogOpen) {
  Open();
  Type(1000, "36");
  Type(1010, "30");
  Type(1011, "1");
  Type(1012, "1");
  QSignalSpy finished(&*dialog_, &QDialog::finished);
  for (const int id : {1000, 1010, 1011, 1012}) {
    Edit(id)->setFocus();
    // Qt treats the main key and the keypad key as two different keys, and in a QDialog either can
    // press a default button; both are tried in each edit.
    QTest::keyClick(Edit(id), Qt::Key_Return);
    QTest::keyClick(Edit(id), Qt::Key_Enter);
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog_->isVisible());
  EXPECT_TRUE(finished.isEmpty());
  // Open cleared the log, so an empty one means that no key started a read or a write.
  EXPECT_TRUE(api_.Log().empty());
  EXPECT_TRUE(boxes_.Take().empty());
}

TEST_F(ZorCtlDialog, LeavingStopsTheRealTimeReadAtOnce) {
  plat::WritePrivateProfileString("ZORctl", "RealTime", "1", Ini().c_str());
  api_.boards = {0x00010000};
  // Leaves once with Escape and once with the close box, because they take different paths out of
  // the dialog.
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox);
    Open();
    ASSERT_TRUE(Timer()->isActive());
    if (closeBox)
      EXPECT_TRUE(dialog_->close());
    else
      QTest::keyClick(&*dialog_, Qt::Key_Escape);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_FALSE(Timer()->isActive()) << "no read may start while the program ends";
    // Lets the next round's Open replace the board.
    dialog_.reset();
  }
  // Leaving stops the timer without clearing the check box, so the close box saves the setting as
  // still on.
  EXPECT_EQ(plat::ReadProfileString("ZORctl", "RealTime", "", Ini()), "1") << "the setting itself stays";
}

TEST_F(ZorCtlDialog, TheRealTimeReadShowsTheRegistersEverySecondAndStopsAtItsError) {
  plat::WritePrivateProfileString("ZORctl", "SlaveAddress", "36", Ini().c_str());
  plat::WritePrivateProfileString("ZORctl", "SubAddress", "30", Ini().c_str());
  plat::WritePrivateProfileString("ZORctl", "ReadCounts", "2", Ini().c_str());
  plat::WritePrivateProfileString("ZORctl", "RealTime", "1", Ini().c_str());
  api_.registers[0x36][0x30] = 0x0A;
  api_.registers[0x36][0x31] = 0xBC;
  Open();
  auto *shown = Find<QPlainTextEdit>("edit1009");
  // The first read comes a timer interval after the start, and its answer reaches the edit through
  // the event loop, hence a wait instead of a direct check.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown->toPlainText() == QStringLiteral("0A,BC"); }, 5000));
  EXPECT_TRUE(boxes_.Take().empty());
  EXPECT_TRUE(Check(1008)->isChecked());
  EXPECT_TRUE(Timer()->isActive());

  api_.HoldReads(true);
  api_.registers[0x36][0x30] = 0x0B;
  // Taken after the gate is shut, so the next arrival is surely a read that stops there and not
  // one that had already passed.
  const int arrived = api_.ReadsArrived();
  ASSERT_TRUE(QTest::qWaitFor([&] { return api_.ReadsArrived() > arrived; }, 5000));
  // Set while the read waits, so this very read returns the error.
  api_.readCode = ZORUSB20_RET_ERROR_I2C_NACK;
  api_.HoldReads(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes_.shown.empty(); }, 5000));
  EXPECT_EQ(boxes_.Take(), Messages{Message(10008)});
  EXPECT_FALSE(Check(1008)->isChecked());
  EXPECT_FALSE(Timer()->isActive());
  // The failed read leaves the last good text in place, although register 0x30 now holds 0x0B.
  EXPECT_EQ(shown->toPlainText(), QStringLiteral("0A,BC"));
  // One read at a time: the board never saw two reads at once.
  EXPECT_EQ(api_.ReadsArrived(), api_.ReadsDone());
}

// The real-time read under way at a board that does not answer, while the dialog is closed.
class ZorCtlDialogBlockedRead : public ZorCtlDialog {
protected:
  void OpenWithABlockedRead() {
    plat::WritePrivateProfileString("ZORctl", "SlaveAddress", "36", Ini().c_str());
    plat::WritePrivateProfileString("ZORctl", "SubAddress", "30", Ini().c_str());
    plat::WritePrivateProfileString("ZORctl", "ReadCounts", "1", Ini().c_str());
    plat::WritePrivateProfileString("ZORctl", "RealTime", "1", Ini().c_str());
    // Shut before the dialog opens, so even the first read is caught.
    api_.HoldReads(true);
    Open();
    // A field that differs from the settings file, by which a test can tell whether closing saved
    // the fields.
    Type(1011, "77");
    // The timer needs a second to start the read. From its arrival on, a test has the ten seconds
    // of kReadGiveUp before the read goes on by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return api_.ReadsArrived() == 1; }, 5000));
    shownBefore_ = Find<QPlainTextEdit>("edit1009")->toPlainText();
  }
  // A read that reaches the dialog after all would put up "I2C Read error".
  void FailTheReadAndReleaseIt() {
    // The code must be in place before the gate opens, as the read picks it up right after.
    api_.readCode = ZORUSB20_RET_ERROR_I2C_NACK;
    api_.HoldReads(false);
  }

  QString shownBefore_;
};

TEST_F(ZorCtlDialogBlockedRead, EveryCloseEndsTheDialogWhileTheReadIsStillUnderWay) {
  enum class Close { kCloseBox, kEscape, kStopRequest };
  for (const Close how : {Close::kCloseBox, Close::kEscape, Close::kStopRequest}) {
    SCOPED_TRACE(static_cast<int>(how));
    // The close box round saves the value 77; left in the file, it would make the Escape round
    // look as if it had saved too.
    fs::remove(Ini());
    api_.ForgetReads();
    OpenWithABlockedRead();
    QSignalSpy finished(&*dialog_, &QDialog::finished);
    switch (how) {
      case Close::kCloseBox:
        EXPECT_TRUE(dialog_->close());
        break;
      case Close::kEscape:
        QTest::keyClick(&*dialog_, Qt::Key_Escape);
        break;
      case Close::kStopRequest:
        // Takes a function that returns the window, not the window itself.
        plat::CloseWindowAsOnTermination([this] { return &*dialog_; });
        break;
    }
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(finished.count(), 1);
    // The read is still at its gate, so closing did not wait for it.
    EXPECT_EQ(api_.ReadsWaiting(), 1) << "the dialog ended only after the read";
    EXPECT_FALSE(Timer()->isActive());
    // The close box and a stop request keep the fields as always; Escape does not.
    EXPECT_EQ(plat::ReadProfileString("ZORctl", "Value", "", Ini()), how == Close::kEscape ? "" : "77");

    // The read's late answer changes nothing in the closed dialog.
    FailTheReadAndReleaseIt();
    EXPECT_TRUE(QTest::qWaitFor([&] { return api_.ReadsDone() == 1; }, 5000));
    // Runs the event loop a little longer, so that a late result on its way to the dialog would
    // arrive and show up in the checks below.
    QTest::qWait(100);
    EXPECT_TRUE(boxes_.Take().empty());
    EXPECT_EQ(Find<QPlainTextEdit>("edit1009")->toPlainText(), shownBefore_);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(finished.count(), 1);
    // Still one arrival: no further read was started after the close.
    EXPECT_EQ(api_.ReadsArrived(), 1);
    dialog_.reset();
    board_.reset();
  }
}

TEST_F(ZorCtlDialogBlockedRead, TheDialogGoesBeforeTheReadEndsAndTheReadLeavesItAlone) {
  OpenWithABlockedRead();
  EXPECT_TRUE(dialog_->close());
  EXPECT_EQ(api_.ReadsWaiting(), 1);
  // The dialog goes while the read still waits; the board answers a little later.
  std::thread board([this] {
    // The delay makes it likely that the dialog's destruction begins while the read is still held
    // at the gate.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    FailTheReadAndReleaseIt();
  });
  dialog_.reset();
  // Joined before the checks, so that the gate is known to be open when the wait for the read
  // begins.
  board.join();
  // board_ is still alive here: the read needs it to finish, although the dialog is already gone.
  EXPECT_TRUE(QTest::qWaitFor([&] { return api_.ReadsDone() == 1; }, 5000));
  QTest::qWait(100);
  EXPECT_TRUE(boxes_.Take().empty());
  EXPECT_EQ(api_.ReadsArrived(), 1);
}

TEST_F(ZorCtlDialog, TheCloseBoxKeepsTheFieldsAndEscapeDoesNot) {
  Open();
  Type(1000, "36");
  Type(1010, "300A");
  Type(1011, "none");
  Type(1012, "8");
  Check(1013)->click();
  QTest::keyClick(&*dialog_, Qt::Key_Escape);
  EXPECT_FALSE(dialog_->isVisible());
  // Escape does not even create the settings file, so nothing at all was saved.
  EXPECT_FALSE(fs::exists(Ini()));

  dialog_.reset();
  Open();
  Type(1000, "36");
  Type(1010, "300A");
  Type(1011, "none");
  Type(1012, "8");
  Check(1013)->click();
  EXPECT_TRUE(dialog_->close());
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(plat::ReadProfileString("ZORctl", "SlaveAddress", "", Ini()), "36");
  EXPECT_EQ(plat::ReadProfileString("ZORctl", "SubAddress", "", Ini()), "300A");
  EXPECT_EQ(plat::ReadProfileString("ZORctl", "Value", "", Ini()), "none");
  EXPECT_EQ(plat::ReadProfileString("ZORctl", "ReadCounts", "", Ini()), "8");
  // A cleared box is saved as 0 rather than left out, which the empty default of this call would
  // reveal.
  EXPECT_EQ(plat::ReadProfileString("ZORctl", "RealTime", "", Ini()), "0");
  EXPECT_EQ(plat::ReadProfileString("ZORctl", "WordAddress", "", Ini()), "1");
  EXPECT_EQ(plat::ReadProfileString("ZORctl", "RestartConditionEnable", "", Ini()), "0");

  dialog_.reset();
  Open();
  // Reading the fields back in a new dialog completes the round trip from save to load.
  EXPECT_EQ(Edit(1010)->text(), QStringLiteral("300A"));
  EXPECT_TRUE(Check(1013)->isChecked());
}

TEST_F(ZorCtlDialog, ThePopupCoversASendAndOnlyTheSenderEndsIt) {
  const std::string file = (dir_ / "camera.txt").string();
  std::ofstream(file, std::ios::binary) << "30 0A\r\n31 0B\r\n";
  files_.path = file;
  Open();
  Type(1000, "36");
  Check(1008)->click();
  ASSERT_TRUE(Timer()->isActive());

  // Shut before the click, so the send is sure to stop at its first write and the popup can be
  // examined.
  api_.Close(true);
  QTest::mouseClick(Button(1004), Qt::LeftButton);
  CMsgDialog *popup = dialog_->Popup();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->Text(), QStringLiteral("Now Camera startup file sending"));
  EXPECT_EQ(popup->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(dialog_->Sending());
  EXPECT_EQ(dialog_->ChosenFile(), file);
  EXPECT_FALSE(Timer()->isActive());  // paused while the sender holds the board

  // The key goes straight to the dialog, past the popup that covers it, so it is the dialog's own
  // handling that must refuse to leave during a send.
  QTest::keyClick(&*dialog_, Qt::Key_Escape);
  // close() returns false when the window declines the close event.
  EXPECT_FALSE(dialog_->close());
  QCoreApplication::processEvents();
  EXPECT_TRUE(popup->isVisible());
  EXPECT_TRUE(dialog_->isVisible());

  api_.Close(false);
  // The popup goes and the sending state ends through the event loop after the last write, so both
  // are waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible() && !dialog_->Sending(); }, 5000));
  // The check box stayed on during the send, so the paused timer runs again afterwards.
  EXPECT_TRUE(Timer()->isActive());
  EXPECT_TRUE(Check(1008)->isChecked());
  // Two register lines, two writes; the refused attempts to close did not cut the send short.
  EXPECT_EQ(api_.Writes().size(), 2u);
  EXPECT_TRUE(boxes_.Take().empty());
  EXPECT_TRUE(dialog_->isVisible());
}

// A send that waits almost 33 s between its two lines, under way in its wait.
class ZorCtlDialogWaitingSend : public ZorCtlDialog {
protected:
  void StartWaitingSend() {
    const std::string file = (dir_ / "camera.txt").string();
    // WT takes a hexadecimal number here: 7FFF is 32767 milliseconds.
    std::ofstream(file, std::ios::binary) << "30 0A\r\nWT 7FFF\r\n31 0B\r\n";
    files_.path = file;
    Open();
    Type(1000, "50");
    QTest::mouseClick(Button(1004), Qt::LeftButton);
    ASSERT_TRUE(dialog_->Popup()->isVisible());
    // The first write shows that the send has got past its first line; only the long wait
    // separates it from the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return api_.Writes().size() == 1; }, 5000));
  }
};

TEST_F(ZorCtlDialogWaitingSend, EscapeOnThePopupStopsTheSend) {
  StartWaitingSend();
  CMsgDialog *popup = dialog_->Popup();
  // The same key that the dialog ignores during a send stops it when it goes to the popup.
  QTest::keyClick(popup, Qt::Key_Escape);
  // Generous: without the stop the popup stays for the whole wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible() && !dialog_->Sending(); }, 5000));
  // The line after the wait was not sent.
  EXPECT_EQ(api_.Writes().size(), 1u);
  EXPECT_TRUE(boxes_.Take().empty());
  EXPECT_TRUE(dialog_->isVisible());
}

TEST_F(ZorCtlDialogWaitingSend, AStopRequestEndsTheSendAndClosesTheDialogKeepingTheFields) {
  StartWaitingSend();
  // Unlike close(), which a send refuses, a stop request ends the send first and then closes the
  // dialog once it is over.
  plat::CloseWindowAsOnTermination([this] { return &*dialog_; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog_->isVisible(); }, 5000));
  EXPECT_FALSE(dialog_->Sending());
  EXPECT_EQ(api_.Writes().size(), 1u);
  EXPECT_EQ(plat::ReadProfileString("ZORctl", "SlaveAddress", "", Ini()), "50");
}

TEST_F(ZorCtlDialog, AStopRequestClosesAnOpenBoxThenTheDialogKeepingTheFields) {
  // Real message boxes this time, because the test is about a modal box that is open when the stop
  // request comes. That is why it builds its own dialog instead of calling Open.
  CQtMessageBoxes qtBoxes;
  board_.emplace(api_);
  CZORctlDlg dialog(*board_, qtBoxes, files_, sleeper_, dir_.string());
  // The boxes are given their owner afterwards, because the dialog's constructor already needs the
  // boxes.
  qtBoxes.SetOwner(&dialog);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.findChild<QLineEdit *>(QStringLiteral("edit1000"))->setText(QStringLiteral("!!"));

  QString shown;
  // The click below does not return while the box is open, so the stop request has to come from
  // within the box's own event loop. A timer of zero runs there, notes the text and asks for the
  // end.
  QTimer::singleShot(0, [&] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) shown = box->text();
    plat::CloseWindowAsOnTermination([&dialog] { return &dialog; });
  });
  // Should the box stay, this ends it late so that the test fails instead of hanging.
  QTimer::singleShot(8000, [] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) box->done(0);
  });
  QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("button1002")), Qt::LeftButton);
  // The slave address "!!" cannot be read as a number, which is what brings up this box.
  EXPECT_EQ(shown.toStdString(), Message(10004));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000));
  // The field is saved as it was typed, even though a read refuses it.
  EXPECT_EQ(plat::ReadProfileString("ZORctl", "SlaveAddress", "", Ini()), "!!");
}

TEST_F(ZorCtlDialog, ASendThatEndsAtOnceClosesThePopupBeforeItsMessage) {
  const std::string file = (dir_ / "empty.txt").string();
  // Creates an empty file, a send without a single line.
  std::ofstream(file, std::ios::binary).flush();
  files_.path = file;
  Open();
  Type(1000, "36");
  QTest::mouseClick(Button(1004), Qt::LeftButton);
  CMsgDialog *popup = dialog_->Popup();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog_->Sending(); }, 5000));
  EXPECT_FALSE(popup->isVisible());
  // Exactly one message for the whole send.
  EXPECT_EQ(boxes_.Take(), Messages{Message(12006)});
  // The board was opened and closed again with no write in between, so even an empty send gives it
  // back.
  EXPECT_EQ(api_.Log(), (std::vector<std::string>{"select 10000", "open 2", "close 2"}));
}

TEST_F(ZorCtlDialog, RendersItsControls) {
  api_.boards = {0x00010000};
  Open();
  Type(1000, "36");
  Type(1010, "300A");
  Type(1011, "12,3,ABC");
  Type(1012, "4");
  const QImage image = dialog_->grab().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_GE(image.width(), 420);
  // Text was drawn: the picture is not one colour.
  const QRgb first = image.pixel(0, 0);
  bool varied = false;
  // Looks at every third pixel in both directions and stops at the first that differs from the
  // corner.
  for (int y = 0; y < image.height() && !varied; y += 3)
    for (int x = 0; x < image.width() && !varied; x += 3) varied = image.pixel(x, y) != first;
  EXPECT_TRUE(varied);
  // When this environment variable is set, the picture is also saved under that path for a person
  // to look at.
  if (const char *out = std::getenv("ZORCTL_SNAPSHOT")) image.save(QString::fromLocal8Bit(out));
  EXPECT_EQ(layout_check::LayoutFaults(&*dialog_), std::vector<std::string>{});
}

TEST(ZorCtlFileFilter, TheOpenFileFilterInQtForm) {
  EXPECT_EQ(QtFileFilter(ctl::kOpenFileFilter),
            "Text and Initialize File (*.txt *.ini);;CSV File (*.csv);;ALL File (*.*)");
  // A name and its pattern become one entry, with the pattern in brackets; the bar at the end adds
  // no empty entry.
  EXPECT_EQ(QtFileFilter("Bin|*.bin|"), "Bin (*.bin)");
  EXPECT_EQ(QtFileFilter(""), "");
}

}  // namespace
