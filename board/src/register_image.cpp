// The register image of device 8 with its effects on the board, the PLL load and the GPIO access.
#include "register_image.h"

#include <array>
#include <chrono>
#include <cstring>

#include "ZORUSB20.h"
#include "clock.h"
#include "guard.h"
#include "registers.h"
#include "shared_state.h"
#include "transport.h"

using namespace zorusb;

namespace {

// Receiver control bits.
constexpr std::uint32_t kReceiverEnable = 0x1;
constexpr std::uint32_t kReceiverBit8 = 0x100;
// Receiver mode bits.
constexpr std::uint32_t kEdgeBit = 0x1;
constexpr std::uint32_t kSyncBits = 0xC;
constexpr std::uint32_t kVSyncInvertBit = 0x8;
constexpr std::uint32_t kSavEavBit = 0x80;
// Register-image bits.
constexpr std::uint8_t kImageEnable = 0x01;
constexpr std::uint8_t kImageSyncMode = 0x02;
constexpr std::uint8_t kImageBit8 = 0x04;
constexpr std::uint8_t kImageVSyncInvert = 0x40;

// Values of the timing block 0xB0000040 to 0xB000004C for each kind of bus.
using Timing = std::array<std::uint32_t, 4>;
constexpr Timing kTimingWide24{0x1270C8, 0x238000, 0x33F23D, 0x3F647};      // 16-bit bus, 3-byte samples
constexpr Timing kTimingWide8{0x123001, 0x3C040, 0, 0};                     // 16-bit bus, narrow samples
constexpr Timing kTimingWide16{0x123001, 0x3C040, 0, 0x38000};              // 16-bit bus, 2-byte samples
constexpr Timing kTimingMipiWide24{0x127081, 0x238200, 0x33F074, 0x3F40E};  // MIPI RAW20 and RGB888
constexpr Timing kTimingNarrow{0x121000, 0x222000, 0x324000, 0x38000};      // 8-bit bus
constexpr std::uint32_t kTiming0MipiWide = 0x3F053;
constexpr std::uint32_t kTiming0MipiNarrow = 0x3F688;

void WriteTiming(const Timing &timing) { WriteRegisterBlock(reg::kTiming0, timing.data(), timing.size()); }

// Sets the bits of `mask` in a board register to those of `bits`. A register that cannot be read is
// left alone rather than overwritten with a guess.
void ModifyRegister(std::uint32_t address, std::uint32_t mask, std::uint32_t bits) {
  std::uint32_t value = 0;
  if (ReadRegister(address, &value) != kOk) return;
  WriteRegister(address, (value & ~mask) | (bits & mask));
}

void SetRegisterBits(std::uint32_t address, std::uint32_t mask, bool on) {
  ModifyRegister(address, mask, on ? mask : 0);
}

// Register 0 chose the bus width: the timing block and the receiver follow it. The receiver control
// is written whole only while the receiver is disabled, so that an enabled receiver stays enabled.
void ProgramBus(const BoardState &s, std::uint8_t control) {
  const bool enabled = (control & kImageEnable) != 0;
  const bool wide = (control & image::kWideBus) != 0;
  auto controlWhenDisabled = [&](std::uint32_t value) {
    if (!enabled) WriteRegister(reg::kReceiverControl, value);
  };
  auto receiver = [](std::uint32_t mode, std::uint32_t r08) {
    WriteRegister(reg::kReceiverMode, mode);
    WriteRegister(reg::kReceiver08, r08);
  };

  if (!IsMipiBoard(s)) {
    if (!wide) {
      WriteTiming(kTimingNarrow);
      return;
    }
    switch (s.mode & 3) {
      case 3:
        WriteTiming(kTimingWide24);
        controlWhenDisabled(0x100);
        receiver(0, 0);
        WriteRegister(reg::kReceiver0C, 0);
        return;
      case 1:
      case 2:
        WriteTiming((s.mode & 3) == 1 ? kTimingWide8 : kTimingWide16);
        controlWhenDisabled(0x100);
        receiver(0x100000, 1);
        return;
      default:
        return;
    }
  }

  if (!wide) {
    WriteRegister(reg::kTiming0, kTiming0MipiNarrow);
    controlWhenDisabled(0x100);
    receiver(0, 0);
    WriteRegister(reg::kReceiver0C, 0);
    return;
  }
  switch (s.mipiDataType) {
    case 0x1E:  // YUV422 8-bit
    case 0x2B:  // RAW10
    case 0x2C:  // RAW12
    case 0x2E:  // RAW16
      WriteRegister(reg::kTiming0, kTiming0MipiWide);
      if (!enabled) {
        WriteRegister(reg::kReceiverControl, 0x400100);
        WriteRegister(reg::kReceiverMode, 0x100000);
      }
      WriteRegister(reg::kReceiver08, 0xFFFF);
      WriteRegister(reg::kReceiver0C, 0);
      return;
    case 0x2F:  // RAW20
    case 0x24:  // RGB888
      WriteTiming(kTimingMipiWide24);
      controlWhenDisabled(0x100);
      receiver(0, 0xFFFF);
      WriteRegister(reg::kReceiver0C, 0);
      return;
    default:
      return;
  }
}

// Stores one byte and carries out its effect on the board. Only the GPIO write reports its code;
// the other effects are as good as the board lets them be.
std::uint32_t WriteImageRegister(BoardState &s, std::uint8_t r, std::uint8_t b) {
  std::uint8_t *image = s.registerImage;
  const std::uint8_t old = image[r];
  // Recordings of wide samples need the 16-bit bus on a parallel board.
  if (r == image::kControl && !IsMipiBoard(s) && (s.mode & 4) != 0) b |= image::kWideBus;
  image[r] = b;

  switch (r) {
    case image::kControl:
      if ((b & kImageEnable) == 0) {
        SetRegisterBits(reg::kReceiverControl, kReceiverEnable, false);
      } else if ((old & kImageEnable) == 0) {
        SetRegisterBits(reg::kReceiverControl, kReceiverEnable, true);
      }
      ProgramBus(s, b);
      return kOk;
    case image::kGpioOut:
      return WriteRegister(reg::kGpioOut, b);
    case image::kSync:
      SetRegisterBits(reg::kReceiverMode, kSyncBits, (b & kImageSyncMode) != 0);
      ModifyRegister(
          reg::kReceiverControl, kReceiverEnable | kReceiverBit8,
          ((b & kImageEnable) != 0 ? kReceiverEnable : 0) | ((b & kImageBit8) != 0 ? kReceiverBit8 : 0));
      return kOk;
    case image::kEdge:
      SetRegisterBits(reg::kReceiverMode, kEdgeBit, (b & 1) != 0);
      return kOk;
    case image::kVSyncInvert:
      // In sync mode the VSync polarity belongs to the sync bits.
      if ((image[image::kSync] & kImageSyncMode) == 0)
        SetRegisterBits(reg::kReceiverMode, kVSyncInvertBit, (b & kImageVSyncInvert) != 0);
      return kOk;
    case image::kSavEav:
      SetRegisterBits(reg::kReceiverMode, kSavEavBit, (b & 1) != 0);
      return kOk;
    default:
      return kOk;
  }
}

// The registers that mirror the board are read from it before they are answered. A failed read
// leaves the image as it was.
std::uint32_t RefreshImageRegister(BoardState &s, std::uint8_t r) {
  if (r == image::kGpioIn) {
    std::uint32_t inputs = 0;
    const std::uint32_t code = ReadRegister(reg::kGpioIn, &inputs);
    if (code == kOk) s.registerImage[r] = static_cast<std::uint8_t>(inputs >> 8);
    return code;
  }
  if (r == image::kSync) {
    std::uint32_t control = 0, mode = 0;
    std::uint32_t code = ReadRegister(reg::kReceiverControl, &control);
    if (code == kOk) code = ReadRegister(reg::kReceiverMode, &mode);
    if (code == kOk) {
      s.registerImage[r] = static_cast<std::uint8_t>(((control & kReceiverBit8) != 0 ? kImageBit8 : 0) |
                                                     ((mode & kSyncBits) == kSyncBits ? kImageSyncMode : 0));
    }
    return code;
  }
  return kOk;
}

}  // namespace

