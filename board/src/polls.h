// The data-pipe polls behind the status functions: one for monitoring, one for recording.
#pragma once
#include <array>
#include <cstdint>

namespace zorusb {

// One monitoring poll. out: the first ten words of the frame header as the status functions read
// them (word 1 = 2 when a frame waits in this process, 1 otherwise; words 2-7 sizes). 1 or the
// read's failure code.
std::uint32_t PollMonitorFrame(std::array<std::uint32_t, 10> &out);

// Switches frame memory and stream off and makes the board idle: the end of a monitoring run that
// a poll would otherwise find once the board's ring is empty, or of a monitor that died without
// stopping it while other processes kept the shared state. An idle board is left as it is.
void EndMonitoringRun();
// The monitor kind's holder died without closing: the open board's run ends as above, and a run it
// left on another board (only the monitor kind monitors) turns idle without a word to that board.
void EndRunsOfDeadMonitor();

// One recording poll. out: six words, word 1 = 2 when a finished recording waits in this process.
std::uint32_t PollRecording(std::array<std::uint32_t, 6> &out);

}  // namespace zorusb
