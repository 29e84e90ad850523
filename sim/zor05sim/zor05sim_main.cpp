// zor05sim: makes, shows and sets faults on the simulated module boards that the ZOR05API stand-in uses.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "modsim/module_board.h"
#include "platform/runtime_dir.h"

namespace {

// Works on the state file of the simulated boards from the command line, so that faults can be set
// for another process that has the same file attached. main settles the path first, from --state
// or else from StatePath(), and then runs one command. The create command parses its list and
// writes the file without attaching. The other commands attach first and therefore fail until the
// boards have been made. The exit code is 0 on success, 1 with a message on stderr when a command
// fails, and 2 when no command is given.
constexpr const char *kUsage =
    "usage: zor05sim [--state FILE] COMMAND\n"
    "  create LIST                    make the boards of LIST anew (see ZOR05_SIM_BOARDS)\n"
    "  show                           list the boards\n"
    "  fault NAME [F:I] [skip=N] [times=N]\n"
    "                                 arm a fault: open close version spiread imageread flashwrite\n"
    "                                 fpgaread fpgawrite i2c; F:I limits it to one board\n"
    "  flip F:I ADDRESS [MASK]        flash reads of that byte come back XOR MASK (hex, default 80)\n"
    "  clear                          disarm every fault\n"
    "  journal                        print the stand-in's latest calls\n"
    "The state file is $ZOR05_SIM_STATE, else zor05sim.state in the user's runtime folder.\n";

// The whole text must be a number that fits 32 bits; a sign, a space or trailing characters make
// it fail. from_chars does not know the 0x prefix, so it is taken off for base 16. A bare "0x"
// keeps it and is refused at the x. After a failure such as "12x" the output may already hold 12,
// so callers must not use it.
bool Number(std::string_view text, int base, std::uint32_t *out) {
  if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, base);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Turns "1:0" into family 1, index 0. It checks the limits of the numbering, not whether the board
// exists, and leaves the output alone when it refuses.
bool Board(std::string_view text, modsim::BoardRef *board) {
  std::uint32_t family = 0, index = 0;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || !Number(text.substr(0, colon), 10, &family) ||
      !Number(text.substr(colon + 1), 10, &index) || family >= modsim::kFamilyCount ||
      index >= modsim::kBoardsPerFamily)
    return false;
  *board = {static_cast<int>(family), static_cast<int>(index)};
  return true;
}

int Fail(const std::string &why) {
  std::fprintf(stderr, "zor05sim: %s\n", why.c_str());
  return 1;
}

int Show(const modsim::ModuleBoardSet &set) {
  std::printf("boards: %s\n", set.Description().c_str());
  for (int family = 0; family < modsim::kFamilyCount; ++family) {
    for (int index = 0; index < set.BoardCount(family); ++index) {
      const auto identity = set.Identity({family, index});
      // The fifth byte stays zero and ends the string after the four characters. They come from
      // the FPGA registers, so a changed register shows up in the listing.
      char code[5] = {};
      for (int i = 0; i < 4; ++i)
        code[i] = static_cast<char>(set.FpgaRegister({family, index}, 0, modsim::kBoardCodeRegisters[i]));
      // The index is below BoardCount, so the identity is there to be used. The shift turns bytes
      // into KiB: 2097152 >> 10 = 2048.
      std::printf("%d:%d  %-20s id=%-3d code=%-4s flash=%u KiB usb=%04X:%04X bcdUSB=%04X\n", family, index,
                  identity->model.c_str(), identity->id, code, identity->flashSize >> 10, identity->usbVendor,
                  identity->usbProduct, identity->bcdUsb);
    }
  }
  return 0;
}

// Prints the oldest entry first. The addresses and results are in hex, the command and count in
// decimal.
int Journal(const modsim::ModuleBoardSet &set) {
  for (const modsim::JournalEntry &e : set.Journal())
    std::printf("%6u %d:%d %-20s cmd=%-4d addr=%08X count=%-8u data=%08X result=%08X\n", e.seq, e.family,
                e.index, modsim::CallName(e.call), e.command, e.address, e.count, e.data,
                static_cast<unsigned>(e.result));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::string path;
  // The option counts only in first place and with a value after it. Both are removed, so args[0]
  // is the command from here on.
  if (args.size() >= 2 && args[0] == "--state") {
    path = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    // Help that was asked for goes to stdout as a success; a missing command is an error and goes
    // to stderr.
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  // The runtime folder is prepared before StatePath() may fall back to it. A problem here is
  // reported only if no path results, so a path from --state still works without that folder.
  const std::string problem = plat::PrepareUserRuntimeDir();
  if (path.empty()) path = modsim::StatePath();
  if (path.empty()) return Fail(problem);
  const std::string_view command = args[0];
  std::string error;

  if (command == "create") {
    if (args.size() != 2) return Fail("create takes one board list");
    const auto boards = modsim::ParseBoardList(args[1], &error);
    if (!boards) return Fail(error);
    // The list text is stored with the boards, and show prints it back as their description.
    if (!modsim::ModuleBoardSet::Create(path, *boards, args[1], &error)) return Fail(error);
    std::printf("%zu boards in %s\n", boards->size(), path.c_str());
    return 0;
  }

  modsim::ModuleBoardSet set;
  if (!set.Attach(path, &error)) return Fail(error);
  if (command == "show") return Show(set);
  if (command == "journal") return Journal(set);
  if (command == "clear") {
    set.ClearFaults();
    return 0;
  }
  if (command == "fault") {
    if (args.size() < 2) return Fail("fault needs a name");
    const auto fault = modsim::FaultFromName(args[1]);
    if (!fault) return Fail("no fault named " + std::string(args[1]));
    // The default rule fits any board and has no limit; the arguments below narrow it. They may
    // come in any order, and a repeated one replaces the earlier value.
    modsim::FaultRule rule;
    for (std::size_t i = 2; i < args.size(); ++i) {
      modsim::BoardRef board;
      // A bad count such as skip=x falls through to the board check, which refuses it too, so it
      // ends as a bad argument.
      if (args[i].starts_with("skip=") && Number(args[i].substr(5), 10, &rule.skip)) continue;
      if (args[i].starts_with("times=") && Number(args[i].substr(6), 10, &rule.times)) continue;
      if (!Board(args[i], &board)) return Fail("bad argument " + std::string(args[i]));
      rule.family = board.family;
      rule.index = board.index;
    }
    // The fault is armed only after all arguments have been read, so a bad one leaves the state
    // file as it was.
    set.SetFault(*fault, rule);
    return 0;
  }
  if (command == "flip") {
    modsim::BoardRef board;
    std::uint32_t address = 0, mask = 0x80;
    // Address and mask are hex with or without 0x. A mask above 0xFF is refused here, so the cast
    // below loses nothing.
    if (args.size() < 3 || args.size() > 4 || !Board(args[1], &board) || !Number(args[2], 16, &address) ||
        (args.size() == 4 && (!Number(args[3], 16, &mask) || mask > 0xFF)))
      return Fail("flip takes F:I ADDRESS [MASK]");
    set.SetFlippedByte(board, address, static_cast<std::uint8_t>(mask));
    return 0;
  }
  return Fail("unknown command " + std::string(command));
}
