// The reader of one bulk-data file: frame files, AVI files (RIFF walk) and headerless raw files.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "formats/byte_order.h"
#include "kex/bulk_data.h"
#include "kex_internal.h"

namespace KEX {

using formats::LoadLe16;
using formats::LoadLe32;

namespace detail {

formats::Status OpenInput(const std::string &path, formats::InputFile &out) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO, and O_CLOEXEC
  // keeps the descriptor out of programs started later.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return formats::Status::Fail(formats::FormatErrc::kIo, path + ": cannot open: " + std::strerror(errno));
  }
  formats::Status s = out.Adopt(fd);
  if (!s) return formats::Status::Fail(s.code(), path + ": " + s.message());
  return s;
}

// Serves small reads from one cached window of the file, so that walking chunk headers does not
// cost a system call each. A miss moves the window to begin at offset. The result is false when
// the range passes the end of the file or the read fails.
bool ChunkReader::Read(std::uint64_t offset, std::span<std::uint8_t> out) {
  const std::uint64_t size = file_.Size();
  // Testing offset first keeps size - offset from wrapping, and comparing lengths this way avoids
  // adding two large numbers.
  if (offset > size || out.size() > size - offset) return false;
  if (out.empty()) return true;
  if (!window_.empty() && offset >= base_ && offset - base_ <= window_.size() &&
      out.size() <= window_.size() - (offset - base_)) {
    std::memcpy(out.data(), window_.data() + (offset - base_), out.size());
    return true;
  }
  // A read larger than the window goes straight to the file and leaves the window as it was.
  if (out.size() > kWindow) return file_.ReadAt(offset, out).ok();
  // The window is cut at the end of the file. It still covers the request, because out.size() is
  // at most kWindow and at most size - offset here.
  window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size - offset)));
  if (!file_.ReadAt(offset, window_)) {
    // The buffer may be partly overwritten while base_ still names the old offset, so the window
    // is emptied and cannot match a later read.
    window_.clear();
    return false;
  }
  base_ = offset;
  std::memcpy(out.data(), window_.data(), out.size());
  return true;
}

// The value is left untouched when the four bytes cannot be read.
bool ChunkReader::U32(std::uint64_t offset, std::uint32_t &value) {
  std::uint8_t b[4];
  if (!Read(offset, b)) return false;
  value = LoadLe32(b);
  return true;
}

}  // namespace detail

using detail::IsFourcc;
using detail::IsZeroFourcc;
using detail::PaddedSize;

namespace {

// Bytes outside printable ASCII become dots, so the code can be shown in a message: 'H', '2', 0,
// '4' gives "H2.4".
std::string HandlerText(const std::uint8_t *p) {
  std::string text(4, '.');
  for (int i = 0; i < 4; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7F) text[i] = static_cast<char>(p[i]);
  }
  return text;
}

std::string Num(std::uint64_t v) { return std::to_string(v); }

int ClampCount(std::uint64_t n) { return static_cast<int>(std::min<std::uint64_t>(n, INT_MAX)); }

}  // namespace

CKEXBulkDataInfo::CKEXBulkDataInfo(BulkType type, RawGeometry raw, CMessageBoxPort &boxes)
    : type_(type), raw_(raw), boxes_(boxes) {}

CKEXBulkDataInfo::~CKEXBulkDataInfo() = default;

// Returns 0 so that a caller can store the reason and report failure in one return statement.
int CKEXBulkDataInfo::Fail(std::string reason) {
  error_ = std::move(reason);
  return 0;
}

// Takes over the open file, parses its header and derives the frame count that all seeking depends
// on. No frame data is read here: the first Seek or GetFrameData does that. On failure the reason
// is in error_.
int CKEXBulkDataInfo::Attach(formats::InputFile file) {
  file_ = std::move(file);
  if (!file_.IsOpen()) return Fail("no file");
  if (file_.Size() == 0) return Fail("the file is empty");
  FrmHeader header;
  if (!ReadHeader(header)) return 0;
  dataSize_ = header_.dataBytes;
  // Raw frames follow one another directly, while each frame-file record carries its own header.
  // With 100 data bytes and a 40-byte header the record is 140 bytes, so a file of 430 bytes holds
  // 3 frames and the rest is not counted.
  recordSize_ = type_ == BULK_RAW ? dataSize_ : dataSize_ + FrmHeader::kSize;
  std::uint64_t frames = 0;
  // A header without picture size or data goes to the default case, which leaves 0 frames but
  // still lets the file attach.
  switch (HoldsPictures() ? type_ : BULK_NONE) {
    case BULK_FRAME_FILE:
      frames = file_.Size() / recordSize_;  // every record is taken to be as long as the first
      break;
    case BULK_AVI:
      frames = avi_.frameTable.size();
      break;
    case BULK_RAW:
      frames = file_.Size() / dataSize_;  // LoadHeader refused a geometry of no bytes
      break;
    default:
      break;
  }
  frameCount_ = ClampCount(frames);
  currentFrame_ = 0;
  // -1 matches no frame number, so the first GetFrameData has to read.
  loadedFrame_ = -1;
  return 1;
}

