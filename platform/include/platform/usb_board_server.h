// The server side of the board-socket protocol (platform/usb_socket_wire.h), shared by zorsim, which
// serves simulated boards, and zorusbd, which shares real ones.
//
//   plat::usb::BoardServer server;
//   server.Listen("/run/user/1000/zor/sim/cap0.sock",
//                 [board](std::string_view, std::shared_ptr<plat::usb::ServedBoard> *out) {
//                   *out = board;            // one board per socket: the client names none
//                   return plat::kErrorSuccess;
//                 });
//   ...
//   server.Stop();                           // every client's handle now fails with 1167
//
// Every connection is one open handle of one board. A reader thread takes the client's messages
// and a worker runs its requests one after another, so that an abort reaches a request that waits
// on the board, and a client that leaves (or is killed) in the middle of a request has it cancelled.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/usb_port.h"

namespace plat::usb {

// What a client learns of a board before it uses it.
struct BoardDescription {
  bool plugged = false;
  int interfaceClass = 1;  // 1 first class, 2 second class
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  Speed speed = Speed::kUnknown;
  std::string instanceId;
};

// One board as a server hands it out.
class ServedBoard {
public:
  virtual ~ServedBoard() = default;
  virtual BoardDescription Describe() = 0;
  // The handle of one connection; `peerPid` is the client process.
  virtual std::unique_ptr<Device> OpenHandle(int peerPid) = 0;
  // A text command from a client (zorsim's controls): the answer, "error: ..." when refused.
  virtual std::string Control(std::string_view command);
};

// The board a connection asks for by the device path in its first describe ("" when it names none):
// kErrorSuccess and the board, or the error that the client's open reports.
using BoardResolver =
    std::function<ErrorCode(std::string_view devicePath, std::shared_ptr<ServedBoard> *board)>;

class BoardServer {
public:
  BoardServer();
  ~BoardServer();
  BoardServer(const BoardServer &) = delete;
  BoardServer &operator=(const BoardServer &) = delete;

  // Serves the boards `resolver` finds on a socket at `path` (mode 0600; the folder must be the
  // user's private one). A socket file there that nobody answers any more is replaced; a live one
  // is not (kErrorAlreadyExists).
  ErrorCode Listen(const std::string &path, BoardResolver resolver);
  // Ends every connection (their handles fail with 1167) and removes the socket files.
  void Stop();
  // How long no client has been connected; zero while one is.
  std::chrono::steady_clock::duration IdleTime();

private:
  struct Listener;
  struct Connection;
  void AcceptLoop(Listener *listener);
  void ConnectionEnded();

  std::mutex mutex_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::vector<std::shared_ptr<Connection>> connections_;
  std::size_t live_ = 0;
  std::chrono::steady_clock::time_point idleSince_;
  bool stopped_ = false;
};

}  // namespace plat::usb
