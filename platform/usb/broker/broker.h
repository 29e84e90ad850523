// The heart of zorusbd, the user's board broker: each board is opened once, when the first client
// names it, and shared by every client of the user until the last one leaves.
//
//   plat::usb::Broker broker({plat::usb::MakeClaimingLibusbBackend()});
//   broker.Listen(plat::usb::BrokerSocketPath());
//   ... clients open boards with MakeLibusbBackend() ...
//   if (broker.IdleTime() > linger) broker.Stop();
//
// Requests of all clients of one board take turns on the board's one handle, in the order they
// come; each keeps its own time-out (the wait for its turn included) and can be cancelled alone.
// When the board is unplugged, every client's next request ends with kErrorDeviceNotConnected,
// and the next open of the same path opens the board again.
#pragma once
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/usb_board_server.h"
#include "platform/usb_port.h"

namespace plat::usb {

class Broker {
public:
  // `devices`: where the boards come from (libusb claiming them; a simulator in tests). A client
  // can open only a path that one of them lists.
  explicit Broker(std::vector<std::shared_ptr<Backend>> devices);
  ~Broker();
  Broker(const Broker &) = delete;
  Broker &operator=(const Broker &) = delete;

  ErrorCode Listen(const std::string &socketPath);
  void Stop();
  // How long no client has been connected; zero while one is.
  std::chrono::steady_clock::duration IdleTime() { return server_.IdleTime(); }

private:
  class SharedBoard;
  ErrorCode Resolve(std::string_view devicePath, std::shared_ptr<ServedBoard> *out);

  const std::vector<std::shared_ptr<Backend>> devices_;
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<SharedBoard>, std::less<>> boards_;
  BoardServer server_;
};

}  // namespace plat::usb
