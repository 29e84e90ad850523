// Board profiles of the simulated capture board: identity, USB face, camera picture and I2C devices.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/usb_port.h"
#include "zorsim/i2c.h"

namespace zorsim {

struct BoardProfile {
  std::string name;   // "parallel", "mipi", ...
  std::string model;  // shown to people: "ZOR-09", "DRU-06"
  std::string serial;
  // USB face.
  std::uint16_t vendorId = 0x04B4;
  std::uint16_t productId = 0xA112;
  int interfaceClass = 1;  // 1: one IN endpoint 0x81 for replies and data; 2: data on 0x02 / 0x82
  std::uint16_t maxPacketSize = 512;
  std::uint32_t maxTransferSize = 4u << 20;
  plat::usb::Speed speed = plat::usb::Speed::kHigh;  // the attachment the host sees
  // Board identity registers.
  std::array<char, 4> identifier{'K', 'G', '0', '9'};  // 0x080000D0 .. 0x080000DC
  std::uint16_t fpgaVersion = 0x0123;                  // four BCD digits: 0x080000C4 high, 0x080000C0 low
  std::uint32_t configRegister = 0x4;                  // 0x08000000
  std::uint8_t gpioInputs = 0;                         // 0x10000034 bits 8-15
  // Camera picture as the receiver measures it.
  std::uint32_t width = 640;
  std::uint32_t height = 480;
  double frameRate = 30.0;
  std::uint8_t dataType = 0;  // MIPI CSI-2 data type (0x1000005C bits 0-5); 0 on a parallel board
  int pictureType = 0;        // the suite's picture type 0-14 that the frame producer sends
  // Recording memory: the rate at which slots fill, and a cap on the bytes of every slot (0: as
  // the library programs them, 64 MiB) so that tests need not move 256 MiB per recording.
  double recordBytesPerSecond = 400e6;
  std::uint64_t recordSlotBytes = 0;
  // Devices on the camera's I2C bus.
  std::vector<CameraDeviceProfile> cameras;

  // 1 parallel ('K' or 'D' then 'G'), 2 MIPI ('U' then 'G'), 0 otherwise.
  int BoardKind() const;
  // The frame period in microseconds, as the receiver measures it (register 0x10000054, whose
  // 20-bit field the MIPI information reports) and as every frame block's header carries it.
  std::uint32_t FramePeriod() const;
};

// "parallel" (ZOR-09, 'K','G', first class), "parallel2" (the same under the second class),
// "mipi" (DRU-06, 'U','G', first class), "mipi2" (second class).
const std::vector<BoardProfile> &BuiltinProfiles();
std::optional<BoardProfile> FindProfile(std::string_view name);

}  // namespace zorsim
