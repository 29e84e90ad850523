// DRUUpdater's access layer to the module boards over ZOR05API.
//
// The layer keeps the chosen board (index and family) and the last library result, opens the board
// around each operation and closes it afterwards, and knows the flash layout of each board kind from
// g_BoardKind and g_ModelName. Operations answer true or false; callers turn a failure into their own
// message. ZORMon has a class of the same name; this one lives in namespace dru.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dru/board_kind.h"

namespace dru {

inline constexpr int kProgramKind = 2;
inline constexpr std::size_t kBoardNameSize = 64;

// Register "slaves" that select an FPGA register space; every other number is an I2C address.
inline constexpr int kFpgaSpaceA = 8;
inline constexpr int kFpgaSpaceB = 0;

// Region flags of the combined image.
inline constexpr int kRegionSecondFx3 = 1;  // also the second USB controller region at 0x300000
inline constexpr int kRegionUpdater = 2;    // also the updater region at 0x000000

inline constexpr std::uint32_t kFlashControlRegister = 0x48000FFC;

using VersionInfo = std::array<std::uint8_t, 16>;

class CZorUsbControl {
public:
  // Shows a message box: text and caption. The layer's only message is "Too large size!".
  using MessageBox = std::function<void(std::string_view text, std::string_view caption)>;

  CZorUsbControl();
  virtual ~CZorUsbControl();
  CZorUsbControl(const CZorUsbControl &) = delete;
  CZorUsbControl &operator=(const CZorUsbControl &) = delete;

  void SetBoard(int index, int family) {
    index_ = index;
    family_ = family;
  }
  void SetBoardIndex(int index) { index_ = index; }
  void SetBoardFamily(int family) { family_ = family; }
  int BoardIndex() const { return index_; }
  int BoardFamily() const { return family_; }
  int LastResult() const { return lastResult_; }
  void SetMessageBox(MessageBox show) { messageBox_ = std::move(show); }

  bool OpenBoard();
  // Opens board 0 of family 0, whatever board was chosen (the debug erase does so).
  bool OpenFirstBoard();
  bool CloseBoard();
  bool IsOk() const { return lastResult_ == 1; }
  // The library's name (at most 63 characters) and id of the chosen board; needs no open.
  bool GetBoardName(std::string &name, int &id);
  bool GetVersionInfo(int code, VersionInfo &info);
  // The library's version text ("1.0.0.0").
  static std::string LibraryVersion();

  // Registers: slave 8 and 0 are FPGA spaces A and B, any other slave an I2C address.
  bool ReadRegister(int slave, std::uint32_t address, std::uint8_t *buffer, std::uint32_t count,
                    bool wordAddress, bool restart);
  bool ReadRegisterNoOpen(int slave, std::uint32_t address, std::uint8_t *buffer, std::uint32_t count,
                          bool wordAddress, bool restart);
  // `count` bytes straight from an I2C slave, without a sub address and without an open of its own.
  bool ReadI2cNoOpen(int slave, std::uint8_t *buffer, std::uint32_t count);
  bool WriteRegister(int slave, std::uint32_t address, const std::uint8_t *data, std::uint32_t count,
                     bool wordAddress);
  // Without an open of its own; only slave 8 is an FPGA space here, slave 0 is an I2C address.
  bool WriteFpgaRegister(int slave, std::uint32_t address, const std::uint8_t *data, std::uint32_t count,
                         bool wordAddress);
  bool WriteFpgaRegister32(std::uint32_t address, std::uint32_t value);
  // A register the board does not deliver reads as 1, the buffer's preset.
  bool ReadFpgaRegister32(std::uint32_t address, std::uint32_t &value);
  // The four code characters (FPGA registers 0x080000D0 to 0x080000DC), without an open of its own.
  bool ReadBoardId(std::array<char, 4> &id);
  bool PrepareFlashWrite();
  // The kind of the board with code characters c0 c1 (reads FPGA register 0x00FE0008 for code 'w').
  int DecodeBoardKind(char c0, char c1);

  // The board setting block at the kind's address.
  bool ReadSettingBlock(std::uint32_t length, std::uint8_t *buffer);
  bool WriteSettingBlock(std::uint32_t length, const std::uint8_t *data);
  // Without an open; a negative address means the setting block, an explicit one takes at most 512 bytes.
  bool SpiRead(std::uint32_t length, std::uint8_t *buffer, int address = -1);
  bool SpiWrite(std::uint32_t length, const std::uint8_t *data, int address = -1);

  // Images: a negative offset means the kind's default offset. Writes that would pass the end of the
  // flash region they start in are refused ("Too large size!") without touching the board; so are
  // writes that start past the end of the flash, without that message.
  bool ReadFpgaImage(std::uint32_t length, std::uint8_t *buffer, int offset = -1);
  bool WriteFpgaImage(std::uint32_t length, const std::uint8_t *data, int offset = -1);
  bool ReadFx3Firmware(std::uint32_t length, std::uint8_t *buffer, int offset = -1);
  bool WriteFx3Firmware(std::uint32_t length, const std::uint8_t *data, int offset = -1);
  bool ReadMultiImage(std::uint32_t length, std::uint8_t *buffer, int offset, bool whole, int regionFlags);
  bool WriteMultiImage(std::uint32_t length, const std::uint8_t *data, int offset, bool whole,
                       int regionFlags);
  // 0 when the regions compared are equal, -1 at a difference (with the verify message in *message).
  int CompareMultiImage(const std::uint8_t *written, const std::uint8_t *readBack, std::uint32_t length,
                        int regionFlags, std::string *message) const;

  // The I2C initialisation data region, without an open of its own.
  bool WriteInitData(std::uint32_t length, const std::uint8_t *data);
  bool ReadInitData(std::uint32_t length, std::uint8_t *buffer);
  bool HasInitData();
  bool RestartBoard();

  int TakeLastResult() {
    const int result = lastResult_;
    lastResult_ = 0;
    return result;
  }
  static std::string ResultText(int code);

  FlashLayout Layout() const { return LayoutFor(g_BoardKind, g_ModelName); }

  // The step at which the last image write or read stopped; a failed flash preparation before an
  // image write that then fails counts as the erase step.
  enum class FlashStep { None, Open, Erase, Write, ReadBack };
  FlashStep FailedStep() const { return failedStep_; }

private:
  bool ReadBySlave(int slave, std::uint32_t address, std::uint8_t *buffer, std::uint32_t count,
                   bool wordAddress, bool restart);
  bool I2cBlockWrite(int slave, std::uint32_t address, const std::uint8_t *data, std::uint32_t count,
                     bool wordAddress);
  // Refuses a write that would pass the end of its region; shows "Too large size!" when it starts on
  // the flash.
  bool CheckFits(std::uint32_t address, std::uint64_t length, std::uint32_t regionEnd);
  bool WriteRegions(std::uint32_t length, const std::uint8_t *data, int offset, bool whole, int regionFlags);
  bool ReadRegions(std::uint32_t length, std::uint8_t *buffer, int offset, bool whole, int regionFlags);

  // Runs `write` between an open with the flash prepared and a close, and notes the failed step.
  template <typename Write>
  bool ImageWrite(Write &&write);

  FlashStep failedStep_ = FlashStep::None;
  int lastResult_ = 0;
  int index_ = 0;
  int family_ = 0;
  MessageBox messageBox_;
};

}  // namespace dru
