// Bulk-IN endpoint queue with packet boundaries and zero-length packets.
#include "zorsim/in_pipe.h"

#include <algorithm>
#include <cstring>

namespace zorsim {

void InPipe::Clear() {
  queue_.clear();
  offset_ = 0;
  zlpPending_ = false;
}

bool InPipe::Take(std::span<std::uint8_t> out, std::uint32_t *got) {
  if (out.empty()) return true;
  for (;;) {
    if (zlpPending_) {
      zlpPending_ = false;
      return true;  // the zero-length packet ends this read, with what it has (maybe nothing)
    }
    if (*got == out.size()) return true;
    if (queue_.empty()) return false;
    Transfer &front = queue_.front();
    if (front.empty()) {  // a transfer of no bytes is a zero-length packet on its own
      queue_.pop_front();
      return true;
    }
    const std::size_t packet = std::min<std::size_t>(maxPacket_, front.size() - offset_);
    const std::size_t room = out.size() - *got;
    const std::size_t take = std::min(packet, room);
    std::memcpy(out.data() + *got, front.data() + offset_, take);
    *got += static_cast<std::uint32_t>(take);
    offset_ += take;
    if (take < packet) return true;  // the host's buffer is full inside a packet; the rest stays queued
    if (offset_ == front.size()) {
      const bool endsOnBoundary = front.size() % maxPacket_ == 0;
      queue_.pop_front();
      offset_ = 0;
      if (!endsOnBoundary) return true;  // short packet
      zlpPending_ = true;
      if (*got == out.size()) return true;  // full: the ZLP waits for the next read
      continue;
    }
    if (packet < maxPacket_) return true;
  }
}

}  // namespace zorsim
