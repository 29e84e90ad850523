// Byte layout of FrmHeader, the header rules of its writers, and frame file readers and writers.
#include "formats/frm_format.h"

#include <limits>

#include "formats/byte_order.h"
#include "pix/picture_type.h"

using formats::Expected;
using formats::FormatErrc;
using formats::Status;

namespace {

// Converts frame headers to and from 40 little-endian bytes and moves frame files as a plain chain
// of records, each a header followed directly by the dataBytes bytes it announces. The factory
// functions fill a header by the rules of one kind of writer, and Append checks it against the
// data before both go out. Two readers follow the chain, FrameRecordWalker through bytes in memory
// and FrameFileReader through a file, by adding 40 plus dataBytes to an offset. Both hold a
// status_ that stops the walk once it has failed. A file is written by Open, any number of
// appends, then Commit.
constexpr std::uint32_t kModelZor09 = 9;

// Adding 63 and clearing the low six bits gives the next multiple of 64: 300 becomes 320, 320
// stays 320 and 0 stays 0.
std::uint64_t RoundUp64(std::uint64_t n) { return (n + 63) & ~std::uint64_t{63}; }

}  // namespace

// Stores field by field in a fixed byte order, so the host's endianness and struct padding play no
// part. The fields cover bytes 0 to 39 without a gap, which is why out needs no clearing first.
void FrmHeader::Encode(std::span<std::uint8_t, kSize> out) const {
  std::uint8_t *p = out.data();
  formats::StoreLe32(p + 0, width);
  formats::StoreLe32(p + 4, height);
  formats::StoreLe16(p + 8, bits);
  formats::StoreLe16(p + 10, fieldFlag);
  formats::StoreLe32(p + 12, reserved12);
  formats::StoreLe32(p + 16, frameNumber);
  formats::StoreLe32(p + 20, dataBytes);
  formats::StoreLe32(p + 24, pictureType);
  formats::StoreLe32(p + 28, milliseconds);
  formats::StoreLe64(p + 32, reserved32);
}

std::array<std::uint8_t, FrmHeader::kSize> FrmHeader::Encode() const {
  std::array<std::uint8_t, kSize> bytes{};
  Encode(std::span<std::uint8_t, kSize>(bytes));
  return bytes;
}

// Mirror of Encode: an offset changed in one must change in the other. No value is judged here, so
// callers have to check dataBytes against what is really present.
FrmHeader FrmHeader::Decode(std::span<const std::uint8_t, kSize> in) {
  const std::uint8_t *p = in.data();
  FrmHeader h;
  h.width = formats::LoadLe32(p + 0);
  h.height = formats::LoadLe32(p + 4);
  h.bits = formats::LoadLe16(p + 8);
  h.fieldFlag = formats::LoadLe16(p + 10);
  h.reserved12 = formats::LoadLe32(p + 12);
  h.frameNumber = formats::LoadLe32(p + 16);
  h.dataBytes = formats::LoadLe32(p + 20);
  h.pictureType = formats::LoadLe32(p + 24);
  h.milliseconds = formats::LoadLe32(p + 28);
  h.reserved32 = formats::LoadLe64(p + 32);
  return h;
}

// Takes a buffer of unknown length, while Decode demands exactly 40 bytes. Bytes behind the header
// are ignored.
Expected<FrmHeader> FrmHeader::Parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSize) {
    return Status::Fail(FormatErrc::kShortHeader,
                        "frame header: " + std::to_string(bytes.size()) + " bytes present, 40 needed");
  }
  return Decode(bytes.first<kSize>());
}

// Picture types without a case of their own, such as the YUV and RGB ones, count as 8 bits.
std::uint16_t FrmHeader::BitsForPictureType(std::uint32_t pictureType) {
  switch (pictureType) {
    case PT_RAW10:
      return 10;
    case PT_RAW12:
      return 12;
    case PT_RAW16:
      return 16;
    case PT_RAW20:
      return 20;
    default:
      return 8;
  }
}

// Size of one saved frame, padded to a multiple of 64. A RAW8 frame of 100 x 3 has 300 bytes and
// yields 320. RAW20 takes 3 bytes per pixel, except on board model 9, where it falls back to 2.
std::uint64_t MonitoringSaveFrameBytes(std::uint32_t width, std::uint32_t height, std::uint32_t pictureType,
                                       std::uint32_t boardModel) {
  std::uint64_t perPixel = 2;
  if (pictureType == PT_RAW8) {
    perPixel = 1;
  } else if (pictureType == PT_RGB24 || (boardModel != kModelZor09 && pictureType == PT_RAW20)) {
    perPixel = 3;
  }
  // Widening width first makes the whole product 64-bit; in 32 bits a large frame would wrap to a
  // small size.
  return RoundUp64(std::uint64_t{width} * height * perPixel);
}

