// A minimal host for tests: the board library's pipe lookup and register exchanges over the port.
#pragma once
#include <cstring>
#include <vector>

#include "platform/usb_port.h"
#include "zorsim/bridge.h"

namespace zorsim::testing {

// Plays the host's part of the register bridge over a given device, which must outlive this
// object. FindPipes has to succeed first, because it fills in the pipe indices that the transfers
// use. Write and Read encode a command and pass it to Send; Read then collects replies until one
// carries its own tag. ReadData takes bytes from the data pipe and does not interpret them.
class Host {
public:
  explicit Host(plat::usb::Device &device, plat::usb::Milliseconds timeout = plat::usb::Milliseconds(2000))
      : device_(device), timeout_(timeout) {}

  // Finds the pipes as the library does: the last entry with each endpoint counts.
  plat::ErrorCode FindPipes(bool firstClass) {
    std::vector<plat::usb::PipeInfo> pipes;
    plat::ErrorCode e = plat::usb::GetPipes(device_, &pipes, timeout_);
    if (e != plat::kErrorSuccess) return e;
    // Forgets the result of an earlier call, so a pipe that has gone is not taken for found.
    command = reply = dataIn = -1;
    for (std::size_t i = 0; i < pipes.size(); ++i) {
      if (pipes[i].endpoint == 0x01) command = static_cast<int>(i);
      if (pipes[i].endpoint == 0x81) reply = static_cast<int>(i);
      // On the first class the data shares endpoint 0x81 with the replies, so reply and dataIn end
      // up as the same index. Otherwise the data has 0x82 to itself.
      if (pipes[i].endpoint == (firstClass ? 0x81 : 0x82)) dataIn = static_cast<int>(i);
      if (pipes[i].endpoint == 0x81) packet = pipes[i].maxPacketSize;
    }
    return command < 0 || reply < 0 || dataIn < 0 ? plat::kErrorFileNotFound : plat::kErrorSuccess;
  }

  plat::ErrorCode Send(const std::vector<std::uint8_t> &bytes, std::size_t chunk = 0) {
    // Zero means one write for everything. Other values split the command to test reassembly: 32
    // bytes in chunks of 20 go out as 20 and 12.
    if (chunk == 0) chunk = bytes.size();
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      const auto n = static_cast<std::uint32_t>(std::min(chunk, bytes.size() - at));
      std::uint32_t sent = 0;
      plat::ErrorCode e = plat::usb::BulkWrite(device_, static_cast<std::uint32_t>(command), bytes.data() + at, n,
                                                &sent, timeout_);
      if (e != plat::kErrorSuccess) return e;
      if (sent != n) return plat::kErrorGenFailure;  // a short write is a failure
    }
    return plat::kErrorSuccess;
  }

  plat::ErrorCode Write(std::uint32_t address, std::vector<std::uint32_t> values, std::size_t chunk = 0) {
    // No reply is awaited, so success means that the bytes were accepted, not that a register took
    // the value.
    return Send(EncodeBridgeWrite(address, ++writeTag, values), chunk);
  }

  // One read exchange; stale replies (another tag) are counted and skipped.
  plat::ErrorCode Read(std::uint32_t address, std::uint32_t count, std::vector<std::uint32_t> *values) {
    // A new tag for each call lets a reply left over from an earlier, failed read be told from
    // this one.
    const std::uint32_t tag = ++readTag;
    plat::ErrorCode e = Send(EncodeBridgeRead(address, tag, count));
    if (e != plat::kErrorSuccess) return e;
    for (int attempt = 0; attempt < 10; ++attempt) {
      // A reply is a 20-byte header and four bytes per register, so two registers need 28.
      std::vector<std::uint8_t> bytes(20 + 4 * count);
      std::uint32_t got = 0;
      e = plat::usb::BulkRead(device_, static_cast<std::uint32_t>(reply), bytes.data(),
                              static_cast<std::uint32_t>(bytes.size()), &got, timeout_);
      if (e != plat::kErrorSuccess) return e;
      std::uint32_t replyTag = 0;
      // The tag sits in bytes 12 to 15. A shorter reply leaves replyTag at 0 and also fails the
      // length check below, so it is counted as stale.
      if (got >= 16) std::memcpy(&replyTag, bytes.data() + 12, 4);
      if (got == bytes.size() && replyTag == tag) {
        values->resize(count);
        std::memcpy(values->data(), bytes.data() + 20, 4 * count);
        return plat::kErrorSuccess;
      }
      ++staleReplies;
    }
    // Ten replies arrived and none of them matched.
    return plat::kErrorGenFailure;
  }

  // A failed read gives 0xFFFFFFFF, which looks the same as a register holding that value; use
  // Read where the difference matters.
  std::uint32_t ReadOne(std::uint32_t address) {
    std::vector<std::uint32_t> v;
    return Read(address, 1, &v) == plat::kErrorSuccess ? v[0] : 0xFFFFFFFF;
  }

  plat::ErrorCode ReadData(std::vector<std::uint8_t> *buffer, std::uint32_t *got) {
    return plat::usb::BulkRead(device_, static_cast<std::uint32_t>(dataIn), buffer->data(),
                               static_cast<std::uint32_t>(buffer->size()), got, timeout_);
  }

  int command = -1, reply = -1, dataIn = -1;
  std::uint16_t packet = 0;
  std::uint32_t writeTag = 0, readTag = 0;
  int staleReplies = 0;

private:
  plat::usb::Device &device_;
  plat::usb::Milliseconds timeout_;
};

}  // namespace zorsim::testing