bool CKEXBulkDataInfo::HoldsPictures() const {
  return header_.width != 0 && header_.height != 0 && header_.dataBytes != 0;
}

// The first call parses the header. Its outcome, good or bad, is kept, and later calls answer from
// header_ without touching the file.
int CKEXBulkDataInfo::ReadHeader(FrmHeader &out) {
  if (!headerRead_) {
    headerRead_ = true;
    headerOk_ = LoadHeader() != 0;
  }
  if (!headerOk_) return 0;
  out = header_;
  return 1;
}

// Fills header_ according to type_: decoded from the first record, derived from the AVI header
// list, or made up from the raw geometry. For an AVI file with pictures it also builds the frame
// table, which Attach needs for its count.
int CKEXBulkDataInfo::LoadHeader() {
  const std::uint64_t size = file_.Size();
  switch (type_) {
    case BULK_FRAME_FILE: {
      std::array<std::uint8_t, FrmHeader::kSize> bytes{};
      if (size < FrmHeader::kSize) {
        return Fail("a frame file of " + Num(size) + " bytes is shorter than one frame header (40 bytes)");
      }
      if (formats::Status s = file_.ReadAt(0, bytes); !s) return Fail(s.message());
      header_ = FrmHeader::Decode(bytes);
      // The size check above guarantees that this subtraction does not wrap.
      if (std::uint64_t{header_.dataBytes} > size - FrmHeader::kSize) {
        return Fail("the first frame record claims " + Num(header_.dataBytes) +
                    " data bytes, but the file holds " + Num(size) + " bytes in all");
      }
      return 1;
    }
    case BULK_AVI: {
      if (!ParseAviHeader(header_, avi_, true)) return 0;
      if (!HoldsPictures()) return 1;  // no chunk of such a file is a frame: none is looked for
      const std::uint32_t counted = CountAviFrames(avi_.headerEnd);
      // The capacity is also the limit on entries: with 300 frames counted, the table takes at
      // most 316.
      BuildAviIndex(avi_.headerEnd, std::size_t{counted} + 16);
      return 1;
    }
    case BULK_RAW: {
      if (raw_.width <= 0 || raw_.height <= 0 || raw_.bitWidth <= 0) {
        return Fail("the raw geometry " + std::to_string(raw_.width) + " x " + std::to_string(raw_.height) +
                    " x " + std::to_string(raw_.bitWidth) + " bits gives no frame");
      }
      const std::uint64_t pixels = std::uint64_t(raw_.width) * std::uint64_t(raw_.height);
      // The bound is the largest pixel count whose size in bytes still fits the 32-bit dataBytes.
      // Dividing instead of multiplying keeps the test itself from overflowing.
      if (pixels > (std::uint64_t{UINT32_MAX} * 8 + 7) / std::uint64_t(raw_.bitWidth)) {
        return Fail("a raw frame of " + std::to_string(raw_.width) + " x " + std::to_string(raw_.height) +
                    " is larger than a frame header can describe");
      }
      // Whole bytes only: 480 x 640 at 16 bits gives 614400, while 1 x 1 at 4 bits gives 0 and is
      // refused next.
      const std::uint64_t bytes = pixels * std::uint64_t(raw_.bitWidth) / 8;
      if (bytes == 0) return Fail("the raw geometry gives frames of 0 bytes");
      if (bytes > size) {
        return Fail("the raw file of " + Num(size) + " bytes is shorter than one frame of " + Num(bytes) +
                    " bytes");
      }
      header_ = FrmHeader{};
      header_.width = static_cast<std::uint32_t>(raw_.width);
      header_.height = static_cast<std::uint32_t>(raw_.height);
      header_.bits = 8;
      header_.fieldFlag = 3;
      header_.dataBytes = static_cast<std::uint32_t>(bytes);
      header_.pictureType = 0;
      return 1;
    }
    default:
      return Fail("not a frame file, AVI file or raw file");
  }
}

