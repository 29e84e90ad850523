// The simulated capture board.
#include "zorsim/board.h"

#include <charconv>
#include <cstdio>

#include "blocks.h"

namespace zorsim {

namespace {

// Turns the host's USB transfers into register accesses and back. HostWrite feeds bytes to the
// parser, Execute runs each complete command on the register map and queues a read's answer, and
// HostRead takes it from the pipe or sleeps on changed_ until something happens. Data transfers
// are pulled from source_ when a reader finds the data pipe empty. mutex_ guards the changing
// state; Execute, Record and UnplugLocked expect it to be held already. generation_ moves at each
// unplug and replug, which is how handles from before are told apart.
constexpr std::uint8_t kCommandEndpoint = 0x01;
constexpr std::uint8_t kReplyEndpoint = 0x81;

// The whole text must be a number: "12a", an empty text, a sign or a value beyond 32 bits fails. A
// bare "0x" is too short for the prefix test and fails as decimal at the x.
bool ParseNumber(std::string_view text, std::uint32_t *value) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The camera as the profile describes it. Its receiver output is 16 bits wide, as the library's
// register image assumes from the start, until the library's timing programming says otherwise.
CaptureSettings CaptureSettingsOf(const BoardProfile &profile) {
  CaptureSettings s;
  s.bus = profile.BoardKind() == 2 ? CameraBus::kMipi : CameraBus::kParallel;
  s.pictureType = static_cast<PictureType>(profile.pictureType);
  s.mipiDataType = profile.dataType;
  s.busBits = 16;
  s.width = profile.width;
  s.height = profile.height;
  s.frameRate = profile.frameRate;
  s.recordBytesPerSecond = profile.recordBytesPerSecond;
  s.recordSlotBytes = profile.recordSlotBytes;
  return s;
}

}  // namespace

// Some names take an optional number: "stale-reply" leaves the count at 0, which Inject reads as
// no end, while "stale-reply:3" spoils three replies.
std::optional<Fault> ParseFault(std::string_view text) {
  std::string_view name = text;
  std::string_view arg;
  bool hasArg = false;
  if (auto colon = text.find(':'); colon != std::string_view::npos) {
    name = text.substr(0, colon);
    arg = text.substr(colon + 1);
    hasArg = true;
  }
  std::uint32_t number = 0;
  // This comes before the name is looked at, so "unplug:" with nothing after the colon is refused
  // here.
  if (hasArg && !ParseNumber(arg, &number)) return std::nullopt;
  Fault f;
  if (name == "unplug" && !hasArg) {
    f.kind = Fault::Kind::kUnplug;
  } else if (name == "unplug-after" && hasArg) {
    f.kind = Fault::Kind::kUnplugAfter;
    f.count = number;
  } else if (name == "silence" && !hasArg) {
    f.kind = Fault::Kind::kSilence;
  } else if (name == "stale-reply") {
    f.kind = Fault::Kind::kStaleReply;
    f.count = number;
  } else if (name == "i2c-nack") {
    if (hasArg && number > 0x7F) return std::nullopt;
    f.kind = Fault::Kind::kI2cNack;
    // 0xFF lies outside the 7-bit address range and stands for any device in
    // I2cMaster::Acknowledges.
    f.param = hasArg ? number : 0xFF;
  } else if (name == "short-write") {
    f.kind = Fault::Kind::kShortWrite;
    f.count = number;
  } else if (name == "slow-data") {
    if (hasArg && number == 0) return std::nullopt;
    f.kind = Fault::Kind::kSlowData;
    f.count = hasArg ? number : 4;
  } else if (name == "bad-block") {
    f.kind = Fault::Kind::kBadBlock;
    f.param = hasArg ? number : 0;
  } else if (name == "clear" && !hasArg) {
    f.kind = Fault::Kind::kClear;
  } else {
    return std::nullopt;
  }
  return f;
}

// The pipes take their packet size from profile_, as the parameter has been moved from; profile_
// must therefore be declared before them. The register blocks also refer to profile_, so it has to
// stay in place.
Board::Board(BoardProfile profile)
    : profile_(std::move(profile)),
      clock_([] { return std::chrono::steady_clock::now(); }),
      replyPipe_(profile_.maxPacketSize),
      dataPipe_(profile_.maxPacketSize) {
  BuildRegisters();
}

// Builds the whole map anew, so the built-in blocks lose their contents. Blocks given to
// Board::Attach are put back as the same objects and keep theirs. Outside the constructor the
// caller holds mutex_.
void Board::BuildRegisters() {
  registers_ = RegisterMap();
  registers_.Attach(IdentityBlock::kBase, IdentityBlock::kSize, std::make_shared<IdentityBlock>(profile_));
  registers_.Attach(ReceiverBlock::kBase, ReceiverBlock::kSize, std::make_shared<ReceiverBlock>(profile_));
  registers_.Attach(reg::kSpiData, 0x40, std::make_shared<StorageBlock>(reg::kSpiData, 16));
  registers_.Attach(reg::kSpiControl, 0x80, std::make_shared<StorageBlock>(reg::kSpiControl, 32));
  i2c_ = std::make_shared<I2cMaster>();
  for (const CameraDeviceProfile &camera : profile_.cameras) i2c_->AddDevice(camera);
  registers_.Attach(I2cMaster::kBase, I2cMaster::kSize, i2c_);
  // The camera's monitoring and recording, with their registers; after a power cycle a fresh one.
  const bool ownSource = !source_ || source_ == producer_;
  // The callbacks look up clock_ and registers_ when called, so a later SetClock takes effect.
  // They must not lock, because HostRead calls the source with mutex_ held.
  producer_ = std::make_shared<CaptureProducer>(
      CaptureSettingsOf(profile_), [this] { return clock_(); },
      [this](std::uint32_t address) { return registers_.Read(address); });
  for (const CaptureProducer::Region &r : producer_->Regions()) registers_.Attach(r.base, r.size, r.block);
  // ownSource was settled before producer_ was replaced; afterwards the old producer would look
  // like a foreign source and stay in use. A source set through SetDataSource is kept.
  if (ownSource) source_ = producer_;
  for (const Attached &a : attached_) registers_.Attach(a.base, a.size, a.block);
}

std::string Board::InstanceId() const {
  // With four-digit ids the text takes 22 characters and a terminator, so 32 bytes are enough.
  char head[32];
  std::snprintf(head, sizeof head, "USB\\VID_%04X&PID_%04X\\", profile_.vendorId, profile_.productId);
  return head + profile_.serial;
}

std::vector<plat::usb::PipeInfo> Board::Pipes() const {
  const std::uint16_t packet = profile_.maxPacketSize;
  const std::uint32_t transfer = profile_.maxTransferSize;
  std::vector<plat::usb::PipeInfo> pipes = {{kCommandEndpoint, packet, transfer}, {kReplyEndpoint, packet, transfer}};
  // Only this interface class has a separate pair of data pipes. PipeFor and QueueData make the
  // same distinction and must change along with it.
  if (profile_.interfaceClass == 2) {
    pipes.push_back({0x02, packet, transfer});
    pipes.push_back({0x82, packet, transfer});
  }
  return pipes;
}

std::array<std::uint8_t, plat::usb::kDeviceDescriptorSize> Board::DeviceDescriptor() const {
  const std::uint16_t vid = profile_.vendorId;
  const std::uint16_t pid = profile_.productId;
  // Two-byte fields go low byte first, as USB requires: a vendor id of 0x1234 becomes 0x34, 0x12.
  return {18,   1,    0x00, 0x02, 0xFF, 0x00, 0x00, 64, static_cast<std::uint8_t>(vid), static_cast<std::uint8_t>(vid >> 8),
          static_cast<std::uint8_t>(pid), static_cast<std::uint8_t>(pid >> 8), 0x00, 0x01, 1, 2, 3, 1};
}

std::uint64_t Board::Generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

bool Board::Plugged() const {
  std::lock_guard lock(mutex_);
  return plugged_;
}

InPipe *Board::PipeFor(std::uint8_t endpoint) {
  if (endpoint == kReplyEndpoint) return &replyPipe_;
  if (endpoint == 0x82 && profile_.interfaceClass == 2) return &dataPipe_;
  return nullptr;
}

plat::ErrorCode Board::HostWrite(std::uint64_t generation, int process, std::uint8_t endpoint,
                                 std::span<const std::uint8_t> bytes, std::uint32_t *taken, const Wait &wait) {
  (void)wait;  // the board always takes OUT data at once
  *taken = 0;
  std::lock_guard lock(mutex_);
  // Both tests are needed: after an unplug and a replug plugged_ is true again, but generation_
  // has moved on by two and the old handle still fails.
  if (!plugged_ || generation != generation_) return plat::kErrorDeviceNotConnected;
  if (endpoint != kCommandEndpoint && endpoint != DataOutEndpoint()) return plat::kErrorInvalidParameter;
  std::size_t accept = bytes.size();
  // Half the bytes are taken, rounded down, so 21 become 10 and the parser keeps an unfinished
  // command until the rest arrives. A count of -1 is not decremented and lasts until cleared; an
  // empty write uses up nothing.
  if (shortWriteLeft_ != 0 && accept > 0) {
    accept /= 2;
    if (shortWriteLeft_ > 0) --shortWriteLeft_;
  }
  *taken = static_cast<std::uint32_t>(accept);
  if (endpoint != kCommandEndpoint) return plat::kErrorSuccess;  // the data OUT pipe has no reader
  parser_.Feed(
      bytes.first(accept),
      [&](const BridgeCommand &command) {
        // An earlier command in the same write may have triggered the unplug; those after it are
        // parsed but no longer run.
        if (plugged_) Execute(command, process);
      },
      [&](std::span<const std::uint8_t> skipped) {
        JournalEntry entry;
        entry.kind = JournalEntry::Kind::kSkipped;
        entry.process = process;
        entry.values = {static_cast<std::uint32_t>(skipped.size())};
        Record(std::move(entry));
      });
  changed_.notify_all();
  return plat::kErrorSuccess;
}

// Runs one command word by word in address order, since a read can change the register behind it.
// Unknown addresses are still accessed and merely flagged. The caller holds mutex_.
void Board::Execute(const BridgeCommand &command, int process) {
  JournalEntry entry;
  entry.kind = command.write ? JournalEntry::Kind::kWrite : JournalEntry::Kind::kRead;
  entry.process = process;
  entry.address = command.address;
  entry.tag = command.tag;
  for (std::uint32_t i = 0; i < command.count; ++i) {
    const std::uint32_t address = command.address + 4 * i;
    if (!registers_.Has(address)) entry.unknown = true;
    if (command.write) {
      registers_.Write(address, command.values[i]);
    } else {
      entry.values.push_back(registers_.Read(address));
    }
  }
  if (command.write) entry.values = command.values;
  // Counted once per command, however many of its words are unknown, and only in strict mode.
  if (entry.unknown && strict_) {
    ++unknownAccesses_;
    std::fprintf(stderr, "zorsim: %s of unknown register 0x%08X (%u words, tag %u)\n",
                 command.write ? "write" : "read", command.address, command.count, command.tag);
  }
  // A silent board still carries out and journals the command; just the reply is missing.
  if (!command.write && !silent_) {
    if (staleLeft_ != 0) {
      // A reply left over from the exchange before: the host must skip it.
      BridgeCommand stale = command;
      // The stale tag must differ from the current one, or the host would accept the zeros as its
      // answer. If the last read used the same tag, the top bit is flipped: 7 becomes 0x80000007.
      stale.words[3] = lastReadTag_ != command.tag ? lastReadTag_ : command.tag ^ 0x80000000u;
      replyPipe_.Push(EncodeBridgeReply(stale, std::vector<std::uint32_t>(command.count, 0)));
      if (staleLeft_ > 0) --staleLeft_;
    }
    replyPipe_.Push(EncodeBridgeReply(command, entry.values));
  }
  if (!command.write) lastReadTag_ = command.tag;
  Record(std::move(entry));
  // Reads and writes both count. With 1 left, this command still takes effect and its reply is
  // queued, but HostRead tests plugged_ first and never delivers it. Zero and -1 mean not armed.
  if (unplugAfter_ > 0 && --unplugAfter_ == 0) UnplugLocked();
}

// Blocks until the pipe yields a transfer, the board goes away, the wait is cancelled or the
// deadline passes. Each wake-up starts the checks again from the top, so a spurious one does no
// harm.
plat::ErrorCode Board::HostRead(std::uint64_t generation, std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                                std::uint32_t *got, const Wait &wait) {
  *got = 0;
  std::unique_lock lock(mutex_);
  InPipe *pipe = PipeFor(endpoint);
  if (pipe == nullptr) return plat::kErrorInvalidParameter;
  const bool dataPipe = endpoint == DataInEndpoint();
  for (;;) {
    if (!plugged_ || generation != generation_) {
      *got = 0;
      return plat::kErrorDeviceNotConnected;
    }
    if (wait.cancelled != nullptr && wait.cancelled->load()) {
      *got = 0;
      return plat::kErrorOperationAborted;
    }
    auto retryAt = std::chrono::steady_clock::time_point::max();
    // While silent, queued data stays in the pipe and becomes readable once the fault is cleared.
    if (!silent_) {
      if (pipe->Take(buffer, got)) return plat::kErrorSuccess;
      // The source is asked only when nothing is queued, so data from QueueData goes out first.
      if (dataPipe && source_ && pipe->Empty()) {
        DataSource::Pull pull = source_->Next(clock_());
        if (pull.transfer) {
          pipe->Push(std::move(*pull.transfer));
          continue;
        }
        // With nothing due yet, the source names the time to ask again, which may lie before the
        // caller's deadline.
        retryAt = pull.retryAt;
      }
    }
    const auto until = std::min(wait.deadline, retryAt);
    // Running out at retryAt merely loops back to the source; only the caller's deadline ends the
    // read. As it is tested after a wait, queued data is returned even if the deadline had passed
    // on entry. Bytes already gathered count as success.
    if (changed_.wait_until(lock, until) == std::cv_status::timeout && std::chrono::steady_clock::now() >= wait.deadline)
      return *got != 0 ? plat::kErrorSuccess : plat::kErrorSemTimeout;
  }
}

// Lets a sleeping HostRead see its cancelled flag, which must be set before this call. Taking the
// mutex keeps the notification from falling between the reader's test of the flag and its wait.
void Board::Wake() {
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

// A real register read with its side effects, for example using up one busy answer of the I2C
// master, but without a journal entry.
std::uint32_t Board::Peek(std::uint32_t address) {
  std::lock_guard lock(mutex_);
  return registers_.Read(address);
}

void Board::Poke(std::uint32_t address, std::uint32_t value) {
  std::lock_guard lock(mutex_);
  registers_.Write(address, value);
}

void Board::Attach(std::uint32_t base, std::uint32_t size, std::shared_ptr<RegisterBlock> block) {
  std::lock_guard lock(mutex_);
  // Remembered so that BuildRegisters can attach the block again after a power cycle.
  attached_.push_back({base, size, block});
  registers_.Attach(base, size, std::move(block));
}

// A null source stops generated data only until the next Replug, when BuildRegisters puts the
// producer back.
void Board::SetDataSource(std::shared_ptr<DataSource> source) {
  std::lock_guard lock(mutex_);
  source_ = std::move(source);
  changed_.notify_all();
}

void Board::QueueData(Transfer transfer) {
  std::lock_guard lock(mutex_);
  (profile_.interfaceClass == 2 ? dataPipe_ : replyPipe_).Push(std::move(transfer));
  changed_.notify_all();
}

void Board::SetGpioInputs(std::uint8_t inputs) {
  std::lock_guard lock(mutex_);
  // If another block answers at this address the cast yields null and the inputs are dropped. A
  // Replug returns them to the profile's value.
  if (auto *receiver = dynamic_cast<ReceiverBlock *>(registers_.Find(reg::kGpioIn))) receiver->SetGpioInputs(inputs);
}

void Board::SetClock(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}


// Drops the oldest entries beyond the capacity. The caller holds mutex_.
void Board::Record(JournalEntry entry) {
  journal_.push_back(std::move(entry));
  while (journal_.size() > journalCapacity_) journal_.pop_front();
}

std::vector<JournalEntry> Board::Journal() const {
  std::lock_guard lock(mutex_);
  return {journal_.begin(), journal_.end()};
}

void Board::ClearJournal() {
  std::lock_guard lock(mutex_);
  journal_.clear();
  unknownAccesses_ = 0;
}

void Board::SetJournalCapacity(std::size_t entries) {
  std::lock_guard lock(mutex_);
  journalCapacity_ = std::max<std::size_t>(entries, 1);
  while (journal_.size() > journalCapacity_) journal_.pop_front();
}

void Board::SetStrict(bool strict) {
  std::lock_guard lock(mutex_);
  strict_ = strict;
}

std::size_t Board::UnknownAccesses() const {
  std::lock_guard lock(mutex_);
  return unknownAccesses_;
}

void Board::Inject(const Fault &fault) {
  std::unique_lock lock(mutex_);
  switch (fault.kind) {
    case Fault::Kind::kUnplug: UnplugLocked(); break;
    // Here 0 disarms the countdown, whereas for stale replies and short writes 0 becomes -1 and
    // means without end.
    case Fault::Kind::kUnplugAfter: unplugAfter_ = fault.count == 0 ? -1 : static_cast<int>(fault.count); break;
    case Fault::Kind::kSilence: silent_ = true; break;
    case Fault::Kind::kStaleReply: staleLeft_ = fault.count == 0 ? -1 : static_cast<int>(fault.count); break;
    // Zero transactions means refusing until cleared.
    case Fault::Kind::kI2cNack: i2c_->SetNoAcknowledge(static_cast<std::uint8_t>(fault.param), 0); break;
    case Fault::Kind::kShortWrite: shortWriteLeft_ = fault.count == 0 ? -1 : static_cast<int>(fault.count); break;
    case Fault::Kind::kSlowData: producer_->SetSlowData(fault.count); break;
    case Fault::Kind::kBadBlock: producer_->InjectBadBlock(fault.param); break;
    case Fault::Kind::kClear:
      silent_ = false;
      unplugAfter_ = -1;
      staleLeft_ = 0;
      shortWriteLeft_ = 0;
      i2c_->SetNoAcknowledge(0xFF, -1);
      producer_->ClearFaults();
      if (!plugged_) {
        // Replug locks mutex_ itself, so it must be free by then. It also wakes the waiting
        // readers, hence the early return.
        lock.unlock();
        Replug();
        return;
      }
      break;
  }
  changed_.notify_all();
}

// The caller holds mutex_. Waking the readers makes a blocked HostRead fail at once instead of at
// its deadline.
void Board::UnplugLocked() {
  plugged_ = false;
  ++generation_;
  changed_.notify_all();
}

void Board::Unplug() {
  std::lock_guard lock(mutex_);
  UnplugLocked();
}

// Silence, stale-reply and short-write faults as well as the journal survive this; faults held by
// the I2C master or the producer go with the old objects.
void Board::Replug() {
  std::lock_guard lock(mutex_);
  if (plugged_) return;
  // A power cycle: the board comes back with its reset state; the source keeps its own.
  BuildRegisters();
  // Half a command from before the unplug would otherwise be joined to the first bytes of the next
  // host.
  parser_.Reset();
  replyPipe_.Clear();
  dataPipe_.Clear();
  unplugAfter_ = -1;
  lastReadTag_ = 0;
  plugged_ = true;
  ++generation_;
  changed_.notify_all();
}

}  // namespace zorsim
