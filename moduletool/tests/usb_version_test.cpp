// Tests of the USB speed probe: the identifiers of each variant, the walk's result and the title text.
#include "dru/usb_version.h"

#include <gtest/gtest.h>

#include "sim_boards.h"

namespace dru {
namespace {

// Stands in for the machine's USB devices, so the probe's walk can be tested with known lists. It
// takes a success flag apart from its devices, which lets a test pose a source that cannot list.
class FixedDevices : public CUsbDeviceSource {
public:
  FixedDevices(bool listed, std::vector<UsbDeviceIds> devices)
      : listed_(listed), devices_(std::move(devices)) {}
  // Appends to the caller's vector instead of replacing it, so results of several sources can
  // gather in one list.
  bool List(std::vector<UsbDeviceIds> &devices) override {
    devices.insert(devices.end(), devices_.begin(), devices_.end());
    return listed_;
  }

private:
  bool listed_;
  std::vector<UsbDeviceIds> devices_;
};

// Builds a probe with one source for each pair: the flag is what its List returns, the vector what
// it adds. The sources keep the order given, which decides what counts as the last match.
CGetUSBVersion Probe(std::vector<std::pair<bool, std::vector<UsbDeviceIds>>> lists) {
  std::vector<std::unique_ptr<CUsbDeviceSource>> sources;
  for (auto &[listed, devices] : lists) sources.push_back(std::make_unique<FixedDevices>(listed, devices));
  return CGetUSBVersion(std::move(sources));
}

TEST(UsbProbe, IdentifiersOfEachVariant) {
  struct Case {
    int variant;
    std::uint16_t vendor, product;
    bool match;
  };
  // Variants 1 and 2 share vendor 0x2FA3 and are told apart by product: 0x0340 matches only
  // variant 2, 0x0200 only variant 1. The pair 0xA11F and 0xA120 marks the upper border of a
  // product range.
  const Case cases[] = {
      {1, 0x0525, 0xA110, true},  {1, 0x0525, 0xA11F, true},  {1, 0x0525, 0xA120, false},
      {1, 0x2FA3, 0x0200, true},  {1, 0x2FA3, 0x02FF, true},  {1, 0x2FA3, 0x0130, true},
      {1, 0x2FA3, 0x0310, true},  {1, 0x2FA3, 0x0400, true},  {1, 0x2FA3, 0x0C00, true},
      {1, 0x2FA3, 0x0440, true},  {1, 0x2FA3, 0x0340, false}, {1, 0x04B4, 0xA110, false},
      {2, 0x04B4, 0xA112, true},  {2, 0x2FA3, 0x0340, true},  {2, 0x2FA3, 0x0350, true},
      {2, 0x2FA3, 0x036F, true},  {2, 0x2FA3, 0x0410, true},  {2, 0x2FA3, 0x0C10, true},
      {2, 0x2FA3, 0x0200, false}, {2, 0x0525, 0xA110, false}, {3, 0x2FA3, 0x0340, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(IsDruBoard(c.variant, c.vendor, c.product), c.match)
        << c.variant << " " << std::hex << c.vendor << ":" << c.product;
}

TEST(UsbProbe, LastMatchNoneOrNoList) {
  auto probe =
      Probe({{true, {{0x2FA3, 0x0200, 0x0210}, {0x1D6B, 0x0002, 0x0200}, {0x2FA3, 0x0400, 0x0300}}}});
  EXPECT_EQ(probe.GetUSBVersion(1), 0x0300);  // the last match, whichever board was chosen
  EXPECT_EQ(probe.MatchCount(), 2);
  // No match gives -1, and the count is that of the latest walk, so it falls from 2 back to 0.
  EXPECT_EQ(probe.GetUSBVersion(2), -1);
  EXPECT_EQ(probe.MatchCount(), 0);

  // -2 means that no source could list, as opposed to -1 for lists without a match.
  EXPECT_EQ(Probe({{false, {}}}).GetUSBVersion(1), -2);
  // One source that lists is enough.
  EXPECT_EQ(Probe({{false, {}}, {true, {{0x04B4, 0xA112, 0x0210}}}}).GetUSBVersion(2), 0x0210);
}

TEST(UsbProbe, TheChosenBoardsVersionWhereverItIsListed) {
  const UsbDeviceIds dru03u{0x2FA3, 0x0200, 0x0210, std::pair{0, 0}};
  const UsbDeviceIds kex03{0x2FA3, 0x0400, 0x0300, std::pair{1, 0}};
  const UsbDeviceIds plugged{0x2FA3, 0x0201, 0x0200};  // a device the list cannot tie to a board
  auto probe = Probe({{true, {plugged}}, {true, {dru03u, kex03}}});
  // kex03 is the last match, yet the place {0, 0} picks dru03u, so a known place wins over list
  // order.
  EXPECT_EQ(probe.GetUSBVersion(1, std::pair{0, 0}), 0x0210);
  EXPECT_EQ(probe.MatchCount(), 3);
  EXPECT_EQ(probe.GetUSBVersion(1, std::pair{1, 0}), 0x0300);
  // A chosen board that no list names: the last match, as before.
  EXPECT_EQ(probe.GetUSBVersion(1, std::pair{0, 5}), 0x0300);
  // A device without a place still serves as the fallback.
  EXPECT_EQ(Probe({{true, {plugged}}}).GetUSBVersion(1, std::pair{0, 0}), 0x0200);
}

TEST(UsbProbe, TitleShowsTheReleaseNumbersDigits) {
  EXPECT_EQ(UsbVersionSuffix(0x0210), "(USB2.1)");
  EXPECT_EQ(UsbVersionSuffix(0x0300), "(USB3.0)");
  EXPECT_EQ(UsbVersionSuffix(0x0320), "(USB3.2)");
  EXPECT_EQ(UsbVersionSuffix(0x0110), "(USB1.1)");
  // The high byte is read as two decimal digits: 0x10 shows as 10, not 16.
  EXPECT_EQ(UsbVersionSuffix(0x1000), "(USB10.0)");
  // Decimal 100 is 0x0064, whose high byte is 0, so it gets the same placeholder as the probe's
  // negative results.
  EXPECT_EQ(UsbVersionSuffix(100), "(USB?.?)");
  EXPECT_EQ(UsbVersionSuffix(-1), "(USB?.?)");
  EXPECT_EQ(UsbVersionSuffix(-2), "(USB?.?)");
}

TEST(UsbProbe, SeesTheSimulatedBoardsDescriptors) {
  dru_test::SimBoards sim{"DRU-03U;1:DRU-06"};
  auto source = MakeSimulatedUsbDevices();
  std::vector<UsbDeviceIds> devices;
  ASSERT_TRUE(source->List(devices));
  ASSERT_EQ(devices.size(), 2u);
  // Product and USB release number are separate fields that happen to be equal for this board.
  EXPECT_EQ(devices[0].product, 0x0210);
  EXPECT_EQ(devices[0].bcdUsb, 0x0210);
  EXPECT_EQ(devices[1].product, 0x0350);
}

TEST(UsbProbe, WithoutSimulatedBoardsTheSimulatorListsNothing) {
  ::setenv("ZOR05_SIM_STATE", "/nonexistent/zor05.state", 1);
  ::unsetenv("ZOR05_SIM_BOARDS");
  std::vector<UsbDeviceIds> devices;
  EXPECT_FALSE(MakeSimulatedUsbDevices()->List(devices));
  ::unsetenv("ZOR05_SIM_STATE");
}

}  // namespace
}  // namespace dru
