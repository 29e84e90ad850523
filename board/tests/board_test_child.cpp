// Helper program for the two-process tests: runs library calls named on stdin, one answer per line.
//   init | end | enum | open K | close K | read ADDRESS (hex) | exit
//   i2cw DEV BYTES (hex digits, two per byte) | i2cr DEV COUNT
//   monstart (the whole camera) | frame (quick status until a frame waits) | status (run state)
//   select INDEX | info (identifier characters) | size (run state and camera size of the status)
//   rec FRAMES (a whole recording: its code, total bytes and sample size code)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZORUSB20.h"

// Makes library calls on behalf of a parent process: it reads a line from stdin, splits off the
// command word, makes the call and prints the result, mostly a code in hex followed by values. A
// command gets one line back, except exit, which ends the program without an answer; the end of
// the input ends it too. Library state lives on between commands, so the parent has to send them
// in the order the library needs, such as init before open.
int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    char answer[64];
    if (command == "init") {
      std::snprintf(answer, sizeof answer, "%s", ZORUSB20_Init() != nullptr ? "ok" : "null");
    } else if (command == "end") {
      std::snprintf(answer, sizeof answer, "%x", ZORUSB20_End());
    } else if (command == "enum") {
      // Stays -1 in the answer if the call writes no count.
      int count = -1;
      const uint32_t r = ZORUSB20_EnumDevice(0, &count, nullptr);
      std::snprintf(answer, sizeof answer, "%x %d", r, count);
    } else if (command == "open" || command == "close") {
      int kind = 0;
      words >> kind;
      std::snprintf(answer, sizeof answer, "%x",
                    command == "open" ? ZORUSB20_Open(kind) : ZORUSB20_Close(kind));
    } else if (command == "read") {
      std::string address;
      words >> address;
      uint32_t value = 0;
      const uint32_t r = ZORUSB20_ReadReg(static_cast<uint32_t>(std::stoul(address, nullptr, 16)), &value);
      std::snprintf(answer, sizeof answer, "%x %x", r, value);
    } else if (command == "i2cw") {
      int device = 0;
      std::string hex;
      words >> device >> hex;
      std::vector<unsigned char> bytes;
      // Takes whole digit pairs: 0001 gives the bytes 00 and 01, and an odd last digit is dropped.
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
      std::snprintf(answer, sizeof answer, "%x",
                    ZORUSB20_I2COneBlockWrite(device, static_cast<unsigned>(bytes.size()), 0, bytes.data()));
    } else if (command == "i2cr") {
      int device = 0;
      unsigned count = 0;
      words >> device >> count;
      unsigned char bytes[16] = {};
      // The limit also keeps the answer inside its buffer: up to 8 digits of code plus 16 times 3
      // characters is 56, below 64.
      if (count > sizeof bytes) count = sizeof bytes;
      int at = std::snprintf(answer, sizeof answer, "%x", ZORUSB20_I2COneBlockRead(device, count, 0, bytes));
      for (unsigned i = 0; i < count; ++i) at += std::snprintf(answer + at, sizeof answer - at, " %02x", bytes[i]);
    } else if (command == "monstart") {
      BoardStatus idle{};
      const uint32_t r = ZORUSB20_GetStatus(&idle);
      const MonitorWindow window{0, 0, idle.cameraWidth, idle.cameraHeight};
      // MonStart is called even when the status fails, so the answer holds both codes, the status
      // code first.
      std::snprintf(answer, sizeof answer, "%x %x", r, ZORUSB20_MonStart(&window));
    } else if (command == "frame") {
      int state = 1;
      uint32_t r = ZORUSB20_RET_NORMAL;
      // Bounded, so a board that sends no frame still gives the parent an answer, with a state
      // other than 2; an error ends the polling at once.
      for (int poll = 0; poll < 500 && state != 2 && r == ZORUSB20_RET_NORMAL; ++poll) r = ZORUSB20_GetStatus2(&state);
      std::snprintf(answer, sizeof answer, "%x %d", r, state);
    } else if (command == "status") {
      BoardStatus status{};
      const uint32_t r = ZORUSB20_GetStatus(&status);
      std::snprintf(answer, sizeof answer, "%x %x", r, status.runState);
    } else if (command == "select") {
      unsigned index = 0;
      words >> index;
      ZORUSB20_DeviceSelect(index);
      std::snprintf(answer, sizeof answer, "ok");
    } else if (command == "info") {
      BoardInfo info{};
      const uint32_t r = ZORUSB20_GetBoardInfo(&info);
      std::snprintf(answer, sizeof answer, "%x %08x", r, info.idChars);
    } else if (command == "size") {
      BoardStatus status{};
      const uint32_t r = ZORUSB20_GetStatus(&status);
      std::snprintf(answer, sizeof answer, "%x %x %u %u", r, status.runState, status.cameraWidth,
                    status.cameraHeight);
    } else if (command == "rec") {
      unsigned frames = 1;
      words >> frames;
      BoardStatus status{};
      uint32_t r = ZORUSB20_GetStatus(&status);  // the camera size the recording is sized by
      const RecordRequest request{frames, 0, 0};
      // r carries the first failure through the steps below: once it is not normal, the later
      // library calls are skipped and it is what gets printed.
      if (r == ZORUSB20_RET_NORMAL) r = ZORUSB20_RecStart(&request);
      int state = 1;
      for (int poll = 0; poll < 500 && state != 2 && r == ZORUSB20_RET_NORMAL; ++poll) {
        r = ZORUSB20_GetStatus2(&state);
        // Real time: 500 pauses of 10 ms give a recording about 5 seconds to finish.
        if (state != 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      RecHeader header{};
      if (r == ZORUSB20_RET_NORMAL) r = ZORUSB20_RecGetHeader(&header);
      // Rounded up to a multiple of 64, so 100 bytes get a buffer of 128, while the call is told
      // the exact total.
      std::vector<unsigned char> bytes((header.totalBytes + 63) / 64 * 64);
      uint32_t delivered = 0;
      if (r == ZORUSB20_RET_NORMAL && state == 2)
        r = ZORUSB20_RecGetFrames(bytes.data(), header.totalBytes, &delivered);
      std::snprintf(answer, sizeof answer, "%x %d %u %u", r, state, delivered, unsigned{header.sampleCode});
    } else if (command == "exit") {
      return 0;
    } else {
      std::snprintf(answer, sizeof answer, "unknown");
    }
    std::printf("%s\n", answer);
    // Output to a pipe is block-buffered, so without the flush the parent would wait for an answer
    // still held here.
    std::fflush(stdout);
  }
  return 0;
}
