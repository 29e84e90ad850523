// The board library as the programs' board layers call it: one member per ZORUSB20 function they use.
#pragma once
#include <cstdint>

#include "ZORUSB20.h"

// Each member calls the library function of the same name (ZORUSB20_<name>) and returns its code.
// The programs use CZorUsb20Library; tests of a layer's rules may put a scripted board in its place.
class CZorUsb20Port {
public:
  // Virtual, so that deleting a board layer's port through this base type also runs the destructor
  // of the class behind it.
  virtual ~CZorUsb20Port() = default;

  // Returns nothing, although the library's own function returns a buffer pointer that is null on
  // failure. If no device object could be made, this shows later, for example when EnumDevice
  // returns ZORUSB20_RET_ERROR_NOT_OPEN.
  virtual void Init() = 0;
  virtual std::uint32_t End() = 0;
  // Either pointer may be null. Each id holds the board's index in its low 16 bits and two
  // configuration bits above them: index 1 with configuration bits 0x8 gives 0x8 << 14 | 1 =
  // 0x20001. The ids array needs room for every board found, up to 16.
  virtual std::uint32_t EnumDevice(int *count, std::uint32_t *ids) = 0;
  // Takes an id from EnumDevice and keeps only its low 16 bits, so 0x20001 selects board 1. Call
  // it after EnumDevice, which moves the selection itself while it tries the boards.
  virtual void DeviceSelect(std::uint32_t id) = 0;
  virtual void DeviceRelease() = 0;
  // Until an enumeration has been recorded in the shared state, Open selects board 0 itself,
  // whatever DeviceSelect chose. After an enumeration that counted no boards it fails with
  // ZORUSB20_RET_ERROR_OPEN. The first successful open of a board also sets it up, and closes the
  // kind again if that fails.
  virtual std::uint32_t Open(int kind) = 0;
  // Closing the monitor kind first switches the board's data window off, so monitoring does not
  // outlive its owner.
  virtual std::uint32_t Close(int kind) = 0;
  virtual std::uint32_t DeviceReset() = 0;
  virtual std::uint32_t BusReset() = 0;

  virtual std::uint32_t GetBoardInfo(BoardInfo *info) = 0;
  virtual std::uint32_t GetStatus(BoardStatus *status) = 0;
  virtual std::uint32_t GetStatus2(int *state) = 0;
  virtual std::uint32_t GetMipiInfomation(MipiInfo *info) = 0;

  virtual std::uint32_t SetParam(const CaptureParam *param) = 0;
  virtual std::uint32_t SetMipiParameter(const MipiParam *param) = 0;
  virtual std::uint32_t MonStart(const MonitorWindow *window) = 0;
  virtual std::uint32_t MonGetHeader(FrameHeader *header) = 0;
  virtual std::uint32_t MonGetFrame(void *destination, std::uint32_t bytes, std::uint32_t *received) = 0;
  virtual std::uint32_t MonStop() = 0;

  virtual std::uint32_t RecStart(const RecordRequest *request) = 0;
  virtual std::uint32_t RecGetHeader(RecHeader *header) = 0;
  virtual std::uint32_t RecGetFrames(void *destination, std::uint32_t bytes, std::uint32_t *delivered) = 0;
  virtual std::uint32_t RecStop() = 0;

  virtual std::uint32_t I2COneBlockWrite(int device, unsigned count, int stop, const unsigned char *data) = 0;
  virtual std::uint32_t I2COneBlockRead(int device, unsigned count, int ignored, unsigned char *buffer) = 0;
  virtual std::uint32_t I2CStop() = 0;

  virtual std::uint32_t FirmwareUpdate(const void *data, std::uint32_t size) = 0;
  virtual std::uint32_t FpgaUpdate(const void *data, std::uint32_t size) = 0;
  virtual std::uint32_t PllSet(const PllData *data, std::uint32_t size) = 0;
  virtual std::uint32_t PllUpdate(const void *data, std::uint32_t size) = 0;
};

// The port onto the ZORUSB20 library linked into the program.
class CZorUsb20Library final : public CZorUsb20Port {
public:
  // The class has no data members: device object, selection and buffers belong to the library's
  // per-process state. Two objects of this class in one program therefore drive the same board and
  // do not isolate their callers from each other.
  void Init() override;
  std::uint32_t End() override;
  std::uint32_t EnumDevice(int *count, std::uint32_t *ids) override;
  void DeviceSelect(std::uint32_t id) override;
  // Only sets the selection back to board 0; an open board stays open until Close or End.
  void DeviceRelease() override;
  std::uint32_t Open(int kind) override;
  std::uint32_t Close(int kind) override;
  std::uint32_t DeviceReset() override;
  std::uint32_t BusReset() override;
  std::uint32_t GetBoardInfo(BoardInfo *info) override;
  std::uint32_t GetStatus(BoardStatus *status) override;
  std::uint32_t GetStatus2(int *state) override;
  std::uint32_t GetMipiInfomation(MipiInfo *info) override;
  std::uint32_t SetParam(const CaptureParam *param) override;
  std::uint32_t SetMipiParameter(const MipiParam *param) override;
  std::uint32_t MonStart(const MonitorWindow *window) override;
  std::uint32_t MonGetHeader(FrameHeader *header) override;
  std::uint32_t MonGetFrame(void *destination, std::uint32_t bytes, std::uint32_t *received) override;
  std::uint32_t MonStop() override;
  std::uint32_t RecStart(const RecordRequest *request) override;
  std::uint32_t RecGetHeader(RecHeader *header) override;
  std::uint32_t RecGetFrames(void *destination, std::uint32_t bytes, std::uint32_t *delivered) override;
  std::uint32_t RecStop() override;
  std::uint32_t I2COneBlockWrite(int device, unsigned count, int stop, const unsigned char *data) override;
  std::uint32_t I2COneBlockRead(int device, unsigned count, int ignored, unsigned char *buffer) override;
  std::uint32_t I2CStop() override;
  std::uint32_t FirmwareUpdate(const void *data, std::uint32_t size) override;
  std::uint32_t FpgaUpdate(const void *data, std::uint32_t size) override;
  std::uint32_t PllSet(const PllData *data, std::uint32_t size) override;
  std::uint32_t PllUpdate(const void *data, std::uint32_t size) override;
};
