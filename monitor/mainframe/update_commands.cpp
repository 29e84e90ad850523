// The firmware, FPGA and PLL update commands of ZORMon.
#include "update_commands.h"

#include <array>
#include <fstream>
#include <iterator>
#include <vector>

#include "main_frame_commands.h"

namespace zormon {

namespace {

// Carries one update from the command number to the closing message. Run finds the command in a
// constant table, refuses if the board is busy, lets BoardHasPll check the commands that need it,
// reads the chosen file whole and passes it to Send. BoardHasPll and Send each open the board and
// close it before returning, so these commands do not hold it while the file dialog is up. After
// the lookup, only a cancelled dialog ends without a message.
constexpr int kPllBoardKind = 3;
constexpr int kFirstPllFirmware = 101;

constexpr std::array<UpdateCommand, 4> kUpdateCommands{{
    {ID_FIRMWARE_UPDATE, "Fimeware Update", "Update File (*fw*.bin)", std::chrono::milliseconds(12000),
     "ファームウエアのアップデートに成功しました。", "ファームウエアのアップデートに失敗しました", false, 0,
     nullptr},
    {ID_FPGA_UPDATE, "FPGA Update", "Update File (*fpga*.bin)", std::chrono::milliseconds(10000),
     "FPGAコンフィグレーション・データのアップデートに成功しました。",
     "FPGAコンフィグレーション・データのアップデートに失敗しました。", false, 0, nullptr},
    {ID_PLL_UPDATE, "PLL Update", "Update File (*pll*.bin)", std::chrono::milliseconds(10000),
     "PLLデータのアップデートに成功しました。", "PLLのアップデートに失敗しました。", true, 101,
     kTextPllNotSupported},
    {ID_PLL_TEMPORARY_UPDATE, "PLL Temporary Update", "Update File (*pll*.bin)",
     std::chrono::milliseconds(100), "PLLデータのアップデートに成功しました。",
     "PLLのアップデートに失敗しました。", true, 210, kTextPllSetNotSupported},
}};

// Keeps the wait cursor for its lifetime.
class WaitCursor {
public:
  explicit WaitCursor(const std::function<void(bool)> &set) : set_(set) {
    if (set_) set_(true);
  }
  ~WaitCursor() {
    if (set_) set_(false);
  }
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;

private:
  // Only a reference is kept, so the function must outlive this object; ports_.waitCursor does.
  const std::function<void(bool)> &set_;
};

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // An empty file gives an empty vector, not nullopt, and so still goes to the board with size 0.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

const UpdateCommand *FindUpdateCommand(int command) {
  for (const UpdateCommand &c : kUpdateCommands)
    if (c.command == command) return &c;
  return nullptr;
}

int FirmwareVersionNumber(std::uint32_t bcd) {
  // 0x210 gives 2 * 100 + 1 * 10 + 0 = 210, which compares directly with the decimal limits 101
  // and 210.
  return static_cast<int>((bcd >> 8) & 0xF) * 100 + static_cast<int>((bcd >> 4) & 0xF) * 10 +
         static_cast<int>(bcd & 0xF);
}

void CUpdateCommands::Run(int command, bool boardBusy) {
  const UpdateCommand *spec = FindUpdateCommand(command);
  if (spec == nullptr) return;
  CMessageBoxPort &boxes = *ports_.boxes;
  // Tested before the PLL check, because that check already opens the board.
  if (boardBusy) {
    boxes.ShowExclamation(spec->failure);
    return;
  }
  if (spec->pll && !BoardHasPll(*spec)) return;

  const std::optional<std::string> path =
      ports_.chooseFile ? ports_.chooseFile(kTextOpenFileTitle, spec->filter) : std::nullopt;
  if (!path) return;
  // Declared outside the block so that the last message can tell an unreadable file from a failed
  // update.
  std::optional<std::vector<std::uint8_t>> data;
  {
    WaitCursor cursor(ports_.waitCursor);
    data = ReadWholeFile(*path);
    if (data && Send(*spec, *data)) {
      boxes.ShowExclamation(spec->success);
      return;
    }
  }
  boxes.ShowExclamation(data ? spec->failure : kTextFileOpenFailed);
}

bool CUpdateCommands::BoardHasPll(const UpdateCommand &spec) {
  // The status and the kind registers come from the board, which is opened for them.
  const bool opened = board_.Open();
  const bool statusRead = opened && board_.ReadStatus(false);
  int kind = 0;
  std::uint32_t kHz = 0;
  const bool kindRead = statusRead && board_.ReadPllInfo(kind, kHz);
  // Counts only if the status was read; otherwise the test below refuses whatever this number is.
  const int firmware = FirmwareVersionNumber(board_.Status().boardStatus.firmwareVersion);
  if (opened) board_.Close();
  // A board without PLL functions at all (another kind, or firmware 100 and older) gets the first
  // text from both commands; a board too old for a temporary setting gets the second.
  if (!statusRead || !kindRead || kind != kPllBoardKind || firmware < kFirstPllFirmware) {
    ports_.boxes->ShowExclamation(kTextPllNotSupported);
    return false;
  }
  // Version 209 passes the first limit of 101 but stops here for the temporary setting, which
  // needs 210.
  if (firmware < spec.leastFirmware) {
    ports_.boxes->ShowExclamation(spec.notSupported);
    return false;
  }
  return true;
}

bool CUpdateCommands::Send(const UpdateCommand &spec, std::span<const std::uint8_t> data) {
  if (!board_.Open()) return false;
  bool ok = false;
  switch (spec.command) {
    case ID_FIRMWARE_UPDATE:
      ok = board_.UpdateFirmware(data);
      break;
    case ID_FPGA_UPDATE:
      ok = board_.UpdateFpga(data);
      break;
    case ID_PLL_UPDATE:
      ok = board_.UpdatePll(data);
      break;
    case ID_PLL_TEMPORARY_UPDATE:
      ok = board_.SetPll(data);
      break;
    default:
      break;
  }
  // The board settles before anything else reaches it.
  if (ok) ports_.sleep->Sleep(spec.settle);
  // Reached after a failure too, and after a success only once the settle wait is over.
  board_.Close();
  return ok;
}

}  // namespace zormon
