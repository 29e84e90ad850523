// The recording commands, the recording thread and the delivery of ZORMon.
#include "board_recording.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ZORUSB20.h"
#include "formats/bitmap_file.h"
#include "formats/file_io.h"
#include "formats/frm_format.h"
#include "formats/handover.h"
#include "frame_data.h"
#include "platform/errors.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/shared_memory.h"
#include "recording_messages.h"
#include "zor_options.h"
#include "zor_usb_control.h"

namespace zormon {

namespace {

// Runs a recording from the menu command to its delivery. A command first puts monitoring and the
// information dialog away, then Start asks the board for the recording and launches a thread that
// polls and downloads. Meanwhile the host's timer watches recording_ on the user-interface thread;
// once that flag falls, it joins the thread and delivers the result. A failed or delivered run
// goes through Restore, which undoes the preparation. The recording data has no lock here: the
// join is what hands it from the thread to the delivery. The frame saves at the end work on the
// live frame store instead.
constexpr std::uint32_t kDatHeaderBytes = 60;

// Fills the ports the caller left empty, so the rest of the class calls them without checking. The
// mapping name is taken as it comes.
RecordingPorts WithDefaults(RecordingPorts ports) {
  if (ports.sleep == nullptr) ports.sleep = &SystemSleep();
  if (!ports.findWindow) ports.findWindow = [](const std::string &title) { return plat::FindWindow(title); };
  if (!ports.startProgram)
    ports.startProgram = [](const std::string &program) {
      return plat::StartSibling(program, {}) == plat::kErrorSuccess;
    };
  if (!ports.postMessage) ports.postMessage = plat::PostMessage;
  return ports;
}

// The board's memory that holds a recording.
constexpr std::uint64_t kBoardMemoryMegabytes = 256;

}  // namespace

CBoardRecording::CBoardRecording(CRecordingHost &host, CZorUsbControl &board, CZOROptions &options,
                                 CRecordingData &recordingData, RecordingPorts ports)
    : host_(host),
      board_(board),
      options_(options),
      data_(recordingData),
      ports_(WithDefaults(std::move(ports))) {}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined here
// first.
CBoardRecording::~CBoardRecording() { StopRecordingThread(); }

std::uint32_t CBoardRecording::RequestBytes(int megabytes, std::uint64_t sharedBytes) {
  // Widened to 64 bits before the shift, since 4096 MB would no longer fit 32 bits. A negative
  // setting counts as 0.
  const std::uint64_t bytes = std::uint64_t(megabytes > 0 ? megabytes : 0) << 20;
  // 256 MB are 268435456 bytes and need 268435516 with the header. A mapping of exactly 256 MB is
  // therefore too small, and the request becomes 268435392.
  if (bytes + kDatHeaderBytes <= sharedBytes) return static_cast<std::uint32_t>(bytes);
  // Below 64 bytes the unsigned subtraction would wrap to a huge request, so the result is 0.
  return sharedBytes >= 64 ? static_cast<std::uint32_t>(sharedBytes - 64) : 0;
}

std::uint64_t CBoardRecording::SharedBytes() const {
  // The main frame keeps the mapping for the program's life; its real size holds, the setting
  // stands in only while it is missing.
  const std::size_t size = plat::NamedMapping::SizeOf(ports_.mappingName);
  return size != 0 ? size : std::uint64_t(options_.SharedMemorySizeMByte) << 20;
}

// ---- Commands ------------------------------------------------------------------------------------

void CBoardRecording::Prepare() {
  // Each state is read before it is changed, because Restore brings back only what was open or
  // running at this point.
  reopenInfo_ = host_.IsInfoDialogOpen();
  if (reopenInfo_) host_.CloseInfoDialog();
  restartMonitoring_ = host_.IsMonitoring();
  if (restartMonitoring_) host_.StopMonitoring();
}

void CBoardRecording::EndFailed(int message) {
  host_.ShowMessage(message);
  host_.SetStatusText(std::string());
  Restore();
}

// Each flag is cleared before its host call, so a second Restore does not start monitoring or open
// the dialog again.
void CBoardRecording::Restore() {
  if (restartMonitoring_) {
    restartMonitoring_ = false;
    host_.StartMonitoring();
  }
  if (reopenInfo_) {
    reopenInfo_ = false;
    host_.OpenInfoDialog();
  }
}

bool CBoardRecording::OnCommand(int commandId) {
  switch (commandId) {
    case kCmdRecordingAndView:
    case kCmdRecordingAndSave:
    case kCmdFrameRecording:
      Prepare();
      // A cancelled dialog still counts as a handled command: the preparation is undone and the
      // result is true.
      if (!host_.RunRecordingDialog()) {
        Restore();
        return true;
      }
      if (commandId == kCmdFrameRecording)
        StartFrameRecording();
      else
        StartRecording(commandId == kCmdRecordingAndView);
      return true;
    case kCmdOneFrameRecordingAndView:
    case kCmdOneFrameRecordingAndSave:
      Prepare();
      // Stays so, and is saved at exit: the Recording dialog shows one frame next time.
      options_.isFrames = true;
      options_.FrameNum = 1;
      StartRecording(commandId == kCmdOneFrameRecordingAndView);
      return true;
    default:
      return false;
  }
}

void CBoardRecording::StartRecording(bool viewAfterRecording) { Start(Kind::kRecord, viewAfterRecording); }

void CBoardRecording::StartFrameRecording() { Start(Kind::kFrame, false); }

// Until the thread runs, this method closes the board on each refusal after a successful open;
// from then on the thread closes it.
void CBoardRecording::Start(Kind kind, bool viewAfterRecording) {
  if (recording_.load()) return;  // the menus refuse this; a second thread would share the data
  viewAfterRecording_ = viewAfterRecording;
  // The file name is asked for before the board is opened, so a cancel has only the preparation to
  // undo.
  if (!viewAfterRecording) {
    auto name =
        host_.AskSaveFileName(kind == Kind::kFrame ? RecordingFileKind::kFrame : RecordingFileKind::kRecord);
    if (!name) {
      Restore();
      return;
    }
    recordingFileName_ = std::move(*name);
  } else {
    ports_.sleep->Sleep(kViewDelay);
  }

  if (!board_.Open()) {
    board_.ResetDevice();
    board_.Close();
    return EndFailed(kMsgMonitoringStartError);
  }
  // One check at once and up to ten more, 500 ms apart: a busy board holds the calling thread for
  // about 5 seconds before the refusal.
  bool idle = board_.IsIdle();
  for (int wait = 0; !idle && wait < kIdleChecks; ++wait) {
    ports_.sleep->Sleep(kIdleInterval);
    idle = board_.IsIdle();
  }
  // The board is closed before EndFailed, whose Restore may start monitoring again.
  const auto refuse = [this] {
    board_.Close();
    EndFailed(kMsgRecordingStartFailed);
  };
  if (!idle) return refuse();
  if (!board_.ReadStatus(false)) return refuse();
  const BoardStatus status = board_.Status().boardStatus;
  if (status.cameraWidth == 0 || status.cameraHeight == 0) return refuse();
  // The recording is decoded as live monitoring shows this board, not with a stored type that the
  // board cannot deliver (a parallel board's type left in the settings on a MIPI board).
  board_.ReadBoardInfo();
  // Fixed at the start and kept until the delivery, so a settings change in between does not
  // relabel this recording.
  pictureType_ = static_cast<std::uint32_t>(
      MonitorPictureType(board_.Status().boardInfo.model, options_.PictureType, options_.SelectDataType));

  data_.MarkStartTime();
  const bool byFrames = options_.isFrames;
  // The unit follows byFrames: a limit of 5 is passed as 5 for frames, but as 5242880 bytes for
  // megabytes.
  const std::uint32_t value = byFrames ? static_cast<std::uint32_t>(options_.FrameNum)
                                       : RequestBytes(options_.MByteNum, SharedBytes());
  const bool started = kind == Kind::kFrame ? board_.StartFrameRecording(byFrames, value)
                                            : board_.StartRecording(byFrames, value);
  if (!started) return refuse();
  // Zero turns the later report of missing frames off, for megabyte limits and for frame
  // recordings alike.
  framesAsked_ = byFrames && kind == Kind::kRecord ? static_cast<std::uint32_t>(options_.FrameNum) : 0;

  // A finished thread whose delivery has not come yet is joined here, never overwritten.
  if (thread_.joinable()) thread_.join();
  recordingSucceeded_ = false;
  timedOut_ = false;
  boardLost_ = false;
  cancel_ = false;
  paneBlink_ = false;
  // Raised before the thread exists. Set any later, it could overwrite the thread's own reset, or
  // a timer tick could see false and deliver too early.
  recording_ = true;
  thread_ = std::thread([this] { RecordingThreadProc(); });
  // The timer id carries the kind of recording to OnTimer, which chooses the delivery by it.
  host_.StartTimer(kind == Kind::kFrame ? kFrameRecordTimerId : kRecordTimerId);
}

// ---- Recording thread ----------------------------------------------------------------------------

bool CBoardRecording::PollAndDownload() {
  // False means only that nothing has arrived yet. True ends the polling even when the download
  // failed; recordingSucceeded_ tells the two apart.
  if (!board_.IsNewData()) return false;
  recordingSucceeded_ = board_.DownloadRecording(data_);
  return true;
}

// Ends when data has come, the board is lost, the time is up or a stop is asked for. Each of these
// exits passes the close at the bottom.
void CBoardRecording::RecordingThreadProc() {
  recordingSucceeded_ = false;
  std::int64_t elapsedMs = 0;
  bool done = false;
  while (!done && !cancel_.load()) {
    if (PollAndDownload()) {
      done = true;
      break;
    }
    // A board that is gone will never finish: the recording fails now, as monitoring does.
    if (board_.LastResult() == (ZORUSB20_RET_ERROR_WIN32 | plat::kErrorDeviceNotConnected)) {
      boardLost_ = true;
      // The library still counts the lost board's recording as running, and would keep the board,
      // once back, from recording or monitoring again: the stop ends that run.
      board_.StopRecording(false);
      break;
    }
    ports_.sleep->Sleep(kPollInterval);
    // Only the sleeps are counted, so the real wait can be longer. With RECTIMEOUT at 10, 10500 ms
    // still divides to 10 and goes on, while 11000 ms gives 11 and ends the wait.
    elapsedMs += kPollInterval.count();
    // Whole seconds past the setting: the give-up comes one second after RECTIMEOUT at this polling.
    if (options_.RECTIMEOUT < elapsedMs / 1000) break;
  }
  // A cancelled run or a lost board has already had its stop, so only a plain time-out is stopped
  // and polled again here.
  if (!done && !cancel_.load() && !boardLost_.load()) {
    timedOut_ = true;
    board_.StopRecording(false);
    // Data that the stopped board still reports is taken, so a timed-out recording can yet be
    // delivered as a success.
    for (int poll = 0; poll < kFinalPolls && !cancel_.load(); ++poll) {
      if (PollAndDownload()) break;
      ports_.sleep->Sleep(kFinalPollInterval);
    }
  }
  // Closed before recording_ falls, because the timer takes that fall as leave to deliver and to
  // restart monitoring.
  board_.Close();
  recording_ = false;
}

void CBoardRecording::StopRecordingThread() {
  // Returns at once when no thread was started or it was joined already, so the destructor can
  // follow a normal delivery.
  if (!thread_.joinable()) return;
  if (recording_.load()) {
    // The board is stopped and drained first; the thread then ends at its next poll instead of
    // waiting for a recording that will not come.
    board_.StopRecording(true);
    cancel_ = true;
  }
  thread_.join();
  // Lowered only after the join, or the thread could miss the request and keep polling.
  cancel_ = false;
}

void CBoardRecording::OnTimer(int timerId) {
  if (timerId != kRecordTimerId && timerId != kFrameRecordTimerId) return;
  if (recording_.load()) {
    if (timerId == kRecordTimerId) {
      paneBlink_ = !paneBlink_;
      host_.SetStatusText(paneBlink_ ? std::string(kPaneRecording) : std::string());
    }
    return;
  }
  // Killed before the delivery, whose message boxes could otherwise let further ticks in.
  host_.KillTimer(timerId);
  // The thread has already dropped recording_; the join makes sure its writes to the recording
  // data are complete before they are read.
  StopRecordingThread();
  if (timerId == kRecordTimerId)
    DeliverRecording();
  else
    DeliverFrameRecording();
}

// ---- Delivery ------------------------------------------------------------------------------------

HWND CBoardRecording::FindOrStartViewer() {
  HWND viewer = ports_.findWindow(kViewerTitle);
  if (viewer != nullptr) return viewer;
  if (!ports_.startProgram(kViewerProgram)) return nullptr;
  // A viewer that was started but shows no window after six waits of one second counts as failed.
  for (int wait = 0; wait < kViewerWaits; ++wait) {
    ports_.sleep->Sleep(kViewerWaitInterval);
    viewer = ports_.findWindow(kViewerTitle);
    if (viewer != nullptr) return viewer;
  }
  return nullptr;
}

void CBoardRecording::DeliverRecording() {
  if (!recordingSucceeded_.load() || data_.AllocSize() == 0) return EndFailed(kMsgRecordingFailed);
  HWND viewer = nullptr;
  if (viewAfterRecording_) {
    viewer = FindOrStartViewer();
    if (viewer == nullptr) return EndFailed(kMsgViewerStartFailed);
  } else {
    // A failed save is only reported: the hand-over to shared memory and the plug-ins goes on.
    host_.ShowMessage(data_.SaveDat(recordingFileName_).ok() ? kMsgFileWritten : kMsgFileNotWritten);
  }

  std::uint64_t count = 0;
  {
    // This mapping object lives only for the copy. The main frame's own mapping keeps the memory
    // alive for its readers.
    plat::NamedMapping mapping;
    if (mapping.Open(ports_.mappingName, plat::NamedMapping::Access::ReadWrite) != plat::kErrorSuccess)
      return EndFailed(kMsgSharedMemoryFailed);
    const std::uint64_t cut = formats::HandOverCut(data_.AllocSize(), mapping.Size());
    count = data_.CopyToSharedMemory(mapping, cut);
    if (count == 0) return EndFailed(kMsgSharedMemoryFailed);  // not even the header fits the mapping
  }

  // Sent only after the copy, so the plug-ins and the viewer find the data in place when they
  // learn its size.
  host_.NotifyPluginsOfRecording(static_cast<unsigned>(count));
  if (viewAfterRecording_)
    ports_.postMessage(viewer, kWmViewRecording, static_cast<WPARAM>(count),
                       static_cast<LPARAM>(pictureType_));
  // The count includes the header, so the header is added here too. With 1000000 bytes recorded
  // and 900060 copied, the cut is 1000060 - 900060 = 100000.
  const std::uint64_t whole = kDatHeaderBytes + std::uint64_t{data_.AllocSize()};
  ReportFramesNotKept(count < whole ? whole - count : 0);
  host_.SetStatusText(std::string(kPaneRecordingCompleted));
  Restore();
}

void CBoardRecording::ReportFramesNotKept(std::uint64_t cut) {
  if (framesAsked_ == 0) return;
  const std::uint64_t recorded = data_.RecordedBytes();
  // The scan is held to the smaller of the two sizes, so it stays inside the buffer even if more
  // was recorded than allocated.
  const std::uint64_t period = RecordedFramePeriod(
      data_.Buffer().first(std::min<std::uint64_t>(recorded, data_.AllocSize())), data_.SampleCode());
  // Without a complete frame signal there is nothing to count by, and the divisions below would
  // divide by zero.
  if (period == 0) return;
  // A recording ends right after its last frame, so whole periods count whole frames.
  const std::uint64_t kept = recorded / period;
  // With a period of 1000 bytes, 10000 recorded and a cut of 2500, ten frames were kept but 7500 /
  // 1000 = 7 were handed over.
  const std::uint64_t handedOver = (recorded > cut ? recorded - cut : 0) / period;
  // The board's limit is tested first, since a larger mapping cannot bring back frames the board
  // did not keep.
  if (kept < framesAsked_) {
    host_.ShowMessageText(
        FramesNotKeptText(FramesLimit::kBoardMemory, framesAsked_, kept, kBoardMemoryMegabytes));
  } else if (handedOver < framesAsked_) {
    host_.ShowMessageText(FramesNotKeptText(FramesLimit::kSharedMemory, framesAsked_, handedOver,
                                            static_cast<std::uint64_t>(options_.SharedMemorySizeMByte)));
  }
}

// Writes only the frame file; neither the viewer nor the plug-ins are told of a frame recording.
void CBoardRecording::DeliverFrameRecording() {
  if (!recordingSucceeded_.load() || data_.AllocSize() == 0) return EndFailed(kMsgRecordingFailed);
  const auto saved = data_.SaveFrm(recordingFileName_, pictureType_);
  host_.ShowMessage(saved.ok() ? kMsgFileWritten : kMsgFileNotWritten);
  host_.SetStatusText(std::string(kPaneRecordingCompleted));
  Restore();
}

// ---- Frame saves ---------------------------------------------------------------------------------

template <class Save>
bool CBoardRecording::SaveNewest(CFrameDataControl &store, Save &&save) {
  // Retries up to ten times, 10 ms apart, and only while monitoring runs. The save callback gets
  // the frame while it is held and returns 0 or the id of a message.
  CFrameData *frame = store.HoldForSnapshot();
  for (int retry = 0; frame == nullptr && retry < kSnapshotTries && host_.IsMonitoring(); ++retry) {
    ports_.sleep->Sleep(kSnapshotInterval);
    frame = store.HoldForSnapshot();
  }
  if (frame == nullptr) {
    host_.ShowMessage(kMsgNoFrameToSave);
    return false;
  }
  const int message = save(*frame);
  // Released before any message is shown, so the frame is not held while a box waits for the user.
  store.ReleaseHeld();
  if (message != 0) {
    host_.ShowMessage(message);
    return false;
  }
  return true;
}

bool CBoardRecording::SaveNewestBitmap(CFrameDataControl &store, const std::string &path) {
  return SaveNewest(store, [&](const CFrameData &frame) {
    std::vector<std::uint8_t> block;
    // Caught here because an exception leaving this callback would skip SaveNewest's ReleaseHeld.
    try {
      block.resize(frame.DibBytes(true, true));
    } catch (const std::bad_alloc &) {
      return int{kMsgNoFrameToSave};
    }
    // The two flags must match those given to DibBytes, whose result sized the block.
    if (block.empty() || !frame.ConvertToDib(block, true, true)) return int{kMsgNoFrameToSave};
    return formats::WriteWholeFile(path, block).ok() ? 0 : int{kMsgFileOpenFailed};
  });
}

bool CBoardRecording::SaveNewestRawFrame(CFrameDataControl &store, const std::string &path) {
  return SaveNewest(store, [&](const CFrameData &frame) {
    if (frame.Pixels() == nullptr || frame.BufferSize() == 0) return int{kMsgNoFrameToSave};
    const FrmHeader header =
        FrmHeader::ForRawFrameSave(frame.Width(), frame.Height(), frame.format.pictureType,
                                   options_.DataInputBitWidth, frame.BufferSize());
    const std::span<const std::uint8_t> pixels(frame.Pixels(), frame.BufferSize());
    return ::WriteRawFrameFile(path, header, pixels).ok() ? 0 : int{kMsgFileOpenFailed};
  });
}

// Returns the byte offset of the first sample with the signal clear after one with it set. With
// 4-byte samples and the signal set in samples 2 to 5, counted from 0, sample 6 ends the period at
// 24.
std::uint64_t RecordedFramePeriod(std::span<const std::uint8_t> samples, std::uint16_t sampleCode) {
  // The frame signal: VS of channel 0 (bit 34) of 64-bit MIPI samples; VSync, bit 8 of the flag
  // unit, of 16- and 32-bit parallel ones.
  const std::size_t size = sampleCode == 3 ? 8 : sampleCode == 2 ? 4 : 2;
  // Bit 34 is 4 * 8 + 2, so byte 4 with mask 0x04. The flag unit is the upper half of a 32-bit
  // sample, which puts its bit 8 at bit 0 of byte 3.
  const std::size_t byte = sampleCode == 3 ? 4 : sampleCode == 2 ? 3 : 1;
  const std::uint8_t mask = sampleCode == 3 ? 0x04 : 0x01;
  bool inside = false;
  // An incomplete sample at the end is left out, so the byte index stays inside the span.
  for (std::size_t at = 0; at + size <= samples.size(); at += size) {
    const bool set = (samples[at + byte] & mask) != 0;
    if (set) inside = true;
    if (!set && inside) return at;
  }
  return 0;
}

}  // namespace zormon
