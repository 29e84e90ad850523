// Fuzz target: arbitrary bytes on a simulated board's command pipe, split over several writes,
// then a read exchange that must still work.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zorsim/inprocess.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const zorsim::BoardProfile profile = *zorsim::FindProfile("mipi2");
  auto board = std::make_shared<zorsim::Board>(profile);
  auto handle = zorsim::OpenHandle(board, 1);
  const std::uint32_t commandPipe = 0, replyPipe = 1;
  // The first byte picks the split, so that commands cross write boundaries in every way.
  const std::size_t chunk = size == 0 ? 1 : data[0] % 61 + 1;
  for (std::size_t at = size == 0 ? 0 : 1; at < size; at += chunk) {
    const auto n = static_cast<std::uint32_t>(std::min(chunk, size - at));
    std::uint32_t sent = 0;
    plat::usb::BulkWrite(*handle, commandPipe, data + at, n, &sent, plat::usb::Milliseconds(0));
  }
  // Drain whatever replies the input produced, then check the board still answers.
  static std::vector<std::uint8_t> buffer(profile.maxTransferSize - 2048);
  std::uint32_t got = 0;
  while (plat::usb::BulkRead(*handle, replyPipe, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &got,
                             plat::usb::Milliseconds(0)) == plat::kErrorSuccess) {
  }
  // A torn command may be waiting for its last bytes; 24 zero bytes end any of them (a write of
  // at most kBridgeMaxWords words could swallow more, so send enough to complete the largest).
  std::vector<std::uint8_t> filler(4 * zorsim::kBridgeMaxWords + 24, 0);
  std::uint32_t sent = 0;
  plat::usb::BulkWrite(*handle, commandPipe, filler.data(), static_cast<std::uint32_t>(filler.size()), &sent,
                       plat::usb::Milliseconds(0));
  while (plat::usb::BulkRead(*handle, replyPipe, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &got,
                             plat::usb::Milliseconds(0)) == plat::kErrorSuccess) {
  }
  const std::vector<std::uint8_t> read = zorsim::EncodeBridgeRead(0x080000D0, 0x5EED, 1);
  plat::usb::BulkWrite(*handle, commandPipe, read.data(), 20, &sent, plat::usb::Milliseconds(0));
  if (plat::usb::BulkRead(*handle, replyPipe, buffer.data(), 24, &got, plat::usb::Milliseconds(0)) !=
          plat::kErrorSuccess ||
      got != 24 || buffer[12] != 0xED || buffer[20] != 'U')
    std::abort();
  return 0;
}
