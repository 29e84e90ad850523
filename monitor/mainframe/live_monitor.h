// Live monitoring without a window: the start and stop of a run, the capture thread, the frame rates
// and the time-out, and the texts of the status panes.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/message_box.h"
#include "frame_data.h"
#include "zor_options.h"
#include "zor_usb_control.h"

// Message texts of a run.
inline constexpr const char *kTextMonitorStartFailed = "モニタリング開始でエラーが発生しました";  // 10005
inline constexpr const char *kTextMonitorUnexpected =
    "モニタリング中に予期せぬエラーが発生しました";                                                 // 10026
inline constexpr const char *kTextMonitorErrorStatus = "The error occurred while monitoring it. ";  // 10025
inline constexpr const char *kTextRecordingRefusesMonitor =
    "Recording中のためモニタリングを行うことができませんでした";                                  // 10028
inline constexpr const char *kTextHardwareSettingFailed = "ZORのハードウェア設定に失敗しました";  // 10031
inline constexpr const char *kTextBitWidthFailed = "ビデオデータビット数設定に失敗しました";      // 10029
inline constexpr const char *kTextMonitoring = "Monitoring...";

// ---- Pure rules of a run ----------------------------------------------------------------------------

// The data bus width a start writes: on model 9, 16 bits for picture types 6, 7 and 13, else 8; on
// other models 8 bits for RAW8 and 16 otherwise.
int CaptureBusBits(std::uint32_t boardModel, int pictureType);
// The picture type the capture thread decodes: the setting's code where the board model has it,
// RGB565 for any other value.
std::uint32_t CapturePictureType(std::uint32_t boardModel, int pictureType);

struct CutOutRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const CutOutRect &, const CutOutRect &) = default;
};
// The part of the setting's rectangle that the camera has (CutOutOnCamera), as a start takes it.
CutOutRect MonitorCutOut(const CZOROptions::Rect &setting, int cameraWidth, int cameraHeight);

// The frame size a status reports: the camera's while idle, the frame's (stored height first) while
// monitoring.
CutOutRect StatusFrameSize(const BoardStatus &status);

// Zoom commands: doubled only while at most 32, halved only while at least 0.125.
double ZoomUp(double zoom);
double ZoomDown(double zoom);
// Pane 3: "x1/%-3.0f " below 1, else "x%-2.0f ".
std::string ZoomText(double zoom);
// Pane 1: "%d x %d ".
std::string FrameSizeText(int width, int height);
// Pane 2: "%5.2f/%-5.2ffps".
std::string FrameRateText(double fps, double boardFps);

// The intervals between the last 16 frames shown, kept by the user-interface thread alone.
class CFrameIntervals {
public:
  static constexpr std::size_t kMaxIntervals = 16;
  // A frame was shown at `nowMs`.
  void Record(std::int64_t nowMs);
  void Clear();
  bool Empty() const { return intervals_.empty(); }
  // Frames per second over the kept intervals; 0 without any or with a zero sum.
  double Rate() const;

private:
  std::deque<std::int64_t> intervals_;
  std::int64_t lastMs_ = 0;
  bool haveLast_ = false;
};

// Milliseconds of a steady clock; tests pass their own.
using MonitorClock = std::function<std::int64_t()>;
std::int64_t SteadyMilliseconds();

// What the status timer decided.
struct StatusTick {
  bool stop = false;                 // the camera stopped delivering: stop the run
  bool showMessage = false;          // ... and show kTextMonitorUnexpected
  std::array<std::string, 5> panes;  // the texts of the five panes
};

// What the draw timer must do after the view has drawn.
struct DrawTick {
  bool stop = false;                 // stop the run (an error, or the requested single frame)
  bool requestedFrameShown = false;  // tell the plug-ins whether the frame had the expected size
};

// One monitoring run after another on the board access layer, with its capture thread.
//
// The capture thread polls the board about once a millisecond until a frame waits, fetches it into
// the store, wakes the user-interface thread and then waits until that thread has drawn (AfterDraw),
// so the two take turns frame by frame and nobody spins while the camera is between frames.
// The user-interface thread calls everything public; the capture thread only runs CaptureLoop.
// Shared flags are atomics; the frame-interval list belongs to the user-interface thread, and the
// capture thread only asks for it to be cleared. The stop-after-frame flag is raised after the frame
// is marked filled, so that the draw tick that sees it also finds the frame in the store.
class CLiveMonitor {
public:
  CLiveMonitor(CZorUsbControl &board, CFrameDataControl &store, CZOROptions &settings, CMessageBoxPort &boxes,
               MonitorClock clock = SteadyMilliseconds, CSleepPort &sleep = SystemSleep());
  ~CLiveMonitor();
  CLiveMonitor(const CLiveMonitor &) = delete;
  CLiveMonitor &operator=(const CLiveMonitor &) = delete;

  // Called by the capture thread after each poll that found a frame, and when it meets an error: the
  // user-interface thread should run its draw step soon. Set before Start.
  void SetWake(std::function<void()> wake) { wake_ = std::move(wake); }

  // Opens the board, writes the settings and starts a run with its capture thread. `infoDialogOpen`:
  // a failed status read leaves the board open for the Monitoring Information dialog. False, with the
  // message shown, when nothing started.
  bool Start(bool infoDialogOpen = false);
  // Ends the capture thread, stops and drains the board and closes it (unless the information
  // dialog keeps it). Nothing without a run.
  void Stop(bool infoDialogOpen = false);
  bool Running() const { return thread_.joinable(); }

  // The draw timer, after the view has drawn: lets the capture thread fetch the next frame.
  DrawTick AfterDraw();
  // The status timer: board status, rates, time-out and pane texts for the view's frame size.
  StatusTick Status(int viewWidth, int viewHeight, double zoom);

  // The view showed a frame.
  void RecordFrameShown();
  double MeasuredRate() const { return intervals_.Rate(); }
  double BoardFps() const { return boardFps_.load(); }

  // WM_PLG_STOP_AFTER_FRAME: the next captured frame ends the run.
  void SetStopAfterFrame(int request) { stopAfterFrame_.store(request); }
  bool CaptureError() const { return captureError_.load(); }
  // The cut-out of the last start: the size of its frames.
  const CutOutRect &StartCutOut() const { return startCutOut_; }
  std::uint64_t FramesCaptured() const { return framesCaptured_.load(); }

private:
  void CaptureLoop();
  // Fetches the waiting frame into the store; true when it was the frame a plug-in asked for.
  bool FetchOne(int &statusFailures);
  void SignalFrameEvent();
  void WaitFrameEvent();

  CZorUsbControl &board_;
  CFrameDataControl &store_;
  CZOROptions &settings_;
  CMessageBoxPort &boxes_;
  MonitorClock clock_;
  CSleepPort &sleep_;
  std::function<void()> wake_;

  std::thread thread_;
  std::mutex eventMutex_;
  std::condition_variable eventCv_;
  bool eventSet_ = false;  // guarded by eventMutex_

  std::atomic<bool> captureStop_{false};
  std::atomic<bool> captureError_{false};
  std::atomic<int> stopAfterFrame_{0};
  std::atomic<bool> frameAfterStop_{false};
  std::atomic<bool> intervalsStale_{false};
  std::atomic<double> boardFps_{0};
  std::atomic<std::int64_t> lastFrameTime_{0};
  std::atomic<std::uint64_t> framesCaptured_{0};

  // User-interface thread only.
  CFrameIntervals intervals_;
  CutOutRect startCutOut_;
  int monitorTimeout_ = 0;
  bool blink_ = false;
  // Set before the thread starts, read by it.
  pix::DisplaySettings captureFormat_;
};
