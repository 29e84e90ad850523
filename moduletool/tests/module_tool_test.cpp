// Tests of DRUUpdater's main dialog logic on simulated module boards: start-up, the register panel,
// the board buttons and the setting-file sender.
#include "dru/module_tool.h"

#include <gtest/gtest.h>

#include "ZOR05API.h"
#include "platform/ini.h"
#include "tool_fixture.h"

namespace dru {
namespace {

using dru_test::ToolTest;
using modsim::Fault;
using Texts = std::vector<std::string>;

// Looks the text up in the English table whatever language is current, so comparing it with a
// shown message holds only while the program itself runs in English.
std::string Msg(unsigned id) { return String(id, Language::English); }

// Debug mode needs exactly one argument, equal to -debug apart from case; a second argument turns
// it off again. The KEX title needs the program name to begin with "kexupd" in any case: "KEXUpd"
// is just long enough, "KEXUp" is one letter short.
TEST(CommandLine, DebugModeAndTitlePrefix) {
  EXPECT_TRUE(IsDebugCommandLine({"-debug"}));
  EXPECT_TRUE(IsDebugCommandLine({"-DEBUG"}));
  EXPECT_FALSE(IsDebugCommandLine({}));
  EXPECT_FALSE(IsDebugCommandLine({"-debug", "x"}));
  EXPECT_FALSE(IsDebugCommandLine({"-debugx"}));
  EXPECT_FALSE(IsDebugCommandLine({"debug"}));

  EXPECT_EQ(TitlePrefixFor("DRUUpdater"), "DRUUpdater");
  EXPECT_EQ(TitlePrefixFor("kexupdater2"), "KEXUpdater");
  EXPECT_EQ(TitlePrefixFor("KEXUpd"), "KEXUpdater");
  EXPECT_EQ(TitlePrefixFor("KEXUp"), "DRUUpdater");
  EXPECT_EQ(TitlePrefixFor("KEX-Updater"), "DRUUpdater");
}

// An entry that begins with "1:" puts its board in family 1, the others go to family 0. The choice
// counts through the joined list, while the opened board is named by family and by index within
// it, so choice 3 is family 1, index 0. The label shows ids 5 and 2 but leaves out 120.
TEST_F(ToolTest, DiscoveryListsBothFamiliesAndTheChoiceOpensThatBoard) {
  const auto state = Start("DRU-03U;DRU-03,id=5;KEX-03,id=120;1:DRU-06;1:TAQ-03,id=2", 3);
  EXPECT_EQ(chooser_.labels,
            (Texts{"0: DRU-03U", "1: DRU-03 [ID=5]", "2: KEX-03", "3: DRU-06", "4: TAQ-03 [ID=2]"}));
  EXPECT_TRUE(state.hasBoard);
  EXPECT_EQ(usb_->BoardFamily(), 1);
  EXPECT_EQ(usb_->BoardIndex(), 0);
  EXPECT_EQ(g_ModelName, "DRU-06");
  EXPECT_EQ(g_BoardKind, 21);
  EXPECT_EQ(waits_.waits, std::vector<long>{100});
}

// An empty choice stands for a cancelled chooser. Start still opens a board, the one at position 0
// of the list.
TEST_F(ToolTest, CancellingTheChooserTakesTheFirstBoard) {
  Start("DRU-03U;1:KEX-03", std::nullopt);
  EXPECT_EQ(chooser_.labels.size(), 2u);
  EXPECT_EQ(usb_->BoardFamily(), 0);
  EXPECT_EQ(g_ModelName, "DRU-03U");
}

TEST_F(ToolTest, TheTitleShowsTheChosenBoardsUsbVersion) {
  // Both boards match the same probe variant; the KEX-03 is listed last.
  EXPECT_EQ(Start("DRU-03U,id=3;1:KEX-03", 0).title, "DRUUpdater [DRU-03U[3]](USB2.1)");
  // The tool, the USB object and the simulation are dropped before the next Start, so the second
  // title can't come from anything remembered about the first board.
  tool_.reset();
  usb_.reset();
  sim_.reset();
  EXPECT_EQ(Start("DRU-03U,id=3;1:KEX-03", 1).title, "DRUUpdater [KEX-03](USB3.0)");
  tool_.reset();
  usb_.reset();
  sim_.reset();
  // The order is turned round here: the DRU board is now second and still gets USB2.1, so the
  // version follows the chosen board and not its place in the list.
  EXPECT_EQ(Start("KEX-03;DRU-03U", 1).title, "DRUUpdater [DRU-03U](USB2.1)");
}

// The version fault is set for family 0, index 1 only. That board keeps its place in the list
// under a substitute label, and the search goes on to family 1 behind it.
TEST_F(ToolTest, OneBoardNeedsNoChooserAndABoardThatDoesNotAnswerIsUnknown) {
  Boards("DRU-03U;DRU-03;1:KEX-03");
  sim_.value()->SetFault(Fault::Version, {0, 1});
  const auto entries = tool_->DiscoverBoards();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].label, "1: Unknown board");
  EXPECT_EQ(entries[2].family, 1);

