// The board library as ZORctl's board layer calls it: one member per ZORUSB20 function it uses.
#pragma once
#include <cstdint>

#include "ZORUSB20.h"

// Each member calls the library function of the same name (ZORUSB20_<name>) and returns its code.
// The program runs on the linked library (LinkedZorUsb20); tests of the layer's call orders put a
// scripted board in its place.
class CZorUsb20Api {
public:
  virtual ~CZorUsb20Api() = default;

  virtual void Init() = 0;
  virtual std::uint32_t End() = 0;
  virtual std::uint32_t EnumDevice(int *count, std::uint32_t *ids) = 0;
  virtual void DeviceSelect(std::uint32_t id) = 0;
  virtual void DeviceRelease() = 0;
  virtual std::uint32_t Open(int kind) = 0;
  virtual std::uint32_t Close(int kind) = 0;
  virtual std::uint32_t DeviceReset() = 0;
  virtual std::uint32_t GetStatus(BoardStatus *status) = 0;
  virtual std::uint32_t GetStatus2(int *state) = 0;
  virtual std::uint32_t I2COneBlockWrite(int device, unsigned count, int stop, const unsigned char *data) = 0;
  virtual std::uint32_t I2COneBlockRead(int device, unsigned count, int ignored, unsigned char *buffer) = 0;
  virtual std::uint32_t I2CStop() = 0;
};

// The ZORUSB20 the program is linked with (the shared library, or its static form in tests).
CZorUsb20Api &LinkedZorUsb20();
