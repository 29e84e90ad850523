// The arithmetic of monitoring: window registers, slot layout, MIPI channel map and the scaling of
// frame widths by capture mode and data type. No I/O, so that it is tested alone.
#pragma once
#include <array>
#include <cstdint>

#include "protocol.h"

namespace zorusb::monitoring {

using protocol::WidthContext;

// Values for 0xB0000010 to 0xB000001C from a cut-out in camera pixels: MIPI boards count x and
// width in pixel pairs, a narrow bus with two-byte samples in bytes.
std::array<std::uint32_t, 4> WindowRegisters(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                             std::uint32_t height, const WidthContext &context);

// 0x70000204 and 0x70000214 for a number of frame slots.
std::uint32_t SlotCountRegister(std::uint32_t slots);
std::uint32_t SlotLayoutRegister(std::uint32_t slots);

// Bits 4-23 of 0x10000068 for a virtual channel (0 to 3), with its embedded-line bit.
std::uint32_t ChannelMap(std::uint32_t virtualChannel, bool embeddedLine);

// A poll's view of a frame: the widths (words 2 and 6) in pixels as the status reports them, and
// the bytes per pixel the frame byte count is taken with.
struct PollScale {
  std::uint32_t cameraWidth;
  std::uint32_t frameWidth;
  std::uint32_t factor;
};
PollScale ScalePoll(std::uint32_t cameraWidth, std::uint32_t frameWidth, const WidthContext &context);

// The width of ZORUSB20_MonGetHeader from a header width.
std::uint32_t ScaleHeaderWidth(std::uint32_t width, const WidthContext &context);

}  // namespace zorusb::monitoring
