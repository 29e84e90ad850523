// The board state that every process using the library shares, and its attachment.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/errors.h"

namespace zorusb {

// Identifies a process beyond its pid, so that a flag left by a process that died is not taken for
// the flag of a new process that happens to get the same pid.
struct ProcessIdentity {
  std::uint32_t pid = 0;
  std::uint64_t startTicks = 0;  // start time in clock ticks since boot; 0 when unknown

  static ProcessIdentity Current();
  // True while the process still runs (not a later process with the same pid).
  bool IsAlive() const;
  friend bool operator==(const ProcessIdentity &, const ProcessIdentity &) = default;
};

inline constexpr int kKindMonitor = 1;
inline constexpr int kKindControl = 2;
inline constexpr std::size_t kMaxRecordBlocks = 256;
inline constexpr std::size_t kRegisterImageSize = 256;

inline constexpr std::size_t kBoardEntries = 16;  // as many as the boards a process can find

// The part of the shared state that belongs to one board: its set-up, capture mode, run and
// register image. ZORMon and ZORctl on one board share the entry; a process on another board never
// reads or writes it. Fields are read and written without a lock unless the comment says otherwise;
// the callers' call orders keep one process in charge of monitoring and recording at a time.
struct BoardState {
  // Which board the entry is for (BoardKey of its instance id), 0 while the entry is free; claimed
  // under the named mutex.
  std::uint64_t board;

  std::uint8_t registerIndex;  // next register of the emulated device-8 register map
  std::uint8_t pad0[3];
  std::uint32_t mode;        // capture mode word: bits 0-1 bus/sample format, bit 2 wide samples
  std::uint32_t runState;    // ZORUSB20_RUN_*
  std::uint32_t clockClass;  // 0, 1 or 2 from the board configuration register
  std::uint32_t mipiDataType;
  std::uint32_t recordedBytes;
  std::uint32_t recordSize;
  std::uint32_t pixelCount;  // camera width times height (scaled by mode) from the last status
  std::uint32_t blocksRead;
  std::uint32_t slotCount;
  std::uint32_t requestedBytes;
  std::uint32_t configRegister;
  std::uint32_t frameLength;
  std::uint32_t requestedFrames;
  std::uint32_t monitorSlots;
  std::uint32_t framesPolled;
  std::uint32_t pollTimeMs;
  std::uint32_t i2cReady;
  std::uint32_t firmwareVersion;
  std::uint32_t fpgaVersion;
  std::uint32_t recordOptions;
  std::uint32_t firstFrameOffset;
  std::uint32_t setUpDone;  // set, under the named mutex, once a successful open set the board up
  std::uint32_t monitorStopped;
  std::uint32_t framesFound;
  std::uint32_t blockSize;
  std::uint32_t frameRate;
  std::uint32_t configBits[4];  // configuration register bits 5, 4, 2-3 and 0-1, kept at set-up
  // Byte length of each recorded block read; room for every slot a recording can be split into.
  std::uint32_t blockLength[kMaxRecordBlocks];
  std::uint8_t registerImage[kRegisterImageSize];  // the emulated register map of device 8
};

// Shared state of every process using the library, zero when the first process attaches and gone
// when the last one leaves: the ownership of the kinds, what the enumeration counted, and one entry
// per board.
struct SharedBoardState {
  // Ownership, changed only under the named mutex. Index = kind - 1.
  std::uint32_t openFlag[2];
  ProcessIdentity openOwner[2];

  std::uint32_t deviceCount;  // boards counted by the last enumeration
  std::uint32_t dataBufferSize;
  std::uint32_t opened;
  std::uint32_t enumerated;
  std::uint32_t writeSequence;  // tags of the register-bridge commands; use NextWriteTag/NextReadTag
  std::uint32_t readSequence;
  BoardState boards[kBoardEntries];
};

// The register-image entries that the board layer itself reads or sets.
namespace image {
inline constexpr std::size_t kControl = 0;  // bit 6: 16-bit (wide) data bus
inline constexpr std::size_t kGpioOut = 1;
inline constexpr std::size_t kGpioIn = 2;
inline constexpr std::size_t kBoardKindNumber = 9;
inline constexpr std::size_t kPllFrequency = 10;  // 4 bytes, little-endian kHz
inline constexpr std::size_t kSync = 32;
inline constexpr std::size_t kFpgaLow = 33;
inline constexpr std::size_t kFpgaHigh = 34;
inline constexpr std::size_t kBoardKind = 35;  // 0, 1, or kMipiBoard
inline constexpr std::size_t kEdge = 46;
inline constexpr std::size_t kVSyncInvert = 56;
inline constexpr std::size_t kSavEav = 58;
inline constexpr std::uint8_t kMipiBoard = 2;
inline constexpr std::uint8_t kWideBus = 0x40;
}  // namespace image

// The shared state of this process: attached at the first call, detached when the library is
// unloaded. When the section cannot be had, a record of this process alone stands in and
// SharedAttachError() says why (opening a board then fails with that error).
SharedBoardState &Shared();
plat::ErrorCode SharedAttachError();

// Section and mutex names carry the scope from ZORUSB20_SHARED_SCOPE when it is set, so that test
// runs and a suite in use never meet ("ZORUBS30_RES" becomes "ZORUBS30_RES@<scope>").
std::string ScopedName(const std::string &name);
inline constexpr const char *kSectionName = "ZORUSB20.MyShare";
inline constexpr const char *kMutexName = "ZORUBS30_RES";

// Sequence tags for the register-bridge commands: each call gives a new one. The counters live in
// the shared state and only need to differ from one command to the next.
std::uint32_t NextWriteTag();
std::uint32_t NextReadTag();

// The key of a board in the shared state: a hash of its instance id (the same text in every
// process, whichever way it reaches the board), never 0.
std::uint64_t BoardKey(const std::string &instanceId);

// Gives the shared entry of `board` (claimed with the defaults of a board not set up when it has
// none; `present` are the keys of the boards present, whose entries are kept). Called under the
// named mutex.
std::size_t ClaimBoardEntry(std::uint64_t board, const std::uint64_t *present, std::size_t presentCount);
// The board defaults that initialisation and a newly claimed entry give a board not yet set up.
void ResetBoardDefaults(BoardState &b);

inline bool IsMipiBoard(const BoardState &s) {
  return s.registerImage[image::kBoardKind] == image::kMipiBoard;
}
inline bool IsWideBus(const BoardState &s) {
  return (s.registerImage[image::kControl] & image::kWideBus) != 0;
}

namespace testhooks {
// Detaches the shared state; the next use attaches it again under the scope in force then.
void DetachShared();
}  // namespace testhooks

}  // namespace zorusb
