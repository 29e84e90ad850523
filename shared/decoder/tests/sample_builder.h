// Builds DAT sample bytes for the decoder tests: picture samples, line gaps and frame gaps of any
// sample width, parallel or MIPI.
#pragma once
#include <cstdint>
#include <vector>

#include "formats/dat_format.h"

namespace decoder_test {

enum class Sync : std::uint8_t { kPicture, kLineGap, kFrameGap, kSyncOnly };

class SampleBuilder {
public:
  // dataWidth 1, 2, 3; mipi samples are 8 bytes on channel `channel`. activeHigh: parallel picture
  // samples have both sync bits at 0 (SyncMode 1).
  SampleBuilder(std::uint16_t dataWidth, bool mipi = false, unsigned channel = 0, bool activeHigh = false)
      : dataWidth_(dataWidth), mipi_(mipi), channel_(channel), activeHigh_(activeHigh) {}

  unsigned SampleBytes() const { return mipi_ ? 8 : DatHeader::SampleBytesOf(dataWidth_); }
  std::size_t Count() const { return bytes_.size() / SampleBytes(); }
  const std::vector<std::uint8_t> &Bytes() const { return bytes_; }

  // One sample with data bits `data` and the sync bits of `sync`; `extra` is or'ed into the word.
  SampleBuilder &Add(Sync sync, std::uint64_t data = 0, std::uint64_t extra = 0) {
    std::uint64_t word = data | extra;
    bool line = sync == Sync::kPicture || sync == Sync::kSyncOnly;
    bool frame = sync == Sync::kPicture || sync == Sync::kLineGap;
    if (mipi_) {
      word |= std::uint64_t{line} << (32 + 3 * channel_) | std::uint64_t{frame} << (34 + 3 * channel_);
    } else {
      if (activeHigh_) {
        line = !line;
        frame = !frame;
      }
      const unsigned flagShift = dataWidth_ == 1 ? 0 : dataWidth_ == 2 ? 16 : 32;
      word |= (std::uint64_t{frame} << 8 | std::uint64_t{line} << 9) << flagShift;
    }
    for (unsigned i = 0; i < SampleBytes(); ++i) bytes_.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    return *this;
  }
  SampleBuilder &Repeat(Sync sync, std::size_t n, std::uint64_t data = 0) {
    for (std::size_t i = 0; i < n; ++i) Add(sync, data);
    return *this;
  }
  // `lines` lines of `perLine` picture samples, each followed by `lineGap` line-gap samples, then
  // `frameGap` frame-gap samples.
  SampleBuilder &Frame(std::size_t perLine, std::size_t lines, std::size_t lineGap = 4,
                       std::size_t frameGap = 8) {
    for (std::size_t l = 0; l < lines; ++l) Repeat(Sync::kPicture, perLine).Repeat(Sync::kLineGap, lineGap);
    return Repeat(Sync::kFrameGap, frameGap);
  }
  void AppendRaw(std::uint8_t byte) { bytes_.push_back(byte); }

  // A DAT recording: header (num_of_scan = the sample bytes) and the samples.
  std::vector<std::uint8_t> Recording() const {
    DatHeader h;
    h.ID = DatHeader::MakeId("1.0.0.0");
    h.num_of_scan = static_cast<std::uint32_t>(bytes_.size());
    h.data_width = mipi_ ? 3 : dataWidth_;
    h.num_of_channel_range = 1;
    h.board_kind = mipi_ ? 1 : 0;
    std::vector<std::uint8_t> out(DatHeader::kSize);
    h.Encode(std::span<std::uint8_t, DatHeader::kSize>(out.data(), DatHeader::kSize));
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    return out;
  }

private:
  std::uint16_t dataWidth_;
  bool mipi_;
  unsigned channel_;
  bool activeHigh_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace decoder_test
