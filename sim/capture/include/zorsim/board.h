// The simulated capture board: USB face, register-bridge protocol, register map, I2C and faults.
//
// How it fits together
// --------------------
// A Board is one capture board. Hosts reach it through the USB port (platform/usb_port.h), either
// in the same process (zorsim::InProcessBackend, inprocess.h) or through zorsim's per-user socket
// (zorsim::SocketServer, server.h); both end in HostWrite / HostRead below, so a board behaves the
// same either way, with several handles and processes on one board as the driver allows.
//
//   OUT 0x01 (command pipe) -> CommandParser (bridge.h) -> Execute -> RegisterMap (registers.h)
//   IN  0x81 (reply pipe)   <- replies of 20 + 4n bytes, tag echoed, in command order
//   IN  0x81 or 0x82 (data) <- DataSource (in_pipe.h): asked whenever a host read finds it empty
//   OUT 0x02 (second class) -> taken and dropped
//
// Under the first interface class the data share endpoint 0x81 with the replies, as on the real
// board: a reply queued behind a frame is found only after the frame was read.
//
// Adding registers
// ----------------
// The address space is a RegisterMap of blocks (registers.h). A block answers Has / Read / Write
// for its range, is called under the board's lock, one register at a time, in command order, and
// may keep whatever state it needs. To add behaviour:
//   1. Write a RegisterBlock (or extend a StorageBlock for registers that only read back).
//   2. Attach it in Board::BuildRegisters (board.cpp), or from outside with Board::Attach, which
//      replaces the block attached before over the same range.
//   3. List every register it owns in Has(), so that strict mode keeps flagging the others.
// Blocks present today: identity and configuration (0x08000000), video receiver with PLL lock,
// GPIO and the measured camera picture (0x10000000), SPI (0x40004000, 0x40008000), the I2C master
// (0x48000000, i2c.h), and the camera's monitoring and recording (simframes/capture_producer.h):
// record DMA 0x58000000, stream control 0x60000000, slots 0x70000204 / 0x70000214, frame memory
// 0xA0000000, monitor window and timing 0xB0000000, which also feed the data pipe.
//
// Frame and recording producers
// -----------------------------
// The board's own is a CaptureProducer (sim/frames), made from the profile in BuildRegisters. To
// put another in its place, write one object that is both the RegisterBlock(s) for the window / stream / slot / DMA
// registers (to see MonStart, RecStart, ...) and a DataSource that hands out the blocks (512-byte
// big-endian block header plus samples) as Transfers. Attach the blocks and call SetDataSource;
// call Wake() from a timer thread when a transfer becomes ready, or return a retryAt so that a
// waiting read asks again in time. Inside those calls the board's lock is held: read other
// registers with ReadUnderLock (not Peek), take the time from Now() or the `now` given to Next.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/usb_port.h"
#include "simframes/capture_producer.h"
#include "zorsim/bridge.h"
#include "zorsim/i2c.h"
#include "zorsim/in_pipe.h"
#include "zorsim/profile.h"
#include "zorsim/registers.h"

namespace zorsim {

// One command as the board executed it.
struct JournalEntry {
  enum class Kind { kRead, kWrite, kSkipped };
  Kind kind = Kind::kRead;
  int process = 0;  // host process id
  std::uint32_t address = 0;
  std::vector<std::uint32_t> values;  // written, or read and answered; skipped: the byte count
  std::uint32_t tag = 0;
  bool unknown = false;  // touched a register the board does not have
};

// Faults on request. Text forms (command line, control messages, ParseFault):
//   "unplug"            the board disappears now; open handles fail with 1167 for good
//   "unplug-after:N"    ... after executing N more commands
//   "silence"           commands are taken but nothing is answered on any IN endpoint
//   "stale-reply[:N]"   the next N read replies (every one when N is 0) are preceded by a reply
//                       carrying the previous read's tag
//   "i2c-nack[:A]"      I2C address A (every address when absent) does not acknowledge
//   "short-write[:N]"   the next N bulk writes (every one when 0) take only half their bytes
//   "slow-data[:F]"     frames and recording slots come F times slower (4 when absent)
//   "bad-block[:N]"     the next recording download sends a block with an invalid header word
//                       ahead of slot N (0 when absent)
//   "clear"             every fault off, the board plugged in again
struct Fault {
  enum class Kind { kUnplug, kUnplugAfter, kSilence, kStaleReply, kI2cNack, kShortWrite, kSlowData, kBadBlock, kClear };
  Kind kind = Kind::kClear;
  unsigned count = 0;
  std::uint32_t param = 0xFF;
};
std::optional<Fault> ParseFault(std::string_view text);

class Board {
public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // How long and on what a host request may wait.
  struct Wait {
    std::chrono::steady_clock::time_point deadline;
    const std::atomic<bool> *cancelled = nullptr;
  };

