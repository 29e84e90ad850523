// How the recording decoder tells of problems: the viewer shows them, tests read them.
#pragma once
#include <string>

class CMessageBoxPort;

class CDecoderReport {
public:
  virtual ~CDecoderReport() = default;
  // A problem the user must see (the viewer shows it in a message box with the exclamation icon).
  virtual void Message(const std::string &text) = 0;
  // A note for the developer only; no one is interrupted.
  virtual void DebugOutput(const std::string &text) = 0;
};

// Messages go to a message box port, debug output to standard error.
class CMessageBoxDecoderReport : public CDecoderReport {
public:
  explicit CMessageBoxDecoderReport(CMessageBoxPort &boxes) : boxes_(boxes) {}
  void Message(const std::string &text) override;
  void DebugOutput(const std::string &text) override;

private:
  CMessageBoxPort &boxes_;
};

// The report a decoder uses when it is given none: messages through the program's default message
// box port.
CDecoderReport &DefaultDecoderReport();

// The decoder's texts, exactly as the user sees them.
namespace decoder_text {
inline constexpr const char *kHeadReadError = "File Read Error [head]";
inline constexpr const char *kDataWidthError = "Dat File is 16 or 32 or 64bit";
inline constexpr const char *kBodyReadError = "File Read Error [body]";
inline constexpr const char *kSyncModeError = "Sync Mode Setting Error";
inline constexpr const char *kLineCountZero = "Line Count Zero Error";
inline constexpr const char *kFrameCountZero = "Frame Count Zero Error";
}  // namespace decoder_text
