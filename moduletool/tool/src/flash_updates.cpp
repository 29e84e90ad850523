// The update dialog's logic.
#include "dru/flash_updates.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dru/board_kind.h"
#include "dru/dru_strings.h"

namespace dru {
namespace {

using FlashStep = CZorUsbControl::FlashStep;

// Runs the firmware updates: pick a file, read it into memory, ask for confirmation, write it to
// flash, read it back and compare. Run and RunFromSettingDialog turn a button into either an
// ImageUpdate, which writes one image at one offset, or a MultiUpdate, which also takes versions
// and an offset from the file name. Both load the file with ReadFile into a ZeroedBuffer and
// finish through Succeed or, for a failed flash step, Fail. Once the popup is shown, the paths
// lead to one EndWait call at the end.
const char *const kIniLastFpga = "LastFPGAPath";
const char *const kIniLastFw = "LastFWPath";

// No entry is the beginning of another, so at most one can match a name and their order does not
// matter. Each ends in an underscore, which places the version digits directly behind it.
constexpr const char *kPrefixes[] = {"kex_mipi_", "dru_06_", "kex_06_", "zor-09_", "kex-mipi_",
                                     "dru-06_",   "kex-06_", "pyl01u_", "pyl-01_", "pyl01v_",
                                     "pyl01g_",   "vym01u_", "vym-01_", "vym01v_", "vym01g_"};

bool IsFpga(UpdateButton button) {
  return button == UpdateButton::FpgaA || button == UpdateButton::FpgaB || button == UpdateButton::FpgaC ||
         button == UpdateButton::FpgaD;
}

// The length test comes first, so a text shorter than the prefix is rejected and the two compared
// pieces have equal length.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Three decimal digits as a number; nothing when any is not a digit.
std::optional<int> ThreeDigits(std::string_view text) {
  // Only the first three characters are examined and whatever follows is ignored: "045.bin" gives
  // 45 and "12" gives nothing.
  if (text.size() < 3) return std::nullopt;
  int value = 0;
  for (int i = 0; i < 3; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

// The rows are indexed by the enumerator's value, so the enumeration and the table must keep the
// same order. FPGA B on a board of kind 20 takes row 1, column 1 and yields 0x080000.
std::optional<std::uint32_t> UpdateOffset(UpdateButton button, int kind) {
  // Columns: kinds of layout U, kinds 20 and 26, other kinds; 0xFFFFFFFF where the button does nothing.
  constexpr std::uint32_t kNone = 0xFFFFFFFF;
  static constexpr std::uint32_t kTable[][3] = {
      {0x000000, 0x000000, 0x000000},  // FPGA A
      {0x340000, 0x080000, 0x080000},  // FPGA B
      {0x600000, 0x160000, kNone},     // FPGA C
      {0x900000, kNone, kNone},        // FPGA D
      {0x300000, 0x100000, 0x100000},  // FX3 A
      {0x2C0000, 0x140000, 0x180000},  // FX3 B
      {0x8C0000, kNone, kNone},        // FX3 C
      {0xBC0000, kNone, kNone},        // FX3 D
  };
  // Multi has no row in the table, so it has to leave before the lookup.
  if (button == UpdateButton::Multi) return std::nullopt;
  // Layout U is tested first and wins over the kind numbers.
  const int column = HasUpdateLayoutU(kind) ? 0 : (kind == 20 || kind == 26) ? 1 : 2;
  const std::uint32_t offset = kTable[static_cast<int>(button)][column];
  if (offset == kNone) return std::nullopt;
  return offset;
}

const char *UpdateFilter(UpdateButton button) {
  switch (button) {
    case UpdateButton::FpgaA:
      return "Update File (*.bin,*.fpga)|*.bin;*.fpga|";
    case UpdateButton::FpgaB:
      return "Update File (*.bin,*.fpgb)|*.bin;*.fpgb|";
    case UpdateButton::FpgaC:
      return "Update File (*.bin,*.fpgc)|*.bin;*.fpgc|";
    case UpdateButton::FpgaD:
      return "Update File (*.bin,*.fpgd)|*.bin;*.fpgd|";
    case UpdateButton::Fx3A:
      return "Update File (*.img,*.fx3)|*.img;*.fx3|";
    case UpdateButton::Fx3B:
      return "Update File (*.img,*.fx3b)|*.img;*.fx3b|";
    case UpdateButton::Fx3C:
      return "Update File (*.img,*.fx3c)|*.img;*.fx3c|";
    case UpdateButton::Fx3D:
      return "Update File (*.img,*.fx3d)|*.img;*.fx3d|";
    case UpdateButton::Multi:
      break;
  }
  // Multi leaves the switch to arrive here, which also gives a value outside the enumeration a
  // usable filter.
  return "Update File (*.bin,*.multi,*.rmulti)|*.bin;*.multi;*.rmulti|";
}

// Accepts both kinds of slash. The result is a view into the caller's text, so the path has to
// outlive it, as it does in MultiUpdate.
std::string_view FileNameOf(std::string_view path) {
  path = path.substr(0, 512);
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// For "dru-06_123_045.bin" the prefix is removed, "123" becomes updater version 123 and "045"
// becomes FX3 version 45.
std::optional<FileVersions> VersionsFromFileName(std::string_view fileName) {
  for (const char *prefix : kPrefixes) {
    const std::string_view p(prefix);
    if (!StartsWithNoCase(fileName, p)) continue;
    // Three digits, one separating character, three digits; a name with anything else there
    // carries no versions.
    const std::string_view rest = fileName.substr(p.size());
    const auto updater = ThreeDigits(rest);
    // Seven characters are the two numbers and their separator. The length is tested first because
    // substr throws when its start lies beyond the end.
    const auto fx3 = rest.size() >= 7 ? ThreeDigits(rest.substr(4)) : std::nullopt;
    if (!updater || !fx3) return std::nullopt;
    return FileVersions{*updater, *fx3};
  }
  return std::nullopt;
}

std::optional<std::uint32_t> MultiOffsetFromFileName(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  // Every other extension means offset 0, the start of the flash; only an rmulti file carries its
  // offset in its name.
  if (dot == std::string_view::npos || !EqualsNoCase(fileName.substr(dot + 1), "rmulti")) return 0;
  // Walks back from the dot over at most eight hex digits. "fw_00340000.rmulti" stops at the
  // underscore and gives 0x340000.
  std::size_t begin = dot;
  while (begin > 0 && dot - begin < 8 && IsHexText(fileName.substr(begin - 1, 1))) --begin;
  const auto offset = HexValue(fileName.substr(begin, dot - begin));
  // Zero is refused, and so is an offset that is no multiple of 64 KiB: 0x340000 passes, 0x341234
  // does not.
  if (!offset || *offset == 0 || (*offset & 0xFFFF) != 0) return std::nullopt;
  return offset;
}

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

// Provides zeroed memory from one of two sources: an anonymous mapping for 2 MiB and more, calloc
// for less or when the mapping fails. A size of 3 MiB is rounded up to 4 MiB and gets 2 MiB extra,
// so 6 MiB are mapped.
ZeroedBuffer::ZeroedBuffer(std::size_t size) : data_(nullptr), size_(size) {
  if (size >= kHugePage) {
    // Room to start at a 2 MiB boundary, so that every page of the buffer can be a huge one.
    const std::size_t bytes = (size + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
    // Anonymous pages start out as zero, so this path needs no clearing of its own.
    void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      mapping_ = p;
      mappingBytes_ = bytes;
      // Rounds up to the next 2 MiB boundary: 0x201000 becomes 0x400000. The start moves by less
      // than 2 MiB, which the extra room covers.
      const auto at = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
      data_ = reinterpret_cast<std::uint8_t *>(at);
      ::madvise(data_, bytes - (at - reinterpret_cast<std::uintptr_t>(p)), MADV_HUGEPAGE);  // a hint only
      return;
    }
  }
  // calloc may return null for a size of zero, which would look like a failure, so at least one
  // byte is requested. The destructor depends on mapping_ being null on this path.
  data_ = static_cast<std::uint8_t *>(std::calloc(size == 0 ? 1 : size, 1));
  if (!data_) throw std::bad_alloc();
}

// mapping_ tells which source the memory came from. The mapping has to be released from its own
// start and length, since data_ may point further inside it.
ZeroedBuffer::~ZeroedBuffer() {
  if (mapping_ != nullptr)
    ::munmap(mapping_, mappingBytes_);
  else
    std::free(data_);
}

// Ownership moves over and the source is emptied; otherwise both destructors would release the
// same memory.
ZeroedBuffer::ZeroedBuffer(ZeroedBuffer &&other) noexcept
    : data_(other.data_), size_(other.size_), mapping_(other.mapping_), mappingBytes_(other.mappingBytes_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.mapping_ = nullptr;
  other.mappingBytes_ = 0;
}

// The sizes are compared first, so memcmp never runs past the shorter buffer.
bool ZeroedBuffer::operator==(const ZeroedBuffer &other) const {
  return size_ == other.size_ && std::memcmp(data_, other.data_, size_) == 0;
}

// The compare flag wins over the step, since a mismatch is found after the flash steps have
// succeeded. Without it, FlashStep::None gives an empty string, which Fail takes as a sign to add
// nothing.
std::string CFlashUpdates::StepText(FlashStep step, bool compare) {
  const bool japanese = CurrentLanguage() == Language::Japanese;
  const char *name = nullptr;
  if (compare) {
    name = japanese ? "比較" : "compare";
  } else {
    switch (step) {
      case FlashStep::Open:
        name = japanese ? "ボードのオープン" : "opening the board";
        break;
      case FlashStep::Erase:
        name = japanese ? "消去" : "erase";
        break;
      case FlashStep::Write:
        name = japanese ? "書き込み" : "write";
        break;
      case FlashStep::ReadBack:
        name = japanese ? "読み出し" : "read-back";
        break;
      case FlashStep::None:
        return {};
    }
  }
  return japanese ? std::string("（失敗した手順：") + name + "）"
                  : std::string("(Failed step: ") + name + ")";
}

CFlashUpdates::CFlashUpdates(CModuleTool &tool, CProgressPort &progress) : tool_(tool), progress_(progress) {}

UpdateDialogState CFlashUpdates::Init() {
  UpdateDialogState state;
  state.libraryVersion = CZorUsbControl::LibraryVersion();
  VersionInfo info{};
  // The FX3 version prints in decimal and the FPGA version in hex digits: info[2] = 0x01 and
  // info[1] = 0x23 show as "1.23". MultiUpdate reads the same two bytes as the number 123.
  if (tool_.Usb().GetVersionInfo(10, info)) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", info[0]);
    state.fx3Version = text;
    std::snprintf(text, sizeof text, "%x.%02x", info[2], info[1]);
    state.fpgaVersion = text;
  } else {
    state.fx3Version = state.fpgaVersion = "??????";
  }
  // On these two kinds the A entries are switched off unless debug mode is on, while the C and D
  // entries are switched on in either case.
  if (g_BoardKind == 23 || g_BoardKind == 24) {
    if (!tool_.DebugMode()) state.fx3A = state.fpgaA = false;
    state.fx3C = state.fx3D = state.fpgaC = state.fpgaD = true;
  }
  if (g_BoardKind == 26) state.fpgaC = true;
  return state;
}

// Returns true only when the update has gone through to Succeed and the board could be opened and
// closed again. A button without an offset on this board returns false before any dialog appears.
bool CFlashUpdates::Run(UpdateButton button) {
  if (button == UpdateButton::Multi) return MultiUpdate(true);
  const auto offset = UpdateOffset(button, g_BoardKind);
  if (!offset) return false;
  const bool fpga = IsFpga(button);
  // FPGA and FX3 files are remembered under separate keys, so each dialog starts from its own last
  // file.
  return ImageUpdate(
      {fpga, static_cast<int>(*offset), UpdateFilter(button), fpga ? kIniLastFpga : kIniLastFw});
}

// These jobs pass -1 in place of an offset from the table, and a null key, so no path is looked up
// or remembered. MultiUpdate(false) likewise ignores versions and offsets in the file name.
bool CFlashUpdates::RunFromSettingDialog(SettingDialogUpdate update) {
  switch (update) {
    case SettingDialogUpdate::Fpga:
      return ImageUpdate({true, -1, UpdateFilter(UpdateButton::FpgaA), nullptr});
    case SettingDialogUpdate::Fx3:
      return ImageUpdate({false, -1, UpdateFilter(UpdateButton::Fx3A), nullptr});
    case SettingDialogUpdate::Multi:
      break;
  }
  return MultiUpdate(false);
}

// Returns the file's content, or nothing after it has shown the message itself, so callers just
// return. The checks use fstat on the open descriptor and therefore apply to the very file that is
// read, even if the path is replaced meanwhile.
std::optional<ZeroedBuffer> CFlashUpdates::ReadFile(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    tool_.Message(kMsgFileOpenFailed);
    return std::nullopt;
  }
  // Nothing larger than the board's flash can be written: one byte more is enough for the access
  // layer to refuse it, and a huge file is never held in memory.
  const std::size_t limit = std::size_t{tool_.Usb().Layout().flashSize} + 1;
  ZeroedBuffer data(std::min(static_cast<std::size_t>(st.st_size), limit));
  std::size_t done = 0;
  bool failed = false;
  // One read may deliver less than was asked for, so the loop goes on until the buffer is full. An
  // interrupted call is repeated, and an early end of file just stops the loop.
  while (done < data.size()) {
    const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      failed = true;
      break;
    }
  }
  ::close(fd);
  // A file that cannot be read whole is not written in part.
  if (failed) {
    tool_.Message(kMsgFileOpenFailed);
    return std::nullopt;
  }
  // The file may have become shorter since fstat, so the size is set to what really arrived;
  // otherwise the zeros behind it would count as content.
  data.Shrink(done);
  return data;
}

// Closes the popup before the message appears. It does not call EndWait, which stays with the
// caller.
void CFlashUpdates::Fail(unsigned id, FlashStep step, bool compare) {
  progress_.ClosePopup();
  std::string text = String(id);
  const std::string stepText = StepText(step, compare);
  if (!stepText.empty()) text += "\n\n" + stepText;
  tool_.Message({text, tool_.AppName()});
}

bool CFlashUpdates::Succeed(unsigned id) {
  progress_.ClosePopup();
  tool_.Message(id, Icon::Information);
  // Every operation closed the board behind it already, so a close of its own would find nothing
  // open: the board is opened and closed once more, and a board that no longer does both is lost.
  CZorUsbControl &usb = tool_.Usb();
  const bool opened = usb.OpenBoard();
  // CloseBoard stands first so that it runs even when the open failed.
  if (usb.CloseBoard() && opened) return true;
  tool_.Message(kMsgBoardNotFound);
  return false;
}

// Writes one image and proves it by reading it back. Each stage runs only when the one before
// succeeded: write, read back, compare, then Succeed. Every return before the popup leaves the
// flash untouched.
bool CFlashUpdates::ImageUpdate(const ImageJob &job) {
  const bool fpga = job.fpga;
  const std::string initial = job.iniKey ? tool_.Ini().GetString(job.iniKey, "") : std::string();
  const auto path = tool_.Files().ChooseFileToOpen(CModuleTool::kOpenFileTitle, job.filter, initial);
  if (!path) return false;
  // Remembered as soon as it is chosen, so the path is kept even when the file cannot be read or
  // the user declines below.
  if (job.iniKey) tool_.Ini().WriteString(job.iniKey, *path);

  auto data = ReadFile(*path);
  if (!data) return false;
  if (fpga) {
    // The two questions use different button sets, so each has to be tested against its own
    // refusal, Cancel here and No for the FX3.
    if (tool_.Message(kMsgConfirmFpga, Icon::Default, Buttons::OkCancel) == Answer::Cancel) return false;
  } else {
    if (tool_.Message(kMsgConfirmFx3, Icon::Default, Buttons::YesNo) == Answer::No) return false;
  }
  progress_.ShowPopup(fpga ? kMsgUpdatingFpga : kMsgUpdatingFx3);

  CZorUsbControl &usb = tool_.Usb();
  const auto n = static_cast<std::uint32_t>(data->size());
  const unsigned failed = fpga ? kMsgFpgaUpdateFailed : kMsgUpdateFailed;
  bool ended = false;
  // The read-back starts zeroed, so that a read that delivers nothing can never compare equal.
  ZeroedBuffer readBack(data->size());
  const int at = job.offset;
  if (!(fpga ? usb.WriteFpgaImage(n, data->data(), at) : usb.WriteFx3Firmware(n, data->data(), at))) {
    Fail(failed, usb.FailedStep());
  } else if (!(fpga ? usb.ReadFpgaImage(n, readBack.data(), at)
                    : usb.ReadFx3Firmware(n, readBack.data(), at))) {
    Fail(failed, usb.FailedStep());
  } else if (readBack != *data) {
    Fail(fpga ? kMsgFpgaVerifyFailed : kMsgFx3VerifyFailed, FlashStep::None, true);
  } else {
    ended = Succeed(fpga ? kMsgFpgaUpdated : kMsgFx3Updated);
  }
  // Shared by success and failure, so the wait begun with the popup ends either way. A return
  // added between the two would skip it.
  progress_.EndWait();
  return ended;
}

// Writes a file that may cover several regions. With fromFileName set, the name can add optional
// regions and an offset; without it, the offset is 0 and no region flags are set.
bool CFlashUpdates::MultiUpdate(bool fromFileName) {
  const char *filter =
      fromFileName ? UpdateFilter(UpdateButton::Multi) : "Update File (*.bin,*.multi)|*.bin;*.multi|";
  const auto path = tool_.Files().ChooseFileToOpen(CModuleTool::kOpenFileTitle, filter, "");
  if (!path) return false;

  // The board's versions; when it does not tell them, the file name's versions are not compared
  // and no optional region is written.
  VersionInfo info{};
  const bool versionsKnown = fromFileName && tool_.Usb().GetVersionInfo(10, info);
  // The version bytes hold one decimal digit per half byte, so 0x01 and 0x23 become 123, the form
  // in which the file name gives it. If the versions were not read, info is still zero, but
  // versionsKnown keeps the result from being used.
  const int boardUpdater = (info[2] & 0x0F) * 100 + (info[1] >> 4) * 10 + (info[1] & 0x0F);
  const int boardFx3 = info[0];

  const std::string_view fileName = FileNameOf(*path);
  int regionFlags = 0;
  const auto file = fromFileName ? VersionsFromFileName(fileName) : std::nullopt;
  if (file && versionsKnown) {
    // An older updater in the file brings a warning and the update goes on without that region. A
    // newer one is written only after a Yes, and equal versions ask nothing.
    if (file->updater < boardUpdater) {
      tool_.Message(
          {"Selected file seems to have old updater version. \r\nUpdating updater region will be ignored.",
           "Warning", Icon::Exclamation});
    } else if (file->updater > boardUpdater) {
      if (tool_.Message(
              {"Selected file seems to have newer updater version. \r\nClick yes to update updater region.",
               tool_.AppName(), Icon::Exclamation, Buttons::YesNo}) == Answer::Yes)
        regionFlags |= kRegionUpdater;
    }
    // Decided without a question and independently of the updater: board version 44 and file
    // version 45 set the flag, equal versions do not.
    if (boardFx3 < file->fx3) regionFlags |= kRegionSecondFx3;
  }
  const auto offset = fromFileName ? MultiOffsetFromFileName(fileName) : std::optional<std::uint32_t>(0);
  // A bad offset ends the update before the file is loaded or the flash is touched.
  if (!offset) {
    tool_.Message(kMsgInvalidOffset);
    return false;
  }

  auto data = ReadFile(*path);
  if (!data) return false;
  if (tool_.Message(kMsgConfirmFpga, Icon::Default, Buttons::OkCancel) == Answer::Cancel) return false;
  progress_.ShowPopup(kMsgUpdatingFpga);

  CZorUsbControl &usb = tool_.Usb();
  const auto n = static_cast<std::uint32_t>(data->size());
  const int at = static_cast<int>(*offset);
  const bool whole = fromFileName && tool_.DebugMode();
  bool ended = false;
  ZeroedBuffer readBack(data->size());
  std::string difference;
  // The same region flags go to the write, the read-back and the comparison, so the three agree on
  // the optional regions. With flags set, the read-back asks for the whole image even outside
  // debug mode.
  if (!usb.WriteMultiImage(n, data->data(), at, whole, regionFlags)) {
    Fail(kMsgFpgaUpdateFailed, usb.FailedStep());
  } else if (!(regionFlags == 0 ? usb.ReadMultiImage(n, readBack.data(), at, whole, 0)
                                : usb.ReadMultiImage(n, readBack.data(), at, true, regionFlags))) {
    Fail(kMsgFpgaUpdateFailed, usb.FailedStep());
  } else if (usb.CompareMultiImage(data->data(), readBack.data(), n, regionFlags, &difference) != 0) {
    // This branch shows the text delivered by the comparison and does not go through Fail, so it
    // has to close the popup itself.
    progress_.ClosePopup();
    tool_.Message({difference, "Error", Icon::Error});
  } else {
    ended = Succeed(kMsgFpgaUpdated);
  }
  progress_.EndWait();
  return ended;
}

}  // namespace dru
