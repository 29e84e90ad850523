// The register panel's fields of DRUUpdater's main dialog and the rules that read them.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dru {

// The panel as typed: slave address (1000), sub address (1010), write value (1011), read counts
// (1012), Word Address Mode (1013) and Restart Condition (1129).
struct PanelFields {
  std::string slaveAddress;
  std::string subAddress;
  std::string writeValue;
  std::string readCounts;
  bool wordAddress = false;
  bool restartCondition = true;
};

// The text without white space on both sides.
std::string_view TrimBlanks(std::string_view text);

// Every character a hexadecimal digit (or, when allowed, a comma); an empty text is valid.
bool IsHexText(std::string_view text, bool commasAllowed = false);

// A text of hexadecimal digits as a number of at most 32 bits; nothing when it is empty, holds
// another character or does not fit.
std::optional<std::uint32_t> HexValue(std::string_view text);

// The hexadecimal byte list of a write value or a register text: lines (ended by CR LF) beginning
// with '#' or ';' are dropped, the rest split at blanks, commas, tabs, CR and LF; a token longer
// than 2 characters is cut at its first character that is no hexadecimal digit, and parsing stops
// at a token left shorter than 2 characters by that cut. Each token gives the low 8 bits of its
// value. Nothing for an empty text; an empty list for a text without tokens.
std::optional<std::vector<std::uint8_t>> ParseHexList(std::string_view text);

// The read count as a signed decimal number (an optional sign, then digits only); nothing when it
// is not such a number or does not fit an int.
std::optional<int> ParseReadCount(std::string_view text);

// "%02X" of each byte, joined by ",".
std::string FormatBytes(std::span<const std::uint8_t> bytes);

// Case-insensitive equality of ASCII texts.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace dru
