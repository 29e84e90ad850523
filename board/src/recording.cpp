// Board recording: the recording poll.
#include "device.h"
#include "polls.h"
#include "transport.h"

namespace zorusb {

// Recording is not built yet: no recording ever finishes.
std::uint32_t PollRecording(std::array<std::uint32_t, 6> &out) {
  out = {1, 1, 0, 0, 0, 0};
  Process().frameReady = false;
  Process().frameBytes = 0;
  return kOk;
}

}  // namespace zorusb
