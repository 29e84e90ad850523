// Starting and ending a process's use of the library, enumeration, and opening with the one-time
// board set-up.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>

#include "ZORUSB20.h"
#include "clock.h"
#include "device.h"
#include "guard.h"
#include "ownership.h"
#include "polls.h"
#include "registers.h"
#include "shared_state.h"
#include "transport.h"

using namespace zorusb;

namespace {

constexpr std::uint32_t kDataBufferSize = 0x10000000;  // 256 MiB per process

// Defaults of the shared state while no board has been set up.
void ResetSharedDefaults(SharedBoardState &s) {
  s.opened = 1;
  s.writeSequence = 0;
  s.readSequence = 0;
  s.enumerated = 0;
  for (BoardState &b : s.boards) ResetBoardDefaults(b);
  ResetBoardDefaults(Process().unboundBoard);
}

bool AnyBoardSetUp(const SharedBoardState &s) {
  return std::any_of(std::begin(s.boards), std::end(s.boards),
                     [](const BoardState &b) { return b.setUpDone != 0; });
}

// This process's data buffer, of the size the shared state names; the frame or recording that waited
// in the old one is gone.
void AllocateBuffers(ProcessState &p, std::size_t size) {
  p.dataBuffer.reset();
  p.dataBufferBytes = 0;
  // Pages are only committed as frames are read into them.
  p.dataBuffer = plat::usb::AllocateTransferMemory(size);
  p.dataBufferBytes = size;
  p.headerCopy.fill(0);
  p.frameReady = false;
  p.frameBytes = 0;
}

// The board set-up that the first successful open of a board performs for every process. It stops
// at the first failed exchange (a board that does not answer is not set up; the next open tries
// again).
std::uint32_t SetUpBoard() {
  BoardState &s = Board();
  IoLock lock;  // two processes opening at once must not both set the board up
  if (!lock.ok()) return lock.code();
  if (s.setUpDone != 0) return kOk;

  RegisterScript r;
  const std::uint32_t id0 = r.Read(reg::kIdChar0);
  const std::uint32_t id1 = r.Read(reg::kIdChar1);
  s.registerImage[image::kBoardKind] = protocol::BoardKindFromId(id0, id1);
  const bool mipi = IsMipiBoard(s);

  r.Write(reg::kSetUp48, 0x20);
  r.Write(reg::kSetUp4C, 0x20);
  r.Write(reg::kSetUp44, 0x40);
  r.Read(reg::kReceiver08);

  r.Write(reg::kPllControl, 1);
  r.Write(reg::kPllWord0, 0x1A81DD);
  r.Write(reg::kPllWord1, 0xA0180);
  r.Write(reg::kPllWord2, 1);
  r.Write(reg::kPllControl, 0x10);

  r.Write(reg::kI2cControl, 1);
  r.Write(reg::kI2cDivider, protocol::I2cDividerFor(0, mipi));
  r.Write(reg::kI2c0C, 0x100);
  r.Write(reg::kI2cCount48, 1);
  r.Write(reg::kI2c4C, 0x400);
  r.Write(reg::kI2c58, 0);
  r.Write(reg::kI2c5C, 0x3FF);
  r.Write(reg::kI2cCount68, 1);
  r.Write(reg::kI2c6C, 0);
  r.Write(reg::kI2c78, 0x400);
  r.Write(reg::kI2c7C, 0x7FF);

  s.mode = 2;
  Shared().opened = 1;
  const std::uint32_t config = r.Read(reg::kConfig);
  s.clockClass = protocol::ClockClassFromConfig(config);
  r.Write(reg::kI2cDivider, protocol::I2cDividerFor(s.clockClass, mipi));

  r.Write(reg::kReceiver0C, 0);
  r.Write(reg::kPllControl, 0x10);
  if (!r.ok()) return r.code();
  CurrentClock().Sleep(std::chrono::milliseconds(100));  // the PLL settles

  s.configRegister = config;
  s.configBits[0] = (config >> 5) & 1;
  s.configBits[1] = (config >> 4) & 1;
  s.configBits[2] = (config >> 2) & 3;
  s.configBits[3] = config & 3;

  // Register 32 is recomputed from the board whenever it is read.
  s.registerImage[image::kSync] &= static_cast<std::uint8_t>(~0x02);
  s.registerImage[image::kFpgaLow] = static_cast<std::uint8_t>(r.Read(reg::kFpgaVersionLow));
  s.registerImage[image::kFpgaHigh] = static_cast<std::uint8_t>(r.Read(reg::kFpgaVersionHigh));
  if (!r.ok()) return r.code();
  s.setUpDone = 1;
  return kOk;
}

}  // namespace

