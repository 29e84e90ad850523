// Register-bridge encoding, reply checks, identifier parsing and status arithmetic.
#include "protocol.h"

#include <algorithm>
#include <bit>

namespace zorusb::protocol {

// Converts between raw bytes and the numbers the board code works with, keeping no state, so every
// result depends on the arguments alone. Commands and replies pass through the little-endian load
// and store pair, while data-pipe headers are big-endian and go through the word swap instead.
// Discovery first extracts two identifiers from text, then tests them against a fixed list, and
// pipe lookup walks a table of fixed-size entries. The remaining functions turn identifier
// characters and register values into classes, dividers, widths and rates, with a fallback result
// for values they do not list.
std::uint32_t LoadLe32(const std::uint8_t *p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

void StoreLe32(std::uint8_t *p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The payload length is not compared with w1, so the caller must build the command with the same
// word count as the span.
std::vector<std::uint8_t> EncodeCommand(const Command &command, std::span<const std::uint32_t> payload) {
  std::vector<std::uint8_t> bytes(kCommandBytes + 4 * payload.size());
  const std::uint32_t head[kCommandWords] = {command.w0, command.w1, command.address, command.tag,
                                             command.w4};
  for (std::size_t i = 0; i < kCommandWords; ++i) StoreLe32(&bytes[4 * i], head[i]);
  for (std::size_t i = 0; i < payload.size(); ++i) StoreLe32(&bytes[kCommandBytes + 4 * i], payload[i]);
  return bytes;
}

bool ReplyMatches(std::span<const std::uint8_t> reply, std::uint32_t tag, unsigned count) {
  // The size test must come first: it guarantees at least the 20 header bytes before the tag is
  // loaded. Extra bytes after the expected words are accepted.
  return reply.size() >= ReplyBytes(count) && LoadLe32(&reply[4 * kTagWord]) == tag;
}

bool LooksLikeReply(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kCommandBytes || LoadLe32(&bytes[0]) != kReadWord0 ||
      LoadLe32(&bytes[16]) != kReadWord4) {
    return false;
  }
  const std::uint32_t length = LoadLe32(&bytes[4]);
  // The lower bound keeps the unsigned subtraction from wrapping. For two register words, word 1
  // is 0x10000008 and the reply must be 28 bytes long: 8 on both sides.
  return length >= LengthWord(0) && length - LengthWord(0) == bytes.size() - kCommandBytes;
}

void CopyReplyValues(std::span<const std::uint8_t> reply, unsigned count, std::uint32_t *values) {
  if (reply.size() < kCommandBytes) return;
  // Division drops a trailing partial word: a 30-byte reply holds two values. Entries of the
  // output past those held keep their previous contents, so callers must initialise them if they
  // read them.
  const std::size_t held = (reply.size() - kCommandBytes) / 4;
  const std::size_t n = std::min<std::size_t>(count, held);
  for (std::size_t i = 0; i < n; ++i) values[i] = LoadLe32(&reply[kCommandBytes + 4 * i]);
}

void SwapWords(std::uint32_t *words, std::size_t first, std::size_t count) {
  // Swapping is its own inverse, so converting the same range twice restores the wire order.
  for (std::size_t i = first; i < first + count; ++i) {
    if constexpr (std::endian::native == std::endian::little) words[i] = __builtin_bswap32(words[i]);
  }
}

namespace {

// The hexadecimal number that follows `marker`, as far as hexadecimal digits go (a longer number
// than 32 bits keeps its last eight digits, which no accepted identifier matches anyway).
std::uint32_t HexAfter(std::string_view text, std::string_view marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return 0;
  std::uint32_t value = 0;
  for (std::size_t i = at + marker.size(); i < text.size(); ++i) {
    const char c = text[i];
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      break;
    }
    // Each digit moves the earlier ones up four bits: "04B4" runs through 0, 4, 0x4B and 0x4B4.
    value = value << 4 | digit;
  }
  return value;
}

}  // namespace

VendorProduct ParseInstanceId(std::string_view instanceId) {
  const std::string_view text = instanceId.substr(0, std::min(instanceId.size(), kMaxInstanceIdChars));
  return {HexAfter(text, "VID_"), HexAfter(text, "PID_")};
}

bool IsAcceptedBoard(VendorProduct id) {
  if (id.vendor == 0x04B4) return id.product == 0xA112;
  if (id.vendor == 0x2FA3) {
    switch (id.product) {
      case 0x0100:
      case 0x0110:
      case 0x0130:
      case 0x0420:
      case 0x02A0:
        return true;
      default:
        return false;
    }
  }
  return false;
}

std::optional<Pipe> FindPipeEntry(std::span<const std::uint8_t> interfaceInfo, std::uint8_t endpoint) {
  constexpr std::size_t kCountOffset = 16, kFirstEntry = 24, kEntrySize = 24;
  if (interfaceInfo.size() < kFirstEntry) return std::nullopt;
  const std::uint32_t count = LoadLe32(&interfaceInfo[kCountOffset]);
  // The table's own count is capped by the entries that fit whole, so a short buffer is never read
  // past its end. With 84 bytes, (84 - 24) / 24 allows two entries whatever the count says.
  const std::size_t fitting = (interfaceInfo.size() - kFirstEntry) / kEntrySize;
  std::optional<Pipe> found;
  for (std::size_t i = 0; i < std::min<std::size_t>(count, fitting); ++i) {
    const std::uint8_t *entry = &interfaceInfo[kFirstEntry + i * kEntrySize];
    if (entry[2] != endpoint) continue;
    found = Pipe{static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(entry[0] | entry[1] << 8),
                 LoadLe32(entry + 16)};
  }
  return found;
}

std::uint8_t BoardKindFromId(std::uint32_t first, std::uint32_t second) {
  if (second != 'G') return 0;
  if (first == 'K' || first == 'D') return 1;
  if (first == 'U') return 2;
  return 0;
}

std::uint32_t BoardClassFromId(std::uint32_t first, std::uint32_t second) {
  // Kind and class number the same families in opposite order, so the two values must not be
  // interchanged.
  switch (BoardKindFromId(first, second)) {
    case 1:
      return 2;
    case 2:
      return 1;
    default:
      return 0;
  }
}

std::uint32_t BoardModelFromClass(std::uint32_t boardClass) {
  switch (boardClass) {
    case 2:
      return 9;  // the ZOR-09 family
    case 1:
      return 6;  // the DRU-06 MIPI family
    default:
      return 0;
  }
}

std::uint32_t BcdToDecimal(std::uint8_t high, std::uint8_t low) {
  // Each nibble is weighted without a digit check, so 0x00, 0x0A gives 10.
  return (high >> 4) * 1000u + (high & 0xF) * 100u + (low >> 4) * 10u + (low & 0xF);
}

std::uint32_t ClockClassFromConfig(std::uint32_t config) {
  switch (config & 3) {
    case 1:
      return 2;
    case 2:
      return 1;
    default:
      return 0;
  }
}

std::uint32_t I2cDividerFor(std::uint32_t clockClass, bool mipiBoard) {
  // The class is not the raw register field: configuration bits of 1 become class 2, hence 92 * 4
  // = 368 on a non-MIPI board.
  const std::uint32_t base = mipiBoard ? 117 : 92;
  switch (clockClass) {
    case 1:
      return base * 2;
    case 2:
      return base * 4;
    default:
      return base;
  }
}

std::uint32_t ScaleIdleWidth(std::uint32_t width, const WidthContext &c) {
  const std::uint32_t m = c.mode & 3;
  if (c.wide && m == 3) return width;
  if (c.wide && m == 2) return c.mipi ? width * 2 : width;
  // Mode 1 ignores the bus width; only the board type and data type matter here.
  if (m == 1) {
    if (!c.mipi || c.mipiDataType == 0x2F) return width;
    return c.mipiDataType == 0x2A ? width * 4 : width * 2;
  }
  // Doubling before dividing preserves precision: a narrow MIPI width of 3 in mode 3 gives 6 / 4 =
  // 1. Mode 0 also ends here, on either bus width, and is halved like narrow mode 2.
  const std::uint32_t w = c.mipi ? width * 2 : width;
  return m == 3 ? w / 4 : w / 2;
}

std::uint32_t IdlePixelCount(std::uint32_t width, std::uint32_t height, std::uint32_t mode) {
  const std::uint32_t pixels = width * height;
  switch (mode & 3) {
    case 2:
      return pixels * 2;
    case 3:
      return pixels * 4;
    default:
      return pixels;
  }
}

// The division truncates: a period of 66667 gives 1499.
std::uint32_t RateFromPeriod(std::uint32_t period) { return period == 0 ? 0 : 100000000u / period; }

// Adding half the period rounds to nearest: 1033333 / 66667 gives 15, where plain division would
// give 14. The 64-bit sum cannot overflow for large periods.
std::uint32_t FramesPerSecondFromPeriod(std::uint32_t period) {
  // A period of whole microseconds is rounded already: 15 frames a second measure 66667.
  return period == 0 ? 0 : static_cast<std::uint32_t>((1000000ull + period / 2) / period);
}

}  // namespace zorusb::protocol
