// The waveform monitors' logic: which pixels a trace reads and how they decode, the scroll and cursor
// rules, and the settings file.
#include "scope_trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <random>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_picture.h"
#include "pix/picture_type.h"
#include "pix/pixel.h"
#include "platform/ini.h"
#include "platform/shared_memory.h"
#include "plugin/plugin_api.h"
#include "scope_settings.h"

namespace monplg {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture of 3-byte pixels whose Y is the row and U the column, V 128.
Bytes RowColumnPicture(int width, int height) {
  // Rows are appended top to bottom, so pixel (x, y) starts at byte 3 * (y * width + x): in a 6 x
  // 10 picture, pixel (4, 3) starts at byte 66 and holds {3, 4, 128}. Coordinates are cut to one
  // byte, so a side above 256 would repeat values.
  Bytes bytes;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bytes.insert(bytes.end(), {std::uint8_t(y), std::uint8_t(x), 128});
  return bytes;
}

// Takes one channel out of every sample, so that a test can compare the rows or columns a trace
// visited as a plain list.
std::vector<int> Component(const std::vector<ScopeSample> &trace, ScopeComponent c) {
  std::vector<int> out;
  for (const ScopeSample &s : trace) out.push_back(s[static_cast<std::size_t>(c)]);
  return out;
}

// The decoded values name the pixels that were read: Y tells the row and U the column, so one of
// them must advance while the other stands still.
TEST(ScopeTrace, AColumnRunsDownFromTheScrollPositionAndARowAlongIt) {
  const Bytes bytes = RowColumnPicture(6, 10);
  const ScopePicture picture{bytes, 6, 10, PT_UYVY};
  // ScopeV, column 4 from row 3 at full scale: rows 3..9.
  std::vector<ScopeSample> trace = ExtractTrace(picture, ScopeAxis::ScopeV(), 4, 3, 1.0);
  EXPECT_EQ(Component(trace, kTraceY), (std::vector<int>{3, 4, 5, 6, 7, 8, 9}));
  // Seven samples that all hold 4, so the walk stays in its column. The parentheses matter: braces
  // would make the two-element list {7, 4}.
  EXPECT_EQ(Component(trace, kTraceU), std::vector<int>(7, 4));
  // Half scale: every second row, int(10 x 0.5) = 5 at most.
  trace = ExtractTrace(picture, ScopeAxis::ScopeV(), 1, 0, 0.5);
  EXPECT_EQ(Component(trace, kTraceY), (std::vector<int>{0, 2, 4, 6, 8}));
  // ScopeH, row 7 from column 2: columns 2..5.
  trace = ExtractTrace(picture, ScopeAxis::ScopeH(), 7, 2, 1.0);
  // Only 6 - 2 = 4 columns remain, so the picture's edge ends this trace long before the plot's
  // width does.
  EXPECT_EQ(Component(trace, kTraceU), (std::vector<int>{2, 3, 4, 5}));
  EXPECT_EQ(Component(trace, kTraceY), std::vector<int>(4, 7));
}

// The plot limits the trace where the picture is larger: 1000 rows are cut to 720 and 1500 columns
// to 1280.
TEST(ScopeTrace, AtMostThePlotsRowsOrColumns) {
  const Bytes bytes(3 * 2 * 1000, 50);
  EXPECT_EQ(ExtractTrace({bytes, 2, 1000, PT_UYVY}, ScopeAxis::ScopeV(), 0, 0, 1.0).size(), 720u);
  const Bytes wide(3 * 1500 * 2, 50);
  EXPECT_EQ(ExtractTrace({wide, 1500, 2, PT_UYVY}, ScopeAxis::ScopeH(), 1, 0, 1.0).size(), 1280u);
  // At half scale 1500 columns give 750 samples, below the plot's 1280, so here the picture sets
  // the length.
  EXPECT_EQ(ExtractTrace({wide, 1500, 2, PT_UYVY}, ScopeAxis::ScopeH(), 1, 0, 0.5).size(), 750u);
}

// A cursor or scroll position left from a larger picture, or a copy shorter than the picture, reads
// nothing outside: the trace is empty or ends early.
TEST(ScopeTrace, NeverReadsOutsideThePictureOrTheCopy) {
  const Bytes bytes = RowColumnPicture(4, 4);
  const ScopePicture picture{bytes, 4, 4, PT_UYVY};
  // Index 4 is one past the end of a 4 x 4 picture. It is tried as the column, as the first row
  // and, on the other axis, as the row.
  EXPECT_TRUE(ExtractTrace(picture, ScopeAxis::ScopeV(), 4, 0, 1.0).empty());
  EXPECT_TRUE(ExtractTrace(picture, ScopeAxis::ScopeV(), 0, 4, 1.0).empty());
  EXPECT_TRUE(ExtractTrace(picture, ScopeAxis::ScopeH(), 4, 0, 1.0).empty());
  EXPECT_EQ(ExtractTrace(picture, ScopeAxis::ScopeV(), 0, 2, 1.0).size(), 2u);
  // Nine pixels are two full rows and the first pixel of row 2. Column 0 of row 3 would be pixel
  // 12, outside the copy, so the trace ends although the picture claims four rows.
  const ScopePicture cut{std::span(bytes).first(3 * 9), 4, 4, PT_UYVY};
  EXPECT_EQ(ExtractTrace(cut, ScopeAxis::ScopeV(), 0, 0, 1.0).size(), 3u) << "rows 0, 1 and 2 lie in the copy";
  EXPECT_TRUE(ExtractTrace({{}, 4, 4, PT_UYVY}, ScopeAxis::ScopeV(), 0, 0, 1.0).empty());
}

TEST(ScopeTrace, DecodesYuvThroughThePixelClassesAndRgb565FromItsWord) {
  const std::uint8_t yuv[3] = {81, 90, 240};
  // The expected RGB comes from the pixel class itself, which ties the decoder to that conversion
  // instead of to numbers written down here.
  CRGB rgb;
  rgb.YuvToRgb(81, 90, 240);
  EXPECT_EQ(DecodeScopePixel(yuv, PT_UYVY), (ScopeSample{81, 90, 240, rgb.R, rgb.G, rgb.B}));
  // RAW pictures reach the plug-ins as (value, 128, 128): grey.
  const std::uint8_t raw[3] = {77, 128, 128};
  EXPECT_EQ(DecodeScopePixel(raw, PT_RAW8), (ScopeSample{77, 128, 128, 77, 77, 77}));
  // RGB565 word 0xF81F (p0 = 0x1F, p1 = 0xF8): R 248, G 0, B 248.
  const std::uint8_t magenta[2] = {0x1F, 0xF8};
  // For RGB565 the derivation runs the other way: R, G and B come from the word, and Y, U and V
  // are computed from them.
  const CYUV m{CRGB(248, 0, 248)};
  EXPECT_EQ(DecodeScopePixel(magenta, PT_RGB565), (ScopeSample{m.Y, m.U, m.V, 248, 0, 248}));
  // Green bits: ((p1 & 7) << 5) | ((p0 >> 3) & 0x1C).
  const std::uint8_t green[2] = {0xE0, 0x07};
  // The upper part gives 7 << 5 = 224 and the lower part 0x1C = 28, so the green value is 252.
  EXPECT_EQ(DecodeScopePixel(green, PT_RGB565)[kTraceG], (7 << 5) | ((0xE0 >> 3) & 0x1C));
  // Two bytes a pixel: column 1 of an RGB565 row starts at byte 2.
  const Bytes row{0, 0, 0x1F, 0xF8};
  EXPECT_EQ(ExtractTrace({row, 2, 1, PT_RGB565}, ScopeAxis::ScopeH(), 0, 1, 1.0).at(0)[kTraceR], 248);
}

// One call of ScopeScrollRange with its result. An empty `expected` stands for a picture that
// needs no scrolling.
struct ScrollCase {
  const char *name;
  ScopeAxis axis;
  int extent;
  double scale;
  // Passed as the last argument: the extent less one where there is a picture, 256 where there is
  // none yet.
  int upper;
  ScopeScroll expected;
};

// A plug-in copies only the pixels of its trace out of the host's mapping: the trace is the one the
// whole picture gives, for both axes, both scales, odd sizes and a mapping that ends inside the picture.
TEST(ScopeTrace, CopyingTheTracesPixelsGivesTheWholePicturesTrace) {
  // The process id keeps test processes that run at the same time from opening each other's
  // mapping.
  const std::string name = "SharedMonPlugin-trace-test-" + std::to_string(::getpid());
  struct Case {
    int width, height, pictureType;
    std::size_t mappingPixels;  // behind the header
  };
  // The last mapping ends after 40 full rows and 7 pixels of a 77-row picture, so column traces
  // must stop early and rows further down give nothing.
  const Case cases[] = {{33, 17, PT_UYVY, 33 * 17},
                        {1920, 1080, PT_UYVY, 1920 * 1080},
                        {641, 5, PT_RGB565, 641 * 5},
                        {101, 77, PT_UYVY, 101 * 40 + 7}};
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(9);
  for (const Case &c : cases) {
    const std::size_t pixelBytes = c.pictureType == PT_RGB565 ? 2 : 3;
    plat::NamedMapping host;
    ASSERT_EQ(host.Create(name, PLG_PICTURE_HEADER_BYTES + c.mappingPixels * pixelBytes),
              plat::kErrorSuccess);
    std::vector<std::uint8_t> whole(c.mappingPixels * pixelBytes);
    for (auto &b : whole) b = static_cast<std::uint8_t>(rng());
    host.Write(PLG_PICTURE_HEADER_BYTES, whole.data(), whole.size());
    const std::size_t pictureBytes = static_cast<std::size_t>(c.width) * c.height * pixelBytes;
    // Keeps the reference no longer than the picture. A mapping that ends inside the picture
    // leaves it short, as in the last case.
    whole.resize(std::min(whole.size(), pictureBytes));
    // Made anew for each case and after its mapping exists, so no case reads through the mapping
    // of an earlier one.
    CHostPicture picture(name, nullptr);
    // Two axes, two scales, three cursors and three start positions make 36 traces per case. The
    // last cursor is the final column or row; start 6 lies below the 5-row picture, where the copy
    // must still succeed with nothing to read.
    for (const ScopeAxis axis : {ScopeAxis::ScopeV(), ScopeAxis::ScopeH()})
      for (const double scale : {1.0, 0.5})
        for (const int cursor : {0, 3, (axis.column ? c.width : c.height) - 1})
          for (const int first : {0, 1, 6}) {
            // Starts zeroed, so a pixel that the trace needs but TracePixels leaves out stays 0
            // and stands out against the random bytes of `whole`.
            std::vector<std::uint8_t> copy(whole.size(), 0);
            // A view of `copy`, not a second buffer: CopyTrace fills the bytes and ExtractTrace
            // later reads them through this same view, so `copy` must not be resized in between.
            const ScopePicture shape{copy, c.width, c.height, c.pictureType};
            ASSERT_TRUE(picture.CopyTrace(copy, TracePixels(shape, axis, cursor, first, scale)));
            const auto want =
                ExtractTrace({whole, c.width, c.height, c.pictureType}, axis, cursor, first, scale);
            EXPECT_EQ(ExtractTrace(shape, axis, cursor, first, scale), want)
                << c.width << "x" << c.height << (axis.column ? " column " : " row ") << cursor << " from "
                << first << " scale " << scale;
          }
    // Every case creates its mapping under the same name, so this one is closed before the next is
    // made.
    host.Close();
  }
}

// 1080 rows exceed the plot's 720 by 360, so the last position is 359. At half scale 1600 rows
// give 800 samples, 80 too many; positions still count picture rows, so the last is 79 x 2 = 158.
TEST(ScopeScroll, RangeByPictureSizeAndScale) {
  const ScrollCase cases[] = {
      {"V 480 rows", ScopeAxis::ScopeV(), 480, 1.0, 479, {}},
      {"V 1080 rows", ScopeAxis::ScopeV(), 1080, 1.0, 1079, {true, 0, 359}},
      {"V 1080 rows at half", ScopeAxis::ScopeV(), 1080, 0.5, 1079, {}},
      {"V 1600 rows at half", ScopeAxis::ScopeV(), 1600, 0.5, 1599, {true, 0, 158}},
      {"V no picture yet", ScopeAxis::ScopeV(), 0, 1.0, 256, {}},
      {"H 1920 columns", ScopeAxis::ScopeH(), 1920, 1.0, 1919, {true, 0, 639}},
      {"H 1920 columns at half", ScopeAxis::ScopeH(), 1920, 0.5, 1919, {}},
      {"H 1280 columns", ScopeAxis::ScopeH(), 1280, 1.0, 1279, {}},
  };
  for (const ScrollCase &c : cases) EXPECT_EQ(ScopeScrollRange(c.axis, c.extent, c.scale, 0, c.upper), c.expected) << c.name;
  // Half scale reads every second row or column, so an odd position moves down to the even one
  // below it; full scale leaves it alone.
  EXPECT_EQ(AlignScrollPosition(157, 0.5), 156);
  EXPECT_EQ(AlignScrollPosition(157, 1.0), 157);
}

TEST(ScopeCursor, EditTextsReadAsTheirNumberOrZeroAndClampToTheRange) {
  // The whole text has to be a number: "12a" gives 0, not 12. Surrounding blanks and a sign are
  // accepted, and a number too large for an int stops at INT_MAX.
  const std::pair<const char *, int> texts[] = {{"200", 200}, {"", 0},     {"abc", 0},  {"12a", 0},
                                                 {"-5", -5},   {" 7 ", 7}, {"+8", 8},   {"99999999999", INT_MAX}};
  for (const auto &[text, value] : texts) EXPECT_EQ(ParseDecimal(text), value) << '"' << text << '"';
  EXPECT_EQ(ClampCursor(5000, 0, 1919), 1919);
  EXPECT_EQ(ClampCursor(-5, 0, 1919), 0);
  EXPECT_EQ(ClampCursor(ParseDecimal("abc"), 0, 1919), 0);
}

// Gives each test a settings path of its own process, with no file there before the test and none
// left after it.
class ScopeSettingsFile : public ::testing::Test {
protected:
  void SetUp() override {
    path_ = (std::filesystem::temp_directory_path() / ("scope-settings-" + std::to_string(getpid()) + ".ini")).string();
    // A file left under the same process id would supply keys that the test expects to be missing.
    std::filesystem::remove(path_);
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::string Text() const {
    // Binary mode keeps each "\r\n" as it was written, which the text comparisons depend on.
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string path_;
};

TEST_F(ScopeSettingsFile, MissingKeysReadTheirDefaults) {
  const ScopeSettings s = LoadScopeSettings(path_, "ScopeV");
  EXPECT_EQ(s, ScopeSettings{});
  // Two defaults are checked as numbers, because comparing with ScopeSettings{} would still pass
  // if a default itself changed.
  EXPECT_EQ(s.colours[kColourGrid], (ScopeColour{80, 80, 0}));
  EXPECT_EQ(s.colours[kColourFirstTrace + static_cast<int>(kTraceV)], (ScopeColour{0, 255, 255}));
}

TEST_F(ScopeSettingsFile, ColourPartsAndCursorsOutOfRangeReadAsTheirDefaults) {
  const ScopeSettings defaults;
  for (const char *section : {"ScopeV", "ScopeH"}) {
    // The nearest values outside 0 to 255 and the two ends of the int range.
    for (const char *value : {"-1", "256", "2147483647", "-2147483648"}) {
      std::filesystem::remove(path_);
      for (const char *key : {"WFFrameColorRed", "WFBGColorGreen", "WFYcolorBlue", "WFBcolorRed"})
        plat::WritePrivateProfileString(section, key, value, path_.c_str());
      // 256 is too large for a colour part but a valid cursor position, so it is not written as a
      // cursor here.
      if (std::string(value) != "256")
        plat::WritePrivateProfileString(section, "WFCursorPos", value, path_.c_str());
      EXPECT_EQ(LoadScopeSettings(path_, section), defaults) << section << " " << value;
    }
    // Removes the bad colour keys of the last round, so that the edge values are read from a file
    // of their own.
    std::filesystem::remove(path_);
    // One past the highest cursor position that is kept. It falls back to 0 and is not clamped to
    // 32767.
    plat::WritePrivateProfileString(section, "WFCursorPos", "32768", path_.c_str());
    EXPECT_EQ(LoadScopeSettings(path_, section).cursor, 0);
    plat::WritePrivateProfileString(section, "WFCursorPos", "32767", path_.c_str());
    plat::WritePrivateProfileString(section, "WFBGColorRed", "255", path_.c_str());
    const ScopeSettings edge = LoadScopeSettings(path_, section);
    EXPECT_EQ(edge.cursor, 32767);
    EXPECT_EQ(edge.colours[kColourBackground].red, 255);
  }
}

TEST_F(ScopeSettingsFile, SavesEveryKeyInOrderAndReadsItBack) {
  ScopeSettings s;
  s.colours[kColourBackground] = {1, 2, 3};
  s.realtime = true;
  s.view[kTraceU] = true;
  s.viewCursor = true;
  s.cursor = 1919;
  s.halfScale = true;
  SaveScopeSettings(s, path_, "ScopeH");
  EXPECT_EQ(LoadScopeSettings(path_, "ScopeH"), s);
  EXPECT_EQ(LoadScopeSettings(path_, "ScopeV"), ScopeSettings{}) << "each plug-in has its section";
  // Reading back cannot reveal a renamed or reordered key, since saving and loading would change
  // together; the file's text can.
  const std::string text = Text();
  // Searching backwards from position 0 can match only at the start, so this requires the file to
  // begin with these lines. The grid colour is stored under the WFFrameColor keys.
  EXPECT_EQ(text.rfind("[ScopeH]\r\nWFFrameColorRed=80\r\nWFFrameColorGreen=80\r\nWFFrameColorBlue=0\r\n"
                       "WFBGColorRed=1\r\nWFBGColorGreen=2\r\nWFBGColorBlue=3\r\nWFYcolorRed=255\r\n",
                       0),
            0u)
      << text;
  // The end of the colours and all that follows must stand together in this order. The half-scale
  // flag is stored as WFScale, and flags are written as true or false.
  EXPECT_NE(text.find("WFBcolorBlue=255\r\nWFRealTime=true\r\nWFViewY=false\r\nWFViewU=true\r\nWFViewV=false\r\n"
                      "WFViewR=false\r\nWFViewG=false\r\nWFViewB=false\r\nWFViewCursor=true\r\nWFCursorPos=1919\r\n"
                      "WFScale=true\r\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace monplg
