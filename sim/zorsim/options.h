// zorsim's command line.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "zorsim/board.h"

namespace zorsim {

struct BoardOptions {
  BoardProfile profile;
  std::string name;  // socket name; "<profile>-<index>" when not given
  std::vector<Fault> faults;
  bool strict = false;
};

struct Options {
  std::vector<BoardOptions> boards;
  std::string folder;          // empty: the port's SimulatorFolder()
  std::string controlSocket;   // --control: send `controlCommand` to a running board and exit
  std::string controlCommand;
  bool help = false;
};

// Parses the arguments (without the program name). Board options apply to the board of the last
// --profile (a "parallel" board when none came yet). On failure `error` says why.
std::optional<Options> ParseOptions(const std::vector<std::string> &args, std::string *error);
const char *Usage();

}  // namespace zorsim
