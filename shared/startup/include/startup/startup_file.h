// Camera startup files: the text format of register writes and waits, and its interpreter.
//
// A file is a list of lines ended by LF or CR LF (a CR without an LF after it is an ordinary
// character); the last line may end without either. A line that
// is empty or starts with a comment character is skipped. Tokens are separated by blank, tab and
// ','; '#' or ';' ends the line. Keywords (case-sensitive, matched by their first letters):
//   UNIT n   the radix of later numbers: n is decimal, 16 means hexadecimal, anything else decimal
//   WT n     (also wt) wait n milliseconds, any 32-bit number of them (a send stops in its wait)
//   SLAVE n  the 7-bit I2C address of the camera
//   BYTE     register addresses are one byte, WORD: two bytes, high byte first
// Every other token is a number in the current radix (hexadecimal at first, "0x" allowed there).
// A keyword's value may stand on a later line; when several wait at once the next number goes to
// UNIT, then WT, then SLAVE. Numbers left on a line make one register write: the register address,
// then the data bytes (the low 8 bits of each).
//
// A line is checked whole before any of it runs, so a malformed line neither waits nor writes.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace startup {

// The limits of one tool's dialect of the format.
struct Format {
  std::size_t maxLineLength;       // characters before the line end
  std::size_t maxNumbers;          // numbers of one register-write line, the address included
  std::string_view commentStarts;  // first characters that make a line a comment
};

// ZORctl: the line and number buffers of the register tool.
inline constexpr Format kRegisterToolFormat{255, 20, "#;"};
// DRUUpdater: longer lines and more values; '/' also starts a comment line.
inline constexpr Format kModuleToolFormat{2559, 200, "#/;"};

// The sender's state: set at the start of a send, carried from line to line.
struct State {
  unsigned radix = 16;
  std::uint8_t slave = 0;
  bool wordAddress = false;
  bool radixPending = false;
  bool waitPending = false;
  bool slavePending = false;
};

struct RegisterWrite {
  std::uint8_t slave;
  std::uint32_t address;  // as written in the file; the board sends its low byte, or low two bytes
  bool wordAddress;
  std::span<const std::uint8_t> data;
};

struct Callbacks {
  // False when the write failed: the run stops at that line.
  std::function<bool(const RegisterWrite &)> write;
  // False when the wait was interrupted: the run stops.
  std::function<bool(std::chrono::milliseconds)> wait;
  // Asked before each line; true stops the run there. May be empty.
  std::function<bool()> stopRequested;
  // Told after each line that ran, with its number and the file's line count. May be empty.
  std::function<void(int line, int lineCount)> lineDone;
};

enum class RunStatus {
  Completed,
  Stopped,         // stop requested or a wait interrupted
  LineTooLong,     // longer than the format's line limit
  TooManyNumbers,  // more numbers than the format allows on a line
  BadToken,        // neither a keyword nor a number in the radix it is read in
  BadSlave,        // a SLAVE value of 0x80 or more
  WriteFailed,
};

struct RunResult {
  RunStatus status = RunStatus::Completed;
  int line = 0;             // the line that ended the run, counted from 1 with skipped lines
  std::string lineText;     // that line, cut to the format's line limit
  std::string token;        // the token at fault, for BadToken and BadSlave
  unsigned radix = 0;       // the radix the token was read in, for BadToken
  std::string reason;       // why the line ended the run, one sentence; empty when completed or stopped
  int writes = 0;           // register writes that succeeded
  bool recognised = false;  // some line held a keyword or a number: the file was not all comments
};

// Reads a number token: decimal digits, or hexadecimal digits with an optional "0x" or "0X".
// Nothing else, nothing above 32 bits.
std::optional<std::uint32_t> ParseNumber(std::string_view token, unsigned radix);

// `text` as a message shows it: its first `maxLength` characters, "..." after a longer text, and
// control characters (a CR that ends no line among them) as blanks.
std::string Printable(std::string_view text, std::size_t maxLength);

// The line of `text` that starts at `pos`, without its LF or CR LF; moves `pos` past its end.
std::string_view NextLine(std::string_view text, std::size_t &pos);

// Number of lines the interpreter walks in `text` (a final line end starts no further line).
int CountLines(std::string_view text);

// Runs `text` line by line from `state`, calling back for every wait and write.
RunResult Run(std::string_view text, const Format &format, State state, const Callbacks &callbacks);

}  // namespace startup
