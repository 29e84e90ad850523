// ZORMon's board recording: the five recording commands, the recording thread that waits for the
// board and downloads the result, and the delivery to a record or frame file, to ZORView and to the
// plug-ins through "SharedMonr"; plus the bitmap and raw-frame saves of the newest shown frame.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "formats/recording_data.h"
#include "plugin/plugin_api.h"
#include "sleep_port.h"
#include "zor_usb20_port.h"

class CZOROptions;
class CZorUsbControl;
class CFrameDataControl;

namespace zormon {

// Commands of the main frame's menu that start a recording.
enum RecordingCommand : int {
  kCmdRecordingAndView = 32781,
  kCmdRecordingAndSave = 32782,
  kCmdOneFrameRecordingAndView = 32783,
  kCmdOneFrameRecordingAndSave = 32784,
  kCmdFrameRecording = 32801,
};

// Timers the main frame runs every kDeliveryTimerPeriod while a recording runs.
inline constexpr int kRecordTimerId = 103;
inline constexpr int kFrameRecordTimerId = 106;
inline constexpr std::chrono::milliseconds kDeliveryTimerPeriod{500};

inline constexpr const char *kViewerTitle = "ZORView";
inline constexpr const char *kViewerProgram = "ZORView";
inline constexpr UINT kWmViewRecording = WM_VIEW_RECORDING;

// Which save dialog a recording asks for.
enum class RecordingFileKind {
  kRecord,  // "Record File (*.dat)|*.dat|", default extension "dat"
  kFrame,   // "Frame File (*.frm)|*.frm|", default extension "frm"
};

// What the recording needs of the main frame: its windows, its monitoring and its plug-ins. Every
// call comes on the user-interface thread.
class CRecordingHost {
public:
  virtual ~CRecordingHost() = default;
  // A message box titled "ZORMon" with the text of string `id` (RecordingMessageText).
  virtual void ShowMessage(int id) = 0;
  // The same box with a text made for the occasion.
  virtual void ShowMessageText(const std::string &text) = 0;
  virtual void SetStatusText(const std::string &pane0) = 0;
  virtual bool IsMonitoring() const = 0;
  virtual void StopMonitoring() = 0;
  virtual void StartMonitoring() = 0;
  virtual bool IsInfoDialogOpen() const = 0;
  virtual void CloseInfoDialog() = 0;
  virtual void OpenInfoDialog() = 0;
  // The Recording dialog, modal; true for OK (the dialog has then stored the limits in the settings).
  virtual bool RunRecordingDialog() = 0;
  // The save-file dialog (title 10002, asks before overwriting); none when cancelled.
  virtual std::optional<std::string> AskSaveFileName(RecordingFileKind kind) = 0;
  // Starts timer `id` with kDeliveryTimerPeriod; it calls CBoardRecording::OnTimer(id).
  virtual void StartTimer(int id) = 0;
  virtual void KillTimer(int id) = 0;
  // WM_PLG_RECORDING (bytes, 0) to every started plug-in (CPluginControl::NotifyRecordingBytes).
  virtual void NotifyPluginsOfRecording(unsigned bytes) = 0;
};

// How the recording reaches the world outside the board; tests put fakes in.
struct RecordingPorts {
  // Every wait of the commands, the recording thread and the delivery.
  CSleepPort *sleep = &SystemSleep();
  std::function<HWND(const std::string &title)> findWindow;      // default plat::FindWindow
  std::function<bool(const std::string &program)> startProgram;  // default plat::StartSibling
  std::function<bool(HWND, UINT, WPARAM, LPARAM)> postMessage;   // default plat::PostMessage
  std::string mappingName = "SharedMonr";
};

// Owned by the main frame for its life. The user-interface thread calls every public member; the
// recording thread alone writes the recording data and its result while IsRecording() is true.
class CBoardRecording {
public:
  static constexpr int kIdleChecks = 10;  // 500 ms apart before a recording request
  static constexpr std::chrono::milliseconds kIdleInterval{500};
  static constexpr std::chrono::milliseconds kPollInterval{500};  // of the recording thread
  static constexpr int kFinalPolls = 11;                          // after a time-out's stop
  static constexpr std::chrono::milliseconds kFinalPollInterval{100};
  static constexpr int kViewerWaits = 6;  // for ZORView's window
  static constexpr std::chrono::milliseconds kViewerWaitInterval{1000};
  static constexpr std::chrono::milliseconds kViewDelay{100};
  static constexpr int kSnapshotTries = 10;
  static constexpr std::chrono::milliseconds kSnapshotInterval{10};

