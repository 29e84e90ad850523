// DRUUpdater's main dialog and board chooser offscreen: what a person sees and what keys and closing do.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "app/crosslink_dlg.h"
#include "app/dru_dlg.h"
#include "app/dru_info_dlg.h"
#include "app/sel_board_dlg.h"
#include "app/setting_dlgs.h"
#include "app/update_dlg.h"
#include "layout_check.h"
#include "msgdialog/msg_dialog.h"
#include "platform/window_termination.h"
#include "tool_fixture.h"

namespace dru {
namespace {

// Fixture that drives the real main dialog over simulated boards through widget names, keys and
// clicks, and then checks the simulated registers, the recorded messages or the saved fields. Open
// has to run before the finders are used, since they search dialog_. A test that opens twice first
// drops the dialog, then the tool and what lies under it.
class DruDialogTest : public dru_test::ToolTest {
protected:
  // The dialog goes first, while the base's tool_ and the chooser it was built with still exist.
  ~DruDialogTest() override { dialog_.reset(); }

  // The order matters: the dialog takes references to the tool and the probe, so both must be in
  // place. The ASSERT at the end leaves only this function, not the calling test.
  void Open(const std::string &list, bool debug = false) {
    Boards(list, debug);
    probe_.emplace(dru_test::SimulatedProbe());
    dialog_.emplace(*tool_, chooser_, *probe_);
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*dialog_));
  }

  // Searches all levels below the dialog for a widget with both this type and this object name. A
  // miss is recorded with the name, and null is returned.
  template <typename T>
  T *Find(const QString &name) {
    T *widget = dialog_->findChild<T *>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
  }
  // Object names are the kind of control followed by its number, so Edit(1000) looks for
  // "edit1000".
  QLineEdit *Edit(int id) { return Find<QLineEdit>(QStringLiteral("edit%1").arg(id)); }
  QCheckBox *Check(int id) { return Find<QCheckBox>(QStringLiteral("check%1").arg(id)); }
  QPushButton *Button(int id) { return Find<QPushButton>(QStringLiteral("button%1").arg(id)); }
  QPlainTextEdit *ReadValue() { return Find<QPlainTextEdit>(QStringLiteral("edit1009")); }
  // Clears first because the keys would otherwise add to what is already in the field. The text
  // arrives as key events, as from a person, and not through setText.
  void Type(int id, const QString &text) {
    Edit(id)->clear();
    QTest::keyClicks(Edit(id), text);
  }
  // Rendering is checked on each run, but a picture is saved only when the environment variable
  // names a folder.
  void Snapshot(QWidget *widget, const char *name) {
    const QImage image = widget->grab().toImage();
    EXPECT_FALSE(image.isNull());
    if (const char *dir = std::getenv("ZOR_SNAPSHOT_DIR")) image.save(QString(dir) + "/" + name + ".png");
  }

  // Declared before dialog_ because the dialog refers to it, and members are destroyed in reverse
  // order.
  std::optional<CGetUSBVersion> probe_;
  std::optional<CZORctlDlg> dialog_;
};

TEST_F(DruDialogTest, ControlsByBoardKindAndMode) {
  struct Case {
    const char *list;
    bool debug;
    const char *title;
    bool update, crossLink, debugControls;
  };
  // DRU-06 appears twice: without debug mode it has neither update nor CrossLink, and debug mode
  // brings both along with the debug controls.
  const Case cases[] = {
      {"DRU-03U", false, "DRUUpdater [DRU-03U](USB2.1)", true, false, false},
      {"DRU-06", false, "DRUUpdater [DRU-06](USB3.0)", false, false, false},
      {"DRU-06", true, "DRUUpdater [DRU-06](USB3.0)", true, true, true},
      {"DRU-05CL", false, "DRUUpdater [DRU-05CL](USB3.0)", true, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.list);
    // Users go before what they use: the dialog, the tool, the USB layer and last the simulated
    // boards. Open then builds all of them anew for the next case.
    dialog_.reset();
    tool_.reset();
    usb_.reset();
    sim_.reset();
    Open(c.list, c.debug);
    EXPECT_EQ(dialog_->windowTitle().toStdString(), c.title);
    EXPECT_EQ(Button(1080)->isEnabled(), c.update);
    // isVisible is true only inside a window that is shown, so these checks count on Open having
    // shown the dialog. Update differs from the others: it is checked as enabled or greyed, not as
    // hidden.
    EXPECT_EQ(Button(1131)->isVisible(), c.crossLink);
    EXPECT_EQ(Button(1130)->isVisible(), c.debugControls);
    EXPECT_EQ(Button(1134)->isVisible(), c.debugControls);
    EXPECT_EQ(Check(1126)->isVisible(), c.debugControls);
    EXPECT_FALSE(Check(1125)->isEnabled());  // Camera Power: nothing enables it
    EXPECT_TRUE(Check(1125)->isChecked());
    for (int id : {1001, 1002, 1004, 1003, 1081}) EXPECT_TRUE(Button(id)->isEnabled()) << id;
  }
}

