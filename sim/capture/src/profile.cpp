// Built-in profiles of the simulated capture board.
#include "zorsim/profile.h"

#include "simframes/frame_block.h"

namespace zorsim {

int BoardProfile::BoardKind() const {
  if ((identifier[0] == 'K' || identifier[0] == 'D') && identifier[1] == 'G') return 1;
  if (identifier[0] == 'U' && identifier[1] == 'G') return 2;
  return 0;
}

std::uint32_t BoardProfile::FramePeriod() const {
  // The period every frame block's header carries.
  return frameRate > 0 ? FramePeriodMicros(NominalFramePeriod(frameRate)) : 0;
}

namespace {

BoardProfile Parallel() {
  BoardProfile p;
  p.name = "parallel";
  p.model = "ZOR-09";
  p.serial = "ZS09P0001";
  p.vendorId = 0x04B4;
  p.productId = 0xA112;
  p.interfaceClass = 1;
  p.identifier = {'K', 'G', '0', '9'};
  p.fpgaVersion = 0x0123;
  p.configRegister = 0x4;  // board kind bits 2-3 = 1, clock selection 0
  p.width = 640;
  p.height = 480;
  p.frameRate = 30.0;
  p.dataType = 0;
  p.pictureType = 0;  // UYVY
  // A sensor with 16-bit register addresses and its chip identifier, and an 8-bit-address EEPROM.
  p.cameras.push_back({"sensor", 0x3C, 2, {{0x300A, 0x56}, {0x300B, 0x40}}});
  p.cameras.push_back({"eeprom", 0x50, 1, {{0x00, 0x5A}, {0x01, 0xA5}}});
  return p;
}

BoardProfile Mipi() {
  BoardProfile p;
  p.name = "mipi";
  p.model = "DRU-06";
  p.serial = "ZS06M0001";
  p.vendorId = 0x2FA3;
  p.productId = 0x0110;
  p.interfaceClass = 1;
  p.identifier = {'U', 'G', '0', '6'};
  p.fpgaVersion = 0x0210;
  p.configRegister = 0x8;  // board kind bits 2-3 = 2, clock selection 0
  p.width = 1920;
  p.height = 1080;
  p.frameRate = 30.0;
  // YUV 4:2:2, as a fresh ZORMon expects; RAW and the other data types come with --data-type.
  p.dataType = 0x1E;
  p.pictureType = 0;  // UYVY
  p.cameras.push_back({"sensor", 0x1A, 2, {{0x0016, 0x04}, {0x0017, 0x77}}});
  return p;
}

BoardProfile SecondClass(BoardProfile p, std::uint16_t productId) {
  p.name += "2";
  p.serial += "B";
  p.vendorId = 0x2FA3;
  p.productId = productId;
  p.interfaceClass = 2;
  p.speed = plat::usb::Speed::kSuper;  // the boards of the second class attach over USB 3
  return p;
}

}  // namespace

const std::vector<BoardProfile> &BuiltinProfiles() {
  static const std::vector<BoardProfile> profiles = {Parallel(), SecondClass(Parallel(), 0x0100), Mipi(),
                                                     SecondClass(Mipi(), 0x0130)};
  return profiles;
}

std::optional<BoardProfile> FindProfile(std::string_view name) {
  for (const BoardProfile &p : BuiltinProfiles())
    if (p.name == name) return p;
  return std::nullopt;
}

}  // namespace zorsim