  CBoardRecording(CRecordingHost &host, CZorUsbControl &board, CZOROptions &options,
                  CRecordingData &recordingData, RecordingPorts ports = {});
  // Stops a running recording and waits for its thread.
  virtual ~CBoardRecording();
  CBoardRecording(const CBoardRecording &) = delete;
  CBoardRecording &operator=(const CBoardRecording &) = delete;

  // One of the five menu commands: preparation, the Recording dialog (not for the 1-frame
  // commands), then the start. False for an id that is not a recording command.
  bool OnCommand(int commandId);
  // The starts themselves, after the preparation.
  void StartRecording(bool viewAfterRecording);
  void StartFrameRecording();
  // Timers 103 and 106: while recording, 103 alternates pane 0 between "Recording..." and empty;
  // afterwards the timer is killed, the thread joined and the recording delivered.
  void OnTimer(int timerId);
  // Stops a running recording (with drain) and waits until the thread has ended.
  void StopRecordingThread();
  // The deliveries (normally reached through OnTimer once the recording is over).
  void DeliverRecording();
  void DeliverFrameRecording();

  // Frame saves of the newest shown frame; the failures show 10008 or 10009.
  bool SaveNewestBitmap(CFrameDataControl &store, const std::string &path);
  bool SaveNewestRawFrame(CFrameDataControl &store, const std::string &path);

  // The megabyte limit of a recording request: MByteNum MiB while it and the header fit the
  // mapping, else the mapping less 64.
  static std::uint32_t RequestBytes(int megabytes, std::uint64_t sharedBytes);

  bool IsRecording() const { return recording_.load(); }
  bool ViewAfterRecording() const { return viewAfterRecording_; }
  bool RecordingSucceeded() const { return recordingSucceeded_.load(); }
  bool TimedOut() const { return timedOut_.load(); }
  bool BoardLost() const { return boardLost_.load(); }
  const std::string &RecordingFileName() const { return recordingFileName_; }

private:
  enum class Kind { kRecord, kFrame };
  void Prepare();
  void Restore();  // reopens and restarts as the preparation's flags say, and clears them
  // A run that ends without a delivery: the message, pane 0 cleared of the recording's blink, and
  // monitoring and the information dialog back as they were, as after a delivered recording.
  void EndFailed(int message);
  void Start(Kind kind, bool viewAfterRecording);
  void RecordingThreadProc();
  bool PollAndDownload();
  // Tells the user when the frames asked for were not all kept: by the board's recording memory,
  // or by the hand-over mapping whose size the option dialog sets; `cut` is the hand-over's cut.
  void ReportFramesNotKept(std::uint64_t cut);
  std::uint64_t SharedBytes() const;
  HWND FindOrStartViewer();
  template <class Save>
  bool SaveNewest(CFrameDataControl &store, Save &&save);

  CRecordingHost &host_;
  CZorUsbControl &board_;
  CZOROptions &options_;
  CRecordingData &data_;
  RecordingPorts ports_;

  bool viewAfterRecording_ = false;
  bool restartMonitoring_ = false;
  bool reopenInfo_ = false;
  bool paneBlink_ = false;
  std::string recordingFileName_;
  std::uint32_t framesAsked_ = 0;  // 0 for a recording by megabytes
  std::uint32_t pictureType_ = 0;  // of the recording started last, for its delivery
  std::thread thread_;
  std::atomic<bool> recording_{false};
  std::atomic<bool> recordingSucceeded_{false};
  std::atomic<bool> timedOut_{false};
  std::atomic<bool> cancel_{false};
  std::atomic<bool> boardLost_{false};
};

// Bytes of one frame period of a recording, as it begins (with the gap before a frame): up to the
// next fall of the frame signal (VS of channel 0 in MIPI samples, VSync in parallel ones). 0 when
// the samples hold no such fall.
std::uint64_t RecordedFramePeriod(std::span<const std::uint8_t> samples, std::uint16_t sampleCode);

}  // namespace zormon
