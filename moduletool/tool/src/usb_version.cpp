// USB speed probe over libusb's device list and the simulated module boards.
#include "dru/usb_version.h"

#include <libusb.h>

#include <cstdio>

#include "modsim/module_board.h"

namespace dru {
namespace {

// Entries from this source carry no board position, so they can match by product id but never as
// the chosen board.
class SystemUsbDevices : public CUsbDeviceSource {
public:
  bool List(std::vector<UsbDeviceIds> &devices) override {
    libusb_context *context = nullptr;
    if (libusb_init(&context) != 0) return false;
    libusb_device **list = nullptr;
    const ssize_t n = libusb_get_device_list(context, &list);
    if (n < 0) {
      libusb_exit(context);
      return false;
    }
    for (ssize_t i = 0; i < n; ++i) {
      // The descriptor comes from the system's cache: no device is opened.
      libusb_device_descriptor descriptor{};
      if (libusb_get_device_descriptor(list[i], &descriptor) != 0) continue;
      devices.push_back({descriptor.idVendor, descriptor.idProduct, descriptor.bcdUSB});
    }
    // The 1 also drops the reference held on each device. The list must be released before the
    // context it came from.
    libusb_free_device_list(list, 1);
    libusb_exit(context);
    return true;
  }
};

// Returns false when no simulated set can be attached, which GetUSBVersion treats as no list
// rather than an empty one. Each entry carries its family and index, so the chosen board can be
// recognised.
class SimulatedUsbDevices : public CUsbDeviceSource {
public:
  bool List(std::vector<UsbDeviceIds> &devices) override {
    modsim::ModuleBoardSet set;
    if (!modsim::AttachFromEnvironment(set, nullptr)) return false;
    for (int family = 0; family < modsim::kFamilyCount; ++family) {
      for (int index = 0; index < set.BoardCount(family); ++index) {
        if (const auto identity = set.Identity({family, index}))
          devices.push_back(
              {identity->usbVendor, identity->usbProduct, identity->bcdUsb, std::pair{family, index}});
      }
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<CUsbDeviceSource> MakeSystemUsbDevices() { return std::make_unique<SystemUsbDevices>(); }

std::unique_ptr<CUsbDeviceSource> MakeSimulatedUsbDevices() {
  return std::make_unique<SimulatedUsbDevices>();
}

// The masks accept ranges: 0xFFF0 with 0x0130 takes 0x0130 to 0x013F. 0xF4F0 also ignores bits 8,
// 9 and 11, so 0x0405 and 0x0D0A both match 0x0400. Variants other than 1 and 2 match nothing.
bool IsDruBoard(int variant, std::uint16_t vendor, std::uint16_t product) {
  const unsigned p = product;
  if (variant == 1) {
    if (vendor == 0x0525) return (p & 0xFFF0) == 0xA110;
    if (vendor == 0x2FA3)
      return (p & 0xFF00) == 0x0200 || (p & 0xFFF0) == 0x0130 || (p & 0xFFF0) == 0x0310 ||
             (p & 0xF4F0) == 0x0400 || (p & 0xF4F0) == 0x0440;
    return false;
  }
  if (variant == 2) {
    if (vendor == 0x04B4) return (p & 0xFFF0) == 0xA110;
    if (vendor == 0x2FA3)
      return (p & 0xFFF0) == 0x0340 || (p & 0xFFF0) == 0x0350 || (p & 0xFFF0) == 0x0360 ||
             (p & 0xF4F0) == 0x0410;
    return false;
  }
  return false;
}

// The order matters: when no entry is the chosen board, the last match wins, so a simulated board
// takes precedence over a system device.
CGetUSBVersion::CGetUSBVersion() {
  sources_.push_back(MakeSystemUsbDevices());
  sources_.push_back(MakeSimulatedUsbDevices());
}

CGetUSBVersion::CGetUSBVersion(std::vector<std::unique_ptr<CUsbDeviceSource>> sources)
    : sources_(std::move(sources)) {}

CGetUSBVersion::~CGetUSBVersion() = default;

// Returns the bcdUSB value of the chosen board, else that of the last match; -1 means no device
// matched and -2 that no source could give a list. An empty choice must not be compared with
// device.board, because two empty optionals are equal and a system device would count as chosen.
int CGetUSBVersion::GetUSBVersion(int variant, std::optional<std::pair<int, int>> chosen) {
  variant_ = variant;
  count_ = 0;
  version_ = 0;
  bool listed = false;
  std::optional<int> chosenVersion;
  for (const auto &source : sources_) {
    std::vector<UsbDeviceIds> devices;
    // One failing source does not end the probe; the others can still supply the answer.
    if (!source->List(devices)) continue;
    listed = true;
    for (const UsbDeviceIds &device : devices) {
      if (!IsDruBoard(variant_, device.vendor, device.product)) continue;
      // With several boards attached, the last match may be another board than the one in use.
      if (chosen && device.board == chosen && !chosenVersion) chosenVersion = device.bcdUsb;
      ++count_;
      version_ = device.bcdUsb;
    }
  }
  if (!listed) return -2;
  if (chosenVersion) return *chosenVersion;
  return count_ > 0 ? version_ : -1;
}

std::string UsbVersionSuffix(int result) {
  if (!UsbVersionKnown(result)) return "(USB?.?)";
  // bcdUSB is binary-coded decimal JJ.M.N: the major version in the high byte, the minor in the
  // next nibble.
  const int major = (result >> 12 & 0xF) * 10 + (result >> 8 & 0xF);
  // For 0x0210 the high byte gives major 2 and this nibble gives minor 1, so the text is
  // "(USB2.1)". The lowest digit is not shown.
  const int minor = result >> 4 & 0xF;
  char text[32];
  std::snprintf(text, sizeof text, "(USB%d.%d)", major, minor);
  return text;
}

}  // namespace dru
