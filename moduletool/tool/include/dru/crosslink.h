// The CrossLink bitstream update: three areas of the board's flash, each holding a bitstream behind
// a 16-byte header that the program builds, with a status line per area.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dru/module_tool.h"

namespace dru {

inline constexpr std::array<std::uint32_t, 3> kCrossLinkAreas = {0xC00000, 0xC40000, 0xC80000};
inline constexpr std::uint32_t kCrossLinkAreaSize = 0x40000;
inline constexpr std::size_t kCrossLinkHeaderSize = 16;
inline constexpr std::size_t kCrossLinkStatusSize = 280;

// The image written at an area: 77 77 77 77, the bitstream's length (3 bytes, little-endian), eight
// zero bytes and a zero byte, then the bitstream.
std::vector<std::uint8_t> BuildAreaImage(std::span<const std::uint8_t> bitstream);
// The status text of area `area` (0 to 2) from its first 280 bytes.
std::string AreaStatusText(int area, std::span<const std::uint8_t, kCrossLinkStatusSize> head);

class CCrossLink {
public:
  // Results of WriteArea.
  static constexpr int kWritten = 0;
  static constexpr int kCancelled = -1;
  // The file did not open or is too large, or the area is not on the board's flash: nothing written.
  static constexpr int kFileError = 0xFE;
  static constexpr int kWriteFailed = 0xFD;  // a step failed or the read-back differs

  explicit CCrossLink(CModuleTool &tool) : tool_(tool) {}

  // Reads the three areas' status, then sets up the board's CrossLink registers.
  std::array<std::string, 3> RefreshAreaStatus();
  // Asks for a bitstream and writes it into area `area` (0 to 2), reads it back and compares it; the
  // status is read afresh after every attempt that got past the file dialog.
  int WriteArea(int area);
  const std::array<std::string, 3> &Status() const { return status_; }

private:
  // Whether area `area` lies on the board's flash, and that flash's size as text ("2 MiB").
  bool AreaOnFlash(int area) const;
  std::string FlashSizeText() const;
  int WriteImage(std::uint32_t address, const std::vector<std::uint8_t> &bitstream);

  CModuleTool &tool_;
  std::array<std::string, 3> status_;
};

}  // namespace dru
