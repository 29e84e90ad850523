// Texts of frames and samples.
#include "lens/sample_texts.h"

#include <cstdio>

namespace lens {

// Turns frame records and raw 64-bit samples into display strings. The functions are independent
// of each other and keep no state. An item, column, data type or width outside the handled cases
// gives an empty string instead of an error.
std::string DatDataInfoText(const std::vector<FrameRecord> &frames, std::size_t item, std::size_t column) {
  if (item >= frames.size()) return {};
  const FrameRecord &r = frames[item];
  std::int32_t v;
  switch (column) {
    case 0: v = r.FrameNumber(); break;
    case 1: v = r.PixelCount(); break;
    case 2: v = r.LineCount(); break;
    case 3: v = r.ImageWidth(); break;
    case 4: v = r.ImageHeight(); break;
    case 5: v = r.VBlanking(); break;
    case 6: v = r.HBlanking(); break;
    default: return {};
  }
  return std::to_string(v);
}

std::string DataTypeName(unsigned dataType) {
  switch (dataType) {
    case 0x00: return "Frame Start";
    case 0x01: return "Frame End";
    case 0x02: return "Line Start";
    case 0x03: return "Line End";
    case 0x11: return "Blanking Data";
    case 0x12: return "Embedded 8-bit";
    case 0x1E: return "YUV422 8-bit";
    case 0x24: return "RGB888";
    case 0x2A: return "RAW8";
    case 0x2B: return "RAW10";
    case 0x2C: return "RAW12";
    case 0x2D: return "RAW14";
    default: return {};
  }
}

std::string VirtualChannelText(std::uint64_t sample) {
  char text[8];
  // The channel is the four bits 44 to 47, so the longest text is 0x0f, which fits with its
  // terminator.
  std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>((sample >> 44) & 0xF));
  return text;
}

std::string ValueText(const ValueEntry &entry, std::uint64_t sample) {
  // The double modulo brings a negative or too large shift into 0..63, because shifting a 64-bit
  // value by 64 or more is undefined: -4 becomes 60 and 68 becomes 4.
  const unsigned shift = static_cast<unsigned>(((entry.shift % 64) + 64) % 64);
  const std::uint64_t v = sample >> shift;
  char text[16];
  switch (entry.width) {
    case 1: std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(v & 0xFF)); break;
    case 2: std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(v & 0xFFFF)); break;
    case 4: std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(v & 0xFFFFFFFF)); break;
    default: return {};
  }
  return text;
}

}  // namespace lens
