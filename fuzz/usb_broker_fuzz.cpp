// Fuzz target: whatever a client sends to the board broker (describes naming any path, requests,
// aborts, controls, buffer offers), after a describe of its one simulated board or without one.
// The broker must answer or hang up, never crash, and stay able to serve.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "broker.h"
#include "fuzz_runtime_dir.h"
#include "platform/usb_socket_wire.h"
#include "zorsim/inprocess.h"

namespace {

struct Broker {
  Broker() {
    sim->Add(*zorsim::FindProfile("mipi2"));
    std::vector<plat::usb::DeviceInterface> members;
    sim->List(plat::usb::kSecondInterfaceClass, &members);
    path = members.at(0).devicePath;
    socket = plat::usb::BrokerSocketPath();
    if (broker.Listen(socket) != plat::kErrorSuccess) std::abort();
  }
  std::shared_ptr<zorsim::InProcessBackend> sim = std::make_shared<zorsim::InProcessBackend>();
  plat::usb::Broker broker{{sim}};
  std::string path;
  std::string socket;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  UseOwnRuntimeDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static Broker broker;
  namespace wire = plat::usb::wire;
  const int fd = wire::Connect(broker.socket);
  if (fd < 0) std::abort();  // the broker stopped serving
  if (size > 0 && (data[0] & 1) != 0) {
    wire::Header describe;
    wire::SendMessage(fd, describe,
                      {reinterpret_cast<const std::uint8_t *>(broker.path.data()), broker.path.size()});
  }
  if (size > 1) wire::SendAll(fd, data + 1, size - 1);
  ::shutdown(fd, SHUT_WR);
  // Everything the broker answers, until it hangs up (it does once it has read the end). libFuzzer's
  // own alarm interrupts the waits; they go on until the broker has had 20 s in all.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::uint8_t sink[4096];
  for (;;) {
    if (!wire::WaitReadable(fd, deadline)) std::abort();  // the broker hangs on this client
    const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  ::close(fd);
  // The broker hangs up before its connection lets the board go: wait for that, so that what the
  // input allocated is freed before the leak check that follows it.
  while (broker.broker.IdleTime() == std::chrono::steady_clock::duration::zero()) {
    if (std::chrono::steady_clock::now() > deadline) std::abort();  // the connection never ends
    std::this_thread::yield();
  }
  return 0;
}
