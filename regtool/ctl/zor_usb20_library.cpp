// The board layer's port onto the ZORUSB20 library linked into the program.
#include "ctl/zor_usb20_api.h"

namespace {

// Passes each call straight to the linked ZORUSB20 function and hands its return code back
// unchanged, so the board layer can work against the interface alone. EnumDevice is the one call
// that adds something: it fixes the device kind to ZORUSB20_KIND_CONTROL. The class keeps no state
// and checks no order, so the sequence of calls is up to the caller.
class CZorUsb20Library final : public CZorUsb20Api {
public:
  void Init() override { ZORUSB20_Init(); }
  std::uint32_t End() override { return ZORUSB20_End(); }
  std::uint32_t EnumDevice(int *count, std::uint32_t *ids) override {
    return ZORUSB20_EnumDevice(ZORUSB20_KIND_CONTROL, count, ids);
  }
  void DeviceSelect(std::uint32_t id) override { ZORUSB20_DeviceSelect(id); }
  void DeviceRelease() override { ZORUSB20_DeviceRelease(); }
  std::uint32_t Open(int kind) override { return ZORUSB20_Open(kind); }
  std::uint32_t Close(int kind) override { return ZORUSB20_Close(kind); }
  std::uint32_t DeviceReset() override { return ZORUSB20_DeviceReset(); }
  std::uint32_t GetStatus(BoardStatus *status) override { return ZORUSB20_GetStatus(status); }
  std::uint32_t GetStatus2(int *state) override { return ZORUSB20_GetStatus2(state); }
  std::uint32_t I2COneBlockWrite(int device, unsigned count, int stop, const unsigned char *data) override {
    return ZORUSB20_I2COneBlockWrite(device, count, stop, data);
  }
  std::uint32_t I2COneBlockRead(int device, unsigned count, int ignored, unsigned char *buffer) override {
    return ZORUSB20_I2COneBlockRead(device, count, ignored, buffer);
  }
  std::uint32_t I2CStop() override { return ZORUSB20_I2CStop(); }
};

}  // namespace

// The object is built on the first call and lasts until the program exits. Callers share that one
// instance and may keep the reference.
CZorUsb20Api &LinkedZorUsb20() {
  static CZorUsb20Library library;
  return library;
}
