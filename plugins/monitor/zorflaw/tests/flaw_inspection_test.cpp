// ZORFLAW's inspection without a window: the count, the area check, runs and their verdicts, the
// settings file, and the copy out of the host's mapping.
#include "flaw_inspection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/common_helpers.h"
#include "host_picture.h"
#include "pix/picture_type.h"
#include "platform/ini.h"
#include "platform/shared_memory.h"
#include "recording_boxes.h"

namespace monplg {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A YUV picture of luminance `y` everywhere, with U and V bytes at 0 so that a count reading the wrong
// bytes would find them dark.
Bytes Picture(int width, int height, std::uint8_t y) {
  Bytes bytes;
  for (int i = 0; i < width * height; ++i) bytes.insert(bytes.end(), {y, 0, 0});
  return bytes;
}

// Changes only the first of the pixel's three bytes. `width` must be the one the picture was made
// with, and the position is not checked.
void SetY(Bytes &picture, int width, int x, int y, std::uint8_t value) {
  picture[3 * (static_cast<std::size_t>(y) * width + x)] = value;
}

// Fills in a run of one picture with an NG count of 0, for tests where only the area and the
// threshold matter.
FlawSettings Area(int left, int top, int right, int bottom, int threshold) {
  return {1, 0, left, top, right, bottom, threshold};
}

TEST(FlawCount, CountsLuminanceBelowTheThresholdInsideTheHalfOpenArea) {
  // 48 pixels of luminance 200, against which the block of 12 and the single corner pixel stand
  // out.
  Bytes picture = Picture(8, 6, 200);
  for (int y = 1; y < 4; ++y)
    for (int x = 2; x < 6; ++x) SetY(picture, 8, x, y, 10);  // a dark 4 x 3 block
  SetY(picture, 8, 7, 5, 0);                                  // one dark pixel in the corner
  // The whole picture holds 12 + 1 = 13 dark pixels. Ending at column 5 and row 3 leaves columns 2
  // to 4 of rows 1 and 2, which is 6. At threshold 10 the block's own value 10 is no longer below
  // it, so only the corner's 0 counts.
  const struct {
    const char *name;
    FlawSettings area;
    std::uint64_t count;
  } cases[] = {
      {"whole picture", Area(0, 0, 8, 6, 11), 13},
      {"the block alone", Area(2, 1, 6, 4, 11), 12},
      {"right and bottom excluded", Area(2, 1, 5, 3, 11), 6},
      {"threshold equal to the value", Area(0, 0, 8, 6, 10), 1},
      {"threshold 0 counts nothing", Area(0, 0, 8, 6, 0), 0},
      {"threshold 201 counts everything", Area(0, 0, 8, 6, 201), 48},
      {"threshold 256 or more counts everything", Area(0, 0, 8, 6, 1000), 48},
      {"empty area", Area(3, 3, 3, 6, 255), 0},
      {"top equal to bottom", Area(0, 2, 8, 2, 255), 0},
  };
  for (const auto &c : cases) EXPECT_EQ(CountDarkPixels(picture, 8, PT_UYVY, c.area), c.count) << c.name;
  // The same bytes give the same count for the other three YUV types: the luminance is read from
  // the first byte of each pixel whatever the type.
  for (int type : {PT_YUY2, PT_YVYU, PT_VYUY})
    EXPECT_EQ(CountDarkPixels(picture, 8, type, Area(0, 0, 8, 6, 11)), 13u) << type;
  // The bytes are still dark in the same places, so a count of 0 can come only from the type.
  for (int type : {PT_RGB565, PT_RAW8, PT_RAW10, PT_UYVY_16BIT})
    EXPECT_EQ(CountDarkPixels(picture, 8, type, Area(0, 0, 8, 6, 11)), 0u) << "type " << type << " is not inspected";
}

TEST(FlawArea, FitsOnlyInsideThePictureSize) {
  CFlawInspection inspection;
  // With width and height still 0, right and bottom may not exceed 0.
  EXPECT_TRUE(inspection.AreaFits(Area(0, 0, 0, 0, 1))) << "before any size only the empty area at (0, 0)";
  EXPECT_FALSE(inspection.AreaFits(Area(0, 0, 1, 1, 1)));
  inspection.SetFrameSize(640, 480);
  // Each refused area breaks a single rule, so a missing comparison shows up as one failing case.
  // An empty area such as (5, 5, 5, 5) fits.
  const struct {
    FlawSettings area;
    bool fits;
  } cases[] = {{Area(0, 0, 640, 480, 1), true},  {Area(0, 0, 641, 480, 1), false}, {Area(0, 0, 640, 481, 1), false},
               {Area(-1, 0, 10, 10, 1), false},  {Area(0, -1, 10, 10, 1), false},  {Area(10, 0, 9, 10, 1), false},
               {Area(0, 10, 10, 9, 1), false},   {Area(5, 5, 5, 5, 1), true}};
  for (const auto &c : cases)
    EXPECT_EQ(inspection.AreaFits(c.area), c.fits) << c.area.left << "," << c.area.top << "," << c.area.right << ","
                                                   << c.area.bottom;
  // The function takes the width first, but the text names the height first; unequal numbers would
  // reveal a swap.
  EXPECT_EQ(FlawAreaMessage(640, 480),
            "検査対象範囲がフレームサイズの指定に誤りがあります。フレームサイズは、高さ = 480　幅 = 640です");
}

TEST(FlawVerdict, NgOnlyWhenTheTruncatedAverageExceedsTheNgCount) {
  // The sums 31 and 34 over 3 pictures give 10 and 11, on either side of the limit 10. An NG count
  // of -1 fails even a run without dark pixels, and the last sum would be cut if it were held in
  // 32 bits.
  const struct {
    std::uint64_t sum;
    int frames, ng;
    const char *verdict;
  } cases[] = {
      {12 + 9 + 10, 3, 10, "OK"},   // average 10: 10 < 10 is false
      {12 + 12 + 10, 3, 10, "NG"},  // average 11
      {0, 3, 0, "OK"},
      {5, 3, 0, "NG"},  // average 1
      {2, 3, 0, "OK"},  // average 0, truncated
      {0, 1, -1, "NG"},
      {6000000000ull, 1, 2147483647, "NG"},  // beyond 32 bits
  };
  for (const auto &c : cases)
    EXPECT_EQ(CFlawInspection::Verdict(c.sum, c.frames, c.ng), c.verdict) << c.sum << "/" << c.frames << " vs " << c.ng;
}

TEST(FlawRun, CountsItsPicturesAndGivesTheVerdictAfterTheLast) {
  CFlawInspection inspection;
  inspection.SetFrameSize(4, 2);
  Bytes picture = Picture(4, 2, 100);
  // In field order: 3 pictures, NG count 2, the area (0, 0) to (4, 2) and threshold 50, which is
  // the whole picture.
  ASSERT_TRUE(inspection.Start({3, 2, 0, 0, 4, 2, 50}));
  EXPECT_TRUE(inspection.Running());
  SetY(picture, 4, 0, 0, 0);
  SetY(picture, 4, 1, 0, 0);
  SetY(picture, 4, 2, 0, 0);  // 3 dark
  EXPECT_EQ(inspection.OnPicture(picture, PT_UYVY), std::nullopt);
  EXPECT_EQ(inspection.OnPicture(picture, PT_UYVY), std::nullopt);
  EXPECT_EQ(inspection.OnPicture(picture, PT_UYVY), "NG");  // 9 / 3 = 3 > 2
  EXPECT_FALSE(inspection.Running());
  // The finished run does not restart by itself; pictures are ignored until the next Start.
  EXPECT_EQ(inspection.OnPicture(picture, PT_UYVY), std::nullopt) << "idle: nothing counts";

  // A START whose area does not fit changes nothing, not even a run in progress.
  ASSERT_TRUE(inspection.Start({2, 3, 0, 0, 4, 2, 50}));
  EXPECT_EQ(inspection.OnPicture(picture, PT_UYVY), std::nullopt);
  // Right edge 5 exceeds the width 4. Were any value taken over, the frame count would be 5 and
  // the next picture would not end the run.
  EXPECT_FALSE(inspection.Start({5, 0, 0, 0, 5, 2, 50}));
  EXPECT_EQ(inspection.Accepted().frameCount, 2);
  EXPECT_EQ(inspection.OnPicture(picture, PT_UYVY), "OK");  // 6 / 2 = 3, not above 3

  // Other picture types count 0 but still count as pictures.
  ASSERT_TRUE(inspection.Start({1, 0, 0, 0, 4, 2, 255}));
  // Sixteen zero bytes fill a 4 x 2 RGB565 picture. If they were inspected at threshold 255 the
  // sum would exceed the NG count 0, so "OK" shows that the picture counted without being read.
  EXPECT_EQ(inspection.OnPicture(Bytes(16, 0), PT_RGB565), "OK");
}

TEST(FlawRun, SkipsPicturesThatCannotHoldTheArea) {
  CFlawInspection inspection;
  inspection.SetFrameSize(4, 2);
  ASSERT_TRUE(inspection.Start({1, 0, 0, 0, 4, 2, 255}));
  // 23 bytes where 24 are needed: a single missing byte is enough to skip the picture.
  EXPECT_EQ(inspection.OnPicture(Bytes(3 * 8 - 1, 0), PT_UYVY), std::nullopt) << "a copy shorter than 4 x 2 x 3";
  inspection.SetFrameSize(2, 2);  // the picture shrank under the accepted area
  // The 24 bytes are more than a 2 x 2 picture needs, so here it is the area check and not the
  // length that skips it.
  EXPECT_EQ(inspection.OnPicture(Bytes(3 * 8, 0), PT_UYVY), std::nullopt);
  EXPECT_EQ(inspection.Remaining(), 1) << "skipped pictures do not count";
  inspection.SetFrameSize(4, 2);
  // Once the size holds the area again the waiting run completes: all 8 pixels are dark, and the
  // average 8 exceeds 0.
  EXPECT_EQ(inspection.OnPicture(Bytes(3 * 8, 0), PT_UYVY), "NG");
  EXPECT_EQ(inspection.DarkSum(), 8u);
}

TEST(FlawRun, AFrameCountOfZeroCountsNothing) {
  CFlawInspection inspection;
  // The empty area at (0, 0) fits the unset size, so the start succeeds, but with no pictures to
  // wait for the run is over at once.
  ASSERT_TRUE(inspection.Start({0, 0, 0, 0, 0, 0, 1}));
  EXPECT_FALSE(inspection.Running());
  EXPECT_EQ(inspection.OnPicture(Bytes(), PT_UYVY), std::nullopt);
}

TEST(FlawSettingsFile, SevenIntegersInTheirOrder) {
  // The process id in the file name keeps test processes running side by side apart.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zorflaw-" + std::to_string(getpid()) + ".ini")).string();
  std::filesystem::remove(path);
  EXPECT_EQ(LoadFlawSettings(path), FlawSettings{});
  // Seven different values, so that two members swapped between saving and loading would not go
  // unnoticed.
  const FlawSettings s{10, 5, 1, 2, 300, 200, 16};
  SaveFlawSettings(s, path);
  EXPECT_EQ(LoadFlawSettings(path), s);
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Compares the whole file, so an extra key, another order or a different line ending fails as
  // well.
  EXPECT_EQ(text,
            "[ZORFLAW]\r\nFrameCount=10\r\nNGCount=5\r\nTestArea-Left=1\r\nTestArea-Top=2\r\nTestArea-Right=300\r\n"
            "TestArea-Bottom=200\r\nThreshold=16\r\n");
  std::filesystem::remove(path);
}

TEST(FlawSettingsFile, NegativeValuesReadAsTheDefaultZero) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zorflaw-bad-" + std::to_string(getpid()) + ".ini"))
          .string();
  // Pairs each key with its member, so that a value is written under one name and checked in the
  // one field it belongs to.
  const struct {
    const char *key;
    int FlawSettings::*member;
  } keys[] = {{"FrameCount", &FlawSettings::frameCount}, {"NGCount", &FlawSettings::ngCount},
              {"TestArea-Left", &FlawSettings::left},    {"TestArea-Top", &FlawSettings::top},
              {"TestArea-Right", &FlawSettings::right},  {"TestArea-Bottom", &FlawSettings::bottom},
              {"Threshold", &FlawSettings::threshold}};
  for (const auto &k : keys) {
    for (const char *value : {"-1", "-2147483648"}) {
      // Each round starts without a file, so only the key under test can influence the result.
      std::filesystem::remove(path);
      plat::WritePrivateProfileString("ZORFLAW", k.key, value, path.c_str());
      EXPECT_EQ(LoadFlawSettings(path).*k.member, 0) << k.key << "=" << value;
    }
    // Large values mean something (a long run, every pixel dark) or are refused by START with the
    // picture size: they stay.
    std::filesystem::remove(path);
    // The largest int must come back unchanged for every key: loading sets no upper limit of its
    // own.
    plat::WritePrivateProfileString("ZORFLAW", k.key, "2147483647", path.c_str());
    EXPECT_EQ(LoadFlawSettings(path).*k.member, 2147483647) << k.key;
  }
  std::filesystem::remove(path);
}

