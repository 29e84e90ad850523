// The firmware, FPGA and PLL update commands of ZORMon: the file, the board's support for PLL data,
// the hand-over to the board library, the wait for the board to settle and the messages.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "common/message_box.h"
#include "sleep_port.h"
#include "zor_usb_control.h"

namespace zormon {

inline constexpr const char *kTextOpenFileTitle = "ファイルを開く";                     // 10010
inline constexpr const char *kTextFileOpenFailed = "ファイルのオープンに失敗しました";  // 10009
inline constexpr const char *kTextPllNotSupported =
    "お使いのZORボードでは本機能はサポートされておりません。\n"
    "サポートはZOR-03でかつF/Wバージョンが101以上です。";  // 10034
inline constexpr const char *kTextPllSetNotSupported =
    "お使いのZORボードでは本機能はサポートされておりません。\n"
    "サポートはZOR-03でかつF/Wバージョンが210以上です。";  // 10036

// One update command: its tool tip, file filter, wait and texts.
struct UpdateCommand {
  int command;                       // 32772, 32773, 32819, 32820
  const char *name;                  // the tool tip
  const char *filter;                // "Update File (*fw*.bin)"
  std::chrono::milliseconds settle;  // the wait after a success
  const char *success;
  const char *failure;
  bool pll;           // needs a board with PLL support
  int leastFirmware;  // PLL commands: the lowest firmware version that has it
  const char *notSupported;
};
// The command's entry; null for another command.
const UpdateCommand *FindUpdateCommand(int command);

// The firmware version of a board status as a number: three BCD digits, hundreds in bits 8-11.
int FirmwareVersionNumber(std::uint32_t bcd);

// What the commands need of the main frame.
struct UpdatePorts {
  CMessageBoxPort *boxes = nullptr;
  CSleepPort *sleep = nullptr;
  // The open-file dialog (title, filter); nothing when cancelled.
  std::function<std::optional<std::string>(const std::string &title, const std::string &filter)> chooseFile;
  // The wait cursor on (true) and back (false).
  std::function<void(bool)> waitCursor;
};

// Runs the update commands on the board access layer, on the user-interface thread: they block it
// for the settle time (up to 12 s) with the wait cursor shown, since no other thread uses the board
// while monitoring and recording are off.
class CUpdateCommands {
public:
  CUpdateCommands(CZorUsbControl &board, UpdatePorts ports) : board_(board), ports_(std::move(ports)) {}

  // `boardBusy`: monitoring or recording runs; the command is refused with its failure text and
  // nothing reaches the board.
  void Run(int command, bool boardBusy);

private:
  // The PLL precondition: a board of kind number 3 with firmware recent enough.
  bool BoardHasPll(const UpdateCommand &spec);
  bool Send(const UpdateCommand &spec, std::span<const std::uint8_t> data);

  CZorUsbControl &board_;
  UpdatePorts ports_;
};

}  // namespace zormon
