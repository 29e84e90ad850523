// The live frame store's work per frame at 1920 x 1080: the bitmap for the view, the plug-in picture,
// and the hand-over of a buffer between the capture thread and the view.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <random>
#include <vector>

#include "frame_data.h"

namespace {

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

void Fill(CFrameData &frame, std::uint32_t pictureType) {
  frame.format = {pictureType, 9, 8, 1, 2};
  FrameHeader header{};
  header.frameWidth = kWidth;
  header.frameHeight = kHeight;
  if (!frame.SetHeader(header)) return;
  std::mt19937 rng(1);
  for (std::uint32_t i = 0; i < frame.BufferSize(); ++i) frame.Pixels()[i] = static_cast<std::uint8_t>(rng());
}

void BM_ConvertToDib(benchmark::State &state, std::uint32_t pictureType) {
  CFrameData frame;
  Fill(frame, pictureType);
  std::vector<std::uint8_t, pix::CacheLineAllocator<std::uint8_t>> dib(frame.DibBytes(true, false));
  for (auto _ : state) {
    if (!frame.ConvertToDib(dib, true, false)) state.SkipWithError("conversion refused");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK_CAPTURE(BM_ConvertToDib, Uyvy, PT_UYVY)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertToDib, Raw8, PT_RAW8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertToDib, Raw10, PT_RAW10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertToDib, Rgb24, PT_RGB24)->Unit(benchmark::kMillisecond);

void BM_CopyToPluginPicture(benchmark::State &state, std::uint32_t pictureType) {
  CFrameData frame;
  Fill(frame, pictureType);
  std::vector<std::uint8_t> block(frame.PluginPictureBytes(true));
  for (auto _ : state) {
    if (!frame.CopyToPluginPicture(block)) state.SkipWithError("copy refused");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK_CAPTURE(BM_CopyToPluginPicture, Uyvy, PT_UYVY)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CopyToPluginPicture, Raw8, PT_RAW8)->Unit(benchmark::kMillisecond);

// The view's work for a frame that a plug-in listens for: the bitmap and the plug-in picture, as two
// passes over the frame or as one.
void BM_DibAndPluginPicture(benchmark::State &state, bool onePass) {
  CFrameData frame;
  Fill(frame, PT_UYVY);
  std::vector<std::uint8_t, pix::CacheLineAllocator<std::uint8_t>> dib(frame.DibBytes(false, false));
  // Aligned like the mapping, so that the plug-in rows are streamed as they are there.
  std::unique_ptr<std::uint8_t, decltype(&std::free)> block(
      static_cast<std::uint8_t *>(std::aligned_alloc(4096, 8u << 20)), &std::free);
  const std::span<std::uint8_t> target(block.get(), 8u << 20);
  for (auto _ : state) {
    const bool ok = onePass ? frame.ConvertToDibAndPluginPicture(dib, target)
                            : frame.ConvertToDib(dib, false, false) && frame.CopyToPluginPicture(target);
    if (!ok) state.SkipWithError("conversion refused");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK_CAPTURE(BM_DibAndPluginPicture, TwoPasses, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DibAndPluginPicture, OnePass, true)->Unit(benchmark::kMillisecond);

// One frame through the store: taken and filled by the writer, taken and released by the view.
void BM_HandOver(benchmark::State &state) {
  CFrameDataControl store;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.TakeForWriting());
    store.MarkFilled(true);
    benchmark::DoNotOptimize(store.TakeForDisplay());
    store.ReleaseDisplayed();
  }
}
BENCHMARK(BM_HandOver);

}  // namespace

BENCHMARK_MAIN();