TEST_F(DruDialogTest, WithoutABoardTheBoardCommandsAreDisabled) {
  Open("");
  EXPECT_EQ(dialog_->windowTitle().toStdString(), "DRUUpdater +[No Device]");
  for (int id : {1080, 1004, 1002, 1001, 1003, 1081}) EXPECT_FALSE(Button(id)->isEnabled()) << id;
  EXPECT_FALSE(Check(1125)->isEnabled());
  // What needs no board stays usable: clearing the read values and typing an address.
  EXPECT_TRUE(Button(1128)->isEnabled());
  EXPECT_TRUE(Edit(1000)->isEnabled());
}

TEST_F(DruDialogTest, ReadAppendsLinesAndClearEmptiesThem) {
  Open("DRU-03U");
  // Only register 0x10 gets a value. The second byte of the read comes from 0x11 and is 00, which
  // gives the line "5A,00".
  sim_.value()->SetI2cRegister({0, 0}, 0x3C, 0x10, 0x5A);
  Type(1000, "3C");
  Type(1010, "10");
  Type(1012, "2");
  QTest::mouseClick(Button(1002), Qt::LeftButton);
  // The second click shows that a read adds a line and does not replace the earlier one.
  QTest::mouseClick(Button(1002), Qt::LeftButton);
  EXPECT_EQ(ReadValue()->toPlainText().toStdString(), "5A,00\n5A,00\n");
  QTest::mouseClick(Button(1128), Qt::LeftButton);
  EXPECT_TRUE(ReadValue()->toPlainText().isEmpty());

  Type(1011, "77");
  QTest::mouseClick(Button(1001), Qt::LeftButton);
  // The field text is taken as hexadecimal: "77" is written as 0x77, to the address and register
  // typed for the read.
  EXPECT_EQ(sim_.value()->I2cRegister({0, 0}, 0x3C, 0x10), 0x77);
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(DruDialogTest, CloseBoxKeepsTheFieldsEscapeDoesNotAndEnterRunsNothingElse) {
  Open("DRU-03U");
  Type(1000, "3C");
  Type(1011, "12,34");
  QTest::keyClick(Edit(1000), Qt::Key_Escape);
  EXPECT_FALSE(dialog_->isVisible());
  // Escape hides the dialog without saving, so the stored address is still empty although 3C was
  // typed.
  EXPECT_EQ(tool_->LoadFields().slaveAddress, "");

  // The same dialog object is shown again, so its widgets keep what they held before Escape.
  dialog_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&*dialog_));
  Type(1000, "3C");
  Check(1013)->setChecked(true);
  Check(1129)->setChecked(false);
  dialog_->close();
  const PanelFields saved = tool_->LoadFields();
  EXPECT_EQ(saved.slaveAddress, "3C");
  // This value was typed before Escape and not again: it stayed in the widget, and the close box
  // saved it.
  EXPECT_EQ(saved.writeValue, "12,34");
  EXPECT_TRUE(saved.wordAddress);
  EXPECT_FALSE(saved.restartCondition);
}

TEST_F(DruDialogTest, RestartEndsTheDialog) {
  Open("DRU-03U");
  QTest::mouseClick(Button(1003), Qt::LeftButton);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(dialog_->result(), 0);
  // The restart reaches the board as 0x80 in this register, and the dialog ends by itself with
  // result 0.
  EXPECT_EQ(sim_.value()->FpgaRegister({0, 0}, 0, 0x08000084), 0x80u);
}

