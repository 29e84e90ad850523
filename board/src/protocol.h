// The register-bridge protocol and the board's identifiers: encoding, reply checks and the small
// calculations of the status records, free of any I/O so that they are tested and fuzzed alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zorusb::protocol {

// ---- Register-bridge commands ----------------------------------------------------------------

inline constexpr std::uint32_t kWriteWord0 = 0x40010000;
inline constexpr std::uint32_t kReadWord0 = 0x40000000;
inline constexpr std::uint32_t kWriteWord4 = 0x20000000;
inline constexpr std::uint32_t kReadWord4 = 0x20000100;
inline constexpr std::size_t kCommandWords = 5;
inline constexpr std::size_t kCommandBytes = kCommandWords * 4;
inline constexpr std::size_t kTagWord = 3;
// A block write carries at most this many payload words.
inline constexpr unsigned kMaxBlockWords = 256;

// The five header words of a command.
struct Command {
  std::uint32_t w0 = 0;
  std::uint32_t w1 = 0;
  std::uint32_t address = 0;
  std::uint32_t tag = 0;
  std::uint32_t w4 = 0;
};

// Word 1: 0x10000000 plus the byte count of the words written or read.
constexpr std::uint32_t LengthWord(unsigned words) { return 0x10000000u + 4u * words; }
constexpr Command WriteCommand(std::uint32_t address, std::uint32_t tag, unsigned words) {
  return {kWriteWord0, LengthWord(words), address, tag, kWriteWord4};
}
constexpr Command ReadCommand(std::uint32_t address, std::uint32_t tag, unsigned words) {
  return {kReadWord0, LengthWord(words), address, tag, kReadWord4};
}

// The command as sent: five little-endian words followed by the payload words.
std::vector<std::uint8_t> EncodeCommand(const Command &command, std::span<const std::uint32_t> payload);

// Bytes of the reply to a read of `count` words: the echoed command, then the register words.
constexpr std::size_t ReplyBytes(unsigned count) { return kCommandBytes + 4u * std::size_t{count}; }

// True when `reply` answers the read tagged `tag`: it carries the tag in word 3 and all `count`
// register words. A reply left over from an earlier exchange, or cut short, does not.
bool ReplyMatches(std::span<const std::uint8_t> reply, std::uint32_t tag, unsigned count);
// True when `bytes` has the shape of a reply to some read: the read command's words 0 and 4 and
// exactly the register words its word 1 announces. Frame or recording data rarely does.
bool LooksLikeReply(std::span<const std::uint8_t> bytes);
// Copies the register words of a reply (words 5 on) into `values`, as many as the reply holds.
void CopyReplyValues(std::span<const std::uint8_t> reply, unsigned count, std::uint32_t *values);

std::uint32_t LoadLe32(const std::uint8_t *p);
void StoreLe32(std::uint8_t *p, std::uint32_t v);

// Block headers of the data pipe carry big-endian words; these turn words [first, first + count)
// of a 128-word header to host order.
void SwapWords(std::uint32_t *words, std::size_t first, std::size_t count);

// ---- Discovery ---------------------------------------------------------------------------------

inline constexpr std::size_t kMaxInstanceIdChars = 260;

struct VendorProduct {
  std::uint32_t vendor = 0;
  std::uint32_t product = 0;
};

// The hexadecimal numbers after the first "VID_" and "PID_" of a device-instance identifier (only
// its first 260 characters count); a missing marker gives 0.
VendorProduct ParseInstanceId(std::string_view instanceId);
// Vendor 0x04B4 with product 0xA112; vendor 0x2FA3 with 0x0100, 0x0110, 0x0130, 0x0420 or 0x02A0.
bool IsAcceptedBoard(VendorProduct id);

// One pipe of the interface information (control code 0x222000).
struct Pipe {
  std::uint32_t index = 0;  // position of the entry: the pipe index of the bulk requests
  std::uint16_t maxPacketSize = 0;
  std::uint32_t maxTransferSize = 0;
};
// The pipe whose endpoint address is `endpoint`; the last one when several carry it.
std::optional<Pipe> FindPipeEntry(std::span<const std::uint8_t> interfaceInfo, std::uint8_t endpoint);

// ---- Board identity and status -----------------------------------------------------------------

// Board kind from the first two identifier characters: 1 "KG"/"DG", 2 (MIPI) "UG", otherwise 0.
std::uint8_t BoardKindFromId(std::uint32_t first, std::uint32_t second);
// BoardInfo.boardClass and .model from the same characters.
std::uint32_t BoardClassFromId(std::uint32_t first, std::uint32_t second);
std::uint32_t BoardModelFromClass(std::uint32_t boardClass);

// Decimal value of four BCD digits: 0x01, 0x23 give 123.
std::uint32_t BcdToDecimal(std::uint8_t high, std::uint8_t low);

// Clock class from bits 0-1 of the configuration register: 1 gives 2, 2 gives 1, otherwise 0.
std::uint32_t ClockClassFromConfig(std::uint32_t config);
// I2C clock divider for a clock class.
std::uint32_t I2cDividerFor(std::uint32_t clockClass, bool mipiBoard);

// Camera width of the idle status from the receiver's width register.
struct WidthContext {
  std::uint32_t mode = 0;  // capture mode word (bits 0-1 used)
  bool wide = false;       // 16-bit data bus (register-image register 0 bit 6)
  bool mipi = false;       // MIPI board
  std::uint32_t mipiDataType = 0;
};
std::uint32_t ScaleIdleWidth(std::uint32_t width, const WidthContext &context);
// Pixel count kept for recordings: width times height, doubled for mode 2, times four for mode 3.
std::uint32_t IdlePixelCount(std::uint32_t width, std::uint32_t height, std::uint32_t mode);
// The board measures the frame period in microseconds (the receiver's period register and every
// frame block's header). RateFromPeriod: frames per second times 100 (100000000 / period), as the
// frame header reports it; FramesPerSecondFromPeriod: whole frames per second, rounded, as the idle
// status reports them. Both 0 for a period of 0.
std::uint32_t RateFromPeriod(std::uint32_t period);
std::uint32_t FramesPerSecondFromPeriod(std::uint32_t period);

}  // namespace zorusb::protocol
