// Pure rules of the libusb back end.
#include "libusb_rules.h"

#include <libusb.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace plat::usb::detail {

// Turns raw USB facts into the values the rest of the port works with, keeping no state between
// calls. Vendor and product numbers plus bulk endpoints become an interface class, and the
// identifier check comes first, so a foreign device with fitting endpoints still counts as no
// board. Bus and port numbers become a location text and back, and libusb codes become Win32-style
// ones.
bool IsBoardId(std::uint16_t vendorId, std::uint16_t productId) {
  if (vendorId == 0x04B4) return productId == 0xA112;
  if (vendorId == 0x2FA3)
    return productId == 0x0100 || productId == 0x0110 || productId == 0x0130 || productId == 0x0420 ||
           productId == 0x02A0;
  return false;
}

int InterfaceClassOf(std::uint16_t vendorId, std::uint16_t productId, std::span<const std::uint8_t> bulkEndpoints) {
  if (!IsBoardId(vendorId, productId)) return 0;
  auto has = [&](std::uint8_t endpoint) {
    return std::find(bulkEndpoints.begin(), bulkEndpoints.end(), endpoint) != bulkEndpoints.end();
  };
  // Both base endpoints are needed before 0x82 counts: {0x01, 0x82} gives 0, {0x01, 0x81} gives 1
  // and {0x01, 0x81, 0x82} gives 2.
  if (!has(0x01) || !has(0x81)) return 0;
  return has(0x82) ? 2 : 1;
}

std::string LocationText(std::uint8_t bus, std::span<const std::uint8_t> ports) {
  std::string text = std::to_string(bus);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    text += i == 0 ? '-' : '.';
    text += std::to_string(ports[i]);
  }
  return text;
}

// Eats `text` from the front, so "3-1.4" gives bus 3 and ports {1, 4}. A failure may leave a
// partial result in *bus and *ports; use them only after true.
bool ParseLocation(std::string_view text, std::uint8_t *bus, std::vector<std::uint8_t> *ports) {
  ports->clear();
  auto number = [&](std::uint8_t *value) {
    unsigned v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The limit keeps the cast from dropping bits: "256" fails instead of becoming 0.
    if (ec != std::errc() || end == text.data() || v > 255) return false;
    *value = static_cast<std::uint8_t>(v);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
  };
  if (!number(bus)) return false;
  if (text.empty() || text.front() != '-') return false;
  char separator = '-';
  while (!text.empty()) {
    if (text.front() != separator) return false;
    text.remove_prefix(1);
    std::uint8_t port = 0;
    if (!number(&port)) return false;
    ports->push_back(port);
    // From the second port on only '.' separates, so "1-2-3" fails.
    separator = '.';
  }
  return !ports->empty() && ports->size() <= 7;
}

std::string InstanceIdText(std::uint16_t vendorId, std::uint16_t productId, std::string_view location) {
  char head[32];
  // The head takes 22 characters and a terminator, since a 16-bit value never needs more than four
  // hex digits.
  std::snprintf(head, sizeof head, "USB\\VID_%04X&PID_%04X\\", vendorId, productId);
  return head + std::string(location);
}

ErrorCode ErrorFromLibusb(int libusbError) {
  switch (libusbError) {
    case LIBUSB_SUCCESS: return kErrorSuccess;
    case LIBUSB_ERROR_TIMEOUT: return kErrorSemTimeout;
    case LIBUSB_ERROR_NO_DEVICE: return kErrorDeviceNotConnected;
    case LIBUSB_ERROR_NOT_FOUND: return kErrorFileNotFound;
    case LIBUSB_ERROR_ACCESS: return kErrorAccessDenied;
    case LIBUSB_ERROR_BUSY: return kErrorAccessDenied;
    case LIBUSB_ERROR_INVALID_PARAM: return kErrorInvalidParameter;
    case LIBUSB_ERROR_NO_MEM: return kErrorNotEnoughMemory;
    case LIBUSB_ERROR_INTERRUPTED: return kErrorOperationAborted;
    default: return kErrorGenFailure;  // pipe stall, overflow, I/O error
  }
}

ErrorCode ErrorFromTransferStatus(int transferStatus) {
  switch (transferStatus) {
    case LIBUSB_TRANSFER_COMPLETED: return kErrorSuccess;
    case LIBUSB_TRANSFER_TIMED_OUT: return kErrorSemTimeout;
    case LIBUSB_TRANSFER_CANCELLED: return kErrorOperationAborted;
    case LIBUSB_TRANSFER_NO_DEVICE: return kErrorDeviceNotConnected;
    default: return kErrorGenFailure;  // error, stall, overflow
  }
}

}  // namespace plat::usb::detail
