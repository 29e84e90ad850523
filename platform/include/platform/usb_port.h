// USB port: the capture boards' driver as the board library sees it, over libusb or the simulator.
//
// The board library was written against a kernel driver that exposes each board as a device
// interface of one of two classes and is driven with three control codes. This port keeps exactly
// that shape, so the library's discovery and transfer code reads as it always did:
//
//   for (unsigned i = 0; i < plat::usb::kMaxMembers; ++i) {          // SetupDiEnumDeviceInterfaces
//     plat::usb::DeviceInterface member;
//     if (plat::usb::GetInterface(plat::usb::kFirstInterfaceClass, i, &member) != 0) break;
//     ... parse "VID_" / "PID_" in member.instanceId, keep i when accepted ...
//   }
//   std::unique_ptr<plat::usb::Device> board;                        // CreateFile
//   plat::usb::OpenDevice(member.devicePath, &board);
//   std::uint32_t pipe = 0, got = 0;                                  // DeviceIoControl
//   board->Control(plat::usb::kIoctlBulkRead, &pipe, 4, buffer, size, &got, timeout);
//
// Every request is synchronous from the caller's view (the overlapped request plus the wait for
// its completion) and carries a time-out, so a silent or vanished board gives an error number,
// never a hang. Errors are the Win32-style numbers of platform/errors.h: 0 success,
// kErrorSemTimeout (121) time-out, kErrorOperationAborted (995) cancelled,
// kErrorDeviceNotConnected (1167) unplugged, kErrorInvalidParameter (87) a bad code, pipe index or
// buffer, kErrorInsufficientBuffer (122) an output buffer too small for the interface information
// or the descriptor, kErrorGenFailure (31) a failed transfer (stall, babble), kErrorFileNotFound (2)
// a device path that names no present board, kErrorAccessDenied (5) a board the system refuses
// (see the udev rule) or that another process has claimed (libusb lets one process hold a board).
//
// Back ends: libusb for real boards (a board with endpoint 0x82 is listed under the second class,
// others under the first) and the simulator, reached through the per-user Unix sockets that
// `zorsim` places in SimulatorFolder(). A test can also run the simulator inside its own process
// (sim/capture: zorsim::InProcessBackend) and make it the only back end with a BackendScope.
#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

namespace plat::usb {

// CancelIoEx found no request in progress.
inline constexpr ErrorCode kErrorNotFound = 1168;

// A device-interface class identifier.
struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  // "{C1B7C34B-2A7E-4B8B-9EEB-BE549B4DF144}" (upper-case hex, braces).
  std::string ToString() const;
  friend bool operator==(const Guid &, const Guid &) = default;
};

// The two classes under which the driver lists the boards; the library tries them in this order.
inline constexpr Guid kFirstInterfaceClass{
    0xC1B7C34B, 0x2A7E, 0x4B8B, {0x9E, 0xEB, 0xBE, 0x54, 0x9B, 0x4D, 0xF1, 0x44}};
inline constexpr Guid kSecondInterfaceClass{
    0x688450C4, 0x4F90, 0x40D2, {0x87, 0x1B, 0x35, 0x9B, 0x8D, 0x6E, 0x3F, 0x65}};

// At most this many members (indexes 0 to 15) are listed per class.
inline constexpr unsigned kMaxMembers = 16;
// Longest device-instance identifier text the driver hands out.
inline constexpr std::size_t kMaxInstanceIdLength = 260;

// The speed a board is attached with, numbered as libusb numbers it.
enum class Speed : std::uint8_t { kUnknown = 0, kLow = 1, kFull = 2, kHigh = 3, kSuper = 4, kSuperPlus = 5 };

// One member of an interface class.
struct DeviceInterface {
  // Opaque text for OpenDevice ("usb:<bus>-<port path>", "sim:<socket>", "simproc:<n>").
  std::string devicePath;
  // "USB\VID_2FA3&PID_0100\<serial>": the vendor and product follow the first "VID_" and "PID_"
  // as four hexadecimal digits each.
  std::string instanceId;
  std::uint16_t vendorId = 0;   // the same numbers, for callers that need not parse the text
  std::uint16_t productId = 0;
  Speed speed = Speed::kUnknown;  // as the board is attached now
};

// The present members of a class in member-index order (SetupDiGetClassDevs plus the member walk).
// Real boards come first, then simulated ones; at most kMaxMembers entries.
std::vector<DeviceInterface> ListInterfaces(const Guid &interfaceClass);

// Member `memberIndex` of a class: 0, or kErrorNoMoreItems (259) past the last member. Each call
// takes a fresh look at the present boards, as the driver's own list would.
ErrorCode GetInterface(const Guid &interfaceClass, unsigned memberIndex, DeviceInterface *out);

