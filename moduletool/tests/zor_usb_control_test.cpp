// Tests of DRUUpdater's board access layer on simulated module boards.
#include "dru/zor_usb_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <vector>

#include "ZOR05API.h"
#include "sim_boards.h"

namespace dru {
namespace {

using modsim::Fault;
using Calls = std::vector<std::string>;

// Runs the layer on seven simulated boards, and collects its message boxes. The layer takes a
// board's place from SetBoard, but its kind and model from the globals g_BoardKind and
// g_ModelName. Use sets all three, and the destructor resets the globals so that no choice leaks
// into the next test. Many operations open and close the board themselves; the others act on the
// board opened last, so their tests first run one open and close. Results are checked against the
// simulator's journal, registers and flash.
class ZorUsbControlTest : public ::testing::Test {
protected:
  ZorUsbControlTest() {
    // Takes the place of the message box, so a refusal can be checked as "caption: text" and no
    // test waits for a user.
    usb_.SetMessageBox([this](std::string_view text, std::string_view caption) {
      messages_.push_back(std::string(caption) + ": " + std::string(text));
    });
  }
  ~ZorUsbControlTest() override {
    g_BoardKind = 0;
    g_ModelName = "(Unknown Device)";
  }

  // Chooses a board the way start-up does: its place, its kind and its model name.
  void Use(int family, int index, int kind) {
    // SetBoard takes the index first, while Use and the simulator's places take the family first.
    usb_.SetBoard(index, family);
    // The kind comes from the test, not from the board, so a board can be run under a kind that is
    // not its own. Several tests do this to reach a particular rule.
    g_BoardKind = kind;
    g_ModelName = sim_->Identity({family, index})->model;
  }
  void UseSmall() { Use(0, 0, 9); }   // DRU-03U, 2 MiB
  void UseLarge() { Use(0, 1, 10); }  // KEX-03, 16 MiB