  // The labels are cleared first, so a list that is still empty after Start proves that the
  // chooser was not asked.
  chooser_.labels.clear();
  Start("DRU-03U");
  EXPECT_TRUE(chooser_.labels.empty());
}

TEST_F(ToolTest, DiscoveryStopsAtEightBoards) {
  Boards("A;B;C;D;E;F;1:G;1:H;1:I");
  const auto entries = tool_->DiscoverBoards();
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[7].label, "7: H");
}

// Each case runs from board list to finished title on fresh objects, since the model name and
// board kind are globals that Start has to set anew for each board.
TEST_F(ToolTest, TitleByBoardKind) {
  struct Case {
    const char *list;
    int kind;
    const char *model;
    const char *title;
    bool updateEnabled;
    bool crossLink;
  };
  // The title adds the id as a bare number, "[3]" for id 3, and drops it for id 16. The last two
  // columns are states outside debug mode: updating is enabled for some kinds only, and the cross
  // link is shown for the DRU-05CL alone.
  const Case cases[] = {
      {"DRU-03U", 9, "DRU-03U", "DRUUpdater [DRU-03U](USB2.1)", true, false},
      {"KEX-03,id=3", 10, "KEX-03", "DRUUpdater [KEX-03[3]](USB3.0)", false, false},
      {"KEX-03,id=16", 10, "KEX-03", "DRUUpdater [KEX-03](USB3.0)", false, false},
      {"DRU-06", 21, "DRU-06", "DRUUpdater [DRU-06](USB3.0)", false, false},
      {"DRU-05CL", 24, "DRU-05CL", "DRUUpdater [DRU-05CL](USB3.0)", true, true},
      {"DRU-08W", 38, "DRU-08W", "DRUUpdater [DRU-08W](USB3.2)", false, false},
      {"TAQ-03", 26, "TAQ-03", "DRUUpdater [TAQ-03](USB3.0)", true, false},
      {"DRU-03W", 1, "DRU-03W", "DRUUpdater [DRU-03W](USB2.0)", true, false},
      {"Custom", 20, "Custom", "DRUUpdater [Custom](USB3.0)", false, false},
      // Version bytes that do not call for the code registers: the code stays unread, kind 20.
      {"DRU-03U,v4=C80100,usb=2FA3:0340", 20, "DRU-03U", "DRUUpdater [DRU-03U](USB2.1)", false, false},
      {"Plain,code=EU,usb=2FA3:0200,bcd=0110", 41, "Plain", "DRUUpdater [Plain](USB1.1)", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.list);
    tool_.reset();
    usb_.reset();
    sim_.reset();
    // Messages pile up across cases, so they are cleared here to let the last check of the loop
    // speak for this case only.
    messages_.shown.clear();
    const auto state = Start(c.list);
    EXPECT_EQ(g_BoardKind, c.kind);
    EXPECT_EQ(g_ModelName, c.model);
    EXPECT_EQ(state.title, c.title);
    EXPECT_TRUE(state.hasBoard);
    EXPECT_FALSE(state.debugControls);
    EXPECT_EQ(state.updateEnabled, c.updateEnabled);
    EXPECT_EQ(state.crossLinkShown, c.crossLink);
    EXPECT_TRUE(messages_.shown.empty());
  }
}