TEST_F(DruDialogTest, SettingFileSentUnderThePopup) {
  Open("DRU-03U");
  // Each line is a register and a value in hexadecimal, and "wt" puts a wait between them. The
  // slave address is not in the file but comes from the field typed next.
  files_.paths = {WriteFile("camera.txt", "10 AB\r\nwt 20\r\n11 CD\r\n")};
  Type(1000, "3C");
  QTest::mouseClick(Button(1004), Qt::LeftButton);
  // The click returns while the send is still going on, so the popup can be looked at here. The
  // two QTRY_VERIFY lines then run the event loop until the send has ended and the popup is gone.
  EXPECT_EQ(dialog_->Popup()->Text().toStdString(), String(kMsgSending));
  QTRY_VERIFY(!tool_->Sending());
  QTRY_VERIFY(!dialog_->Popup()->isVisible());
  // Register 0x11 belongs to the line after the wait, so its value shows that the whole file was
  // sent.
  EXPECT_EQ(sim_.value()->I2cRegister({0, 0}, 0x3C, 0x11), 0xCD);
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(DruDialogTest, AStopRequestEndsASendInItsWaitAndClosesKeepingTheFields) {
  Open("DRU-03U");
  files_.paths = {WriteFile("camera.txt", "10 AB\r\nwt 7FFF\r\n11 CD\r\n")};
  Type(1000, "3C");
  QTest::mouseClick(Button(1004), Qt::LeftButton);
  // Once register 0x10 holds AB the first line is out and the send has reached its wait. A stop
  // requested earlier would test something else.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim_.value()->I2cRegister({0, 0}, 0x3C, 0x10) == 0xAB; }, 5000));
  ASSERT_TRUE(dialog_->Popup()->isVisible());
  plat::CloseWindowAsOnTermination([this] { return &*dialog_; });
  // Generous: without the stop the popup, and the dialog under it, stay for the whole wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog_->isVisible(); }, 5000));
  EXPECT_FALSE(tool_->Sending());
  // The line after the wait was not sent: the send was broken off, not merely hidden.
  EXPECT_NE(sim_.value()->I2cRegister({0, 0}, 0x3C, 0x11), 0xCD);
  // A stop request saves the fields as the close box does, unlike Escape on the dialog.
  EXPECT_EQ(tool_->LoadFields().slaveAddress, "3C");
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(DruDialogTest, EscapeOnThePopupStopsASendInItsWait) {
  Open("DRU-03U");
  files_.paths = {WriteFile("camera.txt", "10 AB\r\nwt 7FFF\r\n11 CD\r\n")};
  Type(1000, "3C");
  QTest::mouseClick(Button(1004), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim_.value()->I2cRegister({0, 0}, 0x3C, 0x10) == 0xAB; }, 5000));
  // The key goes to the popup, not to the main dialog, so only the send ends and the dialog stays
  // open, as the last check shows.
  QTest::keyClick(dialog_->Popup(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog_->Popup()->isVisible() && !tool_->Sending(); }, 5000));
  EXPECT_NE(sim_.value()->I2cRegister({0, 0}, 0x3C, 0x11), 0xCD);
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_TRUE(dialog_->isVisible());
}

TEST_F(DruDialogTest, AStopRequestClosesTheUpdateDialogThenTheMainDialogKeepingTheFields) {
  Open("DRU-03U,fx3=215,fpga=1.02");
  Type(1000, "3C");
  QString open;
  // The click further down does not return while the update dialog is open, so this must be queued
  // before it. The timer fires in that dialog's own event loop, notes which dialog is open and
  // then asks for the stop.
  QTimer::singleShot(0, [&] {
    if (QWidget *modal = QApplication::activeModalWidget()) open = modal->objectName();
    plat::CloseWindowAsOnTermination([this] { return &*dialog_; });
  });
  // Should the update dialog stay, this ends it late so that the test fails instead of hanging.
  QTimer::singleShot(8000, [] {
    if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) modal->done(0);
  });
  QTest::mouseClick(Button(1080), Qt::LeftButton);
  // Makes sure that the request really met the open update dialog and not the main dialog alone.
  EXPECT_EQ(open.toStdString(), "dialog146");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog_->isVisible(); }, 5000));
  EXPECT_EQ(tool_->LoadFields().slaveAddress, "3C");
}

