// Board presets and the board-list text that names the simulated module boards.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "modsim/module_board.h"

namespace modsim {
namespace {

// Turns the board-list text into the BoardSpec values that ModuleBoardSet::Create takes.
// ParseBoardList cuts the text into entries at ';', starts each board from PresetBoard, which
// looks the model up in the preset table, and lets ApplyOption overwrite fields with the key=value
// options in the order given. The first bad entry ends the parse without a list. The flash size
// follows from the first two characters of the board code, so it is worked out again when an
// option replaces the code and none sets the size.
struct Preset {
  const char *model;
  // Exactly four characters: PresetBoard copies four bytes and leaves out the terminating zero.
  const char *code;
  bool hdmi;
  std::uint16_t usbProduct;  // vendor 0x2FA3
  std::uint16_t bcdUsb;
};

// Models the tool treats specially, each with a board code that decodes to a fitting board kind and
// a USB product id of the identifier set the tool's USB speed probe looks for with that kind.
constexpr Preset kPresets[] = {
    {"DRU-03", "RMA0", false, 0x0200, 0x0210},            // kind 0
    {"DRU-03U", "RUA0", false, 0x0210, 0x0210},           // kind 9
    {"DRU-03U-MIPI", "SUA0", false, 0x0211, 0x0210},      // kind 9
    {"DRU-03-MIPI", "TMA0", false, 0x0201, 0x0210},       // kind 0
    {"DRU-03W", "HUA0", false, 0x0130, 0x0200},           // kind 1
    {"DRU-03W-MIPI", "HuA0", false, 0x0131, 0x0200},      // kind 1
    {"KEX-03", "KMA0", true, 0x0400, 0x0300},             // kind 10, large flash
    {"KEX-03 (HDMI-UVC)", "XHA0", true, 0x0310, 0x0300},  // kind 9
    {"TAQ-03", "OHA0", true, 0x0440, 0x0300},             // kind 26
    {"DRU-05", "UMA0", false, 0x0402, 0x0300},            // kind 16, large flash
    {"DRU-05U", "UUA0", false, 0x0441, 0x0300},           // kind 15, large flash
    {"DRU-05CL", "UbA0", false, 0x0403, 0x0300},          // kind 24, large flash, CrossLink
    {"DRU-06", "ROA0", false, 0x0350, 0x0300},            // kind 21, large flash
    {"DRU-08W", "wWA0", false, 0x0C00, 0x0320},           // kind 38 (variant register 1), large flash
};

// Narrows the view without copying, so the result lives no longer than the caller's text. The
// casts are needed because std::isspace is undefined for negative char values.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Succeeds only if the digits fill the whole text and the value fits 32 bits, so "12x", "-1" and "
// 5" fail. A leading 0x is dropped for base 16 because std::from_chars would stop at the x.
bool ParseNumber(std::string_view text, int base, std::uint32_t *out) {
  if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, base);
  return ec == std::errc() && end == text.data() + text.size();
}

// "16M", "2M", "512K" or a byte count; a whole number of 64 KiB sectors.
bool ParseSize(std::string_view text, std::uint32_t *out) {
  std::uint32_t unit = 1;
  if (!text.empty() && (text.back() == 'M' || text.back() == 'K')) {
    unit = text.back() == 'M' ? 1u << 20 : 1u << 10;
    text.remove_suffix(1);
  }
  std::uint32_t n = 0;
  // The limit is 64 MiB, divided by the unit beforehand so that n * unit cannot overflow: the
  // highest n is 64 with M and 65536 with K.
  if (!ParseNumber(text, 10, &n) || n == 0 || n > (64u << 20) / unit) return false;
  *out = n * unit;
  return *out % 0x10000 == 0;
}

// Three bytes as six hexadecimal digits ("C80101").
bool ParseVersion(std::string_view text, std::array<std::uint8_t, 3> *out) {
  std::uint32_t v = 0;
  if (text.size() != 6 || !ParseNumber(text, 16, &v)) return false;
  *out = {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
  return true;
}

// Returns false for an unknown key or a value out of range. Later options win: after v10=C80101,
// fx3=2 changes the first byte and leaves the other two. A failed option may already have changed
// the spec, but ParseBoardList then drops the whole list.
bool ApplyOption(std::string_view key, std::string_view value, BoardSpec *spec, bool *codeSet) {
  std::uint32_t n = 0;
  if (key == "code") {
    if (value.empty() || value.size() > 4) return false;
    // Cleared first, so that a code shorter than four characters ends in zero bytes and keeps
    // nothing of the preset's code.
    spec->code = {};
    std::copy(value.begin(), value.end(), spec->code.begin());
    *codeSet = true;
    return true;
  }
  if (key == "id") {
    if (!ParseNumber(value, 10, &n) || n > 0x7FFFFFFF) return false;
    spec->id = static_cast<int>(n);
    return true;
  }
  if (key == "variant") return ParseNumber(value, 16, &spec->variant);
  if (key == "flash") return ParseSize(value, &spec->flashSize);
  if (key == "hdmi") {
    if (value != "0" && value != "1") return false;
    spec->hdmi = value == "1";
    return true;
  }
  if (key == "v4") return ParseVersion(value, &spec->version4);
  if (key == "v10") return ParseVersion(value, &spec->version10);
  if (key == "fx3") {
    if (!ParseNumber(value, 10, &n) || n > 255) return false;
    spec->version10[0] = spec->version4[0] = static_cast<std::uint8_t>(n);
    return true;
  }
  if (key == "fpga") {  // "M.mm": major and minor as binary-coded decimal digits
    const auto dot = value.find('.');
    std::uint32_t major = 0, minor = 0;
    if (dot == std::string_view::npos || !ParseNumber(value.substr(0, dot), 16, &major) ||
        !ParseNumber(value.substr(dot + 1), 16, &minor) || major > 0xFF || minor > 0xFF)
      return false;
    // Reading the digits as hexadecimal keeps them as decimal digits in the byte: "1.23" stores
    // minor 0x23 at index 1 and major 0x01 at index 2.
    spec->version10[1] = spec->version4[1] = static_cast<std::uint8_t>(minor);
    spec->version10[2] = spec->version4[2] = static_cast<std::uint8_t>(major);
    return true;
  }
  if (key == "cam") {
    // I2C slave addresses have seven bits, and 0 marks an empty device slot in the state file.
    if (!ParseNumber(value, 16, &n) || n == 0 || n > 0x7F) return false;
    spec->cameraSlave = static_cast<std::uint8_t>(n);
    return true;
  }
  if (key == "usb") {  // "VVVV:PPPP"
    const auto colon = value.find(':');
    std::uint32_t vendor = 0, product = 0;
    if (colon == std::string_view::npos || !ParseNumber(value.substr(0, colon), 16, &vendor) ||
        !ParseNumber(value.substr(colon + 1), 16, &product) || vendor > 0xFFFF || product > 0xFFFF)
      return false;
    spec->usbVendor = static_cast<std::uint16_t>(vendor);
    spec->usbProduct = static_cast<std::uint16_t>(product);
    return true;
  }
  if (key == "bcd") {
    if (!ParseNumber(value, 16, &n) || n > 0xFFFF) return false;
    spec->bcdUsb = static_cast<std::uint16_t>(n);
    return true;
  }
  if (key == "camwidth") {
    if (value != "1" && value != "2") return false;
    spec->cameraAddressBytes = static_cast<std::uint8_t>(value[0] - '0');
    return true;
  }
  return false;
}

}  // namespace

// K, U, D and w decide alone; R, S and T need O, H or b as the second character. So "UMA0" and
// "ROA0" get the large flash and "RMA0" the small one.
std::uint32_t FlashSizeForCode(char c0, char c1) {
  const bool large = c0 == 'K' || c0 == 'U' || c0 == 'D' || c0 == 'w' ||
                     ((c0 == 'R' || c0 == 'S' || c0 == 'T') && (c1 == 'O' || c1 == 'H' || c1 == 'b'));
  return large ? kLargeFlashSize : kSmallFlashSize;
}

// A model that is not in the table still gives a board, with the defaults of BoardSpec and the
// flash size for its default code. The stored name is cut to leave room for a zero byte in the
// state file.
BoardSpec PresetBoard(std::string_view model) {
  BoardSpec spec;
  spec.model = std::string(model.substr(0, kModelNameSize - 1));
  for (const Preset &p : kPresets) {
    if (model != p.model) continue;
    std::memcpy(spec.code.data(), p.code, 4);
    spec.hdmi = p.hdmi;
    spec.usbProduct = p.usbProduct;
    spec.bcdUsb = p.bcdUsb;
    break;
  }
  spec.flashSize = FlashSizeForCode(spec.code[0], spec.code[1]);
  if (spec.code[0] == 'w') spec.variant = 1;
  return spec;
}

// An empty text gives an empty list and is no error; std::nullopt is, with the reason and the
// entry in *error unless error is null. "1:DRU-03,id=5;KEX-03" gives a DRU-03 with id 5 in family
// 1 and a KEX-03 in family 0.
std::optional<std::vector<BoardSpec>> ParseBoardList(std::string_view text, std::string *error) {
  std::vector<BoardSpec> boards;
  int perFamily[kFamilyCount] = {};
  auto fail = [&](std::string_view entry, const char *why) {
    if (error) *error = std::string(why) + ": \"" + std::string(entry) + "\"";
    return std::nullopt;
  };
  while (!text.empty()) {
    const auto end = text.find(';');
    const std::string_view entry = Trim(text.substr(0, end));
    // The entry is cut off before the test for an empty one, so stray or trailing semicolons are
    // passed over and the loop still moves on.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (entry.empty()) continue;

    std::string_view rest = entry;
    int family = 0;
    if (rest.size() > 2 && (rest[0] == '0' || rest[0] == '1') && rest[1] == ':') {
      family = rest[0] - '0';
      rest.remove_prefix(2);
    }
    const auto comma = rest.find(',');
    const std::string_view model = Trim(rest.substr(0, comma));
    if (model.empty()) return fail(entry, "board without a model name");
    if (model.size() >= kModelNameSize) return fail(entry, "model name longer than 63 characters");
    BoardSpec spec = PresetBoard(model);
    spec.family = family;
    bool codeSet = false, flashSet = false;
    std::string_view options = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    while (!options.empty()) {
      const auto next = options.find(',');
      const std::string_view option = Trim(options.substr(0, next));
      options = next == std::string_view::npos ? std::string_view() : options.substr(next + 1);
      const auto eq = option.find('=');
      if (eq == std::string_view::npos) return fail(entry, "option without '='");
      const std::string_view key = Trim(option.substr(0, eq));
      if (!ApplyOption(key, Trim(option.substr(eq + 1)), &spec, &codeSet)) return fail(entry, "bad option");
      // Remembered until all options are read, so code and flash may come in either order.
      flashSet = flashSet || key == "flash";
    }
    // A board given another code is a board of that code's flash, unless the list says otherwise.
    if (codeSet && !flashSet) spec.flashSize = FlashSizeForCode(spec.code[0], spec.code[1]);
    if (++perFamily[family] > kBoardsPerFamily) return fail(entry, "more than 8 boards in one family");
    boards.push_back(std::move(spec));
  }
  return boards;
}

}  // namespace modsim
