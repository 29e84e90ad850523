// The frame header FrmHeader, frame files (".frm") and raw frame files: readers and writers.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "formats/file_io.h"
#include "formats/status.h"

// The 40-byte little-endian header in front of every frame of a frame file and of a raw frame save.
struct FrmHeader {
  static constexpr std::size_t kSize = 40;

  std::uint32_t width = 0;   // pixels per line
  std::uint32_t height = 0;  // lines
  std::uint16_t bits = 8;    // bits per pixel value
  std::uint16_t fieldFlag = 0;
  std::uint32_t reserved12 = 0;
  std::uint32_t frameNumber = 0;
  std::uint32_t dataBytes = 0;  // frame data bytes behind this header
  std::uint32_t pictureType = 0;
  std::uint32_t milliseconds = 0;  // since the save began, where the writer keeps a clock
  std::uint64_t reserved32 = 0;

  void Encode(std::span<std::uint8_t, kSize> out) const;
  std::array<std::uint8_t, kSize> Encode() const;
  static FrmHeader Decode(std::span<const std::uint8_t, kSize> in);
  // The header at the start of `bytes`; kShortHeader when fewer than 40 bytes are present.
  static formats::Expected<FrmHeader> Parse(std::span<const std::uint8_t> bytes);

  // bits of a picture type: RAW10 10, RAW12 12, RAW16 16, RAW20 20, any other 8.
  static std::uint16_t BitsForPictureType(std::uint32_t pictureType);

  // The headers each writer writes. Monitoring & Save: frameNumber 0 (the run numbers the records),
  // dataBytes from MonitoringSaveFrameBytes; odd heights set fieldFlag, and with interlace an even
  // height grows by one line (the caller zeroes the added data bytes); YUY2 is written as UYVY on
  // boards whose model is not 9. None when the frame would need more than 2^32 - 1 data bytes.
  static std::optional<FrmHeader> ForMonitoringSave(std::uint32_t width, std::uint32_t height,
                                                    std::uint32_t pictureType, std::uint32_t boardModel,
                                                    bool interlace);
  // The board's two-bank frame recording: bits 12 for RAW12, 10 for RAW10, 8 for every other type.
  static FrmHeader ForBoardFrameRecording(std::uint32_t frameWord, std::uint32_t width, std::uint32_t height,
                                          std::uint32_t dataBytes, std::uint32_t pictureType,
                                          std::uint32_t milliseconds);
  // A raw frame save of the frame store's buffer; UYVY from a 16-bit input bus is written as
  // UYVY_16BIT.
  static FrmHeader ForRawFrameSave(std::uint32_t width, std::uint32_t height, std::uint32_t pictureType,
                                   int dataInputBitWidth, std::uint32_t bufferBytes);

  friend bool operator==(const FrmHeader &, const FrmHeader &) = default;
};

// Bytes of one frame that Monitoring & Save fetches, rounded up to a multiple of 64: on boards of
// model 9 one byte per pixel for RAW8, three for RGB24, two otherwise; on other boards one for RAW8,
// three for RAW20 and RGB24, two otherwise.
std::uint64_t MonitoringSaveFrameBytes(std::uint32_t width, std::uint32_t height, std::uint32_t pictureType,
                                       std::uint32_t boardModel);

// One record of a frame file in memory.
struct FrameRecordRef {
  std::uint64_t offset = 0;  // of the record's header in the file
  FrmHeader header;
  std::span<const std::uint8_t> data;  // header.dataBytes bytes
};

// Walks the records of a frame file held in memory: each a FrmHeader and its dataBytes bytes, the
// next right behind. The walk ends at the end of the bytes or at a record that reaches past them;
// status() then tells which (ok, or kShortHeader / kShortData for a cut last record).
class FrameRecordWalker {
public:
  explicit FrameRecordWalker(std::span<const std::uint8_t> file) : file_(file) {}

  std::optional<FrameRecordRef> Next();
  const formats::Status &status() const { return status_; }
  std::uint64_t Offset() const { return offset_; }

private:
  std::span<const std::uint8_t> file_;
  std::uint64_t offset_ = 0;
  formats::Status status_;
};

// The same walk over a frame file on disk, one record at a time, without reading it whole.
class FrameFileReader {
public:
  struct Record {
    std::uint64_t offset = 0;  // of the record's header
    FrmHeader header;
    std::uint64_t DataOffset() const { return offset + FrmHeader::kSize; }
  };

  formats::Status Open(const std::string &path);
  formats::Status Adopt(int fd);  // takes ownership of an open descriptor

  // The next record whose header and data lie inside the file; none at the end (see status()).
  std::optional<Record> Next();
  // Reads a record's data; out.size() must be header.dataBytes.
  formats::Status ReadData(const Record &record, std::span<std::uint8_t> out) const;

  const formats::Status &status() const { return status_; }
  std::uint64_t FileSize() const { return file_.Size(); }

private:
  formats::InputFile file_;
  std::uint64_t offset_ = 0;
  formats::Status status_;
};

// Writes frame files record by record: header and data in one gathered write each.
class FrameFileWriter {
public:
  formats::Status Open(const std::string &path, formats::WriteMode mode);
  // data.size() must equal header.dataBytes.
  formats::Status Append(const FrmHeader &header, std::span<const std::uint8_t> data);
  // Whole records already laid out in memory (a bank of Monitoring & Save).
  formats::Status AppendRecords(std::span<const std::uint8_t> records);
  // Cuts a file written in place back to `size` bytes (see formats::OutputFile::Truncate).
  formats::Status Truncate(std::uint64_t size) { return file_.Truncate(size); }
  formats::Status Commit();
  void Abandon() { file_.Abandon(); }

  bool IsOpen() const { return file_.IsOpen(); }
  std::uint64_t BytesWritten() const { return file_.BytesWritten(); }
  const std::string &Path() const { return file_.Path(); }

private:
  formats::OutputFile file_;
};

// The bytes of the whole records at the start of `records` (a bank of Monitoring & Save written in
// part): a record counts when its header and all its data lie inside.
std::uint64_t WholeRecordBytes(std::span<const std::uint8_t> records);

// A raw frame file: one FrmHeader and its frame data, written whole or not at all.
formats::Status WriteRawFrameFile(const std::string &path, const FrmHeader &header,
                                  std::span<const std::uint8_t> data);
