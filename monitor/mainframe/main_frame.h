// ZORMon's main window: owns the settings, frame store, board layer, plug-ins and mappings, and routes
// the commands, timers and plug-in requests.
#pragma once
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board_recording.h"
#include "common/message_box.h"
#include "formats/recording_data.h"
#include "frame_data.h"
#include "info_dialogs.h"
#include "live_monitor.h"
#include "main_frame_commands.h"
#include "monsave_dialog.h"
#include "option_dialogs.h"
#include "platform/messages.h"
#include "platform/shared_memory.h"
#include "plugin/plugin_control.h"
#include "plugin/plugin_draw.h"
#include "plugin_requests.h"
#include "update_commands.h"
#include "zor_options.h"
#include "zor_usb_control.h"
#include "zormon_view.h"

class CBoardSelect;
class CColorBarDialog;
class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;


inline constexpr const char *kTextNoFrameToSave = "保存可能なフレームデータがありませんでした";  // 10008
inline constexpr const char *kTextSharedMemoryFailed = "共有メモリの取得に失敗しました。";       // 10022
inline constexpr const char *kTextSaveAs = "名前を付けて保存";                                   // 10002
inline constexpr const char *kBitmapTempFile = "_temp_file_zor_mon.tmp";

// The longest texts each status pane shows (pane 0 to 4), by which the panes are sized.
std::array<std::vector<std::string>, 5> StatusPaneSamples();

// Where the main frame's outside effects go; tests pass their own.
struct MainFramePorts {
  CZorUsb20Port *library = nullptr;
  CMessageBoxPort *boxes = nullptr;
  std::string settingsDirectory;  // where "ZORMon.ini" lives
  std::string pluginFolder;       // empty: "plg" beside the program
  std::string pluginMappingName = "SharedMonPlugin";
  std::string recordingMappingName = "SharedMonr";
  MonitorClock clock = SteadyMilliseconds;
  CSleepPort *sleep = nullptr;
  // The recording commands' questions; empty: the Recording dialog and the save-file dialog.
  std::function<bool()> recordingDialog;
  std::function<std::optional<std::string>(zormon::RecordingFileKind)> saveFileName;
  // Runs an option dialog and answers whether it ended with OK; empty: modally. Tests drive it.
  std::function<bool(zormon::COptionDialogBase &)> optionDialog;
  // Runs the Monitoring & Save dialog; empty: modally. Tests drive it themselves.
  std::function<void(zormon::CMonSaveDlg &)> monitoringSaveDialog;
  zormon::MonSaveSizes monitoringSaveSizes;
  // The update commands' open-file dialog (title, filter); empty: a file dialog.
  std::function<std::optional<std::string>(const std::string &, const std::string &)> chooseUpdateFile;
  // Runs the Board Select dialog and answers whether it ended with OK; empty: modally.
  std::function<bool(CBoardSelect &)> runBoardSelect;
};

