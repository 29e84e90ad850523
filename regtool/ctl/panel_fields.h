// The register panel's fields as typed, and how each becomes a slave address, a register
// address, a read count or a list of data bytes (or the string id of the message that refuses it).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ctl {

struct PanelFields {
  std::string slaveAddress;  // hexadecimal
  std::string subAddress;    // hexadecimal register address
  std::string writeValue;    // hexadecimal bytes separated by commas, or "none"
  std::string readCounts;    // decimal
  bool realTime = false;
  bool wordAddress = false;
  bool restart = false;
};

// One read transaction of the board's I2C master: START, address, the bytes, STOP in a command
// list of 256 entries.
inline constexpr int kMaxReadCount = 253;
// The write buffer: the register address and the data bytes together.
inline constexpr std::size_t kWriteBufferBytes = 80;

// Each parser answers the value, or nothing with `message` set to the string id to show.
// Slave: empty 10000; anything but a 7-bit hexadecimal address ("0x" allowed) 10004.
std::optional<std::uint8_t> ParseSlaveAddress(std::string_view text, unsigned &message);
// Register address: empty 10001; not hexadecimal 10005. The low 16 bits are kept.
std::optional<std::uint16_t> ParseSubAddress(std::string_view text, unsigned &message);
// Read count, decimal with an optional sign: not a number (or more than one transaction reads)
// 10007; zero or less 10003.
std::optional<int> ParseReadCounts(std::string_view text, unsigned &message);
// Write value: empty 10002; "none" in any case gives no data bytes; otherwise a comma list
// (ParseValueList) that is not valid or does not fit the write buffer beside the address 10006.
std::optional<std::vector<std::uint8_t>> ParseWriteValue(std::string_view text, bool wordAddress,
                                                         unsigned &message);
// Hexadecimal tokens separated by commas, the low 8 bits of each in order; empty tokens are
// skipped. Nothing when a token is not hexadecimal or no token is left.
std::optional<std::vector<std::uint8_t>> ParseValueList(std::string_view text);

// The read bytes as the panel shows them: "%02X" each, separated by ",".
std::string FormatBytes(const std::vector<std::uint8_t> &bytes);

}  // namespace ctl
