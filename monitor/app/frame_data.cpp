// The live frame store: frame buffers, their conversions and the three-buffer hand-over.
#include "frame_data.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "formats/bitmap_file.h"
#include "pix/store_form.h"

namespace {

// std::aligned_alloc expects a size that is a multiple of the alignment, so this value and the
// rounding in RoundUp64 must change together.
constexpr std::uint64_t kBufferAlignment = 64;

// Rounds up to the next multiple of 64: 100 becomes 128, while 128 and 0 stay as they are.
constexpr std::uint64_t RoundUp64(std::uint64_t n) { return (n + 63) & ~std::uint64_t{63}; }

bool CarriesEightOrSixteenBits(int inputBitWidth) { return inputBitWidth == 8 || inputBitWidth == 16; }

}  // namespace

// ---- CFrameData --------------------------------------------------------------------------------

void CFrameData::FreeDeleter::operator()(std::uint8_t *p) const { std::free(p); }

CFrameData::CFrameData() = default;
CFrameData::~CFrameData() = default;

// The header is kept even when the result is false. The buffer is gone in that case, so Complete()
// is false and the conversions refuse the frame.
bool CFrameData::SetHeader(const FrameHeader &header) {
  header_ = header;
  const std::uint64_t size = RoundUp64(std::uint64_t{Width()} * Height() * BytesPerPixel());
  // A frame of the same rounded size keeps its buffer, so a steady stream of equal frames
  // allocates only once.
  if (size == bufferSize_ && (pixels_ || size == 0)) return true;
  // The old buffer goes first, so two large ones never exist side by side and a failed allocation
  // leaves size 0, not a stale one.
  pixels_.reset();
  bufferSize_ = 0;
  if (size > kMaxFrameBytes) return false;
  if (size == 0) return true;
  // Uninitialised on purpose: the board overwrites the frame bytes, and the rounding is never read.
  auto *p = static_cast<std::uint8_t *>(std::aligned_alloc(kBufferAlignment, size));
  if (p == nullptr) return false;
  pixels_.reset(p);
  bufferSize_ = static_cast<std::uint32_t>(size);
  return true;
}

// The picture's bytes without the rounding, and never more than the buffer holds: 100 bytes of
// picture in a 128-byte buffer give 100.
std::uint32_t CFrameData::FrameBytes() const {
  const std::uint64_t bytes = std::uint64_t{Width()} * Height() * BytesPerPixel();
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, bufferSize_));
}

const std::uint8_t *CFrameData::At(std::uint64_t offset, std::uint64_t count) const {
  // Compares by subtraction because offset + count could overflow. The limit is the rounded buffer
  // size, so a range reaching into the rounding still passes.
  if (!pixels_ || offset > bufferSize_ || count > bufferSize_ - offset) return nullptr;
  return pixels_.get() + offset;
}

// The precondition of the conversions: there is a buffer, the picture is not empty and all of it
// fits, so rows can be walked without a check on each.
bool CFrameData::Complete() const {
  const std::uint64_t pixels = std::uint64_t{Width()} * Height();
  return pixels_ && pixels > 0 && pixels * BytesPerPixel() <= bufferSize_;
}

std::uint64_t CFrameData::DibBytes(bool infoHeader, bool fileHeader) const {
  // A file header brings the info header with it, whatever `infoHeader` says.
  const std::uint64_t headers =
      fileHeader ? kFileHeaderBytes + kInfoHeaderBytes : (infoHeader ? kInfoHeaderBytes : 0);
  return pix::DibStride(static_cast<int>(std::min<std::uint32_t>(Width(), 0x7FFFFFFF))) * Height() + headers;
}

