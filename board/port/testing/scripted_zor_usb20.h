// The base of scripted boards in tests: every member answers ZORUSB20_RET_ERROR_NOT_OPEN and touches
// nothing, so that a test board overrides only the calls its layer makes.
#pragma once
#include <cstdint>

#include "zor_usb20_port.h"

namespace zorusb::test {

// Gives tests a board that refuses everything, as a base to derive from. A test class overrides
// the calls it wants to succeed, and the layer under test reaches them through CZorUsb20Port just
// as it would reach the real library. Whatever is left alone fails at once, so a call the test did
// not plan for shows up as an error code and not as a false success. The base keeps no state and
// records no calls; a derived board has to add that itself.
class ScriptedZorUsb20 : public CZorUsb20Port {
public:
  // Public and constexpr, so derived boards and test expectations can use the same value.
  static constexpr std::uint32_t kNotOpen = ZORUSB20_RET_ERROR_NOT_OPEN;

  void Init() override {}
  // Differs from the library, whose End returns 0; a test that checks a clean shutdown has to
  // override it.
  std::uint32_t End() override { return kNotOpen; }
  // Neither count nor ids is written, so they keep what the caller put there before the call.
  std::uint32_t EnumDevice(int *, std::uint32_t *) override { return kNotOpen; }
  // The id is not remembered: a test that checks which board was chosen must override this and
  // store it.
  void DeviceSelect(std::uint32_t) override {}
  void DeviceRelease() override {}
  // A layer that stops at a failed open gets no further until a test overrides this member.
  std::uint32_t Open(int) override { return kNotOpen; }
  std::uint32_t Close(int) override { return kNotOpen; }
  std::uint32_t DeviceReset() override { return kNotOpen; }
  std::uint32_t BusReset() override { return kNotOpen; }

  std::uint32_t GetBoardInfo(BoardInfo *) override { return kNotOpen; }
  // The status structure stays as the caller filled it, so only the returned code tells that
  // nothing was read.
  std::uint32_t GetStatus(BoardStatus *) override { return kNotOpen; }
  std::uint32_t GetStatus2(int *) override { return kNotOpen; }
  std::uint32_t GetMipiInfomation(MipiInfo *) override { return kNotOpen; }

  std::uint32_t SetParam(const CaptureParam *) override { return kNotOpen; }
  std::uint32_t SetMipiParameter(const MipiParam *) override { return kNotOpen; }
  std::uint32_t MonStart(const MonitorWindow *) override { return kNotOpen; }
  std::uint32_t MonGetHeader(FrameHeader *) override { return kNotOpen; }
  std::uint32_t MonGetFrame(void *, std::uint32_t, std::uint32_t *) override { return kNotOpen; }
  std::uint32_t MonStop() override { return kNotOpen; }

  std::uint32_t RecStart(const RecordRequest *) override { return kNotOpen; }
  std::uint32_t RecGetHeader(RecHeader *) override { return kNotOpen; }
  std::uint32_t RecGetFrames(void *, std::uint32_t, std::uint32_t *) override { return kNotOpen; }
  std::uint32_t RecStop() override { return kNotOpen; }

  // The data pointer is not followed, so null or a short block does no harm here.
  std::uint32_t I2COneBlockWrite(int, unsigned, int, const unsigned char *) override { return kNotOpen; }
  std::uint32_t I2COneBlockRead(int, unsigned, int, unsigned char *) override { return kNotOpen; }
  std::uint32_t I2CStop() override { return kNotOpen; }

  std::uint32_t FirmwareUpdate(const void *, std::uint32_t) override { return kNotOpen; }
  std::uint32_t FpgaUpdate(const void *, std::uint32_t) override { return kNotOpen; }
  std::uint32_t PllSet(const PllData *, std::uint32_t) override { return kNotOpen; }
  std::uint32_t PllUpdate(const void *, std::uint32_t) override { return kNotOpen; }
};

}  // namespace zorusb::test
