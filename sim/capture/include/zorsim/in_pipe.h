// The board's bulk-IN endpoints: queued transfers, packets, zero-length packets, and the data source.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace zorsim {

// What the board sends in one go on an IN endpoint. It ends with a short packet, or with a
// zero-length packet when its length is a multiple of the endpoint's packet size.
using Transfer = std::vector<std::uint8_t>;

// Supplies the transfers of the data IN endpoint: frames while monitoring, recorded slots while a
// recording is downloaded. The board asks whenever a host read finds the data pipe empty, always
// under the board's lock, so a source may read the board's registers through its own blocks.
class DataSource {
public:
  struct Pull {
    std::optional<Transfer> transfer;  // the next transfer, or nothing yet
    // When nothing is ready: when to ask again (the board also asks after Board::Wake()).
    std::chrono::steady_clock::time_point retryAt = std::chrono::steady_clock::time_point::max();
  };
  virtual ~DataSource() = default;
  virtual Pull Next(std::chrono::steady_clock::time_point now) = 0;
};

// One IN endpoint's queue as a host read sees it.
class InPipe {
public:
  explicit InPipe(std::uint16_t maxPacketSize) : maxPacket_(maxPacketSize) {}

  void Push(Transfer transfer) { queue_.push_back(std::move(transfer)); }
  bool Empty() const { return queue_.empty() && !zlpPending_; }
  void Clear();

  // Continues a host read of `out.size()` bytes that already holds `*got`. True when the read is
  // complete: the buffer is full, a short packet arrived, or a zero-length packet did. False when
  // the queue ran dry first (only possible before any byte of a transfer was taken).
  bool Take(std::span<std::uint8_t> out, std::uint32_t *got);

private:
  std::uint16_t maxPacket_;
  std::deque<Transfer> queue_;
  std::size_t offset_ = 0;   // bytes of the front transfer already taken
  bool zlpPending_ = false;  // the front transfer ended on a packet boundary: a ZLP follows
};

}  // namespace zorsim
