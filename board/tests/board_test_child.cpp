// Helper program for the two-process tests: runs library calls named on stdin, one answer per line.
//   init | end | enum | open K | close K | read ADDRESS (hex) | exit
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "ZORUSB20.h"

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
    } else if (command == "exit") {
      return 0;
    } else {
      std::snprintf(answer, sizeof answer, "unknown");
    }
    std::printf("%s\n", answer);
    std::fflush(stdout);
  }
  return 0;
}