// ---- Control codes and their buffers ----------------------------------------------------------

// Interface information. Input: none. Output: at least kInterfaceInfoSize bytes, little-endian:
// bytes 16-19 number of pipes (u32); from byte 24 one 24-byte entry per pipe: bytes 0-1 maximum
// packet size (u16), byte 2 endpoint address, bytes 16-19 maximum transfer size (u32); every other
// byte zero. A pipe is addressed by the position of its entry (the pipe index).
inline constexpr std::uint32_t kIoctlGetInterfaceInfo = 0x222000;
// Bulk write. Input: the 4-byte pipe index (u32). Output buffer: the bytes to send (at most the
// pipe's maximum transfer size). *transferred = bytes the board took; fewer than asked is a short
// write, which the caller must treat as a failure.
inline constexpr std::uint32_t kIoctlBulkWrite = 0x222051;
// Bulk read. Input: the 4-byte pipe index (u32). Output: the receiving buffer (at most the pipe's
// maximum transfer size). The read ends when the buffer is full or the board ends its transfer
// with a short packet; a short read succeeds with *transferred below the size. A transfer whose
// length is an exact multiple of the maximum packet size is closed by a zero-length packet, which
// a read that already filled its buffer leaves for the next read (that read then answers 0 bytes).
inline constexpr std::uint32_t kIoctlBulkRead = 0x22204E;
// Device descriptor. Input: none. Output: 18 bytes, the USB device descriptor (byte 16 is the
// index of the serial-number string).
inline constexpr std::uint32_t kIoctlGetDeviceDescriptor = 0x222004;
// Pipe controls. Input: the 4-byte pipe index; output: none. Reset clears a halted pipe; abort
// ends every request in progress on the pipe with kErrorOperationAborted.
inline constexpr std::uint32_t kIoctlResetPipe = 0x222035;
inline constexpr std::uint32_t kIoctlAbortPipe = 0x22203D;

inline constexpr std::size_t kInterfaceInfoSize = 1024;
inline constexpr std::size_t kInterfaceInfoPipeCountOffset = 16;
inline constexpr std::size_t kInterfaceInfoFirstPipeOffset = 24;
inline constexpr std::size_t kInterfaceInfoPipeEntrySize = 24;
inline constexpr std::size_t kMaxPipes =
    (kInterfaceInfoSize - kInterfaceInfoFirstPipeOffset) / kInterfaceInfoPipeEntrySize;
inline constexpr std::size_t kDeviceDescriptorSize = 18;

// One pipe of an open board as the interface information describes it.
struct PipeInfo {
  std::uint8_t endpoint = 0;  // 0x01, 0x02 OUT; 0x81, 0x82 IN
  std::uint16_t maxPacketSize = 0;
  std::uint32_t maxTransferSize = 0;
  friend bool operator==(const PipeInfo &, const PipeInfo &) = default;
};

// Writes the 1024-byte interface information for `pipes` (at most kMaxPipes; extra ones dropped).
void EncodeInterfaceInfo(std::span<const PipeInfo> pipes, std::span<std::uint8_t, kInterfaceInfoSize> out);
// Reads it back; a count beyond the buffer is cut to the entries that fit.
std::vector<PipeInfo> DecodeInterfaceInfo(std::span<const std::uint8_t> info);

// ---- Time-outs --------------------------------------------------------------------------------

using Milliseconds = std::chrono::milliseconds;

// The time-out of requests that name none: 5000 ms, or ZOR_USB_TIMEOUT_MS from the environment
// (read once). Tests set a short one.
Milliseconds DefaultTimeout();
void SetDefaultTimeout(Milliseconds timeout);

// ---- An open board ----------------------------------------------------------------------------

// A board opened by path (read/write, shared: several handles and processes may hold one board).
// Requests from several threads are allowed; the board library keeps one in flight per handle.
class Device {
public:
  virtual ~Device() = default;

  // One driver request and the wait for its completion (DeviceIoControl plus
  // GetOverlappedResult). `in`/`inSize` and `out`/`outSize` as the code's comment above says;
  // `transferred` (may be null) receives the byte count, 0 on failure. The request ends with
  // kErrorSemTimeout when it has not completed after `timeout`; the board is left able to take
  // the next request (on the simulator a read that timed out consumed nothing).
  virtual ErrorCode Control(std::uint32_t code, const void *in, std::uint32_t inSize, void *out,
                            std::uint32_t outSize, std::uint32_t *transferred, Milliseconds timeout) = 0;
  ErrorCode Control(std::uint32_t code, const void *in, std::uint32_t inSize, void *out,
                    std::uint32_t outSize, std::uint32_t *transferred) {
    return Control(code, in, inSize, out, outSize, transferred, DefaultTimeout());
  }