TEST(HostPicture, CopiesWhatFollowsTheHeaderAndReportsAMissingMappingOnce) {
  const std::string name = "SharedMonPlugin-flawtest-" + std::to_string(getpid());
  RecordingBoxes boxes;
  CHostPicture picture(name, &boxes);
  // The filler 0xAA differs from all the pixel bytes used below, so bytes that were not copied can
  // be recognised.
  Bytes out(4, 0xAA);
  // Without a mapping the result is empty, which differs from 0, the result of a copy that had
  // nothing to do.
  EXPECT_EQ(picture.Copy(out), std::nullopt);
  EXPECT_EQ(picture.Copy(out), std::nullopt);
  EXPECT_EQ(boxes.shown, std::vector<std::string>{kTextSharedMemoryNotSecured}) << "reported once";

  // Created after two failed copies: the same CHostPicture must find it on the next call, without
  // being told.
  plat::NamedMapping host;
  ASSERT_EQ(host.Create(name, 512 + 6), plat::kErrorSuccess);
  const std::uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
  host.Write(512, pixels, 6);
  // The capacity leaves out the 512 header bytes, so 518 bytes hold 6 bytes of pixels.
  EXPECT_EQ(picture.Capacity(), 6u);
  // The target's size limits this copy: 4 of the 6 bytes.
  EXPECT_EQ(picture.Copy(out), 4u);
  EXPECT_EQ(out, (Bytes{1, 2, 3, 4}));
  Bytes more(10, 0xAA);
  EXPECT_EQ(picture.Copy(more), 6u) << "no further than the mapping";
  // The target's last four bytes keep their filler, as the copy ends with the mapping and does not
  // clear the rest.
  EXPECT_EQ(more, (Bytes{1, 2, 3, 4, 5, 6, 0xAA, 0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(picture.Copy({}), 0u);

  // The host makes the mapping anew: after Forget the new one is read.
  host.Close();
  // Drops the mapping opened earlier; with the host's closed as well, the next copy has to look
  // for the name again and finds nothing.
  picture.Forget();
  EXPECT_EQ(picture.Copy(out), std::nullopt);
  // The successful open in between ended the silence after the first report, so this new loss is
  // shown once more.
  EXPECT_EQ(boxes.shown.size(), 2u) << "reported again after a successful open";
}

}  // namespace
}  // namespace monplg