TEST_F(DruDialogTest, BoardChooser) {
  CSelBoardDlg chooser({"0: DRU-03U", "1: KEX-03 [ID=3]", "2: DRU-06"});
  chooser.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
  EXPECT_EQ(chooser.windowTitle(), "Select Board");
  QComboBox *list = chooser.findChild<QComboBox *>("combo1111");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentIndex(), 0);
  list->setCurrentIndex(2);
  Snapshot(&chooser, "dru_select_board");
  QTest::mouseClick(chooser.findChild<QPushButton *>("button1"), Qt::LeftButton);
  EXPECT_EQ(chooser.result(), QDialog::Accepted);
  // Choice is the position in the list, counted from 0.
  EXPECT_EQ(chooser.Choice(), 2);

  CSelBoardDlg cancelled({"0: A", "1: B"});
  cancelled.show();
  QTest::keyClick(&cancelled, Qt::Key_Escape);
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

TEST_F(DruDialogTest, RenderedInBothLanguages) {
  for (const Language language : {Language::English, Language::Japanese}) {
    // The language is set before the dialog is built again, so that the new dialog takes its texts
    // in that language.
    SetLanguage(language);
    dialog_.reset();
    tool_.reset();
    usb_.reset();
    sim_.reset();
    Open("DRU-03U,id=3", true);
    const char *suffix = language == Language::Japanese ? "ja" : "en";
    Type(1000, "3C");
    Type(1010, "10");
    Type(1012, "4");
    QTest::mouseClick(Button(1002), Qt::LeftButton);
    const QImage image = dialog_->grab().toImage();
    // The dialog is painted: its background and its text are there.
    EXPECT_GT(image.width(), 300);
    EXPECT_GT(image.height(), 300);
    Snapshot(&*dialog_, (std::string("dru_main_") + suffix).c_str());

    // The popup shows the table's text of the language.
    dialog_->Popup()->SetMessage(kMsgSending);
    dialog_->Popup()->show();
    EXPECT_EQ(dialog_->Popup()->Text().toStdString(), String(kMsgSending, language));
    Snapshot(dialog_->Popup(), (std::string("dru_popup_") + suffix).c_str());
    // Ends the popup before the next round destroys the dialog it belongs to.
    dialog_->Popup()->done(0);
  }
}

// Runs `open` and answers the first modal dialog it shows with `inspect`, which must end it.
void WithModal(const std::function<void()> &open, const std::function<void(QWidget *)> &inspect) {
  bool seen = false;
  // Queued before open() because that call blocks until the dialog ends; the timer then fires in
  // the dialog's event loop. It refers to locals of this function, so `open` has to run an event
  // loop before it returns.
  QTimer::singleShot(0, [&] {
    QWidget *modal = QApplication::activeModalWidget();
    // A failed ASSERT leaves only this function object. The test goes on, and the check of `seen`
    // fails as well.
    ASSERT_NE(modal, nullptr);
    seen = true;
    inspect(modal);
  });
  open();
  EXPECT_TRUE(seen);
}

TEST_F(DruDialogTest, UpdateDialogWritesVerifiesAndEnds) {
  Open("DRU-03U,fx3=215,fpga=1.02");
  // On the stack but with a parent: it is destroyed before dialog_, and so removes itself from the
  // parent before that would delete it. The other dialogs in these tests rely on the same order.
  CUpdateDlg update(*tool_, &*dialog_);
  update.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&update));
  EXPECT_EQ(update.windowTitle(), "Update Dialog");
  EXPECT_EQ(update.findChild<QLabel *>("text1088")->text(), "1.0.0.0");
  // The versions come from the board description given to Open: fx3=215 and fpga=1.02.
  EXPECT_EQ(update.findChild<QLabel *>("text1089")->text(), "215");
  EXPECT_EQ(update.findChild<QLabel *>("text1090")->text(), "1.02");
  EXPECT_FALSE(update.Button(UpdateButton::FpgaC)->isEnabled());
  EXPECT_FALSE(update.Button(UpdateButton::Fx3D)->isEnabled());
  EXPECT_TRUE(update.Button(UpdateButton::Multi)->isEnabled());
  Snapshot(&update, "dru_update");

  std::string image(0x8000, '\x5A');
  files_.paths = {WriteFile("fpga.bin", image)};
  QTest::mouseClick(update.Button(UpdateButton::FpgaB), Qt::LeftButton);
  EXPECT_FALSE(update.isVisible());                          // verified and closed: the dialog ends
  EXPECT_EQ(update.findChildren<CMsgDialog *>().size(), 0);  // the popup is gone
  // No wait cursor is left on the application's stack after the update.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Stored because Texts() empties the list. Two messages are expected, and the last reports the
  // finished update.
  const auto shown = messages_.Texts();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], String(kMsgFpgaUpdated));
  std::vector<std::uint8_t> flash(0x8000);
  // Button FpgaB writes at 0x080000. The flash is read from the simulation, so this does not rest
  // on the tool's own verification.
  sim_.value()->ReadFlash({0, 0}, 0x080000, 0x8000, flash.data());
  EXPECT_EQ(flash, std::vector<std::uint8_t>(0x8000, 0x5A));
}

