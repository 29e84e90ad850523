// libusb back end of the USB port that claims real boards itself (zorusbd's side): one handle per board.
#include <libusb.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "libusb_rules.h"
#include "platform/usb_port.h"

namespace plat::usb {

namespace {

constexpr const char *kPathPrefix = "usb:";
// Largest request a pipe takes; libusb splits it into URBs itself.
constexpr std::uint32_t kMaxTransferSize = 4u << 20;

// One libusb context for the process; absent when libusb cannot start (no USB on this machine).
class Context {
public:
  // A failed start leaves the pointer null instead of throwing; List then finds nothing and Open
  // answers kErrorFileNotFound.
  Context() {
    if (libusb_init(&context_) != LIBUSB_SUCCESS) context_ = nullptr;
  }
  ~Context() {
    if (context_ != nullptr) libusb_exit(context_);
  }
  libusb_context *get() const { return context_; }

private:
  libusb_context *context_ = nullptr;
};

// What opening and using a board needs from its descriptors. The position in `pipes` is the pipe
// number that callers pass to Control, so its order must not change after enumeration.
struct BoardEndpoints {
  std::vector<PipeInfo> pipes;
  int interfaceNumber = 0;
};

// The bulk pipes of the first interface of the active configuration.
bool ReadEndpoints(libusb_device *device, BoardEndpoints *out) {
  libusb_config_descriptor *config = nullptr;
  // A device that is not configured has no active configuration, so the first one in its
  // descriptors stands in.
  if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS &&
      libusb_get_config_descriptor(device, 0, &config) != LIBUSB_SUCCESS)
    return false;
  bool found = false;
  if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
    const libusb_interface_descriptor &alt = config->interface[0].altsetting[0];
    out->interfaceNumber = alt.bInterfaceNumber;
    for (int i = 0; i < alt.bNumEndpoints; ++i) {
      const libusb_endpoint_descriptor &e = alt.endpoint[i];
      // Skipped endpoints take no pipe number: with interrupt 0x81, bulk 0x82 and bulk 0x02 in
      // that order, pipe 0 is 0x82 and pipe 1 is 0x02.
      if ((e.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
      // The low 11 bits of wMaxPacketSize are the packet size; the bits above carry other
      // information. 0x0200 gives 512.
      out->pipes.push_back({e.bEndpointAddress, static_cast<std::uint16_t>(e.wMaxPacketSize & 0x7FF),
                            kMaxTransferSize});
    }
    // True even when there are no bulk pipes; InterfaceClassOf then judges the empty address list.
    found = true;
  }
  libusb_free_config_descriptor(config);
  return found;
}

std::vector<std::uint8_t> Addresses(const std::vector<PipeInfo> &pipes) {
  std::vector<std::uint8_t> addresses;
  for (const PipeInfo &p : pipes) addresses.push_back(p.endpoint);
  return addresses;
}

// List builds paths from this text and Open compares against it, so both must keep using it. USB
// allows at most seven port levels, which fit in the array; an error from libusb leaves the bus
// number alone.
std::string LocationOf(libusb_device *device) {
  std::uint8_t ports[8];
  int n = libusb_get_port_numbers(device, ports, sizeof ports);
  if (n < 0) n = 0;
  return detail::LocationText(libusb_get_bus_number(device), std::span<const std::uint8_t>(ports, n));
}

// Owns an open handle whose interface is already claimed. The shared Context keeps libusb running
// until the handle is closed, even if the back end is gone by then.
class LibusbDevice final : public Device {
public:
  LibusbDevice(std::shared_ptr<Context> context, libusb_device_handle *handle, BoardEndpoints endpoints,
               libusb_device_descriptor descriptor)
      : context_(std::move(context)), handle_(handle), endpoints_(std::move(endpoints)), descriptor_(descriptor) {}
  // The interface must be released while the handle is still open. No other thread may still be
  // inside Control or Cancel here.
  ~LibusbDevice() override {
    libusb_release_interface(handle_, endpoints_.interfaceNumber);
    libusb_close(handle_);
  }