  explicit Board(BoardProfile profile);
  Board(const Board &) = delete;
  Board &operator=(const Board &) = delete;

  const BoardProfile &Profile() const { return profile_; }
  std::string InstanceId() const;  // "USB\VID_xxxx&PID_xxxx\<serial>"
  std::vector<plat::usb::PipeInfo> Pipes() const;
  std::array<std::uint8_t, plat::usb::kDeviceDescriptorSize> DeviceDescriptor() const;
  std::uint8_t DataInEndpoint() const { return profile_.interfaceClass == 2 ? 0x82 : 0x81; }
  std::uint8_t DataOutEndpoint() const { return profile_.interfaceClass == 2 ? 0x02 : 0x01; }

  // ---- Host side (the USB port's simulator back ends) ----
  // Handles remember the generation they were opened in; an unplug starts a new one.
  std::uint64_t Generation() const;
  bool Plugged() const;
  plat::ErrorCode HostWrite(std::uint64_t generation, int process, std::uint8_t endpoint,
                            std::span<const std::uint8_t> bytes, std::uint32_t *taken, const Wait &wait);
  plat::ErrorCode HostRead(std::uint64_t generation, std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                           std::uint32_t *got, const Wait &wait);
  // Wakes every waiting host read to look again (a cancel, new data of a source).
  void Wake();

  // ---- Tests and producers ----
  // Register access as the host would see it (side effects included), outside the journal.
  std::uint32_t Peek(std::uint32_t address);
  void Poke(std::uint32_t address, std::uint32_t value);
  void Attach(std::uint32_t base, std::uint32_t size, std::shared_ptr<RegisterBlock> block);
  void SetDataSource(std::shared_ptr<DataSource> source);
  // Queues a transfer on the data IN endpoint.
  void QueueData(Transfer transfer);
  // The GPIO inputs the board reads (0x10000034 bits 8-15).
  void SetGpioInputs(std::uint8_t inputs);
  // Runs `f(I2cMaster &)` under the board's lock (devices, no-acknowledge, bus state).
  template <typename F>
  auto WithI2c(F f) {
    std::lock_guard lock(mutex_);
    return f(*i2c_);
  }
  // The board's time (frames are stamped with it). Set the clock before hosts use the board;
  // Now() takes no lock, so blocks and sources may call it.
  void SetClock(Clock clock);
  std::chrono::steady_clock::time_point Now() const { return clock_(); }
  // A register as the host would read it, for code that already runs under the board's lock (a
  // block's Read or Write, a source's Next); anywhere else use Peek.
  std::uint32_t ReadUnderLock(std::uint32_t address) { return registers_.Read(address); }

  // ---- Journal ----
  std::vector<JournalEntry> Journal() const;
  void ClearJournal();
  void SetJournalCapacity(std::size_t entries);
  // Strict mode: every access to a register the board does not have is counted and logged.
  void SetStrict(bool strict);
  std::size_t UnknownAccesses() const;

  // ---- Faults ----
  void Inject(const Fault &fault);
  void Unplug();
  // Plugs the board in again after a power cycle: registers and queues start afresh.
  void Replug();

private:
  void BuildRegisters();
  void Execute(const BridgeCommand &command, int process);
  void Record(JournalEntry entry);
  InPipe *PipeFor(std::uint8_t endpoint);
  void UnplugLocked();

  const BoardProfile profile_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Clock clock_;
  RegisterMap registers_;
  struct Attached {
    std::uint32_t base, size;
    std::shared_ptr<RegisterBlock> block;
  };
  std::vector<Attached> attached_;  // blocks from outside, attached again after a power cycle
  std::shared_ptr<I2cMaster> i2c_;
  CommandParser parser_;
  InPipe replyPipe_;
  InPipe dataPipe_;  // the same as replyPipe_ under the first class (see PipeFor)
  std::shared_ptr<CaptureProducer> producer_;  // the camera's frames and recordings
  std::shared_ptr<DataSource> source_;
  std::deque<JournalEntry> journal_;
  std::size_t journalCapacity_ = 1u << 16;
  bool strict_ = false;
  std::size_t unknownAccesses_ = 0;
  bool plugged_ = true;
  std::uint64_t generation_ = 1;
  std::uint32_t lastReadTag_ = 0;
  // Faults.
  bool silent_ = false;
  int unplugAfter_ = -1;
  int staleLeft_ = 0;  // -1 always
  int shortWriteLeft_ = 0;
};

}  // namespace zorsim
