// Tests of the libusb back end's rules: board filter, class by endpoints, paths, error numbers.
#include "libusb_rules.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <fstream>
#include <set>

#include "platform/usb_port.h"

namespace plat::usb::detail {
namespace {

// Checks the libusb back end's rules as plain functions, then the back end as a whole. IsBoardId
// ties the tests together: a table pins down which identifier pairs it accepts, and later tests
// hold the udev rules file and the listed boards against it. The tests share no state, but the
// last two depend on their surroundings, one on the file named by ZOR_USB_RULES_FILE and the other
// on the machine's USB bus.
TEST(LibusbRules, AcceptsExactlyTheDriverPairs) {
  struct Case {
    std::uint16_t vid, pid;
    bool board;
  };
  // Two of the refused rows join the vendor of one accepted pair with the product of another, so
  // checking vendor and product separately would fail here.
  const Case cases[] = {
      {0x04B4, 0xA112, true},  {0x2FA3, 0x0100, true},  {0x2FA3, 0x0110, true},  {0x2FA3, 0x0130, true},
      {0x2FA3, 0x0420, true},  {0x2FA3, 0x02A0, true},  {0x04B4, 0x0130, false}, {0x2FA3, 0xA112, false},
      {0x2FA3, 0x0120, false}, {0x1234, 0x0100, false}, {0x04B4, 0x00F3, false},
  };
  for (const Case &c : cases) EXPECT_EQ(IsBoardId(c.vid, c.pid), c.board) << std::hex << c.vid << ":" << c.pid;
}

TEST(LibusbRules, ClassFollowsTheEndpoints) {
  // Bit 7 of an endpoint address means device to host: 0x01 and 0x81 are the two directions of
  // endpoint 1. That pair alone gives class 1, adding 0x02 and 0x82 gives class 2, and a set
  // without a full first pair gives 0.
  const std::uint8_t shared[] = {0x01, 0x81};
  const std::uint8_t separate[] = {0x01, 0x81, 0x02, 0x82};
  const std::uint8_t onlyIn82[] = {0x01, 0x82};
  const std::uint8_t noCommand[] = {0x02, 0x81, 0x82};
  EXPECT_EQ(InterfaceClassOf(0x2FA3, 0x0100, shared), 1);
  EXPECT_EQ(InterfaceClassOf(0x2FA3, 0x0100, separate), 2);
  EXPECT_EQ(InterfaceClassOf(0x2FA3, 0x0100, onlyIn82), 0);
  EXPECT_EQ(InterfaceClassOf(0x2FA3, 0x0100, noCommand), 0);
  EXPECT_EQ(InterfaceClassOf(0x1234, 0x0100, separate), 0);  // the right pipes on a foreign device
}

TEST(LibusbRules, LocationsRoundTripAndRejectJunk) {
  const std::uint8_t ports[] = {3, 2, 14};
  EXPECT_EQ(LocationText(1, ports), "1-3.2.14");
  std::uint8_t bus = 0;
  std::vector<std::uint8_t> parsed;
  ASSERT_TRUE(ParseLocation("1-3.2.14", &bus, &parsed));
  EXPECT_EQ(bus, 1);
  EXPECT_EQ(parsed, std::vector<std::uint8_t>({3, 2, 14}));
  // Besides missing parts and wrong separators, 256 and 300 do not fit the 8-bit numbers, and the
  // last text has eight ports, more than the seven a USB path can hold.
  for (const char *bad : {"", "1", "1-", "1-3.", "1.3", "x-1", "1-3-2", "1-256", "300-1", "1-1.2.3.4.5.6.7.8"})
    EXPECT_FALSE(ParseLocation(bad, &bus, &parsed)) << bad;
}

TEST(LibusbRules, InstanceIdCarriesUpperCaseHexIdentifiers) {
  // The doubled backslashes are C++ escapes; the text itself has single ones.
  EXPECT_EQ(InstanceIdText(0x2FA3, 0x02A0, "1-3"), "USB\\VID_2FA3&PID_02A0\\1-3");
}

TEST(LibusbRules, ErrorsMapToWin32Numbers) {
  EXPECT_EQ(ErrorFromTransferStatus(LIBUSB_TRANSFER_COMPLETED), kErrorSuccess);
  EXPECT_EQ(ErrorFromTransferStatus(LIBUSB_TRANSFER_TIMED_OUT), kErrorSemTimeout);
  EXPECT_EQ(ErrorFromTransferStatus(LIBUSB_TRANSFER_CANCELLED), kErrorOperationAborted);
  EXPECT_EQ(ErrorFromTransferStatus(LIBUSB_TRANSFER_NO_DEVICE), kErrorDeviceNotConnected);
  // Stall and overflow share the general failure number, so a caller cannot tell them apart by the
  // error.
  EXPECT_EQ(ErrorFromTransferStatus(LIBUSB_TRANSFER_STALL), kErrorGenFailure);
  EXPECT_EQ(ErrorFromTransferStatus(LIBUSB_TRANSFER_OVERFLOW), kErrorGenFailure);
  EXPECT_EQ(ErrorFromLibusb(LIBUSB_ERROR_NO_DEVICE), kErrorDeviceNotConnected);
  EXPECT_EQ(ErrorFromLibusb(LIBUSB_ERROR_ACCESS), kErrorAccessDenied);
  EXPECT_EQ(ErrorFromLibusb(LIBUSB_ERROR_TIMEOUT), kErrorSemTimeout);
}

// The udev rule must open exactly the boards the back end lists.
TEST(LibusbRules, UdevRuleNamesTheSamePairs) {
  std::ifstream rules(ZOR_USB_RULES_FILE);
  ASSERT_TRUE(rules) << ZOR_USB_RULES_FILE;
  // Each allowing line reads: ATTR{idVendor}=="xxxx", ATTR{idProduct}=="xxxx", GOTO=...
  auto quoted = [](const std::string &line, const std::string &key) -> long {
    const auto at = line.find(key + "==\"");
    if (at == std::string::npos) return -1;
    // Skips the key and the three characters ==" after it, then reads four hex digits: for
    // ATTR{idVendor}, 14 characters long, the digits start 17 past the match.
    return std::stol(line.substr(at + key.size() + 3, 4), nullptr, 16);
  };
  std::set<std::pair<unsigned, unsigned>> named;
  for (std::string line; std::getline(rules, line);) {
    const long vid = quoted(line, "ATTR{idVendor}"), pid = quoted(line, "ATTR{idProduct}");
    // A line that lacks either identifier gives -1 and is passed over; a pair named twice counts
    // once in the set.
    if (vid >= 0 && pid >= 0) named.insert({static_cast<unsigned>(vid), static_cast<unsigned>(pid)});
  }
  // The table of driver pairs has six accepted rows. Six distinct pairs here, with IsBoardId
  // accepting them below, therefore leave no row of that table out of the rules file.
  EXPECT_EQ(named.size(), 6u);
  for (const auto &[vid, pid] : named)
    EXPECT_TRUE(IsBoardId(static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(pid))) << vid << ":" << pid;
}

// Without boards (as on a build machine) the back end lists nothing and opens nothing.
TEST(LibusbBackend, WithoutBoardsListsAndOpensNothing) {
  auto backend = MakeLibusbBackend();
  std::vector<DeviceInterface> members;
  backend->List(kFirstInterfaceClass, &members);
  backend->List(kSecondInterfaceClass, &members);
  // The loop passes on an empty list and also holds on a machine with boards attached, where the
  // listed ones must satisfy the filter.
  for (const DeviceInterface &m : members) EXPECT_TRUE(IsBoardId(m.vendorId, m.productId)) << m.instanceId;
  std::unique_ptr<Device> device;
  // Three ways to miss: a well-formed location with no board expected there, a path with another
  // back end's prefix, and a location that does not parse.
  EXPECT_EQ(backend->Open("usb:250-9.9", &device), kErrorFileNotFound);
  EXPECT_EQ(backend->Open("sim:/nowhere", &device), kErrorFileNotFound);
  EXPECT_EQ(backend->Open("usb:junk", &device), kErrorFileNotFound);
}

}  // namespace
}  // namespace plat::usb::detail
