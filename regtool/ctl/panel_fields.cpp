// The register panel's field parsers.
#include "ctl/panel_fields.h"

#include <cctype>
#include <charconv>

#include "ctl/ctl_strings.h"
#include "startup/startup_file.h"
#include "startup/startup_sender.h"

namespace ctl {
namespace {

// Turns the text typed into the panel into checked values, and read bytes back into text. The
// field parsers share one contract: a value with the message id at 0, or nothing with the id of
// the refusal. Sub address, read count and write value are trimmed here first, while the slave
// text goes to startup::ParseSlaveText as typed. ParseWriteValue leaves the splitting to
// ParseValueList, which reports no id itself, and adds the size limit.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values, which bytes from 0x80 up are where char is
    // signed, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::optional<std::uint8_t> ParseSlaveAddress(std::string_view text, unsigned &message) {
  int id = 0;
  const auto slave = startup::ParseSlaveText(text, id);
  message = static_cast<unsigned>(id);
  return slave;
}

std::optional<std::uint16_t> ParseSubAddress(std::string_view text, unsigned &message) {
  text = Trimmed(text);
  if (text.empty()) {
    message = kInputSubAddress;
    return std::nullopt;
  }
  const auto value = startup::ParseNumber(text, 16);
  if (!value) {
    message = kInvalidSubAddress;
    return std::nullopt;
  }
  message = 0;
  // Higher bits are dropped without a message: 0x12345 becomes 0x2345.
  return static_cast<std::uint16_t>(*value);
}

std::optional<int> ParseReadCounts(std::string_view text, unsigned &message) {
  text = Trimmed(text);
  // std::from_chars accepts a minus but no plus, so the plus is removed here. "-5" still parses
  // and is refused below as not positive.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // The end check refuses trailing text such as "12a", and the error check a number too large for
  // int.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    message = kInvalidReadCounts;
    return std::nullopt;
  }
  if (count <= 0) {
    message = kReadCountsNotPositive;
    return std::nullopt;
  }
  if (count > kMaxReadCount) {
    message = kInvalidReadCounts;
    return std::nullopt;
  }
  message = 0;
  return count;
}

std::optional<std::vector<std::uint8_t>> ParseWriteValue(std::string_view text, bool wordAddress,
                                                         unsigned &message) {
  text = Trimmed(text);
  if (text.empty()) {
    message = kInputWriteValue;
    return std::nullopt;
  }
  message = 0;
  // An empty vector is still a value, unlike nullopt: the write goes ahead and sends the register
  // address alone.
  if (EqualsNoCase(text, "none")) return std::vector<std::uint8_t>{};
  auto bytes = ParseValueList(text);
  // The address shares the 80-byte buffer, leaving 78 data bytes with a word address and 79 with a
  // byte address.
  const std::size_t room = kWriteBufferBytes - (wordAddress ? 2 : 1);
  if (!bytes || bytes->size() > room) {
    message = kInvalidWriteValue;
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::vector<std::uint8_t>> ParseValueList(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view token = text.substr(0, comma);
    // The last token leaves an empty rest, which ends the loop. "1,,2" gives 01 and 02, and a
    // trailing comma adds nothing.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (token.empty()) continue;
    const auto value = startup::ParseNumber(token, 16);
    if (!value) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(*value));
  }
  // Text of commas alone ends here, so an empty list can reach a write only through "none".
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::string FormatBytes(const std::vector<std::uint8_t> &bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += ',';
    // High digit first, with leading zeros kept: 0x0A gives "0A".
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace ctl