// The destination may be larger than needed. When the result is false, nothing has been written to
// it.
bool CFrameData::ConvertToDib(std::span<std::uint8_t> destination, bool infoHeader, bool fileHeader) const {
  if (!Complete() || destination.data() == nullptr) return false;
  if (destination.size() < DibBytes(infoHeader, fileHeader)) return false;
  // Complete() bounds width x height by the buffer, so both fit an int from here on.
  const int width = static_cast<int>(Width());
  const int height = static_cast<int>(Height());
  std::uint8_t *out = destination.data();
  if (fileHeader || infoHeader) {
    std::array<std::uint8_t, formats::kBitmapHeaderBytes> headers{};
    if (!formats::EncodeBitmapHeaders(Width(), Height(), headers)) return false;
    // Both headers are always encoded; for the info header alone the copy starts behind the file
    // header.
    const std::size_t skip = fileHeader ? 0 : kFileHeaderBytes;
    std::memcpy(out, headers.data() + skip, headers.size() - skip);
    out += headers.size() - skip;
  }
  const std::size_t stride = pix::DibStride(width);
  const pix::BgrConverter converter(pix::DisplayRowFormat(format));
  if (DibConverts(converter)) {
    const bool stream = stride * static_cast<std::size_t>(height) >= pix::kStreamedPictureBytes;
    const std::uint8_t *src = pixels_.get();
    // The first source row lands in the last destination row: with 3 rows writing starts at out +
    // 2 * stride. Complete() rules out height 0, for which the subtraction would wrap.
    std::uint8_t *row = out + (static_cast<std::size_t>(height) - 1) * stride;  // bottom-up
    for (int y = 0; y < height; ++y, src += SourceStride(), row -= stride)
      DibRow(converter, true, stream, src, row, stride);
  } else {
    // A type this board model does not decode shows black, never what the destination held before.
    std::memset(out, 0, stride * static_cast<std::size_t>(height));
  }
  return true;
}

// The second test keeps the converter inside a source row; a format needing more bytes than the
// stride would read past the buffer on the last row.
bool CFrameData::DibConverts(const pix::BgrConverter &converter) const {
  return converter.Converts() &&
         converter.Format().SourceRowBytes(static_cast<int>(Width())) <= SourceStride();
}

void CFrameData::DibRow(const pix::BgrConverter &converter, bool converts, bool stream,
                        const std::uint8_t *src, std::uint8_t *out, std::size_t stride) const {
  // For a type that does not convert this is 0, so the memset below blackens the whole row.
  // Otherwise it clears just the padding: one byte for 15 pixel bytes in a stride of 16.
  const std::size_t pixelBytes = converts ? 3 * static_cast<std::size_t>(Width()) : 0;
  if (converts && stream)
    converter.StreamRow(src, out, static_cast<int>(Width()));
  else if (converts)
    converter.ConvertRow(src, out, static_cast<int>(Width()));
  std::memset(out + pixelBytes, 0, stride - pixelBytes);
}

// Null means that the picture is not handled as YUV422. The size, the row copy and the pixel
// readout all decide by this one answer, so a type added here changes the three together.
const Yuv422Order *CFrameData::PluginYuv422Order() const {
  switch (format.pictureType) {
    case PT_UYVY:
      return CarriesEightOrSixteenBits(format.inputBitWidth) ? &kOrderUyvy : nullptr;
    case PT_UYVY_16BIT:
      return &kOrderUyvy;
    case PT_YUY2:
      // Other board models deliver MIPI YUV422 8-bit under this code, in UYVY order; the plug-ins and the
      // readout must see the bytes as the bitmap shows them.
      return format.boardModel == 9 ? &kOrderYuy2 : &kOrderUyvy;
    case PT_YVYU:
      return &kOrderYvyu;
    case PT_VYUY:
    case PT_VYUY_16BIT:
      return &kOrderVyuy;
    default:
      return nullptr;
  }
}

// A result of just the header size means that there are no pixels to copy; CopyToPluginPicture
// relies on that. With pixels, a 640 x 480 YUV422 frame needs 921600 bytes after the header and an
// RGB565 one 614400.
std::uint32_t CFrameData::PluginPictureBytes(bool withHeader) const {
  const std::uint32_t header = withHeader ? kHeaderBytes : 0;
  if (!Complete()) return header;
  // Complete() bounds the pixel count by the 256 MiB buffer, so three bytes each fit 32 bits.
  const auto pixels = static_cast<std::uint32_t>(std::uint64_t{Width()} * Height());
  if (PluginYuv422Order() != nullptr) return header + 3 * pixels;
  switch (format.pictureType) {
    case PT_RAW8:
    case PT_RAW10:
    case PT_RAW12:
      return header + 3 * pixels;
    case PT_RGB565:
      return header + 2 * pixels;
    default:
      return header;
  }
}

