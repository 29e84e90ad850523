// Shared part of the decoder fuzz targets: options from the input's first bytes, a silent report,
// and every question the viewer asks of a decoded recording.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "decoder/recording_data_analyze.h"

namespace decoder_fuzz {

class CountingReport final : public CDecoderReport {
public:
  void Message(const std::string &) override { ++messages; }
  void DebugOutput(const std::string &) override {}
  int messages = 0;
};

// Two bytes of options: picture type 0..15, sync mode 0..2, RAW bit choice and MIPI channel.
inline CRecordingDataOptions TakeOptions(std::span<const std::uint8_t> &bytes, int &vcid) {
  CRecordingDataOptions o;
  vcid = 0;
  if (bytes.size() < 2) return o;
  o.PictureType = bytes[0] & 0x0F;
  o.SyncMode = (bytes[0] >> 4) % 3;
  o.RawDataBit = (bytes[0] >> 6) & 1;
  vcid = bytes[1] % 6;
  bytes = bytes.subspan(2);
  return o;
}

inline void Exercise(CRecordingDataAnalyze &d) {
  const int n = d.FrameCount();
  if (d.IsValid() != (n > 0)) __builtin_trap();
  volatile int sink = 0;
  for (int i = 0; i < n && i < 8; ++i) {
    if (!d.GoToFrame(i)) __builtin_trap();
    const CFrameInfo *f = d.CurrentFrame();
    if (f == nullptr) __builtin_trap();
    for (int y : {0, 1, d.FirstHeight() - 1, d.FirstHeight()}) {
      for (int x : {0, 1, d.FirstWidth() - 1, d.FirstWidth()}) sink = sink + d.PixelOffsetAt(x, y);
    }
  }
  if (d.GoToFrame(-1) || d.GoToFrame(n)) __builtin_trap();
  // Any frame asked for by number, with its bitmap, while older pictures may be let go.
  for (int i = n - 1; i >= 0 && i >= n - 8; --i) {
    CFrameInfo *f = d.FrameAt(i);
    if (f == nullptr || f->index != i) __builtin_trap();
    sink = sink + (f->GetDIB() != nullptr ? 1 : 0);
  }
  if (d.FrameAt(-1) != nullptr || d.FrameAt(n) != nullptr) __builtin_trap();
  while (d.NextSizeChange()) sink = sink + d.CurrentFrameIndex();
  while (d.PrevSizeChange()) sink = sink + d.CurrentFrameIndex();
}

}  // namespace decoder_fuzz
