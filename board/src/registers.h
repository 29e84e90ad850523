// Addresses of the board registers that the library reads and writes.
#pragma once
#include <cstdint>

namespace zorusb::reg {

// Board block.
inline constexpr std::uint32_t kConfig = 0x08000000;  // bits 0-1 clock, 2-3 board kind, 4, 5
inline constexpr std::uint32_t kRecordingSelect = 0x08000024;
inline constexpr std::uint32_t kSetUp44 = 0x08000044;
inline constexpr std::uint32_t kSetUp48 = 0x08000048;
inline constexpr std::uint32_t kSetUp4C = 0x0800004C;
inline constexpr std::uint32_t kFpgaVersionLow = 0x080000C0;  // two BCD digits in the low byte
inline constexpr std::uint32_t kFpgaVersionHigh = 0x080000C4;
inline constexpr std::uint32_t kIdChar0 = 0x080000D0;  // one identifier character per register
inline constexpr std::uint32_t kIdChar1 = 0x080000D4;
inline constexpr std::uint32_t kIdChar2 = 0x080000D8;
inline constexpr std::uint32_t kIdChar3 = 0x080000DC;

// Video receiver.
inline constexpr std::uint32_t kReceiverControl = 0x10000000;
inline constexpr std::uint32_t kReceiverMode = 0x10000004;
inline constexpr std::uint32_t kReceiver08 = 0x10000008;
inline constexpr std::uint32_t kReceiver0C = 0x1000000C;
inline constexpr std::uint32_t kPllControl = 0x10000010;  // 1 load, 0x10 run; bits 1-3 lock
inline constexpr std::uint32_t kPllWord0 = 0x10000014;
inline constexpr std::uint32_t kPllWord1 = 0x10000018;
inline constexpr std::uint32_t kPllWord2 = 0x1000001C;
inline constexpr std::uint32_t kGpioOut = 0x10000030;
inline constexpr std::uint32_t kGpioIn = 0x10000034;
inline constexpr std::uint32_t kReceiverWidth = 0x10000040;
inline constexpr std::uint32_t kReceiverHeight = 0x10000044;
inline constexpr std::uint32_t kFramePeriod = 0x10000054;
inline constexpr std::uint32_t kReceiver58 = 0x10000058;
inline constexpr std::uint32_t kReceiverDataType = 0x1000005C;
inline constexpr std::uint32_t kMipiControl = 0x10000064;
inline constexpr std::uint32_t kMipiChannelMap = 0x10000068;
inline constexpr std::uint32_t kMipiEmbeddedLine = 0x1000006C;
inline constexpr std::uint32_t kMipiErrorControl = 0x10000070;
inline constexpr std::uint32_t kMipiStatus74 = 0x10000074;
inline constexpr std::uint32_t kMipiEmbeddedType = 0x10000078;
inline constexpr std::uint32_t kMipiStatus7C = 0x1000007C;

// I2C master.
inline constexpr std::uint32_t kI2cControl = 0x48000000;  // write 1 reset, 2 execute
inline constexpr std::uint32_t kI2cDivider = 0x48000008;
inline constexpr std::uint32_t kI2c0C = 0x4800000C;
inline constexpr std::uint32_t kI2cCount48 = 0x48000048;
inline constexpr std::uint32_t kI2c4C = 0x4800004C;
inline constexpr std::uint32_t kI2c58 = 0x48000058;
inline constexpr std::uint32_t kI2c5C = 0x4800005C;
inline constexpr std::uint32_t kI2cCount68 = 0x48000068;
inline constexpr std::uint32_t kI2c6C = 0x4800006C;
inline constexpr std::uint32_t kI2c78 = 0x48000078;
inline constexpr std::uint32_t kI2c7C = 0x4800007C;
inline constexpr std::uint32_t kI2cExecuted = 0x48000044;   // read: command-list entries executed
inline constexpr std::uint32_t kI2cCommandList = 0x48001000;  // 256 entries, one word each
inline constexpr std::uint32_t kI2cReceived = 0x48001800;     // entry i leaves its byte at + 8 i
inline constexpr std::uint32_t kI2cFastBlock = 0x48000040;    // 18 words; the fast commands
inline constexpr std::uint32_t kI2cFastStatus = 0x48000080;   // read: bit 1 acknowledged, 2 and 3 errors
inline constexpr std::uint32_t kI2cTiming = 0x48000088;       // two words: bus timing

// SPI master.
inline constexpr std::uint32_t kSpiData = 0x40004000;
inline constexpr std::uint32_t kSpiControl = 0x40008000;

// Streams and memories.
inline constexpr std::uint32_t kRecordDmaControl = 0x58000000;
inline constexpr std::uint32_t kStreamControl = 0x60000000;
inline constexpr std::uint32_t kSlotCount = 0x70000204;
inline constexpr std::uint32_t kSlotLayout = 0x70000214;
inline constexpr std::uint32_t kFrameMemory = 0xA0000000;

// Monitor window and timing block.
inline constexpr std::uint32_t kWindowControl = 0xB0000000;  // 1 streaming, 0 stopped
inline constexpr std::uint32_t kWindowX = 0xB0000010;
inline constexpr std::uint32_t kWindowY = 0xB0000014;
inline constexpr std::uint32_t kWindowWidth = 0xB0000018;
inline constexpr std::uint32_t kWindowHeight = 0xB000001C;
inline constexpr std::uint32_t kTiming0 = 0xB0000040;  // four words of receiver timing

}  // namespace zorusb::reg
