// Register space of the simulated capture board: blocks of 32-bit registers behind one map.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

namespace zorsim {

// Addresses the board library programs (see board.h for what each block does).
namespace reg {
inline constexpr std::uint32_t kConfiguration = 0x08000000;
inline constexpr std::uint32_t kRecordingSelect = 0x08000024;
inline constexpr std::uint32_t kSetup44 = 0x08000044;
inline constexpr std::uint32_t kSetup48 = 0x08000048;
inline constexpr std::uint32_t kSetup4C = 0x0800004C;
inline constexpr std::uint32_t kFpgaVersionLow = 0x080000C0;
inline constexpr std::uint32_t kFpgaVersionHigh = 0x080000C4;
inline constexpr std::uint32_t kIdentifier0 = 0x080000D0;  // .. 0x080000DC, one character each

inline constexpr std::uint32_t kReceiverControl = 0x10000000;
inline constexpr std::uint32_t kReceiverMode = 0x10000004;
inline constexpr std::uint32_t kReceiver08 = 0x10000008;
inline constexpr std::uint32_t kReceiver0C = 0x1000000C;
inline constexpr std::uint32_t kPllControl = 0x10000010;  // 1 load, 0x10 run; bits 1-3 locked
inline constexpr std::uint32_t kPllWord0 = 0x10000014;    // .. 0x1000001C
inline constexpr std::uint32_t kGpioOut = 0x10000030;
inline constexpr std::uint32_t kGpioIn = 0x10000034;  // inputs in bits 8-15
inline constexpr std::uint32_t kCameraWidth = 0x10000040;
inline constexpr std::uint32_t kCameraHeight = 0x10000044;
inline constexpr std::uint32_t kFramePeriod = 0x10000054;  // microseconds per frame
inline constexpr std::uint32_t kLineStatus = 0x10000058;
inline constexpr std::uint32_t kDataType = 0x1000005C;
inline constexpr std::uint32_t kMipiControl = 0x10000064;  // .. 0x1000007C

inline constexpr std::uint32_t kSpiData = 0x40004000;
inline constexpr std::uint32_t kSpiControl = 0x40008000;

inline constexpr std::uint32_t kI2cControl = 0x48000000;
inline constexpr std::uint32_t kI2cClockDivider = 0x48000008;
inline constexpr std::uint32_t kI2cFastBlock = 0x48000040;  // 18 words; word 17 (0x48000084) runs it
inline constexpr std::uint32_t kI2cExecuted = 0x48000044;   // read: entries executed
inline constexpr std::uint32_t kI2cEntryCount = 0x48000048;
inline constexpr std::uint32_t kI2cEntryCount2 = 0x48000068;
inline constexpr std::uint32_t kI2cFastLength = 0x48000080;  // write: length field; read: fast status
inline constexpr std::uint32_t kI2cFastCommand = 0x48000084;
inline constexpr std::uint32_t kI2cTiming = 0x48000088;
inline constexpr std::uint32_t kI2cList = 0x48001000;     // 256 entries
inline constexpr std::uint32_t kI2cReceived = 0x48001800;  // entry i at + 8 i

inline constexpr std::uint32_t kRecordDma = 0x58000000;      // .. 0x58000020
inline constexpr std::uint32_t kStreamControl = 0x60000000;
inline constexpr std::uint32_t kSlotCount = 0x70000204;
inline constexpr std::uint32_t kSlotLayout = 0x70000214;
inline constexpr std::uint32_t kFrameMemory = 0xA0000000;    // and 0xA0000040 .. 0xA0000048
inline constexpr std::uint32_t kWindowControl = 0xB0000000;  // 1 streaming, 0 stopped
inline constexpr std::uint32_t kWindowX = 0xB0000010;        // .. 0xB000001C x, y, width, height
inline constexpr std::uint32_t kTiming0 = 0xB0000040;        // .. 0xB000004C
}  // namespace reg

// A block of registers. Reads and writes happen under the board's lock, one register at a time,
// in the order of the command that carries them.
class RegisterBlock {
public:
  virtual ~RegisterBlock() = default;
  // Whether the board has a register at `address`; strict mode flags accesses to others.
  virtual bool Has(std::uint32_t address) const = 0;
  virtual std::uint32_t Read(std::uint32_t address) = 0;
  virtual void Write(std::uint32_t address, std::uint32_t value) = 0;
};

// Plain registers that read back what was written: the listed addresses with their reset values.
class StorageBlock : public RegisterBlock {
public:
  struct Register {
    std::uint32_t address;
    std::uint32_t value = 0;
  };
  StorageBlock(std::initializer_list<Register> registers);
  // `count` consecutive registers from `first`, all 0.
  StorageBlock(std::uint32_t first, std::uint32_t count);
  bool Has(std::uint32_t address) const override { return values_.count(address) != 0; }
  std::uint32_t Read(std::uint32_t address) override;
  void Write(std::uint32_t address, std::uint32_t value) override;

private:
  std::map<std::uint32_t, std::uint32_t> values_;
};

// The address space: each block answers for [base, base + size). A later Attach over the same
// range replaces the earlier block, which is how a richer block (a frame producer's window and
// stream registers) takes over from a plain one.
class RegisterMap {
public:
  void Attach(std::uint32_t base, std::uint32_t size, std::shared_ptr<RegisterBlock> block);
  RegisterBlock *Find(std::uint32_t address) const;
  bool Has(std::uint32_t address) const;
  // Unknown addresses read 0 and drop writes; the caller journals and flags them.
  std::uint32_t Read(std::uint32_t address);
  void Write(std::uint32_t address, std::uint32_t value);

private:
  struct Region {
    std::uint32_t base;
    std::uint32_t size;
    std::shared_ptr<RegisterBlock> block;
  };
  std::vector<Region> regions_;
};

}  // namespace zorsim