namespace zorusb {

std::uint32_t WriteImage(unsigned count, const std::uint8_t *data) {
  if (count == 0) return kOk;
  if (data == nullptr) return ZORUSB20_RET_ERROR_PARAM;
  BoardState &s = Board();
  // The read-modify-writes of the board registers must not mix with another process's; a process
  // without a board open changes the image alone (its board accesses fail and are not reported).
  IoLock lock;
  s.registerIndex = data[0];
  std::uint32_t result = kOk;
  for (unsigned i = 1; i < count; ++i) {
    const std::uint8_t r = s.registerIndex;
    const std::uint32_t code = WriteImageRegister(s, r, data[i]);
    if (r == image::kGpioOut) result = code;
    s.registerIndex = static_cast<std::uint8_t>(r + 1);
  }
  return result;
}

std::uint32_t ReadImage(unsigned count, std::uint8_t *buffer) {
  if (count == 0) return kOk;
  if (buffer == nullptr) return ZORUSB20_RET_ERROR_PARAM;
  BoardState &s = Board();
  IoLock lock;
  std::uint32_t result = kOk;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint8_t r = s.registerIndex;
    const std::uint32_t code = RefreshImageRegister(s, r);
    if (result == kOk) result = code;
    buffer[i] = s.registerImage[r];
    s.registerIndex = static_cast<std::uint8_t>(r + 1);
  }
  return result;
}

}  // namespace zorusb

