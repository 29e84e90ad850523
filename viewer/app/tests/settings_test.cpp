// ZORView's settings, option dialog and small helpers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "layout_check.h"
#include "option_dialog.h"
#include "platform/ini.h"
#include "viewer_fixture.h"
#include "viewer_helpers.h"
#include "viewer_texts.h"

namespace viewer_test {
namespace {

using zorview::COptionDialog;
using zorview::CZOROptions;

// Checks the stored settings, the option dialog and some helper functions through the results they
// leave behind. The fixture tests share one pattern: Put writes text into an ini file in the
// scratch folder, and a CZOROptions built afterwards from the same path reads it, so keys must be
// put before the object is made. The dialog tests hand that object to COptionDialog by pointer and
// look at its fields after accept(). The helper tests do without the fixture and catch message
// boxes in a scripted port.
class ViewerSettings : public ::testing::Test {
protected:
  std::string Ini() const { return dir_.File("ZORView.ini"); }
  void Put(const char *key, const char *value) const {
    plat::WritePrivateProfileString("ZORView", key, value, Ini().c_str());
  }
  ScratchDir dir_;
};

TEST_F(ViewerSettings, MissingFileGivesTheDefaults) {
  CZOROptions s(Ini());
  EXPECT_EQ(s.RawDataBit, 0);
  EXPECT_EQ(s.SyncMode, 0);
  EXPECT_EQ(s.PictureType, 0);
  EXPECT_TRUE(s.Display);
  EXPECT_EQ(s.Zoom, 1);
  EXPECT_EQ(s.rawWidth, 1920);
  EXPECT_EQ(s.rawHeight, 1080);
  EXPECT_EQ(s.rawBitWidth, 16);
  EXPECT_EQ(s.littleEndian, 0);  // big endian, the order of headerless raw files
}

// Each row ties an ini key to the field it fills by a member pointer. SyncMode 5 falls back to 0
// while 1 is kept, so the zeros do not come from a key that is ignored.
TEST_F(ViewerSettings, ValuesWithoutMeaningGoBackToTheirDefaults) {
  const struct {
    const char *key, *value;
    int CZOROptions::*field;
    int want;
  } cases[] = {
      {"SyncMode", "5", &CZOROptions::SyncMode, 0},        {"SyncMode", "1", &CZOROptions::SyncMode, 1},
      {"PictureType", "77", &CZOROptions::PictureType, 0}, {"PictureType", "-1", &CZOROptions::PictureType, 0},
      {"PictureType", "11", &CZOROptions::PictureType, 11},  // a code no radio sets is still a code
  };
  for (const auto &c : cases) {
    Put(c.key, c.value);
    // Settings are saved when the object ends. Being local to the loop, this one ends before the
    // next Put and cannot overwrite its value.
    CZOROptions s(Ini());
    EXPECT_EQ(s.*c.field, c.want) << c.key << "=" << c.value;
  }
}

TEST_F(ViewerSettings, EveryKeyReadsOutOfRangeNegativeAndHugeValuesAsItsDefault) {
  // The readers return double so that one table can hold the int fields and Zoom. The lists
  // include values just past a limit, such as 2 for SyncMode and 15 for PictureType, and the ends
  // of the int range; 1e39 is above the largest float.
  const struct {
    const char *key;
    std::vector<const char *> bad;
    double (*read)(const CZOROptions &);
    double want;
  } cases[] = {
      {"RawDataBit",
       {"-1", "2", "2147483647", "-2147483648"},
       [](const CZOROptions &s) -> double { return s.RawDataBit; },
       0},
      {"SyncMode",
       {"-1", "2", "2147483647", "-2147483648"},
       [](const CZOROptions &s) -> double { return s.SyncMode; },
       0},
      {"PictureType",
       {"-1", "15", "2147483647", "-2147483648"},
       [](const CZOROptions &s) -> double { return s.PictureType; },
       0},
      {"Zoom",
       {"-1", "0", "128", "1e39", "nan", "inf"},
       [](const CZOROptions &s) -> double { return s.Zoom; },
       1},
  };
  for (const auto &c : cases) {
    for (const char *value : c.bad) {
      Put(c.key, value);
      CZOROptions s(Ini());
      // A NaN that came through would fail here too, because it compares unequal to 1.
      EXPECT_EQ(c.read(s), c.want) << c.key << "=" << value;
    }
    // The last object saved its settings into this file; removing it lets the next key start
    // without them.
    std::filesystem::remove(Ini());
  }
  // The counterpart to the table: a value in range is taken, so RawDataBit does react to its key.
  Put("RawDataBit", "1");
  EXPECT_EQ(CZOROptions(Ini()).RawDataBit, 1);
}

TEST_F(ViewerSettings, RawFormatFromTheDialogLastsUntilTheEnd) {
  {
    // The inner block ends this object before the file is read again. Zoom reaches the ini at that
    // point, but rawWidth 640 does not and comes back as 1920.
    CZOROptions s(Ini());
    s.rawWidth = 640;
    s.Zoom = 0.25;
  }
  CZOROptions s(Ini());
  EXPECT_EQ(s.rawWidth, 1920);
  // 0.25 is a power of two, so it survives the trip through text exactly and can be compared with
  // ==.
  EXPECT_EQ(s.Zoom, 0.25);
  // Reads the stored text itself, because its spelling counts: the bool is written as a word.
  // Display was not assigned above, so untouched settings are saved as well.
  char text[32] = {};
  plat::GetPrivateProfileString("ZORView", "Display", "", text, sizeof text, Ini().c_str());
  EXPECT_STREQ(text, "true");
}

TEST_F(ViewerSettings, DialogShowsTheSettingsAndOkStoresWhatIsChecked) {
  Put("PictureType", "11");  // no radio of the dialog
  Put("SyncMode", "1");
  Put("RawDataBit", "1");
  CZOROptions s(Ini());
  COptionDialog dialog(&s);
  for (const zorview::PictureRadio &p : zorview::kPictureRadios)
    EXPECT_FALSE(dialog.Button(p.id)->isChecked()) << p.text;
  EXPECT_TRUE(dialog.Button(COptionDialog::IDC_HIGH_ACTIVE)->isChecked());
  EXPECT_TRUE(dialog.Button(COptionDialog::IDC_FROM_LSB)->isChecked());
  EXPECT_FALSE(dialog.Button(COptionDialog::IDC_RGB32)->isEnabled());
  EXPECT_EQ(dialog.Edit(COptionDialog::IDC_RAW_WIDTH)->text(), "1920");
  EXPECT_EQ(dialog.ByteOrder()->currentText(), "Big Endian");
  // Widgets have their final geometry only once the window is laid out and shown, so the layout
  // check waits for the exposure.
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(layout_check::LayoutFaults(&dialog), std::vector<std::string>{});
  // Number fields are not rejected on OK but read up to the first other character: "640x" stores
  // 640 and "abc" stores 0.
  dialog.Edit(COptionDialog::IDC_RAW_WIDTH)->setText("640x");
  dialog.Edit(COptionDialog::IDC_RAW_HEIGHT)->setText("abc");
  // Index 0 is little endian, the opposite of the initial choice, so littleEndian must change from
  // 0 to 1.
  dialog.ByteOrder()->setCurrentIndex(0);
  dialog.accept();
  EXPECT_EQ(s.PictureType, 11);  // kept
  EXPECT_EQ(s.SyncMode, 1);
  EXPECT_EQ(s.rawWidth, 640);
  EXPECT_EQ(s.rawHeight, 0);
  EXPECT_EQ(s.littleEndian, 1);
}

TEST_F(ViewerSettings, RawDisplayBitIsOfferedForWideRawTypesOnly) {
  CZOROptions s(Ini());
  COptionDialog dialog(&s);
  // One dialog runs through all rows, so the group has to switch both ways: off for RAW8, on for
  // RAW10 to RAW20, off again for UYVY.
  const struct {
    int radio;
    bool enabled;
  } cases[] = {
      {COptionDialog::IDC_RAW8, false},  {COptionDialog::IDC_RAW10, true}, {COptionDialog::IDC_RAW12, true},
      {COptionDialog::IDC_RAW16, true},  {COptionDialog::IDC_RAW20, true}, {COptionDialog::IDC_UYVY, false},
      {COptionDialog::IDC_RGB565, false},
  };
  for (const auto &c : cases) {
    dialog.Button(c.radio)->setChecked(true);
    EXPECT_EQ(dialog.RawBitGroup()->isEnabled(), c.enabled) << c.radio;
    EXPECT_EQ(dialog.Button(COptionDialog::IDC_FROM_MSB)->isEnabled(), c.enabled) << c.radio;
  }
  // The last row left the group disabled; RAW12 enables it again before a bit choice is made.
  // RAW12 is stored as PictureType 7.
  dialog.Button(COptionDialog::IDC_RAW12)->setChecked(true);
  dialog.Button(COptionDialog::IDC_FROM_LSB)->setChecked(true);
  dialog.Button(COptionDialog::IDC_AUTO_WINDOW_SIZE)->setChecked(false);
  dialog.accept();
  EXPECT_EQ(s.PictureType, 7);
  EXPECT_EQ(s.RawDataBit, 1);
  EXPECT_FALSE(s.Display);
}

// A leading blank and a minus sign are accepted, so callers that need a positive number must check
// for it. 99999999999 stops at the int maximum instead of wrapping.
TEST(ViewerText, LeadingDecimalReadsDigitsUpToTheFirstOther) {
  const std::pair<const char *, int> cases[] = {{"123", 123}, {"12a", 12}, {"abc", 0}, {"", 0},
                                                {" 7", 7},    {"-3", -3},  {"99999999999", 2147483647}};
  for (const auto &[text, value] : cases) EXPECT_EQ(zorview::LeadingDecimal(text), value) << text;
}

// Keeps the text and type of each box in call order and answers IDYES, so a returned IDYES shows
// that the port's answer is passed on.
class ScriptedTypedBoxes final : public zorview::CTypedMessageBoxPort {
public:
  int Show(const std::string &text, unsigned type) override {
    shown.emplace_back(text, type);
    return zorview::IDYES;
  }
  std::vector<std::pair<std::string, unsigned>> shown;
};

// The number is a string table id: 0 shows the text alone, 12013 adds a line break and the table's
// text. With type 0 the box gets the icon of its function, while MB_YESNO is passed on without
// one.
TEST(ViewerHelpers, MessageBoxesJoinTheTextAndTheStringTableText) {
  ScriptedTypedBoxes boxes;
  EXPECT_EQ(zorview::ShowMessageWarning(boxes, 0, "plain", 0), zorview::IDYES);
  zorview::ShowMessageInfo(boxes, 12013, "again?", zorview::MB_YESNO);
  zorview::ShowMessageInfo(boxes, 0, "note", 0);
  using P = std::pair<std::string, unsigned>;
  EXPECT_EQ(boxes.shown,
            (std::vector<P>{P{"plain", zorview::MB_ICONEXCLAMATION},
                            P{std::string("again?\n") + zorview::kTextAnalyzeAgain, zorview::MB_YESNO},
                            P{"note", zorview::MB_ICONINFORMATION}}));
  EXPECT_EQ(zorview::LoadViewerString(57344), "ZORView");
  EXPECT_EQ(zorview::LoadViewerString(1), "");
}

TEST(ViewerHelpers, LastErrorTextAndHeaderReader) {
  // Set right before the call, since other library calls may change errno.
  errno = ENOENT;
  std::string text;
  EXPECT_EQ(zorview::GetLastErrorText(text), static_cast<unsigned long>(ENOENT));
  EXPECT_EQ(text, "No such file or directory");

  ScratchDir dir;
  DatHeader h;
  h.num_of_scan = 1024;
  h.data_width = 2;
  h.board_kind = 1;
  const auto bytes = h.Encode();
  PutFile(dir.File("full.dat"), Bytes(bytes.begin(), bytes.end()));
  // 59 bytes are one short of a whole header, so the reader must return 0 as it does for a missing
  // file.
  PutFile(dir.File("short.dat"), Bytes(bytes.begin(), bytes.begin() + 59));
  DatHeader read;
  EXPECT_EQ(zorview::ReadDatHeaderFromFile(dir.File("full.dat"), read), 1);
  EXPECT_EQ(read, h);
  EXPECT_EQ(zorview::ReadDatHeaderFromFile(dir.File("short.dat"), read), 0);
  EXPECT_EQ(zorview::ReadDatHeaderFromFile(dir.File("missing.dat"), read), 0);
}

}  // namespace
}  // namespace viewer_test
