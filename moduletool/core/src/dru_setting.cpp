// The DRU board setting record: unpacking and packing the 512-byte setting block.
#include "dru/dru_setting.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "dru/board_kind.h"
#include "dru/zor_usb_control.h"
#include "platform/ini.h"

namespace dru {
namespace {

// Converts the board setting record to and from its flash block and moves that block over the USB
// access layer. Reading takes the item pairs by id, then the UVC and clipping fields where their
// marker bytes match, and keeps the raw bytes beside them. Writing lays the kept bytes down first
// and the record's fields over them, with the colour GUID looked up in the ini file and the
// checksum computed last. The offsets below are shared by both directions, so a change to one
// moves the field for reading and writing alike.
constexpr std::size_t kUvcMarker = 128;
constexpr std::size_t kUvcChecksum = 130;
constexpr std::size_t kUvcWidth = 132;
constexpr std::size_t kUvcHeight = 134;
constexpr std::size_t kUvcFrameRate = 136;
constexpr std::size_t kUvcBoardId = 138;
constexpr std::size_t kUvcColorIndex = 142;
constexpr std::size_t kUvcGuid = 144;
constexpr std::size_t kUvcEnd = 160;
constexpr std::size_t kClipFlag = 160;
constexpr std::size_t kClipX0 = 162;
constexpr std::size_t kClipY0 = 164;
constexpr std::size_t kClipWidth = 166;
constexpr std::size_t kClipHeight = 168;
constexpr std::size_t kClipEnd = 170;
constexpr std::size_t kKeptFrom = 34;
constexpr std::size_t kTailFrom = 256;

constexpr std::uint8_t kPresent = 0x55;
constexpr std::uint8_t kClipOn = 0x55;
constexpr std::uint8_t kClipOff = 0x11;
constexpr std::uint32_t kWholeFramesUpTo = 120;

// Parallel to kItemIds, slot by slot: item 31 starts as 3, item 36 as 6, item 37 as 0x14 and the
// rest as 0. Inserting an id there needs a default at the same place here.
constexpr std::array<std::uint8_t, CDruSetting::kItemIds.size()> kItemDefaults = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 6, 0x14, 0};

int U16(const std::uint8_t *p) { return p[0] | p[1] << 8; }

// Keeps the low 16 bits; higher bits of the value are dropped.
void PutU16(std::uint8_t *p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

int ItemSlot(int id) {
  const auto *end = CDruSetting::kItemIds.end();
  const auto *at = std::find(CDruSetting::kItemIds.begin(), end, id);
  return at == end ? -1 : static_cast<int>(at - CDruSetting::kItemIds.begin());
}

// Reads one hexadecimal byte value of a GUID list the way strtoul would, keeping the low byte.
std::uint8_t HexToken(std::string token) {
  // Text without a hexadecimal digit gives 0 and still counts as a value; "1FF" gives 0xFF.
  return static_cast<std::uint8_t>(std::strtoul(token.c_str(), nullptr, 16));
}

}  // namespace

// "30" gives 30, while "59.94" reads 59, then the digits 9, 4 and a filled-in 0, and gives 59 *
// 1000 + 940 = 59940. Digits after the third are cut, not rounded.
std::uint32_t FrameRateToField(const std::string &text) {
  // Decimal digits, not floating point: "1.001" must give 1001, not 1000.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t whole = 0;
  // Clamping at each digit keeps the 64-bit product from overflowing, however long the digit
  // string is.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    whole = std::min<std::uint64_t>(whole * 10 + (text[i] - '0'), 0xFFFFFFFFu);
  std::uint64_t value = whole;
  // The point selects thousandths even with no digits behind it: "30." gives 30000.
  if (text.find('.') != std::string::npos) {
    std::uint32_t thousandths = 0;
    if (i < text.size() && text[i] == '.') {
      ++i;
      for (int digits = 0; digits < 3; ++digits) {
        const bool digit = i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
        thousandths = thousandths * 10 + (digit ? text[i++] - '0' : 0);
      }
    }
    value = whole * 1000 + thousandths;
  }
  const auto field = static_cast<std::uint32_t>(value);
  return negative ? 0u - field : field;
}

std::string FrameRateFromField(std::uint32_t value) {
  if (value <= kWholeFramesUpTo) return std::to_string(value);
  char text[16];
  // The remainder is padded to three digits, so 59940 becomes "59.940" and 30005 becomes "30.005",
  // not "30.5".
  std::snprintf(text, sizeof text, "%u.%03u", value / 1000, value % 1000);
  return text;
}

CDruSetting::CDruSetting() : items(kItemDefaults) {}

std::uint8_t CDruSetting::Item(int id) const {
  const int slot = ItemSlot(id);
  return slot < 0 ? 0 : items[static_cast<std::size_t>(slot)];
}

bool CDruSetting::SetItem(int id, std::uint8_t value) {
  const int slot = ItemSlot(id);
  if (slot < 0) return false;
  items[static_cast<std::size_t>(slot)] = value;
  return true;
}

int CDruSetting::FromRom(const std::uint8_t *in, std::size_t length) {
  if (length < kMinLength) return -1;
  length = std::min(length, kBlockSize);
  // The pairs may stand in any order; ids that are no item (0xFF of erased flash) are skipped.
  for (std::size_t pair = 0; pair < kItemIds.size() && 2 * pair + 1 < length; ++pair)
    SetItem(in[2 * pair], in[2 * pair + 1]);
  // Bytes 0 to 33 are left out because ToRom rebuilds them from the items. A short input replaces
  // only the bytes it brings; the later ones keep their earlier content.
  if (length > kKeptFrom) std::copy(in + kKeptFrom, in + length, block.begin() + kKeptFrom);

  // A block cut short carries only the fields it holds whole.
  if (length >= kUvcEnd && in[kUvcMarker] == kPresent && in[kUvcMarker + 1] == kPresent) {
    uvcWidth = U16(in + kUvcWidth);
    uvcHeight = U16(in + kUvcHeight);
    uvcColorIndex = U16(in + kUvcColorIndex);
    uvcBoardId = U16(in + kUvcBoardId);
    uvcFrameRate = FrameRateFromField(static_cast<std::uint32_t>(U16(in + kUvcFrameRate)));
  }
  // The 0 for a short block matches neither flag value, so the test below fails before it reads
  // further. Erased flash (0xFF) also leaves the clipping window as it was.
  const std::uint8_t flag = length >= kClipEnd ? in[kClipFlag] : 0;
  if ((flag == kClipOn || flag == kClipOff) && in[kClipFlag + 1] == flag) {
    clipping.enabled = flag == kClipOn ? 1 : 0;
    clipping.x0 = U16(in + kClipX0);
    clipping.y0 = U16(in + kClipY0);
    clipping.width = U16(in + kClipWidth);
    clipping.height = U16(in + kClipHeight);
  }
  if (length > kTailFrom) std::copy(in + kTailFrom, in + length, tail.begin());
  return 0;
}

int CDruSetting::ToRom(std::uint8_t *out, std::size_t length) const {
  if (length < kMinLength) return -1;
  // The kept bytes first, then every field the record interprets over them, so that the block
  // always carries the record's UVC header and clipping window.
  std::array<std::uint8_t, kBlockSize> packed{};
  // Stops at 256 because the upper half comes from the tail member, which may have changed since
  // the block was read.
  std::copy(block.begin() + kKeptFrom, block.begin() + kTailFrom, packed.begin() + kKeptFrom);
  std::copy(tail.begin(), tail.end(), packed.begin() + kTailFrom);
  for (std::size_t i = 0; i < kItemIds.size(); ++i) {
    packed[2 * i] = kItemIds[i];
    packed[2 * i + 1] = items[i];
  }

  std::uint8_t *uvc = packed.data();
  uvc[kUvcMarker] = uvc[kUvcMarker + 1] = kPresent;
  PutU16(uvc + kUvcWidth, static_cast<std::uint32_t>(uvcWidth));
  PutU16(uvc + kUvcHeight, static_cast<std::uint32_t>(uvcHeight));
  PutU16(uvc + kUvcFrameRate, FrameRateToField(uvcFrameRate));
  PutU16(uvc + kUvcBoardId, static_cast<std::uint32_t>(uvcBoardId));
  PutU16(uvc + kUvcColorIndex, static_cast<std::uint32_t>(uvcColorIndex));
  ColorGuid guid;
  std::string name;
  // The name is not needed here, hence capacity 0. Any lookup failure, such as a missing ini
  // entry, selects the fallback GUID.
  if (LookupColorFormat(uvcColorIndex, guid, name, 0) != 0) guid = kFallbackColorGuid;
  std::copy(guid.begin(), guid.end(), uvc + kUvcGuid);
  // Must follow the size, rate, id, colour and GUID writes, since it sums bytes 132 to 159. The
  // complement is stored: a sum of 0x0123 gives 0xFEDC, and the two add up to 0xFFFF.
  std::uint32_t sum = 0;
  for (std::size_t i = kUvcWidth; i < kUvcEnd; ++i) sum += uvc[i];
  PutU16(uvc + kUvcChecksum, ~sum & 0xFFFF);

  packed[kClipFlag] = packed[kClipFlag + 1] = clipping.enabled ? kClipOn : kClipOff;
  PutU16(packed.data() + kClipX0, static_cast<std::uint32_t>(clipping.x0));
  PutU16(packed.data() + kClipY0, static_cast<std::uint32_t>(clipping.y0));
  PutU16(packed.data() + kClipWidth, static_cast<std::uint32_t>(clipping.width));
  PutU16(packed.data() + kClipHeight, static_cast<std::uint32_t>(clipping.height));

  // The block is always packed in full and then cut, so a short length changes how much is copied
  // out but not the checksum.
  std::copy_n(packed.begin(), std::min(length, kBlockSize), out);
  return 0;
}

// Resets only part of the record: items 35, 36 and 37, the UVC fields, the clipping window and the
// tail keep their values.
void CDruSetting::Reset() {
  block.fill(0);
  for (std::size_t i = 0; i < kItemIds.size(); ++i) {
    const int id = kItemIds[i];
    if (id <= 34 || id == 38) items[i] = id == 31 ? 3 : 0;
  }
  // These two bytes lie just behind the item pairs, so ToRom copies them from the block into its
  // output.
  block[34] = block[35] = kPresent;
}

void CDruSetting::SetColorListFile(std::string iniPath, std::string section) {
  colorListPath_ = std::move(iniPath);
  colorListSection_ = std::move(section);
}

// The outputs are assigned only after every check has passed, so a failed lookup leaves the
// caller's GUID and name as they were.
int CDruSetting::LookupColorFormat(int index, ColorGuid &guid, std::string &name,
                                   std::size_t capacity) const {
  if (index < 0) return -1;
  // The profile accessor reads into 128-character buffers.
  auto read = [&](const std::string &key) {
    char value[128] = {};
    plat::GetPrivateProfileString(colorListSection_.c_str(), key.c_str(), "", value, sizeof value,
                                  colorListPath_.c_str());
    return std::string(value);
  };
  const std::string suffix = std::to_string(index);
  const std::string colorName = read("ColorName" + suffix);
  const std::string guidText = read("ColorGUID" + suffix);
  if (colorName.empty() || guidText.empty()) return -2;

  std::vector<std::uint8_t> values;
  std::size_t start = 0;
  while (start <= guidText.size()) {
    // Without a further comma the token runs to the end of the text, and start then moves past the
    // size and ends the loop. Empty tokens are skipped, so "55,,59" yields two values.
    const std::size_t comma = std::min(guidText.find(',', start), guidText.size());
    const std::string token = guidText.substr(start, std::min<std::size_t>(comma - start, 127));
    if (!token.empty()) values.push_back(HexToken(token));
    start = comma + 1;
  }
  if (values.size() != guid.size()) return -3;
  std::copy(values.begin(), values.end(), guid.begin());
  name = colorName.substr(0, capacity);
  return 0;
}

bool ReadSettingFromBoard(CZorUsbControl &usb, CDruSetting &setting, std::vector<std::uint8_t> &block) {
  block.assign(CDruSetting::kBlockSize, 0);
  if (!usb.ReadSettingBlock(static_cast<std::uint32_t>(block.size()), block.data())) return false;
  // The result needs no check, as 512 bytes are above the minimum length. After a failed read the
  // record is not touched.
  setting.FromRom(block.data(), block.size());
  return true;
}

bool WriteSettingToBoard(CZorUsbControl &usb, const CDruSetting &setting, std::vector<std::uint8_t> &block) {
  block.assign(CDruSetting::kBlockSize, 0);
  setting.ToRom(block.data(), block.size());
  // The model name is compared without regard to case. With 256 the tail, packed from byte 256 on,
  // is not passed to the write.
  const std::uint32_t length = strcasecmp(g_ModelName.c_str(), "KEX-03") == 0 ? 512 : 256;
  return usb.WriteSettingBlock(length, block.data());
}

}  // namespace dru