class CMainFrame : public QMainWindow,
                   public CPluginRequestFrame,
                   public zormon::CRecordingHost,
                   public plat::MessageTarget {
public:
  explicit CMainFrame(MainFramePorts ports);
  ~CMainFrame() override;

  HWND Handle() const { return hwnd_; }
  CZORMonView *View() const { return view_; }
  CZOROptions &Settings() { return *settings_; }
  CPluginControl &Plugins() { return plugins_; }
  CLiveMonitor &Monitor() { return *monitor_; }
  zormon::CBoardRecording &Recording() { return recording_; }
  const CRecordingData &RecordingData() const { return recordingData_; }
  QAction *Action(int command) const;
  // The text of status pane 0..4, and the pane itself.
  QString PaneText(int pane) const;
  QLabel *Pane(int pane) const { return panes_.at(static_cast<std::size_t>(pane)); }
  QToolBar *ToolBar() const { return toolBar_; }
  void SetStatusPanes(const std::array<std::string, 5> &texts);
  void ClearStatusPanes();
  bool MappingsOk() const { return pluginMapping_.IsOpen() && recordingMapping_.IsOpen(); }

  // Commands.
  void OnZoomUp();
  void OnZoomDown();
  // Ctrl+C: the newest shown picture as a bitmap on the clipboard; false (after message 10008) without one.
  bool CopyPictureToClipboard();
  void OnBitmapSave();
  // The recording commands 32781 to 32784 and 32801.
  void OnRecordingCommand(int command);
  // The update commands 32772, 32773, 32819 and 32820.
  void OnUpdateCommand(int command);
  // Board Select: the chosen board is the one monitoring opens; the title names it.
  void OnBoardSelect();
  // Color Bar: opens the readout window, or closes it when it is open.
  void OnColorBar();
  CColorBarDialog *ColorBar() const { return colorBar_; }
  void OnAbout();
  CZorUsbControl &Board() { return *board_; }
  CFrameDataControl &Store() { return store_; }
  // Monitoring & Save: monitoring (and the information dialog) stop for the run and come back after.
  void OnMonitoringSave();
  // Option: the option dialog of the board's model; after OK the mappings follow the new sizes and
  // the plug-ins hear of them.
  void OnOption();
  // Monitoring Information: opens or closes the information dialog of the board's model.
  void OnMonitoringInfo();
  // Timer 104: the information dialog's refresh.
  void OnInfoTimer();
  zormon::CMonitoringInfoDialog *InfoDialog() const { return infoDialog_; }
  std::size_t PluginMappingBytes() const { return pluginMapping_.Size(); }
  std::size_t RecordingMappingBytes() const { return recordingMapping_.Size(); }

  // CPluginRequestFrame and CRecordingHost
  bool IsMonitoring() const override { return monitoring_; }

  // CPluginRequestFrame
  void RedrawView() override;
  void MonitoringStart() override;
  void MonitoringStop() override;
  void SetPluginDrawMode(bool on) override { pluginDrawMode_ = on; }
  void SetStopAfterFrame(int request) override { monitor_->SetStopAfterFrame(request); }
  void SetExpectedSize(int width, int height) override {
    expectedWidth_ = width;
    expectedHeight_ = height;
  }
  void ShowView(bool show) override;
  bool SaveNewestBitmap(const std::string &path) override;
  bool SaveNewestRawFrame(const std::string &path) override;
  void LastStatusFrameSize(int &width, int &height) const override;
  std::string ClipboardText() override;

  // CRecordingHost
  void ShowMessage(int id) override;
  void ShowMessageText(const std::string &text) override;
  void SetStatusText(const std::string &pane0) override;
  void StopMonitoring() override { MonitoringStop(); }
  void StartMonitoring() override { MonitoringStart(); }
  bool IsInfoDialogOpen() const override { return infoDialog_ != nullptr; }
  void CloseInfoDialog() override;
  void OpenInfoDialog() override;
  bool RunRecordingDialog() override;
  std::optional<std::string> AskSaveFileName(zormon::RecordingFileKind kind) override;
  void StartTimer(int id) override;
  void KillTimer(int id) override;
  void NotifyPluginsOfRecording(unsigned bytes) override { plugins_.NotifyRecordingBytes(bytes); }

  // plat::MessageTarget
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // The draw and status timers' work, callable by tests without the timers.
  void OnDrawTimer();
  void OnStatusTimer();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  CMessageBoxPort &Boxes() const { return ports_.boxes != nullptr ? *ports_.boxes : DefaultMessageBoxes(); }
  QAction *AddCommand(QMenu *menu, int command, const char *text, const QKeySequence &key, bool enabled);
  void BuildMenusAndToolBar();
  void UpdateCommandStates();
  void RestorePlacement();
  void SavePlacement();
  void StartTimers();
  void StopTimers();
  void BuildPluginMenu();
  // Reads the board's status and kind registers into infoStatus_ (opening the board while not
  // monitoring); false when the status could not be read.
  bool ReadBoardForDialogs();
  bool CreateMappings(int displayMByte, int sharedMByte);
  void ApplyOptionResult();

  MainFramePorts ports_;
  std::unique_ptr<CZOROptions> settings_;
  CFrameDataControl store_;
  CPluginDraw overlay_{255, 0xFF0000, 0x00FF00};
  CPluginControl plugins_;
  std::unique_ptr<CZorUsbControl> board_;
  CRecordingData recordingData_;
  // After the board, the settings and the recording data, which its thread uses until it is joined.
  zormon::CBoardRecording recording_;
  std::unique_ptr<CLiveMonitor> monitor_;
  std::unique_ptr<CMonitorPluginRequests> requests_;
  plat::NamedMapping pluginMapping_;
  plat::NamedMapping recordingMapping_;
  HWND hwnd_ = nullptr;

  CZORMonView *view_ = nullptr;
  CColorBarDialog *colorBar_ = nullptr;  // deletes itself when closed
  std::unique_ptr<zormon::CUpdateCommands> updates_;
  QToolBar *toolBar_ = nullptr;
  QAction *toolStart_ = nullptr;  // the tool bar's Start and Stop buttons
  QAction *toolStop_ = nullptr;
  QMenu *pluginMenu_ = nullptr;
  std::array<QLabel *, 5> panes_{};
  QTimer *drawTimer_ = nullptr;
  QTimer *statusTimer_ = nullptr;
  std::map<int, QTimer *> recordingTimers_;  // 103 and 106 while a recording runs
  QTimer *infoTimer_ = nullptr;               // 104 while the information dialog is open
  QPointer<zormon::CMonitoringInfoDialog> infoDialog_;
  CZorStatus infoStatus_;  // what the dialogs show, through the settings' status reference
  zormon::PllState pll_;
  PluginRect announcedCutout_{};

  bool monitoring_ = false;
  bool pluginDrawMode_ = false;
  bool started_ = false;
  int expectedWidth_ = 0, expectedHeight_ = 0;
  bool placementSaved_ = false;
};
