// Board recording: the three starts, the recording poll with its block download, the frame scan
// behind the recording header, the copy-out and the stop with its drain.
#include "recording.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

#include "ZORUSB20.h"
#include "clock.h"
#include "device.h"
#include "guard.h"
#include "polls.h"
#include "registers.h"
#include "transport.h"

namespace zorusb {
namespace {

// Record DMA registers.
constexpr std::uint32_t kDmaEnable = reg::kRecordDmaControl + 0x04;
constexpr std::uint32_t kDmaByteLayoutLow = reg::kRecordDmaControl + 0x08;
constexpr std::uint32_t kDmaByteLayoutHigh = reg::kRecordDmaControl + 0x0C;
constexpr std::uint32_t kDmaSampleSize = reg::kRecordDmaControl + 0x10;
constexpr std::uint32_t kDmaSlotBytesLow = reg::kRecordDmaControl + 0x18;
constexpr std::uint32_t kDmaSlotBytesHigh = reg::kRecordDmaControl + 0x1C;
constexpr std::uint32_t kDmaExtendedStart = reg::kRecordDmaControl + 0x20;
constexpr std::uint32_t kDmaReset = 0x8000;
constexpr std::uint32_t kDmaBusy = 0x10;
// Frame memory layout.
constexpr std::uint32_t kMemoryStart = reg::kFrameMemory + 0x40;
constexpr std::uint32_t kMemorySlotMegabytes = reg::kFrameMemory + 0x44;
constexpr std::uint32_t kMemorySlots = reg::kFrameMemory + 0x48;
// Stream control.
constexpr std::uint32_t kStreamOn = 0x110001;
constexpr std::uint32_t kStreamOff = 0x110000;
constexpr std::uint32_t kStreamIdle = 0x10000;
constexpr std::uint32_t kDataPending = 0x100;

// A slot is 64 MiB of the board's memory less room for its header; the slot count lives in 8 bits.
constexpr std::uint32_t kRecStartSlots = 4;
constexpr std::uint32_t kRecStartBlockSize = 0x3FFFDFC;
constexpr std::uint32_t kBoardMegabytes = 256;
constexpr std::uint32_t kMaxSlots = 255;
constexpr std::uint32_t kSlotReserve = 516;
constexpr std::uint32_t kBlockRead = 64u << 20;
constexpr std::uint32_t kRecordedBlockMark = 1;
// Blocks that are not recorded blocks (a frame left from monitoring, a damaged header) are read
// over; this many in a row means the board sends no recording at all.
constexpr unsigned kMaxForeignBlocks = 64;
constexpr int kStopPolls = 100;
constexpr std::chrono::milliseconds kStopPollInterval{10};
// The whole stop, waits and drain reads included: a board that reports data pending but sends
// none would otherwise keep the caller for a hundred read time-outs.
constexpr std::chrono::seconds kStopLimit{10};

std::uint32_t Mebibytes(std::uint32_t megabytes) { return megabytes << 20; }

// Register writes of the starts and the stop are not checked: a board that fails them fails the
// start or the poll that follows.
void Write(std::uint32_t address, std::uint32_t value) { WriteRegister(address, value); }

// The record DMA's sample byte layout and size for the capture mode; a MIPI board records its
// 8-byte samples when `mipiRow` applies (ZORUSB20_RecStart only).
void WriteSampleLayout(const BoardState &s, bool mipiRow) {
  const std::uint32_t m = s.mode & 3;
  const bool wide = (s.mode & 4) != 0;
  if (mipiRow && IsMipiBoard(s)) {
    Write(kDmaByteLayoutLow, 0x3210);
    Write(kDmaByteLayoutHigh, 0x7654);
    Write(kDmaSampleSize, 0);
  } else if (((m == 1 || m == 2) && wide) || m == 3) {
    Write(kDmaByteLayoutLow, 0x4310);
    Write(kDmaSampleSize, 4);
  } else if (m == 1 || m == 2) {
    Write(kDmaByteLayoutLow, 0x40);
    Write(kDmaSampleSize, 2);
  }
}

void WriteSlots(std::uint32_t slots) {
  Write(reg::kSlotCount, slots << 24);
  Write(reg::kSlotLayout, slots << 8 | (slots - 1));
}

void BeginRecording(BoardState &s, std::uint32_t runState, std::uint32_t options, std::uint32_t frames,
                    std::uint32_t bytes) {
  s.runState = runState;
  s.recordedBytes = 0;
  s.recordOptions = options;
  s.requestedFrames = frames;
  s.requestedBytes = bytes;
}

void SetLayout(BoardState &s, std::uint32_t recordSize, std::uint32_t slots, std::uint32_t blockSize) {
  s.recordSize = recordSize;
  s.slotCount = slots;
  s.blockSize = blockSize;
  s.blocksRead = 0;
  s.recordedBytes = 0;
}

std::uint32_t Saturated(std::uint64_t value) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// Turns the words of a block header that the recording uses to host order: words 0-5, and for a
// recorded block also words 16-22 and 32-33. Only words that lie inside `bytes` are touched; the
// buffer may be unaligned.
void BlockHeaderToHost(std::uint8_t *buffer, std::size_t bytes) {
  auto swap = [&](std::size_t first, std::size_t count) {
    for (std::size_t i = first; i < first + count && 4 * i + 4 <= bytes; ++i) {
      std::uint32_t word;
      std::memcpy(&word, buffer + 4 * i, 4);
      protocol::SwapWords(&word, 0, 1);
      std::memcpy(buffer + 4 * i, &word, 4);
    }
  };
  swap(0, 6);
  std::uint32_t first = 0;
  if (bytes < 4) return;
  std::memcpy(&first, buffer, 4);
  if (first != kRecordedBlockMark) return;
  swap(16, 7);
  swap(32, 2);
}

// Walks the samples of the recorded runs one sample at a time, reading each sample's frame signal.
class SignalCursor {
public:
  SignalCursor(const std::uint8_t *data, std::span<const SampleRun> runs, unsigned sampleBytes,
               FrameSignal signal)
      : data_(data), runs_(runs), step_(sampleBytes), signal_(signal) {}

