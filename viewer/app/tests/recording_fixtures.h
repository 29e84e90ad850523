// Recordings of every kind the viewer opens, made by the tests' own encoders (and ffmpeg for AVI).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "decoder_test_support.h"
#include "sample_builder.h"

namespace viewer_test {

// A DAT recording of `frames` frames of `lines` lines of `perLine` picture samples, each sample's data
// bytes a pattern of the frame, line and position, so that every frame differs.
inline std::vector<std::uint8_t> MakeDat(std::uint16_t dataWidth, bool mipi, int frames, int perLine, int lines) {
  decoder_test::SampleBuilder b(dataWidth, mipi);
  b.Repeat(decoder_test::Sync::kFrameGap, 8);
  for (int f = 0; f < frames; ++f) {
    for (int l = 0; l < lines; ++l) {
      for (int i = 0; i < perLine; ++i) {
        const std::uint64_t byte = static_cast<std::uint8_t>(40 + 37 * f + 11 * l + 5 * i);
        const std::uint64_t data = dataWidth == 1 ? byte : byte | (byte ^ 0x5A) << 8 | (byte ^ 0xA5) << 16;
        b.Add(decoder_test::Sync::kPicture, data);
      }
      b.Repeat(decoder_test::Sync::kLineGap, 4);
    }
    b.Repeat(decoder_test::Sync::kFrameGap, 8);
  }
  return b.Recording();
}

// A frame file of `frames` UYVY records of width x height.
inline std::vector<std::uint8_t> MakeFrm(int frames, int width, int height, int first = 0) {
  std::vector<std::uint8_t> file;
  for (int f = 0; f < frames; ++f)
    decoder_test::AppendFrmRecord(file, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                  decoder_test::Counting(static_cast<std::size_t>(2 * width * height),
                                                         static_cast<std::uint8_t>(16 + 29 * (f + first)), 3));
  return file;
}

}  // namespace viewer_test
