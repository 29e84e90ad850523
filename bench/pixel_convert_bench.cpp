// Conversions of a 1920 x 1080 frame (and of a 640 x 480 one where the arguments say so): to a 24-bit
// bottom-up bitmap beside libyuv and beside a plain copy of the same bytes, and to the plug-in picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "pix/pixel_convert.h"
#include "pix/store_form.h"

#if ZOR_HAVE_LIBYUV
#include <libyuv.h>
#endif

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::vector<std::uint8_t> Frame(int bytesPerPixel, int width = kWidth, int height = kHeight) {
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * bytesPerPixel);
  std::mt19937 rng(1);
  for (auto &b : frame) b = static_cast<std::uint8_t>(rng());
  return frame;
}

void RunConversion(benchmark::State &state, const pix::BgrRowFormat &format, pix::Isa isa) {
  if (!pix::IsaAvailable(isa)) {
    state.SkipWithError("instruction set not available");
    return;
  }
  const pix::BgrConverter converter(format, isa);
  const std::size_t srcStride = format.SourceRowBytes(kWidth);
  const auto src = Frame(static_cast<int>(srcStride / kWidth));
  std::vector<std::uint8_t> dib(pix::DibStride(kWidth) * kHeight);
  for (auto _ : state) {
    converter.ConvertBottomUp(src.data(), srcStride, kWidth, kHeight, dib.data(), pix::DibStride(kWidth));
    benchmark::DoNotOptimize(dib.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(src.size()));
}

void BM_UyvyToDib(benchmark::State &state, pix::Isa isa) {
  RunConversion(state, pix::DisplayRowFormat({PT_UYVY, 9, 8, 1, 0}), isa);
}

// UYVY to the bitmap at width x height (the arguments), and what that costs as plain copies: every
// input byte read and every output byte written once, by memcpy, in the same row order.
// With a third argument of 1 the rows are streamed past the cache, as ZORMon streams a bitmap of
// pix::kStreamedPictureBytes and more.
void BM_UyvyToDibSized(benchmark::State &state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const bool stream = state.range(2) == 1;
  const pix::BgrConverter converter(pix::DisplayRowFormat({PT_UYVY, 9, 8, 1, 0}), pix::Isa::Best);
  const auto src = Frame(2, width, height);
  const std::size_t stride = pix::DibStride(width);
  std::vector<std::uint8_t, pix::CacheLineAllocator<std::uint8_t>> dib(stride * height);
  state.SetLabel(stream ? "streamed" : "through the cache");
  for (auto _ : state) {
    if (stream) {
      const std::size_t srcRow = 2 * static_cast<std::size_t>(width),
                        pixelBytes = 3 * static_cast<std::size_t>(width);
      for (int y = 0; y < height; ++y) {
        std::uint8_t *out = &dib[static_cast<std::size_t>(height - 1 - y) * stride];
        converter.StreamRow(&src[static_cast<std::size_t>(y) * srcRow], out, width);
        std::memset(out + pixelBytes, 0, stride - pixelBytes);
      }
    } else {
      converter.ConvertBottomUp(src.data(), 2 * static_cast<std::size_t>(width), width, height, dib.data(),
                                stride);
    }
    benchmark::DoNotOptimize(dib.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * width * height);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(src.size() + dib.size()));
}
void BM_CopyUyvyAndDibBytes(benchmark::State &state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const auto src = Frame(2, width, height);
  const std::size_t srcRow = 2 * static_cast<std::size_t>(width), stride = pix::DibStride(width);
  std::vector<std::uint8_t> dib(stride * height);
  for (auto _ : state) {
    // Each bitmap row is written whole: the source row, then the rest of the row from the source row
    // again (already in the cache, as the conversion's own reads are).
    for (int y = 0; y < height; ++y) {
      const std::uint8_t *in = &src[static_cast<std::size_t>(y) * srcRow];
      std::uint8_t *out = &dib[static_cast<std::size_t>(height - 1 - y) * stride];
      std::memcpy(out, in, srcRow);
      std::memcpy(out + srcRow, in, stride - srcRow);
    }
    benchmark::DoNotOptimize(dib.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * width * height);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(src.size() + dib.size()));
}
void BM_Rgb565ToDib(benchmark::State &state, pix::Isa isa) {
  RunConversion(state, pix::DisplayRowFormat({PT_RGB565, 9, 16, 1, 0}), isa);
}
void BM_Raw10ToDib(benchmark::State &state, pix::Isa isa) {
  RunConversion(state, pix::DisplayRowFormat({PT_RAW10, 9, 16, 1, RawDisplayShift(PT_RAW10, 0)}), isa);
}

// The viewer's bitmap of a decoded frame: Y, U, V pixels without the display offset.
void BM_Yuv444ToDib(benchmark::State &state, pix::Isa isa) {
  RunConversion(state, pix::BgrRowFormat::Yuv444Pixels(0), isa);
}

// The plug-in picture of a live UYVY frame: Y, U, V pixels with the odd pixels' chroma averaged.
// The arguments, when given, are width, height and the store form: 0 through the cache, 1 streamed
// past it, 2 the form ZORMon chooses on this machine (pix::StreamsPicture). The picture starts on a
// cache line, as its rows do in the plug-ins' mapping, so that the kernel stores here as it does there
// (whatever alignment the allocator would have given).
void BM_UyvyToPluginYuv444(benchmark::State &state, pix::Isa isa) {
  const int width = state.range(0) != 0 ? static_cast<int>(state.range(0)) : kWidth;
  const int height = state.range(1) != 0 ? static_cast<int>(state.range(1)) : kHeight;
  const auto src = Frame(2, width, height);
  std::vector<std::uint8_t, pix::CacheLineAllocator<std::uint8_t>> yuv(static_cast<std::size_t>(width) *
                                                                       height * 3);
  const bool stream = state.range(2) == 2 ? pix::StreamsPicture(yuv.size(), src.size()) : state.range(2) == 1;
  state.SetLabel(stream ? "streamed" : "through the cache");
  for (auto _ : state) {
    for (int y = 0; y < height; ++y)
      pix::Yuv422RowToYuv444Averaged(&src[static_cast<std::size_t>(y) * width * 2],
                                     &yuv[static_cast<std::size_t>(y) * width * 3], width, kOrderUyvy, isa,
                                     stream);
    benchmark::DoNotOptimize(yuv.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * width * height);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(src.size()));
}

BENCHMARK_CAPTURE(BM_UyvyToDib, best, pix::Isa::Best)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UyvyToDib, scalar, pix::Isa::Scalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UyvyToDibSized)
    ->ArgsProduct({{640}, {480}, {0, 1}})
    ->ArgsProduct({{1920}, {1080}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyUyvyAndDibBytes)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Rgb565ToDib, best, pix::Isa::Best)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Rgb565ToDib, scalar, pix::Isa::Scalar)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Raw10ToDib, best, pix::Isa::Best)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Raw10ToDib, scalar, pix::Isa::Scalar)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Yuv444ToDib, best, pix::Isa::Best)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Yuv444ToDib, scalar, pix::Isa::Scalar)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UyvyToPluginYuv444, best, pix::Isa::Best)
    ->ArgsProduct({{640}, {480}, {0, 1, 2}})
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UyvyToPluginYuv444, scalar, pix::Isa::Scalar)
    ->Args({0, 0, 2})
    ->Unit(benchmark::kMicrosecond);

