// Compiled startup file form: text to command words, and the walk that sends them.
#include "startup/word_list.h"

#include <algorithm>

#include "startup/startup_file.h"

namespace startup {
namespace {

// Compiles startup text into 16-bit words and plays such words back as byte writes and waits.
// ParseWordList gathers a line's values, and its flush turns them into a record: a header with the
// kind in its high byte and the record's length in words, itself included, in its low byte.
// RunWordList steps from header to header by that length. The reading is looser than Run's:
// numbers end at the first character that does not fit, and odd text is cut or ends its line
// instead of failing it.
constexpr std::uint16_t kWriteHeader = 0x8000;
constexpr std::uint16_t kWaitHeader = 0x8100;
constexpr std::size_t kMaxRecordWords = 0xFF;  // the header's count byte
constexpr std::uint32_t kMaxWaitMs = 0x7FFF;   // a wait fits a word with bit 15 clear

bool IsTokenSeparator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsLetterOrDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Setting bit 0x20 turns upper case into lower, so 'A' and 'a' both give 10. The caller must have
// checked that c is a hexadecimal digit.
int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// The leading hexadecimal digits after an optional "0x"; none read as 0. Only the low byte is
// ever used, so the value wraps instead of saturating.
std::uint32_t LeadingHex(std::string_view token) {
  // The prefix goes only when a digit follows; otherwise the leading 0 is read as the number.
  if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X') && IsHexDigit(token[2])) {
    token.remove_prefix(2);
  }
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < token.size() && IsHexDigit(token[i]); ++i)
    value = value * 16 + HexValue(token[i]);
  return value;
}

// The cap is applied at each digit, so long input cannot overflow: with a cap of 32767, "40000"
// goes from 4000 to 32767. No digits give 0.
std::uint32_t LeadingDecimalCapped(std::string_view token, std::uint32_t cap) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < token.size() && IsDigit(token[i]); ++i) {
    value = std::min(cap, value * 10 + static_cast<std::uint32_t>(token[i] - '0'));
  }
  return value;
}

std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsTokenSeparator(line[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && !IsTokenSeparator(line[i])) ++i;
    tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

}  // namespace

std::optional<std::vector<std::uint16_t>> ParseWordList(std::string_view text, bool wordAddress,
                                                        const WordListDialect &dialect) {
  std::vector<std::uint16_t> words;
  std::vector<std::uint32_t> values;
  // Appends the line's values as one write record; false when they do not fit one.
  const auto flush = [&] {
    if (values.empty()) return true;
    // Header, address words and data words. "30 0A 1B" with byte addresses makes 1 + 1 + 2 = 4, so
    // the record is 8004 0030 000A 001B.
    const std::size_t count = 1 + (wordAddress ? 2 : 1) + (values.size() - 1);
    if (count > kMaxRecordWords) return false;
    words.push_back(static_cast<std::uint16_t>(kWriteHeader | count));
    // The high byte of the address goes first: 0300 becomes the words 03 and 00.
    if (wordAddress) words.push_back((values[0] >> 8) & 0xFF);
    words.push_back(values[0] & 0xFF);
    for (std::size_t i = 1; i < values.size(); ++i) words.push_back(values[i] & 0xFF);
    // Emptied so that the flush at the end of the line does not repeat what a wait has already
    // flushed.
    values.clear();
    return true;
  };

  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view line = NextLine(text, pos);
    if (line.empty() || dialect.commentStarts.find(line.front()) != std::string_view::npos) continue;

    const auto tokens = Tokens(line);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      std::string_view token = tokens[i];
      if (token.starts_with("wt")) {
        // Values ahead of the wait are sent before it, where Run would wait first.
        if (!flush()) return std::nullopt;
        // The wait's number is read as decimal. A wt at the end of its line adds nothing, and
        // whatever follows the number is dropped.
        if (i + 1 < tokens.size()) {
          words.push_back(kWaitHeader | 2);
          words.push_back(static_cast<std::uint16_t>(LeadingDecimalCapped(tokens[i + 1], kMaxWaitMs)));
        }
        break;
      }
      // Ends the line, but the values before it are still flushed.
      if (token.starts_with("none")) break;
      // Longer tokens are cut at the first character the dialect does not allow: "1B;" becomes 1B.
      // If fewer than two characters are left, the line ends there. With hexDigitsOnly, "0x30" is
      // cut to "0" and so ends its line.
      if (token.size() > 2) {
        const auto kept = std::find_if(token.begin(), token.end(), [&](char c) {
          return dialect.hexDigitsOnly ? !IsHexDigit(c) : !IsLetterOrDigit(c);
        });
        token = token.substr(0, static_cast<std::size_t>(kept - token.begin()));
        if (token.size() < 2) break;
      }
      values.push_back(LeadingHex(token));
    }
    if (!flush()) return std::nullopt;
  }
  return words;
}

// Each write gets the address bytes and the data in one run of bytes. False means that a callback
// failed or the last record was cut short.
bool RunWordList(std::span<const std::uint16_t> words,
                 const std::function<bool(std::span<const std::uint8_t> bytes)> &write,
                 const std::function<bool(std::chrono::milliseconds)> &wait) {
  std::vector<std::uint8_t> bytes;
  std::size_t i = 0;
  while (i < words.size()) {
    const std::uint16_t header = words[i];
    const std::size_t count = header & 0xFF;
    // A wait reads the word after its header, so it needs a count of 2. A write needs at least 1,
    // or the walk would stay on the same word for ever.
    const bool isWait = (header & 0xFF00) == kWaitHeader && count >= 2;
    const bool isWrite = (header & 0xFF00) == kWriteHeader && count >= 1;
    if (!isWait && !isWrite) {
      ++i;  // not a record this walk knows
      continue;
    }
    // A record cut off by the end of the list is not sent in part.
    if (count > words.size() - i) return false;
    if (isWait) {
      if (!wait(std::chrono::milliseconds(words[i + 1]))) return false;
    } else {
      bytes.clear();
      for (std::size_t k = i + 1; k < i + count; ++k) bytes.push_back(static_cast<std::uint8_t>(words[k]));
      if (!write(bytes)) return false;
    }
    // The count includes the header, so this lands on the next one.
    i += count;
  }
  return true;
}

}  // namespace startup