  // Moves to the next sample, from the current one on, whose signal is `set`; false when the
  // samples ran out first.
  bool SeekSignal(bool set) {
    const std::uint8_t want = set ? signal_.mask : 0;
    for (; run_ < runs_.size(); runBase_ += runs_[run_].bytes, ++run_, at_ = 0) {
      const SampleRun &run = runs_[run_];
      const std::uint8_t *samples = data_ + run.offset;
      // A sample cut by the end of its block has no signal to read.
      for (; at_ + step_ <= run.bytes; at_ += step_)
        if ((samples[at_ + signal_.byte] & signal_.mask) == want) return true;
    }
    return false;
  }

  std::size_t Offset() const { return runs_[run_].offset + at_; }  // in the data buffer
  std::uint64_t Position() const { return runBase_ + at_; }        // in sample bytes

private:
  const std::uint8_t *data_;
  std::span<const SampleRun> runs_;
  std::size_t step_;
  FrameSignal signal_;
  std::size_t run_ = 0;
  std::size_t at_ = 0;
  std::uint64_t runBase_ = 0;
};

// Reads the finished recording's blocks into this process's data buffer, resuming after the blocks
// an earlier poll already counted.
std::uint32_t DownloadBlocks(ProcessState &p, BoardState &s) {
  const std::uint32_t slots = std::min<std::uint32_t>(s.slotCount, kMaxRecordBlocks);
  // A slot larger than the usual read still arrives in one read.
  const std::size_t readLimit =
      std::max<std::size_t>(kBlockRead, std::size_t{s.blockSize} + kBlockHeaderBytes);
  unsigned foreign = 0;
  while (s.blocksRead < slots) {
    const std::size_t offset = s.recordedBytes;
    if (offset + kBlockHeaderBytes > p.dataBufferBytes) break;  // the buffer is full: keep what it holds
    const auto size = static_cast<std::uint32_t>(std::min(readLimit, p.dataBufferBytes - offset));
    std::uint8_t *block = p.dataBuffer.get() + offset;
    std::uint32_t got = 0;
    const std::uint32_t r = ReadData(block, size, &got);
    if (r != kOk) return r;
    bool recorded = false;
    if (got >= kBlockHeaderBytes) {
      std::memcpy(p.headerCopy.data(), block, kBlockHeaderBytes);
      protocol::SwapWords(p.headerCopy.data(), 0, 6);
      recorded = p.headerCopy[0] == kRecordedBlockMark;
    }
    if (!recorded) {
      // Read over by the next read.
      if (++foreign >= kMaxForeignBlocks) return Win32Failure(plat::kErrorGenFailure);
      continue;
    }
    foreign = 0;
    s.recordedBytes += got;
    s.blockLength[s.blocksRead] = got;
    ++s.blocksRead;
    protocol::SwapWords(p.headerCopy.data(), 16, 7);
    protocol::SwapWords(p.headerCopy.data(), 32, 2);
  }
  return kOk;
}

}  // namespace

std::vector<SampleRun> RecordedRuns(std::span<const std::uint32_t> blockLengths, std::size_t bufferBytes) {
  std::vector<SampleRun> runs;
  runs.reserve(blockLengths.size());
  std::size_t at = 0;
  for (const std::uint32_t length : blockLengths) {
    if (length < kBlockHeaderBytes || length > bufferBytes - at) break;
    runs.push_back({at + kBlockHeaderBytes, length - kBlockHeaderBytes});
    at += length;
  }
  return runs;
}

FrameSignal FrameSignalOf(unsigned sampleBytes, bool mipi) {
  // VS of channel 0 (bit 34) in a MIPI sample; VSync, bit 8 of the flag unit, in a parallel one,
  // whose flag unit is the 16-bit unit after the data.
  if (mipi && sampleBytes == 8) return {4, 0x04};
  return {sampleBytes == 2 ? 1u : sampleBytes == 4 ? 3u : 5u, 0x01};
}

FrameScan ScanFrames(const std::uint8_t *data, std::span<const SampleRun> runs, unsigned sampleBytes,
                     FrameSignal signal) {
  FrameScan scan;
  if (runs.empty() || sampleBytes == 0 || signal.byte >= sampleBytes) return scan;
  scan.firstFrameOffset = static_cast<std::uint32_t>(runs.front().offset);

  SignalCursor cursor(data, runs, sampleBytes, signal);
  // Into the frame the recording began in, and out of it: the first frame starts there.
  if (!cursor.SeekSignal(true) || !cursor.SeekSignal(false)) return scan;
  scan.firstFrameOffset = static_cast<std::uint32_t>(cursor.Offset());
  std::uint64_t start = cursor.Position();
  // Each further fall ends a whole frame.
  while (cursor.SeekSignal(true) && cursor.SeekSignal(false)) {
    if (scan.framesFound++ == 0) scan.frameLength = Saturated(cursor.Position() - start);
    start = cursor.Position();
  }
  return scan;
}

std::size_t CopySamples(const std::uint8_t *data, std::span<const SampleRun> runs, std::size_t from,
                        std::uint8_t *out, std::size_t count) {
  std::size_t run = 0;
  std::size_t skip = 0;
  for (; run < runs.size(); ++run) {
    if (from < runs[run].offset) break;  // in a block header: from the next samples on
    if (from - runs[run].offset < runs[run].bytes) {
      skip = from - runs[run].offset;
      break;
    }
  }
  std::size_t copied = 0;
  for (; run < runs.size() && copied < count; ++run, skip = 0) {
    const std::size_t n = std::min(runs[run].bytes - skip, count - copied);
    std::memcpy(out + copied, data + runs[run].offset + skip, n);
    copied += n;
  }
  return copied;
}

unsigned RecordingSampleBytes(const BoardState &s) {
  if (IsMipiBoard(s)) return 8;
  const std::uint32_t m = s.mode & 3;
  const bool wide = (s.mode & 4) != 0;
  return m == 3 || ((m == 1 || m == 2) && wide) ? 4 : 2;
}

std::uint16_t SampleCodeOf(unsigned sampleBytes) { return sampleBytes == 8 ? 3 : sampleBytes == 4 ? 2 : 1; }

std::uint32_t PollRecording(std::array<std::uint32_t, 6> &out) {
  ProcessState &p = Process();
  BoardState &s = Board();
  out = {1, 1, 0, 0, 0, 0};
  p.frameReady = false;
  p.frameBytes = 0;

  std::uint32_t slots = 0;
  std::uint32_t r = ReadRegister(reg::kSlotCount, &slots);
  if (r != kOk) return r;
  // The board counts its filled slots in bits 16-23 up to the programmed count in bits 24-31; a
  // board without slots has no recording.
  const std::uint32_t programmed = slots >> 24;
  if (programmed == 0 || programmed != ((slots >> 16) & 0xFF)) {
    s.recordedBytes = 0;
    s.blocksRead = 0;
    return kOk;
  }
  if (p.dataBuffer == nullptr) return ZORUSB20_RET_ERROR_NOT_OPEN;

  // Recorded data and register replies may share the IN pipe: no other exchange may come between
  // the stream's start and its end.
  IoLock lock;
  if (!lock.ok()) return lock.code();
  ZORUSB30_RecStop();
  Write(reg::kStreamControl, kStreamOn);
  r = DownloadBlocks(p, s);
  if (r != kOk) return r;
  r = WriteRegister(reg::kStreamControl, kStreamOff);

  out = {1, 2, p.headerCopy[2], p.headerCopy[3], p.headerCopy[4], p.headerCopy[5]};
  p.frameBytes = s.recordedBytes;
  p.frameReady = true;
  return r;
}

}  // namespace zorusb