// A USB id that isn't recognised gives "USB?.?" in the title and one warning, but the board is
// still opened. The DRU-06 has updating and the cross link switched off in normal mode, so finding
// both on here shows the effect of debug mode.
TEST_F(ToolTest, UnknownUsbVersionWarnsAndDebugModeEnablesEverything) {
  const auto state = Start("DRU-06,usb=1234:5678", 0, /*debug=*/true);
  EXPECT_EQ(state.title, "DRUUpdater [DRU-06](USB?.?)");
  EXPECT_EQ(messages_.Texts(), Texts{"Warning: Software can't get USB Version."});
  EXPECT_TRUE(state.debugControls);
  EXPECT_TRUE(state.updateEnabled);
  EXPECT_TRUE(state.crossLinkShown);
}

// The chooser is set to answer 0 although the list is empty, so a start that used the answer
// without checking for boards would fail here. Having no board is shown in the title alone,
// without a message box.
TEST_F(ToolTest, NoBoard) {
  Boards("");
  chooser_.choice = 0;
  auto probe = dru_test::SimulatedProbe();
  const auto state = tool_->Start(chooser_, probe);
  EXPECT_FALSE(state.hasBoard);
  EXPECT_EQ(state.title, "DRUUpdater +[No Device]");
  EXPECT_EQ(g_ModelName, "(Unknown Device)");
  EXPECT_TRUE(messages_.shown.empty());
}

// The program name "kexupdate" changes only the title prefix to KEXUpdater. The settings file and
// its section keep the name as given, so the two must not be derived from each other.
TEST_F(ToolTest, KexPrefixKeepsTheProgramsOwnIniFile) {
  Boards("KEX-03", false, "kexupdate");
  auto probe = dru_test::SimulatedProbe();
  EXPECT_EQ(tool_->Start(chooser_, probe).title, "KEXUpdater [KEX-03](USB3.0)");
  EXPECT_EQ(tool_->Ini().IniPath(), (dir_ / "kexupdate.ini").string());
  EXPECT_EQ(tool_->Ini().Section(), "kexupdate");
}

TEST_F(ToolTest, FieldsKeptInTheIniFile) {
  Boards("DRU-03U");
  PanelFields defaults = tool_->LoadFields();
  EXPECT_EQ(defaults.slaveAddress, "");
  EXPECT_FALSE(defaults.wordAddress);
  EXPECT_TRUE(defaults.restartCondition);

  // Both check boxes are set against their defaults, so a load that merely returned defaults would
  // fail.
  PanelFields fields{"3C", "10", "12,34", "2", true, false};
  tool_->SaveFields(fields);
  const PanelFields back = tool_->LoadFields();
  EXPECT_EQ(back.slaveAddress, "3C");
  EXPECT_EQ(back.subAddress, "10");
  EXPECT_EQ(back.writeValue, "12,34");
  EXPECT_EQ(back.readCounts, "2");
  EXPECT_TRUE(back.wordAddress);
  EXPECT_FALSE(back.restartCondition);
  // Reading the file directly pins the key names and the "0" and "1" form, which a save and load
  // through the same code could not show. The "?" would appear if a key were missing.
  char text[16] = {};
  plat::GetPrivateProfileString("DRUUpdater", "Restart", "?", text, sizeof text, IniPath().c_str());
  EXPECT_STREQ(text, "0");
  plat::GetPrivateProfileString("DRUUpdater", "WordAddress", "?", text, sizeof text, IniPath().c_str());
  EXPECT_STREQ(text, "1");
}

