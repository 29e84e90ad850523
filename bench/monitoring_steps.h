// The monitor's steps on the board library for the monitoring benchmarks: a full-HD UYVY camera on
// the 8-bit bus, started, taken frame by frame as the capture thread does, and stopped.
#pragma once
#include <cstdint>
#include <vector>

#include "ZORUSB20.h"

namespace bench {

inline constexpr std::uint32_t kWidth = 1920;
inline constexpr std::uint32_t kHeight = 1080;
inline constexpr std::uint32_t kFrameBytes = kWidth * kHeight * 2;

// Init, open as the monitor, set-up and monitoring start: true when frames flow.
inline bool StartMonitoring() {
  if (ZORUSB20_Init() == nullptr || ZORUSB20_Open(ZORUSB20_KIND_MONITOR) != ZORUSB20_RET_NORMAL) return false;
  const CaptureParam param{0x41, {0, 0, 0}, 16, 2};
  unsigned char narrowBus[] = {0, 0x01};
  BoardStatus idle{};
  const MonitorWindow window{0, 0, kWidth, kHeight};
  return ZORUSB20_SetParam(&param) == ZORUSB20_RET_NORMAL &&
         ZORUSB20_I2COneBlockWrite(8, 2, 0, narrowBus) == ZORUSB20_RET_NORMAL &&
         ZORUSB20_GetStatus(&idle) == ZORUSB20_RET_NORMAL && idle.cameraWidth == kWidth &&
         ZORUSB20_MonStart(&window) == ZORUSB20_RET_NORMAL;
}

// What the capture thread does per frame: status until a frame waits, its header, then the frame
// into `frame` (kFrameBytes). False when a step fails.
inline bool TakeFrame(std::vector<std::uint8_t> &frame) {
  int status = 1;
  while (status != 2)
    if (ZORUSB20_GetStatus2(&status) != ZORUSB20_RET_NORMAL) return false;
  FrameHeader header{};
  std::uint32_t received = 0;
  return ZORUSB20_MonGetHeader(&header) == ZORUSB20_RET_NORMAL && header.frameWidth == kWidth &&
         ZORUSB20_MonGetFrame(frame.data(), kFrameBytes, &received) == ZORUSB20_RET_NORMAL;
}

// Monitoring stop and the drain of the frames still reported (when it `started`), close, end.
inline void StopMonitoring(bool started) {
  if (started) {
    ZORUSB20_MonStop();
    std::vector<std::uint8_t> scratch(kFrameBytes);
    int state = 2;
    for (int i = 0; i < 64 && state == 2; ++i) {
      if (ZORUSB20_GetStatus2(&state) != ZORUSB20_RET_NORMAL) break;
      std::uint32_t received = 0;
      if (state == 2) ZORUSB20_MonGetFrame(scratch.data(), kFrameBytes, &received);
    }
  }
  ZORUSB20_Close(ZORUSB20_KIND_MONITOR);
  ZORUSB20_End();
}

}  // namespace bench