// Steps over the top-level chunks to the header list, loads that list whole and hands it to
// WalkHeaderList. Results go to out and layout rather than to the members, so ReadTailHeader can
// parse again without disturbing header_ or the frame table. Each step moves pos forward, so the
// loop ends at the latest when a read passes the end of the file.
int CKEXBulkDataInfo::ParseAviHeader(FrmHeader &out, AviLayout &layout, bool showMessages) {
  detail::ChunkReader reader(file_);
  const std::uint64_t size = reader.Size();
  std::uint8_t head[12];
  if (!reader.Read(0, head))
    return Fail("an AVI file of " + Num(size) + " bytes is shorter than its RIFF header");
  if (!IsFourcc(head, "RIFF") || !IsFourcc(head + 8, "AVI ")) return Fail("not a RIFF AVI file");
  std::uint64_t pos = 12;
  for (;;) {
    std::uint8_t chunk[8];
    if (!reader.Read(pos, chunk)) return Fail("no header list (\"hdrl\") before the end of the file");
    const std::uint32_t chunkSize = LoadLe32(chunk + 4);
    if (IsZeroFourcc(chunk))
      return Fail("an empty chunk identifier at offset " + Num(pos) + " before the header list");
    if (IsFourcc(chunk, "RIFF")) {  // its form type follows
      pos += 12;
      continue;
    }
    if (!IsFourcc(chunk, "LIST")) {
      // Widened to 64 bits so that a size near 4 GiB cannot wrap and send the walk backwards.
      pos += 8 + std::uint64_t{chunkSize};
      continue;
    }
    // Only the list type is looked at before the body is read, so that a "movi" list ahead of the
    // header is skipped, not read.
    std::uint8_t listType[4];
    // The size test also guarantees that the body holds the four type bytes which WalkHeaderList
    // skips.
    const bool isHeader = chunkSize >= 4 && reader.Read(pos + 8, listType) && listType[0] == 'h' &&
                          listType[1] == 'd' && listType[2] == 'r' && listType[3] != 0;
    if (!isHeader) {
      pos += 8 + std::uint64_t{chunkSize};
      continue;
    }
    // Checked before the vector is made, so a false size cannot cause an allocation larger than
    // the file. The chunk header was read at pos, so pos + 8 is within size.
    if (chunkSize > size - (pos + 8)) {
      return Fail("the header list of " + Num(chunkSize) + " bytes at offset " + Num(pos) +
                  " passes the end of the file");
    }
    std::vector<std::uint8_t> body(chunkSize);
    if (!reader.Read(pos + 8, body)) return Fail("the header list cannot be read");
    // Both frame walks start here, just behind the header list.
    layout.headerEnd = pos + 8 + chunkSize;
    return WalkHeaderList(body, out, layout, showMessages);
  }
}

// Walks the list as a flat sequence: a nested list is entered by stepping over its id and size, so
// its type is met as if it were a chunk id. With "avih" at 4, off goes to 68, a "LIST" there moves
// it to 76, and "strl" is found. The main header must come before the stream list, because
// ChooseAviFormat computes from the width and height stored here.
int CKEXBulkDataInfo::WalkHeaderList(std::span<const std::uint8_t> body, FrmHeader &out, AviLayout &layout,
                                     bool showMessages) {
  out = FrmHeader{};
  out.bits = 0;
  const std::uint64_t end = body.size();
  std::uint64_t off = 4;  // past the list type
  const auto fits = [&](std::uint64_t bytes) { return off + bytes <= end; };
  while (off < end) {
    if (!fits(8)) break;  // no room for another chunk header
    const std::uint8_t *p = body.data() + off;
    if (IsFourcc(p, "LIST")) {
      off += 8;  // into the nested list; its type follows
    } else if (IsFourcc(p, "avih")) {
      // The last field used, the height, ends at byte 48 of the chunk.
      if (!fits(48)) return Fail("the main AVI header is cut");
      out.width = LoadLe32(p + 40);
      out.height = LoadLe32(p + 44);
      layout.totalFrames = LoadLe32(p + 24);
      // 8 bytes of chunk header and the 56 bytes of the main AVI header.
      off += 64;
    } else if (IsFourcc(p, "odml")) {
      if (!fits(12)) break;
      // p is at the list type, so the size of the chunk inside it is at p + 8. The step covers the
      // type, that chunk's header and its data.
      off += 12 + std::uint64_t{LoadLe32(p + 8)};
    } else if (IsFourcc(p, "strl")) {
      if (!fits(20)) return Fail("the first stream header is cut");
      // From the list type on come the "strh" id, its size, the stream type at 12 and the handler
      // at 16. A first stream that is not video leaves dataBytes at 0.
      if (IsFourcc(p + 12, "vids") && !ChooseAviFormat(body, off, out, layout, showMessages)) return 0;
      break;  // only the first stream counts
    } else {  // "indx", "strf" and every other chunk
      off += 8 + std::uint64_t{LoadLe32(p + 4)};
    }
  }
  if (out.dataBytes == 0) return 1;  // no video format: frames of no bytes
  // This bounds the buffers ReadFrame allocates, for packed rows as well as for stored rows with
  // padding, by the size of the file.
  if (std::uint64_t{out.dataBytes} > file_.Size() ||
      layout.dibStride * std::uint64_t{out.height} > file_.Size()) {
    return Fail("a frame of " + Num(out.width) + " x " + Num(out.height) +
                " needs more bytes than the file's " + Num(file_.Size()));
  }
  return 1;
}

