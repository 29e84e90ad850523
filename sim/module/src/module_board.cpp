// The state file of the simulated module boards and the board-side operations on it.
#include "modsim/module_board.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/shared_section.h"

namespace modsim {
namespace {

// Keeps the simulated boards in one file that processes map shared, so a change made by one is
// seen by the others. Create lays the file out from BoardSpec values; Attach checks and maps it,
// and the board operations work on that mapping until Detach. They find the board first, then hold
// the mutex in the file while they touch flash, registers, I2C devices, fault rules or the
// journal. Board identity is written by Create alone and is read without the mutex.
// AttachFromEnvironment creates the file anew when it does not match the board list.
constexpr char kMagic[8] = {'Z', 'O', 'R', '0', '5', 'S', 'I', 'M'};
// Attach refuses a file with another number, so raise it whenever the layout of SetState or of a
// struct inside it changes.
constexpr std::uint32_t kLayoutVersion = 2;
constexpr int kMaxBoards = kFamilyCount * kBoardsPerFamily;
// FindSlot wraps its index with a mask of kRegisterSlots - 1, which works for powers of two only.
constexpr std::size_t kRegisterSlots = 1024;  // per FPGA space; a power of two
constexpr std::size_t kJournalSize = 1024;
constexpr std::size_t kDevicesPerBoard = 3;
constexpr std::size_t kPage = 4096;

// One entry of a hash table. The used flag is separate from the address so that register 0 can be
// stored and a zeroed table is an empty one.
struct RegisterSlot {
  std::uint32_t address;
  std::uint32_t value;
  std::uint32_t used;
};

struct RegisterSpace {
  RegisterSlot slots[kRegisterSlots];
};

// The pointer stays in the file between transfers: I2cWrite sets it and I2cRead goes on from it.
// The array covers a full two-byte address; transfers to a device with one address byte stay
// within the first 256 registers.
struct I2cDevice {
  std::uint8_t slave;  // 0: no device
  std::uint8_t addressBytes;
  std::uint16_t pointer;
  std::uint8_t registers[0x10000];
};

// A negative family or index matches any board. Fire lets skip matching calls pass and then fails
// times calls; times 0 sets no limit.
struct FaultSlot {
  std::uint32_t armed;
  std::int32_t family;
  std::int32_t index;
  std::uint32_t skip;
  std::uint32_t times;
};

struct FlipSlot {
  std::uint32_t armed;
  std::int32_t family;
  std::int32_t index;
  std::uint32_t address;
  std::uint8_t mask;
};

// Rounds up to a multiple of to: 5000 becomes 8192 for a 4096-byte page, and 8192 stays as it is.
std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

namespace detail {

// The index counts boards within their family, not within the whole set. Flash contents lie behind
// SetState in the file, and flashOffset is measured from the file's start, so it holds wherever a
// process maps the file.
struct BoardState {
  std::int32_t family;
  std::int32_t index;
  char model[kModelNameSize];
  std::int32_t id;
  std::uint8_t version4[kVersionInfoSize];
  std::uint8_t version10[kVersionInfoSize];
  std::uint32_t flashSize;
  std::uint16_t usbVendor;
  std::uint16_t usbProduct;
  std::uint16_t bcdUsb;
  std::uint64_t flashOffset;  // in the file
  RegisterSpace fpga[2];
  I2cDevice devices[kDevicesPerBoard];
};

// Everything in the file is plain data: a file of zero bytes past the header is a valid state.
struct SetState {
  char magic[8];
  std::uint32_t layout;
  std::uint32_t boardCount;
  std::uint64_t fileSize;
  char description[2048];
  alignas(64) unsigned char mutex[plat::SharedMutex::kRecordSize];
  FaultSlot faults[kFaultCount];
  FlipSlot flip;
  std::uint32_t journalNext;
  JournalEntry journal[kJournalSize];
  BoardState boards[kMaxBoards];
};

}  // namespace detail

using detail::BoardState;
using detail::SetState;

namespace {

// Holds the state's process-shared mutex for one operation.
class Locked {
public:
  explicit Locked(void *record) : mutex_(record) { mutex_.Lock(); }
  ~Locked() { mutex_.Unlock(); }
  Locked(const Locked &) = delete;
  Locked &operator=(const Locked &) = delete;

private:
  plat::SharedMutex mutex_;
};

// Open addressing with linear probing. Address 4 starts at slot 708 (4 * 433 mod 1024, 433 being
// the low ten bits of the multiplier) and moves on while slots hold other addresses. Slots are not
// freed one by one, so the first unused slot proves that the address is absent. Returns null if it
// is absent and insert is false, or if the table is full. The caller holds the mutex.
RegisterSlot *FindSlot(RegisterSpace &space, std::uint32_t address, bool insert) {
  std::size_t i = (address * 2654435761u) & (kRegisterSlots - 1);
  for (std::size_t probes = 0; probes < kRegisterSlots; ++probes, i = (i + 1) & (kRegisterSlots - 1)) {
    RegisterSlot &slot = space.slots[i];
    if (slot.used && slot.address == address) return &slot;
    if (!slot.used) {
      if (!insert) return nullptr;
      slot.used = 1;
      slot.address = address;
      slot.value = 0;
      return &slot;
    }
  }
  return nullptr;
}

// A register that was not written reads as 0, and reading it takes up no slot.
std::uint32_t GetRegister(RegisterSpace &space, std::uint32_t address) {
  const RegisterSlot *slot = FindSlot(space, address, false);
  return slot ? slot->value : 0;
}

// Fails only when 1024 other addresses already fill the space.
bool PutRegister(RegisterSpace &space, std::uint32_t address, std::uint32_t value) {
  RegisterSlot *slot = FindSlot(space, address, true);
  if (!slot) return false;
  slot->value = value;
  return true;
}

void PutDevice(I2cDevice &device, std::uint8_t slave, std::uint8_t addressBytes) {
  device.slave = slave;
  device.addressBytes = addressBytes;
}

// An HDMI receiver that sees a 1920 x 1080 progressive HDMI input, 8-bit colour, YUV 709.
void PresetReceiver(I2cDevice &hdmiMap, I2cDevice &colourMap) {
  // The size is stored high byte first: 0x07 and 0x80 make 0x0780, which is 1920, and 0x04 and
  // 0x38 make 0x0438, which is 1080.
  hdmiMap.registers[0x05] = 0x80;
  hdmiMap.registers[0x07] = 0x07;
  hdmiMap.registers[0x08] = 0x80;
  hdmiMap.registers[0x09] = 0x04;
  hdmiMap.registers[0x0A] = 0x38;
  hdmiMap.registers[0x0B] = 0x00;
  hdmiMap.registers[0x53] = 0x03;
  colourMap.registers[0x69] = 0x00;
  colourMap.registers[0xF4] = 0x30;
}

bool Matches(std::int32_t family, std::int32_t index, BoardRef board) {
  return (family < 0 || family == board.family) && (index < 0 || index == board.index);
}

}  // namespace

const char *FaultName(Fault fault) {
  switch (fault) {
    case Fault::Open:
      return "open";
    case Fault::Close:
      return "close";
    case Fault::Version:
      return "version";
    case Fault::SpiRead:
      return "spiread";
    case Fault::ImageRead:
      return "imageread";
    case Fault::FlashWrite:
      return "flashwrite";
    case Fault::FpgaRead:
      return "fpgaread";
    case Fault::FpgaWrite:
      return "fpgawrite";
    case Fault::I2c:
      return "i2c";
  }
  return "?";
}

// Searches the FaultName strings, so both directions share one set of names. The loop and the
// faults array need the enumerators to count up from 0 without gaps.
std::optional<Fault> FaultFromName(std::string_view name) {
  for (int i = 0; i < kFaultCount; ++i)
    if (name == FaultName(static_cast<Fault>(i))) return static_cast<Fault>(i);
  return std::nullopt;
}

const char *CallName(Call call) {
  // Indexed by the value of Call, so the order must follow the enumeration; values past the end
  // give "?".
  static constexpr const char *kNames[] = {"?",
                                           "OpenEx",
                                           "Open",
                                           "Close",
                                           "GetBoardInfo",
                                           "DRUVersionInfo",
                                           "SPIFpgaRead",
                                           "SPIFpgaWrite",
                                           "I2COneBlockWrite",
                                           "I2COneBlockRead",
                                           "I2CBlockRead",
                                           "I2CBlockWrite",
                                           "SPIRead",
                                           "SPIWrite",
                                           "DRUSPIBootMemRead",
                                           "DRUSPIBootMemUpdate",
                                           "Update",
                                           "RestartDRU"};
  const auto i = static_cast<std::size_t>(call);
  return i < std::size(kNames) ? kNames[i] : "?";
}

ModuleBoardSet::~ModuleBoardSet() { Detach(); }

// Checks the specs before it touches the disk. The file holds SetState rounded up to a page,
// followed by the flash of each board in list order.
bool ModuleBoardSet::Create(const std::string &path, const std::vector<BoardSpec> &boards,
                            std::string_view description, std::string *error) {
  auto fail = [&](const std::string &why) {
    if (error) *error = why;
    return false;
  };
  if (boards.size() > static_cast<std::size_t>(kMaxBoards)) return fail("more than 16 boards");
  int perFamily[kFamilyCount] = {};
  for (const BoardSpec &spec : boards) {
    if (spec.family < 0 || spec.family >= kFamilyCount) return fail("family out of range");
    if (++perFamily[spec.family] > kBoardsPerFamily) return fail("more than 8 boards in one family");
    if (spec.flashSize == 0 || spec.flashSize % 0x10000 != 0) return fail("flash size not in sectors");
  }

  std::size_t total = RoundUp(sizeof(SetState), kPage);
  for (const BoardSpec &spec : boards) total += spec.flashSize;

  // Built under a temporary name and renamed into place, so that no process attaches to a half-made file.
  std::string temp = path + ".XXXXXX";
  // mkstemp writes the final name into temp. It lies in the same folder as path, so the rename
  // stays within one file system and replaces the target in one step.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail("cannot create " + temp + ": " + std::strerror(errno));
  bool ok = ::fchmod(fd, 0600) == 0 && ::ftruncate(fd, static_cast<off_t>(total)) == 0;
  // SetState alone is mapped; the flash area is left as the zero bytes that ftruncate provides.
  // The mapping stays valid after the descriptor is closed.
  void *base = ok ? ::mmap(nullptr, sizeof(SetState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  ::close(fd);
  if (base == MAP_FAILED) {
    ::unlink(temp.c_str());
    return fail("cannot size or map " + temp + ": " + std::strerror(errno));
  }

  // The file is zero: flash is kept inverted so that untouched (sparse) pages read as erased 0xFF.
  auto *state = static_cast<SetState *>(base);
  std::memcpy(state->magic, kMagic, sizeof kMagic);
  state->layout = kLayoutVersion;
  state->boardCount = static_cast<std::uint32_t>(boards.size());
  state->fileSize = total;
  // Copies at most 2047 bytes, so the zeroed field keeps a terminating zero.
  std::memcpy(state->description, description.data(),
              std::min(description.size(), sizeof state->description - 1));
  plat::SharedMutex::Initialise(state->mutex);

  std::uint64_t flashOffset = RoundUp(sizeof(SetState), kPage);
  int nextIndex[kFamilyCount] = {};
  for (std::size_t i = 0; i < boards.size(); ++i) {
    const BoardSpec &spec = boards[i];
    BoardState &b = state->boards[i];
    b.family = spec.family;
    // Boards listed with families 0, 1, 0 get the indexes 0, 0, 1.
    b.index = nextIndex[spec.family]++;
    std::strncpy(b.model, spec.model.c_str(), sizeof b.model - 1);
    b.id = spec.id;
    std::copy(spec.version4.begin(), spec.version4.end(), b.version4);
    std::copy(spec.version10.begin(), spec.version10.end(), b.version10);
    b.flashSize = spec.flashSize;
    b.usbVendor = spec.usbVendor;
    b.usbProduct = spec.usbProduct;
    b.bcdUsb = spec.bcdUsb;
    b.flashOffset = flashOffset;
    flashOffset += spec.flashSize;
    // Each code character gets a register of its own in space 0. The cast keeps a negative char
    // from spreading ones into the upper bytes.
    for (std::size_t r = 0; r < kBoardCodeRegisters.size(); ++r)
      PutRegister(b.fpga[0], kBoardCodeRegisters[r], static_cast<std::uint8_t>(spec.code[r]));
    PutRegister(b.fpga[0], kVariantRegister, spec.variant);
    PutDevice(b.devices[0], spec.cameraSlave, spec.cameraAddressBytes);
    // Without HDMI the last two device slots keep slave 0, which FindDevice treats as empty.
    if (spec.hdmi) {
      PutDevice(b.devices[1], kHdmiMapSlave, 1);
      PutDevice(b.devices[2], kColourMapSlave, 1);
      PresetReceiver(b.devices[1], b.devices[2]);
    }
  }
  ::munmap(base, sizeof(SetState));
  // Replaces an existing state file. Processes attached to the old one keep their mapping of it
  // and do not see the new boards until they attach again.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    // Taken before unlink, which may change errno.
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return fail("cannot move the state file to " + path + ": " + why);
  }
  return true;
}

// Drops the current mapping first, so a failed call leaves the set detached.
bool ModuleBoardSet::Attach(const std::string &path, std::string *error) {
  Detach();
  auto fail = [&](const std::string &why) {
    if (error) *error = why;
    return false;
  };
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return fail("cannot open " + path + ": " + std::strerror(errno));
  struct stat st {};
  // A shorter file must be turned away before mapping, because touching pages past its end would
  // raise SIGBUS.
  if (::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < sizeof(SetState)) {
    ::close(fd);
    return fail(path + " is no module-board state file");
  }
  void *base =
      ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (base == MAP_FAILED) return fail("cannot map " + path + ": " + std::strerror(errno));
  const auto *state = static_cast<const SetState *>(base);
  // The stored size must equal the real one, which catches a file cut short or extended. The board
  // count is bounded before the loop below uses it as an index limit.
  if (std::memcmp(state->magic, kMagic, sizeof kMagic) != 0 || state->layout != kLayoutVersion ||
      state->fileSize != static_cast<std::uint64_t>(st.st_size) || state->boardCount > kMaxBoards) {
    ::munmap(base, static_cast<std::size_t>(st.st_size));
    return fail(path + " is no module-board state file of this version");
  }
  for (std::uint32_t i = 0; i < state->boardCount; ++i) {
    const BoardState &b = state->boards[i];
    if (b.flashOffset + b.flashSize > state->fileSize) {
      ::munmap(base, static_cast<std::size_t>(st.st_size));
      return fail(path + " is damaged");
    }
  }
  base_ = base;
  size_ = static_cast<std::size_t>(st.st_size);
  return true;
}

// May be called repeatedly. Pointers from FindBoard or FlashOf are invalid afterwards.
void ModuleBoardSet::Detach() {
  if (base_) ::munmap(base_, size_);
  base_ = nullptr;
  size_ = 0;
}

std::string ModuleBoardSet::Description() const {
  if (!base_) return {};
  const auto *state = static_cast<const SetState *>(base_);
  return std::string(state->description, strnlen(state->description, sizeof state->description));
}

// The result points into the mapping. It can be found without the mutex because the board count,
// family and index do not change after Create. Negative numbers are no wildcards here; null means
// that the set is detached or has no such board.
BoardState *ModuleBoardSet::FindBoard(BoardRef ref) const {
  if (!base_) return nullptr;
  auto *state = static_cast<SetState *>(base_);
  for (std::uint32_t i = 0; i < state->boardCount; ++i) {
    BoardState &b = state->boards[i];
    if (b.family == ref.family && b.index == ref.index) return &b;
  }
  return nullptr;
}

// These bytes are inverted; ReadFlash and WriteFlash do the conversion.
std::uint8_t *ModuleBoardSet::FlashOf(const BoardState &board) const {
  return static_cast<std::uint8_t *>(base_) + board.flashOffset;
}

int ModuleBoardSet::BoardCount(int family) const {
  if (!base_) return 0;
  const auto *state = static_cast<const SetState *>(base_);
  return static_cast<int>(std::count_if(state->boards, state->boards + state->boardCount,
                                        [&](const BoardState &b) { return b.family == family; }));
}

std::optional<BoardIdentity> ModuleBoardSet::Identity(BoardRef ref) const {
  const BoardState *b = FindBoard(ref);
  if (!b) return std::nullopt;
  return BoardIdentity{std::string(b->model, strnlen(b->model, sizeof b->model)),
                       b->id,
                       b->flashSize,
                       b->usbVendor,
                       b->usbProduct,
                       b->bcdUsb};
}

// The codes 4 and 10 select one of the two stored records; other codes fail and leave out
// unchanged.
bool ModuleBoardSet::ReadVersion(BoardRef ref, int code, std::uint8_t out[kVersionInfoSize]) const {
  const BoardState *b = FindBoard(ref);
  if (!b || (code != 4 && code != 10)) return false;
  std::memcpy(out, code == 4 ? b->version4 : b->version10, kVersionInfoSize);
  return true;
}

bool ModuleBoardSet::ReadFlash(BoardRef ref, std::uint32_t address, std::uint32_t count,
                               std::uint8_t *out) const {
  const BoardState *b = FindBoard(ref);
  // Comparing count with the remaining space avoids a sum that could wrap: address 0xFFFFFFF0 plus
  // 0x20 would come out as 0x10. A read of zero bytes at the very end is allowed.
  if (!b || address > b->flashSize || count > b->flashSize - address) return false;
  auto *state = static_cast<SetState *>(base_);
  Locked lock(state->mutex);
  const std::uint8_t *flash = FlashOf(*b) + address;
  for (std::uint32_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(~flash[i]);
  // The flip changes the caller's copy and not the stored flash. Reading 16 bytes from 0x100 with
  // a flip at 0x105 alters out[5]; a read that does not cover the address is unaffected.
  const FlipSlot &flip = state->flip;
  if (flip.armed && Matches(flip.family, flip.index, ref) && flip.address >= address &&
      flip.address - address < count)
    out[flip.address - address] ^= flip.mask;
  return true;
}

// Overwrites bytes directly, so bits can change either way without an erase. Writing 0xFF stores
// 0, the same as untouched flash.
bool ModuleBoardSet::WriteFlash(BoardRef ref, std::uint32_t address, std::uint32_t count,
                                const std::uint8_t *data) {
  const BoardState *b = FindBoard(ref);
  if (!b || address > b->flashSize || count > b->flashSize - address) return false;
  Locked lock(static_cast<SetState *>(base_)->mutex);
  std::uint8_t *flash = FlashOf(*b) + address;
  for (std::uint32_t i = 0; i < count; ++i) flash[i] = static_cast<std::uint8_t>(~data[i]);
  return true;
}

// Registers are 32-bit words, sent most significant byte first. Byte 5 comes from the register at
// address + 4, shifted right by 16. The address is used as the table key as given, without
// alignment.
bool ModuleBoardSet::ReadFpga(BoardRef ref, int space, std::uint32_t address, std::uint32_t count,
                              std::uint8_t *out) const {
  BoardState *b = FindBoard(ref);
  if (!b || space < 0 || space > 1) return false;
  Locked lock(static_cast<SetState *>(base_)->mutex);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t value = GetRegister(b->fpga[space], address + i / 4 * 4);
    out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * (i % 4)));
  }
  return true;
}

bool ModuleBoardSet::WriteFpga(BoardRef ref, int space, std::uint32_t address, std::uint32_t count,
                               const std::uint8_t *data) {
  BoardState *b = FindBoard(ref);
  if (!b || space < 0 || space > 1) return false;
  Locked lock(static_cast<SetState *>(base_)->mutex);
  for (std::uint32_t word = 0; word * 4 < count; ++word) {
    const std::uint32_t reg = address + word * 4;
    // The old value is needed for a partial word: writing AA BB over 0x11223344 gives 0xAABB3344.
    std::uint32_t value = GetRegister(b->fpga[space], reg);
    // A short last word replaces only the bytes it carries, from the most significant one.
    for (std::uint32_t i = word * 4; i < count && i < word * 4 + 4; ++i) {
      const int shift = 24 - 8 * static_cast<int>(i % 4);
      value = (value & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(data[i]) << shift);
    }
    // When the table is full, the words written before this one stay written.
    if (!PutRegister(b->fpga[space], reg, value)) return false;
  }
  return true;
}

namespace {

// Expects the caller to hold the mutex. Slave 0 finds nothing, since it marks unused slots.
I2cDevice *FindDevice(BoardState &board, std::uint8_t slave) {
  for (I2cDevice &d : board.devices)
    if (d.slave != 0 && d.slave == slave) return &d;
  return nullptr;
}

}  // namespace

// The leading address bytes set the pointer, high byte first, and the rest is stored from there.
// On a two-byte device 01 02 AA BB puts AA at 0x0102 and BB at 0x0103 and leaves the pointer at
// 0x0104. A write of just the address prepares a following I2cRead.
bool ModuleBoardSet::I2cWrite(BoardRef ref, std::uint8_t slave, const std::uint8_t *bytes,
                              std::uint32_t count) {
  BoardState *b = FindBoard(ref);
  if (!b) return false;
  Locked lock(static_cast<SetState *>(base_)->mutex);
  I2cDevice *d = FindDevice(*b, slave);
  if (!d) return false;
  std::uint32_t i = 0;
  if (count >= d->addressBytes) {
    d->pointer = d->addressBytes == 2 ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]) : bytes[0];
    i = d->addressBytes;
  }
  for (; i < count; ++i) {
    d->registers[d->pointer] = bytes[i];
    // One-byte devices wrap from 0xFF to 0, two-byte devices from 0xFFFF to 0.
    d->pointer = static_cast<std::uint16_t>(d->addressBytes == 2 ? d->pointer + 1 : (d->pointer + 1) & 0xFF);
  }
  return true;
}

