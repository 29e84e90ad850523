// The library's version text, the entry points of the older API that answer without doing
// anything, the two exported classes without data, the USB speed of the first board and the
// device object's requests that nothing makes.
#include "fixed.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string>

#include "ZORUSB20.h"
#include "device.h"
#include "guard.h"
#include "platform/module.h"
#include "platform/usb_port.h"
#include "transport.h"

namespace zorusb {
namespace {

constexpr std::size_t kVersionTextBytes = 256;
constexpr int kFirmwareVersion = 150;
// The board the speed walk looks for.
constexpr std::uint16_t kWalkVendor = 0x04B4;
constexpr std::uint16_t kWalkProduct = 0xA112;

// The ProductVersion this library's own file carries, read once per process; a file without
// one leaves the text empty.
const std::array<char, kVersionTextBytes> &VersionText() {
  static std::array<char, kVersionTextBytes> text{};
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string version =
        plat::ProductVersionOf(plat::ModulePathOf(reinterpret_cast<const void *>(&VersionText)));
    std::memcpy(text.data(), version.data(), std::min(version.size(), text.size() - 1));
  });
  return text;
}

std::uint32_t CopyVersion(char *out) {
  if (out == nullptr) return ZORUSB20_RET_ERROR_PARAM;
  const auto &text = VersionText();
  std::memcpy(out, text.data(), text.size());
  return kOk;
}

std::uint32_t PipeControl(std::uint32_t code, std::uint32_t pipeIndex) {
  CBulkDevice *device = Process().device.get();
  if (device == nullptr) return ZORUSB20_RET_ERROR_NOT_OPEN;
  const plat::ErrorCode e =
      device->Control(code, &pipeIndex, sizeof pipeIndex, nullptr, 0, plat::usb::DefaultTimeout());
  return e == plat::kErrorSuccess ? kOk : Win32Failure(e);
}

}  // namespace

int BoardUsbSpeed() {
  for (const plat::usb::Guid &interfaceClass :
       {plat::usb::kFirstInterfaceClass, plat::usb::kSecondInterfaceClass}) {
    for (const plat::usb::DeviceInterface &member : plat::usb::ListInterfaces(interfaceClass)) {
      if (member.vendorId == kWalkVendor && member.productId == kWalkProduct)
        return static_cast<int>(member.speed);
    }
  }
  return -1;
}

std::uint32_t DescriptorByte16(std::uint8_t *value) {
  CBulkDevice *device = Process().device.get();
  if (device == nullptr) return ZORUSB20_RET_ERROR_NOT_OPEN;
  std::array<std::uint8_t, plat::usb::kDeviceDescriptorSize> descriptor{};
  const plat::ErrorCode e =
      device->Control(plat::usb::kIoctlGetDeviceDescriptor, nullptr, 0, descriptor.data(), descriptor.size(),
                      plat::usb::DefaultTimeout());
  if (e != plat::kErrorSuccess) return Win32Failure(e);
  *value = descriptor[16];
  return kOk;
}

std::uint32_t ResetPipe(std::uint32_t pipeIndex) {
  return PipeControl(plat::usb::kIoctlResetPipe, pipeIndex);
}
std::uint32_t AbortPipe(std::uint32_t pipeIndex) {
  return PipeControl(plat::usb::kIoctlAbortPipe, pipeIndex);
}

}  // namespace zorusb

using namespace zorusb;

extern "C" {

ZORUSB20_API uint32_t ZORUSB20_GetVersion(char *out) {
  return Guarded([&] { return CopyVersion(out); });
}

ZORUSB20_API uint32_t ZORUSB30_GetVersion(char *out) {
  return Guarded([&] { return CopyVersion(out); });
}

ZORUSB20_API uint32_t ZORUSB30_GetFWVer(int *version) {
  if (Process().device == nullptr) return ZORUSB20_RET_ERROR_NOT_OPEN;
  if (version == nullptr) return ZORUSB20_RET_ERROR_PARAM;
  *version = kFirmwareVersion;
  return kOk;
}

ZORUSB20_API uint32_t ZORUSB30_FpgaUpdate(void) {
  return Process().device == nullptr ? ZORUSB20_RET_ERROR_NOT_OPEN : kOk;
}

// The update, reset and descriptor entry points of the older board generation. The board updates
// itself by other means, so an update hands nothing over and reports success.
ZORUSB20_API uint32_t ZORUSB20_BusReset(void) { return kOk; }
ZORUSB20_API uint32_t ZORUSB20_DeviceReset(void) { return kOk; }
ZORUSB20_API uint32_t ZORUSB20_FirmwareUpdate(const void *, uint32_t) { return kOk; }
ZORUSB20_API uint32_t ZORUSB20_FpgaUpdate(const void *, uint32_t) { return kOk; }
ZORUSB20_API uint32_t ZORUSB20_PllUpdate(const void *, uint32_t) { return kOk; }
ZORUSB20_API uint32_t ZORUSB20_Fx3FirmUpdate(const void *, uint32_t) { return kOk; }
ZORUSB20_API uint32_t ZORUSB20_ReconfFpgaupdate(const void *, uint32_t) { return kOk; }
ZORUSB20_API uint32_t ZORUSB20_GetUSBDesc(void *) { return kOk; }
ZORUSB20_API uint32_t ZORUSB20_HaitaOnOff(int) { return kOk; }
ZORUSB20_API uint32_t ZORUSB20_I2CBufferWrite(int, unsigned, int, const unsigned char *) { return kOk; }
ZORUSB20_API uint32_t ZORUSB20_I2COneBlockReadEx(int, unsigned, int, unsigned char *) { return kOk; }

}  // extern "C"

CZORUSB20 &CZORUSB20::operator=(const CZORUSB20 &) { return *this; }
CZORUSB20 &CZORUSB20::operator=(CZORUSB20 &&) noexcept { return *this; }

CZORUSB30::CZORUSB30() = default;
CZORUSB30 &CZORUSB30::operator=(const CZORUSB30 &) { return *this; }
CZORUSB30 &CZORUSB30::operator=(CZORUSB30 &&) noexcept { return *this; }
