// CRecordingData: sizing the download buffer and writing the recording as header, record and frame files.
#include "formats/recording_data.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "formats/byte_order.h"
#include "formats/file_io.h"
#include "formats/frm_format.h"
#include "formats/rec_frame_block.h"
#include "platform/module.h"

using formats::FormatErrc;
using formats::Status;

namespace {

// RecHeader byte offsets.
constexpr std::size_t kRecState = 0;
constexpr std::size_t kRecTotalBytes = 4;
constexpr std::size_t kRecFirmware = 8;
constexpr std::size_t kRecHardware = 9;
constexpr std::size_t kRecHardwareCount = 10;
constexpr std::size_t kRecCompression = 12;
// The single byte before it puts this 32-bit value at an odd offset, so it is read with LoadLe32
// rather than through a cast pointer.
constexpr std::size_t kRecRecordedBytes = 13;
constexpr std::size_t kRecSampleCode = 17;

// The sample code for which MakeHeader sets board_kind to 1.
constexpr std::uint16_t kSampleCode64Bit = 3;

// The padding of a record file is shorter than 64 bytes unless the board's header disagrees with
// itself; it then goes out in a write of its own.
constexpr std::uint8_t kPadding[64] = {};

}  // namespace

// Fills each callback the caller left empty, which lets tests supply their own clocks and version.
// localNow must be set before the last line calls it.
CRecordingData::CRecordingData(Environment env) : env_(std::move(env)) {
  if (!env_.localNow) env_.localNow = formats::LocalNow;
  if (!env_.milliseconds) env_.milliseconds = formats::SteadyMilliseconds;
  if (!env_.productVersion) env_.productVersion = ReadProductVersion;
  startTime_ = env_.localNow();
}

CRecordingData::~CRecordingData() = default;

// Stores the board's header and provides a buffer of its totalBytes, rounded up to 64: 1000 gives
// 1024. The header is copied first because TotalBytes reads it from recHeader_.
Status CRecordingData::Allocate(std::span<const std::uint8_t, kRecHeaderSize> recHeader) {
  std::copy(recHeader.begin(), recHeader.end(), recHeader_.begin());
  // 64-bit arithmetic: a totalBytes near 4 GiB must not round to a tiny buffer.
  const std::uint64_t size = (std::uint64_t{TotalBytes()} + 63) & ~std::uint64_t{63};
  // An unchanged size keeps the buffer, including the bytes of the previous recording.
  if (size == allocSize_) return Status();
  // The old buffer goes before the new one is requested, so both never exist together. allocSize_
  // is cleared with it, so a failed allocation leaves the object empty and not with a size that
  // has no memory behind it.
  buffer_.reset();
  allocSize_ = 0;
  // A recording of zero bytes is no error here; the save methods report kNoData for it later.
  if (size == 0) return Status();
  try {
    // The memory is not initialised, so its content is undefined until the download fills it.
    buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc &) {
    return Status::Fail(FormatErrc::kIo, "recording: no memory for " + std::to_string(size) + " bytes");
  }
  allocSize_ = size;
  return Status();
}

// Replaces the time taken in the constructor; headers made afterwards carry the new one.
void CRecordingData::MarkStartTime() { startTime_ = env_.localNow(); }

std::uint32_t CRecordingData::State() const { return formats::LoadLe32(recHeader_.data() + kRecState); }
std::uint32_t CRecordingData::TotalBytes() const {
  return formats::LoadLe32(recHeader_.data() + kRecTotalBytes);
}
std::uint32_t CRecordingData::RecordedBytes() const {
  return formats::LoadLe32(recHeader_.data() + kRecRecordedBytes);
}
std::uint16_t CRecordingData::SampleCode() const {
  return formats::LoadLe16(recHeader_.data() + kRecSampleCode);
}

// Number of sample bytes left after the cut. With 1000 recorded bytes in a buffer of 1024, a cut
// of 36 gives 964 and a cut of 1000 or more gives 0.
std::uint32_t CRecordingData::NumOfScan(std::uint64_t cut) const {
  // Samples never reach past the buffer, whatever recordedBytes says.
  const std::uint64_t samples = std::min<std::uint64_t>(RecordedBytes(), allocSize_);
  return static_cast<std::uint32_t>(samples > cut ? samples - cut : 0);
}

// Builds the file header from the stored board header. The cut affects num_of_scan alone.
DatHeader CRecordingData::MakeHeader(std::uint64_t cut) const {
  DatHeader h;
  h.ID = DatHeader::MakeId(env_.productVersion());
  h.version_of_firmware = recHeader_[kRecFirmware];
  h.version_of_hardware = recHeader_[kRecHardware];
  h.num_of_hardware = formats::LoadLe16(recHeader_.data() + kRecHardwareCount);
  h.compression_flag = recHeader_[kRecCompression];
  h.num_of_scan = NumOfScan(cut);
  h.data_width = SampleCode();
  h.num_of_channel_range = 1;
  h.SetStartTime(startTime_);
  h.board_kind = h.data_width == kSampleCode64Bit ? 1 : 0;
  return h;
}

