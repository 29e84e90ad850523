// The data-pipe polls behind the status functions: one for monitoring, one for recording.
#pragma once
#include <array>
#include <cstdint>

namespace zorusb {

// One monitoring poll. out: the first ten words of the frame header as the status functions read
// them (word 1 = 2 when a frame waits in this process, 1 otherwise; words 2-7 sizes). 1 or the
// read's failure code.
std::uint32_t PollMonitorFrame(std::array<std::uint32_t, 10> &out);

// One recording poll. out: six words, word 1 = 2 when a finished recording waits in this process.
std::uint32_t PollRecording(std::array<std::uint32_t, 6> &out);

// The run of a monitor that died without stopping it, found while other processes kept the shared
// state: the board's stream is stopped and the run state made idle, as a stop would have left them.
void EndRunOfDeadMonitor();

}  // namespace zorusb