// A check box value is not simply "non-zero is on": 2 or -1 gives off for WordAddress and on for
// Restart, each box's own default. The largest and smallest 32-bit numbers follow the same rule.
TEST_F(ToolTest, CheckBoxValuesOtherThanZeroAndOneReadAsTheirDefaults) {
  Boards("DRU-03U");
  for (const char *value : {"-1", "2", "2147483647", "-2147483648"}) {
    plat::WritePrivateProfileString("DRUUpdater", "WordAddress", value, IniPath().c_str());
    plat::WritePrivateProfileString("DRUUpdater", "Restart", value, IniPath().c_str());
    const PanelFields fields = tool_->LoadFields();
    EXPECT_FALSE(fields.wordAddress) << value;
    EXPECT_TRUE(fields.restartCondition) << value;
  }
  // A plain 0 still switches Restart off, so the results above come from the default and not from
  // a box that is stuck on.
  plat::WritePrivateProfileString("DRUUpdater", "Restart", "0", IniPath().c_str());
  EXPECT_FALSE(tool_->LoadFields().restartCondition);
}

// Each case expects exactly one message, so checking has to stop at the first bad field. The same
// fields can give different messages by direction: sub address "1Z" counts as empty for a write
// and as invalid for a read.
TEST_F(ToolTest, PanelValidationMessages) {
  Start("DRU-03U");
  messages_.shown.clear();
  struct Case {
    PanelFields fields;
    bool write;
    unsigned message;
  };
  // Columns are slave, sub address, write value and read counts. Limits are tried just beyond the
  // edge: slave 80 is one above 7F, and 100000000 needs 33 bits. A count of -4 is a readable
  // number and so gets the "not positive" message, while "2x" is no number at all. The last two
  // cases pass all checks and fail on the board.
  const Case cases[] = {
      {{"", "10", "1", "1"}, true, kMsgEmptySlave},
      {{"  ", "10", "1", "1"}, false, kMsgEmptySlave},
      {{"3G", "10", "1", "1"}, true, kMsgInvalidSlave},
      {{"0x3C", "10", "1", "1"}, false, kMsgInvalidSlave},
      {{"80", "10", "1", "1"}, true, kMsgInvalidSlave},  // beyond 7-bit addresses
      {{"3C", "1Z", "1", "1"}, true, kMsgEmptySubAddress},
      {{"3C", "1Z", "1", "1"}, false, kMsgInvalidSubAddress},
      {{"8", "100000000", "1", "1"}, true, kMsgEmptySubAddress},  // beyond 32 bits
      {{"3C", "10", "", "1"}, true, kMsgEmptyWriteValue},
      {{"3C", "10", "12;34", "1"}, true, kMsgInvalidWriteValue},
      {{"3C", "10", "12 34", "1"}, true, kMsgInvalidWriteValue},
      {{"3C", "", ",,", "1"}, true, kMsgInvalidWriteValue},          // no sub address in the value either
      {{"8", "10", "123456789", "1"}, true, kMsgInvalidWriteValue},  // more than a register holds
      {{"3C", "10", "1", ""}, false, kMsgInvalidReadCounts},
      {{"3C", "10", "1", "ab"}, false, kMsgInvalidReadCounts},
      {{"3C", "10", "1", "2x"}, false, kMsgInvalidReadCounts},
      {{"3C", "10", "1", "65537"}, false, kMsgInvalidReadCounts},
      {{"3C", "10", "1", "0"}, false, kMsgReadCountsNotPositive},
      {{"3C", "10", "1", "-4"}, false, kMsgReadCountsNotPositive},
      {{"3D", "10", "1", "1"}, true, kMsgWriteFailed},  // nobody answers at 0x3D
      {{"3D", "10", "1", "1"}, false, kMsgReadFailed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fields.slaveAddress + "|" + c.fields.subAddress + "|" + c.fields.writeValue + "|" +
                 c.fields.readCounts + (c.write ? " write" : " read"));
    if (c.write)
      tool_->Write(c.fields);
    else
      EXPECT_FALSE(tool_->Read(c.fields));
    // Texts() also empties the list of shown messages, which is why the cases need no clearing
    // between them.
    EXPECT_EQ(messages_.Texts(), Texts{Msg(c.message)});
  }
  // Message boxes of the panel carry the program's name and the exclamation icon.
  tool_->Write({"", "", "", ""});
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].caption, "DRUUpdater");
  EXPECT_EQ(EffectiveIcon(messages_.shown[0]), Icon::Exclamation);
}