// Reads from where the last transfer left the pointer and moves it on, so two reads in a row
// return successive registers.
bool ModuleBoardSet::I2cRead(BoardRef ref, std::uint8_t slave, std::uint8_t *out, std::uint32_t count) {
  BoardState *b = FindBoard(ref);
  if (!b) return false;
  Locked lock(static_cast<SetState *>(base_)->mutex);
  I2cDevice *d = FindDevice(*b, slave);
  if (!d) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    out[i] = d->registers[d->pointer];
    d->pointer = static_cast<std::uint16_t>(d->addressBytes == 2 ? d->pointer + 1 : (d->pointer + 1) & 0xFF);
  }
  return true;
}

// Replaces an earlier rule for the same fault, along with what was left of its counts.
void ModuleBoardSet::SetFault(Fault fault, const FaultRule &rule) {
  if (!base_) return;
  auto *state = static_cast<SetState *>(base_);
  Locked lock(state->mutex);
  state->faults[static_cast<int>(fault)] = {1, rule.family, rule.index, rule.skip, rule.times};
}

void ModuleBoardSet::ClearFault(Fault fault) {
  if (!base_) return;
  auto *state = static_cast<SetState *>(base_);
  Locked lock(state->mutex);
  state->faults[static_cast<int>(fault)] = {};
}

