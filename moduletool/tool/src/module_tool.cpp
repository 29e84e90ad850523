// DRUUpdater's main dialog logic.
#include "dru/module_tool.h"

#include <array>
#include <cstdio>

#include "dru/board_kind.h"
#include "dru/dru_strings.h"

namespace dru {
namespace {

constexpr std::size_t kMaxBoards = 8;
constexpr std::size_t kLabelMax = 63;
constexpr std::uint32_t kCodeRegister0 = 0x080000D0;
constexpr std::uint32_t kCodeRegister1 = 0x080000D4;
constexpr std::uint32_t kCodeRegister2 = 0x080000D8;
constexpr std::uint32_t kCodeRegister3 = 0x080000DC;
constexpr std::uint32_t kModeRegister = 0x08000000;
constexpr std::uint32_t kCameraControl = 0x10000000;
constexpr std::uint32_t kDebugRegister = 0x1000006C;
constexpr std::uint32_t kAdvRegister = 0x28000000;
// A length-prefixed read asks for one count byte and up to 254 data bytes; the buffer must hold at
// least these 255.
constexpr std::size_t kLengthPrefixedRead = 255;
constexpr std::size_t kLengthPrefixedBuffer = 1024;
constexpr std::chrono::milliseconds kSettleTime{100};
constexpr std::chrono::milliseconds kAdvPulse{100};

// LoadFields, SaveFields and PrepareSend share these key names. After a rename, values saved under
// the old key are no longer found.
const char *const kIniSlaveAddress = "SlaveAddress";
const char *const kIniSubAddress = "SubAddress";
const char *const kIniValue = "Value";
const char *const kIniReadCounts = "ReadCounts";
const char *const kIniWordAddress = "WordAddress";
const char *const kIniRestart = "Restart";
const char *const kIniSettingFile = "SettingFileName";

std::string Cut(std::string text, std::size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

// FPGA registers travel most significant byte first, so 0x12345678 becomes 12 34 56 78 whatever
// the byte order of the host.
std::array<std::uint8_t, 4> BigEndian(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

bool IsFpgaSpace(int slave) { return slave == kFpgaSpaceA || slave == kFpgaSpaceB; }

}  // namespace

// The switch must be the sole argument; with a second argument beside it debug mode stays off.
bool IsDebugCommandLine(const std::vector<std::string> &arguments) {
  return arguments.size() == 1 && EqualsNoCase(arguments[0], "-debug");
}

// Compares just the first six characters, ignoring case, so a longer name with that start also
// matches. A shorter name is compared whole and gets the default prefix.
std::string TitlePrefixFor(std::string_view appName) {
  return EqualsNoCase(appName.substr(0, 6), "KEXUpd") ? "KEXUpdater" : "DRUUpdater";
}

bool CModuleTool::SenderBoard::Write(const startup::RegisterWrite &write) {
  return usb_.WriteFpgaRegister(write.slave, write.address, write.data.data(),
                                static_cast<std::uint32_t>(write.data.size()), write.wordAddress);
}

// ini_ is built from the member appName_, because the parameter has been moved from by then;
// appName_ must therefore be declared before ini_ in the class.
CModuleTool::CModuleTool(CZorUsbControl &usb, ToolPorts ports, std::string appName,
                         const std::string &iniDirectory, bool debugMode)
    : usb_(usb),
      ports_(ports),
      appName_(std::move(appName)),
      ini_(appName_, iniDirectory + "/" + appName_ + ".ini"),
      debugMode_(debugMode),
      senderBoard_(usb),
      sender_(senderBoard_, ports.sleeper, {startup::kModuleToolFormat, 2}) {
  // The colour formats of the setting record are listed in the same ini file.
  setting_.SetColorListFile(ini_.IniPath(), ini_.Section());
  // The callback captures this, while usb_ belongs to the caller and can outlive this object, so
  // the destructor has to remove it.
  usb_.SetMessageBox([this](std::string_view text, std::string_view caption) {
    Message({std::string(text), std::string(caption), Icon::Default, Buttons::Ok, false});
  });
}

// The sender is stopped and joined first, while the members it works with still exist. Clearing
// the message callback then keeps usb_ from calling into a destroyed object.
CModuleTool::~CModuleTool() {
  sender_.Stop();
  sender_.Join();
  usb_.SetMessageBox({});
}

Answer CModuleTool::Message(unsigned id, Icon icon, Buttons buttons) {
  return Message({String(id), appName_, icon, buttons, true});
}

Answer CModuleTool::Message(MessageRequest request) {
  if (request.caption.empty()) request.caption = appName_;
  return ports_.messages.Show(request);
}

// The text fields are returned as stored, without a check; SlaveFrom, Write and Read judge them
// when the user starts an operation.
PanelFields CModuleTool::LoadFields() const {
  PanelFields fields;
  fields.slaveAddress = ini_.GetString(kIniSlaveAddress, "");
  fields.subAddress = ini_.GetString(kIniSubAddress, "");
  fields.writeValue = ini_.GetString(kIniValue, "");
  fields.readCounts = ini_.GetString(kIniReadCounts, "");
  // A check box is 0 or 1; any other number reads as its default.
  fields.wordAddress = ini_.GetIntIn(kIniWordAddress, 0, 0, 1) != 0;
  fields.restartCondition = ini_.GetIntIn(kIniRestart, 1, 0, 1) != 0;
  return fields;
}

// The texts are saved as typed, even if Write or Read would reject them. The check boxes are
// stored as 1 or 0, the range LoadFields accepts.
void CModuleTool::SaveFields(const PanelFields &fields) const {
  ini_.WriteString(kIniSlaveAddress, fields.slaveAddress);
  ini_.WriteString(kIniSubAddress, fields.subAddress);
  ini_.WriteString(kIniValue, fields.writeValue);
  ini_.WriteString(kIniReadCounts, fields.readCounts);
  ini_.WriteInt(kIniWordAddress, fields.wordAddress ? 1 : 0);
  ini_.WriteInt(kIniRestart, fields.restartCondition ? 1 : 0);
}

// Lists at most kMaxBoards boards. With two boards in family 0 and one in family 1, it probes
// (0,0), (0,1), (0,2), (1,0) and (1,1); the two that fail end their family, and three entries
// remain. usb_ is left set to the last position probed.
std::vector<BoardEntry> CModuleTool::DiscoverBoards() {
  std::vector<BoardEntry> entries;
  int family = 0;
  int index = 0;
  // Family 0 from index 0 up to its first board that does not open, then family 1 the same way.
  while (entries.size() < kMaxBoards) {
    usb_.SetBoard(index, family);
    if (!usb_.OpenBoard()) {
      if (family == 1) break;
      family = 1;
      index = 0;
      usb_.SetBoard(index, family);
      if (!usb_.OpenBoard()) break;
    }
    // The open only tests whether a board is there. A process opens one board at a time, so this
    // one must be closed before the next round opens another.
    usb_.CloseBoard();

    BoardEntry entry{family, index, {}};
    // The number in the label counts across both families, while index starts again at 0 in family
    // 1. The first board of family 1 after two of family 0 is labelled 2 but has index 0.
    const int position = static_cast<int>(entries.size());
    VersionInfo info{};
    std::string name;
    int id = 0;
    char label[160];
    // The version data is not used here; the query serves as a second test that the board answers.
    // If either call fails, the board stays in the list as unknown and can still be chosen.
    if (usb_.GetVersionInfo(4, info) && usb_.GetBoardName(name, id)) {
      std::snprintf(label, sizeof label, "%d: %s", position, name.c_str());
      entry.label = Cut(label, kLabelMax);
      if (id >= 1 && id <= 99) {
        // Reads from entry.label rather than label, because snprintf must not have its destination
        // as a source.
        std::snprintf(label, sizeof label, "%s [ID=%d]", entry.label.c_str(), id);
        entry.label = Cut(label, kLabelMax);
      }
    } else {
      std::snprintf(label, sizeof label, "%d: Unknown board", position);
      entry.label = label;
    }
    entries.push_back(std::move(entry));
    ++index;
  }
  return entries;
}

// Finds the boards, lets the user choose when there are several, then reads the version, code,
// name and kind of the chosen one to fill the dialog state. Read, RestartBoard and
// EraseSettingRegion depend on the g_ModelName and g_BoardKind set here, so Start has to run
// before them.
MainDialogState CModuleTool::Start(CBoardChooser &chooser, CGetUSBVersion &probe) {
  MainDialogState state;
  // Debug mode shows the debug buttons and CrossLink Update..., whatever the board.
  state.debugControls = debugMode_;
  state.crossLinkShown = debugMode_;
  // Both globals are reset first, so a start that finds no device does not keep the model and kind
  // of an earlier board.
  g_ModelName = "(Unknown Device)";
  g_BoardKind = 0;
  const std::string prefix = TitlePrefixFor(appName_);

  const std::vector<BoardEntry> entries = DiscoverBoards();
  BoardEntry chosen;
  if (!entries.empty()) chosen = entries.front();
  if (entries.size() >= 2) {
    std::vector<std::string> labels;
    for (const BoardEntry &entry : entries) labels.push_back(entry.label);
    // A cancelled choice or a number outside the list keeps the first board.
    const auto pick = chooser.Choose(labels);
    if (pick && *pick >= 0 && *pick < static_cast<int>(entries.size())) chosen = entries[*pick];
  }
  // Discovery left usb_ on the last position it probed, so the chosen board must be selected again
  // before the calls below.
  usb_.SetBoard(chosen.index, chosen.family);

  ports_.waiter.Wait(kSettleTime);
  VersionInfo info{};
  if (!usb_.GetVersionInfo(4, info)) {
    state.title = prefix + " +[No Device]";
    return state;
  }
  state.hasBoard = true;

  // Boards of the newer version information carry their code in two FPGA registers.
  char code[2] = {0, 0};
  // Byte 1 is the minor and byte 2 the major version, so this means above 0.01: version 1.00 reads
  // the registers, while 0.01 keeps both code characters 0.
  if (info[1] > 1 || info[2] != 0) {
    const std::uint32_t registers[2] = {kCodeRegister0, kCodeRegister1};
    for (int i = 0; i < 2; ++i) {
      std::array<std::uint8_t, 4> bytes{};
      usb_.ReadRegister(kFpgaSpaceA, registers[i], bytes.data(), 4, false, false);
      // The register arrives most significant byte first, so its low byte, which holds the
      // character, is the last of the four.
      code[i] = static_cast<char>(bytes[3]);
    }
  }

  // The model name stays as the library reports it, so that every model check compares the name
  // alone; the board id is shown in the title only.
  std::string name;
  int id = 0;
  if (usb_.GetBoardName(name, id)) g_ModelName = Cut(name, kBoardNameSize - 1);
  g_BoardKind = usb_.DecodeBoardKind(code[0], code[1]);
  std::string model = g_ModelName;
  // The title shows ids 1 to 15, a narrower range than the 1 to 99 of the board list. Id 3 gives
  // the model name followed by "[3]".
  if (id >= 1 && id <= 15) model += "[" + std::to_string(id) + "]";

  // Needs g_BoardKind, which selects the set of product ids to look for. The family and index let
  // the probe prefer the chosen board over others that match.
  const int usbVersion =
      probe.GetUSBVersion(UsesUsbProbeVariant2(g_BoardKind) ? 2 : 1, std::pair{chosen.family, chosen.index});
  state.title = prefix + " [" + model + "]" + UsbVersionSuffix(usbVersion);
  if (!UsbVersionKnown(usbVersion)) Message({"Warning: Software can't get USB Version.", appName_});

  // Replaces the debug-only defaults set at the top, now that the board kind is known.
  state.updateEnabled = debugMode_ || KeepsBoardCommandsEnabled(g_BoardKind);
  state.crossLinkShown = debugMode_ || g_BoardKind == 24;
  return state;
}

// Reports a bad address itself, so callers just return on an empty result. "3C" gives 60; "80" is
// above 0x7F and "0x3C" contains a character that is no hex digit, so both are rejected.
std::optional<int> CModuleTool::SlaveFrom(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) {
    Message(kMsgEmptySlave);
    return std::nullopt;
  }
  // The board's camera bus takes 7-bit addresses; 8 and 0 name the FPGA register spaces.
  const auto value = HexValue(text);
  if (!value || *value > 0x7F) {
    Message(kMsgInvalidSlave);
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

// Checks the fields in order and stops at the first bad one, before anything is sent. The value
// then takes one of three ways: "none", an FPGA register of four bytes, or a byte list for the
// camera bus.
void CModuleTool::Write(const PanelFields &fields) {
  const auto slave = SlaveFrom(fields.slaveAddress);
  if (!slave) return;
  const std::string_view subText = TrimBlanks(fields.subAddress);
  std::optional<std::uint32_t> sub;
  if (!subText.empty()) {
    sub = HexValue(subText);
    if (!sub) {
      Message(kMsgEmptySubAddress);
      return;
    }
  }
  const std::string_view value = TrimBlanks(fields.writeValue);
  if (value.empty()) {
    Message(kMsgEmptyWriteValue);
    return;
  }

  bool ok = false;
  // Must come before the hex check, which would reject the word for its letters n and o.
  if (EqualsNoCase(value, "none")) {
    // The sub address alone, as a register pointer for a following read.
    ok = usb_.WriteRegister(*slave, sub.value_or(0), nullptr, 0, fields.wordAddress);
  } else if (!IsHexText(value, true)) {
    Message(kMsgInvalidWriteValue);
    return;
  } else if (IsFpgaSpace(*slave)) {
    std::array<std::uint8_t, 4> data{};
    // "12,34,56,78" and "12345678" write the same four bytes, and "1F" alone becomes 00 00 00 1F.
    // Bytes after the fourth in a list are not used.
    if (value.find(',') != std::string_view::npos) {
      const auto list = ParseHexList(value);
      if (!list || list->size() < 4) return;
      std::copy_n(list->begin(), 4, data.begin());
    } else {
      // A register holds 32 bits; a longer number would be cut to another value.
      const auto number = HexValue(value);
      if (!number) {
        Message(kMsgInvalidWriteValue);
        return;
      }
      data = BigEndian(*number);
    }
    // Register writes ignore the word address check box, and an empty sub address means register
    // address 0.
    ok = usb_.WriteRegister(*slave, sub.value_or(0), data.data(), 4, false);
  } else {
    // Each token gives one byte: "12,34" sends two bytes, while "1234" is one token and sends just
    // 34.
    const auto list = ParseHexList(value);
    if (!list) return;
    if (sub) {
      ok = usb_.WriteRegister(*slave, *sub, list->data(), static_cast<std::uint32_t>(list->size()),
                              fields.wordAddress);
    } else {
      // Without a sub address the first byte is the sub address; a value of commas alone has none.
      if (list->empty()) {
        Message(kMsgInvalidWriteValue);
        return;
      }
      // Without a sub address "10,AA,BB" writes AA BB to sub address 10, and "10" alone sends no
      // data. The sub address came from a single byte, so word addressing is off.
      ok = usb_.WriteRegister(*slave, (*list)[0], list->data() + 1,
                              static_cast<std::uint32_t>(list->size() - 1), false);
    }
  }
  if (!ok) Message(kMsgWriteFailed);
}

// The mode register is read only when the low bytes of the two code registers are 'K' and 'M'. Bit
// 6 of its low byte then decides: 0x41 gives true, 0x3F false.
bool CModuleTool::LengthPrefixedReads() {
  auto lastByte = [this](std::uint32_t reg) {
    std::array<std::uint8_t, 4> bytes{};
    usb_.ReadRegister(kFpgaSpaceA, reg, bytes.data(), 4, false, false);
    return bytes;
  };
  if (lastByte(kCodeRegister2)[3] != 'K' || lastByte(kCodeRegister3)[3] != 'M') return false;
  return (lastByte(kModeRegister)[3] & 0x40) != 0;
}

// Returns the bytes as text, or nothing once a message has told the user why. The read count is
// checked before the read method is chosen, so it must be valid even where the board supplies its
// own length.
std::optional<std::string> CModuleTool::Read(const PanelFields &fields) {
  const auto slave = SlaveFrom(fields.slaveAddress);
  if (!slave) return std::nullopt;
  const std::string_view subText = TrimBlanks(fields.subAddress);
  std::optional<std::uint32_t> sub;
  if (!subText.empty()) {
    sub = HexValue(subText);
    if (!sub) {
      Message(kMsgInvalidSubAddress);
      return std::nullopt;
    }
  }
  // The count is decimal, unlike the hex addresses: "10" reads ten bytes. A minus sign parses, so
  // "-1" passes this check and gets the not-positive message below.
  const auto count = ParseReadCount(TrimBlanks(fields.readCounts));
  if (!count || *count > kMaxReadCount) {
    Message(kMsgInvalidReadCounts);
    return std::nullopt;
  }
  if (*count < 1) {
    Message(kMsgReadCountsNotPositive);
    return std::nullopt;
  }
  // buffer_ is also the work buffer of the setting transfers, so it is resized and zeroed here to
  // keep old bytes out of the result.
  buffer_.assign(static_cast<std::size_t>(*count), 0);

  // In this mode the request has a fixed size and the first byte returned says how many follow, so
  // the typed count does not limit the result. An answer of 02 AA BB gives "AA,BB".
  if (g_ModelName == "DRU-03U" && *slave != kFpgaSpaceA && LengthPrefixedReads()) {
    std::vector<std::uint8_t> answer(kLengthPrefixedBuffer, 0);
    if (!usb_.ReadRegister(*slave, sub.value_or(0), answer.data(), kLengthPrefixedRead, false, false)) {
      Message(kMsgReadFailed);
      return std::nullopt;
    }
    // The count byte may claim more than the 254 bytes that follow it.
    const std::size_t n = std::min<std::size_t>(answer[0], kLengthPrefixedRead - 1);
    if (n == 0) return std::string("(No Data)");
    return FormatBytes(std::span(answer).subspan(1, n));
  }

  const auto n = static_cast<std::uint32_t>(*count);
  // The word address and restart fields matter only when there is a sub address to send.
  const bool ok =
      sub ? usb_.ReadRegister(*slave, *sub, buffer_.data(), n, fields.wordAddress, fields.restartCondition)
          : usb_.ReadI2cNoOpen(*slave, buffer_.data(), n);
  if (!ok) {
    Message(kMsgReadFailed);
    return std::nullopt;
  }
  return FormatBytes(buffer_);
}

// CameraPower, CameraReset and DebugRegister each overwrite the whole of kCameraControl, so the
// last call decides every bit. CameraPower(true) after DebugRegister(true) turns 0x1104 into
// 0x100.
void CModuleTool::CameraPower(bool checked) { usb_.WriteFpgaRegister32(kCameraControl, checked ? 0x100 : 0); }

// Both values keep the 0x100 that CameraPower(true) writes; unchecking returns the register to
// exactly that state.
void CModuleTool::CameraReset(bool checked) {
  usb_.WriteFpgaRegister32(kCameraControl, checked ? 0x101 : 0x100);
}

// The debug register gets 1 in both cases; the check box changes only bit 0x4 of the control
// value.
void CModuleTool::DebugRegister(bool checked) {
  usb_.WriteFpgaRegister32(kDebugRegister, 1);
  usb_.WriteFpgaRegister32(kCameraControl, checked ? 0x1104 : 0x1100);
}

// Kinds 21 to 24 take the same two values in the same order at other addresses. Kind 0, set when
// no board was found, uses the second pair.
void CModuleTool::RestartBoard() {
  if (g_BoardKind >= 21 && g_BoardKind <= 24) {
    usb_.WriteFpgaRegister32(0x080000F8, 0x08);
    usb_.WriteFpgaRegister32(0x080000FC, 0x80);
  } else {
    usb_.WriteFpgaRegister32(0x0800008C, 0x08);
    usb_.WriteFpgaRegister32(0x08000084, 0x80);
  }
}

// The register is held at 0 for kAdvPulse before the final value goes out; without the wait the
// two writes would follow each other directly.
void CModuleTool::AdvPulse() {
  usb_.WriteFpgaRegister32(kAdvRegister, 0);
  ports_.waiter.Wait(kAdvPulse);
  usb_.WriteFpgaRegister32(kAdvRegister, 0x00010100);
}

// Overwrites 256 bytes of flash with 0xFF, at an address that depends on the flash size of
// g_BoardKind. This fits one SPI transfer, which moves at most 512 bytes. If the open fails, the
// result code is shown in hex, such as f0000001, and nothing is written.
void CModuleTool::EraseSettingRegion() {
  Message({"Erase setting region.", appName_});
  if (!usb_.OpenFirstBoard()) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(usb_.LastResult()));
    Message({text, appName_});
    return;
  }
  const std::vector<std::uint8_t> erased(256, 0xFF);
  usb_.SpiWrite(static_cast<std::uint32_t>(erased.size()), erased.data(),
                static_cast<int>(IsLargeFlashKind(g_BoardKind) ? 0xFF0000 : 0x1F0000));
  usb_.CloseBoard();
}

// A cancelled dialog returns nothing and leaves the remembered file as it was. A chosen path is
// stored at once, so the next dialog starts from it even if no send follows.
std::optional<startup::SendRequest> CModuleTool::PrepareSend(const PanelFields &fields) {
  const std::string initial = ini_.GetString(kIniSettingFile, "");
  const auto path = ports_.files.ChooseFileToOpen(kOpenFileTitle, kSettingFileFilter, initial);
  if (!path) return std::nullopt;
  settingFilePath_ = *path;
  ini_.WriteString(kIniSettingFile, *path);
  return startup::SendRequest{*path, fields.slaveAddress, fields.wordAddress};
}

// Refuses a second send while one runs. Only FinishSend clears sending_ afterwards, so the
// finished callback must lead to that call, or later starts return false. A failed start leaves
// sending_ false and can be repeated.
bool CModuleTool::StartSend(startup::SendRequest request,
                            std::function<void(const startup::SendResult &)> finished) {
  if (sending_) return false;
  sending_ = sender_.Start(std::move(request), {{}, std::move(finished)});
  return sending_;
}

// The flag is cleared before the messages, so it no longer blocks StartSend while they are shown.
// A string id of 0 marks a notice that brings its own text.
void CModuleTool::FinishSend(const startup::SendResult &result) {
  sending_ = false;
  for (const startup::Notice &notice : result.Notices()) {
    if (notice.stringId != 0)
      Message(static_cast<unsigned>(notice.stringId));
    else
      Message({notice.text, "Error", Icon::Default, Buttons::Ok, false});
  }
}

bool CModuleTool::ReadSettingFromBoard() {
  // The dru:: qualifier selects the free function; the plain name would find this member, which
  // takes no arguments. buffer_ is passed as work space, so bytes of an earlier Read are not kept.
  if (dru::ReadSettingFromBoard(usb_, setting_, buffer_)) return true;
  Message(kMsgReadSettingFailed);
  return false;
}

bool CModuleTool::WriteSettingToBoard() {
  if (dru::WriteSettingToBoard(usb_, setting_, buffer_)) return true;
  Message(kMsgWriteSettingFailed);
  return false;
}

// An explicit icon wins. Icon::Default follows the buttons, so the Ok messages from FinishSend
// resolve to Exclamation.
Icon EffectiveIcon(const MessageRequest &request) {
  if (request.icon != Icon::Default) return request.icon;
  return request.buttons == Buttons::YesNo ? Icon::Question : Icon::Exclamation;
}

}  // namespace dru
