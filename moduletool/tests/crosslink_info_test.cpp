// Tests of the CrossLink bitstream update and of DRU Info on simulated module boards.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "dru/crosslink.h"
#include "dru/dru_info.h"
#include "tool_fixture.h"

namespace dru {
namespace {

using dru_test::ToolTest;
using modsim::Fault;
using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

// Builds the start of an area as it would be read from flash. The length is little-endian in bytes
// 4 to 6: 100000 is 0x0186A0 and is stored as A0 86 01. Everything not set here stays 0, which
// also ends a label shorter than the space behind it.
std::array<std::uint8_t, kCrossLinkStatusSize> Head(std::uint32_t length, std::uint8_t b16, std::uint8_t b17,
                                                    const char *label = "") {
  std::array<std::uint8_t, kCrossLinkStatusSize> head{};
  head[0] = head[1] = 0x77;
  head[4] = static_cast<std::uint8_t>(length);
  head[5] = static_cast<std::uint8_t>(length >> 8);
  head[6] = static_cast<std::uint8_t>(length >> 16);
  head[16] = b16;
  head[17] = b17;
  // Offset 236 lies in the area, so it is offset 220 of the bitstream behind the 16-byte header.
  // The terminator is not copied, and the label has to fit: the 40-character one below needs an
  // array of at least 276 bytes.
  std::memcpy(head.data() + 236, label, std::strlen(label));
  return head;
}

TEST(CrossLinkArea, ImageAndStatus) {
  const Bytes image = BuildAreaImage(Bytes{0xFF, 0x00, 0x12});
  EXPECT_EQ(image, (Bytes{0x77, 0x77, 0x77, 0x77, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x00, 0x12}));
  // The largest bitstream: 0x3FFEF bytes plus the 16-byte header give 0x3FFFF, one byte less than
  // the 0x40000 between two area bases.
  EXPECT_EQ(BuildAreaImage(Bytes(0x3FFEF, 1)).size(), 0x3FFFFu);

  // Kilobytes are cut, not rounded: 100000 / 1024 is 97.66 and shows as 97.
  EXPECT_EQ(AreaStatusText(0, Head(100000, 0xFF, 0x00, "bridge_v2.bit")), "Valid: 97 kB, bridge_v2.bit");
  EXPECT_EQ(AreaStatusText(2, Head(100000, 0xFF, 0x00, "0123456789012345678901234567890123456789")),
            "Valid: 97 kB, 0123456789012345678901234567890");  // 31 characters at most
  // Byte 17 alone makes this head invalid. Area 0 then lists the length in decimal, bytes 0 and 1,
  // and bytes 16 and 17; area 1 shows the bare word below.
  EXPECT_EQ(AreaStatusText(0, Head(100000, 0xFF, 0x01)), "Invalid (100000, 77,77 / FF,01)");
  EXPECT_EQ(AreaStatusText(1, Head(0, 0xFF, 0x00)), "Invalid");
  // 0x40000 still fits the three length bytes, so it is the value that is refused, just as 0 is
  // above.
  EXPECT_EQ(AreaStatusText(1, Head(0x40000, 0xFF, 0x00)), "Invalid");
  std::array<std::uint8_t, kCrossLinkStatusSize> erased;
  erased.fill(0xFF);
  // Erased flash reads as FF, so the three length bytes give 0xFFFFFF, which is 16777215.
  EXPECT_EQ(AreaStatusText(0, erased), "Invalid (16777215, FF,FF / FF,FF)");
}

class CrossLinkTest : public ToolTest {
protected:
  // Messages from the start are dropped so that a test sees only those of its own commands.
  // crossLink_ is rebuilt last because it is bound to the tool_ that Start leaves behind.
  void Open(const std::string &list = "DRU-05CL") {
    Start(list);
    messages_.shown.clear();
    crossLink_.emplace(*tool_);
  }
  // Fills the file with a pattern in which neighbouring bytes differ, then forces the leading FF
  // 00 that a valid area shows in bytes 16 and 17. n must be at least 1. Each call uses the same
  // file name.
  std::string Bitstream(std::size_t n, std::uint8_t seed = 1) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    bytes[0] = static_cast<char>(0xFF);
    if (n > 1) bytes[1] = 0;
    return WriteFile("cl.bit", bytes);
  }
  // Reads straight from the simulated board, so a check does not depend on the tool's own
  // read-back.
  Bytes Flash(std::uint32_t address, std::uint32_t count) {
    Bytes bytes(count);
    sim_.value()->ReadFlash({0, 0}, address, count, bytes.data());
    return bytes;
  }
  // As a member of the derived class it is destroyed before the base's tool_, to which it is
  // bound.
  std::optional<CCrossLink> crossLink_;
};

TEST_F(CrossLinkTest, WritesAnAreaAndShowsItsStatus) {
  Open();
  auto status = crossLink_->RefreshAreaStatus();
  EXPECT_EQ(status[0], "Invalid (16777215, FF,FF / FF,FF)");
  EXPECT_EQ(status[1], "Invalid");
  EXPECT_EQ(sim_.value()->FpgaRegister({0, 0}, 0, 0x40008000), 2u);  // the set-up ends with 2
  EXPECT_EQ(sim_.value()->FpgaRegister({0, 0}, 0, 0x40008024), 0x10u);

  files_.paths = {Bitstream(0x3FFEF)};
  EXPECT_EQ(crossLink_->WriteArea(1), CCrossLink::kWritten);
  EXPECT_TRUE(messages_.shown.empty());
  // 0x3FFEF is 262127 bytes, or 255.98 kB, cut to 255. Only the start of the text is compared,
  // because the label comes from the byte pattern.
  EXPECT_EQ(crossLink_->Status()[1].rfind("Valid: 255 kB, ", 0), 0u) << crossLink_->Status()[1];
  EXPECT_EQ(Flash(0xC40000, 8), (Bytes{0x77, 0x77, 0x77, 0x77, 0xEF, 0xFF, 0x03, 0}));
  EXPECT_EQ(tool_->Ini().GetString("CrossLinkBinaryFile", ""), (dir_ / "cl.bit").string());
  EXPECT_EQ(Flash(0xC00000, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));  // the other areas untouched
  EXPECT_EQ(Flash(0xC80000, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(CrossLinkTest, RefusalsAndFailures) {
  Open();
  // One byte too many: refused before anything is written.
  files_.paths = {Bitstream(0x3FFF0)};
  // 0x3FFF0 plus the header would be 0x40000 bytes.
  EXPECT_EQ(crossLink_->WriteArea(0), CCrossLink::kFileError);
  EXPECT_EQ(messages_.Texts(), Texts{"Error: Too large size!"});
  EXPECT_EQ(Flash(0xC00000, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));

  files_.paths = {(dir_ / "missing.bit").string()};
  EXPECT_EQ(crossLink_->WriteArea(0), CCrossLink::kFileError);
  // Texts() hands over the messages and empties the list: the size error checked above is no
  // longer in it.
  EXPECT_EQ(messages_.Texts(), Texts{"Error: File can't open"});

  files_.paths.clear();
  // With no path prepared the file question counts as cancelled, which is a result of its own and
  // not a file error.
  EXPECT_EQ(crossLink_->WriteArea(0), CCrossLink::kCancelled);

  // A read-back difference at file offset 0x10.
  const std::string path = Bitstream(0x1000);
  // The address is the area base, the 16-byte header and the file offset. The mask 0x80 flips one
  // bit of what is read there.
  sim_.value()->SetFlippedByte({0, 0}, 0xC00000 + 16 + 0x10, 0x80);
  files_.paths = {path};
  EXPECT_EQ(crossLink_->WriteArea(0), CCrossLink::kWriteFailed);
  // 0x10 * 7 + 1 is 113, or 0x71, and reads back as 0xF1. The message counts from the start of the
  // file, not of the area, hence 000010.
  const std::uint8_t written = (0x10 * 7 + 1) & 0xFF;
  char expected[64];
  std::snprintf(expected, sizeof expected, "Error: Verify failed. (000010: %02X / %02X)", written,
                written ^ 0x80);
  EXPECT_EQ(messages_.Texts(), Texts{expected});
  sim_.value()->ClearFaults();

  // A write that fails over the same bitstream compares equal and is still no success.
  files_.paths = {path};
  EXPECT_EQ(crossLink_->WriteArea(0), CCrossLink::kWritten);
  sim_.value()->SetFault(Fault::FlashWrite);
  files_.paths = {path};
  EXPECT_EQ(crossLink_->WriteArea(0), CCrossLink::kWriteFailed);
  EXPECT_EQ(messages_.Texts(), (Texts{"Error\n\n(Failed step: write)"}));
  sim_.value()->ClearFaults();
  sim_.value()->SetFault(Fault::ImageRead);
  files_.paths = {path};
  EXPECT_EQ(crossLink_->WriteArea(0), CCrossLink::kWriteFailed);
  // Kept in a variable because a second call of Texts() would return nothing.
  const Texts shown = messages_.Texts();
  ASSERT_EQ(shown.size(), 2u);  // the read failed, so the zeroed buffer differs too
  EXPECT_EQ(shown[0], "Error\n\n(Failed step: read-back)");
}

TEST_F(CrossLinkTest, AnAreaOffTheBoardsFlashIsNamedAsTheFault) {
  // A DRU-03U in debug mode: its 2 MiB flash ends long before the first area.
  Open("DRU-03U;DRU-05;1:DRU-05CL");
  ASSERT_EQ(g_BoardKind, 9);
  // 2 MiB end at 0x200000, while the first area starts at 0xC00000, which is 12 MiB.
  EXPECT_EQ(
      crossLink_->RefreshAreaStatus(),
      (std::array<std::string, 3>{"Not on this board's flash (2 MiB)", "Not on this board's flash (2 MiB)",
                                  "Not on this board's flash (2 MiB)"}));
  // From here the journal holds only the calls made by the three write attempts, so the search for
  // "Update" below covers just those.
  sim_.value()->ClearJournal();
  for (int area = 0; area < 3; ++area) {
    files_.paths = {Bitstream(100000)};
    EXPECT_EQ(crossLink_->WriteArea(area), CCrossLink::kFileError);
  }
  EXPECT_EQ(messages_.Texts(),
            (Texts{"Error: Area 1 at C00000 is not on this board's flash (2 MiB). Nothing was written.",
                   "Error: Area 2 at C40000 is not on this board's flash (2 MiB). Nothing was written.",
                   "Error: Area 3 at C80000 is not on this board's flash (2 MiB). Nothing was written."}));
  for (const std::string &call : sim_.value().Calls())
    EXPECT_EQ(call.find("Update"), std::string::npos) << call;

  // On a DRU-05CL the same file is written.
  Open("DRU-05CL");
  files_.paths = {Bitstream(100000)};
  EXPECT_EQ(crossLink_->WriteArea(0), CCrossLink::kWritten);
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(crossLink_->Status()[0].rfind("Valid: 97 kB, ", 0), 0u) << crossLink_->Status()[0];
}

class InfoTest : public ToolTest {};

TEST_F(InfoTest, GeneralModels) {
  Start("DRU-03U-MIPI");
  modsim::ModuleBoardSet &board = **sim_;
  const modsim::BoardRef ref{0, 0};
  board.SetFpgaRegister(ref, 0, 0xB0000000, 0x12);
  board.SetFpgaRegister(ref, 0, 0x10000050, 1234);
  // 0x1A0 has bits 5, 7 and 8 set. Lane n is reported from bit 4 + n, so lane 0 stays at 0.
  board.SetFpgaRegister(ref, 0, 0x10000064, 0x1A0);  // lanes 1 and 3 changed; bits 5 and 7
  board.SetFpgaRegister(ref, 0, 0x10000070, 0x00AB1234);
  // The header joins the low halves of the two registers, this one on top: 0x5678 and 0x1234 give
  // 0x56781234. The upper parts AB and CD must not show up.
  board.SetFpgaRegister(ref, 0, 0x10000074, 0x00CD5678);
  board.SetFpgaRegister(ref, 0, 0x1000005C, 0x2A);
  board.SetFpgaRegister(ref, 0, 0x18000000, 3);
  CDruInfo info(*usb_);
  const std::string text = info.Tick();
  EXPECT_EQ(text.rfind("Custom Code = SUA0\r\n", 0), 0u) << text;
  // Each line is searched for with its line end, so "= 3" cannot match a longer number. Their
  // order is not checked.
  for (const char *line : {"Lane0: HS/LP Change Detected(0)\r\n", "Lane1: HS/LP Change Detected(1)\r\n",
                           "Lane3: HS/LP Change Detected(1)\r\n", "Short Packet Header = 0x56781234\r\n",
                           "CSI2_DATA_TYPE = 0x2A\r\n", "CTRL_STTS = 3\r\n", "VPB_SYS = 0x0012\r\n",
                           "TCB_DCK_CNT = 1234\r\n", "TCB_HSPR = 0\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // The packet headers were latched and released again: the last byte written back is 0.
  EXPECT_EQ(board.FpgaRegister(ref, 0, 0x10000078) & 0xFF, 0u);
  EXPECT_EQ(text.find("DRU-03W_DEBUG"), std::string::npos);
}

TEST_F(InfoTest, HdmiModelsAndOthersByName) {
  Start("KEX-03 (HDMI-UVC)");
  CDruInfo info(*usb_);
  std::string text = info.Tick();
  EXPECT_EQ(text,
            "Custom Code = XHA0\r\nHDMI Width = 1920\r\nHDMI Height = 1080\r\nInput Format = YUV_709\r\n"
            "Input Mode = HDMI(YUV)\r\nMAN_CP_CSC_EN = 0\r\nCSC Conversion = BT.709->RGB\r\nColor Depth = 8 "
            "Bit\r\n");
  EXPECT_EQ(sim_.value()->FpgaRegister({0, 0}, 0, 0x28000000), 0x100u);
  // This one register value brings both warnings and moves the colour depth from 8 to 11 bits, on
  // the same info object.
  sim_.value()->SetI2cRegister({0, 0}, 0x34, 0x0B, 0x60);
  text = info.Tick();
  EXPECT_NE(text.find("[Warning] Interlaced Input!\r\n[Warning] Deep Color Mode Input! \r\n"),
            std::string::npos);
  EXPECT_NE(text.find("Color Depth = 11 Bit\r\n"), std::string::npos);

  // Tick looks at the model name on each call, so changing the global is enough to switch paths
  // without a new board.
  g_ModelName = "DRU-03W-MIPI";  // the general path, without the DEBUG line or the MIPI block
  text = info.Tick();
  EXPECT_EQ(text.find("HDMI"), std::string::npos);
  EXPECT_EQ(text.find("Lane0"), std::string::npos);
  EXPECT_EQ(text.find("DRU-03W_DEBUG"), std::string::npos);
  g_ModelName = "DRU-03W";
  EXPECT_NE(info.Tick().find("DRU-03W_DEBUG = 0x0000\r\n"), std::string::npos);
}

TEST_F(InfoTest, FailedReadsShowTheLastValue) {
  Start("DRU-03U");
  // A printable letter makes the stale value visible in both forms: as the four characters ZZZZ
  // and as 0x005A.
  sim_.value()->SetFpgaRegister({0, 0}, 0, 0xB0000000, 'Z');
  CDruInfo info(*usb_);
  sim_.value()->SetFault(Fault::FpgaRead, {-1, -1, 1, 0});  // VPB_SYS is read, nothing after it
  const std::string text = info.Tick();
  EXPECT_EQ(text.rfind("Custom Code = ZZZZ\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("VPB_PF = 0x005A\r\n"), std::string::npos) << text;
}

TEST(InfoPlugin, OnlyAShowDialogFromTheProgramsFolder) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's folders.
  const fs::path dir = fs::temp_directory_path() / ("dru-plugin-" + std::to_string(::getpid()));
  fs::create_directories(dir / "none");
  fs::create_directories(dir / "without");
  fs::create_directories(dir / "with");
  fs::copy_file(DRU_TEST_PLUGIN_WITHOUT, dir / "without" / kInfoPluginName);
  fs::copy_file(DRU_TEST_PLUGIN_WITH, dir / "with" / kInfoPluginName);
  // A file under another name must not count as the library, so this folder still gives NoLibrary.
  std::ofstream(dir / "none" / "Plugin.dll") << "not a library";

  long handle = 0x1234;
  EXPECT_EQ(ShowPluginDialog((dir / "none").string(), &handle), PluginOutcome::NoLibrary);
  EXPECT_EQ(ShowPluginDialog((dir / "without").string(), &handle), PluginOutcome::NoFunction);
  const fs::path out = dir / "shown.txt";
  ::setenv("DRU_TEST_PLUGIN_OUT", out.c_str(), 1);
  EXPECT_EQ(ShowPluginDialog((dir / "with").string(), &handle), PluginOutcome::Shown);
  std::ifstream shown(out);
  // Stays 0 if the library wrote nothing, so the comparison fails in that case too.
  long seen = 0;
  shown >> std::hex >> seen;
  EXPECT_EQ(seen, 0x1234);  // the library got a pointer to the handle
  ::unsetenv("DRU_TEST_PLUGIN_OUT");

  // Now the right name exists but cannot be loaded, which is told apart from a missing file.
  std::ofstream(dir / "none" / kInfoPluginName) << "not a library";
  EXPECT_EQ(ShowPluginDialog((dir / "none").string(), &handle), PluginOutcome::LoadFailed);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dru