TEST_F(DruDialogTest, UpdateCommandReadsTheSettingBlockFirst) {
  Open("DRU-03U");
  // With the read failing, the click returns at once with a message. If a dialog opened here,
  // nothing would answer it.
  sim_.value()->SetFault(modsim::Fault::SpiRead);
  QTest::mouseClick(Button(1080), Qt::LeftButton);  // no dialog: the read fails first
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{String(kMsgReadSettingFailed)});
  sim_.value()->ClearFaults();
  WithModal([&] { QTest::mouseClick(Button(1080), Qt::LeftButton); },
            [](QWidget *modal) {
              EXPECT_EQ(modal->windowTitle(), "Update Dialog");
              modal->close();
            });
  // Closing the update dialog by its close box must not cause the 200 wait that follows OK. The
  // list may also be empty.
  EXPECT_TRUE(waits_.waits.empty() || waits_.waits.back() != 200);
  // Enter ends the update dialog with OK, and the main dialog waits a moment with the wait cursor.
  WithModal([&] { QTest::mouseClick(Button(1080), Qt::LeftButton); },
            [](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Return); });
  EXPECT_EQ(waits_.waits.back(), 200);
}

TEST_F(DruDialogTest, CrossLinkDialog) {
  Open("DRU-05CL");
  EXPECT_TRUE(Button(1131)->isVisible());
  CCLUpdateDlg crossLink(*tool_, &*dialog_);
  crossLink.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&crossLink));
  EXPECT_EQ(crossLink.StatusEdit(0)->text(), "Invalid (16777215, FF,FF / FF,FF)");
  EXPECT_EQ(crossLink.StatusEdit(2)->text(), "Invalid");
  std::string bitstream(5000, '\x11');
  // FF 00 at the start of the file end up in bytes 16 and 17 of the area, where a valid status
  // needs them.
  bitstream[0] = '\xFF';
  bitstream[1] = '\0';
  // File offset 220 plus the 16-byte header is 236, where the status text takes its label from.
  // The 19 bytes are 18 characters and the terminator; without it the filler 0x11 would follow the
  // name.
  std::memcpy(bitstream.data() + 220, "crosslink_rev3.bit", 19);
  files_.paths = {WriteFile("cl.bit", bitstream)};
  QTest::mouseClick(crossLink.findChild<QPushButton *>("button1129"), Qt::LeftButton);
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"File Write Succeeded."});
  // Button 1129 wrote the middle area, index 1. 5000 / 1024 is 4.88 and shows as 4 kB.
  EXPECT_EQ(crossLink.StatusEdit(1)->text(), "Valid: 4 kB, crosslink_rev3.bit");
  Snapshot(&crossLink, "dru_crosslink");
}

TEST_F(DruDialogTest, InfoShowsTheBoardsDiagnostics) {
  Open("KEX-03 (HDMI-UVC)");
  CDRUInfoDlg info(tool_->Usb(), &*dialog_);
  info.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&info));
  const QString text = info.Text()->toPlainText();
  // The report has CR LF line ends, but the text widget gives its lines back with a plain LF,
  // hence the different ends here.
  EXPECT_TRUE(text.startsWith("Custom Code = XHA0\nHDMI Width = 1920\nHDMI Height = 1080\n"))
      << text.toStdString();
  Snapshot(&info, "dru_info_hdmi");

  // Without the outside library the button opens the built-in dialog.
  dialog_->SetPluginFolder(dir_.string());
  WithModal([&] { QTest::mouseClick(Button(1081), Qt::LeftButton); },
            [](QWidget *modal) {
              EXPECT_EQ(modal->windowTitle(), "DRU Info");
              modal->close();
            });
}

