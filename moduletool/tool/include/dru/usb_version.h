// USB speed probe: the USB release number of an attached DRU board, from the devices' descriptors.
//
// The probe looks at every USB device the system lists (libusb's device list) and at the simulated
// module boards. It takes the release number (bcdUSB) of the board the tool chose when a list
// names that board, else that of the last device whose vendor and product ids are those of a DRU
// board of the probe's variant.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dru {

struct UsbDeviceIds {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  std::uint16_t bcdUsb = 0;
  // The module board (family, index) the device is, when the list knows it.
  std::optional<std::pair<int, int>> board = std::nullopt;
};

// A list of attached devices: false when the list cannot be obtained.
class CUsbDeviceSource {
public:
  virtual ~CUsbDeviceSource() = default;
  virtual bool List(std::vector<UsbDeviceIds> &devices) = 0;
};

// The devices the system lists, through libusb.
std::unique_ptr<CUsbDeviceSource> MakeSystemUsbDevices();
// The simulated module boards of the state file the ZOR05API stand-in uses.
std::unique_ptr<CUsbDeviceSource> MakeSimulatedUsbDevices();

// True when a device of these ids is a DRU board of `variant` (1 or 2).
bool IsDruBoard(int variant, std::uint16_t vendor, std::uint16_t product);

class CGetUSBVersion {
public:
  // The system's devices, then the simulated boards.
  CGetUSBVersion();
  explicit CGetUSBVersion(std::vector<std::unique_ptr<CUsbDeviceSource>> sources);
  virtual ~CGetUSBVersion();
  CGetUSBVersion(CGetUSBVersion &&) noexcept = default;
  CGetUSBVersion &operator=(CGetUSBVersion &&) noexcept = default;

  // The release number of the `chosen` board (family, index) when a source lists it as a matching
  // device, else of the last matching device; -1 when neither was found, -2 when no source could list its
  // devices.
  int GetUSBVersion(int variant, std::optional<std::pair<int, int>> chosen = std::nullopt);
  int MatchCount() const { return count_; }

private:
  int count_ = 0;
  int version_ = 0;
  int variant_ = 0;
  std::vector<std::unique_ptr<CUsbDeviceSource>> sources_;
};

// The title's USB part for a probe result: "(USB2.1)" from the release number's digits (0x0210),
// or "(USB?.?)" for a result below 101.
std::string UsbVersionSuffix(int result);
inline bool UsbVersionKnown(int result) { return result >= 101; }

}  // namespace dru
