// The camera-side I2C master: command-list transactions, the stop, the transport's fast I2C and SPI
// commands and the bus timing. Device 8 is the register image (register_image.cpp).
#include <array>
#include <chrono>
#include <vector>

#include "ZORUSB20.h"
#include "clock.h"
#include "device.h"
#include "guard.h"
#include "register_image.h"
#include "registers.h"
#include "shared_state.h"
#include "transport.h"

using namespace zorusb;

namespace {

// Control register: writes, and the bits a read shows.
constexpr std::uint32_t kReset = 1;
constexpr std::uint32_t kExecute = 2;
constexpr std::uint32_t kDone = 0x8;
constexpr std::uint32_t kErrorBits = 0x700;
constexpr std::uint32_t kNoAcknowledge = 0x100;
constexpr unsigned kStatusPolls = 100;

// Command-list entries.
constexpr std::uint32_t kStart = 0x200;
constexpr std::uint32_t kStop = 0x300;
constexpr std::uint32_t kReceive = 0x1FE;
constexpr std::uint32_t kReceiveLast = 0x1FF;
constexpr std::size_t kListEntries = 256;
constexpr std::uint32_t AddressEntry(int device, bool read) {
  return std::uint32_t(device) * 4 + (read ? 3 : 1);
}
constexpr std::uint32_t ByteEntry(std::uint8_t byte) { return std::uint32_t{byte} * 2 + 1; }
// Received bytes: the low byte of every second word from the third entry on.
constexpr std::uint32_t kReceivedStride = 8;
constexpr std::uint32_t kFirstReceived = reg::kI2cReceived + 2 * kReceivedStride;

constexpr std::chrono::milliseconds kPrepareWait{200};
constexpr std::chrono::milliseconds kWriteSettle{1};

bool IsBusAddress(int device) { return device >= 0 && device < 128; }
bool HasDeviceObject() { return Process().device != nullptr; }

// The first transaction of the shared state switches the receiver's clock to the I2C master.
void PrepareOnce() {
  BoardState &s = Board();
  if (s.i2cReady != 0) return;
  WriteRegister(reg::kReceiver0C, 0);
  WriteRegister(reg::kPllControl, 0x10);
  CurrentClock().Sleep(kPrepareWait);
  s.i2cReady = 1;
}

// Loads a command list and its entry counts and runs it; 1 or the first failure (a list that did
// not arrive whole is not executed).
std::uint32_t RunList(const std::vector<std::uint32_t> &list, std::uint32_t count48, std::uint32_t count68) {
  std::uint32_t code =
      WriteRegisterBlock(reg::kI2cCommandList, list.data(), static_cast<unsigned>(list.size()));
  if (code == kOk) code = WriteRegister(reg::kI2cCount48, count48);
  if (code == kOk) code = WriteRegister(reg::kI2cCount68, count68);
  if (code == kOk) code = WriteRegister(reg::kI2cControl, kExecute);
  return code;
}

std::uint32_t ResetMaster() { return WriteRegister(reg::kI2cControl, kReset); }

std::uint32_t ListWrite(int device, unsigned n, bool stop, const std::uint8_t *data) {
  PrepareOnce();
  // The master is one resource of the board: the whole transaction goes through without another
  // process's transaction in between.
  IoLock lock;
  if (!lock.ok()) return lock.code();
  std::uint32_t code = ResetMaster();
  if (code != kOk) return code;
  std::vector<std::uint32_t> list;
  list.reserve(n + 3);
  list.push_back(kStart);
  list.push_back(AddressEntry(device, false));
  for (unsigned i = 0; i < n; ++i) list.push_back(ByteEntry(data[i]));
  if (stop) list.push_back(kStop);
  const auto entries = static_cast<std::uint32_t>(list.size());
  code = RunList(list, entries, entries);
  // Acknowledges are not checked on writes: the bytes have gone out when the next command runs.
  CurrentClock().Sleep(kWriteSettle);
  ResetMaster();
  return code;
}

// Reads the received bytes of entries 2 .. n + 1 in blocks rather than one exchange per byte.
std::uint32_t CollectReceived(unsigned n, std::uint8_t *buffer) {
  constexpr unsigned kWordsPerRead = 256;
  std::vector<std::uint32_t> words(kWordsPerRead);
  for (unsigned first = 0; first < n;) {
    const unsigned bytes = std::min(n - first, kWordsPerRead / 2);
    const unsigned count = 2 * bytes - 1;
    const std::uint32_t code =
        GetReg(protocol::ReadCommand(kFirstReceived + first * kReceivedStride, NextReadTag(), count), count,
               words.data());
    if (code != kOk) return code;
    for (unsigned i = 0; i < bytes; ++i) buffer[first + i] = static_cast<std::uint8_t>(words[2 * i]);
    first += bytes;
  }
  return kOk;
}

std::uint32_t ListRead(int device, unsigned n, std::uint8_t *buffer) {
  PrepareOnce();
  IoLock lock;
  if (!lock.ok()) return lock.code();
  std::uint32_t code = ResetMaster();
  if (code != kOk) return code;
  std::vector<std::uint32_t> list;
  list.reserve(n + 3);
  list.push_back(kStart);
  list.push_back(AddressEntry(device, true));
  for (unsigned i = 0; i < n; ++i) list.push_back(i + 1 < n ? kReceive : kReceiveLast);
  list.push_back(kStop);
  code = RunList(list, n + 3, 2 * n + 5);
  if (code != kOk) {
    ResetMaster();
    return code;
  }

  // The master runs the list at once; its control register shows done or the error bits.
  std::uint32_t status = 0;
  for (unsigned poll = 0;; ++poll) {
    if (poll == kStatusPolls) {
      // Neither done nor failed: the bytes never came.
      ResetMaster();
      return ZORUSB20_RET_ERROR_I2C_READ;
    }
    code = ReadRegister(reg::kI2cControl, &status);
    if (code != kOk) {
      ResetMaster();
      return code;
    }
    if ((status & (kDone | kErrorBits)) != 0) break;
  }
  std::uint32_t executed = 0;
  code = ReadRegister(reg::kI2cExecuted, &executed);
  if ((status & kErrorBits) != 0) {
    if ((status & kNoAcknowledge) != 0) {
      code = ZORUSB20_RET_ERROR_I2C_NACK;
    } else {
      code = executed != n + 3 ? ZORUSB20_RET_ERROR_I2C_COUNT : ZORUSB20_RET_ERROR_I2C_READ;
    }
    ResetMaster();
    return code;
  }
  if (code == kOk) code = CollectReceived(n, buffer);
  ResetMaster();
  return code;
}

// ---- Fast commands: one 18-word block at 0x48000040, tag 0 ----

constexpr unsigned kFastWords = 18;
constexpr unsigned kFastLengthWord = 16;
constexpr unsigned kFastCommandWord = 17;
constexpr std::uint32_t kFastWriteStop = 0x85;
constexpr std::uint32_t kFastWriteHold = 0x88;
constexpr std::uint32_t kFastReadAddress = 0x86;
constexpr std::uint32_t kFastReadMore = 0x92;
constexpr std::uint32_t kFastReadLast = 0x87;
constexpr std::uint32_t kFastAcknowledged = 0x2;
constexpr std::uint32_t kFastErrorState = 0x4;
constexpr std::uint32_t kFastErrorCommand = 0x8;
// A fast read answers the master's first 34 words: the received bytes in words 0-15, the status
// (0x48000080) in word 32.
constexpr unsigned kFastReplyWords = 34;
constexpr unsigned kFastReplyStatus = 32;

using FastBlock = std::array<std::uint32_t, kFastWords>;

std::uint32_t SendFast(const FastBlock &block) {
  return PutReg(protocol::WriteCommand(reg::kI2cFastBlock, 0, kFastWords), block);
}

std::uint32_t ReadFastStatus(std::uint32_t *status) {
  return GetReg(protocol::ReadCommand(reg::kI2cFastStatus, 0, 1), 1, status);
}

std::uint32_t FastCode(std::uint32_t status, bool acknowledgeNeeded) {
  if ((status & kFastErrorState) != 0) return ZORUSB20_RET_ERROR_I2C_FAST_BIT2;
  if ((status & kFastErrorCommand) != 0) return ZORUSB20_RET_ERROR_I2C_FAST_BIT3;
  if (acknowledgeNeeded && (status & kFastAcknowledged) == 0) return ZORUSB20_RET_ERROR_I2C_FAST_NACK;
  return kOk;
}

// ---- SPI ----

constexpr unsigned kSpiDataWords = 16;
constexpr unsigned kSpiControlWords = 32;
constexpr unsigned kSpiMaxBytes = 16;
constexpr std::uint32_t kSpiStart = 0x1;
constexpr std::uint32_t kSpiLongAddress = 0x80;  // the first address byte is not zero
constexpr unsigned kSpiHeaderBytes = 4;

}  // namespace