TEST_F(ToolTest, WritesReachTheBoardAndReadBack) {
  Start("DRU-03U");
  modsim::ModuleBoardSet &board = **sim_;
  const modsim::BoardRef ref{0, 0};

  // One write fills registers upwards from the sub address: A1 goes to 0x10, B2 to 0x11 and C3 to
  // 0x12. The reads below start at 0x10 and 0x11, with and without the restart condition, and must
  // agree.
  tool_->Write({"3C", "10", "A1,B2,C3", ""});
  EXPECT_EQ(board.I2cRegister(ref, 0x3C, 0x10), 0xA1);
  EXPECT_EQ(board.I2cRegister(ref, 0x3C, 0x12), 0xC3);
  EXPECT_EQ(tool_->Read({"3C", "10", "", "3", false, true}), "A1,B2,C3");
  EXPECT_EQ(tool_->Read({"3C", "11", "", "2", false, false}), "B2,C3");

  // Without a sub address the first byte is the sub address.
  tool_->Write({"3C", "", "12,34,56", ""});
  EXPECT_EQ(board.I2cRegister(ref, 0x3C, 0x12), 0x34);
  EXPECT_EQ(board.I2cRegister(ref, 0x3C, 0x13), 0x56);
  // "none" sets the register pointer alone; a read without a sub address continues there.
  tool_->Write({"3C", "12", "NoNe", ""});
  EXPECT_EQ(tool_->Read({"3C", "", "", "2"}), "34,56");
  // A token of three digits writes its low byte.
  tool_->Write({"3C", "20", "123", ""});
  EXPECT_EQ(board.I2cRegister(ref, 0x3C, 0x20), 0x23);

  // FPGA space A: one number sent as 4 bytes, most significant first, or the first 4 of a list.
  tool_->Write({"8", "10000000", "1", ""});
  EXPECT_EQ(board.FpgaRegister(ref, 0, 0x10000000), 1u);
  // The fifth byte, FF, is ignored; the first four make up the value 1.
  tool_->Write({"8", "10000004", "00,00,00,01,FF", ""});
  EXPECT_EQ(board.FpgaRegister(ref, 0, 0x10000004), 1u);
  // The journal is emptied first, so finding it empty after the short list proves that the board
  // was not written at all.
  sim_.value()->ClearJournal();
  tool_->Write({"8", "10000008", "00,01", ""});  // fewer than 4 bytes: nothing, no message
  EXPECT_TRUE(sim_.value()->Journal().empty());
  // Slave 0 selects space B, index 1 in the simulation, where slave 8 selected space A, index 0.
  // The reads below return the bytes in the order they were written, most significant first.
  tool_->Write({"0", "20", "CAFEBABE", ""});  // space B
  EXPECT_EQ(board.FpgaRegister(ref, 1, 0x20), 0xCAFEBABEu);
  EXPECT_EQ(tool_->Read({"0", "20", "", "4"}), "CA,FE,BA,BE");
  EXPECT_EQ(tool_->Read({"8", "10000000", "", "4"}), "00,00,00,01");
  EXPECT_TRUE(messages_.Texts().empty());
  // Closing fails with "not open" because every write and read above has already closed the board
  // it opened.
  EXPECT_EQ(ZOR05API_Close(kProgramKind), ZOR05API_RET_ERROR_NOT_OPEN);  // nothing left open
}