// Removes the flipped byte too, which ClearFault leaves in place.
void ModuleBoardSet::ClearFaults() {
  if (!base_) return;
  auto *state = static_cast<SetState *>(base_);
  Locked lock(state->mutex);
  std::fill(std::begin(state->faults), std::end(state->faults), FaultSlot{});
  state->flip = {};
}

// Tells whether this call must fail, and counts it. With skip 2 and times 1 the first two matching
// calls return false, the third returns true and disarms the rule, and later ones return false.
// Calls for boards that do not match leave the counts alone. The counts live in the file, so calls
// from all attached processes share them.
bool ModuleBoardSet::Fire(Fault fault, BoardRef board) {
  if (!base_) return false;
  auto *state = static_cast<SetState *>(base_);
  Locked lock(state->mutex);
  FaultSlot &slot = state->faults[static_cast<int>(fault)];
  if (!slot.armed || !Matches(slot.family, slot.index, board)) return false;
  if (slot.skip > 0) {
    --slot.skip;
    return false;
  }
  if (slot.times > 0 && --slot.times == 0) slot.armed = 0;
  return true;
}

// There is one flip slot for the whole set, so a second call replaces the first.
void ModuleBoardSet::SetFlippedByte(BoardRef board, std::uint32_t address, std::uint8_t mask) {
  if (!base_) return;
  auto *state = static_cast<SetState *>(base_);
  Locked lock(state->mutex);
  state->flip = {1, board.family, board.index, address, mask};
}