  // The two descriptor requests are answered from data stored at open, without touching the bus.
  // The four pipe requests take the pipe number from the first four bytes of `in`.
  ErrorCode Control(std::uint32_t code, const void *in, std::uint32_t inSize, void *out, std::uint32_t outSize,
                    std::uint32_t *transferred, Milliseconds timeout) override {
    // Cleared first, so every early return reports zero bytes.
    if (transferred != nullptr) *transferred = 0;
    if ((in == nullptr && inSize != 0) || (out == nullptr && outSize != 0)) return kErrorInvalidParameter;
    switch (code) {
      case kIoctlGetInterfaceInfo: {
        if (outSize < kInterfaceInfoSize) return kErrorInsufficientBuffer;
        EncodeInterfaceInfo(endpoints_.pipes, std::span<std::uint8_t, kInterfaceInfoSize>(
                                                  static_cast<std::uint8_t *>(out), kInterfaceInfoSize));
        if (transferred != nullptr) *transferred = kInterfaceInfoSize;
        return kErrorSuccess;
      }
      case kIoctlGetDeviceDescriptor: {
        if (outSize < kDeviceDescriptorSize) return kErrorInsufficientBuffer;
        EncodeDescriptor(static_cast<std::uint8_t *>(out));
        if (transferred != nullptr) *transferred = kDeviceDescriptorSize;
        return kErrorSuccess;
      }
      case kIoctlBulkWrite:
      case kIoctlBulkRead:
      case kIoctlResetPipe:
      case kIoctlAbortPipe: break;
      default: return kErrorInvalidParameter;
    }
    std::uint32_t pipe = 0;
    if (inSize < sizeof pipe) return kErrorInvalidParameter;
    // Copied because `in` may not be aligned. It cannot be null here: a null `in` with a nonzero
    // size was refused above.
    std::memcpy(&pipe, in, sizeof pipe);
    if (pipe >= endpoints_.pipes.size()) return kErrorInvalidParameter;
    const PipeInfo &info = endpoints_.pipes[pipe];
    if (code == kIoctlResetPipe) return detail::ErrorFromLibusb(libusb_clear_halt(handle_, info.endpoint));
    if (code == kIoctlAbortPipe) {
      // Takes only mutex_, never requestMutex_, which the running transfer holds; otherwise the
      // abort would wait for the very transfer it should end. With nothing in flight on this
      // endpoint it still succeeds.
      std::lock_guard lock(mutex_);
      if (current_ != nullptr && current_->endpoint == info.endpoint) libusb_cancel_transfer(current_);
      return kErrorSuccess;
    }
    const bool reading = code == kIoctlBulkRead;
    // Bit 7 of an endpoint address is its direction: 0x82 accepts only reads, 0x02 only writes.
    if (reading != ((info.endpoint & 0x80) != 0)) return kErrorInvalidParameter;
    if (outSize > info.maxTransferSize) return kErrorInvalidParameter;
    // `out` is the data buffer in both directions; for a write it holds the bytes to send, since
    // `in` carries the pipe number.
    return Transfer(info.endpoint, static_cast<unsigned char *>(out), outSize, transferred, timeout);
  }

  // Only asks for cancellation and returns at once; the thread inside Transfer gets the outcome
  // through the transfer's status. A transfer that has already finished counts as not found.
  ErrorCode Cancel() override {
    std::lock_guard lock(mutex_);
    if (current_ == nullptr) return kErrorNotFound;
    int r = libusb_cancel_transfer(current_);
    return r == LIBUSB_SUCCESS ? kErrorSuccess : kErrorNotFound;
  }

private:
  struct Completion {
    int done = 0;
  };

  // Runs on whichever thread is handling this context's events, possibly one waiting for another
  // board. It takes no lock.
  static void LIBUSB_CALL OnDone(libusb_transfer *transfer) {
    static_cast<Completion *>(transfer->user_data)->done = 1;
  }