// With 'K', 'M' and 0x40 in these three registers, an I2C read takes the byte at the sub address
// as a length and returns that many of the bytes behind it. The read count in the panel no longer
// decides: count 1 gives two bytes, as register 0x30 holds 2.
TEST_F(ToolTest, LengthPrefixedReadsOfTheKmBoard) {
  Start("DRU-03U");
  modsim::ModuleBoardSet &board = **sim_;
  const modsim::BoardRef ref{0, 0};
  board.SetFpgaRegister(ref, 0, 0x080000D8, 'K');
  board.SetFpgaRegister(ref, 0, 0x080000DC, 'M');
  board.SetFpgaRegister(ref, 0, 0x08000000, 0x40);
  board.SetI2cRegister(ref, 0x3C, 0x30, 2);
  board.SetI2cRegister(ref, 0x3C, 0x31, 0xAB);
  board.SetI2cRegister(ref, 0x3C, 0x32, 0xCD);
  EXPECT_EQ(tool_->Read({"3C", "30", "", "1"}), "AB,CD");
  board.SetI2cRegister(ref, 0x3C, 0x30, 0);
  EXPECT_EQ(tool_->Read({"3C", "30", "", "1"}), "(No Data)");
  // A count byte beyond what follows shows the 254 bytes there are.
  board.SetI2cRegister(ref, 0x3C, 0x30, 0xFF);
  // Each byte takes two digits, with a comma between neighbours, so 254 bytes make 254 * 3 - 1 =
  // 761 characters.
  EXPECT_EQ(tool_->Read({"3C", "30", "", "1"})->size(), 254u * 3 - 1);
  // Slave 8 and boards without the mode read as usual.
  EXPECT_EQ(tool_->Read({"8", "08000000", "", "4"}), "00,00,00,40");
  // Clearing this one register ends the mode although 'K' and 'M' stay. The panel's count of 2 is
  // obeyed again, and the former length byte FF comes back as plain data.
  board.SetFpgaRegister(ref, 0, 0x08000000, 0);
  EXPECT_EQ(tool_->Read({"3C", "30", "", "2"}), "FF,AB");
}

// The buttons act on the board chosen at the start, and most checks look at the register value
// left behind. Their order matters, since several buttons change the same register at 0x10000000.
TEST_F(ToolTest, BoardButtons) {
  Start("DRU-03U;1:DRU-06", 0);
  modsim::ModuleBoardSet &board = **sim_;
  const modsim::BoardRef ref{0, 0};
  tool_->CameraReset(true);
  // Reset on and reset off differ in the lowest bit only, 0x101 against 0x100; switching the power
  // off then leaves 0.
  EXPECT_EQ(board.FpgaRegister(ref, 0, 0x10000000), 0x101u);
  tool_->CameraReset(false);
  EXPECT_EQ(board.FpgaRegister(ref, 0, 0x10000000), 0x100u);
  tool_->CameraPower(false);
  EXPECT_EQ(board.FpgaRegister(ref, 0, 0x10000000), 0u);
  tool_->DebugRegister(true);
  // The debug button sets two registers, its own at 0x1000006C and the one shared with reset and
  // power.
  EXPECT_EQ(board.FpgaRegister(ref, 0, 0x1000006C), 1u);
  EXPECT_EQ(board.FpgaRegister(ref, 0, 0x10000000), 0x1104u);
  tool_->AdvPulse();
  EXPECT_EQ(board.FpgaRegister(ref, 0, 0x28000000), 0x00010100u);
  EXPECT_EQ(waits_.waits.back(), 100);
  tool_->RestartBoard();
  EXPECT_EQ(board.FpgaRegister(ref, 0, 0x0800008C), 8u);
  EXPECT_EQ(board.FpgaRegister(ref, 0, 0x08000084), 0x80u);

  // The test erase asks first, then erases the setting block of board 0 of family 0.
  std::vector<std::uint8_t> block(512, 0x12);
  board.WriteFlash(ref, 0x1F0000, 512, block.data());
  tool_->EraseSettingRegion();
  EXPECT_EQ(messages_.Texts(), Texts{"Erase setting region."});
  board.ReadFlash(ref, 0x1F0000, 512, block.data());
  EXPECT_EQ(block[0], 0xFF);
  EXPECT_EQ(block[255], 0xFF);
  EXPECT_EQ(block[256], 0x12);
  // When the board can't be opened the question still comes first, and the error code follows as
  // plain hex text.
  sim_.value()->SetFault(Fault::Open);
  tool_->EraseSettingRegion();
  EXPECT_EQ(messages_.Texts(), (Texts{"Erase setting region.", "f0000001"}));
}