// The journal is a ring: entry 1025 overwrites entry 1. The sequence number is set after the copy
// because the copy overwrites it; numbering starts at 1, which leaves 0 for empty slots.
void ModuleBoardSet::Record(const JournalEntry &entry) {
  if (!base_) return;
  auto *state = static_cast<SetState *>(base_);
  Locked lock(state->mutex);
  JournalEntry &slot = state->journal[state->journalNext % kJournalSize];
  slot = entry;
  slot.seq = ++state->journalNext;
}

// Returns the entries oldest first, 1024 at most. After 1500 records the loop starts at 476 and
// yields the sequence numbers 477 to 1500.
std::vector<JournalEntry> ModuleBoardSet::Journal() const {
  std::vector<JournalEntry> out;
  if (!base_) return out;
  auto *state = static_cast<SetState *>(base_);
  Locked lock(state->mutex);
  const std::uint32_t n = state->journalNext;
  const std::uint32_t first = n > kJournalSize ? n - static_cast<std::uint32_t>(kJournalSize) : 0;
  for (std::uint32_t i = first; i < n; ++i) {
    const JournalEntry &e = state->journal[i % kJournalSize];
    if (e.seq != 0) out.push_back(e);
  }
  return out;
}

// Numbering restarts too, so the next entry gets sequence number 1.
void ModuleBoardSet::ClearJournal() {
  if (!base_) return;
  auto *state = static_cast<SetState *>(base_);
  Locked lock(state->mutex);
  std::fill(std::begin(state->journal), std::end(state->journal), JournalEntry{});
  state->journalNext = 0;
}

