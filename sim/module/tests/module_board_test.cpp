// Tests of the simulated module boards: board lists, state file, flash, registers, I2C and faults.
#include "modsim/module_board.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "scratch_folder.h"

namespace modsim {
namespace {

// Checks the simulated boards from the text of a board list down to the state file that keeps
// them. The list tests go through a helper that reports a parse error and then hands back an empty
// list. The fixture parses three boards, writes them to a file with Create and attaches to it; its
// tests then work on flash, registers, I2C, faults and the journal through that one attached set.
// Create has to come before Attach, which refuses a missing or foreign file. The remaining tests
// build sets of their own for camera width, refused files and the environment variables.
std::vector<BoardSpec> Boards(std::string_view list) {
  std::string error;
  auto boards = ParseBoardList(list, &error);
  EXPECT_TRUE(boards) << error;
  return boards ? *boards : std::vector<BoardSpec>{};
}

// An entry without a prefix goes to family 0 and "1:" puts it in family 1. Spaces around an entry
// are dropped, so "KEX-03 " still finds its preset.
TEST(BoardList, PresetsFamiliesAndOptions) {
  const auto boards = Boards(
      "DRU-03U; KEX-03 "
      ";1:DRU-05CL,id=7,fx3=215,fpga=1.02;1:Custom,code=Ob,flash=2M,hdmi=1,cam=20,camwidth=2");
  ASSERT_EQ(boards.size(), 4u);
  EXPECT_EQ(boards[0].model, "DRU-03U");
  EXPECT_EQ(boards[0].family, 0);
  EXPECT_EQ(boards[0].flashSize, kSmallFlashSize);
  EXPECT_FALSE(boards[0].hdmi);
  EXPECT_EQ(boards[1].model, "KEX-03");
  EXPECT_EQ(boards[1].flashSize, kLargeFlashSize);
  EXPECT_TRUE(boards[1].hdmi);
  EXPECT_EQ(boards[2].family, 1);
  EXPECT_EQ(boards[2].id, 7);
  EXPECT_EQ(boards[2].code[0], 'U');
  EXPECT_EQ(boards[2].code[1], 'b');
  // The fx3 number comes first, then the fpga version with its last part first: fx3=215,fpga=1.02
  // is stored as 215, 0x02, 0x01.
  EXPECT_EQ(boards[2].version10, (std::array<std::uint8_t, 3>{215, 0x02, 0x01}));
  // Without a v4 option the second version is the same as the first.
  EXPECT_EQ(boards[2].version4, boards[2].version10);
  EXPECT_EQ(boards[3].code[0], 'O');
  EXPECT_EQ(boards[3].code[1], 'b');
  // A code shorter than four characters is filled up with zeros.
  EXPECT_EQ(boards[3].code[2], '\0');
  EXPECT_EQ(boards[3].flashSize, kSmallFlashSize);
  EXPECT_TRUE(boards[3].hdmi);
  // The cam option is read as hex, so cam=20 is slave address 0x20 and not 20.
  EXPECT_EQ(boards[3].cameraSlave, 0x20);
  EXPECT_EQ(boards[3].cameraAddressBytes, 2);
}

TEST(BoardList, AnotherCodeBringsItsFlashSize) {
  // A code option replaces the flash size of the preset: DRU-03U alone has the small flash, with
  // code KM it has the large one.
  EXPECT_EQ(Boards("DRU-03U,code=KM")[0].flashSize, kLargeFlashSize);
  EXPECT_EQ(Boards("KEX-03,code=RM")[0].flashSize, kSmallFlashSize);
  // A size given with flash= wins over the one that follows from the code; RM alone would give the
  // small flash, as the line above shows.
  EXPECT_EQ(Boards("KEX-03,code=RM,flash=16M")[0].flashSize, kLargeFlashSize);
  // v4 takes six digits, two for each byte, so 000100 becomes 0, 1, 0.
  EXPECT_EQ(Boards("DRU-03,v4=000100")[0].version4, (std::array<std::uint8_t, 3>{0, 1, 0}));
}

TEST(BoardList, UsbDescriptorByPresetAndOption) {
  // The usb and bcd options are hex numbers without a prefix. The plain Custom entry beside the
  // one with options shows that they replace the values of the preset.
  const auto boards = Boards("DRU-03U;DRU-06;Custom;Custom,usb=04B4:A112,bcd=0210");
  ASSERT_EQ(boards.size(), 4u);
  EXPECT_EQ(boards[0].usbVendor, 0x2FA3);
  EXPECT_EQ(boards[0].usbProduct, 0x0210);
  EXPECT_EQ(boards[0].bcdUsb, 0x0210);
  EXPECT_EQ(boards[1].usbProduct, 0x0350);
  EXPECT_EQ(boards[1].bcdUsb, 0x0300);
  EXPECT_EQ(boards[2].usbProduct, 0x0340);
  EXPECT_EQ(boards[3].usbVendor, 0x04B4);
  EXPECT_EQ(boards[3].usbProduct, 0xA112);
  EXPECT_EQ(boards[3].bcdUsb, 0x0210);
}

TEST(BoardList, RejectsBadEntries) {
  // Many entries sit just past a limit: fx3=256 does not fit a byte, bcd=10000 does not fit 16
  // bits, cam=80 is above the highest 7-bit slave address 0x7F, ABCDE is one character too long
  // for a code, and the last entry is a model name of 64 characters. Others lack a value or a
  // model name. Each must also leave a message.
  for (const char *list :
       {"DRU-03,usb=2FA3", "DRU-03,usb=12345:1", "DRU-03,bcd=10000", ",id=1", "DRU-03,id", "DRU-03,id=x",
        "DRU-03,code=", "DRU-03,code=ABCDE", "DRU-03,flash=3", "DRU-03,flash=0M", "DRU-03,hdmi=2",
        "DRU-03,v4=12", "DRU-03,fx3=256", "DRU-03,fpga=1", "DRU-03,cam=80", "DRU-03,colour=1",
        "0123456789012345678901234567890123456789012345678901234567890123"}) {
    std::string error;
    EXPECT_FALSE(ParseBoardList(list, &error)) << list;
    EXPECT_FALSE(error.empty()) << list;
  }
  // Nine boards in one family are more than it can hold. The null pointer shows that a caller may
  // do without the message.
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "1:DRU-03;";
  EXPECT_FALSE(ParseBoardList(nine, nullptr));
  // Blank entries are skipped, so a list of nothing else is valid and gives no boards instead of
  // an error.
  EXPECT_EQ(ParseBoardList(" ; ;", nullptr)->size(), 0u);
}

TEST(BoardList, FlashSizeByCode) {
  struct Case {
    char c0, c1;
    std::uint32_t size;
  };
  // Both letters can matter: R with O means large flash, but R with U or M means small. A code of
  // zeros falls back to the small size.
  for (const Case &c :
       {Case{'K', 'M', kLargeFlashSize}, Case{'U', 'x', kLargeFlashSize}, Case{'D', 'U', kLargeFlashSize},
        Case{'w', 'W', kLargeFlashSize}, Case{'R', 'O', kLargeFlashSize}, Case{'S', 'H', kLargeFlashSize},
        Case{'T', 'b', kLargeFlashSize}, Case{'R', 'U', kSmallFlashSize}, Case{'R', 'M', kSmallFlashSize},
        Case{'E', 'U', kSmallFlashSize}, Case{'X', 'H', kSmallFlashSize}, Case{'O', 'H', kSmallFlashSize},
        Case{0, 0, kSmallFlashSize}})
    EXPECT_EQ(FlashSizeForCode(c.c0, c.c1), c.size) << c.c0 << c.c1;
}

// Every test gets a new fixture object and with it a new state file, so flash contents, armed
// faults and journal entries do not pass from one test to the next.
class BoardSetTest : public ::testing::Test {
protected:
  void SetUp() override {
    path_ = dir_.File("boards.state");
    std::string error;
    // The text "list" is kept as the description of the set and need not match the boards;
    // Description() gives it back unchanged.
    ASSERT_TRUE(
        ModuleBoardSet::Create(path_, Boards("DRU-03U;KEX-03 (HDMI-UVC);1:KEX-03,id=4"), "list", &error))
        << error;
    ASSERT_TRUE(set_.Attach(path_, &error)) << error;
  }