bool CFrameData::CopyToPluginPicture(std::span<std::uint8_t> destination) const {
  const std::uint32_t total = PluginPictureBytes(true);
  if (destination.data() == nullptr || destination.size() < total) return false;
  std::memcpy(destination.data(), &header_, kHeaderBytes);
  if (total == kHeaderBytes) return true;
  // Height cannot be 0 here: a total above the header size comes only from a complete frame.
  const std::size_t rowBytes = (total - kHeaderBytes) / Height();  // 3 or 2 bytes per pixel
  const std::uint8_t *src = pixels_.get();
  std::uint8_t *out = destination.data() + kHeaderBytes;
  const bool stream = StreamsPluginPicture(total);
  for (std::uint32_t y = 0; y < Height(); ++y, src += SourceStride(), out += rowBytes)
    PluginPictureRow(stream, src, out);
  return true;
}

// Fills the bitmap and the plug-in block in one pass over the source rows. Unlike ConvertToDib it
// writes no bitmap headers, and `dib` takes the bare pixel rows. All sizes are checked before the
// first byte is written.
bool CFrameData::ConvertToDibAndPluginPicture(std::span<std::uint8_t> dib, std::span<std::uint8_t> block,
                                              const std::function<void(std::size_t)> &rowsRead) const {
  if (!Complete() || dib.data() == nullptr || dib.size() < DibBytes(false, false)) return false;
  const std::uint32_t total = PluginPictureBytes(true);
  if (block.data() == nullptr || block.size() < total) return false;
  std::memcpy(block.data(), &header_, kHeaderBytes);
  const std::size_t height = Height(), stride = pix::DibStride(static_cast<int>(Width()));
  const std::size_t rowBytes = (total - kHeaderBytes) / height;  // 0 for types without a copy
  const pix::BgrConverter converter(pix::DisplayRowFormat(format));
  const bool converts = DibConverts(converter);
  const bool stream = stride * height >= pix::kStreamedPictureBytes;
  const bool streamPicture = StreamsPluginPicture(total);
  const std::uint8_t *src = pixels_.get();
  std::uint8_t *dibRow = dib.data() + (height - 1) * stride;  // bottom-up
  std::uint8_t *out = block.data() + kHeaderBytes;
  for (std::size_t y = 0; y < height; ++y, src += SourceStride(), dibRow -= stride, out += rowBytes) {
    // A type that cannot be converted still goes through here, so that its rows turn black.
    DibRow(converter, converts, stream, src, dibRow, stride);
    if (rowBytes != 0) PluginPictureRow(streamPicture, src, out);
    // Called when both outputs are finished with the row. The number counts source bytes from the
    // start of the buffer, and this pass does not read below it again.
    if (rowsRead) rowsRead((y + 1) * SourceStride());
  }
  return true;
}

// The decision is made on the pixel bytes alone, so the header is taken off the total first.
bool CFrameData::StreamsPluginPicture(std::uint32_t total) const {
  return pix::StreamsPicture(total - kHeaderBytes, SourceStride() * Height());
}

// Writes three bytes per pixel for YUV422 and raw types, Y then U then V. Raw samples have no
// colour, so their chroma is the neutral 128. RGB565 is passed on unchanged at two bytes per
// pixel.
void CFrameData::PluginPictureRow(bool stream, const std::uint8_t *src, std::uint8_t *out) const {
  const std::size_t width = Width();
  if (const Yuv422Order *order = PluginYuv422Order()) {
    pix::Yuv422RowToYuv444Averaged(src, out, static_cast<int>(width), *order, pix::Isa::Best, stream);
    return;
  }
  switch (format.pictureType) {
    case PT_RAW8:
      for (std::size_t x = 0; x < width; ++x, out += 3) {
        out[0] = src[x];
        out[1] = out[2] = 128;
      }
      break;
    case PT_RAW10:
    case PT_RAW12:  // the sample's high byte
      for (std::size_t x = 0; x < width; ++x, out += 3) {
        out[0] = src[2 * x];
        out[1] = out[2] = 128;
      }
      break;
    case PT_RGB565:
      // The picture only: the buffer's rounding would pass the block size that the host checked.
      std::memcpy(out, src, 2 * width);
      break;
    default:
      break;
  }
}

