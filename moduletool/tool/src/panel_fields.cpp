// The register panel's field rules.
#include "dru/panel_fields.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace dru {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// The low 8 bits of a token read as strtoul reads base 16: optional blanks and sign, an optional
// "0x", then the digits up to the first other character. The low byte of the value is the last two
// digits read, so a number of any length gives the byte it ends in.
std::uint8_t LowByteOfHexToken(std::string_view token) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  if (i + 2 < token.size() && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X') &&
      IsHexDigit(token[i + 2]))
    i += 2;
  unsigned value = 0;
  for (; i < token.size() && IsHexDigit(token[i]); ++i) value = (value << 4 | HexDigitValue(token[i])) & 0xFF;
  return static_cast<std::uint8_t>(negative ? 0u - value : value);
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsHexText(std::string_view text, bool commasAllowed) {
  for (const char c : text)
    if (!IsHexDigit(c) && !(commasAllowed && c == ',')) return false;
  return true;
}

std::optional<std::uint32_t> HexValue(std::string_view text) {
  if (text.empty() || !IsHexText(text)) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::vector<std::uint8_t>> ParseHexList(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Lines end at CR LF; comment lines are dropped, the others joined, each followed by ','.
  std::string joined;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
    if (!line.empty() && (line.front() == '#' || line.front() == ';')) continue;
    joined.append(line).push_back(',');
  }
  std::vector<std::uint8_t> bytes;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of(" ,\t\r\n");
    std::string_view token = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (token.empty()) continue;
    if (token.size() > 2) {
      std::size_t hex = 0;
      while (hex < token.size() && IsHexDigit(token[hex])) ++hex;
      token = token.substr(0, hex);
      if (token.size() < 2) break;
    }
    bytes.push_back(LowByteOfHexToken(token));
  }
  return bytes;
}

std::optional<int> ParseReadCount(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const char *begin = text.data();
  if (*begin == '+') ++begin;
  int value = 0;
  const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string FormatBytes(std::span<const std::uint8_t> bytes) {
  std::string line;
  line.reserve(bytes.size() * 3);
  char hex[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) line.push_back(',');
    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
    line.append(hex);
  }
  return line;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace dru
