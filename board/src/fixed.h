// What the library can tell about the boards' USB attachment, and the device object's requests
// that the older API kept.
#pragma once
#include <cstdint>

namespace zorusb {

// The speed of the first board of vendor 0x04B4 product 0xA112 that the port lists (the numbers
// of plat::usb::Speed: 1 low, 2 full, 3 high, 4 super, 5 super-plus speed, 0 unknown), or -1
// when no such board is attached. Nothing in the suite asks for it.
int BoardUsbSpeed();

// Requests of the open board that nothing in the suite makes: byte 16 of the device descriptor
// (the serial-number string index), and the reset and the abort of pipe `pipeIndex`. 1,
// ZORUSB20_RET_ERROR_NOT_OPEN without device object, or ZORUSB20_RET_ERROR_WIN32 | the error.
std::uint32_t DescriptorByte16(std::uint8_t *value);
std::uint32_t ResetPipe(std::uint32_t pipeIndex);
std::uint32_t AbortPipe(std::uint32_t pipeIndex);

}  // namespace zorusb