  ErrorCode Transfer(unsigned char endpoint, unsigned char *data, std::uint32_t size, std::uint32_t *transferred,
                     Milliseconds timeout) {
    // Later requests wait here, and their timeout starts only once they are submitted.
    std::lock_guard one(requestMutex_);
    libusb_transfer *transfer = libusb_alloc_transfer(0);
    if (transfer == nullptr) return kErrorNotEnoughMemory;
    Completion completion;
    // libusb reads a timeout of 0 as unlimited, so 0 and negative values become 1 ms; 250 stays
    // 250.
    const auto ms = static_cast<unsigned>(std::max<long long>(1, timeout.count()));
    libusb_fill_bulk_transfer(transfer, handle_, endpoint, data, static_cast<int>(size), OnDone, &completion, ms);
    {
      // Submitting and publishing under one lock means Cancel sees either no transfer or one that
      // is really submitted.
      std::lock_guard lock(mutex_);
      int r = libusb_submit_transfer(transfer);
      if (r != LIBUSB_SUCCESS) {
        libusb_free_transfer(transfer);
        return detail::ErrorFromLibusb(r);
      }
      current_ = transfer;
    }
    while (!completion.done) {
      // Passing the flag lets libusb return when another thread has handled this completion,
      // instead of waiting for a further event.
      int r = libusb_handle_events_completed(context_->get(), &completion.done);
      if (r != LIBUSB_SUCCESS && r != LIBUSB_ERROR_INTERRUPTED) {
        // The loop goes on after an error: libusb still uses the transfer, the caller's buffer and
        // `completion` on this stack until the callback has run.
        libusb_cancel_transfer(transfer);
      }
    }
    {
      // Must come before the free below, or Cancel could reach a freed transfer.
      std::lock_guard lock(mutex_);
      current_ = nullptr;
    }
    const ErrorCode error = detail::ErrorFromTransferStatus(transfer->status);
    if (transferred != nullptr && error == kErrorSuccess) *transferred = static_cast<std::uint32_t>(transfer->actual_length);
    libusb_free_transfer(transfer);
    return error;
  }

  // libusb hands over 16-bit fields in host order; they are written low byte first, as on the
  // wire. A bcdUSB of 0x0210 becomes 0x10, 0x02.
  void EncodeDescriptor(std::uint8_t *out) const {
    const libusb_device_descriptor &d = descriptor_;
    const std::uint8_t bytes[kDeviceDescriptorSize] = {
        d.bLength, d.bDescriptorType, static_cast<std::uint8_t>(d.bcdUSB), static_cast<std::uint8_t>(d.bcdUSB >> 8),
        d.bDeviceClass, d.bDeviceSubClass, d.bDeviceProtocol, d.bMaxPacketSize0,
        static_cast<std::uint8_t>(d.idVendor), static_cast<std::uint8_t>(d.idVendor >> 8),
        static_cast<std::uint8_t>(d.idProduct), static_cast<std::uint8_t>(d.idProduct >> 8),
        static_cast<std::uint8_t>(d.bcdDevice), static_cast<std::uint8_t>(d.bcdDevice >> 8), d.iManufacturer,
        d.iProduct, d.iSerialNumber, d.bNumConfigurations};
    std::memcpy(out, bytes, sizeof bytes);
  }

  std::shared_ptr<Context> context_;
  libusb_device_handle *handle_;
  BoardEndpoints endpoints_;
  libusb_device_descriptor descriptor_;
  std::mutex requestMutex_;  // one transfer in flight per handle
  std::mutex mutex_;         // guards current_ against Cancel
  libusb_transfer *current_ = nullptr;
};

// Keeps no list of boards: List and Open each scan the bus afresh, so a path from List may no
// longer match when it is opened.
class LibusbBackend final : public Backend {
public:
  LibusbBackend() : context_(std::make_shared<Context>()) {}

