// What a recording of the simulated camera must decode to: the camera's frames read the way the
// viewer shows each picture type.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "pix/picture_type.h"
#include "pix/pixel.h"
#include "simframes/sample_stream.h"
#include "simframes/test_picture.h"

namespace decoder_test {

using SimType = zorsim::PictureType;
using Bytes = std::vector<std::uint8_t>;

// Y, U, V of every pixel of a frame as the camera rendered it, read the way the viewer shows each
// layout: 4:2:2 pairs share their chroma, RAW values show their top 8 bits, colours go through CYUV.
inline Bytes ExpectedYuv(SimType layout, const Bytes &frame) {
  Bytes out;
  const auto put = [&](int y, int u, int v) {
    out.insert(out.end(),
               {static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(v)});
  };
  const auto putRgb = [&](const CRGB &c) {
    const CYUV yuv(c);
    put(yuv.Y, yuv.U, yuv.V);
  };
  switch (layout) {
    case SimType::kUyvy:
    case SimType::kYuy2:
    case SimType::kYvyu:
    case SimType::kVyuy: {
      const Yuv422Order o = layout == SimType::kUyvy   ? kOrderUyvy
                            : layout == SimType::kYuy2 ? kOrderYuy2
                            : layout == SimType::kYvyu ? kOrderYvyu
                                                       : kOrderVyuy;
      for (std::size_t i = 0; i + 4 <= frame.size(); i += 4) {
        put(frame[i + o.y0], frame[i + o.u], frame[i + o.v]);
        put(frame[i + o.y1], frame[i + o.u], frame[i + o.v]);
      }
      break;
    }
    case SimType::kRgb565:
      for (std::size_t i = 0; i + 2 <= frame.size(); i += 2) {
        CRGB c;
        c.Rgb565Unpack(frame[i], frame[i + 1], 1);
        putRgb(c);
      }
      break;
    case SimType::kRaw8:
      for (std::uint8_t b : frame) put(b, 128, 128);
      break;
    case SimType::kRaw10:
    case SimType::kRaw12:
    case SimType::kRaw16: {
      const int shift = layout == SimType::kRaw10 ? 2 : layout == SimType::kRaw12 ? 4 : 8;
      for (std::size_t i = 0; i + 2 <= frame.size(); i += 2)
        put(((frame[i] << 8 | frame[i + 1]) >> shift) & 0xFF, 128, 128);
      break;
    }
    case SimType::kRgb24:
      for (std::size_t i = 0; i + 3 <= frame.size(); i += 3)
        putRgb(CRGB(frame[i + 2], frame[i + 1], frame[i]));
      break;
    default:
      ADD_FAILURE() << "no expectation for layout " << static_cast<int>(layout);
  }
  return out;
}

// The first pixel where a decoded picture differs from the expected one, for a readable failure.
inline ::testing::AssertionResult SamePicture(std::span<const std::uint8_t> got, const Bytes &want) {
  if (got.size() != want.size()) {
    return ::testing::AssertionFailure() << got.size() << " picture bytes, " << want.size() << " expected";
  }
  const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
  if (diff.first == got.end()) return ::testing::AssertionSuccess();
  const std::size_t at = static_cast<std::size_t>(diff.first - got.begin()) / 3 * 3;
  return ::testing::AssertionFailure()
         << "pixel " << at / 3 << ": got " << int(got[at]) << "," << int(got[at + 1]) << ","
         << int(got[at + 2]) << " want " << int(want[at]) << "," << int(want[at + 1]) << ","
         << int(want[at + 2]);
}

// The Y, U, V picture of camera frame n as the camera sent it: what the live picture shows, and what
// a recording of any sample size must decode to.
inline Bytes CameraFrameYuv(const zorsim::VideoFormat &format, std::uint32_t width, std::uint32_t height,
                            unsigned /*sampleBytes*/, std::uint64_t n) {
  const zorsim::TestPicture picture(zorsim::FrameLayout(format), width, height);
  Bytes rendered(picture.FrameBytes({0, 0, width, height}));
  picture.Render(n, {0, 0, width, height}, rendered);
  return ExpectedYuv(picture.layout(), rendered);
}

}  // namespace decoder_test
