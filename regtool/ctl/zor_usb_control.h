// ZORctl's board layer: board list, selection, and camera register reads and writes over ZORUSB20.
//
// The layer opens the board as the control kind around each register operation and keeps the code
// of the library's last answer; operations answer true for the code 1. The sender of startup files
// opens the board once for a whole file and writes with WriteRegistersNoOpen in between. ZORMon
// has a class of the same name of its own; this one is ZORctl's.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "zor_usb20_port.h"

namespace startup {
class Sleeper;
}

// The first 12 words of a BoardStatus as the layer last read them.
class CZorStatus {
public:
  static constexpr std::size_t kWords = 12;

  CZorStatus() = default;
  explicit CZorStatus(const BoardStatus &status) { Copy(status); }
  virtual ~CZorStatus() = default;

  void Copy(const BoardStatus &status);
  void SetStatusWord(std::uint32_t word) { words_[0] = word; }
  std::uint32_t StatusWord() const { return words_[0]; }
  std::uint32_t Word(std::size_t i) const { return i < kWords ? words_[i] : 0; }
  // Status word 1, 2 or 3: the board answered normally.
  bool IsOk() const { return words_[0] >= 1 && words_[0] <= 3; }

private:
  std::array<std::uint32_t, kWords> words_{};
};

class CZorUsbControl {
public:
  static constexpr int kKind = ZORUSB20_KIND_CONTROL;
  static constexpr std::size_t kMaxBoards = 16;
  // The restart flag of a read: the address write keeps the bus for a repeated START.
  static constexpr int kKeepBus = static_cast<int>(0x80000000u);

  // Starts the library and lists the boards.
  explicit CZorUsbControl(CZorUsb20Port &api);
  // Gives up the board if this layer still holds it, then ends the library.
  virtual ~CZorUsbControl();
  CZorUsbControl(const CZorUsbControl &) = delete;
  CZorUsbControl &operator=(const CZorUsbControl &) = delete;

  // Lists the boards again; the library's enumeration leaves the last one found selected.
  bool Enumerate();
  int GetBoardCount() const { return boardCount_; }
  std::uint32_t GetBoardId(int i) const;
  // False for an index outside the list.
  bool SelectBoard(int i);
  std::uint32_t SelectedId() const { return selectedId_; }

  bool Open();
  // Closes only what this layer opened: a close after a failed open would give up a hold that
  // belongs to someone else.
  bool Close();
  bool Held() const { return held_; }

  bool I2CWrite(int slave, std::span<const std::uint8_t> bytes, int stop);
  bool I2CRead(int slave, std::span<std::uint8_t> buffer, int flag);
  bool I2CStop();

  // Writes the register address (two bytes, high first, in word mode) and reads `buffer.size()`
  // bytes from the camera at `slave`; `restart` keeps the bus between the two.
  bool ReadRegisters(int slave, std::uint32_t address, std::span<std::uint8_t> buffer, bool wordMode,
                     bool restart);
  // One write of the address bytes and the data.
  bool WriteRegisters(int slave, std::uint32_t address, std::span<const std::uint8_t> data, bool wordMode);
  // The same write on a board that is already open.
  bool WriteRegistersNoOpen(int slave, std::uint32_t address, std::span<const std::uint8_t> data,
                            bool wordMode);
  // Sends a compiled startup file (startup/word_list.h) to `slave`: open, walk, close.
  bool WriteWordList(int slave, std::span<const std::uint16_t> words, startup::Sleeper &sleeper);

  bool ResetDevice();
  // Quick: the status word only (GetStatus2); otherwise the whole status.
  bool ReadStatus(bool quick);
  const CZorStatus &Status() const { return status_; }

  std::uint32_t LastResult() const { return lastResult_; }
  std::uint32_t TakeLastResult() {
    const std::uint32_t result = lastResult_;
    lastResult_ = 0;
    return result;
  }
  static std::string ResultText(std::uint32_t code);
  static std::string StatusText(std::uint32_t code);

private:
  bool Keep(std::uint32_t code) {
    lastResult_ = code;
    return code == ZORUSB20_RET_NORMAL;
  }

  CZorUsb20Port &api_;
  std::uint32_t selectedId_ = 0;
  int boardCount_ = 0;
  std::array<std::uint32_t, kMaxBoards> boardIds_{};
  std::uint32_t lastResult_ = 0;
  CZorStatus status_;
  bool held_ = false;
};
