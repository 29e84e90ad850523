// zorsim's socket side: each board on a per-user Unix socket in the discovery folder.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/usb_board_server.h"
#include "zorsim/board.h"

namespace zorsim {

// Serves boards to the USB port's simulator back end (platform/usb_board_server.h), each on a
// socket of its own. Only processes of the same user are answered; every connection is one open
// handle.
class SocketServer {
public:
  explicit SocketServer(std::string folder);
  ~SocketServer();
  SocketServer(const SocketServer &) = delete;
  SocketServer &operator=(const SocketServer &) = delete;

  // Serves `board` as "<folder>/<name>.sock". The folder is made (mode 0700) when missing; a
  // socket file of that name that nobody answers any more is replaced, a live one is not
  // (kErrorAlreadyExists).
  plat::ErrorCode Serve(std::shared_ptr<Board> board, const std::string &name);
  std::string SocketPath(const std::string &name) const;
  // Ends every connection (their handles fail with 1167) and removes the socket files.
  void Stop();

private:
  const std::string folder_;
  plat::usb::BoardServer server_;
};

// Control commands, as zorsim --control and tests send them to a served board:
//   "fault <spec>"   inject a fault (ParseFault)         "strict on" / "strict off"
//   "journal"        one line per entry                  "journal clear"
//   "unknown"        number of unknown-register accesses "gpio <value>"   set the GPIO inputs
// Answers "ok", the requested text, or "error: ...".
std::string HandleControl(Board &board, std::string_view command);
std::string FormatJournalEntry(const JournalEntry &entry);

// Sends one control command to the board behind `socketPath`.
plat::ErrorCode SendControl(const std::string &socketPath, const std::string &command, std::string *reply);

}  // namespace zorsim
