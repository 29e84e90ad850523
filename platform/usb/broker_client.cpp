// Boards opened through the user's board broker zorusbd, which is started when nobody answers.
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/process.h"
#include "platform/usb_port.h"
#include "platform/usb_socket_wire.h"
#include "socket_device.h"

namespace plat::usb {

namespace {

constexpr const char *kBrokerProgram = "zorusbd";
// How long an open waits for a broker that it started to answer.
constexpr auto kBrokerStartTime = std::chrono::seconds(5);
// A broker that was started but does not answer yet is started again after this long (the first
// one may have been a broker on its way out that found the other still there).
constexpr auto kBrokerRestartAfter = std::chrono::milliseconds(500);
constexpr auto kBrokerPoll = std::chrono::milliseconds(5);

class BrokeredBackend final : public Backend {
public:
  BrokeredBackend(std::shared_ptr<Backend> devices, std::string pathPrefix)
      : devices_(std::move(devices)), prefix_(std::move(pathPrefix)) {}

  void List(const Guid &interfaceClass, std::vector<DeviceInterface> *out) override {
    std::vector<DeviceInterface> members;
    devices_->List(interfaceClass, &members);
    for (DeviceInterface &member : members)
      if (member.devicePath.rfind(prefix_, 0) == 0) out->push_back(std::move(member));
  }

  ErrorCode Open(const std::string &devicePath, std::unique_ptr<Device> *out) override {
    if (devicePath.rfind(prefix_, 0) != 0) return kErrorFileNotFound;
    const std::string socket = BrokerSocketPath();
    if (socket.empty()) return kErrorAccessDenied;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + kBrokerStartTime;
    Clock::time_point lastStart{};
    for (;;) {
      if (const int fd = wire::Connect(socket); fd >= 0) {
        BoardDescription d;
        const std::optional<ErrorCode> answer = detail::Describe(fd, devicePath, &d);
        if (answer == kErrorSuccess && d.plugged) {
          *out = detail::MakeSocketDevice(fd);
          return kErrorSuccess;
        }
        ::close(fd);
        if (answer) return *answer == kErrorSuccess ? kErrorFileNotFound : *answer;
        // No answer: a broker on its way out. Start the next one.
      }
      const Clock::time_point now = Clock::now();
      if (now >= deadline) return kErrorFileNotFound;
      if (now - lastStart >= kBrokerRestartAfter) {
        lastStart = now;
        if (const ErrorCode error = StartSibling(kBrokerProgram, {}); error != kErrorSuccess) return error;
      }
      std::this_thread::sleep_for(kBrokerPoll);
    }
  }

private:
  std::shared_ptr<Backend> devices_;
  std::string prefix_;
};

}  // namespace

std::shared_ptr<Backend> MakeBrokeredBackend(std::shared_ptr<Backend> devices, std::string pathPrefix) {
  return std::make_shared<BrokeredBackend>(std::move(devices), std::move(pathPrefix));
}

int BrokerProcess() {
  const int fd = wire::Connect(BrokerSocketPath());
  if (fd < 0) return -1;
  const std::optional<int> pid = wire::PeerOfOwnUser(fd);
  ::close(fd);
  return pid.value_or(-1);
}

std::shared_ptr<Backend> MakeLibusbBackend() {
  return MakeBrokeredBackend(MakeClaimingLibusbBackend(), "usb:");
}

}  // namespace plat::usb
