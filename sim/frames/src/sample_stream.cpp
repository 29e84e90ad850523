// The recording sample stream of the simulated capture board.
#include "simframes/sample_stream.h"

#include <algorithm>

namespace zorsim {

namespace {

// Parallel flag-unit bits inside the 16-bit unit.
constexpr std::uint64_t kVSync = 1u << 8;
// Set together with kVSync on picture samples; line blanking carries kVSync alone and frame
// blanking neither.
constexpr std::uint64_t kHSync = 1u << 9;

// Each virtual channel has three flag bits from here up, so channels 0 to 3 fill bits 32 to 43,
// right below the channel number at bit 44.
constexpr unsigned kMipiFlagsShift = 32;
constexpr unsigned kMipiChannelShift = 44;
constexpr unsigned kMipiTypeShift = 48;
constexpr unsigned kMipiEcc0Bit = 54;
constexpr unsigned kMipiEcc1Bit = 55;
constexpr unsigned kMipiCrcBit = 56;

// Samples are stored low byte first, unlike the block header words. Returns the position after the
// sample, so that calls can be chained.
std::uint8_t *Store(std::uint64_t word, unsigned bytes, std::uint8_t *out) {
  for (unsigned i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(word >> (8 * i));
  return out + bytes;
}

// Shift of the parallel flag unit inside a sample.
unsigned FlagUnitShift(unsigned sampleBytes) { return sampleBytes == 2 ? 0 : sampleBytes == 4 ? 16 : 32; }

}  // namespace

unsigned SampleSizeCode(unsigned sampleBytes) { return sampleBytes == 8 ? 3 : sampleBytes == 4 ? 2 : 1; }

// The stream relies on these limits: a zero width or height leaves no picture to send, and a
// virtual channel above 3 would push its flag bits into the channel number field.
bool IsValid(const RecordingSetup &setup) {
  return IsValid(setup.format) && setup.width > 0 && setup.height > 0 &&
         (setup.sampleBytes == 2 || setup.sampleBytes == 4 || setup.sampleBytes == 8) &&
         setup.virtualChannel < 4;
}

// Works out the line and frame timing that Fill divides positions by. The initialisers read
// members set before them (byteClock_ needs mipi_, rowBytes_ needs bytesPerPixel_), so the
// declaration order in the class matters.
SampleStream::SampleStream(const RecordingSetup &setup)
    : setup_(setup),
      picture_(FrameLayout(setup.format), setup.width, setup.height),
      mipi_(setup.format.bus == CameraBus::kMipi && setup.sampleBytes == 8),
      byteClock_(!mipi_ && (setup.format.busBits == 8 || setup.sampleBytes == 2)),
      bytesPerPixel_(BytesPerPixel(picture_.layout())),
      rowBytes_(setup.width * bytesPerPixel_),
      position_(setup.startSample) {
  // One sample per byte: a row of 640 two-byte pixels takes 1280 samples.
  if (byteClock_) {
    active_ = rowBytes_;
  } else if (mipi_ &&
             (picture_.layout() != PictureType::kRaw20 && picture_.layout() != PictureType::kRgb24)) {
    // Four row bytes per sample, rounded up: 1282 bytes take 321 samples, the last one half
    // filled.
    active_ = (rowBytes_ + 3) / 4;
  } else {
    active_ = setup.width;
  }
  // At least two blanking samples end every line: the recording scan of 2-byte samples looks two
  // samples ahead, so a frame must end with two samples that are not picture.
  lineBlank_ = setup.lineBlankSamples ? std::max<std::uint32_t>(setup.lineBlankSamples, 2)
                                      : std::max<std::uint32_t>(8, (active_ / 8 + 1) & ~1u);
  const std::uint64_t frameBlank = setup.frameBlankSamples
                                       ? std::max<std::uint64_t>(setup.frameBlankSamples, 2)
                                       : std::max<std::uint64_t>(64, 2 * std::uint64_t{active_ + lineBlank_});
  // With 1280 active samples and default blanking, a line has 1280 + 160 = 1440 samples and the
  // frame blank is two lines, 2880. At 720 lines the period is 1,039,680 samples.
  period_ = std::uint64_t{active_ + lineBlank_} * setup.height + frameBlank;
  frameBytes_.resize(std::size_t{rowBytes_} * setup.height);
}

std::uint64_t SampleStream::Flags(Part part) const {
  if (part == Part::kFrameBlank) return 0;
  if (mipi_) {
    // Channel 1 has base 35: bit 37 is set throughout the lines, bit 35 on picture samples, and
    // bit 36 on the first sample of a line, where WritePicture adds it.
    const unsigned base = kMipiFlagsShift + 3 * setup_.virtualChannel;
    const std::uint64_t vs = std::uint64_t{1} << (base + 2);
    if (part == Part::kLineBlank) return vs;
    return vs | std::uint64_t{1} << base | std::uint64_t{setup_.virtualChannel} << kMipiChannelShift |
           std::uint64_t{setup_.format.mipiDataType & 0x3Fu} << kMipiTypeShift;
  }
  // The flags sit just above the picture data: bits 8 and 9 in 2-byte samples, 24 and 25 in 4-byte
  // samples, 40 and 41 in 8-byte samples.
  const unsigned shift = FlagUnitShift(setup_.sampleBytes);
  std::uint64_t flags = kVSync << shift;
  if (part == Part::kPicture) flags |= kHSync << shift;
  return flags;
}

// The kind chooses a group, not a single error: kCrc collects the CRC bit, any other kind collects
// both ECC bits. Several errors listed for the same line are combined.
std::uint64_t SampleStream::ErrorFlags(std::uint64_t frame, std::uint32_t line,
                                       SampleError::Kind kind) const {
  std::uint64_t flags = 0;
  for (const SampleError &e : setup_.errors) {
    if (e.frame != frame || e.line != line) continue;
    if (kind == SampleError::Kind::kCrc && e.kind == SampleError::Kind::kCrc) {
      flags |= std::uint64_t{1} << kMipiCrcBit;
    } else if (kind != SampleError::Kind::kCrc && e.kind != SampleError::Kind::kCrc) {
      flags |= std::uint64_t{1} << (e.kind == SampleError::Kind::kEcc0 ? kMipiEcc0Bit : kMipiEcc1Bit);
    }
  }
  return flags;
}

void SampleStream::RenderFrame(std::uint64_t frame) {
  // Fill asks for the picture line by line, so without this check the whole frame would be
  // rendered again for every line.
  if (frame == renderedFrame_) return;
  picture_.Render(frame, Rect{0, 0, setup_.width, setup_.height}, frameBytes_);
  renderedFrame_ = frame;
}

// Writes samples from a single line; from + count must not exceed active_. A run may start in the
// middle of a line, so the line start and error bits depend on the sample index and not on the
// start of the run.
std::uint8_t *SampleStream::WritePicture(std::uint64_t frame, std::uint32_t line, std::uint32_t from,
                                         std::uint32_t count, std::uint8_t *out) {
  RenderFrame(frame);
  const std::uint8_t *row = frameBytes_.data() + std::size_t{line} * rowBytes_;
  const unsigned bytes = setup_.sampleBytes;
  const std::uint64_t flags = Flags(Part::kPicture);
  const PictureType layout = picture_.layout();
  // The first and last data word of a MIPI line carry the line start and the packet's errors.
  std::uint64_t firstExtra = 0, lastExtra = 0;
  if (mipi_) {
    firstExtra = std::uint64_t{1} << (kMipiFlagsShift + 1 + 3 * setup_.virtualChannel);
    if (!setup_.errors.empty()) {
      firstExtra |= ErrorFlags(frame, line, SampleError::Kind::kEcc0);
      lastExtra = ErrorFlags(frame, line, SampleError::Kind::kCrc);
    }
  }
  // Keeps picture bits out of the flag bits; in 4-byte samples this drops the fourth byte of a
  // 32-bit pixel.
  const std::uint64_t dataMask = bytes == 2 ? 0xFF : bytes == 4 ? 0xFFFFFF : 0xFFFFFFFF;
  for (std::uint32_t i = from; i < from + count; ++i) {
    std::uint64_t data = 0;
    if (byteClock_) {
      data = row[i];
    } else if (mipi_ && layout != PictureType::kRaw20 && layout != PictureType::kRgb24) {
      for (std::uint32_t k = 0; k < 4; ++k) {
        // The first byte ends up in the top bits and places past the row are zero: in a 5-byte
        // row, sample 1 has row[4] in bits 31 to 24 and zeros below.
        const std::size_t at = std::size_t{i} * 4 + k;
        data = data << 8 | (at < rowBytes_ ? row[at] : 0);
      }
    } else {
      const std::uint8_t *p = row + std::size_t{i} * bytesPerPixel_;
      switch (layout) {
        case PictureType::kRaw8:
          data = p[0];
          break;
        case PictureType::kRaw20:
          // Undoes the left alignment that PackPixels gives 20-bit values.
          data = (std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]) >> 4;
          break;
        case PictureType::kRgb24:
          data = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
          break;
        case PictureType::kRgb32:
          data = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                 std::uint32_t{p[3]} << 24;
          break;
        default:
          data = std::uint32_t{p[0]} << 8 | p[1];
          break;
      }
    }
    std::uint64_t word = (data & dataMask) | flags;
    if (i == 0) word |= firstExtra;
    // In a line of one sample, that sample carries both the start and the end bits.
    if (i + 1 == active_) word |= lastExtra;
    out = Store(word, bytes, out);
  }
  return out;
}

std::uint8_t *SampleStream::WriteBlank(Part part, std::uint64_t count, std::uint8_t *out) const {
  const std::uint64_t word = Flags(part);
  const unsigned bytes = setup_.sampleBytes;
  for (std::uint64_t i = 0; i < count; ++i) out = Store(word, bytes, out);
  return out;
}

// Continues at position_ and leaves it after the last sample written, so consecutive calls give
// one unbroken stream. Bytes at the end that do not make a whole sample are left untouched.
void SampleStream::Fill(std::span<std::uint8_t> out) {
  std::uint64_t left = out.size() / setup_.sampleBytes;
  std::uint8_t *o = out.data();
  const std::uint64_t lineTotal = active_ + lineBlank_;
  const std::uint64_t linesEnd = lineTotal * setup_.height;
  while (left > 0) {
    const std::uint64_t frame = position_ / period_;
    const std::uint64_t within = position_ % period_;
    std::uint64_t run;
    if (within < linesEnd) {
      const auto line = static_cast<std::uint32_t>(within / lineTotal);
      const auto column = static_cast<std::uint32_t>(within % lineTotal);
      if (column < active_) {
        run = std::min<std::uint64_t>(left, active_ - column);
        o = WritePicture(frame, line, column, static_cast<std::uint32_t>(run), o);
      } else {
        run = std::min<std::uint64_t>(left, lineTotal - column);
        o = WriteBlank(Part::kLineBlank, run, o);
      }
    } else {
      run = std::min<std::uint64_t>(left, period_ - within);
      o = WriteBlank(Part::kFrameBlank, run, o);
    }
    position_ += run;
    left -= run;
  }
}

}  // namespace zorsim
