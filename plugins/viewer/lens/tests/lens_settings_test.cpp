// The viewer plug-ins' settings: defaults, the row keys' numbering, the frequency text, both forms.
#include "lens/lens_settings.h"

#include <gtest/gtest.h>

#include "platform/ini.h"
#include "scratch_folder.h"

namespace lens {
namespace {

// Checks how the plug-ins' settings are read from and written to an INI file, with a scratch
// folder for each test. The tests either store keys directly through the platform's profile
// functions, load an EdgelensOption and look at its getters, or save one and read the raw keys
// back. The two forms differ: Lanelens has row keys and a fixed clock, while Edgelens stores its
// clock and has no row keys. Unusable values come from tables that pair a key with bad texts and
// the default expected for them.
class LensSettings : public testing::Test {
protected:
  std::filesystem::path Plugin() const { return dir.Path() / "Lanelens.so"; }
  std::string Ini() const { return dir.File("Lanelens.ini"); }
  // The fallback text makes a missing key visible, since no test stores that text itself.
  std::string Read(const char *key) const { return plat::ReadProfileString("Lanelens", key, "<none>", Ini()); }
  ScratchDir dir;
};

TEST_F(LensSettings, LivesBesideThePluginInItsOwnSection) {
  EdgelensOption o(LensForm::Lanelens, Plugin());
  // The path is composed explicitly because this test never loads; the other tests go straight to
  // Load or Save.
  o.ComposeIniPath();
  EXPECT_EQ(o.IniPath(), Ini());
  EXPECT_EQ(o.Section(), "Lanelens");
}

TEST_F(LensSettings, WithoutAFileLanelensShowsNoRowsAndRunsAt100MHz) {
  EdgelensOption o(LensForm::Lanelens, Plugin());
  EXPECT_EQ(o.Frequency(), 1.0) << "constructor default";
  o.Load();
  EXPECT_TRUE(o.Rows().empty());
  EXPECT_EQ(o.SyncMode(), 0);
  EXPECT_EQ(o.AdditionalLine(), 0);
  EXPECT_EQ(o.PixelPola(), 0);
  EXPECT_EQ(o.DataWidth(), 2);
  // The unit is kHz, so 100000 is the 100 MHz of the test's name. The 1.0 seen before Load shows
  // that this value is set by loading and not by the constructor.
  EXPECT_EQ(o.Frequency(), 100000.0);
  EXPECT_FALSE(std::filesystem::exists(Ini())) << "loading writes nothing";
}

TEST_F(LensSettings, LanelensIgnoresTheStoredFrequency) {
  plat::WritePrivateProfileString("Lanelens", "frequency", "50000", Ini().c_str());
  EdgelensOption o(LensForm::Lanelens, Plugin());
  o.Load();
  EXPECT_EQ(o.Frequency(), 100000.0);
}

TEST_F(LensSettings, RowsAreSavedFromZeroAndLoadedFromOne) {
  EdgelensOption o(LensForm::Lanelens, Plugin());
  o.Load();
  // Leftovers of a longer list are removed.
  for (int i = 0; i < 20; ++i) plat::WritePrivateProfileString("Lanelens", ("data_" + std::to_string(i)).c_str(), "18046", Ini().c_str());
  // Saving numbers the rows from data_0 but loading starts at data_1, so the first element does
  // not come back. With 17004 stored twice, data_0 is skipped and data_1 still returns it once.
  o.SetRows({17004, 17004, 18059});
  o.Save();
  EXPECT_EQ(Read("data_0"), "17004");
  EXPECT_EQ(Read("data_1"), "17004");
  EXPECT_EQ(Read("data_2"), "18059");
  for (int i = 3; i < 20; ++i) EXPECT_EQ(Read(("data_" + std::to_string(i)).c_str()), "<none>") << i;
  EdgelensOption back(LensForm::Lanelens, Plugin());
  back.Load();
  EXPECT_EQ(back.Rows(), (std::vector<int>{17004, 18059}));

  // Eight ids here and the twelve from 18046 to 18057 fill all twenty keys, data_0 to data_19.
  // Loading from data_1 then returns nineteen, without the first 17004.
  std::vector<int> all{17004, 17004, 18063, 18062, 18061, 18060, 18059, 18058};
  for (int id = 18046; id <= 18057; ++id) all.push_back(id);
  ASSERT_EQ(all.size(), 20u);
  o.SetRows(all);
  o.Save();
  back.Load();
  EXPECT_EQ(back.Rows(), std::vector<int>(all.begin() + 1, all.end())) << "nineteen come back, the clock once";
}

TEST_F(LensSettings, AnEmptyRowListLeavesTheStoredRows) {
  plat::WritePrivateProfileString("Lanelens", "data_1", "18059", Ini().c_str());
  EdgelensOption o(LensForm::Lanelens, Plugin());
  // Saving an empty list does not clear the row keys, so the 18059 stored beforehand survives. It
  // was put under data_1 because loading starts there.
  o.SetRows({});
  o.Save();
  o.Load();
  EXPECT_EQ(o.Rows(), (std::vector<int>{18059}));
}

TEST_F(LensSettings, ValuesComeWithTheirKeyTextWhenUnnamed) {
  const std::string path = Ini();
  // The count decides how many entries come back, even where their keys are missing. Entries are
  // numbered from 1: the second has no keys at all and gets its key text as name with shift and
  // width 0, the third lacks only its name.
  plat::WritePrivateProfileString("Lanelens", "ValueCnt", "3", path.c_str());
  plat::WritePrivateProfileString("Lanelens", "ValueName1", "Pixel", path.c_str());
  plat::WritePrivateProfileString("Lanelens", "ValueAdr1", "8", path.c_str());
  plat::WritePrivateProfileString("Lanelens", "ValueWidth1", "2", path.c_str());
  plat::WritePrivateProfileString("Lanelens", "ValueAdr3", "60", path.c_str());
  plat::WritePrivateProfileString("Lanelens", "ValueWidth3", "4", path.c_str());
  EdgelensOption o(LensForm::Lanelens, Plugin());
  o.Load();
  EXPECT_EQ(o.Values(), (std::vector<ValueEntry>{{"Pixel", 8, 2}, {"ValueName2", 0, 0}, {"ValueName3", 60, 4}}));
}

TEST_F(LensSettings, SaveWritesEveryScalarAndTheFrequencyInEightDigits) {
  EdgelensOption o(LensForm::Edgelens, dir.Path() / "Edgelens.so");
  o.Load();
  EXPECT_EQ(o.Frequency(), 54000.0) << "Edgelens keeps its stored clock, 54000 kHz by default";
  // The four values set here all differ from the defaults 0, 0, 0 and 2, so a key that was not
  // saved cannot pass unnoticed.
  o.SetSyncMode(1);
  o.SetAdditionalLine(1);
  o.SetPixelPola(1);
  o.SetDataWidth(3);
  o.SetFrequency(27000.12345);
  o.Save();
  const std::string ini = dir.File("Edgelens.ini");
  const auto read = [&](const char *key) { return plat::ReadProfileString("Edgelens", key, "<none>", ini); };
  EXPECT_EQ(read("SyncMode"), "1");
  EXPECT_EQ(read("AdditionalLine"), "1");
  EXPECT_EQ(read("PixelPola"), "1");
  EXPECT_EQ(read("DataWidth"), "3");
  EXPECT_EQ(read("frequency"), "27000.123");
  EXPECT_EQ(read("data_0"), "<none>") << "Edgelens has no row keys";
  EdgelensOption back(LensForm::Edgelens, dir.Path() / "Edgelens.so");
  back.Load();
  // Only eight digits were stored, so the loaded value cannot equal 27000.12345. The float
  // comparison allows four units in the last place, about 0.008 at this size.
  EXPECT_FLOAT_EQ(static_cast<float>(back.Frequency()), 27000.123f);
  EXPECT_EQ(back.DataWidth(), 3);
}

// Per key: the values no part of the plug-ins can use and what each reads as.
struct BadValueCase {
  const char *key;
  // Kept as text so that entries such as inf, nan and 1e39 reach the parser just as a file would
  // hold them.
  std::vector<const char *> values;
  // A plain function pointer returning double lets one table cover getters of integers, of the
  // clock and of list sizes; the small functions below exist for it.
  double (*read)(const EdgelensOption &);
  double expected;
};

// Tries each bad value alone: the file holds only that key, a fresh object loads it, and one
// getter is compared with the default. The INI path is the plug-in's path with another extension,
// which must match the path the settings object composes.
void ExpectBadValuesReadAsDefaults(LensForm form, const std::filesystem::path &plugin,
                                   const std::string &section, const std::vector<BadValueCase> &cases) {
  std::filesystem::path ini = plugin;
  ini.replace_extension(".ini");
  for (const BadValueCase &c : cases) {
    for (const char *value : c.values) {
      // Without this the bad value of the previous key would stay in the file. On the first round
      // there is no file, and remove then just returns false.
      std::filesystem::remove(ini);
      plat::WritePrivateProfileString(section.c_str(), c.key, value, ini.string().c_str());
      EdgelensOption o(form, plugin);
      o.Load();
      EXPECT_EQ(c.read(o), c.expected) << section << ": " << c.key << "=" << value;
    }
  }
}

double SyncModeOf(const EdgelensOption &o) { return o.SyncMode(); }
double AdditionalLineOf(const EdgelensOption &o) { return o.AdditionalLine(); }
double PixelPolaOf(const EdgelensOption &o) { return o.PixelPola(); }
double FrequencyOf(const EdgelensOption &o) { return o.Frequency(); }
double DataWidthOf(const EdgelensOption &o) { return o.DataWidth(); }
double ValueCountOf(const EdgelensOption &o) { return static_cast<double>(o.Values().size()); }
// The -1 keeps a missing entry apart from an entry whose width reads as 0.
double FirstValueWidthOf(const EdgelensOption &o) { return o.Values().empty() ? -1 : o.Values()[0].width; }
double RowCountOf(const EdgelensOption &o) { return static_cast<double>(o.Rows().size()); }

// Cases that hold for both forms; each test copies the table before adding its own. Several values
// lie just past a limit: DataWidth 4 where 3 is kept, and ValueCnt 193 where 192 is kept.
const std::vector<BadValueCase> &SharedBadValues() {
  static const std::vector<BadValueCase> cases{
      {"SyncMode", {"-1", "2", "2147483647", "-2147483648"}, SyncModeOf, 0},
      {"AdditionalLine", {"-1", "2", "2147483647"}, AdditionalLineOf, 0},
      {"PixelPola", {"-1", "2", "2147483647"}, PixelPolaOf, 0},
      {"DataWidth", {"-1", "4", "2147483647", "-2147483648"}, DataWidthOf, 2},
      // A count the file cannot mean is no count: the plug-in opens at once with no values.
      {"ValueCnt", {"-1", "193", "100000", "2147483647"}, ValueCountOf, 0},
  };
  return cases;
}

TEST_F(LensSettings, EdgelensReadsEveryValueItCannotUseAsItsDefault) {
  std::vector<BadValueCase> cases = SharedBadValues();
  // 1e39 fits a double but exceeds the largest float, about 3.4e38. Zero is missing here because
  // it is a usable value, as checked further down.
  cases.push_back({"frequency", {"-1", "-54000", "1e39", "inf", "nan"}, FrequencyOf, 54000.0});
  ExpectBadValuesReadAsDefaults(LensForm::Edgelens, dir.Path() / "Edgelens.so", "Edgelens", cases);

  // A width other than 1, 2 or 4 bytes shows nothing, and reads as none.
  const std::string ini = dir.File("Edgelens.ini");
  // The helper leaves its last bad value in the file. After this fresh start the loop replaces
  // only ValueWidth1, and ValueCnt stays 1.
  std::filesystem::remove(ini);
  plat::WritePrivateProfileString("Edgelens", "ValueCnt", "1", ini.c_str());
  for (const char *width : {"3", "-4", "8", "2147483647"}) {
    plat::WritePrivateProfileString("Edgelens", "ValueWidth1", width, ini.c_str());
    EdgelensOption o(LensForm::Edgelens, dir.Path() / "Edgelens.so");
    o.Load();
    EXPECT_EQ(FirstValueWidthOf(o), 0) << width;
  }
  // The largest values the plug-in uses are kept.
  plat::WritePrivateProfileString("Edgelens", "ValueCnt", "192", ini.c_str());
  plat::WritePrivateProfileString("Edgelens", "DataWidth", "3", ini.c_str());
  plat::WritePrivateProfileString("Edgelens", "frequency", "0", ini.c_str());
  EdgelensOption o(LensForm::Edgelens, dir.Path() / "Edgelens.so");
  o.Load();
  EXPECT_EQ(o.Values().size(), 192u);
  EXPECT_EQ(o.DataWidth(), 3);
  EXPECT_EQ(o.Frequency(), 0.0) << "a clock of 0 is drawn with 1 kHz";
}

TEST_F(LensSettings, LanelensReadsEveryValueItCannotUseAsItsDefault) {
  // No clock case is added, since this form ignores the stored one. The row ids tried include the
  // neighbours of 17004 and of the range 18046 to 18063, stored under data_1, the first key that
  // is loaded.
  std::vector<BadValueCase> cases = SharedBadValues();
  // A row id that names no row is no row.
  cases.push_back({"data_1", {"-1", "17003", "18045", "18064", "2147483647"}, RowCountOf, 0});
  ExpectBadValuesReadAsDefaults(LensForm::Lanelens, Plugin(), "Lanelens", cases);
}

TEST(EightDigits, FormatsLikeTheSettingsFilesHaveIt) {
  const struct {
    double value;
    const char *text;
  } cases[] = {{54000, "54000."}, {200000, "200000."}, {100000, "100000."}, {27000.12345, "27000.123"},
               {0.5, "0.5"},      {0, "0."},           {1e12, "1.e+12"},    {-3.25, "-3.25"}};
  // Trailing zeros are dropped but the decimal point stays, so 54000 becomes "54000."; 1e12 needs
  // more than eight digits before the point and changes to the exponent form.
  for (const auto &c : cases) EXPECT_EQ(EightDigits(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace lens
