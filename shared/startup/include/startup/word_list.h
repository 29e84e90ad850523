// Compiled form of a camera startup file: a list of 16-bit command words, and its executor.
//
// A record starts with a header word with bit 15 set: 0x80nn is a register write of nn words in
// all (header included) whose following words carry one byte each (the register address, then the
// data), 0x81nn a wait whose following word holds the milliseconds. Any other word that stands
// where a header belongs is skipped.
//
// The form keeps an older, simpler reading of the text: lines end as in a startup file (LF or
// CR LF); lines beginning with a comment character are skipped; tokens are separated by blank,
// ',', tab, CR and LF; a token longer than two characters is cut at its first character the tool
// does not take, and one left shorter than two characters ends the line; numbers are hexadecimal;
// "wt" (lower case) waits for the next token's decimal milliseconds (at most 0x7FFF) and ends the
// line, as does "none".
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace startup {

struct WordListDialect {
  std::string_view commentStarts;
  bool hexDigitsOnly;  // tokens are cut at their first character that is not a hex digit
};

// ZORctl cuts tokens at their first character that is neither a letter nor a digit.
inline constexpr WordListDialect kRegisterToolWords{"#", false};
inline constexpr WordListDialect kModuleToolWords{"#;", true};

// The words of `text`; nothing when a line holds more values than one record can carry.
std::optional<std::vector<std::uint16_t>> ParseWordList(std::string_view text, bool wordAddress,
                                                        const WordListDialect &dialect);

// Walks the words: each write record becomes one write of its bytes (address bytes first), each
// wait record one wait. False at the first write that fails, wait that is interrupted, or record
// that the list ends inside of.
bool RunWordList(std::span<const std::uint16_t> words,
                 const std::function<bool(std::span<const std::uint8_t> bytes)> &write,
                 const std::function<bool(std::chrono::milliseconds)> &wait);

}  // namespace startup