#if ZOR_HAVE_LIBYUV
// libyuv has no direct UYVY to RGB24: its fastest road is UYVY to ARGB to RGB24. Row by row keeps
// the intermediate ARGB row in the first-level cache, and each row lands bottom-up. The arguments are
// width and height, as for BM_UyvyToDibSized.
void BM_LibyuvUyvyToRgb24(benchmark::State &state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const auto src = Frame(2, width, height);
  const int dstStride = static_cast<int>(pix::DibStride(width));
  std::vector<std::uint8_t> dib(static_cast<std::size_t>(dstStride) * height);
  std::vector<std::uint8_t> argb(static_cast<std::size_t>(width) * 4);
  for (auto _ : state) {
    for (int y = 0; y < height; ++y) {
      libyuv::UYVYToARGB(&src[static_cast<std::size_t>(y) * width * 2], width * 2, argb.data(), width * 4,
                         width, 1);
      libyuv::ARGBToRGB24(argb.data(), width * 4, &dib[static_cast<std::size_t>(height - 1 - y) * dstStride],
                          dstStride, width, 1);
    }
    benchmark::DoNotOptimize(dib.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * width * height);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(src.size()));
}
BENCHMARK(BM_LibyuvUyvyToRgb24)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// The same through a whole ARGB frame, the flip done by a negative height.
void BM_LibyuvUyvyToRgb24TwoPass(benchmark::State &state) {
  const auto src = Frame(2);
  const int dstStride = static_cast<int>(pix::DibStride(kWidth));
  std::vector<std::uint8_t> dib(static_cast<std::size_t>(dstStride) * kHeight);
  std::vector<std::uint8_t> argb(static_cast<std::size_t>(kWidth) * 4 * kHeight);
  for (auto _ : state) {
    libyuv::UYVYToARGB(src.data(), kWidth * 2, argb.data(), kWidth * 4, kWidth, kHeight);
    libyuv::ARGBToRGB24(argb.data(), kWidth * 4, dib.data(), dstStride, kWidth, -kHeight);
    benchmark::DoNotOptimize(dib.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(src.size()));
}
BENCHMARK(BM_LibyuvUyvyToRgb24TwoPass)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