// The same two values, 8 and 0x80, go to 0x080000F8 and 0x080000FC here, not to 0x0800008C and
// 0x08000084 as on the DRU-03U, so the restart depends on the board kind.
TEST_F(ToolTest, RestartOfTheLargerBoards) {
  Start("DRU-06");
  tool_->RestartBoard();
  EXPECT_EQ(sim_.value()->FpgaRegister({0, 0}, 0, 0x080000F8), 8u);
  EXPECT_EQ(sim_.value()->FpgaRegister({0, 0}, 0, 0x080000FC), 0x80u);
}

TEST_F(ToolTest, SettingFileReachesTheCamera) {
  // The panel's slave 3C holds until the first SLAVE line, so "10 AB CD" fills its registers 0x10
  // and 0x11. UNIT changes how later numbers are read: under UNIT 10 the line "16 255" means
  // decimal 16 and 255, and UNIT 16 must come before the FPGA line to make its address hex again.
  // SLAVE 22 stands before UNIT 10 and is therefore 0x22.
  Start("DRU-03U;1:KEX-03", 1);
  files_.paths = {WriteFile("camera.txt",
                            "# camera start-up\r\n"
                            "/ another comment\r\n"
                            "10 AB CD\r\n"
                            "wt 5\r\n"
                            "SLAVE 22\r\n"
                            "UNIT 10\r\n"
                            "16 255\r\n"
                            "SLAVE 8\r\n"
                            "UNIT 16\r\n"
                            "10000000 00 00 01 01\r\n")};
  // The name stored earlier is offered by the file dialog; after the send the setting holds the
  // full path of the file that was picked.
  plat::WritePrivateProfileString("DRUUpdater", "SettingFileName", "last.txt", IniPath().c_str());
  const auto result = Send({"3C", "", "", ""});
  EXPECT_EQ(result.outcome, startup::SendOutcome::Completed);
  // Only the three register lines count as writes, and a line with several bytes counts once.
  EXPECT_EQ(result.run.writes, 3);
  EXPECT_TRUE(messages_.shown.empty());
  ASSERT_EQ(files_.asked.size(), 1u);
  EXPECT_EQ(files_.asked[0].title, "Open File");
  EXPECT_EQ(files_.asked[0].initialPath, "last.txt");
  EXPECT_EQ(tool_->Ini().GetString("SettingFileName", ""), (dir_ / "camera.txt").string());

  // The chosen board is the one of family 1, so all results are looked up under {1, 0}.
  modsim::ModuleBoardSet &board = **sim_;
  EXPECT_EQ(board.I2cRegister({1, 0}, 0x3C, 0x10), 0xAB);
  EXPECT_EQ(board.I2cRegister({1, 0}, 0x3C, 0x11), 0xCD);
  EXPECT_EQ(board.I2cRegister({1, 0}, 0x22, 16), 255);
  EXPECT_EQ(board.FpgaRegister({1, 0}, 0, 0x10000000), 0x00000101u);
  EXPECT_EQ(ZOR05API_Close(kProgramKind), ZOR05API_RET_ERROR_NOT_OPEN);
}

