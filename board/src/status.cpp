// Board identity, the full and quick status, the MIPI receiver information and single register reads.
#include <array>
#include <cstring>

#include "ZORUSB20.h"
#include "device.h"
#include "guard.h"
#include "polls.h"
#include "registers.h"
#include "shared_state.h"
#include "transport.h"

using namespace zorusb;

namespace {

// Not read from the board: an idle status stores this constant in the board's entry, and the other
// run states report it from there.
constexpr std::uint32_t kFirmwareVersion = 0x900;

// Status words 1-4 and 11 outside idle: what the last idle status found.
void FillKeptWords(const BoardState &s, BoardStatus *st) {
  // Both versions come from the board's entry, so a status outside idle costs no register reads
  // for them.
  st->fpgaVersion = s.fpgaVersion;
  st->firmwareVersion = s.firmwareVersion;
  st->runState = s.runState;
  st->reserved4 = 0;
  st->reserved11 = 0;
}

// Reads all five registers before touching anything: a failed exchange returns with both the entry
// and the caller's status unchanged.
std::uint32_t IdleStatus(BoardState &s, BoardStatus *st) {
  // A board that fails one exchange fails the rest: its first failure is the answer.
  RegisterScript r;
  const std::uint32_t rawWidth = r.Read(reg::kReceiverWidth);
  const std::uint32_t height = r.Read(reg::kReceiverHeight);
  const std::uint32_t windowWidth = r.Read(reg::kWindowWidth);
  const std::uint32_t windowHeight = r.Read(reg::kWindowHeight);
  const std::uint32_t period = r.Read(reg::kFramePeriod);
  if (!r.ok()) return r.code();

  // The raw width depends on capture mode, bus width and MIPI data type, so it is scaled before it
  // is reported or used for the pixel count. The window width is reported as read.
  const std::uint32_t width = protocol::ScaleIdleWidth(
      rawWidth,
      {.mode = s.mode, .wide = IsWideBus(s), .mipi = IsMipiBoard(s), .mipiDataType = s.mipiDataType});
  // Kept in the entry because an extended recording reports this rate without measuring it again.
  s.frameRate = protocol::FramesPerSecondFromPeriod(period);
  s.firmwareVersion = kFirmwareVersion;
  // The two version bytes come from the emulated register image, not from an exchange; a newly
  // claimed entry holds 0 in both.
  s.fpgaVersion = protocol::BcdToDecimal(s.registerImage[image::kFpgaHigh], s.registerImage[image::kFpgaLow]);
  // Samples of the whole line, as the recording sizes its memory.
  s.pixelCount = protocol::IdlePixelCount(width, height, s.mode);

  st->status = 1;
  st->fpgaVersion = s.fpgaVersion;
  st->firmwareVersion = s.firmwareVersion;
  st->runState = s.runState;
  st->reserved4 = 0;
  st->cameraWidth = width;
  st->cameraHeight = height;
  st->windowWidth = windowWidth;
  st->windowHeight = windowHeight;
  st->frameSize[0] = width;
  st->frameSize[1] = height;
  st->reserved11 = 0;
  st->frameRate = s.frameRate;
  return kOk;
}

std::uint32_t MonitoringStatus(BoardState &s, BoardStatus *st) {
  std::array<std::uint32_t, 10> poll{};
  const std::uint32_t r = PollMonitorFrame(poll);
  if (r != kOk) return r;
  // Only a poll word of exactly 2 gives status 2; every other value counts as 1.
  st->status = poll[1] == 2 ? 2 : 1;
  FillKeptWords(s, st);
  st->cameraWidth = poll[2];
  st->cameraHeight = poll[3];
  st->windowWidth = poll[4];
  st->windowHeight = poll[5];
  // The poll carries these two words in the opposite order to the status: word 7 goes first, word
  // 6 second.
  st->frameSize[0] = poll[7];
  st->frameSize[1] = poll[6];
  // Replaces the count of the last idle status: words of 1080 and 1920 give 2073600.
  s.pixelCount = poll[6] * poll[7];
  return kOk;
}

// Takes only the state word from the poll. Camera, window and frame sizes and the frame rate are
// not written here.
std::uint32_t RecordingStatus(BoardState &s, BoardStatus *st) {
  std::array<std::uint32_t, 6> poll{};
  const std::uint32_t r = PollRecording(poll);
  if (r != kOk) return r;
  st->status = poll[1] == 2 ? 2 : 1;
  FillKeptWords(s, st);
  return kOk;
}

}  // namespace

