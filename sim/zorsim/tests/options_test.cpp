// Tests of zorsim's command line.
#include "options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace zorsim {
namespace {

// Gives argument lists to ParseOptions and checks the boards, names and refusals that come back.
// The helper supplies a string for the message when a test does not want it, because ParseOptions
// writes to its error pointer unchecked. The last test holds the help text against FindProfile, so
// the two cannot drift apart unseen.
std::optional<Options> Parse(std::vector<std::string> args, std::string *error = nullptr) {
  std::string ignored;
  return ParseOptions(args, error != nullptr ? error : &ignored);
}

TEST(Options, WithoutArgumentsServesOneParallelBoard) {
  auto o = Parse({});
  ASSERT_TRUE(o);
  ASSERT_EQ(o->boards.size(), 1u);
  EXPECT_EQ(o->boards[0].profile.name, "parallel");
  EXPECT_EQ(o->boards[0].name, "parallel-0");
}

TEST(Options, BoardOptionsApplyToTheLastProfile) {
  // --size comes before any --profile, so it creates a parallel board at index 0 and the mipi
  // board becomes the second.
  auto o = Parse({"--size", "800x600", "--profile", "mipi", "--class", "2", "--rate", "59.94", "--picture-type",
                  "13", "--data-type", "0x24", "--fault", "i2c-nack:0x1A", "--fault", "stale-reply", "--name", "cam",
                  "--strict"});
  ASSERT_TRUE(o);
  ASSERT_EQ(o->boards.size(), 2u);
  EXPECT_EQ(o->boards[0].profile.width, 800u);  // the implicit first board
  const BoardOptions &mipi = o->boards[1];
  EXPECT_EQ(mipi.profile.interfaceClass, 2);
  EXPECT_DOUBLE_EQ(mipi.profile.frameRate, 59.94);
  EXPECT_EQ(mipi.profile.pictureType, 13);
  EXPECT_EQ(mipi.profile.dataType, 0x24);
  // Still the width of the profile: the 800 went to the board before it.
  EXPECT_EQ(mipi.profile.width, 1920u);
  ASSERT_EQ(mipi.faults.size(), 2u);
  EXPECT_EQ(mipi.faults[0].param, 0x1Au);
  EXPECT_EQ(mipi.name, "cam");
  EXPECT_TRUE(mipi.strict);
}

TEST(Options, RefusesWhatMakesNoSense) {
  // Several values are the first ones past a limit: 15, 0x40 and a rate of 0. 0x480 splits into
  // width 0 and height 480, 640 has no height, and 5000 is above 4095. The lone --name lacks its
  // value.
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {"--profile", "usb4"}, {"--class", "3"}, {"--size", "640"}, {"--size", "0x480"}, {"--size", "640x5000"},
           {"--rate", "0"}, {"--rate", "fast"}, {"--picture-type", "15"}, {"--data-type", "0x40"},
           {"--fault", "smoke"}, {"--name", "../x"}, {"--name"}, {"--bogus"}, {"--record-rate", "0"},
           {"--record-slot", "-1"}, {"--fault", "slow-data:0"}}) {
    std::string error;
    EXPECT_FALSE(Parse(bad, &error)) << bad[0];
    EXPECT_FALSE(error.empty()) << bad[0];
  }
}

TEST(Options, RecordingKnobsAndDataFaults) {
  auto o = Parse({"--record-rate", "1e6", "--record-slot", "65536", "--fault", "slow-data:8", "--fault", "bad-block:2",
                  "--fault", "slow-data"});
  ASSERT_TRUE(o);
  const BoardOptions &b = o->boards[0];
  EXPECT_DOUBLE_EQ(b.profile.recordBytesPerSecond, 1e6);
  EXPECT_EQ(b.profile.recordSlotBytes, 65536u);
  ASSERT_EQ(b.faults.size(), 3u);
  EXPECT_EQ(b.faults[0].kind, Fault::Kind::kSlowData);
  // The number after the colon lands in count for slow-data but in param for bad-block, as the
  // checks below show.
  EXPECT_EQ(b.faults[0].count, 8u);
  EXPECT_EQ(b.faults[1].kind, Fault::Kind::kBadBlock);
  EXPECT_EQ(b.faults[1].param, 2u);
  EXPECT_EQ(b.faults[2].count, 4u) << "slow-data without a factor";
}

TEST(Options, ControlModeServesNothing) {
  // No board option is given here; one would add a board even in control mode.
  auto o = Parse({"--control", "/tmp/x.sock", "fault unplug"});
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->boards.empty());
  EXPECT_EQ(o->controlCommand, "fault unplug");
}

TEST(Options, TheHelpsProfileLineNamesProfilesOnly) {
  // The names before the line's first ';', without their picture sizes.
  const std::string usage = Usage();
  // The line break and two spaces are part of the search, because "--profile NAME" also stands in
  // the first line of the usage, after a bracket.
  const std::size_t start = usage.find("\n  --profile NAME");
  ASSERT_NE(start, std::string::npos);
  // 17 is the length of the searched text. The end is looked for from start + 1, since start is
  // itself a line break.
  std::string names = usage.substr(start + 17, usage.find('\n', start + 1) - start - 17);
  // The cut comes first, as the words after the ';' are no profile names.
  names = names.substr(0, names.find(';'));
  for (const char *joiner : {" or ", ",", "(640x480)", "(1920x1080)"}) {
    // Each joiner becomes a space so that the names stay apart. " or " is matched with its spaces,
    // which leaves a name containing "or" whole. The loop ends because a single space contains
    // none of the joiners.
    for (std::size_t at; (at = names.find(joiner)) != std::string::npos;)
      names.replace(at, std::strlen(joiner), " ");
  }
  std::istringstream words(names);
  int count = 0;
  for (std::string name; words >> name; ++count) EXPECT_TRUE(FindProfile(name).has_value()) << name;
  // Without the count, an empty list of names would pass the loop unchecked.
  EXPECT_EQ(count, 4);
}

}  // namespace
}  // namespace zorsim
