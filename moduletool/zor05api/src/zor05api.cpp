// The ZOR05API stand-in: the module-board library's calls carried out on the simulated boards.
#include "ZOR05API.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "modsim/module_board.h"

namespace {

using modsim::BoardRef;
using modsim::Call;
using modsim::Fault;

// What one process holds: the attached boards, the open board and the board opened last.
struct Library {
  // Guards the fields below. OnBoard and the calls that touch the library directly lock it once at
  // the top. It is not recursive, so a body passed to OnBoard must not call back into OnBoard or a
  // locking ZOR05API function.
  std::mutex mutex;
  // Init calls not yet matched by an End. Only the step from 0 to 1 attaches the boards, and only
  // the step back to 0 detaches them.
  int users = 0;
  modsim::ModuleBoardSet boards;
  // True from a successful Open until the next Close. It refuses a second Open and is checked by
  // Close, while OnBoard looks at `current` instead.
  bool open = false;
  // Set by a successful Open and emptied by the last End, not by Close, so board calls made after
  // a Close still go to the board opened last.
  std::optional<BoardRef> current;
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe, so a call from another file's static initialiser also finds a complete object.
Library &Lib() {
  static Library library;
  return library;
}

// Packs the first four bytes, high byte first, for the journal's data field. Missing bytes count
// as 0: {0x12, 0x34} with count 2 gives 0x12340000. Callers evaluate this before the body has
// checked its arguments, so a null pointer must be accepted here; it gives 0.
std::uint32_t FirstWord(const std::uint8_t *data, std::uint32_t count) {
  std::uint32_t word = 0;
  for (std::uint32_t i = 0; i < 4; ++i) word = word << 8 | (i < count && data ? data[i] : 0);
  return word;
}

// Runs one call on the current board under the library's lock and writes it to the journal.
// `body` returns the call's result; `failure` is what the call returns when no board is there.
template <typename Body>
int OnBoard(Call call, int command, std::uint32_t address, std::uint32_t count, std::uint32_t data,
            int failure, Body &&body) {
  Library &lib = Lib();
  std::lock_guard lock(lib.mutex);
  // With no board opened yet, or after the last End, the body does not run and nothing is
  // journaled. `failure` is 0 for the calls that return 1 on success and
  // ZOR05API_RET_ERROR_NOT_OPEN for the others.
  if (!lib.current || !lib.boards.Attached()) return failure;
  const BoardRef board = *lib.current;
  // The body checks its own arguments, so a call it refuses still reaches the journal with its
  // error result. The lock is held until Record is done, which keeps the journal in the order the
  // calls ran.
  const int result = body(lib.boards, board);
  lib.boards.Record({0, call, static_cast<std::int8_t>(board.family), static_cast<std::int8_t>(board.index),
                     command, address, count, result, data});
  return result;
}

// Space A is reached with commands 7 (read) and 8 (write), space B with 9 and 0x0A.
int FpgaSpace(int command, bool write) {
  // Command 7 gives space 0 for a read but -1 for a write, and 0x0A gives space 1 for a write
  // only. Callers answer -1 with a parameter error.
  if (command == (write ? 8 : 7)) return 0;
  if (command == (write ? 0x0A : 9)) return 1;
  return -1;
}

// Slave addresses are the plain 7-bit ones, without the read/write bit: 0x50 passes, 0xA0 is
// refused. The check also makes the later casts to one byte lossless.
bool ValidSlave(int slave) { return slave >= 0 && slave <= 0x7F; }

// A non-zero `wordAddress` sends two bytes, high byte first: 0x1234 becomes {0x12, 0x34}.
// Otherwise only the low byte is kept, here {0x34}.
std::vector<std::uint8_t> SubAddressBytes(std::uint32_t subAddress, int wordAddress) {
  if (wordAddress) return {static_cast<std::uint8_t>(subAddress >> 8), static_cast<std::uint8_t>(subAddress)};
  return {static_cast<std::uint8_t>(subAddress)};
}

// Serves both public open calls; `call` only tells the journal which one was used. Refusals for
// parameters, a double open or an absent board return before Record, so the journal holds just the
// attempts that got as far as the fault check.
int Open(Call call, int kind, int index, int family) {
  Library &lib = Lib();
  std::lock_guard lock(lib.mutex);
  if (kind < 1 || kind > 2 || family < 0 || family >= modsim::kFamilyCount || index < 0 ||
      index >= modsim::kBoardsPerFamily)
    return ZOR05API_RET_ERROR_PARAM;
  // Tested before the board is looked up, so while one board is open, a valid request for an
  // absent one also gets the double-open error.
  if (lib.open) return ZOR05API_RET_ERROR_DOUBLE_OPEN;
  const BoardRef board{family, index};
  if (!lib.boards.Attached() || !lib.boards.Identity(board)) return ZOR05API_RET_ERROR_OPEN;
  int result = ZOR05API_RET_NORMAL;
  // When the fault fires, `open` and `current` keep their values, so a board opened earlier stays
  // the target of OnBoard.
  if (lib.boards.Fire(Fault::Open, board)) {
    result = ZOR05API_RET_ERROR_OPEN;
  } else {
    lib.open = true;
    lib.current = board;
  }
  lib.boards.Record(
      {0, call, static_cast<std::int8_t>(family), static_cast<std::int8_t>(index), kind, 0, 0, result, 0});
  return result;
}

// The large boards take images only while their FPGA has the flash enabled (register 0x48000FFC
// not 0); the small ones take them at any time.
constexpr std::uint32_t kFlashControlRegister = 0x48000FFC;

// Carries out both image calls. They have no command byte, so -1 is journaled in its place, and
// the result is 1 for success and 0 for every refusal.
int WriteImage(Call call, uint32_t offset, uint32_t count, const uint8_t *data) {
  return OnBoard(call, -1, offset, count, FirstWord(data, count), 0,
                 [&](modsim::ModuleBoardSet &set, BoardRef board) {
                   if ((!data && count > 0) || set.Fire(Fault::FlashWrite, board)) return 0;
                   const auto identity = set.Identity(board);
                   // Space 0 is the one that ZOR05API_SPIFpgaWrite reaches with command 8, so a
                   // register value written there is what this test sees.
                   if (identity && identity->flashSize == modsim::kLargeFlashSize &&
                       set.FpgaRegister(board, 0, kFlashControlRegister) == 0)
                     return 0;
                   return set.WriteFlash(board, offset, count, data) ? 1 : 0;
                 });
}

}  // namespace

extern "C" {

// Returns normal even when no board was found; the caller learns of that from Open, which then
// returns ZOR05API_RET_ERROR_OPEN.
int ZOR05API_Init(void) {
  Library &lib = Lib();
  std::lock_guard lock(lib.mutex);
  // Without a state file the library simply finds no board, as on a PC with none attached.
  if (lib.users++ == 0) modsim::AttachFromEnvironment(lib.boards, nullptr);
  return ZOR05API_RET_NORMAL;
}

int ZOR05API_End(void) {
  Library &lib = Lib();
  std::lock_guard lock(lib.mutex);
  // With a count of 0 the first test ends the expression, so a surplus End cannot drive the count
  // negative. After two Inits the first End only lowers the count to 1, and the second goes on to
  // the teardown.
  if (lib.users == 0 || --lib.users > 0) return ZOR05API_RET_NORMAL;
  lib.open = false;
  // Must go together with the boards: otherwise a later Init would start with a board already
  // selected.
  lib.current.reset();
  lib.boards.Detach();
  return ZOR05API_RET_NORMAL;
}

int ZOR05API_OpenEx(int kind, int index, int family) { return Open(Call::OpenEx, kind, index, family); }

// The same as OpenEx with family 0, apart from the call code in the journal.
int ZOR05API_Open(int kind, int index) { return Open(Call::Open, kind, index, 0); }

int ZOR05API_Close(int kind) {
  Library &lib = Lib();
  std::lock_guard lock(lib.mutex);
  if (kind < 1 || kind > 2) return ZOR05API_RET_ERROR_PARAM;
  if (!lib.open || !lib.current) return ZOR05API_RET_ERROR_NOT_OPEN;
  // Cleared before the fault is tried, so a Close that reports a communication error has still
  // closed the board and the next Open is accepted.
  lib.open = false;
  const BoardRef board = *lib.current;
  const int result = lib.boards.Fire(Fault::Close, board) ? ZOR05API_RET_ERROR_COM : ZOR05API_RET_NORMAL;
  lib.boards.Record({0, Call::Close, static_cast<std::int8_t>(board.family),
                     static_cast<std::int8_t>(board.index), kind, 0, 0, result, 0});
  return result;
}

// Needs no open board: family and index come from the caller, not from `current`, which is why it
// does not go through OnBoard.
int ZOR05API_GetBoardInfo(int family, int index, char *name, uint32_t nameSize, int *id) {
  Library &lib = Lib();
  std::lock_guard lock(lib.mutex);
  if (!name || nameSize == 0) return ZOR05API_RET_ERROR_PARAM;
  const auto identity = lib.boards.Identity({family, index});
  if (!identity) return ZOR05API_RET_ERROR_OPEN;
  // The size is at least 1 here, so the subtraction cannot wrap. A model of five characters and a
  // size of 4 leave three characters and the terminator.
  const std::size_t n = std::min<std::size_t>(identity->model.size(), nameSize - 1);
  std::memcpy(name, identity->model.data(), n);
  name[n] = '\0';
  if (id) *id = identity->id;
  lib.boards.Record({0, Call::GetBoardInfo, static_cast<std::int8_t>(family), static_cast<std::int8_t>(index),
                     -1, 0, nameSize, ZOR05API_RET_NORMAL, 0});
  return ZOR05API_RET_NORMAL;
}

// Touches no shared state, so it takes no lock, works before Init and leaves no journal entry.
int ZOR05API_GetVersion(char *text, uint32_t size) {
  if (!text || size == 0) return ZOR05API_RET_ERROR_PARAM;
  const std::size_t n = std::min<std::size_t>(std::strlen(ZOR_SUITE_VERSION), size - 1);
  std::memcpy(text, ZOR_SUITE_VERSION, n);
  text[n] = '\0';
  return ZOR05API_RET_NORMAL;
}

// `code` is journaled in the command field. The result is 1 on success and 0 for every failure, a
// missing board included.
int ZOR05API_DRUVersionInfo(int code, uint8_t *buffer, uint32_t size) {
  return OnBoard(Call::VersionInfo, code, 0, size, 0, 0, [&](modsim::ModuleBoardSet &set, BoardRef board) {
    std::uint8_t info[modsim::kVersionInfoSize];
    if (!buffer || size < 3 || set.Fire(Fault::Version, board) || !set.ReadVersion(board, code, info))
      return 0;
    // A buffer smaller than the information gets its beginning; in a larger one the bytes beyond
    // kVersionInfoSize stay untouched.
    std::memcpy(buffer, info, std::min<std::size_t>(size, sizeof info));
    return 1;
  });
}

// As in the other calls run by OnBoard, a missing board is reported before any argument is
// checked.
int ZOR05API_SPIFpgaRead(int command, int second, uint32_t address, uint32_t count, uint8_t *buffer) {
  return OnBoard(Call::SpiFpgaRead, command, address, count, 0, ZOR05API_RET_ERROR_NOT_OPEN,
                 [&](modsim::ModuleBoardSet &set, BoardRef board) {
                   const int space = FpgaSpace(command, false);
                   if (space < 0 || second != ZOR05API_FPGA_SECOND || (!buffer && count > 0))
                     return ZOR05API_RET_ERROR_PARAM;
                   // Tried after the argument checks, so a call with bad parameters does not reach
                   // the fault.
                   if (set.Fire(Fault::FpgaRead, board)) return ZOR05API_RET_ERROR_COM;
                   return set.ReadFpga(board, space, address, count, buffer) ? ZOR05API_RET_NORMAL
                                                                             : ZOR05API_RET_ERROR_COM;
                 });
}

int ZOR05API_SPIFpgaWrite(int command, int second, uint32_t address, uint32_t count, const uint8_t *data) {
  return OnBoard(Call::SpiFpgaWrite, command, address, count, FirstWord(data, count),
                 ZOR05API_RET_ERROR_NOT_OPEN, [&](modsim::ModuleBoardSet &set, BoardRef board) {
                   const int space = FpgaSpace(command, true);
                   if (space < 0 || second != ZOR05API_FPGA_SECOND || (!data && count > 0))
                     return ZOR05API_RET_ERROR_PARAM;
                   if (set.Fire(Fault::FpgaWrite, board)) return ZOR05API_RET_ERROR_COM;
                   return set.WriteFpga(board, space, address, count, data) ? ZOR05API_RET_NORMAL
                                                                            : ZOR05API_RET_ERROR_COM;
                 });
}

int ZOR05API_I2COneBlockWrite(int slave, uint32_t count, int reserved, const uint8_t *data) {
  return OnBoard(Call::I2cOneBlockWrite, slave, 0, count, FirstWord(data, count), ZOR05API_RET_ERROR_NOT_OPEN,
                 [&](modsim::ModuleBoardSet &set, BoardRef board) {
                   if (!ValidSlave(slave) || reserved != 0 || (!data && count > 0))
                     return ZOR05API_RET_ERROR_PARAM;
                   if (set.Fire(Fault::I2c, board) ||
                       !set.I2cWrite(board, static_cast<std::uint8_t>(slave), data, count))
                     return ZOR05API_RET_ERROR_COM;
                   return ZOR05API_RET_NORMAL;
                 });
}

int ZOR05API_I2COneBlockRead(int slave, uint32_t count, int reserved, uint8_t *buffer) {
  return OnBoard(Call::I2cOneBlockRead, slave, 0, count, 0, ZOR05API_RET_ERROR_NOT_OPEN,
                 [&](modsim::ModuleBoardSet &set, BoardRef board) {
                   if (!ValidSlave(slave) || reserved != 0 || (!buffer && count > 0))
                     return ZOR05API_RET_ERROR_PARAM;
                   if (set.Fire(Fault::I2c, board) ||
                       !set.I2cRead(board, static_cast<std::uint8_t>(slave), buffer, count))
                     return ZOR05API_RET_ERROR_COM;
                   return ZOR05API_RET_NORMAL;
                 });
}

int ZOR05API_I2CBlockRead(int slave, uint32_t subAddress, uint32_t count, uint8_t *buffer, int wordAddress) {
  return OnBoard(Call::I2cBlockRead, slave, subAddress, count, 0, ZOR05API_RET_ERROR_NOT_OPEN,
                 [&](modsim::ModuleBoardSet &set, BoardRef board) {
                   if (!ValidSlave(slave) || (!buffer && count > 0)) return ZOR05API_RET_ERROR_PARAM;
                   // The sub-address goes out as a write of its own before the read. The chain
                   // below stops at the first failure, so nothing is read after a refused address.
                   const auto sub = SubAddressBytes(subAddress, wordAddress);
                   const auto s = static_cast<std::uint8_t>(slave);
                   if (set.Fire(Fault::I2c, board) ||
                       !set.I2cWrite(board, s, sub.data(), static_cast<std::uint32_t>(sub.size())) ||
                       !set.I2cRead(board, s, buffer, count))
                     return ZOR05API_RET_ERROR_COM;
                   return ZOR05API_RET_NORMAL;
                 });
}

int ZOR05API_I2CBlockWrite(int slave, uint32_t subAddress, uint32_t count, const uint8_t *data,
                           int wordAddress) {
  return OnBoard(Call::I2cBlockWrite, slave, subAddress, count, FirstWord(data, count),
                 ZOR05API_RET_ERROR_NOT_OPEN, [&](modsim::ModuleBoardSet &set, BoardRef board) {
                   if (!ValidSlave(slave) || (!data && count > 0)) return ZOR05API_RET_ERROR_PARAM;
                   auto bytes = SubAddressBytes(subAddress, wordAddress);
                   // Sub-address and data leave in one write: sub-address 0x10 with data {0xAA,
                   // 0xBB} sends 10 AA BB. With count 0 `data` may be null, and only the
                   // sub-address is sent.
                   if (count > 0) bytes.insert(bytes.end(), data, data + count);
                   if (set.Fire(Fault::I2c, board) ||
                       !set.I2cWrite(board, static_cast<std::uint8_t>(slave), bytes.data(),
                                     static_cast<std::uint32_t>(bytes.size())))
                     return ZOR05API_RET_ERROR_COM;
                   return ZOR05API_RET_NORMAL;
                 });
}

int ZOR05API_SPIRead(int command, int second, uint32_t address, uint32_t count, uint8_t *buffer) {
  return OnBoard(Call::SpiRead, command, address, count, 0, ZOR05API_RET_ERROR_NOT_OPEN,
                 [&](modsim::ModuleBoardSet &set, BoardRef board) {
                   // Flash is read with command 3 and written with command 4. A transfer above
                   // ZOR05API_SPI_MAX is refused, not shortened, so the caller has to split it.
                   if (command != 3 || second != ZOR05API_SPI_SECOND || count > ZOR05API_SPI_MAX ||
                       (!buffer && count > 0))
                     return ZOR05API_RET_ERROR_PARAM;
                   if (set.Fire(Fault::SpiRead, board)) return ZOR05API_RET_ERROR_COM;
                   return set.ReadFlash(board, address, count, buffer) ? ZOR05API_RET_NORMAL
                                                                       : ZOR05API_RET_ERROR_PARAM;
                 });
}

int ZOR05API_SPIWrite(int command, int second, uint32_t address, uint32_t count, const uint8_t *data) {
  return OnBoard(
      Call::SpiWrite, command, address, count, FirstWord(data, count), ZOR05API_RET_ERROR_NOT_OPEN,
      [&](modsim::ModuleBoardSet &set, BoardRef board) {
        if (command != 4 || second != ZOR05API_SPI_SECOND || count > ZOR05API_SPI_MAX || (!data && count > 0))
          return ZOR05API_RET_ERROR_PARAM;
        if (set.Fire(Fault::FlashWrite, board)) return ZOR05API_RET_ERROR_COM;
        return set.WriteFlash(board, address, count, data) ? ZOR05API_RET_NORMAL : ZOR05API_RET_ERROR_PARAM;
      });
}

// Reads the same flash as ZOR05API_SPIRead, but without its length limit, with a fault of its own
// and with 1 or 0 as the result.
int ZOR05API_DRUSPIBootMemRead(uint32_t offset, uint32_t count, uint8_t *buffer) {
  return OnBoard(Call::BootMemRead, -1, offset, count, 0, 0,
                 [&](modsim::ModuleBoardSet &set, BoardRef board) {
                   if ((!buffer && count > 0) || set.Fire(Fault::ImageRead, board)) return 0;
                   return set.ReadFlash(board, offset, count, buffer) ? 1 : 0;
                 });
}

int ZOR05API_DRUSPIBootMemUpdate(uint32_t offset, uint32_t count, const uint8_t *data) {
  return WriteImage(Call::BootMemUpdate, offset, count, data);
}

// Differs from ZOR05API_DRUSPIBootMemUpdate only in the call code that is journaled.
int ZOR05API_Update(uint32_t offset, uint32_t count, const uint8_t *data) {
  return WriteImage(Call::Update, offset, count, data);
}

// Changes nothing on the board; the call is only journaled, and `current` stays selected.
int ZOR05API_RestartDRU(void) {
  return OnBoard(Call::RestartDru, -1, 0, 0, 0, ZOR05API_RET_ERROR_NOT_OPEN,
                 [](modsim::ModuleBoardSet &, BoardRef) { return ZOR05API_RET_NORMAL; });
}

}  // extern "C"
