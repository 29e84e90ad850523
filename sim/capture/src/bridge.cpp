// Board side of the register-bridge protocol.
#include "zorsim/bridge.h"

namespace zorsim {

namespace {

// Converts between the bridge's little-endian byte stream and commands of five header words, with
// values following for a write. CommandParser collects bytes over any number of Feed calls, finds
// headers by their first and last word, and hands out complete commands in order. The encoders
// build the same layout in the other direction, so a change to the header has to be made on both
// sides.
std::uint32_t GetU32(const std::uint8_t *p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void PutU32(std::vector<std::uint8_t> &out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

bool DecodeBridgeHeader(const std::uint32_t words[5], bool *write, std::uint32_t *count) {
  if (words[0] == kBridgeWrite && words[4] == kBridgeWriteTail) {
    *write = true;
  } else if (words[0] == kBridgeRead && words[4] == kBridgeReadTail) {
    *write = false;
  } else {
    return false;
  }
  // The lower bound refuses a command without words and keeps the subtraction below from wrapping.
  // A length of kBridgeLengthBase + 8 means two words.
  if (words[1] < kBridgeLengthBase + 4 || (words[1] & 3) != 0) return false;
  const std::uint32_t n = (words[1] - kBridgeLengthBase) / 4;
  // Without this limit a damaged length could make Feed wait for data that never comes.
  if (n > kBridgeMaxWords) return false;
  *count = n;
  return true;
}

void CommandParser::Feed(std::span<const std::uint8_t> bytes, const OnCommand &onCommand,
                         const OnSkipped &onSkipped) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  std::size_t at = 0;
  std::size_t skippedFrom = 0;
  // The span points into buffer_ and is valid only during the callback.
  auto flushSkipped = [&] {
    if (skippedFrom < at) onSkipped(std::span<const std::uint8_t>(buffer_.data() + skippedFrom, at - skippedFrom));
  };
  // A tail shorter than a header stays in the buffer, as it may be the start of one.
  while (buffer_.size() - at >= kBridgeHeaderSize) {
    const std::uint8_t *p = buffer_.data() + at;
    BridgeCommand command;
    for (int i = 0; i < 5; ++i) command.words[i] = GetU32(p + 4 * i);
    if (!DecodeBridgeHeader(command.words, &command.write, &command.count)) {
      // Moving on by a single byte finds the next header at whatever offset noise has left it.
      ++at;
      continue;
    }
    flushSkipped();
    const std::size_t length = kBridgeHeaderSize + (command.write ? 4u * command.count : 0u);
    if (buffer_.size() - at < length) break;  // the rest comes with a later write
    command.address = command.words[2];
    command.tag = command.words[3];
    if (command.write) {
      command.values.resize(command.count);
      for (std::uint32_t i = 0; i < command.count; ++i) command.values[i] = GetU32(p + kBridgeHeaderSize + 4 * i);
    }
    at += length;
    skippedFrom = at;
    onCommand(command);
  }
  flushSkipped();
  // Only what was consumed goes; an incomplete command is parsed again from its header at the next
  // Feed.
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(at));
}

// The five command words are repeated unchanged, so the host can match the reply by its tag in
// word 3.
std::vector<std::uint8_t> EncodeBridgeReply(const BridgeCommand &command, std::span<const std::uint32_t> values) {
  std::vector<std::uint8_t> out;
  out.reserve(kBridgeHeaderSize + 4 * values.size());
  for (std::uint32_t word : command.words) PutU32(out, word);
  for (std::uint32_t v : values) PutU32(out, v);
  return out;
}

std::vector<std::uint8_t> EncodeBridgeWrite(std::uint32_t address, std::uint32_t tag,
                                            std::span<const std::uint32_t> values) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : {kBridgeWrite, kBridgeLengthBase + 4 * static_cast<std::uint32_t>(values.size()), address,
                          tag, kBridgeWriteTail})
    PutU32(out, w);
  for (std::uint32_t v : values) PutU32(out, v);
  return out;
}

// The length covers the words asked for although none follow: three words give kBridgeLengthBase +
// 12.
std::vector<std::uint8_t> EncodeBridgeRead(std::uint32_t address, std::uint32_t tag, std::uint32_t count) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : {kBridgeRead, kBridgeLengthBase + 4 * count, address, tag, kBridgeReadTail}) PutU32(out, w);
  return out;
}

}  // namespace zorsim