// Gives 0 for a missing board or a bad space as well as for an unwritten register, because the
// bytes start as zero and the result of ReadFpga is not looked at.
std::uint32_t ModuleBoardSet::FpgaRegister(BoardRef ref, int space, std::uint32_t address) const {
  std::uint8_t bytes[4] = {};
  ReadFpga(ref, space, address, 4, bytes);
  return static_cast<std::uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

// Splits the value high byte first, the order WriteFpga expects. The mutex is taken there and not
// here.
void ModuleBoardSet::SetFpgaRegister(BoardRef ref, int space, std::uint32_t address, std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24),
                                 static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  WriteFpga(ref, space, address, 4, bytes);
}

// Looks at the register directly and leaves the pointer alone, so a transfer in progress is not
// disturbed.
std::uint8_t ModuleBoardSet::I2cRegister(BoardRef ref, std::uint8_t slave, std::uint16_t reg) const {
  BoardState *b = FindBoard(ref);
  if (!b) return 0;
  Locked lock(static_cast<SetState *>(base_)->mutex);
  const I2cDevice *d = FindDevice(*b, slave);
  return d ? d->registers[reg] : 0;
}

void ModuleBoardSet::SetI2cRegister(BoardRef ref, std::uint8_t slave, std::uint16_t reg, std::uint8_t value) {
  BoardState *b = FindBoard(ref);
  if (!b) return;
  Locked lock(static_cast<SetState *>(base_)->mutex);
  if (I2cDevice *d = FindDevice(*b, slave)) d->registers[reg] = value;
}

// An empty variable counts as unset. Without a usable folder the result is an empty path, which
// Attach cannot open.
std::string StatePath() {
  if (const char *path = std::getenv("ZOR05_SIM_STATE"); path && *path) return path;
  const std::string dir = plat::UserRuntimeDir();
  return dir.empty() ? std::string() : dir + "/zor05sim.state";  // no private folder: no state
}

// Without a list this just attaches to an existing file. With one, the file is kept, including its
// flash, faults and journal, if its description equals the list text exactly; otherwise it is
// created anew and that state is lost. Even an added space counts as a different list.
bool AttachFromEnvironment(ModuleBoardSet &set, std::string *error) {
  const std::string path = StatePath();
  const char *list = std::getenv("ZOR05_SIM_BOARDS");
  if (list && *list) {
    ModuleBoardSet existing;
    if (!existing.Attach(path, nullptr) || existing.Description() != list) {
      existing.Detach();
      const auto boards = ParseBoardList(list, error);
      if (!boards) return false;
      if (!ModuleBoardSet::Create(path, *boards, list, error)) return false;
    }
  }
  return set.Attach(path, error);
}

}  // namespace modsim