// Reads one pixel straight from the frame buffer, without a converted picture. A position outside
// the frame, or one whose bytes are not in the buffer, gives a default CYUV.
CYUV CFrameData::GetPixelYuv(int x, int y) const {
  if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= Width() || static_cast<std::uint32_t>(y) >= Height())
    return CYUV{};
  const std::uint64_t width = Width();
  const std::uint64_t index = static_cast<std::uint64_t>(y) * width + static_cast<std::uint64_t>(x);
  const std::uint64_t rowStart = 2 * width * static_cast<std::uint64_t>(y);  // 2 bytes per pixel

  if (const Yuv422Order *order = PluginYuv422Order()) {
    // The pixel's own pair; an odd pixel that is not the last of its row takes the mean of its pair's
    // chroma and the next pair's, as the plug-in picture does. Nothing before the pair is read.
    const std::uint64_t pairX = static_cast<std::uint64_t>(x) & ~std::uint64_t{1};
    // The last pixel of an odd width has only half a pair: width 5 and x 4 leave 2 bytes. The
    // `byte` helper gives 128 for the missing ones.
    const std::uint64_t available = std::min<std::uint64_t>(4, 2 * (width - pairX));
    const std::uint8_t *pair = At(rowStart + 2 * pairX, available);
    if (pair == nullptr) return CYUV{};
    const auto byte = [&](std::uint8_t i) { return i < available ? int{pair[i]} : 128; };
    const bool odd = (x & 1) != 0;
    int u = byte(order->u), v = byte(order->v);
    // With width 6, pixel 3 belongs to the pair at 2 and also uses the pair at 4. Pixel 5 has no
    // next pair and keeps its own chroma.
    if (odd && pairX + 4 <= width) {
      if (const std::uint8_t *next = At(rowStart + 2 * pairX + 4, 4)) {
        // Each value is halved before the sum, so both remainders are lost: 5 and 7 give 2 + 3 =
        // 5.
        u = u / 2 + next[order->u] / 2;
        v = v / 2 + next[order->v] / 2;
      }
    }
    return CYUV(byte(odd ? order->y1 : order->y0), u, v);
  }

  switch (format.pictureType) {
    case PT_RAW8:
      if (const std::uint8_t *p = At(index, 1)) return CYUV(int{p[0]}, 128, 128);
      return CYUV{};
    case PT_RAW10:
    case PT_RAW12:
      if (const std::uint8_t *q = At(2 * index, 2)) return CYUV(int{RawSampleToByte(q[0], q[1])}, 128, 128);
      return CYUV{};
    case PT_RGB565:
      if (const std::uint8_t *q = At(2 * index, 2)) {
        CRGB rgb;
        rgb.Rgb565Unpack(q[0], q[1], format.rgb565Format);
        return CYUV(rgb);
      }
      return CYUV{};
    case PT_RGB24:
      if (const std::uint8_t *p = At(3 * index, 3)) return CYUV(CRGB(p[2], p[1], p[0]));
      return CYUV{};
    default:
      if (const std::uint8_t *p = At(rowStart + static_cast<std::uint64_t>(x), 1))
        return CYUV(CRGB(p[0], 128, 128));
      return CYUV{};
  }
}

void CFrameData::DumpRawBytes(int x, int y, std::span<std::uint8_t, kDumpBytes> out) const {
  // Cleared first, so positions outside the frame read as 0 and no old bytes remain after an early
  // return.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= Width() || static_cast<std::uint32_t>(y) >= Height())
    return;
  const std::uint64_t bytesPerPixel =
      format.pictureType == PT_RAW8 ? 1 : (format.pictureType == PT_RGB24 ? 3 : 2);
  const std::uint64_t width = Width();
  // Near the bottom edge fewer rows are read: 2 when y is the last line but one.
  const std::uint64_t rows = std::min<std::uint64_t>(8, Height() - static_cast<std::uint64_t>(y));
  const std::uint64_t columns = std::min<std::uint64_t>(8, width - static_cast<std::uint64_t>(x));
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::uint64_t offset = bytesPerPixel * ((static_cast<std::uint64_t>(y) + r) * width + x);
    const std::uint8_t *src = At(offset, columns);
    // Later rows lie further on in the buffer, so none of them could be read either.
    if (src == nullptr) break;
    std::memcpy(out.data() + 8 * r, src, columns);
  }
}

