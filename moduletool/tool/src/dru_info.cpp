// DRU Info: the board's live diagnostics and the outside library hook.
#include "dru/dru_info.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/module.h"

namespace dru {
namespace {

// Builds a text of live register values from the board and can open a dialog out of a separate
// library. Tick picks HdmiTick or GeneralTick by model name; both start with CustomCodeLine and
// append lines made by Line, which cuts its output at 159 characters. Reads go through Fpga and
// Receiver, which leave the raw bytes in the shared members word_ and byte_. GeneralTick builds
// two register writes from what the latest Fpga call left in word_, so the order of its reads
// matters. ShowPluginDialog uses none of this state.
std::string Line(const char *format, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

bool StartsWith(const std::string &text, const char *prefix) { return text.rfind(prefix, 0) == 0; }

// Sixteen entries, one for each value of the four-bit index used in HdmiTick, so that lookup
// cannot run past the end.
constexpr const char *kInputFormats[16] = {"RGB_LIMITED",
                                           "RGB_FULL",
                                           "YUV_601",
                                           "YUV_709",
                                           "XVYCC_601",
                                           "XVYCC_709",
                                           "YUV_601_FULL",
                                           "YUV_709_FULL",
                                           "sYCC_601",
                                           "Adobe_YCC_601",
                                           "Adobe_RGB",
                                           "",
                                           "",
                                           "",
                                           "",
                                           ""};

// The value is the upper half of a register byte, 0 to 15. Values without a name give an empty
// string and not null, because the result goes straight to a %s.
const char *CscName(unsigned value) {
  switch (value) {
    case 0:
      return "Bypassed";
    case 1:
      return "BT.601->RGB";
    case 3:
      return "BT.709->RGB";
    case 5:
      return "RGB->BT.601";
    case 7:
      return "RGB->BT.709";
    case 9:
      return "BT.709->BT.601";
    case 11:
      return "bt.601->BT.709";
    case 15:
      return "Manual Mode";
    default:
      return "";
  }
}

constexpr int kHdmiMap = 0x34;
constexpr int kColourMap = 0x22;

}  // namespace

// The first byte is the highest: 12 34 56 78 becomes 0x12345678. It is widened before the shift so
// that a set top bit is handled as unsigned.
std::uint32_t CDruInfo::Fpga(std::uint32_t address) {
  usb_.ReadRegister(kFpgaSpaceA, address, word_.data(), 4, false, false);
  return static_cast<std::uint32_t>(word_[0]) << 24 | word_[1] << 16 | word_[2] << 8 | word_[3];
}

// The byte is returned by value, so two calls in one expression do not disturb each other through
// byte_.
std::uint8_t CDruInfo::Receiver(int slave, std::uint32_t reg) {
  usb_.ReadRegister(slave, reg, &byte_, 1, false, true);
  return byte_;
}

std::string CDruInfo::CustomCodeLine() {
  char code[5] = {};
  const std::uint32_t registers[4] = {0x080000D0, 0x080000D4, 0x080000D8, 0x080000DC};
  // Each register supplies one character in its low byte. The fifth byte of the array stays zero
  // as the terminator, and a zero register ends the printed code early.
  for (int i = 0; i < 4; ++i) code[i] = static_cast<char>(Fpga(registers[i]) & 0xFF);
  return Line("Custom Code = %.4s\r\n", code);
}

std::string CDruInfo::Tick() {
  return StartsWith(g_ModelName, "KEX-03") || StartsWith(g_ModelName, "TAQ-03") ? HdmiTick() : GeneralTick();
}

std::string CDruInfo::GeneralTick() {
  const std::uint32_t vpbSys = Fpga(0xB0000000), vpbPf = Fpga(0xB0000004), vpbErr = Fpga(0xB0000008);
  const std::uint32_t tcbSync = Fpga(0x10000004), tcbSys = Fpga(0x10000010);
  const std::uint32_t depp = Fpga(0x10000040), depr = Fpga(0x10000044), hspp = Fpga(0x10000048),
                      hspr = Fpga(0x1000004C), dckCount = Fpga(0x10000050);
  std::string text = CustomCodeLine();
  if (g_ModelName == "DRU-03W") text += Line("DRU-03W_DEBUG = 0x%04X\r\n", Fpga(0x00FFFF00));
  if (g_ModelName == "DRU-03U-MIPI" || g_ModelName == "DRU-03-MIPI") {
    const std::uint32_t lanes = Fpga(0x10000064);
    // Lane 0 is taken from bit 4 and lane 4 from bit 8; a register value of 0x50 reports a change
    // on lanes 0 and 2.
    for (int lane = 0; lane <= 4; ++lane)
      text += Line("Lane%d: HS/LP Change Detected(%d)\r\n", lane, static_cast<int>(lanes >> (lane + 4) & 1));
    // Latch the packet headers: the lane register's bytes with the last one set to 1.
    std::array<std::uint8_t, 4> latch = word_;
    // Index 3 is the lowest byte in Fpga's order. An Fpga call added between the lane read and the
    // copy above would fill the other three bytes from a different register.
    latch[3] = 1;
    usb_.WriteRegister(kFpgaSpaceA, 0x10000078, latch.data(), 4, false);
    const std::uint32_t r0 = Fpga(0x10000070), r4 = Fpga(0x10000074), r8 = Fpga(0x10000078);
    // The low halves of two registers are joined: 0x1234 in r0 and 0x5678 in r4 print as
    // 0x56781234.
    text += Line("Short Packet Header = 0x%08X\r\n", (r0 & 0xFFFF) | (r4 & 0xFFFF) << 16);
    // The four bytes are scattered over three registers. With r0 = 0x00AA0000, r4 = 0x00BB0000 and
    // r8 = 0x00DDCC00 the line shows 0xDDCCBBAA.
    text += Line("Long Packet Header = 0x%08X\r\n", ((r0 >> 16) & 0xFF) | ((r4 >> 16) & 0xFF) << 8 |
                                                        ((r8 >> 8) & 0xFF) << 16 | ((r8 >> 16) & 0xFF) << 24);
    // By now word_ holds 0x10000078, the last register read. Those bytes go back with the lowest
    // one cleared, which ends the latch, so this has to stay behind the three header reads.
    std::array<std::uint8_t, 4> release = word_;
    release[3] = 0;
    usb_.WriteRegister(kFpgaSpaceA, 0x10000078, release.data(), 4, false);
    text += Line("LANE_CONTROL = 0x%04X\r\n", Fpga(0x10000064));
    text += Line("CSI2_DATA_TYPE = 0x%02X\r\n", Fpga(0x1000005C));
  }
  text += Line("CTRL_STTS = %d\r\n", static_cast<int>(Fpga(0x18000000)));
  text += Line("VPB_SYS = 0x%04X\r\n", vpbSys);
  text += Line("VPB_PF = 0x%04X\r\n", vpbPf);
  text += Line("VPB_ERR = 0x%04X\r\n", vpbErr);
  text += Line("TCB_SYNC = 0x%04X\r\n", tcbSync);
  text += Line("TCB_SYS = 0x%04X\r\n", tcbSys);
  text += Line("TCB_DCK_CNT = %d\r\n", static_cast<int>(dckCount));
  text += Line("TCB_DEPP = %d\r\n", static_cast<int>(depp));
  text += Line("TCB_DEPR = %d\r\n", static_cast<int>(depr));
  text += Line("TCB_HSPP = %d\r\n", static_cast<int>(hspp));
  text += Line("TCB_HSPR = %d\r\n", static_cast<int>(hspr));
  return text;
}

std::string CDruInfo::HdmiTick() {
  std::string text = CustomCodeLine();
  // In the byte order that Fpga uses, these bytes are the value 0x00000100.
  usb_.WriteRegister(kFpgaSpaceA, 0x28000000, std::array<std::uint8_t, 4>{0, 0, 1, 0}.data(), 4, false);
  // Five bits of the first register are the high part: 0x07 and 0x80 give 0x0780, a width of 1920.
  // The height is put together the same way, with 0x04 and 0x38 giving 1080.
  const int width = (Receiver(kHdmiMap, 0x07) & 0x1F) << 8 | Receiver(kHdmiMap, 0x08);
  const int height = (Receiver(kHdmiMap, 0x09) & 0x1F) << 8 | Receiver(kHdmiMap, 0x0A);
  text += Line("HDMI Width = %d\r\n", width);
  text += Line("HDMI Height = %d\r\n", height);
  const std::uint8_t mode = Receiver(kHdmiMap, 0x0B);
  if (mode & 0x20) text += "[Warning] Interlaced Input!\r\n";
  // Greater than 63 means that bit 6 or bit 7 is set.
  if (mode > 63) text += "[Warning] Deep Color Mode Input! \r\n";
  text += Line("Input Format = %s\r\n", kInputFormats[Receiver(kHdmiMap, 0x53) & 0x0F]);
  text += Receiver(kHdmiMap, 0x05) & 0x80 ? "Input Mode = HDMI(YUV)\r\n" : "Input Mode = DVI(RGB)\r\n";
  text += Line("MAN_CP_CSC_EN = %d\r\n", Receiver(kColourMap, 0x69) >> 4 & 1);
  text += Line("CSC Conversion = %s\r\n", CscName(Receiver(kColourMap, 0xF4) >> 4));
  text += Line("Color Depth = %d Bit\r\n", (Receiver(kHdmiMap, 0x0B) >> 5) + 8);
  return text;
}

PluginOutcome ShowPluginDialog(const std::string &folder, void *ownerHandle) {
  // Only the program's own folder is searched: no library from the current folder or the search path.
  const std::string path = folder + "/" + kInfoPluginName;
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file passes, while a directory or a
  // missing name counts as no library. Testing this first keeps an absent library apart from one
  // that is present but does not load.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return PluginOutcome::NoLibrary;
  plat::Module library;
  if (!library.Load(path)) return PluginOutcome::LoadFailed;
  using ShowDialog = int (*)(void *);
  const auto show = reinterpret_cast<ShowDialog>(library.Symbol("ShowDialog"));
  if (!show) return PluginOutcome::NoFunction;
  // The Module object is local and lives until the function returns, so it outlasts the dialog
  // call. The dialog's own result is dropped.
  show(ownerHandle);
  return PluginOutcome::Shown;
}

}  // namespace dru
