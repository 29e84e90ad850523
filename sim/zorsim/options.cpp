// zorsim's command line.
#include "options.h"

#include <charconv>

namespace zorsim {

namespace {

// Turns the arguments into Options and stops at the first bad one with a message. The two number
// helpers accept a text only if all of it was used. Board options change the last board in the
// list, and current() adds a parallel board when the list is still empty. After the loop, a
// default board is added unless a control socket was given, and boards without a name get one from
// their profile and position.
bool Number(const std::string &text, double *value) {
  // from_chars takes a point as the decimal mark whatever the locale, and also exponents, so 1e6
  // is valid. An empty text gives an error code.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Base 0 lets the prefix choose: 0x24 is 36, 010 is octal 8 and 10 is ten. stoul throws on empty
// or too large input, which counts as a refusal here.
bool Unsigned(const std::string &text, unsigned long *value) {
  try {
    std::size_t used = 0;
    *value = std::stoul(text, &used, 0);
    // stoul accepts a minus sign and wraps, so -1 would become the largest value; the check of the
    // first character stops that.
    return used == text.size() && text[0] != '-';
  } catch (...) {
    return false;
  }
}

}  // namespace

// The options test reads the profile names from the --profile line: everything up to the first
// ';', parted by commas or "or". Keep that form when a profile is added, and change the count in
// the test with it.
const char *Usage() {
  return "usage: zorsim [--folder DIR] [board options]... [--profile NAME [board options]]...\n"
         "       zorsim --control SOCKET COMMAND\n"
         "board options:\n"
         "  --profile NAME       parallel, parallel2 (640x480), mipi or mipi2 (1920x1080);\n"
         "                       each sends UYVY / YUV 4:2:2 at 30 fps (starts another board)\n"
         "  --class 1|2          interface class (2: separate data pipes 0x02/0x82)\n"
         "  --size WxH           camera picture size\n"
         "  --rate FPS           frame rate\n"
         "  --picture-type N     picture type 0-14 of the frames\n"
         "  --data-type N        MIPI data type (e.g. 0x2B with --picture-type 6 for RAW10)\n"
         "  --record-rate BYTES  bytes per second at which recording slots fill\n"
         "  --record-slot BYTES  cap on the bytes of each recording slot (0: as programmed)\n"
         "  --name NAME          socket name (NAME.sock)\n"
         "  --fault SPEC         unplug, unplug-after:N, silence, stale-reply[:N], i2c-nack[:ADDR],\n"
         "                       short-write[:N], slow-data[:F], bad-block[:SLOT] (repeatable)\n"
         "  --strict             log every access to a register the board does not have\n"
         "control commands: \"fault SPEC\", \"strict on|off\", \"journal\", \"journal clear\", \"unknown\",\n"
         "  \"gpio VALUE\"\n"
         "The boards are served until SIGINT or SIGTERM. Folder: ZOR_SIM_DIR or the user's runtime folder.\n";
}

// The error pointer must not be null, as it is written without a check. Asking for help does not
// end the parse, so a bad option after it still fails. A repeated option replaces the earlier
// value, except for faults, which add up.
std::optional<Options> ParseOptions(const std::vector<std::string> &args, std::string *error) {
  Options options;
  // Adds the first board only when an option needs it, so "--size 800x600 --profile mipi" gives
  // two boards, with the size on the parallel one. The reference is good until the next push_back,
  // so use it at once.
  auto current = [&]() -> BoardOptions & {
    if (options.boards.empty()) options.boards.push_back({*FindProfile("parallel"), "", {}, false});
    return options.boards.back();
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // Moves i past the value, so the loop does not read it as an option. Whatever follows is
    // taken, even a text that begins with dashes. arg still refers to the option itself, which
    // keeps the message right.
    auto value = [&](std::string *out) {
      if (i + 1 >= args.size()) {
        *error = arg + " needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--folder") {
      if (!value(&options.folder)) return std::nullopt;
    } else if (arg == "--control") {
      // The order matters: the socket is read first, then the command, each call moving one
      // argument on.
      if (!value(&options.controlSocket) || !value(&options.controlCommand)) return std::nullopt;
    } else if (arg == "--profile") {
      if (!value(&v)) return std::nullopt;
      std::optional<BoardProfile> profile = FindProfile(v);
      if (!profile) {
        *error = "unknown profile " + v;
        return std::nullopt;
      }
      options.boards.push_back({*profile, "", {}, false});
    } else if (arg == "--class") {
      if (!value(&v)) return std::nullopt;
      if (v != "1" && v != "2") {
        *error = "--class takes 1 or 2";
        return std::nullopt;
      }
      current().profile.interfaceClass = v == "1" ? 1 : 2;
    } else if (arg == "--size") {
      if (!value(&v)) return std::nullopt;
      // The text is split at the first x. 0x480 therefore means width 0 and is refused, while the
      // height may be hex: 640x0x1E0 is 640 by 480.
      const auto x = v.find('x');
      unsigned long w = 0, h = 0;
      // The limits are checked on the wide type, so the casts to 32 bits below cannot cut anything
      // off.
      if (x == std::string::npos || !Unsigned(v.substr(0, x), &w) || !Unsigned(v.substr(x + 1), &h) || w == 0 ||
          h == 0 || w > 0x3FFFFF || h > 0xFFF) {
        *error = "--size takes WIDTHxHEIGHT (height at most 4095)";
        return std::nullopt;
      }
      current().profile.width = static_cast<std::uint32_t>(w);
      current().profile.height = static_cast<std::uint32_t>(h);
    } else if (arg == "--rate") {
      double rate = 0;
      if (!value(&v)) return std::nullopt;
      if (!Number(v, &rate) || rate <= 0 || rate > 1000) {
        *error = "--rate takes frames per second (0 to 1000)";
        return std::nullopt;
      }
      current().profile.frameRate = rate;
    } else if (arg == "--picture-type") {
      unsigned long type = 0;
      if (!value(&v)) return std::nullopt;
      if (!Unsigned(v, &type) || type > 14) {
        *error = "--picture-type takes 0 to 14";
        return std::nullopt;
      }
      current().profile.pictureType = static_cast<int>(type);
    } else if (arg == "--data-type") {
      unsigned long type = 0;
      if (!value(&v)) return std::nullopt;
      // A MIPI CSI-2 data type has six bits, so 0x3F is the highest.
      if (!Unsigned(v, &type) || type > 0x3F) {
        *error = "--data-type takes 0 to 0x3F";
        return std::nullopt;
      }
      current().profile.dataType = static_cast<std::uint8_t>(type);
    } else if (arg == "--record-rate") {
      double rate = 0;
      if (!value(&v)) return std::nullopt;
      // Written as a negated comparison so that nan, which Number accepts, is refused as well: a
      // comparison with nan is false.
      if (!Number(v, &rate) || !(rate >= 1)) {
        *error = "--record-rate takes bytes per second (at least 1)";
        return std::nullopt;
      }
      current().profile.recordBytesPerSecond = rate;
    } else if (arg == "--record-slot") {
      unsigned long bytes = 0;
      if (!value(&v)) return std::nullopt;
      if (!Unsigned(v, &bytes)) {
        *error = "--record-slot takes a byte count";
        return std::nullopt;
      }
      current().profile.recordSlotBytes = bytes;
    } else if (arg == "--name") {
      if (!value(&v)) return std::nullopt;
      // The name becomes the file name of the socket, and a slash would lead out of the folder.
      if (v.empty() || v.find('/') != std::string::npos) {
        *error = "--name takes a plain file name";
        return std::nullopt;
      }
      current().name = v;
    } else if (arg == "--fault") {
      if (!value(&v)) return std::nullopt;
      std::optional<Fault> fault = ParseFault(v);
      if (!fault) {
        *error = "unknown fault " + v;
        return std::nullopt;
      }
      // Faults are kept in the order given, and the same kind may come more than once.
      current().faults.push_back(*fault);
    } else if (arg == "--strict") {
      current().strict = true;
    } else {
      *error = "unknown option " + arg;
      return std::nullopt;
    }
  }
  // With --control alone the list stays empty, as that run only sends a command.
  if (options.controlSocket.empty()) current();  // at least one board
  // Names are filled in last because --name may come anywhere after its --profile. The number is
  // the position among all boards, so two mipi boards become mipi-0 and mipi-1, and a board with
  // its own name still uses up a number.
  for (std::size_t i = 0; i < options.boards.size(); ++i)
    if (options.boards[i].name.empty()) options.boards[i].name = options.boards[i].profile.name + "-" + std::to_string(i);
  return options;
}

}  // namespace zorsim