  void List(const Guid &interfaceClass, std::vector<DeviceInterface> *out) override {
    // These numbers must match what InterfaceClassOf returns; 0 stands for no board class in both
    // places.
    const int wanted = interfaceClass == kFirstInterfaceClass ? 1 : interfaceClass == kSecondInterfaceClass ? 2 : 0;
    if (wanted == 0 || context_->get() == nullptr) return;
    ForEachBoard([&](libusb_device *device, const libusb_device_descriptor &d, const BoardEndpoints &e, int cls) {
      if (cls != wanted) return false;
      const std::string location = LocationOf(device);
      const int speed = libusb_get_device_speed(device);
      out->push_back({kPathPrefix + location, detail::InstanceIdText(d.idVendor, d.idProduct, location), d.idVendor,
                      d.idProduct,
                      speed >= LIBUSB_SPEED_LOW && speed <= LIBUSB_SPEED_SUPER_PLUS ? static_cast<Speed>(speed)
                                                                                    : Speed::kUnknown});
      (void)e;
      return false;
    });
  }

  ErrorCode Open(const std::string &devicePath, std::unique_ptr<Device> *out) override {
    if (devicePath.rfind(kPathPrefix, 0) != 0) return kErrorFileNotFound;
    std::uint8_t bus = 0;
    std::vector<std::uint8_t> ports;
    // The 4 is the length of kPathPrefix and must change with it.
    if (!detail::ParseLocation(std::string_view(devicePath).substr(4), &bus, &ports)) return kErrorFileNotFound;
    if (context_->get() == nullptr) return kErrorFileNotFound;
    ErrorCode result = kErrorFileNotFound;
    const std::string location = detail::LocationText(bus, ports);
    ForEachBoard([&](libusb_device *device, const libusb_device_descriptor &d, const BoardEndpoints &e, int) {
      // No match goes on to the next board and leaves kErrorFileNotFound standing; a match ends
      // the scan, whether opening succeeds or fails.
      if (LocationOf(device) != location) return false;
      libusb_device_handle *handle = nullptr;
      int r = libusb_open(device, &handle);
      if (r != LIBUSB_SUCCESS) {
        result = detail::ErrorFromLibusb(r);
        return true;
      }
      // Lets the claim below detach a kernel driver and the release give it back. The result is
      // ignored because the claim itself shows whether the interface is available.
      libusb_set_auto_detach_kernel_driver(handle, 1);
      // usbfs lets one open handle at a time claim the interface: a second one gets kErrorAccessDenied.
      r = libusb_claim_interface(handle, e.interfaceNumber);
      if (r != LIBUSB_SUCCESS) {
        // No LibusbDevice owns the handle yet, so it has to be closed here.
        libusb_close(handle);
        result = detail::ErrorFromLibusb(r);
        return true;
      }
      *out = std::make_unique<LibusbDevice>(context_, handle, e, d);
      result = kErrorSuccess;
      return true;
    });
    return result;
  }

private:
  // Calls `visit` for each board until it returns true.
  template <typename Visit>
  void ForEachBoard(Visit visit) {
    // Devices are valid only during `visit`, unless it opens them. A negative count means no list
    // was made: the loop does not run and nothing is freed.
    libusb_device **list = nullptr;
    ssize_t count = libusb_get_device_list(context_->get(), &list);
    for (ssize_t i = 0; i < count; ++i) {
      libusb_device_descriptor d;
      if (libusb_get_device_descriptor(list[i], &d) != LIBUSB_SUCCESS || !detail::IsBoardId(d.idVendor, d.idProduct))
        continue;
      BoardEndpoints e;
      if (!ReadEndpoints(list[i], &e)) continue;
      const std::vector<std::uint8_t> addresses = Addresses(e.pipes);
      const int cls = detail::InterfaceClassOf(d.idVendor, d.idProduct, addresses);
      if (cls == 0) continue;
      if (visit(list[i], d, e, cls)) break;
    }
    // The 1 also drops the list's reference to each device; an opened handle keeps its own.
    if (count >= 0) libusb_free_device_list(list, 1);
  }

  std::shared_ptr<Context> context_;
};

}  // namespace

// Each call creates a back end with its own Context, shared with the devices it opens.
std::shared_ptr<Backend> MakeClaimingLibusbBackend() { return std::make_shared<LibusbBackend>(); }

}  // namespace plat::usb