  // CancelIoEx from any thread: the request in progress on this handle ends with
  // kErrorOperationAborted. kErrorNotFound when none was in progress.
  virtual ErrorCode Cancel() = 0;
};

// CreateFile on a device path from ListInterfaces / GetInterface. kErrorFileNotFound when the path
// names no present board, kErrorAccessDenied when the system refuses it (see the udev rule).
ErrorCode OpenDevice(const std::string &devicePath, std::unique_ptr<Device> *out);

// Memory for large reads (the board library's data buffer). A board served over a socket (by zorsim,
// or a real board shared by zorusbd) fills a read that lands in it in place, with no copy on the
// way; any other memory works as well, one copy slower. Plain memory where the system has no
// shared memory to give.
std::shared_ptr<std::uint8_t[]> AllocateTransferMemory(std::size_t size);

// Typed forms of the three requests the board library uses.
inline ErrorCode BulkWrite(Device &device, std::uint32_t pipeIndex, const void *data, std::uint32_t size,
                           std::uint32_t *sent, Milliseconds timeout = DefaultTimeout()) {
  return device.Control(kIoctlBulkWrite, &pipeIndex, sizeof pipeIndex, const_cast<void *>(data), size, sent,
                        timeout);
}
inline ErrorCode BulkRead(Device &device, std::uint32_t pipeIndex, void *buffer, std::uint32_t size,
                          std::uint32_t *received, Milliseconds timeout = DefaultTimeout()) {
  return device.Control(kIoctlBulkRead, &pipeIndex, sizeof pipeIndex, buffer, size, received, timeout);
}
// Decoded interface information (request 0x222000).
ErrorCode GetPipes(Device &device, std::vector<PipeInfo> *pipes, Milliseconds timeout = DefaultTimeout());

// ---- Back ends --------------------------------------------------------------------------------

// A source of boards: real ones over libusb, or simulated ones.
class Backend {
public:
  virtual ~Backend() = default;
  // Appends the present members of `interfaceClass`.
  virtual void List(const Guid &interfaceClass, std::vector<DeviceInterface> *out) = 0;
  // Opens a path that this back end listed; kErrorFileNotFound for any other path.
  virtual ErrorCode Open(const std::string &devicePath, std::unique_ptr<Device> *out) = 0;
};

// Real boards: the devices the boards' driver would bind, that is vendor 0x04B4 product 0xA112 and
// vendor 0x2FA3 products 0x0100, 0x0110, 0x0130, 0x0420, 0x02A0 (the pairs of
// platform/usb/60-zor-boards.rules), with bulk endpoints 0x01 and 0x81. A board that also has
// endpoint 0x82 is a member of the second class, any other of the first.
// The system lets one process claim a board, so opening one goes through the user's board broker
// zorusbd (BrokerSocketPath), which claims it once and serves it to every program of the user; the
// first open starts the broker (a program beside the running one), and it ends by itself a short
// while after its last client.
std::shared_ptr<Backend> MakeLibusbBackend();
// The same boards claimed by this process itself: the broker's own side.
std::shared_ptr<Backend> MakeClaimingLibusbBackend();
// The members of `devices` whose paths start with `pathPrefix` ("usb:", "sim:"), opened through
// the broker, whose own back ends open them. MakeLibusbBackend is this over the claiming back end.
std::shared_ptr<Backend> MakeBrokeredBackend(std::shared_ptr<Backend> devices, std::string pathPrefix);
// The broker's socket: "<UserRuntimeDir()>/zorusbd.sock"; empty when there is no safe folder.
std::string BrokerSocketPath();
// The process of the broker that answers there now, or -1.
int BrokerProcess();

// Boards served by zorsim processes through the sockets in `folder`.
std::shared_ptr<Backend> MakeSimulatorBackend(std::string folder);
// The discovery folder: ZOR_SIM_DIR, else "<UserRuntimeDir()>/sim" ($XDG_RUNTIME_DIR/zor/sim, or
// below the fallback folder of platform/runtime_dir.h).
std::string SimulatorFolder();

// While a scope lives, the functions above use exactly `backends` (tests: an in-process simulator
// only). Scopes nest; the innermost wins. Without a scope the process uses libusb then the
// simulator folder; ZOR_USB_BACKENDS ("libusb", "sim" or both, comma-separated) narrows that.
// "sim-brokered" stands for the simulator folder's boards opened through the broker, as real
// boards are (tests of the broker, which has no real board to share).
class BackendScope {
public:
  explicit BackendScope(std::vector<std::shared_ptr<Backend>> backends);
  ~BackendScope();
  BackendScope(const BackendScope &) = delete;
  BackendScope &operator=(const BackendScope &) = delete;

private:
  std::size_t level_;
};

}  // namespace plat::usb
