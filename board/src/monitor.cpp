// Board monitoring: capture parameters, the MIPI receiver, start and stop of the monitor stream, the
// frame poll behind the status functions, and the hand-out of frame header and frame.
#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ZORUSB20.h"
#include "clock.h"
#include "device.h"
#include "guard.h"
#include "monitoring.h"
#include "polls.h"
#include "registers.h"
#include "shared_state.h"
#include "transport.h"

namespace zorusb {
namespace monitoring {

std::array<std::uint32_t, 4> WindowRegisters(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                             std::uint32_t height, const WidthContext &c) {
  if (c.mipi) return {x / 2, y, width / 2, height};
  // Two-byte samples on the 8-bit bus take two clocks per pixel; rows stay rows.
  const std::uint32_t k = (c.mode & 3) == 2 && !c.wide ? 2 : 1;
  return {x * k, y, width * k, height};
}

std::uint32_t SlotCountRegister(std::uint32_t slots) { return slots << 24; }

std::uint32_t SlotLayoutRegister(std::uint32_t slots) { return ((slots & ~1u) + 2) << 7 | slots >> 1; }

std::uint32_t ChannelMap(std::uint32_t virtualChannel, bool embeddedLine) {
  static constexpr std::uint32_t kMaps[4] = {0x321000, 0x320100, 0x302100, 0x032100};
  return kMaps[virtualChannel & 3] | (embeddedLine ? 1u << (4 + (virtualChannel & 3)) : 0);
}

PollScale ScalePoll(std::uint32_t cameraWidth, std::uint32_t frameWidth, const WidthContext &c) {
  const std::uint32_t m = c.mode & 3;
  if (c.wide && m == 3) return {cameraWidth, frameWidth, 3};
  if (c.wide && m == 2)
    return c.mipi ? PollScale{cameraWidth * 2, frameWidth * 2, 2} : PollScale{cameraWidth, frameWidth, 2};
  if (c.mipi) {
    if (c.mipiDataType == 0x2F || c.mipiDataType == 0x2A) return {cameraWidth, frameWidth, 1};
    return {cameraWidth * 2, frameWidth * 2, 1};
  }
  if (m == 2) return {cameraWidth / 2, frameWidth / 2, 2};
  if (m == 3) return {cameraWidth / 4, frameWidth / 4, 4};
  return {cameraWidth, frameWidth, 1};
}

std::uint32_t ScaleHeaderWidth(std::uint32_t width, const WidthContext &c) {
  const std::uint32_t m = c.mode & 3;
  if (c.wide && m == 3) return width;
  if (c.wide && m == 2) return c.mipi ? width * 2 : width;
  if (c.mipi) {
    if (c.mipiDataType == 0x2F) return width;
    return c.mipiDataType == 0x2A ? width * 4 : width * 2;
  }
  return m == 2 ? width / 2 : width;
}

}  // namespace monitoring

namespace {

constexpr std::uint32_t kStreamStart = 0x110001;
constexpr std::uint32_t kStreamStop = 0x110000;
constexpr std::size_t kBlockHeaderBytes = kHeaderWords * 4;
// Header words turned to host order: a frame's up to the MIPI receiver words, the no-frame block's
// up to its last meaningful one.
constexpr std::size_t kFrameHeaderWords = 40;
constexpr std::size_t kNoFrameHeaderWords = 34;
constexpr std::size_t kPeriodWord = 8;

monitoring::WidthContext Context(const BoardState &s) {
  return {.mode = s.mode, .wide = IsWideBus(s), .mipi = IsMipiBoard(s), .mipiDataType = s.mipiDataType};
}

std::uint32_t BigEndianWord(const std::uint8_t *p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Copies a frame to the caller. A frame larger than a core's cache is not read back from it before
// it leaves: the caller hands it to another thread or converts it later, so the copy streams it
// to memory instead of reading each destination line in first only to overwrite it.
void CopyFrame(std::uint8_t *destination, const std::uint8_t *source, std::size_t size) {
#if defined(__SSE2__)
  constexpr std::size_t kStreamedBytes = std::size_t{1} << 20;
  if (size >= kStreamedBytes) {
    const std::size_t head = (16 - reinterpret_cast<std::uintptr_t>(destination) % 16) % 16;
    std::memcpy(destination, source, head);
    std::size_t at = head;
    for (; at + 64 <= size; at += 64) {
      const auto *from = reinterpret_cast<const __m128i *>(source + at);
      auto *to = reinterpret_cast<__m128i *>(destination + at);
      const __m128i a = _mm_loadu_si128(from), b = _mm_loadu_si128(from + 1), c = _mm_loadu_si128(from + 2),
                    d = _mm_loadu_si128(from + 3);
      _mm_stream_si128(to, a);
      _mm_stream_si128(to + 1, b);
      _mm_stream_si128(to + 2, c);
      _mm_stream_si128(to + 3, d);
    }
    std::memcpy(destination + at, source + at, size - at);
    _mm_sfence();  // the frame is in memory before the caller hands it on
    return;
  }
#endif
  std::memcpy(destination, source, size);
}

// Monitoring has ended on the board: frame memory and stream off, the run state idle.
void EndMonitoring(BoardState &s) {
  WriteRegister(reg::kFrameMemory, 0);
  WriteRegister(reg::kStreamControl, kStreamStop);
  s.monitorStopped = 0;
  s.runState = ZORUSB20_RUN_IDLE;
}

}  // namespace

void EndMonitoringRun() {
  BoardState &s = Board();
  if (s.runState != ZORUSB20_RUN_IDLE) EndMonitoring(s);
}

void EndRunsOfDeadMonitor() {
  EndMonitoringRun();
  for (BoardState &b : Shared().boards) {
    if (&b == &Board() || b.runState != ZORUSB20_RUN_MONITORING) continue;
    b.monitorStopped = 0;
    b.runState = ZORUSB20_RUN_IDLE;
  }
}

std::uint32_t PollMonitorFrame(std::array<std::uint32_t, 10> &out) {
  ProcessState &p = Process();
  BoardState &s = Board();
  bool frame = p.frameReady;
  if (!frame) {
    if (p.dataBuffer == nullptr) return ZORUSB20_RET_ERROR_NOT_OPEN;
    Clock &clock = CurrentClock();
    const Clock::TimePoint start = clock.Now();
    std::uint32_t got = 0;
    const std::uint32_t code =
        ReadData(p.dataBuffer.get(), static_cast<std::uint32_t>(p.dataBufferBytes), &got);
    if (code != kOk) return code;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - start);

    // Whatever a short block did not bring is zero, never the words of an older header.
    p.headerCopy.fill(0);
    std::memcpy(p.headerCopy.data(), p.dataBuffer.get(), std::min<std::size_t>(got, kBlockHeaderBytes));
    frame = got > kBlockHeaderBytes && BigEndianWord(p.dataBuffer.get()) != 0;
    if (frame) {
      ++s.framesPolled;
      s.pollTimeMs += static_cast<std::uint32_t>(elapsed.count());
      protocol::SwapWords(p.headerCopy.data(), 0, kFrameHeaderWords);
    } else {
      protocol::SwapWords(p.headerCopy.data(), 0, kNoFrameHeaderWords);
      // After MonStop the board sends what its ring still held; the first block without a frame
      // says the ring is empty.
      if (s.monitorStopped != 0) EndMonitoring(s);
    }
  }
  std::copy_n(p.headerCopy.begin(), out.size(), out.begin());
  if (!frame) out[0] = 0;

