// Helper program of the register tool's two-process tests: a camera monitor as ZORMon drives the
// board (kind 1), on the shared library. Commands on stdin, one answer line each:
//   start W H     open as the monitor, 8-bit UYVY, idle status, monitoring of a W x H cut-out: code
//   frames N      the next N frames: "ok N <last frame's width> <height>" or the failing code
//   stop          stop and drain until the board is idle again, close: code
//   open K | close K | exit
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ZORUSB20.h"

namespace {

std::string Hex(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", code);
  return text;
}

std::uint32_t Start(std::uint32_t width, std::uint32_t height) {
  ZORUSB20_Init();
  int count = 0;
  std::uint32_t ids[16] = {};
  ZORUSB20_EnumDevice(0, &count, ids);
  if (count > 0) ZORUSB20_DeviceSelect(ids[0]);
  std::uint32_t code = ZORUSB20_Open(ZORUSB20_KIND_MONITOR);
  if (code != ZORUSB20_RET_NORMAL) return code;
  const CaptureParam param{0x41, {0, 0, 0}, 4, 2};
  if ((code = ZORUSB20_SetParam(&param)) != ZORUSB20_RET_NORMAL) return code;
  const unsigned char control[] = {0, 0x01};  // register 0: receiver on, 8-bit bus
  if ((code = ZORUSB20_I2COneBlockWrite(8, 2, 0, control)) != ZORUSB20_RET_NORMAL) return code;
  BoardStatus idle{};
  if ((code = ZORUSB20_GetStatus(&idle)) != ZORUSB20_RET_NORMAL) return code;
  const MonitorWindow window{0, 0, width, height};
  return ZORUSB20_MonStart(&window);
}

std::string Frames(int n) {
  FrameHeader header{};
  std::vector<unsigned char> pixels;
  for (int i = 0; i < n; ++i) {
    int state = 1;
    for (int poll = 0; poll < 10000 && state != 2; ++poll) {
      const std::uint32_t code = ZORUSB20_GetStatus2(&state);
      if (code != ZORUSB20_RET_NORMAL) return Hex(code);
    }
    if (state != 2) return "no frame";
    std::uint32_t code = ZORUSB20_MonGetHeader(&header);
    if (code != ZORUSB20_RET_NORMAL) return Hex(code);
    // UYVY: two bytes a pixel.
    pixels.resize(std::size_t{header.frameWidth} * header.frameHeight * 2);
    std::uint32_t received = 0;
    code = ZORUSB20_MonGetFrame(pixels.data(), static_cast<std::uint32_t>(pixels.size()), &received);
    if (code != ZORUSB20_RET_NORMAL) return Hex(code);
    if (received != pixels.size()) return "short frame";
  }
  return "ok " + std::to_string(n) + " " + std::to_string(header.frameWidth) + " " +
         std::to_string(header.frameHeight);
}

std::uint32_t Stop() {
  std::uint32_t code = ZORUSB20_MonStop();
  if (code != ZORUSB20_RET_NORMAL) return code;
  FrameHeader header{};
  std::vector<unsigned char> pixels;
  for (int state = 2, round = 0; state == 2 && round < 100; ++round) {
    if ((code = ZORUSB20_GetStatus2(&state)) != ZORUSB20_RET_NORMAL) return code;
    if (state != 2) break;
    // Each frame still reported is fetched, so that the next poll looks for another.
    if ((code = ZORUSB20_MonGetHeader(&header)) != ZORUSB20_RET_NORMAL) return code;
    pixels.resize(std::size_t{header.frameWidth} * header.frameHeight * 2);
    std::uint32_t received = 0;
    code = ZORUSB20_MonGetFrame(pixels.data(), static_cast<std::uint32_t>(pixels.size()), &received);
    if (code != ZORUSB20_RET_NORMAL) return code;
  }
  return ZORUSB20_Close(ZORUSB20_KIND_MONITOR);
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string answer;
    if (command == "start") {
      std::uint32_t width = 0, height = 0;
      words >> width >> height;
      answer = Hex(Start(width, height));
    } else if (command == "frames") {
      int n = 0;
      words >> n;
      answer = Frames(n);
    } else if (command == "stop") {
      answer = Hex(Stop());
    } else if (command == "open" || command == "close") {
      int kind = 0;
      words >> kind;
      if (command == "open") {
        ZORUSB20_Init();
        int count = 0;
        ZORUSB20_EnumDevice(0, &count, nullptr);
      }
      answer = Hex(command == "open" ? ZORUSB20_Open(kind) : ZORUSB20_Close(kind));
    } else if (command == "exit") {
      ZORUSB20_End();
      return 0;
    } else {
      answer = "unknown";
    }
    std::printf("%s\n", answer.c_str());
    std::fflush(stdout);
  }
  return 0;
}
