// zorsim's socket side: each board on a socket of its own, and the control commands.
#include "zorsim/server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/usb_socket_wire.h"
#include "zorsim/inprocess.h"

namespace zorsim {

namespace wire = plat::usb::wire;

namespace {

// A simulated board as the socket server hands it out.
class ServedSimBoard final : public plat::usb::ServedBoard {
public:
  explicit ServedSimBoard(std::shared_ptr<Board> board) : board_(std::move(board)) {}

  plat::usb::BoardDescription Describe() override {
    const BoardProfile &p = board_->Profile();
    return {board_->Plugged(), p.interfaceClass, p.vendorId, p.productId, p.speed, board_->InstanceId()};
  }
  // The client's process id goes into the handle, which passes it to the board with each write.
  std::unique_ptr<plat::usb::Device> OpenHandle(int peerPid) override {
    return zorsim::OpenHandle(board_, peerPid);
  }
  std::string Control(std::string_view command) override { return HandleControl(*board_, command); }

private:
  std::shared_ptr<Board> board_;
};

}  // namespace

SocketServer::SocketServer(std::string folder) : folder_(std::move(folder)) {}

SocketServer::~SocketServer() { Stop(); }

std::string SocketServer::SocketPath(const std::string &name) const {
  return folder_ + "/" + name + wire::kSocketSuffix;
}

plat::ErrorCode SocketServer::Serve(std::shared_ptr<Board> board, const std::string &name) {
  // The name becomes one file name inside the folder, so a slash, which would point into another
  // directory, is refused.
  if (name.empty() || name.find('/') != std::string::npos) return plat::kErrorInvalidParameter;
  // Make the folder and any missing parents private to this user.
  for (std::size_t slash = folder_.find('/', 1);; slash = folder_.find('/', slash + 1)) {
    // The search starts at index 1, so the leading slash of an absolute path gives no empty part.
    // For /tmp/a/b the parts are /tmp, /tmp/a and /tmp/a/b, the last one when no slash is left.
    const std::string part = folder_.substr(0, slash);
    // A folder that already exists counts as success and keeps the mode it has.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return plat::kErrorAccessDenied;
    if (slash == std::string::npos) break;
  }
  // The callback below holds this pointer, so the board lives as long as the callback does, and
  // each call hands out the same object.
  auto served = std::make_shared<ServedSimBoard>(std::move(board));
  // One board per socket: a device path in the client's describe is not needed and not looked at.
  return server_.Listen(SocketPath(name),
                        [served](std::string_view, std::shared_ptr<plat::usb::ServedBoard> *out) {
                          *out = served;
                          return plat::kErrorSuccess;
                        });
}

void SocketServer::Stop() { server_.Stop(); }

// Gives one line without a line break. A read by process 1 at 0x080000D0 with tag 5 and the value
// 16 becomes "1 R 0x080000D0 tag=5 0x10".
std::string FormatJournalEntry(const JournalEntry &entry) {
  char head[96];
  const char kind = entry.kind == JournalEntry::Kind::kRead    ? 'R'
                    : entry.kind == JournalEntry::Kind::kWrite ? 'W'
                                                               : 'S';
  // The longest head takes 47 characters, so it fits the buffer with room to spare.
  std::snprintf(head, sizeof head, "%d %c 0x%08X tag=%u%s", entry.process, kind, entry.address, entry.tag,
                entry.unknown ? " unknown" : "");
  std::string line = head;
  for (std::uint32_t v : entry.values) {
    char value[16];
    std::snprintf(value, sizeof value, " 0x%X", v);
    line += value;
  }
  return line;
}

std::string HandleControl(Board &board, std::string_view command) {
  // On a match the prefix is cut off and command holds just the argument. Without a match command
  // is unchanged, so the comparisons further down still see the whole text.
  auto starts = [&](std::string_view prefix) {
    if (command.rfind(prefix, 0) != 0) return false;
    command.remove_prefix(prefix.size());
    return true;
  };
  // The space is part of the prefix, so "fault" with no argument falls through to the unknown
  // command reply.
  if (starts("fault ")) {
    std::optional<Fault> fault = ParseFault(command);
    if (!fault) return "error: unknown fault";
    board.Inject(*fault);
    return "ok";
  }
  if (command == "strict on" || command == "strict off") {
    board.SetStrict(command == "strict on");
    return "ok";
  }
  if (command == "journal") {
    std::string text;
    // One line per entry; an empty journal gives an empty reply, not "ok".
    for (const JournalEntry &entry : board.Journal()) text += FormatJournalEntry(entry) + "\n";
    return text;
  }
  if (command == "journal clear") {
    board.ClearJournal();
    return "ok";
  }
  if (command == "unknown") return std::to_string(board.UnknownAccesses());
  if (starts("gpio ")) {
    try {
      // Base 0 lets the text choose its base: 31, 0x1F and 037 all give the same value. Text that
      // is no number throws and is answered with an error.
      board.SetGpioInputs(static_cast<std::uint8_t>(std::stoul(std::string(command), nullptr, 0)));
    } catch (...) {
      return "error: bad value";
    }
    return "ok";
  }
  return "error: unknown command";
}

// Sends one command and waits for one reply on a connection of its own. The caller's string is
// written just when the complete reply has arrived.
plat::ErrorCode SendControl(const std::string &socketPath, const std::string &command, std::string *reply) {
  const int fd = wire::Connect(socketPath);
  if (fd < 0) return plat::kErrorFileNotFound;
  // Bounds the wait in a receive call to five seconds, so a server that stays silent does not hang
  // the caller.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  wire::Header h;
  h.type = wire::Type::kControl;
  h.id = 1;
  std::uint8_t head[wire::kHeaderSize];
  wire::Header r;
  // This value stands if sending, receiving or decoding fails at some step; a complete reply
  // replaces it.
  plat::ErrorCode result = plat::kErrorDeviceNotConnected;
  if (wire::SendMessage(fd, h,
                        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(command.data()),
                                                      command.size())) &&
      wire::ReceiveAll(fd, head, sizeof head) && wire::DecodeHeader(head, &r) &&
      r.type == wire::Type::kControlReply) {
    std::string text(r.payloadSize, '\0');
    // A reply without payload is complete after its header, so nothing more is read.
    if (r.payloadSize == 0 || wire::ReceiveAll(fd, text.data(), text.size())) {
      if (reply != nullptr) *reply = std::move(text);
      // The result code comes from the other side, so a reply that arrived can still report a
      // failure.
      result = r.a0;
    }
  }
  ::close(fd);
  return result;
}

}  // namespace zorsim
