// The client side of the board-socket protocol, shared by the simulator back end (boards of zorsim)
// and the libusb back end (real boards shared by zorusbd).
#pragma once
#include <memory>
#include <optional>
#include <string_view>

#include "platform/usb_board_server.h"
#include "platform/usb_port.h"
#include "platform/usb_socket_wire.h"

namespace plat::usb::detail {

// Asks the server behind `fd` for the board at `devicePath` ("" for a server of one board). The
// server's answer (kErrorSuccess and `out`, or the error it gives); nothing when the connection
// failed or the server does not speak the protocol.
std::optional<ErrorCode> Describe(int fd, std::string_view devicePath, BoardDescription *out);

// An open handle over a connection that a describe found plugged; takes `fd`.
std::unique_ptr<Device> MakeSocketDevice(int fd);

// Makes `memory` transfer memory of this process: a large read into it through a socket handle
// lands in place. Besides AllocateTransferMemory, the board server registers the transfer memory a
// client gave it, so that the broker hands it on to the board's own server (zorsim) and a read
// crosses both hops without a copy. `memory` must keep its descriptor.
void RegisterTransferMemory(const std::shared_ptr<wire::SharedBuffer> &memory);

}  // namespace plat::usb::detail