TEST_F(DruDialogTest, BoardSettingDialogEditsTheRecord) {
  Open("DRU-03U");
  CDruSetting &setting = tool_->Setting();
  // Set before the dialog is built, since the dialog fills its fields from the record at that
  // point.
  setting.uvcWidth = 640;
  DRUSettingDlg dialog(*tool_, &setting, &tool_->Usb(), &*dialog_);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "DRU-03U Setting");
  EXPECT_EQ(dialog.findChild<QLineEdit *>("edit1113")->text(), "640");
  EXPECT_EQ(dialog.ClippingStatusEdit()->text(), "OFF");
  EXPECT_EQ(dialog.findChild<QComboBox *>("combo1059")->itemText(0), "D3,D2,D1,D0");
  EXPECT_FALSE(dialog.findChild<QRadioButton *>("radio1038")->isEnabled());  // HDMI output range: kind 0 only
  EXPECT_EQ(dialog.findChild<QLabel *>("label1088")->text(), "1.0.0.0");
  Snapshot(&dialog, "dru_setting");

  // A width out of range: the message, the dialog stays, the record is unchanged.
  dialog.findChild<QLineEdit *>("edit1113")->setText("70000");
  // Changed together with the bad width to show that nothing is stored in part: the radio button
  // is valid, yet item 16 stays 0 until the width is accepted too.
  dialog.findChild<QRadioButton *>("radio1030")->setChecked(true);
  QTest::mouseClick(dialog.findChild<QPushButton *>("button1080"), Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"Please enter an integer between 0 and 65535."});
  EXPECT_EQ(setting.Item(16), 0);
  dialog.findChild<QLineEdit *>("edit1113")->setText("1920");
  QTest::mouseClick(dialog.findChild<QPushButton *>("button1080"), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(setting.uvcWidth, 1920);
  EXPECT_EQ(setting.Item(16), 1);
  // After OK the dialog adds a wait of 200, like the update command.
  EXPECT_EQ(waits_.waits.back(), 200);

  // Without board access the advanced settings are refused.
  DRUSettingDlg noBoard(*tool_, &setting, nullptr, &*dialog_);
  noBoard.OnAdvanced();
  // Exactly one message, because Texts() above has already emptied the list.
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].text, "Can't get USB control interface.");
  EXPECT_EQ(messages_.shown[0].icon, Icon::Error);
}

TEST_F(DruDialogTest, BoardSettingDialogOfKind0AndKexTiming) {
  Open("DRU-03");
  DRUSettingDlg dialog(*tool_, &tool_->Setting(), &tool_->Usb(), &*dialog_);
  EXPECT_EQ(dialog.findChild<QLabel *>("label1115")->text(), "Output Resolution");
  EXPECT_EQ(dialog.findChild<QLabel *>("label1094")->text(), "CS Swap Mode / Bit Shift");
  EXPECT_FALSE(dialog.findChild<QLineEdit *>("edit1112")->isEnabled());
  EXPECT_TRUE(dialog.findChild<QRadioButton *>("radio1038")->isEnabled());
  EXPECT_EQ(dialog.findChild<QComboBox *>("combo1059")->itemText(0), "UYVY/BGRG");

  // Only the name changes, not the board. The second dialog must be built after this line to come
  // up as the one for KEX timing.
  g_ModelName = "KEX-03";
  const std::string kex = WriteFile("timing.kex", "[KEXGenerator]\r\nVSSP=1125\r\n");
  files_.paths = {kex};
  DRUSettingDlg kexDialog(*tool_, &tool_->Setting(), &tool_->Usb(), &*dialog_);
  EXPECT_EQ(kexDialog.ClippingStatusEdit()->text(), "Invalid");
  // Here the detail command asks for a KEX file and takes its values into the setting record,
  // which turns the status from Invalid to Valid.
  kexDialog.OnDetail();
  EXPECT_EQ(kexDialog.ClippingStatusEdit()->text(), "Valid");
  EXPECT_EQ(files_.asked.back().title, "Select KEX Setting File");
  // 1125 is 0x465, so this byte of the record holds the low part, 0x65.
  EXPECT_EQ(tool_->Setting().tail[16], 1125 & 0xFF);
}