// Writes the header and also the samples behind it. The size is checked before the first byte is
// written, so a destination that is too small stays untouched.
Status CRecordingData::BuildHeader(std::span<std::uint8_t> destination, std::uint64_t cut) const {
  if (allocSize_ == 0) return Status::Fail(FormatErrc::kNoData, "recording: nothing was downloaded");
  const DatHeader header = MakeHeader(cut);
  const std::uint64_t bytes = DatHeader::kSize + std::uint64_t{header.num_of_scan};
  if (destination.size() < bytes) {
    return Status::Fail(FormatErrc::kTooLarge, "recording: " + std::to_string(bytes) +
                                                   " bytes do not fit into " +
                                                   std::to_string(destination.size()));
  }
  header.Encode(destination.first<DatHeader::kSize>());
  // Copies from the start of the buffer, so a cut drops the end of the recording, not its
  // beginning.
  std::memcpy(destination.data() + DatHeader::kSize, buffer_.get(), header.num_of_scan);
  return Status();
}

// Returns the number of bytes to announce, or 0 when nothing was delivered. The count covers the
// buffer's padding too: 1024 allocated bytes with a cut of 36 give 60 + 988 = 1048.
std::uint64_t CRecordingData::CopyToSharedMemory(std::span<std::uint8_t> view, std::uint64_t cut) const {
  // A cut larger than the buffer would make the subtraction below come out too small for the
  // header.
  if (allocSize_ == 0 || cut > allocSize_) return 0;
  const std::uint64_t count = DatHeader::kSize + allocSize_ - cut;
  if (count > view.size()) return 0;
  if (!BuildHeader(view, cut)) return 0;
  // The bytes behind the samples up to the announced count are the record file's padding, not
  // whatever an earlier delivery left there.
  const std::uint64_t written = DatHeader::kSize + std::uint64_t{NumOfScan(cut)};
  // NumOfScan(cut) is at most allocSize_ - cut, so the length cannot wrap. With 1000 of 1024 bytes
  // recorded and no cut, 24 bytes are cleared.
  std::memset(view.data() + written, 0, static_cast<std::size_t>(count - written));
  return count;
}

std::uint64_t CRecordingData::CopyToSharedMemory(plat::NamedMapping &mapping, std::uint64_t cut) const {
  if (!mapping.IsOpen() || !mapping.Writable()) return 0;
  return CopyToSharedMemory(std::span(mapping.Data(), mapping.Size()), cut);
}

// Writes header, samples and zeros up to the buffer size, so 1000 recorded bytes in a buffer of
// 1024 give a file of 1084 bytes. The header still says 1000, which lets readers ignore the
// padding.
Status CRecordingData::SaveDat(const std::string &path) const {
  if (allocSize_ == 0) return Status::Fail(FormatErrc::kNoData, "recording: nothing was downloaded");
  const DatHeader header = MakeHeader(0);
  const auto head = header.Encode();
  const std::span<const std::uint8_t> samples(buffer_.get(), header.num_of_scan);
  const std::uint64_t padding = allocSize_ - header.num_of_scan;

  formats::OutputFile file;
  if (Status s = file.Open(path, formats::WriteMode::kReplace); !s) return s;
  // In the usual case all three parts go out in a single write.
  if (padding <= sizeof kPadding) {
    const std::span<const std::uint8_t> zeros(kPadding, static_cast<std::size_t>(padding));
    if (Status s = file.Write({std::span<const std::uint8_t>(head), samples, zeros}); !s) return s;
  } else {
    if (Status s = file.Write({std::span<const std::uint8_t>(head), samples}); !s) return s;
    if (Status s = file.WriteZeros(padding); !s) return s;
  }
  return file.Commit();
}

// Turns the board's two-bank layout into one chain of frame records in the order the walker
// delivers them.
Status CRecordingData::SaveFrm(const std::string &path, std::uint32_t pictureType) const {
  if (allocSize_ == 0) return Status::Fail(FormatErrc::kNoData, "recording: nothing was downloaded");
  FrameFileWriter writer;
  if (Status s = writer.Open(path, formats::WriteMode::kReplace); !s) return s;
  // The milliseconds in the frame headers count from this moment, so they measure progress of the
  // save and not when a frame was captured.
  const std::uint64_t t0 = env_.milliseconds();
  TwoBankFrameWalker walker(Buffer(), RecordedBytes());
  // Next returns nothing both after the last frame and at a bad block; the frames found up to then
  // are committed in either case.
  while (auto frame = walker.Next()) {
    const auto elapsed = static_cast<std::uint32_t>(env_.milliseconds() - t0);
    const FrmHeader header =
        FrmHeader::ForBoardFrameRecording(frame->block.word0, frame->block.width, frame->block.height,
                                          frame->block.dataBytes, pictureType, elapsed);
    if (Status s = writer.Append(header, frame->data); !s) return s;
  }
  return writer.Commit();
}

// Reads the version from a program file next to the running executable. It ends up in the header's
// ID text.
std::string CRecordingData::ReadProductVersion() {
  return plat::ProductVersionOf(plat::ExecutableDir() + "/ZORMon");
}
