// RecFrameBlockHeader byte layout and the walk over the two banks of a frame recording.
#include "formats/rec_frame_block.h"

#include <cstring>

#include "formats/byte_order.h"

// Reads and writes big-endian block headers and walks a recording whose frames alternate between
// two banks of one buffer. TwoBankFrameWalker keeps a cursor per bank, parses the header at the
// current one, takes the data behind it and switches to the other bank.
RecFrameBlockHeader RecFrameBlockHeader::Decode(std::span<const std::uint8_t, kSize> in) {
  const std::uint8_t *p = in.data();
  return RecFrameBlockHeader{formats::LoadBe32(p), formats::LoadBe32(p + 4), formats::LoadBe32(p + 8),
                             formats::LoadBe32(p + 12)};
}

void RecFrameBlockHeader::Encode(std::span<std::uint8_t, kSize> out) const {
  // Header bytes that the four words do not cover go out as zero.
  std::memset(out.data(), 0, kSize);
  formats::StoreBe32(out.data(), word0);
  formats::StoreBe32(out.data() + 4, width);
  formats::StoreBe32(out.data() + 8, height);
  formats::StoreBe32(out.data() + 12, dataBytes);
}

std::array<std::uint8_t, RecFrameBlockHeader::kSize> RecFrameBlockHeader::Encode() const {
  std::array<std::uint8_t, kSize> bytes{};
  Encode(std::span<std::uint8_t, kSize>(bytes));
  return bytes;
}

// Moves offset past the header on success; on failure offset and the outputs stay unchanged.
bool ParseRecFrameBlockHeader(std::span<const std::uint8_t> buffer, std::uint64_t &offset,
                              std::uint32_t &frameWord, std::uint32_t &width, std::uint32_t &height,
                              std::uint32_t &dataBytes) {
  if (offset > buffer.size() || buffer.size() - offset < RecFrameBlockHeader::kSize) return false;
  const auto block = RecFrameBlockHeader::Decode(
      buffer.subspan(static_cast<std::size_t>(offset)).first<RecFrameBlockHeader::kSize>());
  frameWord = block.word0;
  width = block.width;
  height = block.height;
  dataBytes = block.dataBytes;
  offset += RecFrameBlockHeader::kSize;
  return true;
}

std::optional<RecFrame> TwoBankFrameWalker::Next() {
  while (!done_) {
    // A reference, so parsing and the addition below move the bank's own cursor.
    std::uint64_t &cursor = cursor_[bank_];
    const std::uint64_t blockOffset = cursor;
    RecFrameBlockHeader block;
    if (!ParseRecFrameBlockHeader(buffer_, cursor, block.word0, block.width, block.height, block.dataBytes)) {
      done_ = badBlock_ = true;
      return std::nullopt;
    }
    std::optional<RecFrame> frame;
    // A block without data is passed over and the loop goes on with the other bank. Its IsLast
    // mark is not looked at.
    if (block.dataBytes != 0) {
      // Parsing left the cursor within the buffer, so this subtraction cannot wrap.
      if (block.dataBytes > buffer_.size() - cursor) {
        done_ = badBlock_ = true;
        return std::nullopt;
      }
      frame =
          RecFrame{block, blockOffset, buffer_.subspan(static_cast<std::size_t>(cursor), block.dataBytes)};
      cursor += block.dataBytes;
      if (block.IsLast()) done_ = true;
    }
    bank_ = 1 - bank_;
    // The walk also ends once the second bank's cursor lies beyond end_.
    if (cursor_[1] > end_) done_ = true;
    // Comes after the end checks, so the final frame is still delivered and the next call returns
    // nothing.
    if (frame) return frame;
  }
  return std::nullopt;
}
