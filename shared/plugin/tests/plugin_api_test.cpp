// The numbers of the plug-in contract: what plug-ins built apart from the hosts rely on.
#include "plugin/plugin_api.h"

#include <gtest/gtest.h>

#include <cstring>

// Pins the message numbers, flag values, names and memory layout that host and plug-in must share,
// by comparing the header's constants with values written out here. A changed constant fails a
// test even though host and test plug-in, built from the same header, would still agree with each
// other. The function declared here is compiled as C, and its result shows that C sees the same
// sizes and numbers.
extern "C" int PluginApiCheckFromC(void);

namespace {

struct Value {
  const char *name;
  unsigned value, expected;
};

// The expected numbers are spelled out and not derived from each other, so one shifted constant is
// reported by its name. The row has a gap at 0x479, and WM_PLG_RECORDING and WM_VIEW_RECORDING
// share 0x47C.
TEST(PluginContract, MessageNumbers) {
  const Value messages[] = {
      {"WM_PLG_FRAME_SIZE", WM_PLG_FRAME_SIZE, 0x466},
      {"WM_PLG_FRAME_BYTES", WM_PLG_FRAME_BYTES, 0x467},
      {"WM_PLG_NEW_FRAME", WM_PLG_NEW_FRAME, 0x468},
      {"WM_PLG_LINE0", WM_PLG_LINE0, 0x469},
      {"WM_PLG_LINE1", WM_PLG_LINE1, 0x46A},
      {"WM_PLG_CLOSED", WM_PLG_CLOSED, 0x46B},
      {"WM_PLG_IGNORED1", WM_PLG_IGNORED1, 0x46C},
      {"WM_PLG_DISPLAY", WM_PLG_DISPLAY, 0x46D},
      {"WM_PLG_PEAK_POS", WM_PLG_PEAK_POS, 0x46E},
      {"WM_PLG_PEAK_VALUE", WM_PLG_PEAK_VALUE, 0x46F},
      {"WM_PLG_IGNORED2", WM_PLG_IGNORED2, 0x470},
      {"WM_PLG_IGNORED3", WM_PLG_IGNORED3, 0x471},
      {"WM_PLG_RECT_SHOW", WM_PLG_RECT_SHOW, 0x472},
      {"WM_PLG_RECT_HIDE", WM_PLG_RECT_HIDE, 0x473},
      {"WM_PLG_RECT_MOVE", WM_PLG_RECT_MOVE, 0x474},
      {"WM_PLG_RECT_SIZE", WM_PLG_RECT_SIZE, 0x475},
      {"WM_PLG_CLOSE", WM_PLG_CLOSE, 0x476},
      {"WM_PLG_HOST_DRAW", WM_PLG_HOST_DRAW, 0x477},
      {"WM_PLG_PLUGIN_DRAW", WM_PLG_PLUGIN_DRAW, 0x478},
      {"WM_PLG_MEMORY_SIZES", WM_PLG_MEMORY_SIZES, 0x47A},
      {"WM_PLG_SNAPSHOT", WM_PLG_SNAPSHOT, 0x47B},
      {"WM_PLG_RECORDING", WM_PLG_RECORDING, 0x47C},
      {"WM_VIEW_RECORDING", WM_VIEW_RECORDING, 0x47C},
      {"WM_PLG_REGISTER", WM_PLG_REGISTER, 0x482},
      {"WM_PLG_CUTOUT", WM_PLG_CUTOUT, 0x483},
      {"WM_PLG_MONITOR_STOP", WM_PLG_MONITOR_STOP, 0x484},
      {"WM_PLG_MONITOR_START", WM_PLG_MONITOR_START, 0x485},
      {"WM_PLG_PICTURE_TYPE", WM_PLG_PICTURE_TYPE, 0x486},
      {"WM_PLG_STOP_AFTER_FRAME", WM_PLG_STOP_AFTER_FRAME, 0x487},
      {"WM_PLG_EXPECTED_SIZE", WM_PLG_EXPECTED_SIZE, 0x488},
      {"WM_PLG_FRAME_INDEX", WM_PLG_FRAME_INDEX, 0x489},
      {"WM_PLG_RIGHT_CLICK", WM_PLG_RIGHT_CLICK, 0x48A},
      {"WM_PLG_SHOW_VIEW", WM_PLG_SHOW_VIEW, 0x48B},
      {"WM_PLG_SAVE_BITMAP", WM_PLG_SAVE_BITMAP, 0x48C},
      {"WM_PLG_SAVE_RAW", WM_PLG_SAVE_RAW, 0x48D},
      {"WM_PLG_PIXEL_OFFSET", WM_PLG_PIXEL_OFFSET, 0x48E},
      {"WM_PLG_GOTO_FRAME", WM_PLG_GOTO_FRAME, 0x48F},
  };
  for (const Value &m : messages) EXPECT_EQ(m.value, m.expected) << m.name;
}

TEST(PluginContract, AnswersModesAndLayout) {
  EXPECT_EQ(PLG_CAPS_MONITOR, 1);
  EXPECT_EQ(PLG_CAPS_VIEWER, 2);
  EXPECT_EQ(PLG_CAPS_BOTH, 3);
  EXPECT_EQ(PLG_CAPS_AUTOSTART, 0x10);
  EXPECT_EQ(PLG_HOST_VIEWER, 0);
  EXPECT_EQ(PLG_HOST_MONITOR, 1);
  EXPECT_EQ(sizeof(PluginInfoText), 128u);
  EXPECT_STREQ(PLG_MAPPING_MONITOR, "SharedMonPlugin");
  EXPECT_STREQ(PLG_MAPPING_VIEWER, "SharedView");
  EXPECT_EQ(PLG_MAPPING_VIEWER_BYTES, 0x4000000u);

  // The header words the plug-ins read: width at 24, height at 28, rate at 32.
  FrameHeader header{};
  // The bytes of both values all differ, so a wrong offset or byte order shows. Stored low byte
  // first, the width puts 0x44 at 24 and the height ends with 0x55 at 31; 2997 is 0x0BB5, so 0xB5
  // is at 32 and 0x0B at 33.
  header.frameWidth = 0x11223344;
  header.frameHeight = 0x55667788;
  header.frameRate = 2997;
  unsigned char bytes[PLG_PICTURE_HEADER_BYTES];
  std::memcpy(bytes, &header, sizeof bytes);
  EXPECT_EQ(bytes[24], 0x44);
  EXPECT_EQ(bytes[31], 0x55);
  EXPECT_EQ(bytes[32] | bytes[33] << 8, 2997);
}

TEST(PluginContract, HeaderServesPluginsWrittenInC) {
  // The terms are the picture block's size, the third field of a rectangle set to 1, 2, 3, 4, the
  // info text's size and the number of WM_PLG_GOTO_FRAME: 1810 in all.
  EXPECT_EQ(PluginApiCheckFromC(), 512 + 3 + 128 + 0x48F);
}

}  // namespace
