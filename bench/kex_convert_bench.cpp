// Speed of the viewer's conversions of one 1920 x 1080 frame: the generator converter (4-byte B, G, R,
// 0 pixels) and the frame record (Y, U, V picture and its 24-bit bitmap).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "convert/frame_info.h"
#include "kex/generator_view.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::vector<std::uint8_t> Frame(std::size_t bytes) {
  std::vector<std::uint8_t> frame(bytes);
  // The shift adds one every 2048 bytes; i * 31 alone repeats every 256 bytes, so each 2048-byte
  // block would otherwise be the same.
  for (std::size_t i = 0; i < bytes; ++i) frame[i] = static_cast<std::uint8_t>(i * 31 + (i >> 11));
  return frame;
}

void BM_GeneratorYuv422(benchmark::State &state) {
  const auto src = Frame(std::size_t{kWidth} * kHeight * 2);
  // Allocated once outside the loop, so the timing covers the conversion but not this buffer.
  std::vector<std::uint8_t> out(std::size_t{kWidth} * kHeight * 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(KEX::ConvertYuvRaw(src, out, static_cast<int>(state.range(0)), 16, 0));
  }
  // Items are pixels, 2,073,600 per pass; iterations() comes first to keep the product 64-bit,
  // since 1036 passes already exceed a 32-bit int.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_GeneratorYuv422)->Arg(KEX::KEX_FMT_UYVY)->Arg(KEX::KEX_FMT_RAW12);

void BM_FrameInfoBytes(benchmark::State &state) {
  const int type = static_cast<int>(state.range(0));
  // Bytes per pixel follow the type: 13 takes 3, giving 6,220,800 bytes, while 0 and 7 take 2,
  // giving 4,147,200.
  const auto src = Frame(std::size_t{kWidth} * kHeight * (type == 2 ? 1 : type == 13 ? 3 : 2));
  for (auto _ : state) {
    // A new record each pass, so its construction and destruction are timed too; height comes
    // before width.
    CFrameInfo frame(kHeight, kWidth, 0);
    if (type == 13) {
      frame.ConvertRgb24Bytes(src.data(), src.size(), 0);
    } else {
      frame.ConvertFrameBytes(src.data(), src.size(), type, 0, 0);
    }
    benchmark::DoNotOptimize(frame.GetDIB());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_FrameInfoBytes)->Arg(0)->Arg(7)->Arg(13);

void BM_FrameInfoSamples16(benchmark::State &state) {
  // Two samples per pixel at two bytes each: 8,294,400 bytes.
  std::vector<std::uint8_t> src(std::size_t{kWidth} * kHeight * 2 * 2);
  for (std::size_t i = 0; i < src.size(); i += 2) {
    // i is even, so this byte runs through 0, 2, up to 254 and wraps.
    src[i] = static_cast<std::uint8_t>(i);
    src[i + 1] = 0x03;  // picture samples
  }
  for (auto _ : state) {
    CFrameInfo frame(kHeight, kWidth, 0);
    frame.ConvertSamples16(src.data(), src.size(), 0, 0, 0);
    benchmark::DoNotOptimize(frame.GetDIB());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_FrameInfoSamples16);

}  // namespace

BENCHMARK_MAIN();