  // Reads the simulator's flash directly, so a write is not checked with the layer's own read
  // methods.
  std::vector<std::uint8_t> Flash(int family, int index, std::uint32_t address, std::uint32_t count) {
    std::vector<std::uint8_t> bytes(count);
    EXPECT_TRUE(sim_->ReadFlash({family, index}, address, count, bytes.data()));
    return bytes;
  }
  // Repeatable test data. The term i >> 8 makes neighbouring 256-byte blocks differ: with seed 1,
  // byte 0 is 7 and byte 256 is 8. Without it the data would repeat every 256 bytes, and a block
  // written to the wrong page could go unnoticed.
  static std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed = 1) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
      bytes[i] = static_cast<std::uint8_t>((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
    return bytes;
  }
  // True when no board is left open: a close of the library's own finds nothing to close.
  static bool NothingOpen() { return ZOR05API_Close(kProgramKind) == ZOR05API_RET_ERROR_NOT_OPEN; }

  // Family 0 has indexes 0 to 5 in the order listed, and DRU-05CL is alone in family 1 at index 0.
  // The tests use these positions as numbers, so a new board in the middle would shift them.
  dru_test::SimBoards sim_{
      "DRU-03U,camwidth=2;KEX-03;TAQ-03;DRU-08W;DRU-03W;KEX-03 (HDMI-UVC);1:DRU-05CL,id=5,fx3=180,fpga=1.01"};
  // Declared after sim_, so the boards exist before the layer is built and outlive it on
  // destruction.
  CZorUsbControl usb_;
  std::vector<std::string> messages_;
};

TEST_F(ZorUsbControlTest, DiscoveryWalksBothFamilies) {
  std::vector<std::pair<int, int>> found;
  for (int family = 0; family < 2; ++family) {
    for (int index = 0; index < 8; ++index) {
      usb_.SetBoard(index, family);
      // The first index that cannot be opened ends the walk of a family, which works because
      // indexes have no gaps. Six boards in family 0 and one in family 1 make the seven expected
      // below.
      if (!usb_.OpenBoard()) break;
      EXPECT_TRUE(usb_.CloseBoard());
      found.emplace_back(family, index);
    }
  }
  EXPECT_EQ(found.size(), 7u);
  EXPECT_EQ(found.back(), std::make_pair(1, 0));
  std::string name;
  int id = -1;
  usb_.SetBoard(0, 1);
  ASSERT_TRUE(usb_.GetBoardName(name, id));  // needs no open
  EXPECT_EQ(name, "DRU-05CL");
  EXPECT_EQ(id, 5);
  // Family 1 has a single board, so index 1 is an empty place and the name query must fail.
  usb_.SetBoard(1, 1);
  EXPECT_FALSE(usb_.GetBoardName(name, id));
}

TEST_F(ZorUsbControlTest, EveryBoardOperationOpensAndClosesTheChosenBoard) {
  Use(1, 0, 24);
  std::vector<std::uint8_t> buffer(0x400000), image = Pattern(0x1000);
  VersionInfo info{};
  std::uint32_t value = 0;
  // Operations that bring their own open and close. They run one after the other on the same
  // board, each with a cleared journal, so the first and last entries belong to the operation
  // under test.
  const std::vector<std::pair<const char *, std::function<bool()>>> operations = {
      {"GetVersionInfo", [&] { return usb_.GetVersionInfo(10, info); }},
      {"ReadRegister", [&] { return usb_.ReadRegister(8, 0x080000D0, buffer.data(), 4, false, false); }},
      {"WriteRegister", [&] { return usb_.WriteRegister(0, 0x10, image.data(), 4, false); }},
      {"ReadFpgaRegister32", [&] { return usb_.ReadFpgaRegister32(0x18000000, value); }},
      {"ReadSettingBlock", [&] { return usb_.ReadSettingBlock(512, buffer.data()); }},
      {"WriteSettingBlock", [&] { return usb_.WriteSettingBlock(256, image.data()); }},
      {"WriteFpgaImage", [&] { return usb_.WriteFpgaImage(0x1000, image.data(), 0x600000); }},
      {"ReadFpgaImage", [&] { return usb_.ReadFpgaImage(0x1000, buffer.data()); }},
      {"WriteFx3Firmware", [&] { return usb_.WriteFx3Firmware(0x1000, image.data(), 0x8C0000); }},
      {"ReadFx3Firmware", [&] { return usb_.ReadFx3Firmware(0x1000, buffer.data()); }},
      {"WriteMultiImage", [&] { return usb_.WriteMultiImage(0x1000, image.data(), 0, false, 0); }},
      {"ReadMultiImage", [&] { return usb_.ReadMultiImage(0x1000, buffer.data(), 0, false, 0); }},
  };
  for (const auto &[name, operation] : operations) {
    sim_->ClearJournal();
    EXPECT_TRUE(operation()) << name;
    const auto journal = sim_->Journal();
    // Open, at least one access and close. An operation that opened the board and did nothing
    // would stop here.
    ASSERT_GE(journal.size(), 3u) << name;
    EXPECT_EQ(journal.front().call, modsim::Call::OpenEx) << name;
    EXPECT_EQ(journal.front().family, 1) << name;
    EXPECT_EQ(journal.front().index, 0) << name;
    EXPECT_EQ(journal.back().call, modsim::Call::Close) << name;
    EXPECT_TRUE(usb_.IsOk()) << name;
    // Asks the library itself, in addition to the journal, whether the board was released.
    EXPECT_TRUE(NothingOpen()) << name;
  }
}

TEST_F(ZorUsbControlTest, AFailedOpenIsClosedAndReported) {
  UseLarge();
  sim_->SetFault(Fault::Open);
  std::vector<std::uint8_t> buffer(512);
  EXPECT_FALSE(usb_.ReadSettingBlock(512, buffer.data()));
  // The close that follows the failed open finds nothing open, and the journal does not record it.
  EXPECT_EQ(sim_.Calls(), (Calls{"OpenEx@0"}));
  // The last result is that of the close, so it replaces the error code of the open. The false
  // return is what tells the caller of the failure.
  EXPECT_EQ(usb_.LastResult(), ZOR05API_RET_ERROR_NOT_OPEN);  // the close after the failed open
}

TEST_F(ZorUsbControlTest, OperationsWithoutAnOpenActOnTheBoardOpenedLast) {
  Use(1, 0, 24);
  // This pair makes the board the library's target. After the journal is cleared, the two
  // operations below must reach it without an OpenEx of their own.
  ASSERT_TRUE(usb_.OpenBoard());
  ASSERT_TRUE(usb_.CloseBoard());
  sim_->ClearJournal();
  EXPECT_TRUE(usb_.WriteFpgaRegister32(0x10000000, 0x00000101));
  std::uint8_t bytes[280];
  EXPECT_TRUE(usb_.SpiRead(280, bytes, 0xC00000));
  EXPECT_EQ(sim_.Calls(), (Calls{"SPIFpgaWrite@10000000", "SPIRead@C00000"}));
  EXPECT_EQ(sim_->FpgaRegister({1, 0}, 0, 0x10000000), 0x101u);
}

TEST_F(ZorUsbControlTest, VersionInformation) {
  Use(1, 0, 24);
  VersionInfo info{};
  ASSERT_TRUE(usb_.GetVersionInfo(10, info));
  // The board was declared with fx3=180 and fpga=1.01.
  EXPECT_EQ(info[0], 180);
  EXPECT_EQ(info[1], 0x01);
  EXPECT_EQ(info[2], 0x01);
  EXPECT_FALSE(usb_.GetVersionInfo(7, info));
}

TEST_F(ZorUsbControlTest, FpgaSpacesTakeValuesMostSignificantByteFirst) {
  UseSmall();
  const std::uint8_t a[] = {0x00, 0x00, 0x00, 0x01};
  const std::uint8_t b[] = {0xDE, 0xAD, 0xBE, 0xEF};
  ASSERT_TRUE(usb_.WriteRegister(kFpgaSpaceA, 0x10000000, a, 4, false));
  ASSERT_TRUE(usb_.WriteRegister(kFpgaSpaceB, 0x10000000, b, 4, false));
  // The bytes 00 00 00 01 must become 1, not 0x01000000. Space A is number 0 in the simulator and
  // space B number 1, and each keeps its own value for the shared address.
  EXPECT_EQ(sim_->FpgaRegister({0, 0}, 0, 0x10000000), 1u);
  EXPECT_EQ(sim_->FpgaRegister({0, 0}, 1, 0x10000000), 0xDEADBEEFu);
  std::uint8_t out[4] = {};
  ASSERT_TRUE(usb_.ReadRegister(kFpgaSpaceB, 0x10000000, out, 4, false, false));
  EXPECT_EQ(out[0], 0xDE);
  std::uint32_t value = 0;
  // This call does not open the board. It reaches the right one because the register accesses
  // above opened it last.
  ASSERT_TRUE(usb_.WriteFpgaRegister32(0x10000078, 0x12345678));
  ASSERT_TRUE(usb_.ReadFpgaRegister32(0x10000078, value));
  EXPECT_EQ(value, 0x12345678u);
}

TEST_F(ZorUsbControlTest, I2cReadsWithAndWithoutRestart) {
  UseSmall();  // its camera takes 16-bit sub addresses
  const std::uint8_t data[] = {0x11, 0x22};
  // The last argument selects a 16-bit sub address, which this board accepts because it was
  // declared with camwidth=2. The second byte goes to the next register, 0x301B.
  ASSERT_TRUE(usb_.WriteRegister(0x3C, 0x301A, data, 2, true));
  EXPECT_EQ(sim_->I2cRegister({0, 0}, 0x3C, 0x301B), 0x22);

  std::uint8_t out[2] = {};
  sim_->ClearJournal();
  // Without restart the read takes two transfers: a write that sends only the sub address, then a
  // plain read. ReadRegister adds the open and close around them.
  ASSERT_TRUE(usb_.ReadRegister(0x3C, 0x301A, out, 2, true, false));
  EXPECT_EQ(out[1], 0x22);
  EXPECT_EQ(sim_.Calls(), (Calls{"OpenEx@0", "I2COneBlockWrite@0", "I2COneBlockRead@0", "Close@0"}));
  // The two address bytes 30 1A fill the upper half of the 32-bit data field.
  EXPECT_EQ(sim_->Journal()[1].data, 0x301A0000u);  // sub address most significant byte first

  // Cleared so that the value left by the first read cannot satisfy the next check.
  out[0] = 0;
  sim_->ClearJournal();
  // With restart a single block read carries the sub address. The variant without an open leaves
  // out OpenEx and Close, so one journal entry remains.
  ASSERT_TRUE(usb_.ReadRegisterNoOpen(0x3C, 0x301A, out, 2, true, true));
  EXPECT_EQ(out[0], 0x11);
  EXPECT_EQ(sim_.Calls(), (Calls{"I2CBlockRead@301A"}));

  EXPECT_FALSE(usb_.ReadRegister(0x50, 0, out, 1, false, false));  // nobody at 0x50
  EXPECT_FALSE(usb_.ReadRegister(0x50, 0, out, 1, false, true));
  // Without an open of its own slave 0 is an I2C address, not FPGA space B.
  sim_->ClearJournal();
  EXPECT_FALSE(usb_.WriteFpgaRegister(0, 0x10, data, 2, false));
  EXPECT_EQ(sim_.Calls(), (Calls{"I2CBlockWrite@10"}));
}

TEST_F(ZorUsbControlTest, HdmiReceiverOverI2c) {
  Use(0, 5, 9);  // KEX-03 (HDMI-UVC)
  std::uint8_t value = 0;
  ASSERT_TRUE(usb_.ReadRegister(0x34, 0x0A, &value, 1, false, true));
  EXPECT_EQ(value, 0x38);
  ASSERT_TRUE(usb_.ReadRegister(0x22, 0xF4, &value, 1, false, true));
  // Checks the upper four bits only; the lower four are left open.
  EXPECT_EQ(value >> 4, 3);
}

TEST_F(ZorUsbControlTest, BoardIdAndKind) {
  Use(0, 3, 0);  // DRU-08W, code "wWA0", variant register 1
  // ReadBoardId does not open a board, so this pair chooses the one it reads.
  ASSERT_TRUE(usb_.OpenBoard());
  usb_.CloseBoard();
  std::array<char, 4> id{};
  ASSERT_TRUE(usb_.ReadBoardId(id));
  // The four characters have no terminator, so the length must be given.
  EXPECT_EQ(std::string(id.data(), 4), "wWA0");
  // The code 'w' alone does not settle the kind: register 0x00FE0008 holds 1 here, which gives 38,
  // and after it is set to 0 the same code gives 39.
  EXPECT_EQ(usb_.DecodeBoardKind(id[0], id[1]), 38);
  sim_->SetFpgaRegister({0, 3}, 0, 0x00FE0008, 0);
  EXPECT_EQ(usb_.DecodeBoardKind(id[0], id[1]), 39);
  sim_->ClearJournal();
  EXPECT_EQ(usb_.DecodeBoardKind('K', 'R'), 11);
  EXPECT_TRUE(sim_.Calls().empty());  // only the code 'w' reads the register
}

TEST_F(ZorUsbControlTest, ASilentBoardReadsOne) {
  UseSmall();
  // 0x55 makes sure that the 1 read below comes from the layer and not from the register.
  sim_->SetFpgaRegister({0, 0}, 0, 0x00FE0008, 0x55);
  sim_->SetFault(Fault::FpgaRead);
  std::uint32_t value = 0;
  // A failed read returns true with the value 1, so a caller cannot use the return value to detect
  // a silent board.
  EXPECT_TRUE(usb_.ReadFpgaRegister32(0x00FE0008, value));
  EXPECT_EQ(value, 1u);
}

TEST_F(ZorUsbControlTest, SettingBlockLivesAtTheKindsAddress) {
  const auto block = Pattern(512);
  UseSmall();
  ASSERT_TRUE(usb_.WriteSettingBlock(512, block.data()));
  // A small kind keeps its setting block at 0x1F0000, a large one at 0xFF0000, as the checks below
  // show.
  EXPECT_EQ(Flash(0, 0, 0x1F0000, 512), block);
  UseLarge();
  ASSERT_TRUE(usb_.WriteSettingBlock(256, block.data()));
  EXPECT_EQ(Flash(0, 1, 0xFF0000, 256), std::vector<std::uint8_t>(block.begin(), block.begin() + 256));
  // Only 256 of the 512 pattern bytes were asked for, so the byte behind them must still be 0xFF,
  // as in erased flash.
  EXPECT_EQ(Flash(0, 1, 0xFF0100, 1)[0], 0xFF);
  std::vector<std::uint8_t> back(256);
  ASSERT_TRUE(usb_.ReadSettingBlock(256, back.data()));
  EXPECT_TRUE(std::equal(back.begin(), back.end(), block.begin()));
}

TEST_F(ZorUsbControlTest, SpiPiecesAreLimitedTo512BytesAtAnExplicitAddress) {
  Use(1, 0, 24);
  ASSERT_TRUE(usb_.OpenBoard());
  usb_.CloseBoard();
  std::vector<std::uint8_t> bytes(600);
  sim_->ClearJournal();
  EXPECT_FALSE(usb_.SpiRead(600, bytes.data(), 0xC00000));
  EXPECT_FALSE(usb_.SpiWrite(600, bytes.data(), 0xC00000));
  // Both requests are refused before any library call, not split into smaller pieces.
  EXPECT_TRUE(sim_.Calls().empty());
  // Without an address the piece goes to the setting block of the current kind, here 0xFF0000.
  EXPECT_TRUE(usb_.SpiWrite(4, bytes.data()));  // the setting block
  EXPECT_EQ(sim_.Calls(), (Calls{"SPIWrite@FF0000"}));
}

TEST_F(ZorUsbControlTest, FpgaImageLargerThanTheKindAllowsTouchesNothing) {
  // Runs the KEX-03 board under kind 16 to meet that kind's size limit. The refusal must come
  // before the board is even opened, hence the empty journal.
  Use(0, 1, 16);
  const auto image = Pattern(0x280001);
  EXPECT_FALSE(usb_.WriteFpgaImage(0x280001, image.data()));
  EXPECT_EQ(messages_, (std::vector<std::string>{"Error: Too large size!"}));
  EXPECT_TRUE(sim_.Calls().empty());

  Use(0, 2, 20);  // TAQ-03: the largest image fits at its default offset 0
  // No offset is passed, so the default for kind 20 applies and the image starts at address 0.
  ASSERT_TRUE(usb_.WriteFpgaImage(0x80000, image.data()));
  EXPECT_EQ(Flash(0, 2, 0, 0x80000), std::vector<std::uint8_t>(image.begin(), image.begin() + 0x80000));
}

TEST_F(ZorUsbControlTest, ImagesNeverRunIntoTheNextRegion) {
  const auto image = Pattern(0x80000);
  UseSmall();
  EXPECT_FALSE(usb_.WriteFpgaImage(0x40000, image.data(), 0x1C0000));  // would overwrite the init data
  EXPECT_FALSE(usb_.WriteFx3Firmware(0x60001, image.data()));          // 0x180000 + 0x60001 > 0x1E0000
  // 0x180000 + 0x60000 is 0x1E0000, so the firmware ends exactly where the init data begins. One
  // more byte was refused above.
  EXPECT_TRUE(usb_.WriteFx3Firmware(0x60000, image.data()));
  UseLarge();
  // 0x2C0000 + 0x40001 is 0x300001, one byte into the region that starts at 0x300000. In the next
  // call, 0x5E0000 + 0x40000 is 0x620000 and passes the border at 0x600000.
  EXPECT_FALSE(usb_.WriteFx3Firmware(0x40001, image.data(), 0x2C0000));
  EXPECT_FALSE(usb_.WriteFpgaImage(0x40000, image.data(), 0x5E0000));  // into FPGA image C
  // One message for each of the four refusals, none for the write that fitted.
  EXPECT_EQ(messages_.size(), 4u);
  EXPECT_EQ(Flash(0, 1, 0x300000, 1)[0], 0xFF);
}

TEST_F(ZorUsbControlTest, AnImageThatStartsPastTheFlashIsRefusedWithoutCallingItTooLarge) {
  UseSmall();
  const auto image = Pattern(0x1000);
  sim_->ClearJournal();
  EXPECT_FALSE(usb_.WriteFx3Firmware(0x1000, image.data(), 0xC00000));
  // 0x200000 is the first address behind a 2 MiB flash, so the start is wrong and not the length.
  EXPECT_FALSE(usb_.WriteFpgaImage(0x1000, image.data(), 0x200000));
  // The failed step is still set to Write, so a caller can tell where it stopped although no
  // message was shown.
  EXPECT_EQ(usb_.FailedStep(), CZorUsbControl::FlashStep::Write);
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(sim_.Calls().empty());
}

TEST_F(ZorUsbControlTest, ImageWritesEnableTheFlashFirst) {
  UseLarge();
  const auto image = Pattern(0x1000);
  sim_->ClearJournal();
  ASSERT_TRUE(usb_.WriteFx3Firmware(0x1000, image.data()));
  // The register write of 3 must come between the open and the update, because a large board
  // refuses images while its flash is not enabled.
  EXPECT_EQ(sim_.Calls(), (Calls{"OpenEx@0", "SPIFpgaWrite@48000FFC", "Update@2C0000", "Close@0"}));
  EXPECT_EQ(sim_->Journal()[1].data, 3u);
  std::vector<std::uint8_t> back(0x1000);
  // Neither call gives an offset, so equal data also shows that reading and writing use the same
  // default.
  ASSERT_TRUE(usb_.ReadFx3Firmware(0x1000, back.data()));
  EXPECT_EQ(back, image);
}

TEST_F(ZorUsbControlTest, DefaultImageOffsetsByKindAndModel) {
  // The index is a place in family 0. Indexes 0 and 5 share kind 9 but differ in the firmware
  // offset, 0x180000 against 0x100000, so the model name must count as well as the kind.
  struct Case {
    int index, kind;
    const char *fpga, *fx3;
  };
  // DRU-03U, KEX-03, TAQ-03, DRU-03W, KEX-03 (HDMI-UVC)
  for (const Case &c : {Case{0, 9, "DRUSPIBootMemUpdate@80000", "Update@180000"},
                        Case{1, 10, "DRUSPIBootMemUpdate@340000", "Update@2C0000"},
                        Case{2, 26, "DRUSPIBootMemUpdate@0", "Update@100000"},
                        Case{4, 1, "DRUSPIBootMemUpdate@0", "Update@180000"},
                        Case{5, 9, "DRUSPIBootMemUpdate@80000", "Update@100000"}}) {
    Use(0, c.index, c.kind);
    const std::uint8_t byte = 0;
    sim_->ClearJournal();
    // One byte is enough, since only the start addresses are compared.
    ASSERT_TRUE(usb_.WriteFpgaImage(1, &byte));
    ASSERT_TRUE(usb_.WriteFx3Firmware(1, &byte));
    const auto calls = sim_.Calls();
    // Each write leaves four entries: open, flash enable, update, close. The updates are therefore
    // entries 2 and 6, on small boards too.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[2], c.fpga) << g_ModelName;
    EXPECT_EQ(calls[6], c.fx3) << g_ModelName;
  }
}

TEST_F(ZorUsbControlTest, CombinedImageOfALargeBoardGoesInRegions) {
  UseLarge();
  // Reaches 0x2000 bytes into the FPGA region, so all the regions below it are filled and the last
  // piece is a partial one.
  const std::uint32_t length = kFpgaRegion + 0x2000;
  const auto image = Pattern(length, 3);
  sim_->ClearJournal();
  // The offset 0x123000 appears in none of the calls: when an image goes in regions, each piece
  // has its own fixed address. Without flags only the FPGA piece at 0x340000 and the firmware at
  // 0x2C0000 are written, in that order.
  ASSERT_TRUE(usb_.WriteMultiImage(length, image.data(), 0x123000, false, 0));
  EXPECT_EQ(sim_.Calls(), (Calls{"OpenEx@0", "SPIFpgaWrite@48000FFC", "DRUSPIBootMemUpdate@340000",
                                 "DRUSPIBootMemUpdate@2C0000", "Close@0"}));
  EXPECT_EQ(Flash(0, 1, kFpgaRegion, 0x2000),
            std::vector<std::uint8_t>(image.begin() + kFpgaRegion, image.end()));
  EXPECT_EQ(Flash(0, 1, kSecondFx3Region, 1)[0], 0xFF);  // no region flag: left alone
  EXPECT_EQ(Flash(0, 1, 0, 1)[0], 0xFF);

  sim_->ClearJournal();
  // The flags add the second firmware at 0x300000 and the updater at 0, after the two regions that
  // are written anyway.
  ASSERT_TRUE(usb_.WriteMultiImage(length, image.data(), 0, false, kRegionSecondFx3 | kRegionUpdater));
  EXPECT_EQ(sim_.Calls(), (Calls{"OpenEx@0", "SPIFpgaWrite@48000FFC", "DRUSPIBootMemUpdate@340000",
                                 "DRUSPIBootMemUpdate@2C0000", "DRUSPIBootMemUpdate@300000",
                                 "DRUSPIBootMemUpdate@0", "Close@0"}));
  // With both flags the four regions join without a gap, so the flash equals the image from
  // address 0 to its end.
  EXPECT_EQ(Flash(0, 1, 0, length), image);

  std::vector<std::uint8_t> back(length);
  // Reading needs the same flags as writing to fetch all four regions.
  ASSERT_TRUE(usb_.ReadMultiImage(length, back.data(), 0, false, kRegionSecondFx3 | kRegionUpdater));
  EXPECT_EQ(back, image);
  EXPECT_EQ(
      usb_.CompareMultiImage(image.data(), back.data(), length, kRegionSecondFx3 | kRegionUpdater, nullptr),
      0);
}

TEST_F(ZorUsbControlTest, CombinedImageWrittenWhole) {
  UseLarge();
  auto image = Pattern(kFpgaRegion);
  sim_->ClearJournal();
  ASSERT_TRUE(
      usb_.WriteMultiImage(kFpgaRegion, image.data(), 0x10000, false, 0));  // not longer than 0x340000
  // An image of up to 0x340000 bytes is written in one piece, and here the offset passed in does
  // count.
  EXPECT_EQ(sim_.Calls()[2], "DRUSPIBootMemUpdate@10000");
  image.resize(kFpgaRegion + 1);
  sim_->ClearJournal();
  ASSERT_TRUE(usb_.WriteMultiImage(kFpgaRegion + 1, image.data(), 0, true, kRegionUpdater));  // whole flag
  // Open, enable, one update and close: the whole flag overrides the region flag.
  EXPECT_EQ(sim_.Calls().size(), 4u);
  // A whole image must end before the board's own data.
  EXPECT_FALSE(usb_.WriteMultiImage(kFpgaRegion + 1, image.data(), 0xFE0000 - kFpgaRegion, true, 0));
  UseSmall();
  sim_->ClearJournal();
  // A small board takes the image in one piece whatever region flags are given.
  ASSERT_TRUE(usb_.WriteMultiImage(0x100000, image.data(), 0, false, kRegionUpdater));
  EXPECT_EQ(sim_.Calls()[2], "DRUSPIBootMemUpdate@0");
  // 0x1E0001 bytes from address 0 would reach one byte into the init data at 0x1E0000.
  EXPECT_FALSE(usb_.WriteMultiImage(0x1E0001, image.data(), 0, false, 0));
  // In regions, the FPGA piece must stay before FPGA image C.
  UseLarge();
  std::vector<std::uint8_t> big(0x600001);
  EXPECT_FALSE(usb_.WriteMultiImage(0x600001, big.data(), 0, false, 0));
  EXPECT_TRUE(usb_.WriteMultiImage(0x600000, big.data(), 0, false, 0));
}

TEST_F(ZorUsbControlTest, VerifyFindsAByteTheBoardReadsBackWrong) {
  UseLarge();
  const std::uint32_t length = kFpgaRegion + 0x100;
  auto image = Pattern(length);
  image[kFpgaRegion + 0x10] = 0x9A;
  // Bit 0x80 of this one byte is flipped, so 0x9A comes back as 0x1A. The write itself reports
  // success, and only the comparison after reading back finds the difference.
  sim_->SetFlippedByte({0, 1}, kFpgaRegion + 0x10, 0x80);
  ASSERT_TRUE(usb_.WriteMultiImage(length, image.data(), 0, false, 0));
  std::vector<std::uint8_t> back(length, 0);
  ASSERT_TRUE(usb_.ReadMultiImage(length, back.data(), 0, false, 0));
  std::string message;
  EXPECT_EQ(usb_.CompareMultiImage(image.data(), back.data(), length, 0, &message), -1);
  EXPECT_EQ(message,
            "FPGAのアップデートの確認（Verify）に失敗しました。\n再度アップデートを実行してください。\n"
            "Addr = 00340010, Value = {write = 9A, read = 1A}");
}

TEST_F(ZorUsbControlTest, CompareReportsTheLastRegionThatDiffered) {
  const std::uint32_t length = kFpgaRegion + 0x100;
  const auto written = Pattern(length);
  // Changes the given bytes, compares, and returns the eight address digits that follow "Addr = "
  // in the message, or "equal". XOR with 0xFF is certain to change a byte, whatever the pattern
  // holds there.
  auto differs = [&](std::initializer_list<std::uint32_t> at, int flags) {
    auto back = written;
    for (std::uint32_t a : at) back[a] ^= 0xFF;
    std::string message;
    if (usb_.CompareMultiImage(written.data(), back.data(), length, flags, &message) == 0)
      return std::string("equal");
    return message.substr(message.find("Addr = ") + 7, 8);
  };
  // The comparison works on two buffers in memory, so the kind is enough and no board has to be
  // chosen.
  g_BoardKind = 10;
  EXPECT_EQ(differs({}, 3), "equal");
  EXPECT_EQ(differs({0x340005, 0x2C0001}, 0), "00340005");  // the FPGA difference ends that pass
  EXPECT_EQ(differs({0x2C0001}, 0), "002C0001");
  EXPECT_EQ(differs({0x300002}, 0), "equal");  // outside the regions compared
  // Flag 1 adds the region at 0x300000, which is compared after the FPGA region, so its difference
  // replaces the earlier message. Flag value 3 also adds the updater region, whose difference at
  // 0x10 is then the one reported.
  EXPECT_EQ(differs({0x340005, 0x300002}, 1), "00300002");
  EXPECT_EQ(differs({0x340005, 0x300002, 0x10}, 3), "00000010");
  g_BoardKind = 9;  // other kinds compare the whole image
  // In a single pass over the whole image the lowest differing address is reported.
  EXPECT_EQ(differs({0x300002, 0x10}, 3), "00000010");
}

TEST_F(ZorUsbControlTest, InitDataOfALargeBoardIsWrittenInsideItsWriteWindow) {
  UseLarge();
  // The init data calls do not open the board, as the journal below shows, so it is made the
  // target first.
  ASSERT_TRUE(usb_.OpenBoard());
  usb_.CloseBoard();
  EXPECT_FALSE(usb_.HasInitData());
  std::vector<std::uint8_t> data(kInitDataSize, 0);
  data[0] = 0x55;
  data[1] = 'A';
  sim_->ClearJournal();
  ASSERT_TRUE(usb_.WriteInitData(kInitDataSize, data.data()));
  EXPECT_EQ(sim_.Calls(),
            (Calls{"SPIFpgaWrite@48000FFC", "DRUSPIBootMemUpdate@FE0000", "SPIFpgaWrite@48000FFC"}));
  // The window is opened with 1 and closed with 0, in contrast to the 3 that image writes use.
  EXPECT_EQ(sim_->Journal()[0].data, 1u);
  EXPECT_EQ(sim_->Journal()[2].data, 0u);
  EXPECT_TRUE(usb_.HasInitData());
  std::vector<std::uint8_t> back(16);
  ASSERT_TRUE(usb_.ReadInitData(16, back.data()));
  EXPECT_EQ(back[1], 'A');
  EXPECT_FALSE(usb_.WriteInitData(kInitDataSize + 1, data.data()));  // would overwrite the setting block

  // A failed write stays a failure although the window closes afterwards.
  sim_->SetFault(Fault::FlashWrite);
  EXPECT_FALSE(usb_.WriteInitData(64, data.data()));
  // The result kept is the 0 of the failed flash write, not that of the register write that closes
  // the window after it.
  EXPECT_EQ(usb_.LastResult(), 0);
}

TEST_F(ZorUsbControlTest, InitDataOfASmallBoardNeedsAKnownBoardCode) {
  UseSmall();  // code "RU"
  // The board code is read from the board opened last, so this must come before the write.
  ASSERT_TRUE(usb_.OpenBoard());
  usb_.CloseBoard();
  const std::vector<std::uint8_t> data = {0x55, 'x', 0};
  ASSERT_TRUE(usb_.WriteInitData(3, data.data()));
  EXPECT_EQ(Flash(0, 0, 0x1E0000, 3), data);

  Use(1, 0, 9);  // a board with code "Ub" taken as a small kind
  ASSERT_TRUE(usb_.OpenBoard());
  usb_.CloseBoard();
  EXPECT_FALSE(usb_.WriteInitData(3, data.data()));
  // The result is a signed int, so it is cast for the comparison with the unsigned code.
  EXPECT_EQ(static_cast<std::uint32_t>(usb_.LastResult()), 0xF000000Au);
}

// Every fault of the stand-in reaches the layer as a failure.
TEST_F(ZorUsbControlTest, EveryFaultIsAFailure) {
  std::vector<std::uint8_t> buffer(0x10000);
  VersionInfo info{};
  std::uint32_t value = 0;
  // An operation must return true exactly when it worked. Where the layer returns true in spite of
  // a fault, the entry adds a second condition: IsOk() for a failed close, and a value other than
  // 1 for a silent FPGA read.
  struct Case {
    const char *name;
    Fault fault;
    std::function<bool()> operation;
  };
  const Case cases[] = {
      {"open", Fault::Open, [&] { return usb_.GetVersionInfo(10, info); }},
      {"close", Fault::Close, [&] { return usb_.WriteFpgaImage(16, buffer.data()) && usb_.IsOk(); }},
      {"version", Fault::Version, [&] { return usb_.GetVersionInfo(4, info); }},
      {"spiread", Fault::SpiRead, [&] { return usb_.ReadSettingBlock(512, buffer.data()); }},
      {"spiread-no-open", Fault::SpiRead, [&] { return usb_.SpiRead(280, buffer.data(), 0xC00000); }},
      {"imageread", Fault::ImageRead, [&] { return usb_.ReadFpgaImage(16, buffer.data()); }},
      {"imageread-multi", Fault::ImageRead,
       [&] { return usb_.ReadMultiImage(16, buffer.data(), 0, false, 0); }},
      {"flashwrite-fpga", Fault::FlashWrite, [&] { return usb_.WriteFpgaImage(16, buffer.data()); }},
      {"flashwrite-fx3", Fault::FlashWrite, [&] { return usb_.WriteFx3Firmware(16, buffer.data()); }},
      {"flashwrite-multi", Fault::FlashWrite,
       [&] { return usb_.WriteMultiImage(16, buffer.data(), 0, false, 0); }},
      {"flashwrite-setting", Fault::FlashWrite, [&] { return usb_.WriteSettingBlock(256, buffer.data()); }},
      {"fpgaread", Fault::FpgaRead, [&] { return usb_.ReadFpgaRegister32(0x00FE0008, value) && value != 1; }},
      // Flash writes of a large board need the flash enabled by a register write first.
      {"fpgawrite", Fault::FpgaWrite, [&] { return usb_.WriteFpgaImage(16, buffer.data()); }},
      {"fpgawrite-register", Fault::FpgaWrite,
       [&] { return usb_.WriteFpgaRegister32(0x28000000, 0) && usb_.IsOk(); }},
      {"i2c-read", Fault::I2c, [&] { return usb_.ReadRegister(0x3C, 0, buffer.data(), 1, false, false); }},
      {"i2c-restart", Fault::I2c, [&] { return usb_.ReadRegister(0x3C, 0, buffer.data(), 1, false, true); }},
      {"i2c-write", Fault::I2c, [&] { return usb_.WriteRegister(0x3C, 0, buffer.data(), 1, false); }},
  };
  for (const Case &c : cases) {
    UseLarge();
    // Any value but 1 would do. It lets the FPGA read case tell a real answer from the 1 of a
    // silent board.
    sim_->SetFpgaRegister({0, 1}, 0, 0x00FE0008, 7);
    // Takes back the flash enable of earlier cases. Otherwise a write could succeed even though
    // its own enabling register write had failed.
    sim_->SetFpgaRegister({0, 1}, 0, kFlashControlRegister, 0);
    // Makes this board the target for the operations that do not open one, before the fault is
    // set.
    ASSERT_TRUE(usb_.OpenBoard());
    ASSERT_TRUE(usb_.CloseBoard());
    sim_->SetFault(c.fault);
    EXPECT_FALSE(c.operation()) << c.name;
    sim_->ClearFaults();
    // Repeating the same operation shows that the failure came from the fault and left nothing
    // behind that blocks later calls.
    EXPECT_TRUE(c.operation()) << c.name << " works again";
    // Releases the board whatever the case did, so the next round starts closed. The result does
    // not matter.
    ZOR05API_Close(kProgramKind);
  }
}

TEST_F(ZorUsbControlTest, AFailedCloseAfterAnUpdateShowsInTheLastResult) {
  UseLarge();
  const auto image = Pattern(16);
  // Limited to one failure, so that RestartBoard at the end is not hit by it.
  sim_->SetFault(Fault::Close, {-1, -1, 0, 1});
  EXPECT_TRUE(usb_.WriteFpgaImage(16, image.data()));  // the image is written
  // The write returns true because the image is in the flash. A caller that also cares about the
  // close has to ask IsOk().
  EXPECT_FALSE(usb_.IsOk());
  EXPECT_EQ(usb_.TakeLastResult(), ZOR05API_RET_ERROR_COM);
  // Taking the result resets it, so the second call returns 0.
  EXPECT_EQ(usb_.TakeLastResult(), 0);
  EXPECT_TRUE(usb_.RestartBoard());
}

TEST_F(ZorUsbControlTest, DestructionClosesTheBoard) {
  UseSmall();
  {
    CZorUsbControl other;
    other.SetBoard(2, 0);
    ASSERT_TRUE(other.OpenBoard());
    // Cleared while the board is still open, so the only entry left is the close made by the
    // destructor at the end of this scope.
    sim_->ClearJournal();
  }
  EXPECT_EQ(sim_.Calls(), (Calls{"Close@0"}));
  EXPECT_EQ(sim_->Journal()[0].index, 2);
  EXPECT_TRUE(usb_.OpenBoard());  // the library still serves the first object
  EXPECT_TRUE(usb_.CloseBoard());
}

TEST(ZorUsbControlResultText, EveryCode) {
  // The codes are kept unsigned for readability and cast to int for the call. Values outside the
  // known list, 0 included, are shown as a Win32 error in lower-case hexadecimal without a prefix:
  // 0x79 gives "79".
  const std::pair<std::uint32_t, const char *> texts[] = {
      {1, "正常終了"},
      {0xF0000001, "ZOR専用USB2.0ドライバをオープンできません"},
      {0xF0000002, "同じアプリケーションからは二重にオープンできません"},
      {0xF0000003, "ドライバがオープンされていません。"},
      {0xF0000004, "引数に間違いがあります"},
      {0xF0000005, "ZORUSB20_RET_ERROR_COM"},
      {0xF0000006, "ZORUSB20_RET_ERROR_NOIDLE"},
      {0xF0000007, "ZORUSB20_RET_ERROR_FMUPDATE_T"},
      {0xF0000008, "ZORUSB20_RET_ERROR_FPUPDATE_T"},
      {0xF0000009, "ZORUSB20_RET_ERROR_GSTS2_T"},
      {0xF000000A, "ZORUSB20_RET_ERROR_MDATA_T"},
      {0xF1000000, "ZORUSB20_RET_ERROR_ZOR"},
      {0, "Win32APIエラー：0"},
      {0x79, "Win32APIエラー：79"},
      {0xF000000B, "Win32APIエラー：f000000b"},
  };
  for (const auto &[code, text] : texts) EXPECT_EQ(CZorUsbControl::ResultText(static_cast<int>(code)), text);
}

}  // namespace
}  // namespace dru