extern "C" {

ZORUSB20_API void *ZORUSB20_Init(void) {
  try {
    if (ZORUSB30_Init() == nullptr) return nullptr;
    ProcessState &p = Process();
    SharedBoardState &s = Shared();
    if (!AnyBoardSetUp(s)) {
      s.dataBufferSize = kDataBufferSize;
      if (p.dataBuffer == nullptr) AllocateBuffers(p, s.dataBufferSize);
      ResetSharedDefaults(s);
    } else {
      AllocateBuffers(p, s.dataBufferSize != 0 ? s.dataBufferSize : kDataBufferSize);
    }
    return p.dataBuffer.get();
  } catch (...) {
    return nullptr;
  }
}

ZORUSB20_API uint32_t ZORUSB20_End(void) {
  ZORUSB30_End();
  ProcessState &p = Process();
  p.dataBuffer.reset();
  p.dataBufferBytes = 0;
  p.frameReady = false;
  p.frameBytes = 0;
  return 0;
}

ZORUSB20_API uint32_t ZORUSB20_EnumDevice(int, int *count, uint32_t *ids) {
  return Guarded([&]() -> std::uint32_t {
    ProcessState &p = Process();
    if (p.device == nullptr) return ZORUSB20_RET_ERROR_NOT_OPEN;
    bool firstClass = true;
    const unsigned found = p.device->FindBoards(&firstClass);
    unsigned counted = 0;
    for (unsigned i = 0; i < found; ++i) {
      p.selectedBoard = static_cast<std::uint16_t>(i);
      // A board that another process holds as kind 2 right now is not counted.
      if (OpenKind(kKindControl) != kOk) continue;
      std::uint32_t config = 0;
      ReadRegister(reg::kConfig, &config);
      if (ids != nullptr) ids[counted] = (config & 0xC) << 14 | i;
      CloseKind(kKindControl);
      ++counted;
    }
    if (count != nullptr) *count = static_cast<int>(counted);
    SharedBoardState &s = Shared();
    s.deviceCount = counted;
    s.enumerated = 1;
    return kOk;
  });
}

ZORUSB20_API uint32_t ZORUSB20_Open(int kind) {
  return Guarded([&]() -> std::uint32_t {
    SharedBoardState &s = Shared();
    if (s.enumerated == 0) {
      Process().selectedBoard = 0;
      s.deviceCount = 1;
    } else if (s.deviceCount == 0) {
      return ZORUSB20_RET_ERROR_OPEN;
    }
    const std::uint32_t r = OpenKind(kind);
    if (r != kOk || Board().setUpDone != 0) return r;
    const std::uint32_t setUp = SetUpBoard();
    if (setUp != kOk) {
      CloseKind(kind);
      return setUp;
    }
    return r;
  });
}

ZORUSB20_API uint32_t ZORUSB20_Close(int kind) {
  return Guarded([&] {
    // Monitoring stops with its owner. A stopped run whose drain never came ends here: no poll
    // is left to end it, and it would keep the board from starting again.
    if (kind == kKindMonitor && Process().device != nullptr) {
      WriteRegister(reg::kWindowControl, 0);
      const BoardState &s = Board();
      if (s.runState == ZORUSB20_RUN_MONITORING && s.monitorStopped != 0) EndMonitoringRun();
    }
    return CloseKind(kind);
  });
}

}  // extern "C"
