// CRecordingData: the last recording downloaded from the board and its record, frame and hand-over forms.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "formats/dat_format.h"
#include "formats/local_time.h"
#include "formats/status.h"
#include "platform/shared_memory.h"

// Holds the board's RecHeader of the last download, the downloaded samples and the time the
// recording was requested. It knows nothing of the board: the recording thread passes the RecHeader
// to Allocate() and fetches AllocSize() bytes into Buffer(). No lock of its own: the recording thread
// fills it while a recording runs, the user-interface thread reads it after the thread has ended.
class CRecordingData {
public:
  static constexpr std::size_t kRecHeaderSize = 24;  // the board's packed RecHeader

  // Where the time and the product version come from; tests pass fixed ones.
  struct Environment {
    formats::LocalClock localNow = formats::LocalNow;
    formats::MillisecondClock milliseconds = formats::SteadyMilliseconds;
    std::function<std::string()> productVersion = CRecordingData::ReadProductVersion;
  };

  CRecordingData() : CRecordingData(Environment{}) {}
  explicit CRecordingData(Environment env);
  virtual ~CRecordingData();
  CRecordingData(const CRecordingData &) = delete;
  CRecordingData &operator=(const CRecordingData &) = delete;

  // Keeps the RecHeader and sizes the buffer to totalBytes rounded up to a multiple of 64. A buffer
  // of that size already held is kept with its content; otherwise a new one (uninitialised) is taken.
  // kIo when the memory cannot be had (the holder is then empty).
  formats::Status Allocate(std::span<const std::uint8_t, kRecHeaderSize> recHeader);
  void MarkStartTime();  // just before the recording is requested

  std::uint64_t AllocSize() const { return allocSize_; }
  std::span<std::uint8_t> Buffer() { return {buffer_.get(), static_cast<std::size_t>(allocSize_)}; }
  std::span<const std::uint8_t> Buffer() const {
    return {buffer_.get(), static_cast<std::size_t>(allocSize_)};
  }
  const std::array<std::uint8_t, kRecHeaderSize> &RecHeaderBytes() const { return recHeader_; }
  std::uint32_t State() const;
  std::uint32_t TotalBytes() const;
  std::uint32_t RecordedBytes() const;
  std::uint16_t SampleCode() const;
  const formats::LocalTime &StartTime() const { return startTime_; }

  // The header of the recording with `cut` bytes taken off its end: num_of_scan = recordedBytes
  // (at most allocSize) - cut, at least 0; bytes 10-20 from the RecHeader, 21-32 zero,
  // num_of_channel_range 1, the start time, board_kind 1 for 64-bit samples.
  DatHeader MakeHeader(std::uint64_t cut) const;
  // Writes the header and the first num_of_scan sample bytes at the start of `destination`.
  // kNoData with no recording held, kTooLarge when the destination is too small.
  formats::Status BuildHeader(std::span<std::uint8_t> destination, std::uint64_t cut) const;
  // Builds the header into a mapped view (the bytes up to the announced count that follow the
  // samples are zeroed) and returns the byte count of the hand-over, 60 + allocSize - cut; 0 when
  // nothing was written.
  std::uint64_t CopyToSharedMemory(std::span<std::uint8_t> view, std::uint64_t cut) const;
  std::uint64_t CopyToSharedMemory(plat::NamedMapping &mapping, std::uint64_t cut) const;

  // The record file: the header (cut 0) and the whole buffer with zeros after the samples,
  // 60 + allocSize bytes, written whole or not at all.
  formats::Status SaveDat(const std::string &path) const;
  // The frame file of a two-bank frame recording (see TwoBankFrameWalker), written whole or not at
  // all; pictureType goes into every record.
  formats::Status SaveFrm(const std::string &path, std::uint32_t pictureType) const;

  // The ProductVersion of the ZORMon program beside the running one; empty when it has none.
  static std::string ReadProductVersion();

private:
  std::uint32_t NumOfScan(std::uint64_t cut) const;

  Environment env_;
  std::array<std::uint8_t, kRecHeaderSize> recHeader_{};
  std::uint64_t allocSize_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  formats::LocalTime startTime_;
};
