// Fuzz target: the byte stream a window's socket reads from other processes, and socket names of titles.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "message_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using plat::wire::Record;
  // However the stream is cut into reads, the same records come out and the same refusal.
  std::vector<Record> whole, pieces;
  plat::wire::Decoder oneRead, manyReads;
  const bool wholeOk = oneRead.Feed(data, size, [&](const Record &r) { whole.push_back(r); });
  bool piecesOk = true;
  const std::size_t step = size > 0 ? 1 + data[0] % 31 : 1;
  for (std::size_t at = 0; at < size && piecesOk; at += step) {
    piecesOk =
        manyReads.Feed(data + at, std::min(step, size - at), [&](const Record &r) { pieces.push_back(r); });
  }
  if (wholeOk != piecesOk || whole != pieces) std::abort();
  for (const Record &r : whole) {
    const auto bytes = plat::wire::Encode(r);
    std::vector<Record> again;
    plat::wire::Decoder decoder;
    if (!decoder.Feed(bytes.data(), bytes.size(), [&](const Record &x) { again.push_back(x); })) std::abort();
    if (again.size() != 1 || again[0] != r) std::abort();
  }

  // A title never names anything but one file inside the folder.
  const std::string title(reinterpret_cast<const char *>(data), size);
  const std::size_t room = size > 0 ? data[size - 1] : 0;
  const std::string name = plat::wire::SocketNameForTitle(title, room);
  if (name.size() > room || name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
      name == "." || name == "..") {
    std::abort();
  }
  return 0;
}