extern "C" {

ZORUSB20_API uint32_t ZORUSB20_I2COneBlockWrite(int dev, unsigned n, int stop, const unsigned char *data) {
  return Guarded([&]() -> std::uint32_t {
    if (dev == kImageDevice) return WriteImage(n, data);
    if (!HasDeviceObject()) return ZORUSB20_RET_ERROR_NOT_OPEN;
    // START, the address entry, one entry per byte and the STOP (when asked) must fit the list.
    const bool withStop = stop >= 0;
    if (!IsBusAddress(dev) || (n > 0 && data == nullptr) || std::size_t{n} + 2 + withStop > kListEntries)
      return ZORUSB20_RET_ERROR_PARAM;
    return ListWrite(dev, n, withStop, data);
  });
}

ZORUSB20_API uint32_t ZORUSB20_I2COneBlockRead(int dev, unsigned n, int, unsigned char *buffer) {
  return Guarded([&]() -> std::uint32_t {
    if (dev == kImageDevice) return ReadImage(n, buffer);
    if (!HasDeviceObject()) return ZORUSB20_RET_ERROR_NOT_OPEN;
    if (!IsBusAddress(dev) || n == 0 || buffer == nullptr || std::size_t{n} + 3 > kListEntries)
      return ZORUSB20_RET_ERROR_PARAM;
    return ListRead(dev, n, buffer);
  });
}

ZORUSB20_API uint32_t ZORUSB20_I2CStop(void) {
  return Guarded([]() -> std::uint32_t {
    if (!HasDeviceObject()) return ZORUSB20_RET_ERROR_NOT_OPEN;
    IoLock lock;
    if (!lock.ok()) return lock.code();
    const std::uint32_t code = ResetMaster();
    if (code != kOk) return code;
    // A list of the STOP alone; the counts say so, whatever the last transaction left in them.
    return RunList({kStop}, 1, 1);
  });
}

ZORUSB20_API uint32_t ZORUSB30_I2CBlockWriteFast(unsigned address, unsigned length, int stop,
                                                 const unsigned char *data) {
  return Guarded([&]() -> std::uint32_t {
    if (!HasDeviceObject()) return ZORUSB20_RET_ERROR_NOT_OPEN;
    if (address >= 128 || length > 15 || (length > 0 && data == nullptr)) return ZORUSB20_RET_ERROR_PARAM;
    FastBlock block{};
    block[0] = address * 2;
    for (unsigned i = 0; i < length; ++i) block[1 + i] = data[i];
    block[kFastLengthWord] = length * 16;
    block[kFastCommandWord] = stop < 0 ? kFastWriteHold : kFastWriteStop;
    IoLock lock;
    if (!lock.ok()) return lock.code();
    std::uint32_t code = SendFast(block);
    std::uint32_t status = 0;
    if (code == kOk) code = ReadFastStatus(&status);
    if (code != kOk) return code;
    // Holding the bus for a repeated START, the address phase is not over yet.
    return FastCode(status, stop >= 0);
  });
}

ZORUSB20_API uint32_t ZORUSB30_I2CBlockReadFast(unsigned address, unsigned count, int,
                                                unsigned char *buffer) {
  return Guarded([&]() -> std::uint32_t {
    if (!HasDeviceObject()) return ZORUSB20_RET_ERROR_NOT_OPEN;
    if (address >= 128 || count < 1 || count > 16 || buffer == nullptr) return ZORUSB20_RET_ERROR_PARAM;
    IoLock lock;
    if (!lock.ok()) return lock.code();
    FastBlock block{};
    block[0] = address * 2 + 1;
    block[kFastCommandWord] = kFastReadAddress;
    std::uint32_t status = 0;
    std::uint32_t code = SendFast(block);
    // The address phase's status is not evaluated: the reads that follow report a failed one.
    if (code == kOk) code = ReadFastStatus(&status);
    if (code != kOk) return code;

    std::array<std::uint32_t, kFastReplyWords> reply{};
    auto readReply = [&] {
      return GetReg(protocol::ReadCommand(reg::kI2cControl, 0, kFastReplyWords), kFastReplyWords,
                    reply.data());
    };
    if (count >= 2) {
      block[kFastLengthWord] = (count - 2) * 16;
      block[kFastCommandWord] = kFastReadMore;
      code = SendFast(block);
      if (code == kOk) code = readReply();
      if (code != kOk) return code;
      for (unsigned i = 0; i + 1 < count; ++i) buffer[i] = static_cast<std::uint8_t>(reply[i]);
    }
    block[kFastLengthWord] = 0;
    block[kFastCommandWord] = kFastReadLast;
    code = SendFast(block);
    if (code == kOk) code = readReply();
    if (code != kOk) return code;
    buffer[count - 1] = static_cast<std::uint8_t>(reply[0]);
    return FastCode(reply[kFastReplyStatus], true);
  });
}

ZORUSB20_API uint32_t ZORUSB30_SPIBlockWriteFast(int a, int b, unsigned count, const char *data) {
  return Guarded([&]() -> std::uint32_t {
    if (!HasDeviceObject()) return ZORUSB20_RET_ERROR_NOT_OPEN;
    if (count > kSpiMaxBytes || (count > 0 && data == nullptr)) return ZORUSB20_RET_ERROR_PARAM;
    // The bytes go out high byte first, two per word: a's two bytes, b's high byte, then the data.
    std::array<std::uint32_t, kSpiDataWords> words{};
    const std::uint32_t addressHigh = (static_cast<std::uint32_t>(a) >> 8) & 0xFF;
    words[0] = addressHigh << 8 | (static_cast<std::uint32_t>(a) & 0xFF);
    words[1] = static_cast<std::uint32_t>(b) & 0xFF00;
    for (unsigned i = 0; i < count; ++i) {
      const auto byte = static_cast<std::uint8_t>(data[i]);
      words[2 + i / 2] |= (i % 2 == 0) ? std::uint32_t{byte} << 8 : byte;
    }
    std::array<std::uint32_t, kSpiControlWords> control{};
    control[0] = count + kSpiHeaderBytes;
    control[1] = kSpiStart | (addressHigh != 0 ? kSpiLongAddress : 0);
    IoLock lock;
    if (!lock.ok()) return lock.code();
    std::uint32_t code = WriteRegisterBlock(reg::kSpiData, words.data(), kSpiDataWords);
    if (code == kOk) code = WriteRegisterBlock(reg::kSpiControl, control.data(), kSpiControlWords);
    if (code != kOk) return code;
    CurrentClock().Sleep(std::chrono::milliseconds(1));  // the transfer runs on the board
    return kOk;
  });
}

ZORUSB20_API uint32_t ZORUSB30_SPIBlockReadFast(void) { return kOk; }

ZORUSB20_API uint32_t ZORUSB30_SetParam(const Usb30Param *param) {
  return Guarded([&]() -> std::uint32_t {
    constexpr std::uint32_t kAllowedFlags = 0x6;
    constexpr std::uint32_t kSpeedGiven = 0x4;
    constexpr std::uint32_t kDivider[3] = {8, 4, 2};
    constexpr std::uint32_t kPeriod[3] = {19, 37, 74};
    // Refused before the I/O mutex is taken.
    if (param == nullptr || (param->flags & ~kAllowedFlags) != 0) return ZORUSB20_RET_ERROR_PARAM;
    const bool speedGiven = (param->flags & kSpeedGiven) != 0;
    if (speedGiven && param->speed > 2) return ZORUSB20_RET_ERROR_PARAM;
    if (!HasDeviceObject()) return ZORUSB20_RET_ERROR_NOT_OPEN;
    // Without a speed the bus keeps the standard divider; an unknown speed has the standard period.
    const std::uint32_t speed = param->speed <= 2 ? param->speed : 0;
    const std::uint32_t timing[2] = {speedGiven ? kDivider[speed] : kDivider[0], kPeriod[speed]};
    IoLock lock;
    if (!lock.ok()) return lock.code();
    return PutReg(protocol::WriteCommand(reg::kI2cTiming, 0, 2), timing);
  });
}

}  // extern "C"
