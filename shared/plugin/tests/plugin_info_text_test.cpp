// Splitting a plug-in's info text into menu name, version and entry export.
#include <gtest/gtest.h>

#include <string>

#include "plugin/plugin_access.h"

namespace {

struct SplitCase {
  const char *text;
  PluginInfoFields fields;
};

class PluginInfoTextSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(PluginInfoTextSplit, GivesTheThreeFields) {
  EXPECT_EQ(SplitPluginInfoText(GetParam().text), GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PluginInfoTextSplit,
    testing::Values(SplitCase{"ScopeV,1.0.0.0,plg_zorCreatePlugin",
                              {"ScopeV", "1.0.0.0", "plg_zorCreatePlugin"}},
                    // A run of commas is one separator: the entry name moves into the version field.
                    SplitCase{"ScopeV,,plg_zorCreatePlugin", {"ScopeV", "plg_zorCreatePlugin", ""}},
                    SplitCase{",,Name,,,1.0,,entry,,", {"Name", "1.0", "entry"}},
                    SplitCase{"Name", {"Name", "", ""}}, SplitCase{"", {"", "", ""}},
                    SplitCase{",,,", {"", "", ""}}, SplitCase{"a,b,c,d,e", {"a", "b", "c"}},
                    SplitCase{"Name with blanks , 1.0 ,entry", {"Name with blanks ", " 1.0 ", "entry"}}));

TEST(PluginInfoText, NullGivesEmptyFields) { EXPECT_EQ(SplitPluginInfoText(nullptr), PluginInfoFields{}); }

TEST(PluginInfoText, ReadsNoFurtherThanTheHostBuffer) {
  // 127 characters and no terminator where the host's buffer ends: what follows is not read.
  std::string text = "Name,1.0," + std::string(PLG_INFO_TEXT_SIZE - 1 - 9, 'e') + "PAST-THE-BUFFER";
  const PluginInfoFields f = SplitPluginInfoText(text.c_str());
  EXPECT_EQ(f.entryName, std::string(PLG_INFO_TEXT_SIZE - 1 - 9, 'e'));
}

}  // namespace