namespace {

constexpr std::uint32_t kPllLoad = 1;
constexpr std::uint32_t kPllRun = 0x10;
constexpr std::uint32_t kPllLockBits = 0xE;
constexpr std::chrono::milliseconds kPllRound{100};
constexpr int kPllRounds = 10;
constexpr int kPllLockedReads = 3;

bool IsBoardPllFile(const PllData &data) {
  static constexpr char kModel[] = "ZOR-09";
  for (std::size_t i = 0; i + 1 < sizeof kModel; ++i) {
    if ((data.modelName[i] & 0xFF) != static_cast<std::uint8_t>(kModel[i])) return false;
  }
  return true;
}

// The PLL needs a while to lock; it counts as settled after three locked reads. The first locked
// read also takes the round after it, so a PLL that locks at once is waited for 300 ms. The wait's
// outcome is not an error: a board without lock bits still runs.
void WaitForPllLock() {
  int locked = 0;
  for (int round = 0; round < kPllRounds; ++round) {
    CurrentClock().Sleep(kPllRound);
    std::uint32_t control = 0;
    if (ReadRegister(reg::kPllControl, &control) != kOk) return;  // the board is gone
    if ((control & kPllLockBits) != kPllLockBits) continue;
    if (++locked == kPllLockedReads) return;
    ++round;
  }
}

}  // namespace

extern "C" {

ZORUSB20_API uint32_t ZORUSB20_PllSet(const PllData *data, uint32_t size) {
  return Guarded([&]() -> std::uint32_t {
    // The record comes from a file the user chose: a short one is not read past its end.
    if (data == nullptr || size < sizeof(PllData)) return ZORUSB20_RET_ERROR_PARAM;
    if (!IsBoardPllFile(*data)) return kOk;  // a file for another model changes nothing
    {
      IoLock lock;
      RegisterScript r;
      r.Write(reg::kPllControl, kPllLoad);
      r.Write(reg::kPllWord0, data->pllWords[0]);
      r.Write(reg::kPllWord1, data->pllWords[1]);
      r.Write(reg::kPllWord2, data->pllWords[2]);
      r.Write(reg::kPllControl, kPllRun);
      if (!r.ok()) return r.code();
    }
    WaitForPllLock();
    std::uint8_t *frequency = Board().registerImage + image::kPllFrequency;
    for (int i = 0; i < 4; ++i) frequency[i] = static_cast<std::uint8_t>(data->frequencyKHz >> (8 * i));
    return kOk;
  });
}

ZORUSB20_API uint32_t ZORUSB20_GpioAcc(unsigned write, uint32_t mask, int *value) {
  return Guarded([&]() -> std::uint32_t {
    if (write > 1 || value == nullptr) return ZORUSB20_RET_ERROR_PARAM;
    std::uint32_t word = 0;
    if (write == 0) {
      const std::uint32_t code = ReadRegister(reg::kGpioIn, &word);
      if (code == kOk) *value = static_cast<int>((word >> 8) & mask);
      return code;
    }
    IoLock lock;
    std::uint32_t code = ReadRegister(reg::kGpioOut, &word);
    if (code != kOk) return code;
    word &= 0xFF;
    word = *value == 1 ? word | mask : word & ~mask;
    return WriteRegister(reg::kGpioOut, word);
  });
}

}  // extern "C"