  std::uint32_t factor = 1;
  if (out[0] != 0) {
    if (out[kPeriodWord] != 0) out[kPeriodWord] = protocol::RateFromPeriod(out[kPeriodWord]);
    const monitoring::PollScale scale = monitoring::ScalePoll(out[2], out[6], Context(s));
    out[2] = scale.cameraWidth;
    out[6] = scale.frameWidth;
    factor = scale.factor;
  }

  const bool waiting = (frame || p.headerCopy[1] == 1) && out[3] != 0;  // a frame without height is dropped
  p.frameReady = waiting;
  // The frame's bytes: its width in pixels times its height times the bytes each pixel takes.
  p.frameBytes = waiting ? out[6] * out[7] * factor : 0;
  out[0] = 1;
  out[1] = waiting ? 2 : 1;
  return kOk;
}

}  // namespace zorusb

using namespace zorusb;

extern "C" {

ZORUSB20_API uint32_t ZORUSB20_SetParam(const CaptureParam *param) {
  return Guarded([&]() -> std::uint32_t {
    if (param == nullptr) return ZORUSB20_RET_ERROR_PARAM;
    BoardState &s = Board();
    if ((param->flags & 1) != 0) s.mode = param->mode;
    s.monitorSlots = param->monitorSlots;
    return kOk;
  });
}

ZORUSB20_API uint32_t ZORUSB20_SetMipiParameter(const MipiParam *param) {
  return Guarded([&]() -> std::uint32_t {
    if (param == nullptr || param->virtualChannel > 3) return ZORUSB20_RET_ERROR_PARAM;
    BoardState &s = Board();
    if (!IsMipiBoard(s)) return kOk;
    s.mipiDataType = param->dataType;
    const bool embedded = param->embeddedLine != 0;

    RegisterScript r;
    const std::uint32_t control = r.Read(reg::kMipiControl);
    r.Write(reg::kMipiControl, (control & ~3u) | (param->lanes & 3));
    const std::uint32_t map = r.Read(reg::kMipiChannelMap);
    r.Write(reg::kMipiChannelMap,
            (map & 0xFF00000Fu) | monitoring::ChannelMap(param->virtualChannel, embedded));
    r.Write(reg::kMipiErrorControl, param->errorAutoRecover != 0 ? 0x800000 : 0);
    const std::uint32_t line = r.Read(reg::kMipiEmbeddedLine);
    const std::uint32_t lineType = r.Read(reg::kMipiEmbeddedType);
    if (embedded) {
      const std::uint32_t width = r.Read(reg::kReceiverWidth);
      const std::uint32_t dataType = r.Read(reg::kReceiverDataType);
      r.Write(reg::kMipiEmbeddedLine, line | 0x10000 | (width & 0xFFF));
      r.Write(reg::kMipiEmbeddedType, (lineType & ~0x3Fu) | (dataType & 0x3F));
    } else {
      r.Write(reg::kMipiEmbeddedLine, line & ~0x13FFFu);
      r.Write(reg::kMipiEmbeddedType, lineType & ~0x3Fu);
    }
    return r.code();
  });
}

ZORUSB20_API uint32_t ZORUSB20_MonStart(const MonitorWindow *window) {
  return Guarded([&]() -> std::uint32_t {
    if (window == nullptr) return ZORUSB20_RET_ERROR_PARAM;
    BoardState &s = Board();
    ProcessState &p = Process();
    s.monitorStopped = 0;
    s.runState = ZORUSB20_RUN_MONITORING;
    // A frame left from an earlier run is not one of this run.
    p.frameReady = false;
    p.frameBytes = 0;

    const auto windowWords =
        monitoring::WindowRegisters(window->x, window->y, window->width, window->height, Context(s));
    WriteRegisterBlock(reg::kWindowX, windowWords.data(), static_cast<unsigned>(windowWords.size()));
    WriteRegister(reg::kRecordingSelect, 0);
    WriteRegister(reg::kSlotCount, monitoring::SlotCountRegister(s.monitorSlots));
    WriteRegister(reg::kSlotLayout, monitoring::SlotLayoutRegister(s.monitorSlots));
    WriteRegister(reg::kFrameMemory, 1);
    WriteRegister(reg::kStreamControl, kStreamStart);
    s.pollTimeMs = 0;
    s.framesPolled = 0;
    const std::uint32_t code = ZORUSB30_DataStart();
    // A stream that never started must not leave the board in the monitoring state, where the
    // status functions would wait for frames that do not come.
    if (code != kOk) s.runState = ZORUSB20_RUN_IDLE;
    return code;
  });
}

ZORUSB20_API uint32_t ZORUSB20_MonGetHeader(FrameHeader *header) {
  return Guarded([&]() -> std::uint32_t {
    if (header == nullptr) return ZORUSB20_RET_ERROR_PARAM;
    const ProcessState &p = Process();
    if (!p.frameReady) {
      header->status = 1;
      header->word1 = 1;
      return kOk;
    }
    const monitoring::WidthContext context = Context(Board());
    *header = FrameHeader{};
    std::uint32_t words[10];
    std::copy_n(p.headerCopy.begin(), 10, words);
    header->status = 2;
    header->word1 = words[1];
    header->cameraWidth = monitoring::ScaleHeaderWidth(words[2], context);
    header->cameraHeight = words[3];
    header->windowWidth = words[4];
    header->windowHeight = words[5];
    header->frameWidth = monitoring::ScaleHeaderWidth(words[6], context);
    header->frameHeight = words[7];
    header->frameRate = words[kPeriodWord] != 0 ? protocol::RateFromPeriod(words[kPeriodWord]) : 0;
    header->word9 = words[9];
    return kOk;
  });
}

ZORUSB20_API uint32_t ZORUSB20_MonGetFrame(void *destination, uint32_t size, uint32_t *received) {
  return Guarded([&]() -> std::uint32_t {
    ProcessState &p = Process();
    if (p.dataBuffer == nullptr) return ZORUSB20_RET_ERROR_NOT_OPEN;
    // The frame lies behind the block header in this process's data buffer; nothing past it exists.
    if (destination == nullptr || received == nullptr || size > p.dataBufferBytes - kBlockHeaderBytes)
      return ZORUSB20_RET_ERROR_PARAM;
    CopyFrame(static_cast<std::uint8_t *>(destination), p.dataBuffer.get() + kBlockHeaderBytes, size);
    *received = size;
    p.frameReady = false;
    return kOk;
  });
}

ZORUSB20_API uint32_t ZORUSB20_MonStop(void) {
  return Guarded([]() -> std::uint32_t {
    BoardState &s = Board();
    if (s.framesPolled != 0) s.pollTimeMs /= s.framesPolled;
    const std::uint32_t code = ZORUSB30_DataStop();
    // The run state stays monitoring until a poll finds the board's ring empty.
    s.monitorStopped = 1;
    if (BoardGone(code)) EndRunOfGoneBoard();
    return code;
  });
}

}  // extern "C"