  // Members are destroyed in reverse order, so the set goes before the scratch folder that holds
  // its file. Keep this one first.
  ScratchDir dir_;
  std::string path_;
  ModuleBoardSet set_;
  // A reference is family, then index in that family. The third board of the list is therefore {1,
  // 0}, as counting starts again at 0 for family 1.
  const BoardRef small_{0, 0};
  const BoardRef hdmi_{0, 1};
  const BoardRef large_{1, 0};
};

TEST_F(BoardSetTest, BoardsAreNumberedPerFamily) {
  EXPECT_EQ(set_.BoardCount(0), 2);
  EXPECT_EQ(set_.BoardCount(1), 1);
  EXPECT_EQ(set_.Identity(large_)->model, "KEX-03");
  EXPECT_EQ(set_.Identity(large_)->id, 4);
  EXPECT_EQ(set_.Identity(large_)->flashSize, kLargeFlashSize);
  EXPECT_EQ(set_.Identity(hdmi_)->model, "KEX-03 (HDMI-UVC)");
  EXPECT_EQ(set_.Identity(hdmi_)->usbProduct, 0x0310);
  EXPECT_EQ(set_.Identity(hdmi_)->bcdUsb, 0x0300);
  // Family 1 has one board, so index 1 names none and the identity comes back empty.
  EXPECT_FALSE(set_.Identity({1, 1}));
  EXPECT_EQ(set_.Description(), "list");
}

TEST_F(BoardSetTest, FlashIsErasedAndKeepsWhatIsWritten) {
  std::vector<std::uint8_t> bytes(4096);
  ASSERT_TRUE(set_.ReadFlash(large_, kLargeFlashSize - 4096, 4096, bytes.data()));
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; }));

  const std::uint8_t data[] = {0x00, 0x12, 0xFF, 0x80};
  ASSERT_TRUE(set_.WriteFlash(large_, 0xFF0000, 4, data));
  std::uint8_t back[6] = {};
  // The read starts one byte before the written range and ends one byte after it, so it also shows
  // that both neighbours are still erased.
  ASSERT_TRUE(set_.ReadFlash(large_, 0xFEFFFF, 6, back));
  EXPECT_EQ(std::vector<std::uint8_t>(back, back + 6),
            (std::vector<std::uint8_t>{0xFF, 0x00, 0x12, 0xFF, 0x80, 0xFF}));
  // Each board has flash of its own.
  ASSERT_TRUE(set_.ReadFlash(small_, 0x1F0000, 4, back));
  // back[1] held 0x00 from the read before, so 0xFF here must have come from the small board's own
  // flash.
  EXPECT_EQ(back[1], 0xFF);
}

