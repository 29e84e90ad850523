// Simulator back end of the USB port: boards served by zorsim over per-user Unix sockets.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/usb_port.h"
#include "platform/usb_socket_wire.h"
#include "socket_device.h"

namespace plat::usb {

namespace {

// Finds simulated boards by scanning a folder for socket files and asking each one to describe
// itself. Listing uses a short-lived connection per socket and reports a path made of the prefix
// and the socket's file path. Opening takes such a path apart, connects and describes again, since
// the board may have gone since the listing, and then keeps the connection for the device. No
// board state is held between calls.
constexpr const char *kPathPrefix = "sim:";

class SimulatorBackend final : public Backend {
public:
  explicit SimulatorBackend(std::string folder) : folder_(std::move(folder)) {}

  void List(const Guid &interfaceClass, std::vector<DeviceInterface> *out) override {
    const int wanted = interfaceClass == kFirstInterfaceClass    ? 1
                       : interfaceClass == kSecondInterfaceClass ? 2
                                                                 : 0;
    if (wanted == 0) return;
    for (const std::string &socketPath : Sockets()) {
      int fd = wire::Connect(socketPath);
      if (fd < 0) continue;  // left behind by a zorsim that was killed
      BoardDescription d;
      const std::optional<ErrorCode> answer = detail::Describe(fd, {}, &d);
      ::close(fd);
      // An empty `answer`, meaning no usable reply came, also compares unequal to kErrorSuccess,
      // so it is skipped like a refusal.
      if (answer != kErrorSuccess || !d.plugged || d.interfaceClass != wanted) continue;
      out->push_back({kPathPrefix + socketPath, d.instanceId, d.vendorId, d.productId, d.speed});
    }
  }

  ErrorCode Open(const std::string &devicePath, std::unique_ptr<Device> *out) override {
    // File-not-found makes OpenDevice try the next back end, so paths of other back ends must get
    // exactly this answer.
    if (devicePath.rfind(kPathPrefix, 0) != 0) return kErrorFileNotFound;
    int fd = wire::Connect(devicePath.substr(std::strlen(kPathPrefix)));
    if (fd < 0) return kErrorFileNotFound;
    BoardDescription d;
    // Until the device is made the descriptor belongs to this function and must be closed here;
    // afterwards the device's destructor closes it.
    if (detail::Describe(fd, {}, &d) != kErrorSuccess || !d.plugged) {
      ::close(fd);
      return kErrorFileNotFound;
    }
    *out = detail::MakeSocketDevice(fd);
    return kErrorSuccess;
  }

private:
  std::vector<std::string> Sockets() const {
    std::vector<std::string> paths;
    DIR *dir = ::opendir(folder_.c_str());
    // A folder that cannot be opened counts as one without boards.
    if (dir == nullptr) return paths;
    const std::string suffix = wire::kSocketSuffix;
    while (dirent *entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        paths.push_back(folder_ + "/" + name);
    }
    ::closedir(dir);
    std::sort(paths.begin(), paths.end());  // member indexes stay stable while boards stay
    return paths;
  }

  std::string folder_;
};

}  // namespace

std::shared_ptr<Backend> MakeSimulatorBackend(std::string folder) {
  return std::make_shared<SimulatorBackend>(std::move(folder));
}

}  // namespace plat::usb
