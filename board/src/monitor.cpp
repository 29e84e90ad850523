// Board monitoring: the frame poll.
#include "device.h"
#include "polls.h"
#include "transport.h"

namespace zorusb {

// Monitoring is not built yet: no frame ever waits.
std::uint32_t PollMonitorFrame(std::array<std::uint32_t, 10> &out) {
  out = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  Process().frameReady = false;
  Process().frameBytes = 0;
  return kOk;
}

}  // namespace zorusb