TEST_F(BoardSetTest, FlashAccessStaysInsideTheBoardsFlash) {
  std::uint8_t byte = 0;
  EXPECT_TRUE(set_.ReadFlash(small_, kSmallFlashSize - 1, 1, &byte));
  // The last byte alone can be read, but two bytes from there cross the end, and the whole read is
  // refused instead of being cut short.
  EXPECT_FALSE(set_.ReadFlash(small_, kSmallFlashSize - 1, 2, &byte));
  EXPECT_FALSE(set_.ReadFlash(small_, 0xFF0000, 1, &byte));
  // In 32 bits 0xFFFFFFFF + 2 wraps round to 1, which would look like a range inside the flash;
  // the access must be refused all the same.
  EXPECT_FALSE(set_.WriteFlash(small_, 0xFFFFFFFF, 2, &byte));
  EXPECT_FALSE(set_.ReadFlash({0, 5}, 0, 1, &byte));
}

TEST_F(BoardSetTest, FpgaRegistersHoldTheBoardCode) {
  // This is the code of the HDMI preset in the fixture. Each of the four registers holds one
  // character in its low byte.
  const char code[] = "XHA0";
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(set_.FpgaRegister(hdmi_, 0, kBoardCodeRegisters[i]), std::uint32_t(code[i]));
  EXPECT_EQ(set_.FpgaRegister(hdmi_, 0, kVariantRegister), 0u);
  EXPECT_EQ(set_.FpgaRegister(hdmi_, 1, kBoardCodeRegisters[0]), 0u);  // space B is apart
}