// Picks picture type, bytes per pixel and row layout from the stream handler. An unsupported
// format is not a failure: it returns 1 with dataBytes at 0, so the file opens with no frames.
// Only a frame too large for the header returns 0.
int CKEXBulkDataInfo::ChooseAviFormat(std::span<const std::uint8_t> body, std::uint64_t off, FrmHeader &out,
                                      AviLayout &layout, bool showMessages) {
  const std::uint8_t *p = body.data() + off;
  const std::uint8_t *handler = p + 16;
  std::uint64_t bytesPerPixel = 0;
  bool supported = true;
  if (IsFourcc(handler, "YUY2")) {
    out.pictureType = 3;
    bytesPerPixel = 2;
  } else if (IsFourcc(handler, "UYVY")) {
    out.pictureType = 0;
    bytesPerPixel = 2;
  } else if (IsFourcc(handler, "DIB ") || IsFourcc(handler, "ffds") || IsZeroFourcc(handler)) {
    out.pictureType = 13;
    bytesPerPixel = 3;
    // A 24-bit DIB stores its rows padded to 4 bytes, bottom-up unless its height is negative. The
    // stream format follows the stream header when the writer gave one.
    layout.dibStride = std::uint64_t{out.width} * 3;
    layout.dibBottomUp = false;
    // 12 covers the list type and the "strh" chunk header; a stream header of 56 bytes puts the
    // format chunk at off + 68.
    const std::uint64_t strf = off + 12 + PaddedSize(LoadLe32(p + 8));
    if (strf + 8 + 40 <= body.size() && IsFourcc(body.data() + strf, "strf") &&
        LoadLe32(body.data() + strf + 4) >= 40) {
      const std::uint8_t *bi = body.data() + strf + 8;
      // Signed, because the sign of the height in a bitmap header tells the row order.
      const auto height = static_cast<std::int32_t>(LoadLe32(bi + 8));
      const std::uint16_t bitCount = LoadLe16(bi + 14);
      const std::uint32_t compression = LoadLe32(bi + 16);
      if (bitCount != 24 || compression != 0) {
        supported = false;
      } else {
        // Rounds the row up to a multiple of 4: width 5 gives 15 bytes, stored as 16, while width
        // 4 stays at 12.
        layout.dibStride = (std::uint64_t{out.width} * 3 + 3) & ~std::uint64_t{3};
        layout.dibBottomUp = height > 0;
      }
    }
  } else {
    supported = false;
  }
  if (!supported) {
    out.pictureType = 0;
    layout.dibStride = 0;
    const std::string text = "format [" + HandlerText(handler) + "] is not supported!";
    error_ = text;
    // A repeated parse passes false, so the user does not get the same box again.
    if (showMessages) boxes_.ShowExclamation(text);
    return 1;  // the header stays without a format: frames of no bytes
  }
  out.bits = 8;
  out.fieldFlag = 2;
  const std::uint64_t pixels = std::uint64_t{out.width} * std::uint64_t{out.height};
  // Dividing the limit keeps the product below within 32 bits: 640 x 480 at 2 bytes gives 614400.
  if (pixels > UINT32_MAX / bytesPerPixel) {
    return Fail("a frame of " + Num(out.width) + " x " + Num(out.height) +
                " is larger than a frame header can describe");
  }
  out.dataBytes = static_cast<std::uint32_t>(pixels * bytesPerPixel);
  return 1;
}

