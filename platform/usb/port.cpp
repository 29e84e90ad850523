// The USB port's front: class identifiers, interface information, time-outs and back-end choice.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "platform/runtime_dir.h"
#include "platform/usb_port.h"

namespace plat::usb {

namespace {

// Gives callers one way to list, open and query USB devices over several back ends. Listing joins
// what the current back ends report, and opening asks them in order until one answers with
// something other than file-not-found. The current back ends come from the newest BackendScope
// still alive, or else from the environment. A registry behind one mutex holds the scopes, the
// default time-out and the libusb back end once made. The little-endian helpers serve the
// interface information block, which one function writes and another reads out of a device's
// control reply.
void PutU16(std::uint8_t *p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void PutU32(std::uint8_t *p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t GetU16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// Widening each byte before the shift matters for p[3]: as a plain int, 0x80 << 24 would reach the
// sign bit.
std::uint32_t GetU32(const std::uint8_t *p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

Milliseconds InitialTimeout() {
  if (const char *text = std::getenv("ZOR_USB_TIMEOUT_MS")) {
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    // The whole text must be a positive number: "250" gives 250 ms, while "250ms", "0" and an
    // empty text fall back to 5000.
    if (end != text && *end == '\0' && value > 0) return Milliseconds(value);
  }
  return Milliseconds(5000);
}

// Shared by the whole process; hold `mutex` for every access to the members. The environment's
// time-out is read once, when the registry is first used, so later changes to that variable have
// no effect.
struct Registry {
  std::mutex mutex;
  Milliseconds defaultTimeout = InitialTimeout();
  std::vector<std::pair<std::size_t, std::vector<std::shared_ptr<Backend>>>> scopes;
  std::size_t nextLevel = 1;
  std::shared_ptr<Backend> libusb;
};

Registry &TheRegistry() {
  static Registry registry;
  return registry;
}

// The default back ends, narrowed by ZOR_USB_BACKENDS.
std::vector<std::shared_ptr<Backend>> DefaultBackends(Registry &r) {
  std::string wanted = "libusb,sim";
  // A variable that is set but empty selects no back end at all, because getline then yields no
  // item.
  if (const char *text = std::getenv("ZOR_USB_BACKENDS")) wanted = text;
  std::vector<std::shared_ptr<Backend>> result;
  std::stringstream list(wanted);
  std::string item;
  // The order of the names is kept and decides both the listing order and who is asked first on
  // open. Names that match nothing are skipped.
  while (std::getline(list, item, ',')) {
    if (item == "libusb") {
      // Made on first demand and then reused by later calls, whereas the simulator back ends are
      // built anew each time. The caller must hold r.mutex, since this writes to the registry.
      if (!r.libusb) r.libusb = MakeLibusbBackend();
      result.push_back(r.libusb);
    } else if (item == "sim") {
      result.push_back(MakeSimulatorBackend(SimulatorFolder()));
    } else if (item == "sim-brokered") {
      result.push_back(MakeBrokeredBackend(MakeSimulatorBackend(SimulatorFolder()), "sim:"));
    }
  }
  return result;
}

// Hands out copies of the shared pointers, so the lock is free again before a back end runs, and a
// scope that ends meanwhile cannot destroy a back end in use.
std::vector<std::shared_ptr<Backend>> CurrentBackends() {
  Registry &r = TheRegistry();
  std::lock_guard lock(r.mutex);
  if (!r.scopes.empty()) return r.scopes.back().second;
  return DefaultBackends(r);
}

}  // namespace

std::string Guid::ToString() const {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
                data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
  return text;
}

void EncodeInterfaceInfo(std::span<const PipeInfo> pipes, std::span<std::uint8_t, kInterfaceInfoSize> out) {
  // Clearing first leaves unused entries, and bytes 3 to 15 of the used ones, at zero.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  // Pipes beyond kMaxPipes are dropped, and the clipped count is the one stored, so count and
  // entries agree.
  const std::size_t count = std::min(pipes.size(), kMaxPipes);
  PutU32(out.data() + kInterfaceInfoPipeCountOffset, static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t *entry = out.data() + kInterfaceInfoFirstPipeOffset + i * kInterfaceInfoPipeEntrySize;
    PutU16(entry, pipes[i].maxPacketSize);
    entry[2] = pipes[i].endpoint;
    PutU32(entry + 16, pipes[i].maxTransferSize);
  }
}

std::vector<PipeInfo> DecodeInterfaceInfo(std::span<const std::uint8_t> info) {
  std::vector<PipeInfo> pipes;
  // Also keeps the subtraction below from wrapping around.
  if (info.size() < kInterfaceInfoFirstPipeOffset) return pipes;
  std::size_t count = GetU32(info.data() + kInterfaceInfoPipeCountOffset);
  const std::size_t fit = (info.size() - kInterfaceInfoFirstPipeOffset) / kInterfaceInfoPipeEntrySize;
  // The count comes from the reply itself, so it is capped by the whole entries that fit: a count
  // of 5 with room for two and a half entries yields 2 pipes.
  count = std::min(count, fit);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t *entry = info.data() + kInterfaceInfoFirstPipeOffset + i * kInterfaceInfoPipeEntrySize;
    pipes.push_back({entry[2], GetU16(entry), GetU32(entry + 16)});
  }
  return pipes;
}

Milliseconds DefaultTimeout() {
  Registry &r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.defaultTimeout;
}

void SetDefaultTimeout(Milliseconds timeout) {
  Registry &r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.defaultTimeout = timeout;
}

std::vector<DeviceInterface> ListInterfaces(const Guid &interfaceClass) {
  std::vector<DeviceInterface> members;
  for (const auto &backend : CurrentBackends()) backend->List(interfaceClass, &members);
  // The cut comes after all back ends have added theirs, so members of the last ones are lost
  // first.
  if (members.size() > kMaxMembers) members.resize(kMaxMembers);
  return members;
}

// Lists afresh on each call, so an index refers to the boards present at that moment. Callers can
// count up from 0 until kErrorNoMoreItems.
ErrorCode GetInterface(const Guid &interfaceClass, unsigned memberIndex, DeviceInterface *out) {
  if (out == nullptr) return kErrorInvalidParameter;
  std::vector<DeviceInterface> members = ListInterfaces(interfaceClass);
  if (memberIndex >= members.size()) return kErrorNoMoreItems;
  *out = std::move(members[memberIndex]);
  return kErrorSuccess;
}

ErrorCode OpenDevice(const std::string &devicePath, std::unique_ptr<Device> *out) {
  if (out == nullptr) return kErrorInvalidParameter;
  out->reset();
  for (const auto &backend : CurrentBackends()) {
    ErrorCode error = backend->Open(devicePath, out);
    // Only file-not-found passes the path on. Any other failure is final, so the caller sees the
    // real reason from the back end that knew the path.
    if (error != kErrorFileNotFound) return error;
  }
  return kErrorFileNotFound;
}

ErrorCode GetPipes(Device &device, std::vector<PipeInfo> *pipes, Milliseconds timeout) {
  std::uint8_t info[kInterfaceInfoSize];
  std::uint32_t got = 0;
  ErrorCode error = device.Control(kIoctlGetInterfaceInfo, nullptr, 0, info, sizeof info, &got, timeout);
  if (error != kErrorSuccess) return error;
  *pipes = DecodeInterfaceInfo(std::span<const std::uint8_t>(info, got));
  return kErrorSuccess;
}

std::string SimulatorFolder() {
  if (const char *dir = std::getenv("ZOR_SIM_DIR"); dir != nullptr && *dir != '\0') return dir;
  const std::string runtime = UserRuntimeDir();
  return runtime.empty() ? std::string() : runtime + "/sim";  // no safe folder: no simulated boards
}

std::string BrokerSocketPath() {
  const std::string runtime = UserRuntimeDir();
  return runtime.empty() ? std::string() : runtime + "/zorusbd.sock";
}

BackendScope::BackendScope(std::vector<std::shared_ptr<Backend>> backends) {
  Registry &r = TheRegistry();
  std::lock_guard lock(r.mutex);
  // Levels are not reused, so each destructor finds its own entry even when scopes end out of
  // order: with 1 and 2 alive, ending 1 leaves 2 in force.
  level_ = r.nextLevel++;
  r.scopes.emplace_back(level_, std::move(backends));
}

BackendScope::~BackendScope() {
  Registry &r = TheRegistry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.scopes, [this](const auto &scope) { return scope.first == level_; });
}

}  // namespace plat::usb
