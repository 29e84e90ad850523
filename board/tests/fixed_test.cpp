// The version text, the entry points that answer without touching the board, the classes without
// data, and the USB speed walk.
#include "fixed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "ZORUSB20.h"
#include "board_fixture.h"
#include "platform/module.h"

namespace zorusb::test {
namespace {

using FixedAnswers = BoardTest;

// A board is opened first so that these calls could reach one. The empty journal at the end then
// shows that they answered without a recorded transfer, which the return value of 1 alone would
// not tell.
TEST_F(FixedAnswers, AnswerOneAndLeaveTheBoardAlone) {
  AddBoard("parallel2");
  InitAndOpen(ZORUSB20_KIND_MONITOR);
  const std::vector<std::uint8_t> file(4096, 0xA5);  // an update file's contents
  unsigned char bytes[16] = {0x3C, 1, 2, 3};
  std::uint8_t descriptor[64] = {};
  int version = 0;
  EXPECT_EQ(ZORUSB20_BusReset(), 1u);
  EXPECT_EQ(ZORUSB20_DeviceReset(), 1u);
  EXPECT_EQ(ZORUSB20_FirmwareUpdate(file.data(), static_cast<uint32_t>(file.size())), 1u);
  EXPECT_EQ(ZORUSB20_FpgaUpdate(file.data(), static_cast<uint32_t>(file.size())), 1u);
  EXPECT_EQ(ZORUSB20_PllUpdate(file.data(), 80), 1u);
  EXPECT_EQ(ZORUSB20_Fx3FirmUpdate(file.data(), static_cast<uint32_t>(file.size())), 1u);
  // A null pointer with size zero gets the same answer as real contents, so this entry point does
  // not reject its arguments.
  EXPECT_EQ(ZORUSB20_ReconfFpgaupdate(nullptr, 0), 1u);
  EXPECT_EQ(ZORUSB20_GetUSBDesc(descriptor), 1u);
  EXPECT_EQ(ZORUSB20_HaitaOnOff(1), 1u);
  EXPECT_EQ(ZORUSB20_I2CBufferWrite(0x3C, 4, 0, bytes), 1u);
  EXPECT_EQ(ZORUSB20_I2COneBlockReadEx(0x3C, 4, 0, bytes), 1u);
  EXPECT_EQ(ZORUSB30_FpgaUpdate(), 1u);
  EXPECT_EQ(ZORUSB30_GetFWVer(&version), 1u);
  // The output is filled with a fixed 150, although the board is never asked for it.
  EXPECT_EQ(version, 150);
  char text[256];
  EXPECT_EQ(ZORUSB20_GetVersion(text), 1u);
  EXPECT_EQ(ZORUSB30_GetVersion(text), 1u);
  EXPECT_TRUE(sim_->Boards().front()->Journal().empty());
  EXPECT_EQ(bytes[4], 0) << "nothing read into the buffer";
}

// No board is added here: creating the device object with ZORUSB30_Init is enough for these
// queries, and no open is needed. Before that they fail and leave the output at its old value, 7.
TEST_F(FixedAnswers, TheDeviceObjectQueriesNeedTheDeviceObject) {
  int version = 7;
  EXPECT_EQ(ZORUSB30_GetFWVer(&version), ZORUSB20_RET_ERROR_NOT_OPEN);
  EXPECT_EQ(version, 7);
  EXPECT_EQ(ZORUSB30_FpgaUpdate(), ZORUSB20_RET_ERROR_NOT_OPEN);
  ASSERT_NE(ZORUSB30_Init(), nullptr);
  EXPECT_EQ(ZORUSB30_GetFWVer(nullptr), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB30_FpgaUpdate(), 1u);
}

TEST_F(FixedAnswers, TheVersionTextIsTheProductVersionOfTheFileTheLibraryLivesIn) {
  EXPECT_EQ(ZORUSB20_GetVersion(nullptr), ZORUSB20_RET_ERROR_PARAM);
  EXPECT_EQ(ZORUSB30_GetVersion(nullptr), ZORUSB20_RET_ERROR_PARAM);
  // Here the library is linked into the test program.
  const std::string expected = plat::ProductVersionOf(plat::ExecutablePath());
  char text[256];
  // A non-zero fill tells the bytes the call cleared from those it never wrote.
  std::memset(text, 0x55, sizeof text);
  ASSERT_EQ(ZORUSB20_GetVersion(text), 1u);
  // At most 255 characters are kept, so a longer version is cut and the last of the 256 bytes
  // still holds the terminator.
  EXPECT_EQ(std::string(text), expected.substr(0, 255));
  // Starts at the terminator and runs to the end of the buffer: the rest must be zeroed too, with
  // no old bytes handed back to the caller.
  for (std::size_t i = std::strlen(text); i < sizeof text; ++i) ASSERT_EQ(text[i], 0) << "byte " << i;
  char other[256];
  ASSERT_EQ(ZORUSB30_GetVersion(other), 1u);
  EXPECT_EQ(std::memcmp(text, other, sizeof text), 0);
}

// The walk gives -1 both with no board at all and with only a board of other ids. With two
// matching boards the first one added decides, and only that one has its speed set to kSuper here.
TEST_F(FixedAnswers, TheUsbSpeedIsThatOfTheFirstBoardOfTheWalksVendorAndProduct) {
  EXPECT_EQ(BoardUsbSpeed(), -1) << "no board";
  AddBoard("mipi2");  // another vendor and product
  EXPECT_EQ(BoardUsbSpeed(), -1);
  zorsim::BoardProfile superSpeed = Profile("parallel");
  superSpeed.speed = plat::usb::Speed::kSuper;
  AddBoard(superSpeed);
  AddBoard("parallel");
  EXPECT_EQ(BoardUsbSpeed(), static_cast<int>(plat::usb::Speed::kSuper));
  EXPECT_TRUE(sim_->Boards().front()->Journal().empty()) << "the walk opens no board";
}

TEST_F(FixedAnswers, TheDeviceObjectsUnusedRequestsReachTheOpenBoard) {
  std::uint8_t index = 0xEE;
  EXPECT_EQ(DescriptorByte16(&index), ZORUSB20_RET_ERROR_NOT_OPEN);
  EXPECT_EQ(ResetPipe(0), ZORUSB20_RET_ERROR_NOT_OPEN);
  auto board = AddBoard("parallel2");
  InitAndOpen(ZORUSB20_KIND_CONTROL);
  ASSERT_EQ(DescriptorByte16(&index), 1u);
  // Byte 16 of a USB device descriptor is the index of the serial number string, so the answer is
  // compared with the simulated board's own descriptor.
  EXPECT_EQ(index, board->DeviceDescriptor()[16]);
  EXPECT_EQ(ResetPipe(1), 1u);
  EXPECT_EQ(AbortPipe(3), 1u);
  // Platform failures come back as the library's WIN32 marker combined with the system's error
  // code, so a caller can still recover the code. Pipe 99 does not exist on the board.
  EXPECT_EQ(ResetPipe(99), ZORUSB20_RET_ERROR_WIN32 | plat::kErrorInvalidParameter);
  EXPECT_TRUE(board->Journal().empty());
}

// The classes carry no state, so the move on the second assignment leaves b as usable as before.
// The static_assert stops the build when a data member is added, which would change the object
// size that callers were compiled with.
TEST(ExportedClasses, HoldNothingAndAssignmentReturnsTheObject) {
  static_assert(std::is_empty_v<CZORUSB20> && std::is_empty_v<CZORUSB30>);
  CZORUSB20 a, b;
  EXPECT_EQ(&(a = b), &a);
  EXPECT_EQ(&(a = std::move(b)), &a);
  CZORUSB30 c, d;
  EXPECT_EQ(&(c = d), &c);
  EXPECT_EQ(&(c = std::move(d)), &c);
}

}  // namespace
}  // namespace zorusb::test