// Walks the chunks behind the header list and counts the "00db" and "00dc" ones. List and RIFF
// headers are stepped into, not over, so frames inside them are reached. The count ends at a zero
// identifier or where the file can no longer be read.
std::uint32_t CKEXBulkDataInfo::CountAviFrames(std::uint64_t from) const {
  detail::ChunkReader reader(file_);
  std::uint32_t count = 0;
  std::uint64_t pos = from;
  for (;;) {
    std::uint8_t id[4];
    if (!reader.Read(pos, id) || IsZeroFourcc(id)) break;
    if (IsFourcc(id, "LIST") || IsFourcc(id, "RIFF")) {  // size, then the list or form type
      pos += 12;
      continue;
    }
    if (IsFourcc(id, "AVI ")) {
      pos += 4;
      continue;
    }
    std::uint32_t size = 0;
    if (!reader.U32(pos + 4, size)) break;
    if ((IsFourcc(id, "00db") || IsFourcc(id, "00dc")) && count < UINT32_MAX) ++count;
    pos += 8 + PaddedSize(size);
  }
  return count;
}

// Walks the same range again and stores where the data of each frame begins, 8 bytes past its
// chunk header. FramePosition looks frames up in this table.
void CKEXBulkDataInfo::BuildAviIndex(std::uint64_t from, std::size_t capacity) {
  detail::ChunkReader reader(file_);
  std::vector<std::uint64_t> &table = avi_.frameTable;
  table.clear();
  table.reserve(capacity);
  std::uint64_t pos = from;
  for (;;) {
    std::uint8_t id[4];
    // A zero identifier ends the movie data like the end of the file does.
    if (!reader.Read(pos, id) || IsZeroFourcc(id)) break;
    if (IsFourcc(id, "LIST") || IsFourcc(id, "RIFF")) {
      pos += 12;
      continue;
    }
    if (IsFourcc(id, "AVI ")) {
      pos += 4;
      continue;
    }
    std::uint32_t size = 0;
    if (!reader.U32(pos + 4, size)) break;
    if (IsFourcc(id, "idx1") || IsFourcc(id, "ix00")) {
      pos += 8 + std::uint64_t{size};
    } else if (IsFourcc(id, "odml")) {
      std::uint32_t inner = 0;
      if (!reader.U32(pos + 8, inner)) break;
      pos += 12 + PaddedSize(inner);
    } else {
      if (IsFourcc(id, "00db") || IsFourcc(id, "00dc")) {
        // A chunk of no bytes after the first repeats the frame before it.
        const std::uint64_t entry = size == 0 && !table.empty() ? table.back() : pos + 8;
        if (table.size() < capacity) table.push_back(entry);
      }
      pos += 8 + PaddedSize(size);
    }
  }
}

// A frame file gives the header of its last record, an AVI file is parsed afresh, and a raw file
// returns 1 without writing to out. A failed AVI parse returns -1 and the other failures 0, so
// callers must not test for zero alone.
int CKEXBulkDataInfo::ReadTailHeader(FrmHeader &out) {
  switch (type_) {
    case BULK_FRAME_FILE: {
      if (frameCount_ == 0) return 0;
      std::array<std::uint8_t, FrmHeader::kSize> bytes{};
      if (formats::Status s = file_.ReadAt(FramePosition(frameCount_ - 1), bytes); !s)
        return Fail(s.message());
      out = FrmHeader::Decode(bytes);
      return 1;
    }
    case BULK_AVI: {
      FrmHeader header;
      AviLayout layout;
      if (!ParseAviHeader(header, layout, false)) return -1;
      out = header;
      return 1;
    }
    case BULK_RAW:
      return 1;
    default:
      return 0;
  }
}

// Does not check the number: callers must pass 0 to frameCount_ - 1. In a frame file the position
// is that of the record header, not of the pixels.
std::uint64_t CKEXBulkDataInfo::FramePosition(int frame) const {
  if (type_ == BULK_AVI) return avi_.frameTable[static_cast<std::size_t>(frame)];
  return static_cast<std::uint64_t>(frame) * recordSize_;
}