TEST_F(DruDialogTest, AdvancedSettingDialog) {
  Open("DRU-03U-MIPI");
  CDruSetting &setting = tool_->Setting();
  CAdvancedSetting advanced(*tool_, &setting, &tool_->Usb(), &*dialog_);
  advanced.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&advanced));
  EXPECT_EQ(advanced.Combo(1111)->currentText(), "200kHz");
  EXPECT_FALSE(advanced.Combo(1113)->isEnabled());
  EXPECT_FALSE(advanced.Combo(1114)->isEnabled());
  EXPECT_TRUE(advanced.Combo(1116)->isEnabled());  // a MIPI model
  EXPECT_EQ(advanced.InitText()->toPlainText(), "(No init data)");
  files_.paths = {WriteFile("init.txt", "3C 10 01\n3C 11 02\n")};
  // The data is written at this click, before OK: the success message is already there while the
  // dialog is still open.
  QTest::mouseClick(advanced.findChild<QPushButton *>("button1128"), Qt::LeftButton);
  EXPECT_EQ(advanced.InitText()->toPlainText(), "3C 10 01\n3C 11 02\n");
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"Write Initialization Data Succeeded."});
  Snapshot(&advanced, "dru_advanced");
  advanced.Combo(1111)->setCurrentIndex(0);
  QTest::mouseClick(advanced.findChild<QPushButton *>("button1"), Qt::LeftButton);
  // The record does not hold the position in the list: choosing entry 0 stores 15.
  EXPECT_EQ(setting.Item(36), 15);
}

TEST_F(DruDialogTest, ClippingDialog) {
  Open("DRU-03U");
  ClippingArea area{0, 1280, 0, 720, 0};
  CClippingSettingDlg clipping(*tool_, &area, {1920, 1080}, &*dialog_);
  clipping.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&clipping));
  EXPECT_EQ(clipping.findChild<QLineEdit *>("edit1112")->text(), "1920 x 1080");
  EXPECT_FALSE(clipping.Edit(1113)->isEnabled());
  // The fields stay locked until clipping is switched on, and the area itself changes only with a
  // valid OK.
  clipping.Enable()->click();
  EXPECT_TRUE(clipping.Edit(1113)->isEnabled());
  QTest::mouseClick(clipping.findChild<QPushButton *>("button1128"), Qt::LeftButton);
  // The button centres the area in the picture: (1920 - 1280) / 2 is 320, and (1080 - 720) / 2 is
  // 180 below.
  EXPECT_EQ(clipping.Edit(1113)->text(), "320");
  EXPECT_EQ(clipping.Edit(1115)->text(), "180");
  Snapshot(&clipping, "dru_clipping");
  clipping.Edit(1116)->setText("9000");
  QTest::mouseClick(clipping.findChild<QPushButton *>("button1"), Qt::LeftButton);
  EXPECT_TRUE(clipping.isVisible());
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"Please enter an integer between 1 and 8191."});
  // 9000 is over the limit of 8191, so the dialog stays open and the caller's area is still
  // untouched, including the switch set above.
  EXPECT_EQ(area.enabled, 0);
  clipping.Edit(1116)->setText("720");
  QTest::mouseClick(clipping.findChild<QPushButton *>("button1"), Qt::LeftButton);
  EXPECT_FALSE(clipping.isVisible());
  EXPECT_EQ(area.enabled, 1);
  EXPECT_EQ(area.x0, 320);
  EXPECT_EQ(area.y0, 180);

  // A missing area and an empty size are accepted when the dialog is built; the size field then
  // reads "(Error)".
  CClippingSettingDlg unknown(*tool_, nullptr, {}, &*dialog_);
  EXPECT_EQ(unknown.findChild<QLineEdit *>("edit1112")->text(), "(Error)");
}

TEST_F(DruDialogTest, DipSwitchDialogByKind) {
  Open("DRU-03U");
  // The kind is passed in directly, so the board opened above does not decide the layout.
  CDipSWDlg kind0(0, &*dialog_);
  kind0.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&kind0));
  EXPECT_TRUE(kind0.findChild<QLabel *>("label1108")->isEnabled());
  EXPECT_FALSE(kind0.findChild<QLabel *>("label1104")->isEnabled());
  EXPECT_FALSE(kind0.findChild<QLabel *>("label1107")->isVisible());
  Snapshot(&kind0, "dru_dipsw_kind0");

  // Kind 3 hides labels that kind 0 only greys out, such as 1104, and gives 1108 another text.
  CDipSWDlg kind3(3, &*dialog_);
  kind3.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&kind3));
  EXPECT_EQ(kind3.findChild<QLabel *>("label1108")->text(), "Reserved");
  EXPECT_FALSE(kind3.findChild<QLabel *>("label1109")->isVisible());
  EXPECT_FALSE(kind3.findChild<QLabel *>("label1104")->isVisible());
  EXPECT_FALSE(kind3.findChild<QLabel *>("label1124")->isVisible());
  Snapshot(&kind3, "dru_dipsw_kind3");

  // This one is not shown, so only the enabled state can be checked; isVisible would be false for
  // each label.
  CDipSWDlg other(9, &*dialog_);
  EXPECT_FALSE(other.findChild<QLabel *>("label1108")->isEnabled());
  EXPECT_TRUE(other.findChild<QLabel *>("label1104")->isEnabled());
}