extern "C" {

ZORUSB20_API uint32_t ZORUSB20_GetBoardInfo(BoardInfo *info) {
  return Guarded([&]() -> std::uint32_t {
    if (info == nullptr) return ZORUSB20_RET_ERROR_PARAM;
    *info = BoardInfo{};
    std::uint32_t chars[4] = {};
    const std::uint32_t addresses[4] = {reg::kIdChar0, reg::kIdChar1, reg::kIdChar2, reg::kIdChar3};
    for (int i = 0; i < 4; ++i) {
      const std::uint32_t r = ReadRegister(addresses[i], &chars[i]);
      if (r != kOk) return r;
      // Keeps one byte per character, so that the shifts below cannot overlap.
      chars[i] &= 0xFF;
    }
    info->boardClass = protocol::BoardClassFromId(chars[0], chars[1]);
    info->model = protocol::BoardModelFromClass(info->boardClass);
    // The first character lands in the lowest byte: 'A', 'B', 'C', 'D' give 0x44434241.
    info->idChars = chars[0] | chars[1] << 8 | chars[2] << 16 | chars[3] << 24;
    return kOk;
  });
}

ZORUSB20_API uint32_t ZORUSB20_GetStatus(BoardStatus *status) {
  return Guarded([&]() -> std::uint32_t {
    if (status == nullptr) return ZORUSB20_RET_ERROR_PARAM;
    BoardState &s = Board();
    if (Shared().deviceCount == 0) return ZORUSB20_RET_ERROR_OPEN;
    // Words a run state does not report keep the caller's values.
    switch (s.runState) {
      case ZORUSB20_RUN_IDLE:
        return IdleStatus(s, status);
      case ZORUSB20_RUN_MONITORING:
        return MonitoringStatus(s, status);
      case ZORUSB20_RUN_RECORDING:
        return RecordingStatus(s, status);
      case ZORUSB20_RUN_EXTENDED_RECORDING:
        // Answered from the entry alone, without polling the board, so the status is 1 whatever
        // the recording is doing.
        status->status = 1;
        FillKeptWords(s, status);
        status->frameRate = s.frameRate;
        return kOk;
      default:
        // An unknown run state succeeds without writing a single word, not even the status.
        return kOk;
    }
  });
}

ZORUSB20_API uint32_t ZORUSB20_GetStatus2(int *state) {
  return Guarded([&]() -> std::uint32_t {
    if (state == nullptr) return ZORUSB20_RET_ERROR_PARAM;
    const BoardState &s = Board();
    if (Shared().deviceCount == 0) return ZORUSB20_RET_ERROR_OPEN;
    *state = 1;
    // Idle and extended recording skip both polls and report 1. A failed poll also leaves 1 in the
    // caller's variable, so the return code has to be checked first.
    if (s.runState == ZORUSB20_RUN_MONITORING) {
      std::array<std::uint32_t, 10> poll{};
      const std::uint32_t r = PollMonitorFrame(poll);
      if (r != kOk) return r;
      if (poll[1] == 2) *state = 2;
    } else if (s.runState == ZORUSB20_RUN_RECORDING) {
      std::array<std::uint32_t, 6> poll{};
      const std::uint32_t r = PollRecording(poll);
      if (r != kOk) return r;
      if (poll[1] == 2) *state = 2;
    }
    return kOk;
  });
}

ZORUSB20_API uint32_t ZORUSB20_GetMipiInfomation(MipiInfo *info) {
  return Guarded([&]() -> std::uint32_t {
    if (info == nullptr) return ZORUSB20_RET_ERROR_PARAM;
    // Other boards get an empty record and success, so the return code does not tell the two kinds
    // apart.
    if (!IsMipiBoard(Board())) {
      *info = MipiInfo{};
      return kOk;
    }
    const ProcessState &p = Process();
    // Filled locally and copied out only once every read has succeeded; a failure leaves the
    // caller's record as it was.
    MipiInfo m{};
    std::uint32_t control = 0;
    RegisterScript r;
    if (p.frameReady) {
      // The frame that waits carries the receiver's state of its own time.
      m.embeddedLine = p.headerCopy[35];
      m.errorControl = p.headerCopy[36];
      m.receiverStatus = p.headerCopy[37];
      m.errorCounters = p.headerCopy[38];
      control = p.headerCopy[34];
    } else {
      m.embeddedLine = r.Read(reg::kMipiEmbeddedLine);
      m.errorControl = r.Read(reg::kMipiErrorControl);
      m.receiverStatus = r.Read(reg::kMipiStatus74);
      m.errorCounters = r.Read(reg::kMipiStatus7C);
      control = r.Read(reg::kMipiControl);
    }
    // Bits 4-8 of the control word, from either source: 0x35 gives 3.
    m.laneStatus = (control >> 4) & 0x1F;
    // From here on the values are read live even when a frame waits, so they may be newer than the
    // header words above.
    m.dataType = r.Read(reg::kReceiverDataType) & 0x3F;
    m.framePeriod = r.Read(reg::kFramePeriod) & 0xFFFFF;
    m.width = r.Read(reg::kReceiverWidth) & 0x3FFFFF;
    m.height = r.Read(reg::kReceiverHeight) & 0xFFF;
    // Drops bit 0 and keeps the next 17 bits: 0x7 gives 3.
    m.lineStatus = (r.Read(reg::kReceiver58) >> 1) & 0x1FFFF;
    // One check covers both branches: after a failure the script skips the remaining reads and
    // returns 0 for them, so the fields may hold zeros by now.
    if (!r.ok()) return r.code();
    *info = m;
    return kOk;
  });
}

ZORUSB20_API uint32_t ZORUSB20_ReadReg(uint32_t address, uint32_t *value) {
  return Guarded([&]() -> std::uint32_t {
    if (Shared().deviceCount == 0) return ZORUSB20_RET_ERROR_OPEN;
    if (value == nullptr) return ZORUSB20_RET_ERROR_PARAM;
    // The value is written only when a reply with this command's tag arrives; on failure it keeps
    // what the caller had.
    return ReadRegister(address, value);
  });
}

}  // extern "C"
