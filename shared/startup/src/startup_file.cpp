// Camera startup file interpreter: splits lines and tokens, checks a line whole, then runs it.
#include "startup/startup_file.h"

#include <algorithm>
#include <vector>

namespace startup {
namespace {

// Turns the text of a startup file into register writes and waits, handed out through callbacks.
// Run takes one line at a time from NextLine, ParseLine cuts it into tokens, and HandleToken
// either raises a flag in State or gives a number to whatever flag is pending. State carries over
// from line to line, so a keyword may find its number on a later line, while LineActions starts
// empty for each line. A line's waits and write run only after the whole line has parsed, so a bad
// token sends nothing of its own line, though earlier lines have already gone out.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }
bool EndsLine(char c) { return c == '#' || c == ';'; }

// 99 is above both radixes in use, so the one comparison in ParseNumber turns away non-digits as
// well as letters in a decimal number: 'A' gives 10, which radix 10 refuses.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

enum class Keyword { None, Unit, Wait, Slave, Byte, Word };

Keyword KeywordOf(std::string_view token) {
  // Only the first letters count, so "WTIME" is a wait too. Case matters: "Wt" is no keyword and
  // then fails as a number.
  if (token.starts_with("UNIT")) return Keyword::Unit;
  if (token.starts_with("WT") || token.starts_with("wt")) return Keyword::Wait;
  if (token.starts_with("SLAVE")) return Keyword::Slave;
  if (token.starts_with("BYTE")) return Keyword::Byte;
  if (token.starts_with("WORD")) return Keyword::Word;
  return Keyword::None;
}

// What one checked line does: its waits in order, then one write of its numbers.
struct LineActions {
  std::vector<std::chrono::milliseconds> waits;
  std::vector<std::uint32_t> numbers;
  bool recognised = false;  // a keyword or number was taken
  void Clear() {
    waits.clear();
    numbers.clear();
    recognised = false;
  }
};

struct LineFault {
  RunStatus status = RunStatus::Completed;
  // A view into the text given to Run, which copies it into the result before returning.
  std::string_view token;
  unsigned radix = 0;  // the radix a bad token was read in
};

// Several flags can be pending at once, and numbers serve them in the order radix, wait, slave,
// whatever the order of the keywords. With "SLAVE WT UNIT 10 20 30", 10 becomes the radix, 20 a
// wait of 20 ms and 30, now decimal, the slave 0x1E.
LineFault HandleToken(std::string_view token, const Format &format, State &state, LineActions &actions) {
  switch (KeywordOf(token)) {
    case Keyword::Unit:
      state.radixPending = true;
      return {};
    case Keyword::Wait:
      state.waitPending = true;
      return {};
    case Keyword::Slave:
      state.slavePending = true;
      return {};
    case Keyword::Byte:
      // Run reads the state after the whole line has parsed, so a width or slave change at the end
      // of a line also governs that line's write.
      state.wordAddress = false;
      return {};
    case Keyword::Word:
      state.wordAddress = true;
      return {};
    case Keyword::None:
      break;
  }
  // The radix itself is always written in decimal.
  const unsigned radix = state.radixPending ? 10 : state.radix;
  const auto value = ParseNumber(token, radix);
  if (!value) return {RunStatus::BadToken, token, radix};
  if (state.radixPending) {
    state.radixPending = false;
    state.radix = *value == 16 ? 16 : 10;
  } else if (state.waitPending) {
    // Any length: a send is stopped in its wait as well as between lines.
    state.waitPending = false;
    actions.waits.emplace_back(*value);
  } else if (state.slavePending) {
    // The highest value that passes is 0x7F.
    if (*value >= 0x80) return {RunStatus::BadSlave, token};
    state.slavePending = false;
    state.slave = static_cast<std::uint8_t>(*value);
  } else {
    // Tested before the number is added, so with a limit of 20 the twentieth is taken and the
    // twenty-first is the fault.
    if (actions.numbers.size() == format.maxNumbers) return {RunStatus::TooManyNumbers, token};
    actions.numbers.push_back(*value);
  }
  return {};
}

// Checks one line and works out what it does, advancing `state`; nothing runs yet.
LineFault ParseLine(std::string_view line, const Format &format, State &state, LineActions &actions) {
  // Must come before the early returns, or a comment line would run the actions of the line before
  // it again.
  actions.Clear();
  // A comment line is skipped whatever its length: nothing of it is kept.
  if (line.empty() || format.commentStarts.find(line.front()) != std::string_view::npos) return {};
  if (line.size() > format.maxLineLength) return {RunStatus::LineTooLong, {}};
  std::size_t i = 0;
  // These characters end the line anywhere, even straight after a token: "30 01#99" yields 30 and
  // 01. The format's commentStarts apply to the first character only.
  while (i < line.size() && !EndsLine(line[i])) {
    if (IsSeparator(line[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < line.size() && !IsSeparator(line[i]) && !EndsLine(line[i])) ++i;
    const LineFault fault = HandleToken(line.substr(start, i - start), format, state, actions);
    if (fault.status != RunStatus::Completed) return fault;
    actions.recognised = true;
  }
  return {};
}

constexpr std::size_t kShownTokenLength = 40;

// Why the run ended at its line, as one sentence for the user.
std::string FailureReason(const RunResult &result, const Format &format) {
  // Completed and Stopped give an empty reason, which also keeps Run from adding its remark about
  // CR.
  switch (result.status) {
    case RunStatus::LineTooLong:
      return "The line is longer than " + std::to_string(format.maxLineLength) + " characters.";
    case RunStatus::TooManyNumbers:
      return "The line holds more than " + std::to_string(format.maxNumbers) +
             " numbers (the register address and " + std::to_string(format.maxNumbers - 1) + " data bytes).";
    case RunStatus::BadToken:
      return "\"" + Printable(result.token, kShownTokenLength) + "\" is neither a keyword nor a " +
             (result.radix == 16 ? "hexadecimal" : "decimal") + " number.";
    case RunStatus::BadSlave:
      return "SLAVE " + Printable(result.token, kShownTokenLength) + " is not a 7-bit I2C address.";
    case RunStatus::WriteFailed:
      return "The register write failed.";
    case RunStatus::Completed:
    case RunStatus::Stopped:
      break;
  }
  return {};
}

}  // namespace

std::optional<std::uint32_t> ParseNumber(std::string_view token, unsigned radix) {
  // A bare "0x" keeps its x and so fails as a digit. In decimal the prefix is not taken off, so
  // "0x10" fails there.
  if (radix == 16 && token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
    token.remove_prefix(2);
  }
  if (token.empty()) return std::nullopt;
  // The range is tested after each digit, so the 64-bit value cannot wrap, and leading zeros may
  // be of any number.
  std::uint64_t value = 0;
  for (const char c : token) {
    const int digit = DigitValue(c);
    if (digit >= static_cast<int>(radix)) return std::nullopt;
    value = value * radix + static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string Printable(std::string_view text, std::size_t maxLength) {
  std::string shown(text.substr(0, maxLength));
  for (char &c : shown) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // blanked as well.
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  if (text.size() > maxLength) shown += "...";
  return shown;
}

// Callers loop while pos is below the text's size; at the end this would go on returning empty
// lines.
std::string_view NextLine(std::string_view text, std::size_t &pos) {
  const std::size_t end = std::min(text.find('\n', pos), text.size());
  std::string_view line = text.substr(pos, end - pos);
  // Only a CR that the LF follows belongs to the line end.
  if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
  // A last line without LF has its end at the text's size, and one more would step past it.
  pos = std::min(end + 1, text.size());
  return line;
}

// Walks with NextLine as Run does, so the count equals the number of the last line.
int CountLines(std::string_view text) {
  int lines = 0;
  for (std::size_t pos = 0; pos < text.size(); NextLine(text, pos)) ++lines;
  return lines;
}

RunResult Run(std::string_view text, const Format &format, State state, const Callbacks &callbacks) {
  RunResult result;
  const int lineCount = CountLines(text);
  LineActions actions;
  std::vector<std::uint8_t> data;
  const auto stopAt = [&](RunStatus status, int lineNumber, std::string_view line, std::string_view token,
                          unsigned radix = 0) {
    result.status = status;
    result.line = lineNumber;
    // Copied and cut to the limit, so the result does not depend on the text staying alive.
    result.lineText = std::string(line.substr(0, format.maxLineLength));
    result.token = std::string(token);
    result.radix = radix;
    result.reason = FailureReason(result, format);
    // Files whose lines end in CR alone are one long line here; say so where it is the likely cause.
    if (status != RunStatus::WriteFailed && !result.reason.empty() &&
        line.find('\r') != std::string_view::npos)
      result.reason += " A CR without an LF after it does not end a line.";
    return result;
  };

  std::size_t pos = 0;
  for (int lineNumber = 1; pos < text.size(); ++lineNumber) {
    const std::string_view line = NextLine(text, pos);

    if (callbacks.stopRequested && callbacks.stopRequested()) {
      return stopAt(RunStatus::Stopped, lineNumber, line, {});
    }
    const LineFault fault = ParseLine(line, format, state, actions);
    if (fault.status != RunStatus::Completed)
      return stopAt(fault.status, lineNumber, line, fault.token, fault.radix);
    result.recognised = result.recognised || actions.recognised;

    // Waits come first wherever they stand in the line: "30 01 WT 10 02" waits 16 ms, then writes
    // 01 02 to register 30.
    for (const auto wait : actions.waits) {
      if (!callbacks.wait(wait)) return stopAt(RunStatus::Stopped, lineNumber, line, {});
    }
    // A single number is an address without data and is still written.
    if (!actions.numbers.empty()) {
      data.clear();
      for (std::size_t n = 1; n < actions.numbers.size(); ++n) {
        // Data keeps its low byte, so 1FF is sent as FF; the address is passed on whole.
        data.push_back(static_cast<std::uint8_t>(actions.numbers[n]));
      }
      const RegisterWrite write{state.slave, actions.numbers.front(), state.wordAddress, data};
      if (!callbacks.write(write)) return stopAt(RunStatus::WriteFailed, lineNumber, line, {});
      ++result.writes;
    }
    // Comment and blank lines are reported too, so progress reaches lineCount.
    if (callbacks.lineDone) callbacks.lineDone(lineNumber, lineCount);
  }
  return result;
}

}  // namespace startup