TEST_F(BoardSetTest, FpgaRegistersTravelMostSignificantByteFirst) {
  const std::uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  ASSERT_TRUE(set_.WriteFpga(small_, 1, 0x10000000, 6, data));
  EXPECT_EQ(set_.FpgaRegister(small_, 1, 0x10000000), 0x12345678u);
  // The bytes 9A BC fill the upper half of the second word and the rest reads as zero. Addresses
  // go up by 4 for each register.
  EXPECT_EQ(set_.FpgaRegister(small_, 1, 0x10000004), 0x9ABC0000u);  // a short last word
  std::uint8_t out[3] = {};
  // A read need not cover whole words: three bytes give 12 34 56, the upper part of the first
  // register.
  ASSERT_TRUE(set_.ReadFpga(small_, 1, 0x10000000, 3, out));
  EXPECT_EQ(out[2], 0x56);
  // Spaces 0 and 1 exist in these tests; space 2 is refused.
  EXPECT_FALSE(set_.WriteFpga(small_, 2, 0, 4, data));
}

TEST_F(BoardSetTest, RegisterSpaceHoldsManyRegisters) {
  // Every register gets its own index as value, so two addresses that shared a place would show up
  // as a wrong number when every 97th is read back.
  for (std::uint32_t i = 0; i < 1000; ++i) set_.SetFpgaRegister(small_, 1, 0x20000000 + 4 * i, i);
  for (std::uint32_t i = 0; i < 1000; i += 97) EXPECT_EQ(set_.FpgaRegister(small_, 1, 0x20000000 + 4 * i), i);
}

TEST_F(BoardSetTest, I2cPointerAndAddressWidth) {
  // The camera at 0x3C takes 8-bit sub addresses: 12 34 56 writes 34 56 from 0x12.
  const std::uint8_t write[] = {0x12, 0x34, 0x56};
  ASSERT_TRUE(set_.I2cWrite(small_, 0x3C, write, 3));
  EXPECT_EQ(set_.I2cRegister(small_, 0x3C, 0x12), 0x34);
  EXPECT_EQ(set_.I2cRegister(small_, 0x3C, 0x13), 0x56);
  const std::uint8_t sub = 0x12;
  std::uint8_t out[2] = {};
  // A write of the sub address alone stores nothing and only moves the pointer. The read then
  // starts at 0x12 and steps on to 0x13 by itself.
  ASSERT_TRUE(set_.I2cWrite(small_, 0x3C, &sub, 1));
  ASSERT_TRUE(set_.I2cRead(small_, 0x3C, out, 2));
  EXPECT_EQ(out[0], 0x34);
  EXPECT_EQ(out[1], 0x56);
  EXPECT_FALSE(set_.I2cWrite(small_, 0x34, &sub, 1));  // no receiver on this board
  EXPECT_FALSE(set_.I2cRead(small_, 0x50, out, 1));
}

TEST_F(BoardSetTest, HdmiBoardsCarryTheReceiver) {
  // Nothing has been written to this board, so these are the values the receiver starts with.
  EXPECT_EQ(set_.I2cRegister(hdmi_, kHdmiMapSlave, 0x07), 0x07);
  EXPECT_EQ(set_.I2cRegister(hdmi_, kHdmiMapSlave, 0x08), 0x80);
  EXPECT_EQ(set_.I2cRegister(hdmi_, kHdmiMapSlave, 0x0A), 0x38);
  const std::uint8_t reg = 0xF4;
  std::uint8_t value = 0;
  // This takes the path of a real register read, pointer first and then data, where the checks
  // above look at the register directly.
  ASSERT_TRUE(set_.I2cWrite(hdmi_, kColourMapSlave, &reg, 1));
  ASSERT_TRUE(set_.I2cRead(hdmi_, kColourMapSlave, &value, 1));
  EXPECT_EQ(value, 0x30);
}