std::uint8_t CFrameData::RawSampleToByte(std::uint8_t first, std::uint8_t second) const {
  // Without a shift the second byte is the result. Otherwise the first byte is the high one: 0x0A
  // and 0xBC with shift 4 give 0x0ABC >> 4 = 0xAB.
  if (format.rawShift == 0) return second;
  // The same reading as the display kernel's, so the readout agrees with the picture.
  return static_cast<std::uint8_t>(((first << 8) | second) >> (format.rawShift & 15));
}

// ---- CFrameDataControl -------------------------------------------------------------------------

CFrameData *CFrameDataControl::TakeForWriting() {
  std::lock_guard lock(mutex_);
  BufferState &state = state_[writeIndex_];
  // A buffer goes from free to writing, filled, displaying and displayed, and from there back to
  // writing. One that is still waiting, on display or held is not overwritten; the writer gets
  // null and has no buffer for this frame.
  if (state != BUF_FREE && state != BUF_DISPLAYED) return nullptr;
  state = BUF_WRITING;
  // The lock ends here, but the writing state reserves the buffer until MarkFilled, so the pixels
  // can be filled without it.
  return &frames_[writeIndex_];
}

void CFrameDataControl::MarkFilled(bool ok) {
  std::lock_guard lock(mutex_);
  // A call without a preceding TakeForWriting is ignored, so it cannot move the index past a
  // buffer that was never filled.
  if (state_[writeIndex_] != BUF_WRITING) return;
  if (!ok) {
    // The buffer is given back where it is: moving on would leave a hole at which the view waits
    // while newer frames fill the buffers after it.
    state_[writeIndex_] = BUF_FREE;
    return;
  }
  state_[writeIndex_] = BUF_FILLED;
  // The write and read indexes step through the ring in the same order, so frames are shown in the
  // order they were filled.
  writeIndex_ = (writeIndex_ + 1) % kBuffers;
}

CFrameData *CFrameDataControl::TakeForDisplay() {
  std::lock_guard lock(mutex_);
  // Null means that no new frame is ready, or that the previous one has not been released yet.
  if (state_[readIndex_] != BUF_FILLED) return nullptr;
  state_[readIndex_] = BUF_DISPLAYING;
  return &frames_[readIndex_];
}

void CFrameDataControl::ReleaseDisplayed() {
  std::lock_guard lock(mutex_);
  if (state_[readIndex_] != BUF_DISPLAYING) return;
  state_[readIndex_] = BUF_DISPLAYED;
  readIndex_ = (readIndex_ + 1) % kBuffers;
}

CFrameData *CFrameDataControl::HoldForSnapshot() {
  std::lock_guard lock(mutex_);
  // ReleaseDisplayed has already moved the read index on, so the frame shown last lies one place
  // behind it.
  const unsigned last = PreviousIndex(readIndex_);
  if (state_[last] != BUF_DISPLAYED) return nullptr;
  // TakeForWriting does not accept a held buffer, so the frame stays intact while the snapshot is
  // made. The writer stops when it reaches it, so ReleaseHeld must follow soon.
  state_[last] = BUF_HELD;
  heldIndex_ = last;
  return &frames_[last];
}

void CFrameDataControl::ReleaseHeld() {
  std::lock_guard lock(mutex_);
  // The state is tested first, so a release without a hold changes nothing. Back in the displayed
  // state, the buffer can be written or held again.
  if (state_[heldIndex_] == BUF_HELD) state_[heldIndex_] = BUF_DISPLAYED;
}

BufferState CFrameDataControl::State(unsigned index) const {
  std::lock_guard lock(mutex_);
  // An index outside the ring is answered with BUF_FREE and reads nothing.
  return index < kBuffers ? state_[index] : BUF_FREE;
}

unsigned CFrameDataControl::WriteIndex() const {
  std::lock_guard lock(mutex_);
  return writeIndex_;
}

unsigned CFrameDataControl::ReadIndex() const {
  std::lock_guard lock(mutex_);
  return readIndex_;
}
