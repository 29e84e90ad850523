// Tests of the USB port's front: class texts, interface information, back-end choice, time-outs.
#include "platform/usb_port.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace plat::usb {
namespace {

// Exercises the port's front without hardware. Interface information is encoded into and decoded
// from plain buffers, while listing and opening go through FixedBackend objects that a
// BackendScope puts in place for as long as it lives. The remaining tests touch process-wide
// settings, the default time-out and an environment variable, or point the simulator back end at a
// missing folder.
TEST(Guid, PrintsTheDriverClasses) {
  EXPECT_EQ(kFirstInterfaceClass.ToString(), "{C1B7C34B-2A7E-4B8B-9EEB-BE549B4DF144}");
  EXPECT_EQ(kSecondInterfaceClass.ToString(), "{688450C4-4F90-40D2-871B-359B8D6E3F65}");
  EXPECT_FALSE(kFirstInterfaceClass == kSecondInterfaceClass);
}

TEST(InterfaceInfo, LaysOutPipesAsTheDriverDoes) {
  const PipeInfo pipes[] = {{0x01, 512, 0x400000}, {0x81, 512, 0x400000}, {0x82, 1024, 0x10000}};
  std::array<std::uint8_t, kInterfaceInfoSize> info;
  // A non-zero fill exposes bytes that the encoder leaves unwritten; a zeroed buffer would hide
  // them.
  info.fill(0xEE);
  EncodeInterfaceInfo(pipes, info);
  // The pipe count is a little-endian 32-bit number at bytes 16 to 19, and the 24-byte pipe
  // entries start at byte 24.
  EXPECT_EQ(info[16], 3);
  EXPECT_EQ(info[17] | info[18] | info[19], 0);
  // Third entry: 24 + 2 * 24 = 72.
  EXPECT_EQ(info[72], 0x00);
  EXPECT_EQ(info[73], 0x04);  // 1024 little-endian
  EXPECT_EQ(info[74], 0x82);
  // The transfer size sits 16 bytes into an entry, little-endian: 0x10000 is stored as 00 00 01
  // 00.
  EXPECT_EQ(info[72 + 16], 0x00);
  EXPECT_EQ(info[72 + 17], 0x00);
  EXPECT_EQ(info[72 + 18], 0x01);
  EXPECT_EQ(info[75], 0);  // unused bytes are zero, not left over
  EXPECT_EQ(info[1023], 0);
  EXPECT_EQ(DecodeInterfaceInfo(info), std::vector<PipeInfo>(std::begin(pipes), std::end(pipes)));
}

TEST(InterfaceInfo, DecodeNeverReadsPastTheBuffer) {
  std::array<std::uint8_t, kInterfaceInfoSize> info{};
  const PipeInfo pipe{0x81, 64, 4096};
  EncodeInterfaceInfo(std::span<const PipeInfo>(&pipe, 1), info);
  info[16] = 0xFF;  // a count far beyond the buffer
  info[17] = 0xFF;
  // The stored count is now 0xFFFF, yet decoding stops at kMaxPipes, so a count from outside
  // cannot drive the reads.
  EXPECT_EQ(DecodeInterfaceInfo(info).size(), kMaxPipes);
  // A partial entry is dropped: 30 bytes hold the 24 before the entries and 6 of the first, giving
  // none, while 48 = 24 + 24 hold exactly one.
  EXPECT_EQ(DecodeInterfaceInfo(std::span<const std::uint8_t>(info.data(), 30)).size(), 0u);
  EXPECT_EQ(DecodeInterfaceInfo(std::span<const std::uint8_t>(info.data(), 48)).size(), 1u);
  EXPECT_TRUE(DecodeInterfaceInfo({}).empty());
}

// A back end with a fixed list, to watch the port's choice and order.
class FixedBackend : public Backend {
public:
  FixedBackend(std::string prefix, int members, Guid cls) : prefix_(std::move(prefix)), members_(members), cls_(cls) {}
  void List(const Guid &interfaceClass, std::vector<DeviceInterface> *out) override {
    if (!(interfaceClass == cls_)) return;
    // Appends without clearing `out`, so the members of several back ends can gather in one list.
    for (int i = 0; i < members_; ++i)
      out->push_back({prefix_ + std::to_string(i), "USB\\VID_2FA3&PID_0100\\" + std::to_string(i), 0x2FA3, 0x0100});
  }
  ErrorCode Open(const std::string &path, std::unique_ptr<Device> *) override {
    // rfind with position 0 tests just the start of the path. A foreign path is refused before
    // `opened` is set, so an empty `opened` shows that the back end did not claim one.
    if (path.rfind(prefix_, 0) != 0) return kErrorFileNotFound;
    opened = path;
    return kErrorAccessDenied;  // distinct, so the test sees which back end answered
  }
  std::string opened;

private:
  std::string prefix_;
  int members_;
  Guid cls_;
};

TEST(BackendScope, ListsMembersOfAllBackEndsInOrderAndCapsAtSixteen) {
  auto a = std::make_shared<FixedBackend>("a:", 10, kFirstInterfaceClass);
  auto b = std::make_shared<FixedBackend>("b:", 10, kFirstInterfaceClass);
  BackendScope scope({a, b});
  std::vector<DeviceInterface> members = ListInterfaces(kFirstInterfaceClass);
  // The two back ends offer 10 + 10 = 20 members, cut to 16: a:0 to a:9, then b:0 to b:5.
  ASSERT_EQ(members.size(), kMaxMembers);
  EXPECT_EQ(members[9].devicePath, "a:9");
  EXPECT_EQ(members[10].devicePath, "b:0");
  EXPECT_TRUE(ListInterfaces(kSecondInterfaceClass).empty());

  DeviceInterface member;
  EXPECT_EQ(GetInterface(kFirstInterfaceClass, 15, &member), kErrorSuccess);
  EXPECT_EQ(member.devicePath, "b:5");
  // Index 16 is past the cap, although the second back end has further members of its own.
  EXPECT_EQ(GetInterface(kFirstInterfaceClass, 16, &member), kErrorNoMoreItems);
  EXPECT_EQ(GetInterface(kSecondInterfaceClass, 0, &member), kErrorNoMoreItems);
}

TEST(BackendScope, OpenGoesToTheBackEndThatOwnsThePath) {
  auto a = std::make_shared<FixedBackend>("a:", 1, kFirstInterfaceClass);
  auto b = std::make_shared<FixedBackend>("b:", 1, kSecondInterfaceClass);
  BackendScope scope({a, b});
  std::unique_ptr<Device> device;
  // The first back end answers file not found, which sends the search on to the second; that one's
  // access error comes back unchanged.
  EXPECT_EQ(OpenDevice("b:0", &device), kErrorAccessDenied);
  EXPECT_EQ(b->opened, "b:0");
  EXPECT_TRUE(a->opened.empty());
  EXPECT_EQ(OpenDevice("c:0", &device), kErrorFileNotFound);
  EXPECT_EQ(device, nullptr);
}

TEST(BackendScope, InnermostScopeWinsAndEndsWithItsLifetime) {
  auto outer = std::make_shared<FixedBackend>("outer:", 2, kFirstInterfaceClass);
  auto inner = std::make_shared<FixedBackend>("inner:", 1, kFirstInterfaceClass);
  BackendScope a({outer});
  {
    BackendScope b({inner});
    // The inner scope hides the outer one instead of adding to it: 1 member, not 2 + 1 = 3.
    EXPECT_EQ(ListInterfaces(kFirstInterfaceClass).size(), 1u);
  }
  EXPECT_EQ(ListInterfaces(kFirstInterfaceClass).size(), 2u);
}

TEST(Port, DefaultTimeoutIsSettable) {
  // The time-out belongs to the whole process, so it is saved here and put back at the end for the
  // tests that follow.
  const Milliseconds before = DefaultTimeout();
  EXPECT_GT(before.count(), 0);
  SetDefaultTimeout(Milliseconds(20));
  EXPECT_EQ(DefaultTimeout(), Milliseconds(20));
  SetDefaultTimeout(before);
}

TEST(Port, SimulatorFolderFollowsTheEnvironment) {
  ::setenv("ZOR_SIM_DIR", "/tmp/zor-test-folder", 1);
  EXPECT_EQ(SimulatorFolder(), "/tmp/zor-test-folder");
  ::unsetenv("ZOR_SIM_DIR");
  const std::string folder = SimulatorFolder();
  // Just the ending is checked, as the test does not fix the folder's beginning. The size test
  // comes first because a shorter text would make size() - 4 wrap and compare throw.
  EXPECT_TRUE(folder.size() > 4 && folder.compare(folder.size() - 4, 4, "/sim") == 0) << folder;
}

TEST(SimulatorBackend, AnEmptyOrMissingFolderHasNoBoards) {
  // A missing folder is treated as one without boards: listing adds nothing, and a path inside it
  // gives the same error as a foreign one.
  auto backend = MakeSimulatorBackend("/nonexistent/zor-sim");
  std::vector<DeviceInterface> members;
  backend->List(kFirstInterfaceClass, &members);
  EXPECT_TRUE(members.empty());
  std::unique_ptr<Device> device;
  EXPECT_EQ(backend->Open("sim:/nonexistent/zor-sim/a.sock", &device), kErrorFileNotFound);
  EXPECT_EQ(backend->Open("usb:1-1", &device), kErrorFileNotFound);
}

}  // namespace
}  // namespace plat::usb