TEST_F(DruDialogTest, ListChooser) {
  CSelectDialog chooser({"first", "second"});
  chooser.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
  EXPECT_EQ(chooser.windowTitle(), "Select Board");
  chooser.List()->setCurrentRow(1);
  Snapshot(&chooser, "dru_select");
  QTest::mouseClick(chooser.findChild<QPushButton *>("button1"), Qt::LeftButton);
  EXPECT_EQ(chooser.Selection(), 1);
  CSelectDialog empty({});
  empty.show();
  QTest::mouseClick(empty.findChild<QPushButton *>("button1"), Qt::LeftButton);
  // OK on an empty list still closes with -1, so a caller has to check the selection before using
  // it as an index.
  EXPECT_EQ(empty.Selection(), -1);
}

// Every dialog of the tool shows each control whole, in the font of an English and of a Japanese
// desktop (the CJK font is taller and wider).
TEST_F(DruDialogTest, NothingIsCutOffInAnyDialog) {
  // The font belongs to the whole application, so it is put back at the end for the tests that
  // follow.
  const QFont original = QApplication::font();
  for (const char *family : {"", "Noto Sans CJK JP"}) {
    QFont font = original;
    if (*family != '\0') font.setFamily(family);
    QApplication::setFont(font);
    if (*family != '\0') {
      // QFont accepts a family that is not installed and another is used in its place. QFontInfo
      // tells which one was really found, without which the second round could measure the wrong
      // font.
      ASSERT_EQ(QFontInfo(font).family(), family) << "the set-up installs the CJK font";
    }
    // Everything is built again after the font change, so the layouts are computed with the new
    // font.
    dialog_.reset();
    tool_.reset();
    usb_.reset();
    sim_.reset();
    Open("DRU-05CL;DRU-03U", true);
    // Shows one dialog at a time, since the layout is settled only once the window is exposed, and
    // hides it again. Comparing with an empty list makes a failure print the faults themselves.
    const auto check = [&](QWidget &w, const char *name) {
      w.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
      EXPECT_EQ(layout_check::LayoutFaults(&w), std::vector<std::string>{}) << name << " in \"" << family << "\"";
      w.hide();
    };
    check(*dialog_, "main");
    // This dialog and the next ones live inside the loop body, so they are gone before the next
    // round resets the main dialog, their parent.
    CUpdateDlg update(*tool_, &*dialog_);
    check(update, "update");
    CCLUpdateDlg crossLink(*tool_, &*dialog_);
    check(crossLink, "crosslink");
    CDRUInfoDlg info(tool_->Usb(), &*dialog_);
    check(info, "info");
    DRUSettingDlg setting(*tool_, &tool_->Setting(), &tool_->Usb(), &*dialog_);
    check(setting, "setting");
    CAdvancedSetting advanced(*tool_, &tool_->Setting(), &tool_->Usb(), &*dialog_);
    check(advanced, "advanced");
    ClippingArea area{0, 1280, 0, 720, 0};
    CClippingSettingDlg clipping(*tool_, &area, {1920, 1080}, &*dialog_);
    check(clipping, "clipping");
    // One kind for each of the three layouts that the dip switch test tells apart.
    for (const int kind : {0, 3, 9}) {
      CDipSWDlg dip(kind, &*dialog_);
      check(dip, "dip switches");
    }
    CSelectDialog select({"first", "second"});
    check(select, "select");
    CSelBoardDlg chooser({"0: DRU-03U", "1: KEX-03 (HDMI-UVC) [ID=3]"});
    check(chooser, "board chooser");
  }
  QApplication::setFont(original);
  dialog_.reset();
  tool_.reset();
  usb_.reset();
  sim_.reset();
  // A last look at the main dialog in the original font and without debug mode, where some of the
  // controls are hidden and the layout can differ.
  Open("DRU-05CL;DRU-03U", false);
  EXPECT_EQ(layout_check::LayoutFaults(&*dialog_), std::vector<std::string>{}) << "main without -debug";
}

}  // namespace
}  // namespace dru
