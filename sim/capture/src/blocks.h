// Register blocks of the board's identity and its video receiver.
#pragma once
#include "zorsim/profile.h"
#include "zorsim/registers.h"

namespace zorsim {

// 0x08000000: configuration, set-up values, FPGA version and identifier characters.
class IdentityBlock : public RegisterBlock {
public:
  static constexpr std::uint32_t kBase = 0x08000000;
  static constexpr std::uint32_t kSize = 0x100;
  explicit IdentityBlock(const BoardProfile &profile);
  bool Has(std::uint32_t address) const override;
  std::uint32_t Read(std::uint32_t address) override;
  void Write(std::uint32_t address, std::uint32_t value) override;

private:
  const BoardProfile &profile_;
  StorageBlock setup_;
};

// 0x10000000: receiver control and mode, PLL, GPIO, the measured picture, MIPI receiver.
// Registers the library programs read back bit-exact; the measured ones follow the profile.
class ReceiverBlock : public RegisterBlock {
public:
  static constexpr std::uint32_t kBase = 0x10000000;
  static constexpr std::uint32_t kSize = 0x100;
  static constexpr std::uint32_t kPllLoad = 0x1;
  static constexpr std::uint32_t kPllRun = 0x10;
  static constexpr std::uint32_t kPllLocked = 0xE;  // bits 1-3
  explicit ReceiverBlock(const BoardProfile &profile);
  bool Has(std::uint32_t address) const override;
  std::uint32_t Read(std::uint32_t address) override;
  void Write(std::uint32_t address, std::uint32_t value) override;
  void SetGpioInputs(std::uint8_t inputs) { gpioInputs_ = inputs; }

private:
  const BoardProfile &profile_;
  std::uint8_t gpioInputs_;
  StorageBlock plain_;
  std::uint32_t pllControl_ = 0;
};

}  // namespace zorsim
