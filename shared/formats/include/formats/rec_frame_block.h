// RecFrameBlockHeader and the walk over the board's two-bank frame recording.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The 64-byte block header of the board's two-bank frame recording; words big-endian.
struct RecFrameBlockHeader {
  static constexpr std::size_t kSize = 64;

  std::uint32_t word0 = 0;  // bit 31: last frame of the recording; bits 0-30: frame number
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t dataBytes = 0;  // frame data behind this header; 0 = no frame in this block

  bool IsLast() const { return (word0 >> 31) != 0; }
  std::uint32_t FrameNumber() const { return word0 & 0x7FFFFFFFu; }

  static RecFrameBlockHeader Decode(std::span<const std::uint8_t, kSize> in);
  void Encode(std::span<std::uint8_t, kSize> out) const;  // bytes 16-63 zero
  std::array<std::uint8_t, kSize> Encode() const;
};

// Reads the block header at `offset` and advances the offset by 64; false (offset unchanged) when
// the 64 bytes are not inside the buffer.
bool ParseRecFrameBlockHeader(std::span<const std::uint8_t> buffer, std::uint64_t &offset,
                              std::uint32_t &frameWord, std::uint32_t &width, std::uint32_t &height,
                              std::uint32_t &dataBytes);

// One frame found in a two-bank recording.
struct RecFrame {
  RecFrameBlockHeader block;
  std::uint64_t offset = 0;  // of the block header in the buffer
  std::span<const std::uint8_t> data;
};

// The frames of a two-bank recording in the order the board recorded them: bank 0 from offset 0,
// bank 1 from 0x4000000, frames alternating between the banks with bank 0 first. Blocks whose
// dataBytes is 0 give no frame but still pass the turn to the other bank; the walk ends after a
// frame marked last, when bank 1's next block starts beyond recordedBytes, or at the first block
// whose header or data are not inside the buffer (StoppedAtBadBlock()).
class TwoBankFrameWalker {
public:
  static constexpr std::uint64_t kBank1Offset = 0x4000000;

  // bank1Offset is the board's 0x4000000; another value serves only fuzzing of small inputs.
  TwoBankFrameWalker(std::span<const std::uint8_t> buffer, std::uint64_t recordedBytes,
                     std::uint64_t bank1Offset = kBank1Offset)
      : buffer_(buffer), end_(recordedBytes), cursor_{0, bank1Offset} {}

  std::optional<RecFrame> Next();
  bool StoppedAtBadBlock() const { return badBlock_; }

private:
  std::span<const std::uint8_t> buffer_;
  std::uint64_t end_;
  std::uint64_t cursor_[2];
  int bank_ = 0;
  bool done_ = false;
  bool badBlock_ = false;
};
