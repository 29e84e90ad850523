// Simulated DRU module boards: identity, FPGA registers, I2C devices and SPI flash, kept in a state file.
//
// The whole simulation lives in one memory-mapped file, so every process that attaches to the same
// file (the ZOR05API stand-in of DRUUpdater, a test, the zor05sim tool) sees the same boards, flash
// and faults. A test creates its own file in a temporary folder; README.md describes the variables
// and the board list that configure it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace modsim {

inline constexpr int kFamilyCount = 2;
inline constexpr int kBoardsPerFamily = 8;
inline constexpr std::uint32_t kLargeFlashSize = 16u << 20;
inline constexpr std::uint32_t kSmallFlashSize = 2u << 20;
inline constexpr std::size_t kVersionInfoSize = 16;
inline constexpr std::size_t kModelNameSize = 64;

// FPGA registers of the board code: the last byte of each holds one code character.
inline constexpr std::array<std::uint32_t, 4> kBoardCodeRegisters = {0x080000D0, 0x080000D4, 0x080000D8,
                                                                     0x080000DC};
inline constexpr std::uint32_t kVariantRegister = 0x00FE0008;
// I2C slaves of the HDMI receiver: its HDMI map and its colour-processing map.
inline constexpr std::uint8_t kHdmiMapSlave = 0x34;
inline constexpr std::uint8_t kColourMapSlave = 0x22;

// What a simulated board is.
struct BoardSpec {
  int family = 0;
  std::string model;  // the name GetBoardInfo reports, at most 63 characters
  int id = 0;         // the id GetBoardInfo reports
  std::array<char, 4> code{'O', 'M', 'A', '0'};
  std::uint32_t variant = 0;  // FPGA register 0x00FE0008
  std::uint32_t flashSize = kSmallFlashSize;
  // Version information by request code: code 10 is {USB controller version, FPGA minor, FPGA major}
  // with the FPGA bytes in binary-coded decimal; code 4 carries the same bytes unless set apart.
  std::array<std::uint8_t, 3> version10{200, 0x00, 0x01};
  std::array<std::uint8_t, 3> version4{200, 0x00, 0x01};
  bool hdmi = false;
  std::uint8_t cameraSlave = 0x3C;
  std::uint8_t cameraAddressBytes = 1;  // 1: 8-bit sub addresses, 2: 16-bit
  // The board's USB device descriptor as a host would see it: vendor, product and USB release
  // number (bcdUSB); a USB speed probe finds the board by these.
  std::uint16_t usbVendor = 0x2FA3;
  std::uint16_t usbProduct = 0x0340;
  std::uint16_t bcdUsb = 0x0300;
};

// The board a known model name stands for (code, flash, HDMI receiver); a generic board otherwise.
BoardSpec PresetBoard(std::string_view model);
// 16 MiB for the board codes of the large-flash boards, 2 MiB for the others.
std::uint32_t FlashSizeForCode(char c0, char c1);
// Parses a board list such as "DRU-03U;1:KEX-03,id=3" (README.md). Empty entries are skipped.
std::optional<std::vector<BoardSpec>> ParseBoardList(std::string_view text, std::string *error);

// Faults the stand-in library asks about before the matching board access.
enum class Fault {
  Open,        // OpenEx / Open fail
  Close,       // Close fails (the board still counts as closed)
  Version,     // DRUVersionInfo fails
  SpiRead,     // SPIRead fails
  ImageRead,   // DRUSPIBootMemRead fails
  FlashWrite,  // SPIWrite, DRUSPIBootMemUpdate and Update fail
  FpgaRead,    // SPIFpgaRead delivers nothing
  FpgaWrite,   // SPIFpgaWrite fails
  I2c,         // every I2C transfer is not acknowledged
};
inline constexpr int kFaultCount = 9;
const char *FaultName(Fault fault);
std::optional<Fault> FaultFromName(std::string_view name);

struct FaultRule {
  int family = -1;          // -1 matches any family
  int index = -1;           // -1 matches any index
  std::uint32_t skip = 0;   // matching calls that still pass before the first failure
  std::uint32_t times = 0;  // failures before the rule disarms itself; 0 keeps it armed
};

// The stand-in's calls, as the journal names them.
enum class Call : std::uint16_t {
  OpenEx = 1,
  Open,
  Close,
  GetBoardInfo,
  VersionInfo,
  SpiFpgaRead,
  SpiFpgaWrite,
  I2cOneBlockWrite,
  I2cOneBlockRead,
  I2cBlockRead,
  I2cBlockWrite,
  SpiRead,
  SpiWrite,
  BootMemRead,
  BootMemUpdate,
  Update,
  RestartDru,
};
const char *CallName(Call call);

