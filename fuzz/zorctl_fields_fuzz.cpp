// Fuzz target: ZORctl's panel fields; whatever is typed, a transaction fits the board's I2C master.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ctl/panel_fields.h"

// Runs one text through the four field parsers and aborts unless each either yields a value in
// range or refuses with one of its own two message numbers. The low bit of the first byte picks
// the sub-address width.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const bool wordAddress = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
  unsigned message = 0;

  if (const auto slave = ctl::ParseSlaveAddress(text, message)) {
    // Message can be required to be 0 only here, before another parser has had the chance to set
    // it.
    if (*slave >= 0x80 || message != 0) std::abort();
  } else if (message != 10000 && message != 10004) {
    std::abort();
  }
  if (!ctl::ParseSubAddress(text, message) && message != 10001 && message != 10005) std::abort();
  if (const auto count = ctl::ParseReadCounts(text, message)) {
    if (*count < 1 || *count > ctl::kMaxReadCount) std::abort();
  } else if (message != 10003 && message != 10007) {
    std::abort();
  }
  if (const auto bytes = ctl::ParseWriteValue(text, wordAddress, message)) {
    if (bytes->size() + (wordAddress ? 2 : 1) > ctl::kWriteBufferBytes) std::abort();
    // Two digits a byte with a separator between: 3 bytes make 8 characters. Zero bytes need their
    // own case, since 0 * 3 - 1 would wrap.
    if (ctl::FormatBytes(*bytes).size() != (bytes->empty() ? 0 : bytes->size() * 3 - 1)) std::abort();
  } else if (message != 10002 && message != 10006) {
    std::abort();
  }
  return 0;
}
