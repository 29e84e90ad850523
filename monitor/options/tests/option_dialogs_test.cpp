// The option dialogs and the information dialogs offscreen: what they show, the refused inputs per
// control with their messages, what OK stores and Cancel leaves, and their pictures.
#include "option_dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "info_dialogs.h"
#include "layout_check.h"
#include "pix/picture_type.h"
#include "recording_messages.h"

namespace zormon {
namespace {

// Drives the parallel, MIPI and information dialogs through their widgets and compares what they
// show and what they leave in the settings. The tests set up settings_ and status_ before they
// build a dialog, because the option dialogs take their start values while they are constructed.
// accept() and reject() stand for OK and Cancel, and the settings are read again afterwards to see
// what was stored. Refusal messages reach boxes_, which the option dialogs get as their message
// port and which keeps the texts in order.
class Boxes final : public CMessageBoxPort {
public:
  // No window opens here, so accept() returns to the test after a refusal instead of waiting for
  // someone to close a box.
  void ShowExclamation(const std::string &text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

// Also checks that the dialog fits the test's small screen.
void Snapshot(QWidget &widget, const char *name) {
  // Pictures are written only when the variable names a directory; the layout check below runs
  // either way.
  if (const char *dir = std::getenv("ZOR_SNAPSHOT_DIR"))
    widget.grab().save(QString(dir) + "/" + name + ".png");
  EXPECT_EQ(layout_check::ScreenFaults(&widget), std::vector<std::string>{}) << name;
}

class OptionDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("zormon-optdlg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    settings_.emplace(dir_.string());
    status_.boardStatus.cameraWidth = 640;
    status_.boardStatus.cameraHeight = 480;
    // The settings keep a pointer to status_, so a test may still change the status after this and
    // the settings see it.
    settings_->status = &status_;
    settings_->CutOutSize = {};
  }
  void TearDown() override {
    // The settings object goes first, while the directory it was given still exists.
    settings_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  CZorStatus status_;
  // Optional because the constructor needs the directory, which exists only once SetUp() has run.
  std::optional<CZOROptions> settings_;
  Boxes boxes_;
};

// Every refusal rule of OK, in both dialogs: each refused value shows its message and leaves the
// dialog open with the settings unchanged; the values at the rules' edges are taken.
TEST_F(OptionDialogs, EachControlRefusesItsBadValuesWithItsMessage) {
  struct Case {
    int field;  // 0-3 cut-out, 4 display, 5 shared, 6 recording time-out, 7 monitoring time-out
    const char *text;
    int message;  // 0: taken
  };
  // One field is changed per row while the others keep what the dialog shows, so a refusal can
  // only come from the row's own field.
  const Case cases[] = {
      // 10004: X < 0, Y < 0 (as signed values), W <= 0, H <= 0, display MB <= 0, shared MB <= 0 or > 256.
      {0, "4294967295", 10004},
      {1, "4294967295", 10004},
      {2, "0", 10004},
      {3, "0", 10004},
      {3, "", 10004},
      {4, "0", 10004},
      {5, "0", 10004},
      {5, "257", 10004},
      {5, "256", 0},
      {0, "-1", 0},  // no unsigned number reads 0, a good corner
      // 10024: an odd cut-out width.
      {2, "641", 10024},
      {2, "640", 0},
      // 10027: a recording time-out below 1 (a negative one reads 0).
      {6, "0", 10027},
      {6, "-5", 10027},
      {6, "1", 0},
      // 10035: a negative monitoring time-out, or none; 0 is no time-out.
      {7, "-5", 10035},
      {7, "-1", 10035},
      {7, "4294967295", 10035},
      {7, "", 10035},
      {7, "0", 0},
      {7, "3600", 0},
  };
  for (const bool mipi : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message()
                   << (mipi ? "MIPI " : "parallel ") << c.field << " = \"" << c.text << "\"");
      boxes_.shown.clear();
      // An accepted row stores its value, such as 256 for the shared memory, so these three go
      // back to known values before each row. The refusal checks below compare with the same
      // numbers.
      settings_->RECTIMEOUT = 60;
      settings_->MONTIMEOUT = 7;
      settings_->SharedMemorySizeMByte = 64;
      // A new dialog per row, so that neither the typed text nor the result of the row before is
      // carried over.
      std::unique_ptr<COptionDialogBase> dialog;
      if (mipi)
        dialog = std::make_unique<CDRU06OptionDialog>(*settings_, nullptr, &boxes_);
      else
        dialog = std::make_unique<CZOR09OptionDialog>(*settings_, nullptr, &boxes_);
      // The order has to match the numbers of Case::field, which index this array.
      QLineEdit *edits[8] = {dialog->CutEdit(0),
                             dialog->CutEdit(1),
                             dialog->CutEdit(2),
                             dialog->CutEdit(3),
                             dialog->DisplayMemoryEdit(),
                             dialog->SharedMemoryEdit(),
                             dialog->RecordingTimeoutEdit(),
                             dialog->MonitoringTimeoutEdit()};
      dialog->show();
      // Typed as a person would: the fields take no more characters than their limit.
      edits[c.field]->clear();
      QTest::keyClicks(edits[c.field], c.text);
      // With a limit of 5 characters, "4294967295" stops at "42949". That is another value than
      // the row means, so its message is not expected.
      if (edits[c.field]->text() != c.text) continue;  // the limit already refuses it
      dialog->accept();
      if (c.message == 0) {
        // An accepted row proves only that OK closed the dialog without a message; the stored
        // values are compared in other tests.
        EXPECT_EQ(boxes_.shown, std::vector<std::string>{});
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        continue;
      }
      EXPECT_EQ(boxes_.shown, std::vector<std::string>{std::string(RecordingMessageText(c.message))});
      EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";
      // 0 is also the value of QDialog::Rejected, so it takes the visibility check as well to tell
      // an open dialog from a cancelled one.
      EXPECT_EQ(dialog->result(), 0);
      EXPECT_EQ(settings_->RECTIMEOUT, 60);
      EXPECT_EQ(settings_->MONTIMEOUT, 7);
      EXPECT_EQ(settings_->SharedMemorySizeMByte, 64);
    }
  }
  // The rows take their expected text from RecordingMessageText() itself and would follow a change
  // of wording; this one pins the literal text.
  EXPECT_EQ(std::string(RecordingMessageText(10035)), "Monitoringのタイムアウト時間の設定が不正です");
}

TEST_F(OptionDialogs, FieldLimitsAndWhatTheParallelDialogShows) {
  // Type 6 is RAW-10bit: radio 1020, mask 0b0010 and the RAW display group enabled. Most checks
  // below follow from that row of kPictureTypeRadios.
  settings_->PictureType = 6;
  settings_->DataInputBitWidth = 16;
  settings_->MonMode = 8;
  settings_->RowBitMode = 1;
  settings_->SyncMode = true;
  settings_->EdgeMode = false;
  CZOR09OptionDialog dialog(*settings_, nullptr, &boxes_);
  EXPECT_EQ(dialog.CameraWidthEdit()->text(), "640");
  EXPECT_TRUE(dialog.CameraWidthEdit()->isReadOnly());
  // SetUp() left the cut-out empty, which shows as the camera's full width of 640.
  EXPECT_EQ(dialog.CutEdit(2)->text(), "640");
  EXPECT_EQ(dialog.CutEdit(0)->maxLength(), 5);
  EXPECT_EQ(dialog.SharedMemoryEdit()->maxLength(), 3);
  EXPECT_EQ(dialog.RecordingTimeoutEdit()->maxLength(), 3);
  EXPECT_TRUE(dialog.PictureTypeRadio(1020)->isChecked());
  EXPECT_TRUE(dialog.RawDisplayGroup()->isEnabled());
  EXPECT_TRUE(dialog.RawFromLsbRadio()->isChecked());
  EXPECT_TRUE(dialog.RingRadio()->isChecked());
  // MonMode 8 is the second ring size, so the combo stands at index 1.
  EXPECT_EQ(dialog.RingSizeCombo()->currentIndex(), 1);
  EXPECT_TRUE(dialog.HighActiveRadio()->isChecked());
  EXPECT_TRUE(dialog.LowEdgeRadio()->isChecked());
  EXPECT_TRUE(dialog.WidthRadio(1)->isChecked());
  // Bit 0 of the mask 0b0010 is clear, so "8bit" cannot be chosen.
  EXPECT_FALSE(dialog.WidthRadio(0)->isEnabled());
  // 1023 is the one radio whose table row has enabled set to false, whatever type is selected.
  EXPECT_FALSE(dialog.PictureTypeRadio(1023)->isEnabled());
  dialog.show();
  Snapshot(dialog, "option_parallel");
  // UYVY allows 8 and 16 bits and keeps 16; RAW-8bit allows 8 only and checks it.
  dialog.PictureTypeRadio(1010)->click();
  EXPECT_TRUE(dialog.WidthRadio(1)->isChecked());
  // The RAW display group belongs to types 6 and 7 only, so the change to UYVY turns it off.
  EXPECT_FALSE(dialog.RawDisplayGroup()->isEnabled());
  dialog.PictureTypeRadio(1016)->click();
  EXPECT_TRUE(dialog.WidthRadio(0)->isChecked());
  EXPECT_FALSE(dialog.WidthRadio(1)->isEnabled());
}

TEST_F(OptionDialogs, OkStoresTheParallelSettingsAndCancelLeavesThem) {
  {
    // The inner block ends this dialog before the settings are read, and the second dialog starts
    // from the settings alone.
    CZOR09OptionDialog dialog(*settings_, nullptr, &boxes_);
    dialog.show();
    dialog.PictureTypeRadio(1022)->click();  // RGB24: 24 bits
    dialog.SharedMemoryEdit()->setText("200");
    dialog.CutEdit(0)->setText("16");
    dialog.CutEdit(2)->setText("320");
    dialog.DoubleRadio()->setChecked(true);
    dialog.HighEdgeRadio()->setChecked(true);
    dialog.VSyncInvertCheck()->setChecked(true);
    dialog.reject();
  }
  // The fixture sets none of the next five values, so they are the ones a CZOROptions on a new
  // directory starts with.
  EXPECT_EQ(settings_->PictureType, 0);
  EXPECT_EQ(settings_->SharedMemorySizeMByte, 128);
  EXPECT_EQ(settings_->MonMode, 16);
  EXPECT_FALSE(settings_->VSyncInvert);
  EXPECT_TRUE(settings_->EdgeMode);
  // Cancel keeps what the initialisation made of an empty cut-out.
  EXPECT_EQ(settings_->CutOutSize, (CZOROptions::Rect{0, 0, 640, 480}));
  {
    CZOR09OptionDialog dialog(*settings_, nullptr, &boxes_);
    dialog.show();
    dialog.PictureTypeRadio(1023)->click();  // disabled: nothing happens
    // RGB24 has the mask 0b0100, which leaves index 2 as the only width, so the width radio moves
    // without a click of its own.
    dialog.PictureTypeRadio(1022)->click();
    EXPECT_TRUE(dialog.WidthRadio(2)->isChecked());
    dialog.SharedMemoryEdit()->setText("200");
    dialog.CutEdit(0)->setText("16");
    dialog.CutEdit(2)->setText("320");
    dialog.DoubleRadio()->setChecked(true);
    dialog.VSyncInvertCheck()->setChecked(true);
    // setChecked() and not click(): RGB24 turns the RAW group off, and a disabled button ignores
    // click(). The RowBitMode of 1 below shows that OK stores the radio even so.
    dialog.RawFromLsbRadio()->setChecked(true);
    // Each sync control away from its default, so that a control stored inverted shows.
    dialog.LowEdgeRadio()->click();
    dialog.HighActiveRadio()->click();
    dialog.SavEavCheck()->click();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(settings_->PictureType, 13);
  EXPECT_EQ(settings_->DataInputBitWidth, 24);
  EXPECT_EQ(settings_->SharedMemorySizeMByte, 200);
  // The right edge is 16 + 320 = 336; Y and the height were not touched and keep 0 and 480.
  EXPECT_EQ(settings_->CutOutSize, (CZOROptions::Rect{16, 0, 336, 480}));
  EXPECT_EQ(settings_->MonMode, 2);
  EXPECT_TRUE(settings_->VSyncInvert);
  EXPECT_FALSE(settings_->EdgeMode);
  EXPECT_TRUE(settings_->SyncMode);
  EXPECT_TRUE(settings_->SAVEAV);
  EXPECT_EQ(settings_->RowBitMode, 1);
}

TEST_F(OptionDialogs, ThirtyTwoBitsStoreTwentyFourAndAMipiTypeShowsAsUyvy) {
  // Type 14 has the mask 0b1000, so index 3 is allowed and the stored width of 32 can stay
  // checked.
  settings_->PictureType = 14;
  settings_->DataInputBitWidth = 32;
  {
    CZOR09OptionDialog dialog(*settings_, nullptr, &boxes_);
    EXPECT_TRUE(dialog.WidthRadio(3)->isChecked());
    dialog.accept();
  }
  EXPECT_EQ(settings_->DataInputBitWidth, 24);
  // The mask of type 14 has no bit for 24 bits. Type 13 has 0b0100, so the 24 just stored shows as
  // index 2.
  settings_->PictureType = 13;
  CZOR09OptionDialog again(*settings_, nullptr, &boxes_);
  EXPECT_TRUE(again.WidthRadio(2)->isChecked());
  again.reject();
  settings_->PictureType = 8;  // RAW16 from a MIPI board
  CZOR09OptionDialog mipiType(*settings_, nullptr, &boxes_);
  EXPECT_TRUE(mipiType.PictureTypeRadio(1010)->isChecked());
  mipiType.reject();
  // Type 8 has no radio, and the dialog replaces it with UYVY's 0 in the settings themselves: the
  // change is there although the dialog was cancelled.
  EXPECT_EQ(settings_->PictureType, 0);
}

TEST_F(OptionDialogs, TheMipiDialogChecksOneItemPerListAndDerivesThePictureType) {
  settings_->SelectDataType = 0x2C;
  settings_->SelectNumberOfLanes = 2;
  settings_->SelectVirtualChannel = 1;
  // All three start as true, so that the check after the constructor can see them being cleared.
  settings_->SyncMode = settings_->VSyncInvert = settings_->SAVEAV = true;
  settings_->IncludingEmbeddesLine = 0;
  CDRU06OptionDialog dialog(*settings_, nullptr, &boxes_);
  // The parallel receiver's settings are off as soon as the dialog opens.
  EXPECT_FALSE(settings_->SyncMode || settings_->VSyncInvert || settings_->SAVEAV);
  EXPECT_EQ(CDRU06OptionDialog::ListValue(dialog.DataTypeList()), 0x2C);
  EXPECT_EQ(CDRU06OptionDialog::ListValue(dialog.LaneList()), 2);
  EXPECT_EQ(CDRU06OptionDialog::ListValue(dialog.VirtualChannelList()), 1);
  // The trailing spaces are part of the item's text and must survive in the list.
  EXPECT_EQ(dialog.DataTypeList()->item(6)->text(), "0x2F:RAW20       ");
  EXPECT_FALSE(dialog.EmbeddedLineCheck()->isChecked());
  Snapshot(dialog, "option_mipi");
  // A click selects the item, then toggles its check: the selected item is the only one checked,
  // even when the click took its check away.
  dialog.DataTypeList()->setCurrentRow(3);  // RAW10
  dialog.DataTypeList()->item(3)->setCheckState(Qt::Checked);
  // Row 4 is 0x2C, the item checked at the start; checking the selected row 3 has to take its
  // check away.
  EXPECT_EQ(dialog.DataTypeList()->item(4)->checkState(), Qt::Unchecked);
  dialog.DataTypeList()->item(3)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(dialog.DataTypeList()->item(3)->checkState(), Qt::Checked);
  dialog.LaneList()->item(2)->setCheckState(Qt::Unchecked);  // no selection: no lane checked
  dialog.EmbeddedLineCheck()->setChecked(true);
  dialog.accept();
  EXPECT_EQ(settings_->SelectDataType, 0x2B);
  // The data type decides the picture type: 0x2B is RAW10, which is type 6.
  EXPECT_EQ(settings_->PictureType, 6);
  // A list without a checked item is accepted at OK and stored as -1.
  EXPECT_EQ(settings_->SelectNumberOfLanes, -1);
  EXPECT_EQ(settings_->IncludingEmbeddesLine, 1);
  // Row 3 is checked from the stored 0x2B, but no row has been selected in this new dialog, so the
  // check can be taken away for good.
  CDRU06OptionDialog none(*settings_, nullptr, &boxes_);
  none.DataTypeList()->item(3)->setCheckState(Qt::Unchecked);
  none.accept();
  EXPECT_EQ(settings_->SelectDataType, -1);
  // Without a data type the picture type does not keep its earlier 6 but becomes 2, RAW-8bit.
  EXPECT_EQ(settings_->PictureType, 2);
}

// The rows of a check list that are checked.
std::vector<int> CheckedRows(const QListWidget *list) {
  // Returning every checked row lets a comparison with one row also prove that no second row is
  // checked.
  std::vector<int> rows;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) rows.push_back(i);
  return rows;
}

TEST_F(OptionDialogs, AMipiListCheckReplacesTheOneBeforeItHoweverItIsMade) {
  settings_->SelectDataType = 0x1E;
  settings_->SelectNumberOfLanes = 4;
  CDRU06OptionDialog dialog(*settings_, nullptr, &boxes_);
  dialog.show();
  // The clicks below aim at positions inside the lists, so the window has to be laid out and on
  // screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QListWidget *types = dialog.DataTypeList();
  // Item rectangles are in viewport coordinates, which is why the click goes to the viewport and
  // not to the list.
  const auto clickRow = [](QListWidget *list, int row, bool onTheBox) {
    const QRect rect = list->visualItemRect(list->item(row));
    // Half the indicator's width plus 3 pixels from the left edge lands inside the check box; the
    // centre of the row lies off the box.
    const int x = onTheBox ? rect.left() + list->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 3
                           : rect.center().x();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(x, rect.center().y()));
  };
  clickRow(types, 3, true);  // the box of "0x2B:RAW10"
  EXPECT_EQ(CheckedRows(types), std::vector<int>{3});
  clickRow(types, 4, false);  // the text of "0x2C:RAW12"
  EXPECT_EQ(CheckedRows(types), std::vector<int>{4});
  types->setFocus();
  // The click before left row 4 current, so Down moves to row 5, and Space then works on that row.
  QTest::keyClick(types, Qt::Key_Down);
  QTest::keyClick(types, Qt::Key_Space);  // "0x2E:RAW16"
  EXPECT_EQ(CheckedRows(types), std::vector<int>{5});
  clickRow(types, 5, true);  // taking the only check away keeps it
  EXPECT_EQ(CheckedRows(types), std::vector<int>{5});
  // The lanes are listed from 4 down to 1, so row 3 stores the value 1 and not 3.
  clickRow(dialog.LaneList(), 3, true);  // "1 Lane"
  EXPECT_EQ(CheckedRows(dialog.LaneList()), std::vector<int>{3});
  clickRow(dialog.VirtualChannelList(), 2, false);  // "VC2"
  EXPECT_EQ(CheckedRows(dialog.VirtualChannelList()), std::vector<int>{2});
  dialog.accept();
  EXPECT_EQ(settings_->SelectDataType, 0x2E);
  EXPECT_EQ(settings_->PictureType, PT_RAW16);
  EXPECT_EQ(settings_->SelectNumberOfLanes, 1);
  EXPECT_EQ(settings_->SelectVirtualChannel, 2);
}

TEST_F(OptionDialogs, InformationDialogsShowTheStatus) {
  // The FPGA version is split as a decimal number, 1005 to "10.05", and the firmware version by
  // its hexadecimal digits, 0x210 to "2.10".
  status_.boardStatus.fpgaVersion = 1005;
  status_.boardStatus.firmwareVersion = 0x210;
  status_.frameHeader.frameWidth = 320;
  status_.frameHeader.frameHeight = 240;
  status_.boardInfo = {2, 9, 0x3930474B};
  // The dialog gets the PLL state through a callback, so fixed numbers can be given here.
  CZOR09MonitoringInfoDialog parallel(*settings_, [] { return PllState{3, 27000}; });
  EXPECT_EQ(parallel.windowTitle(), "Monitoring Infomation");
  EXPECT_EQ(parallel.FieldText(1034), "10.05");
  EXPECT_EQ(parallel.FieldText(1035), "2.10");
  // The PLL value is padded with zeros to six digits.
  EXPECT_EQ(parallel.FieldText(1037), "027000");
  // The frame fields stay empty until Update(true), although the status already holds 320 x 240.
  EXPECT_EQ(parallel.FieldText(1017), "");
  parallel.Update(true);
  EXPECT_EQ(parallel.FieldText(1017), "320");
  EXPECT_EQ(parallel.FieldText(1018), "240");
  parallel.show();
  Snapshot(parallel, "info_parallel");

  status_.boardInfo = {1, 6, 0x3630475};
  status_.mipiInfo.dataType = 0x1E;
  // 1000000 / 33333 is 30.0003, which shows as "30.000" below.
  status_.mipiInfo.framePeriod = 33333;
  CDRU06MonitoringInfoDialog mipi(*settings_);
  mipi.Update(true);
  // The name comes from the first two numbers of boardInfo: 1 and 6 give "DRU-06".
  EXPECT_EQ(mipi.BoardName(), "DRU-06");
  EXPECT_TRUE(mipi.windowTitle().startsWith("Monitoring Infomation CC:"));
  EXPECT_TRUE(mipi.MipiText().contains(" - 0x1E YUV422 8 bit"));
  EXPECT_TRUE(mipi.MipiText().contains("TCB_FPS = 30.000"));
  mipi.show();
  Snapshot(mipi, "info_mipi");
}

}  // namespace
}  // namespace zormon
