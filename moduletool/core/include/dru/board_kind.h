// DRU board kinds: the kind a board code decodes to, the kind sets and the flash layout of each kind.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dru {

// Fixed at start-up and read by every part of DRUUpdater: the chosen board's kind and model name
// (at most 63 characters).
inline int g_BoardKind = 0;
inline std::string g_ModelName = "(Unknown Device)";

// The kind of the board whose code characters are c0 c1. `variantRegister` is FPGA register
// 0x00FE0008, which only the code 'w' consults; a board whose code was not read (two zero bytes)
// is kind 20.
int BoardKindFromCode(char c0, char c1, std::uint32_t variantRegister);

bool IsLargeFlashKind(int kind);           // flash layout L (16 MiB)
bool HasUpdateLayoutU(int kind);           // the update buttons' layout U
bool UsesUsbProbeVariant2(int kind);       // the USB speed probe's second identifier set
bool KeepsBoardCommandsEnabled(int kind);  // DRU Update... and Camera Power outside debug mode

inline constexpr std::uint32_t kSettingBlockSize = 512;
inline constexpr std::uint32_t kInitDataSize = 0x10000;

// The combined image of the large-layout boards, a flash image from address 0.
inline constexpr std::uint32_t kUpdaterRegion = 0x000000;
inline constexpr std::uint32_t kUpdaterRegionSize = 0x2C0000;
inline constexpr std::uint32_t kFx3Region = 0x2C0000;
inline constexpr std::uint32_t kSecondFx3Region = 0x300000;
inline constexpr std::uint32_t kFx3RegionSize = 0x40000;
inline constexpr std::uint32_t kFpgaRegion = 0x340000;

// Where a kind of board keeps what in its SPI flash.
struct FlashLayout {
  std::uint32_t flashSize = 0;
  std::uint32_t settingBlock = 0;  // the 512-byte board setting block
  std::uint32_t initData = 0;      // the 64 KiB I2C initialisation data
  std::uint32_t defaultFpga = 0;   // default FPGA image offset
  std::uint32_t defaultFx3 = 0;    // default USB controller image offset
  std::uint32_t maxFpgaImage = 0;  // largest FPGA image in bytes
  // Starts of the flash regions after the first, ascending: images, CrossLink areas, init data and
  // setting block. Nothing written at an address may pass the next region's start.
  std::span<const std::uint32_t> regionStarts;

  // The end of the region that holds `address` (the flash size for the last region).
  std::uint32_t RegionEnd(std::uint32_t address) const;
  // True when [address, address + length) lies within the region that holds `address`.
  bool FitsRegion(std::uint32_t address, std::uint64_t length) const;
  // The end of the image area, where the board's own data begins.
  std::uint32_t ImageAreaEnd() const { return initData; }
};

// The layout of a kind; `model` is the model name, which moves the default offsets of kinds 1 and 9.
FlashLayout LayoutFor(int kind, std::string_view model);

}  // namespace dru
