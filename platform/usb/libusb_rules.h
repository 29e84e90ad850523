// Pure rules of the libusb back end: which devices are boards, their class, paths and error numbers.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

namespace plat::usb::detail {

// The vendor/product pairs the boards' driver binds (and the udev rule opens to users).
bool IsBoardId(std::uint16_t vendorId, std::uint16_t productId);

// 1 for the first interface class, 2 for the second, 0 for a device that is not a board: a board
// has bulk endpoints 0x01 and 0x81; one that also has 0x82 belongs to the second class.
int InterfaceClassOf(std::uint16_t vendorId, std::uint16_t productId, std::span<const std::uint8_t> bulkEndpoints);

// "<bus>-<port>.<port>..." (the sysfs name), and back.
std::string LocationText(std::uint8_t bus, std::span<const std::uint8_t> ports);
bool ParseLocation(std::string_view text, std::uint8_t *bus, std::vector<std::uint8_t> *ports);

// "USB\VID_2FA3&PID_0100\<location>".
std::string InstanceIdText(std::uint16_t vendorId, std::uint16_t productId, std::string_view location);

// Win32-style numbers for libusb results and transfer states.
ErrorCode ErrorFromLibusb(int libusbError);
ErrorCode ErrorFromTransferStatus(int transferStatus);

}  // namespace plat::usb::detail
