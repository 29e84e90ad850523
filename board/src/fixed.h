// What the library can tell about the boards' USB attachment.
#pragma once

namespace zorusb {

// The speed of the first board of vendor 0x04B4 product 0xA112 that the port lists (the numbers
// of plat::usb::Speed: 1 low, 2 full, 3 high, 4 super, 5 super-plus speed, 0 unknown), or -1
// when no such board is attached. Nothing in the suite asks for it.
int BoardUsbSpeed();

}  // namespace zorusb
