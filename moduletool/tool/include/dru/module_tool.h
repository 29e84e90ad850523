// What DRUUpdater's main dialog does, without the dialog: start-up with board discovery and the
// title, the register panel, the board buttons and the setting-file sender.
//
// The dialog forwards each command with the fields as typed and shows what comes back. Messages go
// through CMessagePort, file choices through CFileChooser, waits through CWaiter. All calls come
// from the dialog's thread; only a send runs on a worker thread, and the board belongs to it then.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/profile_file.h"
#include "dru/dru_setting.h"
#include "dru/panel_fields.h"
#include "dru/tool_ports.h"
#include "dru/usb_version.h"
#include "dru/zor_usb_control.h"
#include "startup/startup_sender.h"

namespace dru {

// Debug mode: the command line after the program's name is exactly "-debug", in any case.
bool IsDebugCommandLine(const std::vector<std::string> &arguments);
// "KEXUpdater" for a program whose name begins with "KEXUpd" in any case, else "DRUUpdater".
std::string TitlePrefixFor(std::string_view appName);

// One board found at start-up: its family, its index in the family and the chooser's label.
struct BoardEntry {
  int family = 0;
  int index = 0;
  std::string label;
};

// The board chooser shown when several boards are found: the position chosen, or nothing.
class CBoardChooser {
public:
  virtual ~CBoardChooser() = default;
  virtual std::optional<int> Choose(const std::vector<std::string> &labels) = 0;
};

// What start-up leaves the main dialog to show.
struct MainDialogState {
  std::string title;
  bool hasBoard = false;        // without one, the board commands are disabled
  bool debugControls = false;   // Debug, Test and ADV shown
  bool updateEnabled = false;   // DRU Update...
  bool crossLinkShown = false;  // CrossLink Update...
};

struct ToolPorts {
  CMessagePort &messages;
  CFileChooser &files;
  CWaiter &waiter;
  startup::Sleeper &sleeper;  // spends the waits of setting files
};

class CModuleTool {
public:
  // Largest Read Counts: a larger count is refused like a count that is not a number.
  static constexpr int kMaxReadCount = 0x10000;
  static constexpr const char *kOpenFileTitle = "Open File";
  static constexpr const char *kSettingFileFilter =
      "Text and Initialize File (*.txt,*.ini)|*.txt;*.ini|CSV File (*.csv)|*.csv|Record File "
      "(*.dat)|*.dat|ALL File (*.*)|*.*||";

  // `appName` names the ini file (`iniDirectory`/appName.ini) and its section.
  CModuleTool(CZorUsbControl &usb, ToolPorts ports, std::string appName, const std::string &iniDirectory,
              bool debugMode);
  ~CModuleTool();  // stops a send under way and waits for it
  CModuleTool(const CModuleTool &) = delete;
  CModuleTool &operator=(const CModuleTool &) = delete;

  const std::string &AppName() const { return appName_; }
  const CProfileFile &Ini() const { return ini_; }
  bool DebugMode() const { return debugMode_; }
  CZorUsbControl &Usb() { return usb_; }
  CFileChooser &Files() { return ports_.files; }
  CWaiter &Waiter() { return ports_.waiter; }
  CDruSetting &Setting() { return setting_; }
  std::vector<std::uint8_t> &Buffer() { return buffer_; }

  // The panel's fields as the ini file keeps them, and keeping them (the close box).
  PanelFields LoadFields() const;
  void SaveFields(const PanelFields &fields) const;

  // The boards of both families, at most 8, labelled for the chooser.
  std::vector<BoardEntry> DiscoverBoards();
  // Discovery, the choice, the board's kind and model name (g_BoardKind, g_ModelName), the title
  // with the USB version, and what the dialog enables.
  MainDialogState Start(CBoardChooser &chooser, CGetUSBVersion &probe);

  // Write (1001) and Read (1002). Read answers the line of bytes to append to Read Value, or
  // nothing after a message.
  void Write(const PanelFields &fields);
  std::optional<std::string> Read(const PanelFields &fields);

  // The board buttons: Camera Power (1125), Camera Reset (1127), Debug (1126), DRU Restart (1003,
  // the dialog ends afterwards), ADV (1134) and Test (1130, erases the setting block).
  void CameraPower(bool checked);
  void CameraReset(bool checked);
  void DebugRegister(bool checked);
  void RestartBoard();
  void AdvPulse();
  void EraseSettingRegion();

  // Setting File Write... (1004): asks for the file and keeps its path; the send to start, or
  // nothing when the user cancelled.
  std::optional<startup::SendRequest> PrepareSend(const PanelFields &fields);
  // Starts the send on its thread; `finished` runs there once the board is closed again, and the
  // dialog hands the result to FinishSend on its own thread.
  bool StartSend(startup::SendRequest request, std::function<void(const startup::SendResult &)> finished);
  void FinishSend(const startup::SendResult &result);
  // Ends a send under way in its current wait or before its next line; its report still comes.
  void StopSend() { sender_.Stop(); }
  bool Sending() const { return sending_; }
  const std::string &SettingFilePath() const { return settingFilePath_; }

  // The board setting block into the record (10011 on failure) and back (10012).
  bool ReadSettingFromBoard();
  bool WriteSettingToBoard();

  // A message box: a string-table id shows that id's text with the application's caption.
  Answer Message(unsigned id, Icon icon = Icon::Default, Buttons buttons = Buttons::Ok);
  Answer Message(MessageRequest request);

private:
  class SenderBoard : public startup::Board {
  public:
    explicit SenderBoard(CZorUsbControl &usb) : usb_(usb) {}
    bool Open() override { return usb_.OpenBoard(); }
    bool Write(const startup::RegisterWrite &write) override;
    bool Close() override { return usb_.CloseBoard(); }

  private:
    CZorUsbControl &usb_;
  };

  // The slave address text: its value, or nothing after message 10000 or 10004.
  std::optional<int> SlaveFrom(std::string_view text);
  // DRU-03U boards with the KM code and the length-prefixed mode answer reads of other slaves
  // with a count byte followed by the data.
  bool LengthPrefixedReads();

  CZorUsbControl &usb_;
  ToolPorts ports_;
  std::string appName_;
  CProfileFile ini_;
  bool debugMode_;
  CDruSetting setting_;
  std::vector<std::uint8_t> buffer_;
  std::string settingFilePath_;
  bool sending_ = false;
  SenderBoard senderBoard_;
  startup::Sender sender_;  // last: its thread ends before the members it uses
};

}  // namespace dru