using namespace zorusb;

extern "C" {

ZORUSB20_API uint32_t ZORUSB20_RecStart(const RecordRequest *request) {
  return Guarded([&]() -> std::uint32_t {
    if (request == nullptr) return ZORUSB20_RET_ERROR_PARAM;
    BoardState &s = Board();
    BeginRecording(s, ZORUSB20_RUN_RECORDING, request->options, request->frames, request->bytes);
    // By frames: 48 bytes per counted pixel for every frame asked and one more.
    const std::uint32_t size = (request->options & 1)
                                   ? request->bytes
                                   : Saturated(48ull * s.pixelCount * (std::uint64_t{request->frames} + 1));
    Write(reg::kRecordingSelect, 1);
    Write(reg::kSlotCount, kRecStartSlots << 24);
    Write(reg::kSlotLayout, 0x403);
    Write(kMemoryStart, 0);
    Write(kMemorySlotMegabytes, kBoardMegabytes / kRecStartSlots);
    Write(kMemorySlots, kRecStartSlots);
    Write(reg::kFrameMemory, 1);
    Write(reg::kRecordDmaControl, kDmaReset);
    Write(kDmaEnable, 1);
    WriteSampleLayout(s, true);
    Write(kDmaSlotBytesLow, kRecStartBlockSize & 0xFFFF);
    Write(kDmaSlotBytesHigh, kRecStartBlockSize >> 16);
    SetLayout(s, size, kRecStartSlots, kRecStartBlockSize);
    return ZORUSB30_RecStart();
  });
}

ZORUSB20_API uint32_t ZORUSB20_RecStart2(const uint32_t *request) {
  return Guarded([&]() -> std::uint32_t {
    if (request == nullptr) return ZORUSB20_RET_ERROR_PARAM;
    const std::uint32_t megabytes = request[1];
    if (megabytes < 1 || megabytes > kBoardMegabytes) return ZORUSB20_RET_ERROR_PARAM;
    BoardState &s = Board();
    BeginRecording(s, ZORUSB20_RUN_RECORDING, request[2], request[0], megabytes);
    // One-megabyte slots would make 256, which the slot register cannot count.
    const std::uint32_t slots = std::min(kBoardMegabytes / megabytes, kMaxSlots);
    const std::uint32_t blockSize = Mebibytes(megabytes) - kSlotReserve;
    Write(reg::kRecordingSelect, 1);
    WriteSlots(slots);
    Write(kMemoryStart, 0);
    Write(kMemorySlotMegabytes, megabytes);
    Write(kMemorySlots, slots);
    Write(reg::kFrameMemory, 1);
    Write(reg::kRecordDmaControl, kDmaReset);
    Write(kDmaEnable, 1);
    WriteSampleLayout(s, false);
    SetLayout(s, megabytes, slots, blockSize);
    Write(reg::kStreamControl, kStreamOn);
    Write(kDmaSlotBytesLow, blockSize & 0xFFFF);
    Write(kDmaSlotBytesHigh, blockSize >> 16);
    Write(reg::kRecordDmaControl, 1);
    return kOk;
  });
}

ZORUSB20_API uint32_t ZORUSB20_RecStartEx(const unsigned char *request) {
  return Guarded([&]() -> std::uint32_t {
    if (request == nullptr || request[0] == 0) return ZORUSB20_RET_ERROR_PARAM;
    BoardState &s = Board();
    const std::uint32_t slots = request[0];
    const std::uint32_t megabytes = kBoardMegabytes / slots;
    const std::uint32_t slotBytes = Mebibytes(megabytes);
    const std::uint32_t blockSize = slotBytes - kSlotReserve;
    BeginRecording(s, ZORUSB20_RUN_EXTENDED_RECORDING, protocol::LoadLe32(request), slots, slotBytes);
    Write(reg::kRecordingSelect, 1);
    // The extended recording runs the receiver on a PLL of its own.
    Write(reg::kPllControl, 1);
    Write(reg::kPllWord0, 0x1E01E0);
    Write(reg::kPllWord1, 0x601E0);
    Write(reg::kPllWord2, 1);
    Write(reg::kPllControl, 0);
    WriteSlots(slots);
    Write(kMemoryStart, 0);
    Write(kMemorySlotMegabytes, megabytes);
    Write(kMemorySlots, slots);
    Write(reg::kFrameMemory, 1);
    Write(reg::kRecordDmaControl, kDmaReset);
    Write(kDmaByteLayoutLow, IsMipiBoard(s) ? 0x10 : 0x40);
    Write(kDmaSampleSize, 2);
    Write(kDmaSlotBytesLow, blockSize & 0xFFFF);
    Write(kDmaSlotBytesHigh, blockSize >> 16);
    Write(reg::kStreamControl, kStreamOn);
    SetLayout(s, slotBytes, slots, blockSize);
    Write(reg::kRecordDmaControl, 1);
    Write(kDmaExtendedStart, 1);
    Write(kDmaEnable, 1);
    return kOk;
  });
}

ZORUSB20_API uint32_t ZORUSB20_RecGetHeader(RecHeader *header) {
  return Guarded([&]() -> std::uint32_t {
    if (header == nullptr) return ZORUSB20_RET_ERROR_PARAM;
    ProcessState &p = Process();
    BoardState &s = Board();
    if (!p.frameReady || p.dataBuffer == nullptr) {
      *header = RecHeader{};
      header->state = 1;
      header->totalBytes = 1;
      return kOk;
    }

    const std::vector<SampleRun> runs = RecordedRuns(
        std::span(s.blockLength, std::min<std::size_t>(s.blocksRead, kMaxRecordBlocks)), p.dataBufferBytes);
    const unsigned sampleBytes = RecordingSampleBytes(s);
    const FrameScan scan =
        ScanFrames(p.dataBuffer.get(), runs, sampleBytes, FrameSignalOf(sampleBytes, IsMipiBoard(s)));
    s.firstFrameOffset = scan.firstFrameOffset;
    s.frameLength = scan.frameLength;
    s.framesFound = scan.framesFound;

    std::uint64_t total = 0;
    if (s.recordOptions & 1) {
      total = s.requestedBytes;
    } else {
      total = std::uint64_t{s.requestedFrames} * s.frameLength + (s.requestedFrames == 1 ? 16 : 0);
    }
    // Never more than the recording holds from its first frame on.
    std::uint64_t available = 0;
    for (const SampleRun &run : runs) {
      if (run.offset + run.bytes > scan.firstFrameOffset)
        available +=
            run.bytes - (scan.firstFrameOffset > run.offset ? scan.firstFrameOffset - run.offset : 0);
    }
    const std::uint32_t totalBytes = Saturated(std::min(total, available));
    s.recordSize = totalBytes;

    // Bytes 8-23 are the block header's, with the sizes and the sample code in their places.
    std::uint8_t bytes[sizeof(RecHeader)];
    for (std::size_t i = 0; i < sizeof bytes / 4; ++i) protocol::StoreLe32(bytes + 4 * i, p.headerCopy[i]);
    protocol::StoreLe32(bytes + offsetof(RecHeader, state), 2);
    protocol::StoreLe32(bytes + offsetof(RecHeader, totalBytes), totalBytes);
    protocol::StoreLe32(bytes + offsetof(RecHeader, recordedBytes), totalBytes);
    const std::uint16_t code = SampleCodeOf(sampleBytes);
    bytes[offsetof(RecHeader, sampleCode)] = static_cast<std::uint8_t>(code);
    bytes[offsetof(RecHeader, sampleCode) + 1] = static_cast<std::uint8_t>(code >> 8);
    std::memcpy(header, bytes, sizeof bytes);
    return kOk;
  });
}

ZORUSB20_API uint32_t ZORUSB20_RecGetFrames(void *destination, uint32_t count, uint32_t *delivered) {
  return Guarded([&]() -> std::uint32_t {
    if (delivered != nullptr) *delivered = 0;
    if (destination == nullptr && count != 0) return ZORUSB20_RET_ERROR_PARAM;
    ProcessState &p = Process();
    BoardState &s = Board();
    std::size_t copied = 0;
    if (p.dataBuffer != nullptr) {
      const std::vector<SampleRun> runs = RecordedRuns(
          std::span(s.blockLength, std::min<std::size_t>(s.blocksRead, kMaxRecordBlocks)), p.dataBufferBytes);
      copied = CopySamples(p.dataBuffer.get(), runs, s.firstFrameOffset,
                           static_cast<std::uint8_t *>(destination), count);
    }
    if (delivered != nullptr) *delivered = static_cast<std::uint32_t>(copied);
    p.frameReady = false;
    s.runState = ZORUSB20_RUN_IDLE;
    return kOk;
  });
}

ZORUSB20_API uint32_t ZORUSB20_RecGetData(void *buffer, int size, uint32_t *received) {
  return Guarded([&]() -> std::uint32_t {
    if (received != nullptr) *received = 0;
    if (Process().device == nullptr) return ZORUSB20_RET_ERROR_NOT_OPEN;
    if (buffer == nullptr || size <= 0) return ZORUSB20_RET_ERROR_PARAM;
    std::uint32_t got = 0;
    const std::uint32_t r = ReadData(buffer, static_cast<std::uint32_t>(size), &got);
    if (r != kOk) return r;
    BlockHeaderToHost(static_cast<std::uint8_t *>(buffer), got);
    if (received != nullptr) *received = got;
    return kOk;
  });
}

ZORUSB20_API uint32_t ZORUSB20_RecGetFrames2(void *buffer, int size, uint32_t *received) {
  return ZORUSB20_RecGetData(buffer, size, received);
}

ZORUSB20_API uint32_t ZORUSB20_RecStop(void) {
  return Guarded([]() -> std::uint32_t {
    const Clock::TimePoint startedAt = CurrentClock().Now();
    bool timedOut = false;
    const auto outOfTime = [&] { return timedOut = CurrentClock().Now() - startedAt >= kStopLimit; };
    const std::uint32_t r = ZORUSB30_RecStop();
    if (BoardGone(r)) {
      EndRunOfGoneBoard();
      return r;
    }
    Write(kDmaEnable, 0);
    for (int i = 0; i < kStopPolls && !outOfTime(); ++i) {
      std::uint32_t control = 0;
      if (ReadRegister(reg::kRecordDmaControl, &control) != kOk || (control & kDmaBusy) == 0) break;
      CurrentClock().Sleep(kStopPollInterval);
    }
    Write(reg::kRecordDmaControl, kDmaReset);
    Write(reg::kFrameMemory, 0);

    // What the board still sends is read and dropped.
    std::unique_ptr<std::uint8_t[]> scratch;
    for (int i = 0; i < kStopPolls && !outOfTime(); ++i) {
      std::uint32_t stream = 0;
      if (ReadRegister(reg::kStreamControl, &stream) != kOk || (stream & kDataPending) == 0) break;
      CurrentClock().Sleep(kStopPollInterval);
      if (scratch == nullptr) scratch = std::make_unique_for_overwrite<std::uint8_t[]>(kBlockRead);
      std::uint32_t got = 0;
      ZORUSB20_RecGetData(scratch.get(), static_cast<int>(kBlockRead), &got);
    }
    Write(reg::kStreamControl, kStreamIdle);
    return timedOut ? Win32Failure(plat::kErrorSemTimeout) : r;
  });
}

ZORUSB20_API uint32_t ZORUSB20_RecStop2(void) { return ZORUSB20_RecStop(); }

}  // extern "C"
