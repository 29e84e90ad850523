// The Recording dialog offscreen: what it shows from the settings, the radio's enabling, the
// refusal of bad numbers, and what OK and Cancel store.
#include "recording_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <optional>

#include "layout_check.h"
#include "recording_limits.h"
#include "zor_options.h"

namespace zormon {
namespace {

// Two kinds of refusal are told apart. Text that reads as a whole number outside 1 to 9999 gets
// the message naming the range, even with twenty digits, which no int can hold. Text that is no
// whole number, such as "12a" or "1.5", gets the plain message.
TEST(RecordingLimitsText, IntegersInRangePassAndTheRestGetTheFrameworkMessages) {
  struct Case {
    const char *text;
    std::optional<int> value;
    const char *error;
  };
  const Case cases[] = {
      {"1", 1, ""},
      {" 9999 ", 9999, ""},
      {"+12", 12, ""},
      {"0", std::nullopt, "Please enter an integer between 1 and 9999."},
      {"10000", std::nullopt, "Please enter an integer between 1 and 9999."},
      {"99999999999999999999", std::nullopt, "Please enter an integer between 1 and 9999."},
      {"", std::nullopt, "Please enter an integer."},
      {"12a", std::nullopt, "Please enter an integer."},
      {"-", std::nullopt, "Please enter an integer."},
      {"1.5", std::nullopt, "Please enter an integer."},
  };
  for (const Case &c : cases) {
    // Fresh for each case, so a message from a refused text cannot carry over into the next check.
    std::string error;
    EXPECT_EQ(ParseIntegerInRange(c.text, 1, 9999, &error), c.value) << '"' << c.text << '"';
    EXPECT_EQ(error, c.error) << '"' << c.text << '"';
  }
}

class RecordingDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() / ("zor-recdlg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    options_.emplace(dir_.string());
  }
  void TearDown() override {
    // The options were built on this folder, so they are destroyed before it is removed.
    options_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::optional<CZOROptions> options_;
  std::vector<QString> warnings_;
  // Collects the dialog's messages in place of showing them. The list is not cleared between
  // dialogs of one test.
  CRecordingDialog::Warn warn_ = [this](QWidget *, const QString &text) { warnings_.push_back(text); };
};

TEST_F(RecordingDialogTest, ShowsTheSettingsAndEnablesTheEditOfTheCheckedRadio) {
  for (bool isFrames : {true, false}) {
    options_->isFrames = isFrames;
    options_->FrameNum = 20;
    options_->MByteNum = 128;
    CRecordingDialog dialog(*options_, nullptr, warn_);
    EXPECT_EQ(dialog.windowTitle(), "Recording");
    EXPECT_EQ(dialog.FramesRadio()->text(), "Frames");
    EXPECT_EQ(dialog.MByteRadio()->text(), "MByte");
    EXPECT_EQ(dialog.FramesEdit()->text(), "20");
    EXPECT_EQ(dialog.MByteEdit()->text(), "128");
    EXPECT_EQ(dialog.FramesRadio()->isChecked(), isFrames);
    EXPECT_EQ(dialog.FramesEdit()->isEnabled(), isFrames);
    EXPECT_EQ(dialog.MByteEdit()->isEnabled(), !isFrames);
    // Clicks the radio that is off: with isFrames true that is MByte, so the enabled edit must
    // change sides.
    QTest::mouseClick(isFrames ? dialog.MByteRadio() : dialog.FramesRadio(), Qt::LeftButton);
    EXPECT_EQ(dialog.FramesEdit()->isEnabled(), !isFrames);
    EXPECT_EQ(dialog.MByteEdit()->isEnabled(), isFrames);
    const auto buttons = dialog.findChildren<QPushButton *>();
    QStringList texts;
    for (auto *b : buttons) texts << b->text();
    EXPECT_TRUE(texts.contains("OK"));
    EXPECT_TRUE(texts.contains(QStringLiteral("ｷｬﾝｾﾙ")));
    // Qt settles the layout when a dialog is shown, so the geometry is checked only after this.
    dialog.show();
    EXPECT_EQ(layout_check::LayoutFaults(&dialog), std::vector<std::string>{});
  }
}

TEST_F(RecordingDialogTest, OkStoresOnlyValidLimitsAndCancelStoresNothing) {
  options_->isFrames = true;
  options_->FrameNum = 20;
  options_->MByteNum = 128;
  {
    CRecordingDialog dialog(*options_, nullptr, warn_);
    dialog.MByteRadio()->setChecked(true);
    // One above the upper limit of 256.
    dialog.MByteEdit()->setText("257");
    dialog.accept();
    // Rejected is also the result of a dialog that has not finished, so a refused accept() leaves
    // it unchanged.
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "still open";
    // Stops the test here if the list is empty, before its first entry is read.
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_EQ(warnings_[0], "Please enter an integer between 1 and 256.");
    // A refusal stores nothing, not even the valid change of radio.
    EXPECT_TRUE(options_->isFrames);
    EXPECT_EQ(options_->MByteNum, 128);

    dialog.MByteEdit()->setText("64");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(options_->isFrames);
    EXPECT_EQ(options_->MByteNum, 64);
    EXPECT_EQ(options_->FrameNum, 20);
  }
  {
    // Starts from what the accepted dialog stored: MByte chosen, 64 MByte, 20 frames.
    CRecordingDialog dialog(*options_, nullptr, warn_);
    dialog.FramesRadio()->setChecked(true);
    dialog.FramesEdit()->setText("5");
    dialog.reject();
    EXPECT_FALSE(options_->isFrames);
    EXPECT_EQ(options_->FrameNum, 20);
  }
  {
    // A disabled edit is checked as well.
    CRecordingDialog dialog(*options_, nullptr, warn_);
    // MByte is the stored choice and its 64 is valid, so only this text can cause the refusal.
    dialog.FramesEdit()->setText("x");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The last entry, because the list still holds the message about 257.
    EXPECT_EQ(warnings_.back(), "Please enter an integer.");
  }
}

}  // namespace
}  // namespace zormon
