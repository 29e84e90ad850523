// Board side of the register-bridge protocol: the command stream on the OUT pipe and the replies.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace zorsim {

inline constexpr std::uint32_t kBridgeWrite = 0x40010000;
inline constexpr std::uint32_t kBridgeRead = 0x40000000;
inline constexpr std::uint32_t kBridgeLengthBase = 0x10000000;
inline constexpr std::uint32_t kBridgeWriteTail = 0x20000000;
inline constexpr std::uint32_t kBridgeReadTail = 0x20000100;
inline constexpr std::size_t kBridgeHeaderSize = 20;
// Most words one command may carry (a frame of the fast I2C block is 34).
inline constexpr std::uint32_t kBridgeMaxWords = 1024;

// One complete command: five header words, then for writes the payload words.
struct BridgeCommand {
  bool write = false;
  std::uint32_t words[5] = {};
  std::uint32_t address = 0;
  std::uint32_t tag = 0;
  std::uint32_t count = 0;             // registers to write or to read
  std::vector<std::uint32_t> values;  // the payload of a write
};

// Reassembles commands from the bytes of the command pipe, however the host split them over its
// writes. Bytes that do not start a command are skipped one at a time, so the parser finds the
// next command after garbage or after the torn remains of a short write, at any alignment.
class CommandParser {
public:
  using OnCommand = std::function<void(const BridgeCommand &)>;
  // One call per run of skipped bytes, when the next command is found or the input ends.
  using OnSkipped = std::function<void(std::span<const std::uint8_t> skipped)>;

  void Feed(std::span<const std::uint8_t> bytes, const OnCommand &onCommand, const OnSkipped &onSkipped);
  void Reset() { buffer_.clear(); }
  std::size_t Pending() const { return buffer_.size(); }

private:
  std::vector<std::uint8_t> buffer_;
};

// Whether five header words form a command, and its register count.
bool DecodeBridgeHeader(const std::uint32_t words[5], bool *write, std::uint32_t *count);

// The reply to a read: the command's five words (word 3 is the tag) and the register words.
std::vector<std::uint8_t> EncodeBridgeReply(const BridgeCommand &command, std::span<const std::uint32_t> values);

// Host side, for tests and tools: the bytes of a write or a read command.
std::vector<std::uint8_t> EncodeBridgeWrite(std::uint32_t address, std::uint32_t tag,
                                            std::span<const std::uint32_t> values);
std::vector<std::uint8_t> EncodeBridgeRead(std::uint32_t address, std::uint32_t tag, std::uint32_t count);

}  // namespace zorsim
