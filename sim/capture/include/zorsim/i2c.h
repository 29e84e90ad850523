// The board's I2C master (command engine and fast block) and the simulated camera devices on its bus.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zorsim/registers.h"

namespace zorsim {

// A device on the camera's I2C bus as a board profile describes it.
struct CameraDeviceProfile {
  std::string name;
  std::uint8_t address = 0;            // 7-bit
  int registerAddressBytes = 2;        // 1: 8-bit register addresses, 2: 16-bit (sent high byte first)
  std::vector<std::pair<std::uint16_t, std::uint8_t>> registers;  // reset values; others read 0
};

// A register-file device: the first bytes of a write set the register pointer, later bytes are
// written with auto-increment; reads return bytes from the pointer on, also incrementing.
class CameraDevice {
public:
  explicit CameraDevice(CameraDeviceProfile profile);
  const CameraDeviceProfile &Profile() const { return profile_; }

  void Start(bool read);  // addressed after a START (or repeated START)
  void Write(std::uint8_t byte);
  std::uint8_t Read();
  void Stop() {}

  std::uint8_t Register(std::uint16_t reg) const { return file_[reg & mask_]; }
  void SetRegister(std::uint16_t reg, std::uint8_t value) { file_[reg & mask_] = value; }
  std::uint16_t Pointer() const { return pointer_; }

private:
  CameraDeviceProfile profile_;
  std::vector<std::uint8_t> file_;
  std::uint16_t mask_;
  std::uint16_t pointer_ = 0;
  int addressBytesSeen_ = 0;
};

// Bits of the command engine's control register (0x48000000).
inline constexpr std::uint32_t kI2cReset = 1;
inline constexpr std::uint32_t kI2cExecute = 2;
inline constexpr std::uint32_t kI2cBusy = 0x1;
inline constexpr std::uint32_t kI2cDone = 0x8;
inline constexpr std::uint32_t kI2cNoAcknowledge = 0x100;
inline constexpr std::uint32_t kI2cBadList = 0x200;
// Command-list entries.
inline constexpr std::uint32_t kI2cStart = 0x200;
inline constexpr std::uint32_t kI2cStop = 0x300;
inline constexpr std::uint32_t kI2cReceiveAck = 0x1FE;
inline constexpr std::uint32_t kI2cReceiveLast = 0x1FF;
inline constexpr std::size_t kI2cListEntries = 256;
// Fast block commands (word 17) and status bits (0x48000080).
inline constexpr std::uint32_t kFastWriteStop = 0x85;
inline constexpr std::uint32_t kFastReadAddress = 0x86;
inline constexpr std::uint32_t kFastReadLast = 0x87;
inline constexpr std::uint32_t kFastWriteHold = 0x88;
inline constexpr std::uint32_t kFastReadMore = 0x92;
inline constexpr std::uint32_t kFastAcknowledged = 0x2;
inline constexpr std::uint32_t kFastErrorState = 0x4;
inline constexpr std::uint32_t kFastErrorCommand = 0x8;

// The I2C master block at 0x48000000. Executing runs the whole list at once; the control register
// then reads busy for `busyReads` reads (0 by default) before it shows done or the error bits.
class I2cMaster : public RegisterBlock {
public:
  static constexpr std::uint32_t kBase = reg::kI2cControl;
  static constexpr std::uint32_t kSize = 0x2000;

  void AddDevice(CameraDeviceProfile profile);
  CameraDevice *Device(std::uint8_t address);
  void SetBusyReads(unsigned reads) { busyReads_ = reads; }
  // Devices at `address` (0xFF: every address) do not acknowledge for the next `transactions`
  // address phases (0: until cleared with transactions = -1).
  void SetNoAcknowledge(std::uint8_t address, int transactions);
  // Whether a transaction ended without STOP and the master still holds the bus.
  bool BusHeld() const { return busHeld_; }
  unsigned RepeatedStarts() const { return repeatedStarts_; }

  bool Has(std::uint32_t address) const override;
  std::uint32_t Read(std::uint32_t address) override;
  void Write(std::uint32_t address, std::uint32_t value) override;

private:
  bool Acknowledges(std::uint8_t address);
  void Execute();
  void RunFast(std::uint32_t command);
  void ResetEngine();
  std::uint32_t Word(std::uint32_t address) const;

  std::map<std::uint8_t, std::unique_ptr<CameraDevice>> devices_;
  std::map<std::uint32_t, std::uint32_t> setup_;  // plain registers of the block
  std::array<std::uint32_t, kI2cListEntries> list_{};
  std::array<std::uint8_t, kI2cListEntries> received_{};
  std::array<std::uint8_t, 16> fastReceived_{};
  std::uint32_t status_ = 0;
  std::uint32_t executed_ = 0;
  std::uint32_t fastStatus_ = 0;
  unsigned busyReads_ = 0;
  unsigned busyLeft_ = 0;
  bool fastMode_ = false;
  bool busHeld_ = false;
  CameraDevice *addressed_ = nullptr;  // device of the fast block's transaction in progress
  unsigned repeatedStarts_ = 0;
  std::uint8_t nackAddress_ = 0;
  int nackLeft_ = -1;
};

}  // namespace zorsim
