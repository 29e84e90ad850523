// The DRU board setting record and its 512-byte setting block in the board's SPI flash.
//
// Block layout (little-endian 16-bit fields): bytes 0-33 hold 17 item pairs (id, value); 128-159 the
// UVC header (0x55 0x55, checksum, width, height, frame rate, board id, colour index, colour GUID);
// 160-169 the clipping window; 256-511 the tail. Bytes the record does not interpret are kept as read
// and written back as held.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dru {

class CZorUsbControl;

using ColorGuid = std::array<std::uint8_t, 16>;

// The GUID packed when the colour list has no entry for the record's colour index.
inline constexpr ColorGuid kFallbackColorGuid = {0x55, 0x59, 0x56, 0x59, 0x00, 0x00, 0x10, 0x00,
                                                 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct ClippingArea {
  int x0 = 0;
  int width = 0x1FFF;
  int y0 = 0;
  int height = 0x1FFF;
  int enabled = 0;
};

class CDruSetting {
public:
  static constexpr std::size_t kBlockSize = 512;
  static constexpr std::size_t kTailSize = 256;
  static constexpr std::size_t kMinLength = 32;
  // The item ids (the board's option codes) in the order of the record and of the block.
  static constexpr std::array<std::uint8_t, 17> kItemIds = {16, 17, 19, 24, 25, 26, 27, 28, 30,
                                                            31, 32, 33, 34, 35, 36, 37, 38};

  CDruSetting();

  // Unpacks a block read from the board; -1 (record unchanged) when it is shorter than 32 bytes.
  int FromRom(const std::uint8_t *block, std::size_t length);
  // Packs the record into block[0, min(length, 512)); -1 when the length is below 32.
  int ToRom(std::uint8_t *block, std::size_t length) const;
  void Reset();

  // The UVC colour list lives in DRUUpdater's ini file: keys "ColorName%d" and "ColorGUID%d".
  void SetColorListFile(std::string iniPath, std::string section);
  // 0 found; -1 negative index; -2 name or GUID text missing; -3 the GUID text does not hold 16 values.
  // The name is cut to `capacity` characters.
  int LookupColorFormat(int index, ColorGuid &guid, std::string &name, std::size_t capacity) const;

  // The value of an item by its id; 0 for an id that is no item.
  std::uint8_t Item(int id) const;
  // False for an id that is no item.
  bool SetItem(int id, std::uint8_t value);

  std::array<std::uint8_t, kBlockSize> block{};  // the block as last read
  std::array<std::uint8_t, kItemIds.size()> items{};
  int uvcHeight = 720;
  int uvcWidth = 1280;
  int uvcColorIndex = 0;
  std::string uvcFrameRate = "30";  // frames per second, with up to three decimals ("59.94")
  int uvcBoardId = 0;
  ClippingArea clipping;
  std::array<std::uint8_t, kTailSize> tail{};

private:
  std::string colorListPath_;
  std::string colorListSection_;
};

// The frame-rate field of the block: whole frames per second up to 120, thousandths above.
std::uint32_t FrameRateToField(const std::string &text);
std::string FrameRateFromField(std::uint32_t value);

// The main dialog's setting-block commands, without their messages (10011 and 10012): the block
// buffer becomes 512 zero bytes, then the record is loaded from or stored to the board. A KEX-03
// board takes the whole block, the others its first 256 bytes.
bool ReadSettingFromBoard(CZorUsbControl &usb, CDruSetting &setting, std::vector<std::uint8_t> &block);
bool WriteSettingToBoard(CZorUsbControl &usb, const CDruSetting &setting, std::vector<std::uint8_t> &block);

}  // namespace dru