TEST(BoardSet, SixteenBitCamera) {
  ScratchDir dir;
  const std::string path = dir.File("s");
  ASSERT_TRUE(ModuleBoardSet::Create(path, Boards("DRU-03,camwidth=2"), "", nullptr));
  ModuleBoardSet set;
  ASSERT_TRUE(set.Attach(path, nullptr));
  // With two address bytes, 30 1A form the sub address 0x301A, high byte first, and 07 is the only
  // data byte. With one address byte the same write would put 1A at 0x30.
  const std::uint8_t write[] = {0x30, 0x1A, 0x07};
  ASSERT_TRUE(set.I2cWrite({0, 0}, 0x3C, write, 3));
  EXPECT_EQ(set.I2cRegister({0, 0}, 0x3C, 0x301A), 0x07);
}

TEST_F(BoardSetTest, FaultRulesSkipCountAndTarget) {
  set_.SetFault(Fault::Open, {1, 0, 1, 2});  // family 1 board 0: one call passes, then two fail
  // A call on another board does not match the rule and must not use up its skip; otherwise the
  // next call would already fail.
  EXPECT_FALSE(set_.Fire(Fault::Open, small_));
  EXPECT_FALSE(set_.Fire(Fault::Open, large_));
  EXPECT_TRUE(set_.Fire(Fault::Open, large_));
  EXPECT_TRUE(set_.Fire(Fault::Open, large_));
  EXPECT_FALSE(set_.Fire(Fault::Open, large_));

  // A rule left at its defaults has no board and no count, so it goes on firing until it is
  // cleared.
  set_.SetFault(Fault::I2c);  // any board, until cleared
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(set_.Fire(Fault::I2c, hdmi_));
  EXPECT_FALSE(set_.Fire(Fault::Close, hdmi_));
  set_.ClearFault(Fault::I2c);
  EXPECT_FALSE(set_.Fire(Fault::I2c, hdmi_));
}

TEST_F(BoardSetTest, FlippedByteShowsInEveryReadThatCoversIt) {
  set_.SetFlippedByte(large_, 0x340010, 0x80);
  const std::uint8_t data[] = {0x9A};
  ASSERT_TRUE(set_.WriteFlash(large_, 0x340010, 1, data));
  std::uint8_t out[32] = {};
  ASSERT_TRUE(set_.ReadFlash(large_, 0x340000, 32, out));
  // The mask is XORed into what is read: 0x9A ^ 0x80 = 0x1A.
  EXPECT_EQ(out[0x10], 0x1A);
  ASSERT_TRUE(set_.ReadFlash(large_, 0x340011, 4, out));
  // This read starts one byte after the flipped address, so its first byte is plain erased flash.
  EXPECT_EQ(out[0], 0xFF);
  ASSERT_TRUE(set_.ReadFlash(small_, 0x1F0000, 1, out));
  set_.ClearFaults();
  // The flash itself kept 0x9A; only reads were changed, so clearing the faults brings the written
  // byte back.
  ASSERT_TRUE(set_.ReadFlash(large_, 0x340010, 1, out));
  EXPECT_EQ(out[0], 0x9A);
}

TEST_F(BoardSetTest, JournalKeepsTheLatestCalls) {
  // The journal holds 1024 entries, so 1030 calls push out the first six and the oldest one left
  // has address 6. Sequence numbers start at 1 and keep counting past the dropped entries, which
  // makes the last one 1030.
  for (std::uint32_t i = 0; i < 1030; ++i) set_.Record({0, Call::SpiRead, 0, 0, 3, i, 1, 1, 0});
  const auto journal = set_.Journal();
  ASSERT_EQ(journal.size(), 1024u);
  EXPECT_EQ(journal.front().address, 6u);
  EXPECT_EQ(journal.back().address, 1029u);
  EXPECT_EQ(journal.back().seq, 1030u);
  set_.ClearJournal();
  EXPECT_TRUE(set_.Journal().empty());
  EXPECT_STREQ(CallName(Call::BootMemUpdate), "DRUSPIBootMemUpdate");
}