// Reads what the file has and fills the rest with zeros, so a cut last frame can still be shown.
// With 1000 bytes in the file, asking for 200 at 900 returns 100 and zeroes the other 100.
// UINT64_MAX marks a read error; 0 is a valid result.
std::uint64_t CKEXBulkDataInfo::ReadPartial(std::uint64_t offset, std::span<std::uint8_t> out) {
  const std::uint64_t size = file_.Size();
  const std::uint64_t present = offset < size ? std::min<std::uint64_t>(out.size(), size - offset) : 0;
  if (present > 0) {
    if (formats::Status s = file_.ReadAt(offset, out.first(static_cast<std::size_t>(present))); !s) {
      error_ = s.message();
      return UINT64_MAX;
    }
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(present), out.end(), std::uint8_t{0});
  return present;
}

// Loads currentFrame_ into dataBuffer_, always as dataSize_ bytes.
int CKEXBulkDataInfo::ReadFrame() {
  if (currentFrame_ < 0 || currentFrame_ >= frameCount_)
    return Fail("the file has no frame " + Num(currentFrame_));
  dataBuffer_.resize(static_cast<std::size_t>(dataSize_));
  const std::uint64_t position = FramePosition(currentFrame_);
  std::uint64_t present = 0;
  // Rows already packed and top-down are read directly; the detour through recordBuffer_ is taken
  // only when padding or row order differs.
  const bool repack = type_ == BULK_AVI && header_.pictureType == 13 && avi_.dibStride != 0 &&
                      (avi_.dibStride != std::uint64_t{header_.width} * 3 || avi_.dibBottomUp);
  if (repack) {
    // Stored DIB rows (padded, perhaps bottom-up) become top-down rows of 3 x width bytes.
    const std::uint64_t rowBytes = std::uint64_t{header_.width} * 3;
    recordBuffer_.resize(static_cast<std::size_t>(avi_.dibStride * header_.height));
    present = ReadPartial(position, recordBuffer_);
    if (present == UINT64_MAX) return 0;
    for (std::uint64_t y = 0; y < header_.height; ++y) {
      // With 480 rows stored bottom-up, output row 0 comes from stored row 479.
      const std::uint64_t stored = avi_.dibBottomUp ? header_.height - 1 - y : y;
      std::memcpy(dataBuffer_.data() + y * rowBytes, recordBuffer_.data() + stored * avi_.dibStride,
                  static_cast<std::size_t>(rowBytes));
    }
  } else {
    const std::uint64_t dataAt = type_ == BULK_FRAME_FILE ? position + FrmHeader::kSize : position;
    present = ReadPartial(dataAt, dataBuffer_);
    if (present == UINT64_MAX) return 0;
  }
  lastReadBytes_ = present;
  // Set only after a complete load, since GetFrameData trusts it to tell whether the buffer is
  // current.
  loadedFrame_ = currentFrame_;
  return 1;
}

// Out-of-range numbers are held at the first or last frame, so stepping past either end reloads
// that frame and succeeds. The empty case must be refused first, because clamp needs a valid
// range.
int CKEXBulkDataInfo::Seek(int frame) {
  if (frameCount_ == 0) return Fail("the file has no frame");
  currentFrame_ = std::clamp(frame, 0, frameCount_ - 1);
  return ReadFrame();
}

int CKEXBulkDataInfo::SeekFirst() { return Seek(0); }
int CKEXBulkDataInfo::SeekLast() { return Seek(frameCount_ - 1); }
int CKEXBulkDataInfo::SeekTo(int i) { return Seek(i); }
int CKEXBulkDataInfo::SeekNext() { return Seek(currentFrame_ < INT_MAX ? currentFrame_ + 1 : currentFrame_); }
int CKEXBulkDataInfo::SeekPrev() { return Seek(currentFrame_ - 1); }

// Reads only when the current frame is not loaded. The span points into dataBuffer_, so it must
// not be used after the next seek or ReleaseBuffers.
std::span<const std::uint8_t> CKEXBulkDataInfo::GetFrameData() {
  if (loadedFrame_ != currentFrame_ && !ReadFrame()) return {};
  return {dataBuffer_.data(), static_cast<std::size_t>(dataSize_)};
}

void CKEXBulkDataInfo::ReleaseBuffers() {
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<std::uint8_t>().swap(dataBuffer_);
  std::vector<std::uint8_t>().swap(recordBuffer_);
  loadedFrame_ = -1;
}

}  // namespace KEX