// Returns nothing when the frame size does not fit the header's 32-bit dataBytes. Frame number and
// milliseconds keep the defaults of FrmHeader.
std::optional<FrmHeader> FrmHeader::ForMonitoringSave(std::uint32_t width, std::uint32_t height,
                                                      std::uint32_t pictureType, std::uint32_t boardModel,
                                                      bool interlace) {
  FrmHeader h;
  h.width = width;
  h.height = height;
  h.bits = BitsForPictureType(pictureType);
  // The header names UYVY for YUY2 on boards other than model 9. The size below is still computed
  // from the caller's type; both take 2 bytes per pixel.
  h.pictureType = (pictureType == PT_YUY2 && boardModel != kModelZor09) ? PT_UYVY : pictureType;
  // An odd height sets the field flag and stays as it is. An even height with interlace gains one
  // row instead and leaves the flag alone: 480 becomes 481.
  if (height % 2 == 1) {
    h.fieldFlag = 1;
  } else if (interlace) {
    if (height == std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    h.height = height + 1;
  }
  // Uses h.height so that the added row is counted: 640 x 480 YUY2 with interlace needs 640 * 481
  // * 2 = 615680 bytes, not 614400.
  const std::uint64_t bytes = MonitoringSaveFrameBytes(width, h.height, pictureType, boardModel);
  if (bytes > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  h.dataBytes = static_cast<std::uint32_t>(bytes);
  return h;
}

// Here the caller supplies dataBytes and it is stored as given, without the rounding to 64 that
// ForMonitoringSave applies.
FrmHeader FrmHeader::ForBoardFrameRecording(std::uint32_t frameWord, std::uint32_t width,
                                            std::uint32_t height, std::uint32_t dataBytes,
                                            std::uint32_t pictureType, std::uint32_t milliseconds) {
  FrmHeader h;
  h.width = width;
  h.height = height;
  // This rule knows just RAW10 and RAW12: RAW16 and RAW20 give 8 here, where BitsForPictureType
  // gives 16 and 20.
  h.bits = pictureType == PT_RAW12 ? 12 : pictureType == PT_RAW10 ? 10 : 8;
  // The top bit of the board's word is not part of the number: 0x80000005 is stored as 5.
  h.frameNumber = frameWord & 0x7FFFFFFFu;
  h.dataBytes = dataBytes;
  h.pictureType = pictureType;
  h.milliseconds = milliseconds;
  return h;
}

FrmHeader FrmHeader::ForRawFrameSave(std::uint32_t width, std::uint32_t height, std::uint32_t pictureType,
                                     int dataInputBitWidth, std::uint32_t bufferBytes) {
  FrmHeader h;
  h.width = width;
  h.height = height;
  // Must come before the bits are chosen, since they follow the type that ends up in the header.
  // For UYVY both outcomes give 8 bits.
  h.pictureType = (pictureType == PT_UYVY && dataInputBitWidth == 16) ? PT_UYVY_16BIT : pictureType;
  h.bits = BitsForPictureType(h.pictureType);
  h.dataBytes = bufferBytes;
  return h;
}

// Returns the record at offset_ and moves past it. An empty result means either the end or an
// error, and status_ tells which. On an error offset_ stays at the start of the broken record,
// which WholeRecordBytes relies on.
std::optional<FrameRecordRef> FrameRecordWalker::Next() {
  if (!status_ || offset_ >= file_.size()) return std::nullopt;
  const std::uint64_t left = file_.size() - offset_;
  if (left < FrmHeader::kSize) {
    status_ = Status::Fail(FormatErrc::kShortHeader, "frame file: " + std::to_string(left) +
                                                         " bytes at offset " + std::to_string(offset_) +
                                                         " are too few for a frame header");
    return std::nullopt;
  }
  const auto record = file_.subspan(static_cast<std::size_t>(offset_));
  const FrmHeader header = FrmHeader::Decode(record.first<FrmHeader::kSize>());
  // left is at least 40 here, so the subtraction cannot wrap. With 100 bytes left, a record may
  // claim up to 60 data bytes.
  if (header.dataBytes > left - FrmHeader::kSize) {
    status_ = Status::Fail(FormatErrc::kShortData, "frame file: the record at offset " +
                                                       std::to_string(offset_) + " claims " +
                                                       std::to_string(header.dataBytes) + " data bytes, " +
                                                       std::to_string(left - FrmHeader::kSize) + " present");
    return std::nullopt;
  }
  // The record's data is a view into the walked bytes, not a copy, so those bytes must outlive it.
  FrameRecordRef ref{offset_, header, record.subspan(FrmHeader::kSize, header.dataBytes)};
  offset_ += FrmHeader::kSize + std::uint64_t{header.dataBytes};
  return ref;
}

// Position and status are reset first, so a reader used before starts at the first record and
// forgets an earlier failure.
Status FrameFileReader::Open(const std::string &path) {
  offset_ = 0;
  status_ = Status();
  return file_.Open(path);
}

Status FrameFileReader::Adopt(int fd) {
  offset_ = 0;
  status_ = Status();
  return file_.Adopt(fd);
}

// Follows the same steps as FrameRecordWalker::Next but reads just the 40 header bytes and skips
// over the data. A large file can be listed this way without loading its frames; ReadData fetches
// the bytes of a chosen record.
std::optional<FrameFileReader::Record> FrameFileReader::Next() {
  if (!file_.IsOpen() || !status_ || offset_ >= file_.Size()) return std::nullopt;
  const std::uint64_t left = file_.Size() - offset_;
  if (left < FrmHeader::kSize) {
    status_ = Status::Fail(FormatErrc::kShortHeader, "frame file: " + std::to_string(left) +
                                                         " bytes at offset " + std::to_string(offset_) +
                                                         " are too few for a frame header");
    return std::nullopt;
  }
  std::array<std::uint8_t, FrmHeader::kSize> bytes{};
  if (Status s = file_.ReadAt(offset_, bytes); !s) {
    status_ = s;
    return std::nullopt;
  }
  const FrmHeader header = FrmHeader::Decode(bytes);
  if (header.dataBytes > left - FrmHeader::kSize) {
    status_ = Status::Fail(FormatErrc::kShortData, "frame file: the record at offset " +
                                                       std::to_string(offset_) + " claims " +
                                                       std::to_string(header.dataBytes) + " data bytes, " +
                                                       std::to_string(left - FrmHeader::kSize) + " present");
    return std::nullopt;
  }
  Record record{offset_, header};
  offset_ += FrmHeader::kSize + std::uint64_t{header.dataBytes};
  return record;
}

// The buffer must match dataBytes exactly; a larger one is refused too. offset_ is not touched, so
// records can be read in any order, even during a walk.
Status FrameFileReader::ReadData(const Record &record, std::span<std::uint8_t> out) const {
  if (out.size() != record.header.dataBytes) {
    return Status::Fail(FormatErrc::kBadField, "frame data: buffer of " + std::to_string(out.size()) +
                                                   " bytes for a record of " +
                                                   std::to_string(record.header.dataBytes));
  }
  return file_.ReadAt(record.DataOffset(), out);
}

Status FrameFileWriter::Open(const std::string &path, formats::WriteMode mode) {
  return file_.Open(path, mode);
}

// A header that disagrees with its data is refused before anything is written, because readers
// find the next record through dataBytes and would lose the chain.
Status FrameFileWriter::Append(const FrmHeader &header, std::span<const std::uint8_t> data) {
  if (data.size() != header.dataBytes) {
    return Status::Fail(FormatErrc::kBadField, "frame record: " + std::to_string(data.size()) +
                                                   " data bytes for a header that says " +
                                                   std::to_string(header.dataBytes));
  }
  const auto bytes = header.Encode();
  return file_.Write({std::span<const std::uint8_t>(bytes), data});
}

// For bytes that already hold encoded records. They are not checked; WholeRecordBytes tells how
// much of a buffer consists of complete records.
Status FrameFileWriter::AppendRecords(std::span<const std::uint8_t> records) { return file_.Write(records); }

Status FrameFileWriter::Commit() { return file_.Commit(); }

// Length of the leading part made of complete records. A record with 64 data bytes followed by 30
// stray bytes gives 104, since the failing Next leaves the offset where the stray bytes begin.
std::uint64_t WholeRecordBytes(std::span<const std::uint8_t> records) {
  FrameRecordWalker walker(records);
  while (walker.Next()) {
  }
  return walker.Offset();
}

// Writes a file of a single record. When a step fails, its status is returned and Commit is not
// reached.
Status WriteRawFrameFile(const std::string &path, const FrmHeader &header,
                         std::span<const std::uint8_t> data) {
  FrameFileWriter writer;
  if (Status s = writer.Open(path, formats::WriteMode::kReplace); !s) return s;
  if (Status s = writer.Append(header, data); !s) return s;
  return writer.Commit();
}