struct JournalEntry {
  std::uint32_t seq = 0;
  Call call{};
  std::int8_t family = -1;
  std::int8_t index = -1;
  std::int32_t command = -1;  // command byte, slave or program kind; -1 when the call has none
  std::uint32_t address = 0;  // register, sub address or flash address
  std::uint32_t count = 0;
  std::int32_t result = 0;
  std::uint32_t data = 0;  // the first 4 bytes written, most significant first
};

struct BoardRef {
  int family = 0;
  int index = 0;
};

namespace detail {
struct BoardState;
struct SetState;
}  // namespace detail

struct BoardIdentity {
  std::string model;
  int id = 0;
  std::uint32_t flashSize = 0;
  std::uint16_t usbVendor = 0;
  std::uint16_t usbProduct = 0;
  std::uint16_t bcdUsb = 0;
};

class ModuleBoardSet {
public:
  ModuleBoardSet() = default;
  ~ModuleBoardSet();
  ModuleBoardSet(const ModuleBoardSet &) = delete;
  ModuleBoardSet &operator=(const ModuleBoardSet &) = delete;

  // Writes a new state file at `path` (replacing any) holding these boards with erased flash.
  // Processes attached to a replaced file keep the old one until they attach again.
  static bool Create(const std::string &path, const std::vector<BoardSpec> &boards,
                     std::string_view description, std::string *error);

  bool Attach(const std::string &path, std::string *error);
  void Detach();
  bool Attached() const { return base_ != nullptr; }
  std::string Description() const;

  // The boards of a family are numbered from 0 in the order of the list.
  int BoardCount(int family) const;
  std::optional<BoardIdentity> Identity(BoardRef board) const;

  // Board side. Each call is atomic across processes; false when the board is not in the set or
  // the access leaves its flash.
  bool ReadVersion(BoardRef board, int code, std::uint8_t out[kVersionInfoSize]) const;
  bool ReadFlash(BoardRef board, std::uint32_t address, std::uint32_t count, std::uint8_t *out) const;
  bool WriteFlash(BoardRef board, std::uint32_t address, std::uint32_t count, const std::uint8_t *data);
  // FPGA register spaces 0 (A) and 1 (B): byte-addressed 32-bit registers, each sent most
  // significant byte first; a register never written reads 0.
  bool ReadFpga(BoardRef board, int space, std::uint32_t address, std::uint32_t count,
                std::uint8_t *out) const;
  bool WriteFpga(BoardRef board, int space, std::uint32_t address, std::uint32_t count,
                 const std::uint8_t *data);
  // One I2C transfer. A write sets the device's register pointer from its first 1 or 2 bytes (by
  // the device's address width) and stores the rest from there; a read continues at the pointer.
  // False when no device answers at `slave`.
  bool I2cWrite(BoardRef board, std::uint8_t slave, const std::uint8_t *bytes, std::uint32_t count);
  bool I2cRead(BoardRef board, std::uint8_t slave, std::uint8_t *out, std::uint32_t count);

  // Faults. Fire() is the stand-in's question: true when the call must fail now.
  void SetFault(Fault fault, const FaultRule &rule = {});
  void ClearFault(Fault fault);
  void ClearFaults();  // faults and the flipped byte
  bool Fire(Fault fault, BoardRef board);
  // Every flash read of the board that covers `address` returns that byte XOR `mask`.
  void SetFlippedByte(BoardRef board, std::uint32_t address, std::uint8_t mask = 0x80);

  // The journal of the stand-in's calls (the latest 1024).
  void Record(const JournalEntry &entry);
  std::vector<JournalEntry> Journal() const;
  void ClearJournal();

  // Direct access for tests and the tool; no faults, no journal.
  std::uint32_t FpgaRegister(BoardRef board, int space, std::uint32_t address) const;
  void SetFpgaRegister(BoardRef board, int space, std::uint32_t address, std::uint32_t value);
  std::uint8_t I2cRegister(BoardRef board, std::uint8_t slave, std::uint16_t reg) const;
  void SetI2cRegister(BoardRef board, std::uint8_t slave, std::uint16_t reg, std::uint8_t value);

private:
  detail::BoardState *FindBoard(BoardRef board) const;
  std::uint8_t *FlashOf(const detail::BoardState &board) const;
  detail::SetState *state() const { return static_cast<detail::SetState *>(base_); }

  void *base_ = nullptr;
  std::size_t size_ = 0;
};

// The state file the stand-in library uses: $ZOR05_SIM_STATE, else "zor05sim.state" in the user's
// runtime folder.
std::string StatePath();

// Attaches `set` the way the stand-in does: when $ZOR05_SIM_BOARDS is set and the state file is
// missing or was made from another list, the file is made anew from the list first. False (with
// *error) when there is no usable state file; the stand-in then sees no board.
bool AttachFromEnvironment(ModuleBoardSet &set, std::string *error);

}  // namespace modsim
