// Fuzzes the picture converters over arbitrary frame bytes, sizes, picture types and sample widths.
#include <algorithm>

#include "convert/frame_info.h"
#include "kex/generator_view.h"

// Takes parameters from the first six bytes and samples from the rest, runs one CFrameInfo
// conversion, checks the picture if there is one, then runs the four KEX converters over the same
// samples.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 6) return 0;
  const int width = data[0] % 64 + 1;
  const int height = data[1] % 16 + 1;
  const int type = data[2] % 15;
  // Byte 3 packs three fields: 0x0B gives polarity 1, rawDataBit 1 and dataWidth 2.
  const int polarity = data[3] & 1;
  const int rawDataBit = (data[3] >> 1) & 1;
  const int dataWidth = (data[3] >> 2) % 4;
  // Values 5 to 8 all reach the default case, so ConvertFrameBytes gets the largest share of
  // inputs.
  const int converter = data[4] % 9;
  const std::uint8_t *bytes = data + 6;
  const std::size_t count = size - 6;

  CFrameInfo frame(height, width, 0);
  switch (converter) {
    case 0:
      frame.ConvertParallelSamples(bytes, count, dataWidth, polarity, type, rawDataBit);
      break;
    case 1:
      frame.ConvertMipiSamples(bytes, count, type, rawDataBit);
      break;
    case 2:
      frame.ConvertRgb565Samples(bytes, count, data[5] % 8, polarity);
      break;
    case 3:
      frame.ConvertRgb565Bytes(bytes, count, data[5] % 8, 0);
      break;
    case 4:
      frame.ConvertRgb24Bytes(bytes, count, 0);
      break;
    default:
      frame.ConvertFrameBytes(bytes, count, type, rawDataBit, 0);
      break;
  }
  if (frame.HasPicture()) {
    if (frame.GetDIB() == nullptr) __builtin_trap();
    std::vector<std::uint8_t> block(frame.PluginPictureBytes());
    if (frame.CopyToPluginPicture(block) != block.size()) __builtin_trap();
    frame.GetRGB(width - 1, height - 1);
  }

  const std::span<const std::uint8_t> src(bytes, count);
  // Room for four bytes per whole three input bytes, plus 0, 4 or 8 spare: 10 samples with data[5]
  // = 2 give 12 + 8 = 20.
  std::vector<std::uint8_t> out(std::min<std::size_t>(count, 4096) / 3 * 4 + 4 * (data[5] % 3));
  KEX::ConvertYuvRaw(src, out, type, data[5] & 1 ? 8 : 16, polarity);
  KEX::ConvertPackedRaw(src, out, type, data[5] & 2 ? 24 : 32, polarity);
  KEX::ConvertRgb565ToBgrx(src, out, data[5] & 4 ? 8 : 16);
  KEX::ConvertRgb24ToBgrx(src, out);
  return 0;
}
