// The decoder's report through the program's message boxes.
#include "decoder/decoder_report.h"

#include <cstdio>

#include "common/message_box.h"

void CMessageBoxDecoderReport::Message(const std::string &text) { boxes_.ShowExclamation(text); }

void CMessageBoxDecoderReport::DebugOutput(const std::string &text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

namespace {

// Looks the port up at every message, so that a port installed after the first decoder still
// receives the messages.
class DefaultReport final : public CDecoderReport {
public:
  void Message(const std::string &text) override { DefaultMessageBoxes().ShowExclamation(text); }
  void DebugOutput(const std::string &text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

}  // namespace

CDecoderReport &DefaultDecoderReport() {
  static DefaultReport report;
  return report;
}
