// The controller of the older board generation, kept as I2C device 8: a register image in the shared
// state whose writes and reads reach the current board's receiver, timing block and GPIO.
#pragma once
#include <cstdint>

namespace zorusb {

// The I2C address that stands for the register image instead of a device on the camera's bus.
inline constexpr int kImageDevice = 8;

// data[0] selects the register; the bytes after it are written from there on, each with its effect
// on the board. 1, or the code of the GPIO write when register 1 was among them.
std::uint32_t WriteImage(unsigned count, const std::uint8_t *data);
// `count` bytes from the selected register on; the GPIO inputs and the sync register are read from
// the board first. 1, or the code of the first failing board read.
std::uint32_t ReadImage(unsigned count, std::uint8_t *buffer);

}  // namespace zorusb