TEST_F(BoardSetTest, AnotherProcessSeesTheSameBoards) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child attaches a set of its own by path instead of using the inherited one. It leaves
  // through _exit, which runs no destructors, so the scratch folder stays in place for the parent.
  if (child == 0) {
    ModuleBoardSet other;
    const std::uint8_t data[] = {0xA5};
    const bool ok = other.Attach(path_, nullptr) && other.WriteFlash({1, 0}, 0xC00000, 1, data);
    other.SetFault(Fault::Close);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  // The parent has to wait here, or it could read the flash before the child has written it.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::uint8_t byte = 0;
  // This set was attached before the child wrote, so both the byte and the fault arrive without
  // attaching again.
  ASSERT_TRUE(set_.ReadFlash(large_, 0xC00000, 1, &byte));
  EXPECT_EQ(byte, 0xA5);
  EXPECT_TRUE(set_.Fire(Fault::Close, large_));
}

TEST(BoardSet, AttachRefusesOtherFiles) {
  ScratchDir dir;
  const std::string path = dir.File("junk");
  FILE *f = std::fopen(path.c_str(), "w");
  std::fputs("not a state file", f);
  std::fclose(f);
  ModuleBoardSet set;
  std::string error;
  EXPECT_FALSE(set.Attach(path, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(set.Attach(dir.File("missing"), &error));
  // After two failed attempts the set is still detached and can be asked questions without harm:
  // it answers with no boards.
  EXPECT_FALSE(set.Attached());
  EXPECT_FALSE(set.Fire(Fault::Open, {0, 0}));  // a detached set has no faults and no boards
  EXPECT_EQ(set.BoardCount(0), 0);
}

TEST(BoardSet, EnvironmentMakesTheFileFromTheList) {
  // The environment belongs to the whole process, so both variables are removed at the end of the
  // test to keep them from the tests that follow.
  ScratchDir dir;
  const std::string path = dir.File("env.state");
  ::setenv("ZOR05_SIM_STATE", path.c_str(), 1);
  ::setenv("ZOR05_SIM_BOARDS", "DRU-03U;1:KEX-03", 1);
  EXPECT_EQ(StatePath(), path);
  {
    ModuleBoardSet set;
    // The file does not exist yet, so this call makes it from the list before attaching.
    ASSERT_TRUE(AttachFromEnvironment(set, nullptr));
    EXPECT_EQ(set.BoardCount(1), 1);
    const std::uint8_t data[] = {0x42};
    // The byte 0x42 marks this set of boards: it is still there after attaching with the same list
    // and gone once the list changes.
    ASSERT_TRUE(set.WriteFlash({0, 0}, 0, 1, data));
  }
  {  // The same list keeps the boards' flash; another list makes new boards.
    ModuleBoardSet set;
    ASSERT_TRUE(AttachFromEnvironment(set, nullptr));
    std::uint8_t byte = 0;
    ASSERT_TRUE(set.ReadFlash({0, 0}, 0, 1, &byte));
    EXPECT_EQ(byte, 0x42);
  }
  ::setenv("ZOR05_SIM_BOARDS", "DRU-03U", 1);
  {
    ModuleBoardSet set;
    ASSERT_TRUE(AttachFromEnvironment(set, nullptr));
    EXPECT_EQ(set.BoardCount(1), 0);
    std::uint8_t byte = 0;
    ASSERT_TRUE(set.ReadFlash({0, 0}, 0, 1, &byte));
    // Erased flash shows that the boards were made anew and not just cut down to the shorter list.
    EXPECT_EQ(byte, 0xFF);
  }
  ::setenv("ZOR05_SIM_BOARDS", "DRU-03U,id=x", 1);
  ModuleBoardSet set;
  std::string error;
  EXPECT_FALSE(AttachFromEnvironment(set, &error));
  EXPECT_NE(error.find("bad option"), std::string::npos);
  ::unsetenv("ZOR05_SIM_BOARDS");
  ::unsetenv("ZOR05_SIM_STATE");
}

}  // namespace
}  // namespace modsim
