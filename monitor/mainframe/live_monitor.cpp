// Live monitoring without a window: start, capture thread, rates, time-out and pane texts.
#include "live_monitor.h"

#include <cstdio>
#include <numeric>

#include "pix/picture_type.h"

namespace {

constexpr std::uint32_t kModelZor09 = 9;
constexpr std::uint32_t kModelDru06 = 6;
// Polls without a frame after which the measured rate is taken as stale (about 100 ms).
constexpr int kMissesBeforeStale = 100;
// Failed status reads of a run after which the capture thread gives up.
constexpr int kStatusFailuresBeforeError = 4;

std::string Format(const char *format, auto... values) {
  char text[64];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

}  // namespace

int CaptureBusBits(std::uint32_t boardModel, int pictureType) {
  if (boardModel == kModelZor09)
    return (pictureType == PT_RAW10 || pictureType == PT_RAW12 || pictureType == PT_RGB24) ? 16 : 8;
  return pictureType == PT_RAW8 ? 8 : 16;
}

std::uint32_t CapturePictureType(std::uint32_t boardModel, int pictureType) {
  const bool known = boardModel == kModelZor09
                         ? (pictureType == 0 || (pictureType >= 2 && pictureType <= 7) ||
                            (pictureType >= 10 && pictureType <= 14))
                         : (pictureType == 0 || (pictureType >= 2 && pictureType <= 14));
  return known ? static_cast<std::uint32_t>(pictureType) : PT_RGB565;
}

CutOutRect MonitorCutOut(const CZOROptions::Rect &setting, int cameraWidth, int cameraHeight) {
  const CZOROptions::Rect cut = CutOutOnCamera(setting, cameraWidth, cameraHeight);
  return {cut.left, cut.top, cut.right - cut.left, cut.bottom - cut.top};
}

CutOutRect StatusFrameSize(const BoardStatus &status) {
  const bool monitoring = status.runState == ZORUSB20_RUN_MONITORING;
  return {0, 0, static_cast<int>(status.frameSize[monitoring ? 1 : 0]),
          static_cast<int>(status.frameSize[monitoring ? 0 : 1])};
}

double ZoomUp(double zoom) { return zoom <= 32 ? zoom * 2 : zoom; }
double ZoomDown(double zoom) { return zoom >= 0.125 ? zoom * 0.5 : zoom; }

std::string ZoomText(double zoom) {
  return zoom < 1 ? Format("x1/%-3.0f ", 1 / zoom) : Format("x%-2.0f ", zoom);
}
std::string FrameSizeText(int width, int height) { return Format("%d x %d ", width, height); }
std::string FrameRateText(double fps, double boardFps) { return Format("%5.2f/%-5.2ffps", fps, boardFps); }

void CFrameIntervals::Record(std::int64_t nowMs) {
  if (haveLast_) {
    intervals_.push_back(nowMs - lastMs_);
    if (intervals_.size() > kMaxIntervals) intervals_.pop_front();
  }
  lastMs_ = nowMs;
  haveLast_ = true;
}

void CFrameIntervals::Clear() {
  intervals_.clear();
  haveLast_ = false;
}

double CFrameIntervals::Rate() const {
  const std::int64_t sum = std::accumulate(intervals_.begin(), intervals_.end(), std::int64_t{0});
  if (intervals_.empty() || sum <= 0) return 0;
  return static_cast<double>(intervals_.size()) / static_cast<double>(sum) * 1000.0;
}

std::int64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

CLiveMonitor::CLiveMonitor(CZorUsbControl &board, CFrameDataControl &store, CZOROptions &settings,
                           CMessageBoxPort &boxes, MonitorClock clock, CSleepPort &sleep)
    : board_(board),
      store_(store),
      settings_(settings),
      boxes_(boxes),
      clock_(std::move(clock)),
      sleep_(sleep) {}

CLiveMonitor::~CLiveMonitor() { Stop(); }

bool CLiveMonitor::Start(bool infoDialogOpen) {
  if (Running()) return true;
  monitorTimeout_ = settings_.MONTIMEOUT;
  board_.SetMonitorTimeout(monitorTimeout_);
  if (!board_.Open()) {
    boxes_.ShowExclamation(kTextMonitorStartFailed);
    board_.ResetDevice();
    board_.Close();
    return false;
  }
  const MipiParam mipi{static_cast<std::uint32_t>(settings_.SelectDataType),
                       static_cast<std::uint32_t>(settings_.SelectNumberOfLanes),
                       static_cast<std::uint32_t>(settings_.SelectVirtualChannel),
                       static_cast<std::uint32_t>(settings_.IncludingEmbeddesLine),
                       static_cast<std::uint32_t>(settings_.MipiErrAutoRecover)};
  if (!board_.SetCaptureParameters(settings_.MonMode, static_cast<std::uint32_t>(settings_.PictureType),
                                   settings_.DataInputBitWidth, mipi))
    boxes_.ShowExclamation(kTextHardwareSettingFailed);

  board_.ReadBoardInfo();
  const std::uint32_t model = board_.Status().boardInfo.model;
  // The status reads of the run take the MIPI receiver's values too, for the information dialog.
  board_.SetMipiBoard(model == kModelDru06);
  // A fresh settings file carries a parallel board's picture type; a MIPI board shows its data type.
  // The choice belongs to this run alone: stored, it would become the picture type of the next board,
  // which may be a parallel one, as if the user had chosen it.
  const int pictureType = MonitorPictureType(model, settings_.PictureType, settings_.SelectDataType);
  const auto bitFailure = [&](bool ok) {
    if (!ok) boxes_.ShowExclamation(kTextBitWidthFailed);
  };
  bitFailure(board_.SetDataWidth(CaptureBusBits(model, pictureType)));
  bitFailure(board_.SetSyncMode(settings_.SyncMode));
  bitFailure(board_.SetEdgeMode(settings_.EdgeMode));
  bitFailure(board_.SetVSyncInvert(settings_.VSyncInvert));
  bitFailure(board_.SetSavEav(settings_.SAVEAV));
  sleep_.Sleep(std::chrono::milliseconds(100));

  if (!board_.ReadStatus(false)) {
    boxes_.ShowExclamation(kTextMonitorStartFailed);
    if (infoDialogOpen) return false;
    board_.ResetDevice();
    board_.Close();
    board_.Open();
    return false;
  }
  const BoardStatus status = board_.Status().boardStatus;
  const CutOutRect cut = MonitorCutOut(settings_.CutOutSize, static_cast<int>(status.cameraWidth),
                                       static_cast<int>(status.cameraHeight));
  if (cut.width <= 0 || cut.height <= 0 || !board_.StartMonitoring(cut.x, cut.y, cut.width, cut.height)) {
    boxes_.ShowExclamation(kTextMonitorStartFailed);
    board_.Close();
    return false;
  }
  startCutOut_ = cut;

  captureFormat_ = pix::DisplaySettings{};
  captureFormat_.boardModel = static_cast<int>(model);
  captureFormat_.inputBitWidth = settings_.DataInputBitWidth;
  captureFormat_.pictureType = CapturePictureType(model, pictureType);
  captureFormat_.rawShift = RawDisplayShift(captureFormat_.pictureType, settings_.RowBitMode);
  captureFormat_.rgb565Format = settings_.Rgb565ByteSwap;

  captureStop_ = false;
  captureError_ = false;
  frameAfterStop_ = false;
  intervalsStale_ = false;
  boardFps_ = 0;
  {
    std::lock_guard lock(eventMutex_);
    eventSet_ = true;  // the first poll needs no draw before it
  }
  intervals_.Clear();
  lastFrameTime_ = clock_();
  blink_ = false;
  thread_ = std::thread([this] { CaptureLoop(); });
  return true;
}

void CLiveMonitor::Stop(bool infoDialogOpen) {
  if (!thread_.joinable()) return;
  captureStop_ = true;
  SignalFrameEvent();
  // Every board call of the thread ends by the library's own time-outs, so the join ends too.
  thread_.join();
  const bool stopped = board_.StopMonitoring(captureFormat_.pictureType);
  if (captureError_.load() || !stopped) boxes_.ShowExclamation(kTextMonitorUnexpected);
  if (!infoDialogOpen) board_.Close();
}

DrawTick CLiveMonitor::AfterDraw() {
  DrawTick tick;
  if (intervalsStale_.exchange(false)) intervals_.Clear();
  if (frameAfterStop_.exchange(false)) {
    tick.stop = true;
    tick.requestedFrameShown = true;
  }
  if (captureError_.load()) tick.stop = true;
  // A run that ends here fetches nothing more.
  if (!tick.stop) SignalFrameEvent();
  return tick;
}

StatusTick CLiveMonitor::Status(int viewWidth, int viewHeight, double zoom) {
  StatusTick tick;
  if (!board_.ReadStatus(false)) captureError_ = true;
  const double boardFps = boardFps_.load();
  const double fps = std::min(intervals_.Rate(), boardFps);
  if (monitorTimeout_ > 0 && clock_() - lastFrameTime_.load() > std::int64_t{monitorTimeout_} * 1000 &&
      fps == 0) {
    tick.stop = true;
    tick.showMessage = !settings_.STSERR_MSG;
    if (settings_.STSERR_MSG) tick.panes[0] = kTextMonitorErrorStatus;
    return tick;
  }
  tick.panes = {blink_ ? std::string(kTextMonitoring) : std::string(), FrameSizeText(viewWidth, viewHeight),
                FrameRateText(fps, boardFps), ZoomText(zoom), "GDI"};
  // Pane 0 shows on every other tick, starting with the empty one.
  blink_ = !blink_;
  return tick;
}

void CLiveMonitor::RecordFrameShown() { intervals_.Record(clock_()); }

void CLiveMonitor::SignalFrameEvent() {
  {
    std::lock_guard lock(eventMutex_);
    eventSet_ = true;
  }
  eventCv_.notify_one();
}

void CLiveMonitor::WaitFrameEvent() {
  std::unique_lock lock(eventMutex_);
  eventCv_.wait(lock, [this] { return eventSet_; });
  eventSet_ = false;  // auto-reset
}

void CLiveMonitor::CaptureLoop() {
  int misses = 0;
  int statusFailures = 0;
  bool requestedFrameFetched = false;
  for (;;) {
    WaitFrameEvent();
    // Poll until a frame waits; the draw step's event lets the next poll series begin.
    for (;;) {
      if (captureStop_.load()) return;
      // After an error, or the frame a plug-in asked for, the run waits for its stop.
      if (captureError_.load() || requestedFrameFetched) break;
      if (board_.IsNewData()) {
        lastFrameTime_ = clock_();
        requestedFrameFetched = FetchOne(statusFailures);
        misses = 0;
        if (wake_) wake_();
        break;
      }
      if (++misses > kMissesBeforeStale) {
        // No frame for a long while: the rates are no longer current.
        intervalsStale_ = true;
        boardFps_ = 0;
        misses = 0;
      }
      sleep_.Sleep(std::chrono::milliseconds(1));
    }
  }
}

bool CLiveMonitor::FetchOne(int &statusFailures) {
  if (!board_.ReadStatus(false)) {
    if (++statusFailures >= kStatusFailuresBeforeError) captureError_ = true;
    return false;
  }
  CFrameData *frame = store_.TakeForWriting();
  if (frame == nullptr) return false;
  frame->format = captureFormat_;
  const bool requested = stopAfterFrame_.exchange(0) != 0;
  const bool ok = board_.FetchFrame(*frame);
  if (!ok) captureError_ = true;
  if (ok) boardFps_ = frame->FrameRate() / 100.0;
  store_.MarkFilled(ok);
  if (ok) framesCaptured_.fetch_add(1);
  if (requested) frameAfterStop_ = true;
  return requested;
}
