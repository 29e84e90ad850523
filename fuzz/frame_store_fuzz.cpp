// Fuzz target: one live frame with a header, decoding settings and pixels from the input, converted,
// copied for plug-ins and read out; settings may change after the buffer was sized.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame_data.h"

namespace {

pix::DisplaySettings Settings(FuzzedDataProvider &in) {
  pix::DisplaySettings s;
  s.pictureType = in.ConsumeIntegralInRange<std::uint32_t>(0, 16);
  s.boardModel = in.PickValueInArray({0, 6, 9, 7});
  s.inputBitWidth = in.PickValueInArray({8, 16, 10, 0});
  s.rgb565Format = in.ConsumeIntegralInRange(-1, 8);
  s.rawShift = in.ConsumeIntegralInRange(-2, 20);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  FrameHeader header{};
  const bool anySize = in.ConsumeBool();
  header.frameWidth =
      anySize ? in.ConsumeIntegral<std::uint32_t>() : in.ConsumeIntegralInRange<std::uint32_t>(0, 96);
  header.frameHeight =
      anySize ? in.ConsumeIntegral<std::uint32_t>() : in.ConsumeIntegralInRange<std::uint32_t>(0, 64);
  // Sizes the board can deliver but that take more memory and time than a quick run should: refused
  // above, taken below, nothing new in between. A picture type of one or two bytes a pixel takes far
  // more pixels than one of four, and each costs work in every conversion: a frame one pixel wide
  // and 64 Mi rows high took seconds. Only sizes that no picture type fits stay, to be refused.
  const std::uint64_t pixels = std::uint64_t{header.frameWidth} * header.frameHeight;
  if (pixels > (1u << 16) && pixels <= CFrameData::kMaxFrameBytes) return 0;

  CFrameData frame;
  frame.format = Settings(in);
  if (!frame.SetHeader(header)) return 0;
  if (frame.Pixels() != nullptr) {
    const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(frame.BufferSize());
    if (!bytes.empty()) std::memcpy(frame.Pixels(), bytes.data(), bytes.size());
  }
  if (in.ConsumeBool()) frame.format = Settings(in);

  const bool infoHeader = in.ConsumeBool(), fileHeader = in.ConsumeBool();
  const std::uint64_t need = frame.DibBytes(infoHeader, fileHeader);
  if (need <= (16u << 20)) {
    std::vector<std::uint8_t> dib(static_cast<std::size_t>(need) - (need > 0 && in.ConsumeBool() ? 1 : 0));
    frame.ConvertToDib(dib, infoHeader, fileHeader);
  }

  const std::uint32_t block = frame.PluginPictureBytes(true);
  std::vector<std::uint8_t> plugin(block - (in.ConsumeBool() ? 1 : 0));
  frame.CopyToPluginPicture(plugin);

  std::array<std::uint8_t, CFrameData::kDumpBytes> dump{};
  for (int i = 0; i < 8 && in.remaining_bytes() > 0; ++i) {
    const int x = in.ConsumeIntegralInRange<int>(
        -2, static_cast<int>(std::min<std::uint32_t>(header.frameWidth, 1u << 20)) + 2);
    const int y = in.ConsumeIntegralInRange<int>(
        -2, static_cast<int>(std::min<std::uint32_t>(header.frameHeight, 1u << 20)) + 2);
    (void)frame.GetPixelYuv(x, y);
    frame.DumpRawBytes(x, y, dump);
  }
  return 0;
}