TEST_F(ToolTest, SendEndings) {
  Start("DRU-03U");
  const std::string path = WriteFile("camera.txt", "10 01\r\n11 02\r\n12 03\r\n");

  // A board fault in the middle stops the send at that line with its text, why it stopped, and 10010.
  sim_.value()->SetFault(Fault::I2c, {-1, -1, 1, 0});
  files_.paths = {path};
  auto result = Send({"3C", "", "", ""});
  EXPECT_EQ(result.outcome, startup::SendOutcome::LineFailed);
  EXPECT_EQ(sim_.value()->I2cRegister({0, 0}, 0x3C, 0x10), 1);
  EXPECT_EQ(sim_.value()->I2cRegister({0, 0}, 0x3C, 0x12), 0);
  // Two boxes appear in a fixed order: first the one naming the line, with the caption "Error" and
  // no owner window, then the general failure text.
  ASSERT_EQ(messages_.shown.size(), 2u);
  EXPECT_EQ(messages_.shown[0].text, "Line 2: 11 02\nThe register write failed.");
  EXPECT_EQ(messages_.shown[0].caption, "Error");
  EXPECT_FALSE(messages_.shown[0].owned);
  EXPECT_EQ(messages_.shown[1].text, Msg(kMsgSendFailed));
  messages_.shown.clear();
  sim_.value()->ClearFaults();

  struct Case {
    const char *slave;
    std::string file;
    Texts messages;
  };
  // A bad slave address is reported even though the file is good. A missing file and an empty one
  // give different messages, one for opening and one for reading.
  const Case cases[] = {
      {"", path, {Msg(kMsgEmptySlave)}},
      {"zz", path, {Msg(kMsgInvalidSlave)}},
      {"3C", (dir_ / "missing.txt").string(), {Msg(kMsgFileOpenFailed)}},
      {"3C", WriteFile("empty.txt", ""), {Msg(kMsgFileReadFailed)}},
  };
  for (const Case &c : cases) {
    files_.paths = {c.file};
    Send({c.slave, "", "", ""});
    EXPECT_EQ(messages_.Texts(), c.messages) << c.slave << " " << c.file;
  }

  // The board gone: 12004 once.
  sim_.value()->SetFault(Fault::Open);
  files_.paths = {path};
  Send({"3C", "", "", ""});
  EXPECT_EQ(messages_.Texts(), Texts{Msg(kMsgBoardNotFound)});
  sim_.value()->ClearFaults();
  // A close that fails at the end is reported.
  sim_.value()->SetFault(Fault::Close);
  files_.paths = {path};
  EXPECT_EQ(Send({"3C", "", "", ""}).outcome, startup::SendOutcome::Completed);
  EXPECT_EQ(messages_.Texts(), Texts{Msg(kMsgBoardNotFound)});

  // A cancelled file dialog starts nothing.
  files_.paths.clear();
  EXPECT_FALSE(tool_->PrepareSend({"3C", "", "", ""}));
}

// The first byte pair of the block is an item number and its value, so 16 followed by 1 reads back
// as item 16 holding 1. The rest stays 0xFF, the value an erase leaves. A failed read and a failed
// write each return false and show a message of their own.
TEST_F(ToolTest, SettingBlockCommands) {
  Start("DRU-03U");
  std::vector<std::uint8_t> block(512, 0xFF);
  block[0] = 16;
  block[1] = 1;
  sim_.value()->WriteFlash({0, 0}, 0x1F0000, 512, block.data());
  EXPECT_TRUE(tool_->ReadSettingFromBoard());
  EXPECT_EQ(tool_->Setting().Item(16), 1);
  sim_.value()->SetFault(Fault::SpiRead);
  EXPECT_FALSE(tool_->ReadSettingFromBoard());
  EXPECT_EQ(messages_.Texts(), Texts{Msg(kMsgReadSettingFailed)});
  sim_.value()->SetFault(Fault::FlashWrite);
  EXPECT_FALSE(tool_->WriteSettingToBoard());
  EXPECT_EQ(messages_.Texts(), Texts{Msg(kMsgWriteSettingFailed)});
}

}  // namespace
}  // namespace dru
