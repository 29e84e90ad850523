// The simulator inside a test process: boards reached through the USB port without zorsim.
//
//   auto sim = std::make_shared<zorsim::InProcessBackend>();
//   std::shared_ptr<zorsim::Board> board = sim->Add(*zorsim::FindProfile("mipi2"));
//   plat::usb::BackendScope scope({sim});   // the port now sees exactly these boards
//   ... plat::usb::ListInterfaces / OpenDevice / Control as with real boards ...
//   board->Journal(); board->Inject(*zorsim::ParseFault("silence"));
#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "platform/usb_port.h"
#include "zorsim/board.h"

namespace zorsim {

// A handle on a board as the port's back ends hand it out; `process` goes into the journal.
// The handle belongs to the board's generation at this call: after an unplug it fails for good.
std::unique_ptr<plat::usb::Device> OpenHandle(std::shared_ptr<Board> board, int process);

class InProcessBackend : public plat::usb::Backend {
public:
  InProcessBackend();
  // Boards are members of their profile's class in the order they were added ("simproc:<n>/<i>").
  std::shared_ptr<Board> Add(BoardProfile profile);
  void Add(std::shared_ptr<Board> board);
  std::vector<std::shared_ptr<Board>> Boards() const;

  void List(const plat::usb::Guid &interfaceClass, std::vector<plat::usb::DeviceInterface> *out) override;
  plat::ErrorCode Open(const std::string &devicePath, std::unique_ptr<plat::usb::Device> *out) override;

private:
  const std::string prefix_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Board>> boards_;
};

}  // namespace zorsim
