// The programs' port onto the ZORUSB20 functions linked into them.
#include "zor_usb20_port.h"

namespace {
// Forwards each port call straight to the C function of the same name and hands its code back
// unchanged, with no checks, locking or retries of its own. Control runs from a board layer
// through the virtual call into the library, which keeps all the state. The calls must therefore
// follow the library's order: Init, then EnumDevice and DeviceSelect where a board is to be
// chosen, then Open before the board is used, and Close and End last.
constexpr int kIgnored = 1;  // EnumDevice's first argument, which the library does not read
}  // namespace

// The returned buffer pointer is dropped here; the library still owns that buffer and frees it in
// End.
void CZorUsb20Library::Init() { ZORUSB20_Init(); }
// The code is 0 in every case. The device object and the data buffer are gone afterwards, so
// further use has to begin with Init again.
std::uint32_t CZorUsb20Library::End() { return ZORUSB20_End(); }
// The port has two parameters and the library three, so the unread first one is filled in here and
// callers need not know of it.
std::uint32_t CZorUsb20Library::EnumDevice(int *count, std::uint32_t *ids) {
  return ZORUSB20_EnumDevice(kIgnored, count, ids);
}
// The id goes through whole; the library cuts it to 16 bits, which drops the configuration bits
// that EnumDevice put above the index.
void CZorUsb20Library::DeviceSelect(std::uint32_t id) { ZORUSB20_DeviceSelect(id); }
void CZorUsb20Library::DeviceRelease() { ZORUSB20_DeviceRelease(); }
// The kind is not checked here: a wrong value reaches the library, and its code is the only
// answer.
std::uint32_t CZorUsb20Library::Open(int kind) { return ZORUSB20_Open(kind); }
std::uint32_t CZorUsb20Library::Close(int kind) { return ZORUSB20_Close(kind); }
std::uint32_t CZorUsb20Library::DeviceReset() { return ZORUSB20_DeviceReset(); }
std::uint32_t CZorUsb20Library::BusReset() { return ZORUSB20_BusReset(); }

std::uint32_t CZorUsb20Library::GetBoardInfo(BoardInfo *info) { return ZORUSB20_GetBoardInfo(info); }
std::uint32_t CZorUsb20Library::GetStatus(BoardStatus *status) { return ZORUSB20_GetStatus(status); }
std::uint32_t CZorUsb20Library::GetStatus2(int *state) { return ZORUSB20_GetStatus2(state); }
std::uint32_t CZorUsb20Library::GetMipiInfomation(MipiInfo *info) { return ZORUSB20_GetMipiInfomation(info); }

std::uint32_t CZorUsb20Library::SetParam(const CaptureParam *param) { return ZORUSB20_SetParam(param); }
std::uint32_t CZorUsb20Library::SetMipiParameter(const MipiParam *param) {
  return ZORUSB20_SetMipiParameter(param);
}
std::uint32_t CZorUsb20Library::MonStart(const MonitorWindow *window) { return ZORUSB20_MonStart(window); }
std::uint32_t CZorUsb20Library::MonGetHeader(FrameHeader *header) { return ZORUSB20_MonGetHeader(header); }
// The pointers go to the library as they are, so the destination must hold the stated number of
// bytes and stay valid until the call returns.
std::uint32_t CZorUsb20Library::MonGetFrame(void *destination, std::uint32_t bytes, std::uint32_t *received) {
  return ZORUSB20_MonGetFrame(destination, bytes, received);
}
std::uint32_t CZorUsb20Library::MonStop() { return ZORUSB20_MonStop(); }

std::uint32_t CZorUsb20Library::RecStart(const RecordRequest *request) { return ZORUSB20_RecStart(request); }
std::uint32_t CZorUsb20Library::RecGetHeader(RecHeader *header) { return ZORUSB20_RecGetHeader(header); }
std::uint32_t CZorUsb20Library::RecGetFrames(void *destination, std::uint32_t bytes,
                                             std::uint32_t *delivered) {
  return ZORUSB20_RecGetFrames(destination, bytes, delivered);
}
std::uint32_t CZorUsb20Library::RecStop() { return ZORUSB20_RecStop(); }

std::uint32_t CZorUsb20Library::I2COneBlockWrite(int device, unsigned count, int stop,
                                                 const unsigned char *data) {
  return ZORUSB20_I2COneBlockWrite(device, count, stop, data);
}
std::uint32_t CZorUsb20Library::I2COneBlockRead(int device, unsigned count, int ignored,
                                                unsigned char *buffer) {
  return ZORUSB20_I2COneBlockRead(device, count, ignored, buffer);
}
std::uint32_t CZorUsb20Library::I2CStop() { return ZORUSB20_I2CStop(); }

std::uint32_t CZorUsb20Library::FirmwareUpdate(const void *data, std::uint32_t size) {
  return ZORUSB20_FirmwareUpdate(data, size);
}
std::uint32_t CZorUsb20Library::FpgaUpdate(const void *data, std::uint32_t size) {
  return ZORUSB20_FpgaUpdate(data, size);
}
// The size travels beside the typed pointer and is not compared with the size of PllData here, so
// the caller must make the two agree.
std::uint32_t CZorUsb20Library::PllSet(const PllData *data, std::uint32_t size) {
  return ZORUSB20_PllSet(data, size);
}
std::uint32_t CZorUsb20Library::PllUpdate(const void *data, std::uint32_t size) {
  return ZORUSB20_PllUpdate(data, size);
}
