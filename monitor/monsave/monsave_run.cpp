// Monitoring & Save: the capture, writer and preview threads of one run.
#include "monsave_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "monsave_messages.h"
#include "pix/picture_type.h"
#include "recording_messages.h"
#include "zor_usb_control.h"

namespace zormon {

namespace {

// Records camera frames from the board into a list file and numbered frame files, using up to
// three threads. The capture thread sets up the board, fetches frames into one of two memory banks
// and hands filled banks to the writer thread, which appends them to the current file. On request
// it also copies a record for the preview thread to convert and show. Data passes between threads
// under state objects: the sender fills the shared fields first and changes the state last. Start
// begins a run, a limit or Cancel stops it, and Wait joins the threads.
constexpr std::uint32_t kOk = ZORUSB20_RET_NORMAL;
constexpr int kRegisterDevice = 8;
constexpr std::uint32_t kCaptureFlags = 0x41;
constexpr std::uint32_t kModelDru06 = 6;
constexpr int kFrameWaiting = 2;
constexpr int kMinSeconds = 1, kMaxSeconds = 3600;

// Gives null instead of throwing when memory runs out, so that Start can test its buffers
// together. The bytes are not initialised.
std::unique_ptr<std::uint8_t[]> TryAllocate(std::size_t bytes) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]);
}

// Register 0 bit 6 of the controller: set for a 16-bit picture.
bool SixteenBitPicture(std::uint32_t model, int type) {
  const auto pictureType = static_cast<std::uint32_t>(type);
  // On model 6 only RAW8 is not a 16-bit picture. On other models the last test is a range, so it
  // depends on the numeric order of the picture types.
  if (model == kModelDru06) return pictureType != PT_RAW8;
  return pictureType == PT_RAW10 || pictureType == PT_RAW12 ||
         (pictureType >= PT_UYVY_16BIT && pictureType <= PT_RGB24);
}

// The whole records at the start of a bank's bytes: how many, and their length.
struct WholeRecords {
  std::uint32_t count = 0;
  std::uint64_t bytes = 0;
};

WholeRecords CountWholeRecords(std::span<const std::uint8_t> bytes) {
  FrameRecordWalker walker(bytes);
  WholeRecords whole;
  while (walker.Next()) ++whole.count;
  // Read after the walk has stopped, so it is the end of the last whole record; WriteBank cuts a
  // torn file there.
  whole.bytes = walker.Offset();
  return whole;
}

}  // namespace

MonSaveSettings MonSaveSettings::FromOptions(const CZOROptions &o) {
  MonSaveSettings s;
  s.pictureType = o.PictureType;
  // A true MonSaveFrames selects the limit in seconds; false selects the limit in frames.
  s.bySeconds = o.MonSaveFrames;
  s.preview = o.MonSavePreviewFlag;
  s.interlace = o.MonSaveInterlase != 0;
  s.frameCount = o.MonSaveFrameNum;
  s.seconds = o.MonSaveTimeNum;
  s.previewSeconds = o.MonSavePreTimeNum;
  s.fileName = o.MonSaveFileName;
  // A stored format outside 0 to 2, such as 3 or -1, becomes 0.
  s.format = (o.MonSaveFormat >= 0 && o.MonSaveFormat <= 2) ? o.MonSaveFormat : 0;
  s.mipi = MipiParam{
      static_cast<std::uint32_t>(o.SelectDataType), static_cast<std::uint32_t>(o.SelectNumberOfLanes),
      static_cast<std::uint32_t>(o.SelectVirtualChannel), static_cast<std::uint32_t>(o.IncludingEmbeddesLine),
      static_cast<std::uint32_t>(o.MipiErrAutoRecover)};
  s.dataInputBitWidth = o.DataInputBitWidth;
  s.monMode = o.MonMode;
  s.syncMode = o.SyncMode;
  s.edgeMode = o.EdgeMode;
  s.vsyncInvert = o.VSyncInvert;
  s.savEav = o.SAVEAV;
  s.cutOut = o.CutOutSize;
  s.rowBitMode = o.RowBitMode;
  return s;
}

// Writes back the settings of the run itself. The picture type and the board settings that
// FromOptions also reads, such as sync mode and cut-out, are left as they are in the options.
void MonSaveSettings::StoreInto(CZOROptions &o) const {
  o.MonSaveFormat = format;
  o.MonSaveFrames = bySeconds;
  o.MonSaveFrameNum = frameCount;
  o.MonSaveTimeNum = seconds;
  o.MonSavePreTimeNum = previewSeconds;
  o.MonSaveFileName = fileName;
  o.MonSavePreviewFlag = preview;
  o.MonSaveInterlase = interlace ? 1 : 0;
}

// Returns 0 when both values can be used, otherwise the number of the message to show. Both are
// checked whichever limit is in use, seconds first: 0 seconds with 0 frames gives
// kMsgMonSaveSeconds.
int CheckMonSaveLimits(int seconds, int frameCount) {
  if (seconds < kMinSeconds || seconds > kMaxSeconds) return kMsgMonSaveSeconds;
  if (frameCount <= 0) return kMsgMonSaveFrames;
  return 0;
}

// index_ takes its name from settings_, not from the parameter, which has been moved from by then.
// settings_ must therefore be declared before index_ in the class.
CMonSaveRun::CMonSaveRun(CZorUsb20Port &library, CMonSaveHost &host, MonSaveSettings settings,
                         MonSaveSizes sizes, CSleepPort &sleep)
    : library_(library),
      host_(host),
      settings_(std::move(settings)),
      sizes_(sizes),
      sleep_(sleep),
      index_(settings_.fileName) {}

// Destroying a std::thread that is still joinable terminates the program, so the run is stopped
// and joined first. This can block until the writer has finished its last bank.
CMonSaveRun::~CMonSaveRun() {
  Cancel();
  Wait();
}

// True means that the board was opened, not that a camera was found or files were made. False
// means that memory was short or the board did not open; RunEnded is called in both cases, in the
// second from the capture thread.
bool CMonSaveRun::Start() {
  for (Bank &bank : banks_) bank.bytes = TryAllocate(sizes_.bankBytes);
  if (settings_.preview) previewCopy_ = TryAllocate(sizes_.previewBytes);
  if (!banks_[0].bytes || !banks_[1].bytes || (settings_.preview && !previewCopy_)) {
    for (Bank &bank : banks_) bank.bytes.reset();
    previewCopy_.reset();
    SetEnd(MonSaveEnd::kNoMemory);
    host_.ShowMessage(std::string(MonSaveMessageText(kMsgMonSaveMemory)));
    host_.RunEnded();
    return false;
  }
  if (settings_.preview) {
    preview_ = std::thread([this] { PreviewMain(); });
    // PreviewMain begins by setting its state to ready. Waiting for that here keeps it from
    // overwriting a stop that the capture thread might set soon after.
    previewState_.WaitUntil([](int s) { return s != kPreviewNotStarted; });
  }
  capture_ = std::thread([this] { CaptureMain(); });
  // The capture thread opens the board, or ends without it.
  captureState_.WaitUntil([this](int s) { return s != kCaptureIdle || captureEnded_.load(); });
  return captureState_.Get() != kCaptureIdle;
}

// The cancel flag must be set first: CaptureLoop reacts to the stop flag and then reads the cancel
// flag to tell a cancel from a reached limit.
void CMonSaveRun::Cancel() {
  cancelRequest_ = true;
  stopRequest_ = true;
}

// Returns the progress in percent and, for a run limited by seconds, asks for the stop. The timers
// start with the first frame, so waiting for the camera does not count. With a limit of 120, the
// 30th tick gives 25.
int CMonSaveRun::OnSecondTick() {
  const int elapsed = ++secondsElapsed_;
  if (settings_.bySeconds) {
    if (elapsed >= settings_.seconds) {
      stopRequest_ = true;
      return 100;
    }
    return elapsed * 100 / std::max(settings_.seconds, 1);
  }
  // Computed in 64 bits so that the product cannot overflow, and held at 100 for frames that
  // arrive past the limit. The lower bound of 1 avoids a division by zero.
  return static_cast<int>(
      std::min<std::uint64_t>(std::uint64_t{frameCounter_.load()} * 100 /
                                  static_cast<std::uint64_t>(std::max(settings_.frameCount, 1)),
                              100));
}

// The request stays set until OfferPreview really takes a frame; ticks that come before that merge
// into one.
void CMonSaveRun::OnPreviewTick() { previewRequest_ = true; }

void CMonSaveRun::Wait() {
  // The capture thread must be joined first, because it is the one that creates writer_. Only
  // after that is the joinable test of writer_ reliable.
  for (std::thread *t : {&capture_, &writer_, &preview_})
    if (t->joinable()) t->join();
}

std::vector<std::string> CMonSaveRun::FilesWritten() const {
  std::lock_guard lock(resultMutex_);
  return filesWritten_;
}

bool CMonSaveRun::FilesComplete() const {
  // The end reason alone is not enough: CaptureLoop sets it before the last bank is written, and
  // that write can still fail.
  const MonSaveEnd end = endReason_.load();
  // A run cancelled before the board was set up made no files at all.
  return (end == MonSaveEnd::kLimit || end == MonSaveEnd::kCancel) && !writeFailed_.load() &&
         writerState_.Get() == kWriterEnded;
}

std::string CMonSaveRun::IndexName() const { return index_.IndexName(); }

std::optional<CZOROptions::Rect> CMonSaveRun::WholePictureCutOut() const {
  std::lock_guard lock(resultMutex_);
  return wholePicture_;
}

// Only the first reason is kept. After a board failure has set kBoardFailed, the kLimit that
// CaptureLoop sets on its way out changes nothing.
void CMonSaveRun::SetEnd(MonSaveEnd reason) {
  MonSaveEnd none = MonSaveEnd::kNone;
  endReason_.compare_exchange_strong(none, reason);
}

// ---- Capture thread ------------------------------------------------------------------------------

void CMonSaveRun::CaptureMain() {
  if (library_.Open(ZORUSB20_KIND_MONITOR) != kOk) {
    SetEnd(MonSaveEnd::kStartFailed);
    host_.ShowMessage(std::string(MonSaveMessageText(kMsgMonitoringStartError)));
    StopWorkers();
    // Set before the state call below, because Start tests this flag when it is woken. The state
    // stays idle, which makes Start return false.
    captureEnded_ = true;
    captureState_.Set(kCaptureIdle);  // wakes Start
    host_.RunEnded();
    return;
  }
  captureState_.Set(kCaptureRunning);

  if (!WaitForCamera() || !SetUpBoard()) {
    // WaitForCamera also returns false on a cancel, and such a run ends without an error message.
    if (cancelRequest_.load()) return EndRun(MonSaveEnd::kCancel);
    host_.ShowMessage(std::string(MonSaveMessageText(kMsgMonitoringStartError)));
    return EndRun(MonSaveEnd::kStartFailed);
  }
  // The files are made only now, so that a start that fails leaves an earlier run of this name alone.
  writer_ = std::thread([this] { WriterMain(); });
  const int writer = writerState_.WaitUntil([](int s) { return s != kWriterNotStarted; });
  // The writer has already shown the message for the file that did not open. The board is
  // delivering frames by now, so it is stopped and drained before the run ends.
  if (writer != kWriterIdle) {
    FinishBoard();
    return EndRun(MonSaveEnd::kFileFailed);
  }
  // The loop ends both workers itself, so no StopWorkers is needed here, and RunEnded comes after
  // the files are closed.
  CaptureLoop();
  FinishBoard();
  if (const std::uint64_t lost = framesLost_.load(); lost > 0) host_.ShowMessage(MonSaveLostMessage(lost));
  captureState_.Set(kCaptureFinished);
  library_.Close(ZORUSB20_KIND_MONITOR);
  captureEnded_ = true;
  host_.RunEnded();
}

// A run that ends before its capture loop: the workers stop, the board closes.
void CMonSaveRun::EndRun(MonSaveEnd reason) {
  SetEnd(reason);
  StopWorkers();
  library_.Close(ZORUSB20_KIND_MONITOR);
  captureEnded_ = true;
  captureState_.Set(kCaptureFinished);
  host_.RunEnded();
}

void CMonSaveRun::StopWorkers() {
  if (writer_.joinable()) {
    // The writer may still hold a bank: it gives it back before it takes the stop.
    writerState_.WaitUntil([](int s) { return s != kWriterBankHanded; });
    // A writer that failed to open its files is not idle and gets no stop; the wait below then
    // passes at once. Zero bytes make WriteBank return without writing.
    if (writerState_.Get() == kWriterIdle) {
      handedBank_ = bank_;
      handedBytes_ = 0;
      writerState_.Set(kWriterStop);
    }
    writerState_.WaitUntil(
        [](int s) { return s == kWriterEnded || s == kWriterIndexFailed || s == kWriterFrameFailed; });
  }
  if (preview_.joinable()) {
    previewState_.Set(kPreviewStop);
    previewState_.WaitUntil([](int s) { return s == kPreviewEnded; });
  }
}

// Polls until the board is idle and reports a camera size, resetting a board that is not idle.
// There is no time limit: only a failed call or a cancel ends the wait early, and both give false.
bool CMonSaveRun::WaitForCamera() {
  for (;;) {
    BoardStatus status{};
    if (library_.GetStatus(&status) != kOk) return false;
    if (status.runState != ZORUSB20_RUN_IDLE) {
      if (library_.DeviceReset() != kOk) return false;
    } else if (status.cameraWidth != 0 && status.cameraHeight != 0) {
      return true;
    }
    if (cancelRequest_.load()) return false;
    sleep_.Sleep(kCameraWaitInterval);
  }
}

// Selects the register, reads it, changes the bits in mask and writes it back, so the other bits
// keep their values: 0x85 with mask 0x01 cleared becomes 0x84.
bool CMonSaveRun::ModifyRegister(std::uint8_t number, std::uint8_t mask, bool set) {
  const unsigned char select[1] = {number};
  unsigned char value = 0;
  if (library_.I2COneBlockWrite(kRegisterDevice, 1, 0, select) != kOk) return false;
  if (library_.I2COneBlockRead(kRegisterDevice, 1, 0, &value) != kOk) return false;
  value = set ? static_cast<unsigned char>(value | mask) : static_cast<unsigned char>(value & ~mask);
  const unsigned char write[2] = {number, value};
  if (library_.I2COneBlockWrite(kRegisterDevice, 2, 0, write) != kOk) return false;
  sleep_.Sleep(kRegisterSettle);
  return true;
}

bool CMonSaveRun::SetUpBoard() {
  const unsigned char select[1] = {0};
  unsigned char register0 = 0;
  if (library_.I2COneBlockWrite(kRegisterDevice, 1, 0, select) != kOk) return false;
  if (library_.I2COneBlockRead(kRegisterDevice, 1, 0, &register0) != kOk) return false;
  if (library_.GetBoardInfo(&boardInfo_) != kOk) return false;
  // The frames are written and shown in the type live monitoring shows this board with: on a MIPI
  // board a parallel board's type left in the settings gives way to the MIPI data type's.
  pictureType_ = static_cast<std::uint32_t>(
      MonitorPictureType(boardInfo_.model, settings_.pictureType, static_cast<int>(settings_.mipi.dataType)));

  CaptureParam param{};
  param.flags = kCaptureFlags;
  param.monitorSlots = static_cast<std::uint32_t>(settings_.monMode);
  param.mode = CZorUsbControl::CaptureMode(static_cast<std::uint32_t>(settings_.pictureType),
                                           settings_.dataInputBitWidth);
  // A mode of 0 counts as a failed start, and the board is not given the parameters.
  if (param.mode == 0 || library_.SetParam(&param) != kOk) return false;

  // Changes bit 6 alone in the value read at the start: 0x83 becomes 0xC3 for a 16-bit picture.
  register0 = SixteenBitPicture(boardInfo_.model, static_cast<int>(pictureType_))
                  ? static_cast<unsigned char>(register0 | 0x40)
                  : static_cast<unsigned char>(register0 & ~0x40);
  const unsigned char write0[2] = {0, register0};
  if (library_.I2COneBlockWrite(kRegisterDevice, 2, 0, write0) != kOk) return false;
  if (library_.SetMipiParameter(&settings_.mipi) != kOk) return false;

  // The first register that fails ends the setup. The bit in 0x2E is inverted: it is set when
  // edgeMode is off.
  if (!ModifyRegister(0x20, 0x02, settings_.syncMode) || !ModifyRegister(0x2E, 0x01, !settings_.edgeMode) ||
      !ModifyRegister(0x38, 0x40, settings_.vsyncInvert) || !ModifyRegister(0x3A, 0x01, settings_.savEav))
    return false;

  BoardStatus status{};
  if (library_.GetStatus(&status) != kOk) return false;
  MonitorWindow window{};
  // Without a cut-out the window covers the whole camera picture, and its size is kept for
  // WholePictureCutOut, which other threads may call; hence the lock.
  if (settings_.cutOut.IsEmpty()) {
    window = {0, 0, status.cameraWidth, status.cameraHeight};
    std::lock_guard lock(resultMutex_);
    wholePicture_ =
        CZOROptions::Rect{0, 0, static_cast<int>(status.cameraWidth), static_cast<int>(status.cameraHeight)};
  } else {
    const CZOROptions::Rect c = CutOutOnCamera(settings_.cutOut, static_cast<int>(status.cameraWidth),
                                               static_cast<int>(status.cameraHeight));
    // The board takes a position and a size, not two corners: left 100 and right 740 give a width
    // of 640.
    window = {static_cast<std::uint32_t>(c.left), static_cast<std::uint32_t>(c.top),
              static_cast<std::uint32_t>(c.right - c.left), static_cast<std::uint32_t>(c.bottom - c.top)};
  }
  // Started last, when the registers and pictureType_ are settled, since frames can arrive from
  // here on.
  return library_.MonStart(&window) == kOk;
}

// Fetches frames until a stop is requested, then ends both workers and returns. Stops from other
// threads arrive as flags and are turned into captureState_ here, at the top of the loop.
void CMonSaveRun::CaptureLoop() {
  bool started = false;
  for (;;) {
    if (stopRequest_.exchange(false)) captureState_.Set(kCaptureStopRequested);
    if (writeFailed_.load() && captureState_.Get() == kCaptureRunning) {
      SetEnd(MonSaveEnd::kFileFailed);
      captureState_.Set(kCaptureStopRequested);
    }
    if (captureState_.Get() == kCaptureStopRequested) {
      SetEnd(cancelRequest_.load() ? MonSaveEnd::kCancel : MonSaveEnd::kLimit);
      host_.KillTimers();
      // The last, partial bank goes to the writer once it has given back the one it holds.
      writerState_.WaitUntil([](int s) { return s != kWriterBankHanded; });
      // A failed or ended writer is given nothing. Otherwise the stop carries the rest of the
      // current bank, which the writer writes before it ends; offset_ may be 0.
      if (writerState_.Get() == kWriterIdle) {
        handedBank_ = bank_;
        handedBytes_ = offset_;
        writerState_.Set(kWriterStop);
      }
      if (preview_.joinable()) previewState_.Set(kPreviewStop);
      captureState_.Set(kCaptureStopping);
      writerState_.WaitUntil(
          [](int s) { return s == kWriterEnded || s == kWriterIndexFailed || s == kWriterFrameFailed; });
      if (preview_.joinable()) previewState_.WaitUntil([](int s) { return s == kPreviewEnded; });
      return;
    }

    const std::size_t n = GrabFrame();
    if (n == 0) {
      // GrabFrame has already set a reason if it failed, so the next pass only has to do the
      // stopping.
      captureState_.Set(kCaptureStopRequested);
      continue;
    }
    std::uint8_t *record = banks_[bank_].bytes.get() + offset_;
    FrmHeader header =
        FrmHeader::Decode(std::span<const std::uint8_t, FrmHeader::kSize>(record, FrmHeader::kSize));
    // Frames are numbered by their place in this recording, from 0, so lost frames leave no gap in
    // the numbers. The variable frames below counts this one too: the first frame has number 0 and
    // makes frames 1.
    header.frameNumber = frameCounter_.load();
    header.Encode(std::span<std::uint8_t, FrmHeader::kSize>(record, FrmHeader::kSize));
    const std::uint32_t frames = ++frameCounter_;
    offset_ += n;
    // The first frame cannot show a loss, as a gap needs an earlier number. Later the caption
    // changes only when the lost count has changed.
    if (!started) {
      started = true;
      host_.StartTimers();
    } else if (const std::uint64_t lost = framesLost_.load(); lost != lostShown_) {
      lostShown_ = lost;
      host_.SetCaption(MonSaveLostCaption(frames, lost));
    }
    // With a bank of 100 bytes and records of 30, the third record brings offset_ to 90 and the
    // bank is handed over. A preview request then stays pending for a later frame.
    if (offset_ + n > sizes_.bankBytes) {
      // A record of the same length would not fit: the bank goes to the writer now.
      HandOver(bank_, offset_);
    } else if (settings_.preview && previewRequest_.load()) {
      OfferPreview(record, n);
    }
    // A negative limit is raised to 0 before the cast, which would otherwise make it a huge
    // number.
    if (!settings_.bySeconds && frames >= static_cast<std::uint32_t>(std::max(settings_.frameCount, 0))) {
      stopRequest_ = true;
      host_.SetProgress(100);
    }
  }
}

// Gives a filled bank to the writer and goes on with the other one. That other bank may still be
// with the writer, so the call blocks until it is free; no frames are fetched meanwhile, and the
// board may overwrite some.
void CMonSaveRun::HandOver(int bank, std::size_t bytes) {
  if (writerState_.Get() == kWriterBankHanded) host_.SetCaption(MonSaveOverrunCaption(frameCounter_.load()));
  writerState_.WaitUntil([](int s) { return s != kWriterBankHanded; });
  // When the writer has failed or ended, the bank is not handed over and its frames are dropped,
  // but the banks still change places.
  if (writerState_.Get() == kWriterIdle) {
    handedBank_ = bank;
    handedBytes_ = bytes;
    writerState_.Set(kWriterBankHanded);
  }
  bank_ = 1 - bank;
  offset_ = 0;
}

void CMonSaveRun::OfferPreview(const std::uint8_t *record, std::size_t bytes) {
  // The preview thread still converting the last picture keeps its copy; this frame is not shown.
  if (bytes > sizes_.previewBytes || previewState_.Get() != kPreviewReady) return;
  // The copy may be written only while the preview thread is ready, as it reads these bytes in the
  // handed state. The request is cleared only now, so a refused frame leaves it for the next one.
  std::memcpy(previewCopy_.get(), record, bytes);
  previewRequest_ = false;
  previewState_.Set(kPreviewHanded);
}

// Waits for a frame, fetches it behind an encoded header at offset_ and returns the record's
// length, or 0 when the run must stop. The caller moves offset_ on.
std::size_t CMonSaveRun::GrabFrame() {
  // A failure that is not a cancel ends the run with the monitoring error.
  const auto fail = [this](MonSaveEnd reason) -> std::size_t {
    if (!cancelRequest_.load()) {
      SetEnd(reason);
      host_.ShowMessage(std::string(MonSaveMessageText(kMsgMonitoringUnexpected)));
    }
    return 0;
  };
  for (;;) {
    // A stop or a failed write also ends the wait: a camera that stopped delivering keeps no run going.
    if (cancelRequest_.load() || stopRequest_.load() || writeFailed_.load()) return 0;
    int state = 0;
    if (library_.GetStatus2(&state) != kOk) return fail(MonSaveEnd::kBoardFailed);
    if (state == kFrameWaiting) break;
  }
  FrameHeader frame{};
  if (library_.MonGetHeader(&frame) != kOk) return fail(MonSaveEnd::kBoardFailed);
  const std::uint32_t type = pictureType_;
  const std::optional<FrmHeader> header = FrmHeader::ForMonitoringSave(
      frame.frameWidth, frame.frameHeight, type, boardInfo_.model, settings_.interlace);
  const std::uint64_t fetch =
      MonitoringSaveFrameBytes(frame.frameWidth, frame.frameHeight, type, boardInfo_.model);
  // The sum is made in 64 bits so that a large dataBytes cannot wrap and pass. A frame for which
  // no header can be made ends the run with the same reason.
  if (!header || FrmHeader::kSize + std::uint64_t{header->dataBytes} > sizes_.bankBytes)
    return fail(MonSaveEnd::kFrameTooLarge);
  const std::size_t record = FrmHeader::kSize + header->dataBytes;
  // A frame larger than the ones before may not fit the room left: the bank is handed over first.
  if (offset_ + record > sizes_.bankBytes) HandOver(bank_, offset_);

  // Computed after the possible hand-over, which changes both bank_ and offset_. The record fits
  // here, since one longer than a whole bank was refused above.
  std::uint8_t *destination = banks_[bank_].bytes.get() + offset_;
  std::uint32_t received = 0;
  if (library_.MonGetFrame(destination + FrmHeader::kSize, static_cast<std::uint32_t>(fetch), &received) !=
      kOk)
    return fail(MonSaveEnd::kBoardFailed);
  // The line an interlaced frame gains is black.
  std::memset(destination + FrmHeader::kSize + fetch, 0, header->dataBytes - fetch);
  header->Encode(std::span<std::uint8_t, FrmHeader::kSize>(destination, FrmHeader::kSize));

  // The board numbers its frames: a gap is frames its ring overwrote before they were fetched.
  if (haveFrameNumber_ && frame.word1 > lastFrameNumber_ + 1)
    framesLost_ += frame.word1 - lastFrameNumber_ - 1;
  // If the last number was 10 and this one is 14, the count rises by 3, for 11, 12 and 13. A
  // number that goes back adds nothing.
  lastFrameNumber_ = frame.word1;
  haveFrameNumber_ = true;
  return record;
}

// Stops the board and fetches the frames still waiting in it, which are thrown away and not
// counted. The loop has an upper bound in case frames keep coming, and an error just ends the
// draining.
void CMonSaveRun::FinishBoard() {
  library_.MonStop();
  sleep_.Sleep(kStopSettle);
  for (int frames = 0; frames < kMaxDrainFrames; ++frames) {
    int state = 0;
    if (library_.GetStatus2(&state) != kOk || state != kFrameWaiting) break;
    FrameHeader frame{};
    if (library_.MonGetHeader(&frame) != kOk) break;
    const std::uint64_t bytes =
        MonitoringSaveFrameBytes(frame.frameWidth, frame.frameHeight, pictureType_, boardInfo_.model);
    if (bytes > sizes_.bankBytes) break;
    drainBuffer_.resize(static_cast<std::size_t>(bytes));
    std::uint32_t received = 0;
    if (library_.MonGetFrame(drainBuffer_.data(), static_cast<std::uint32_t>(bytes), &received) != kOk) break;
    sleep_.Sleep(kDrainInterval);
  }
}

// ---- Writer thread -------------------------------------------------------------------------------

bool CMonSaveRun::OpenDataFile() {
  ++fileNumber_;
  // The new file is named in the list only when its first bank arrives, so an unused file never
  // appears there.
  lineWritten_ = false;
  if (data_.Open(index_.DataName(fileNumber_), formats::WriteMode::kDirect)) return true;
  host_.ShowMessage(std::string(MonSaveMessageText(kMsgMonSaveFrameOpen)));
  return false;
}

// Closes the current frame file; one that never got a frame is removed again.
void CMonSaveRun::CloseDataFile() {
  if (!data_.IsOpen()) return;
  const std::string path = data_.Path();
  const bool empty = data_.BytesWritten() == 0;
  (void)data_.Commit();
  if (empty) ::unlink(path.c_str());
}

// Opens the list and the first frame file, then writes each bank handed over until the stop. Idle
// tells the capture thread that the files are open and, later, that a bank is free again.
void CMonSaveRun::WriterMain() {
  if (!index_.Create()) {
    host_.ShowMessage(std::string(MonSaveMessageText(kMsgMonSaveIndexOpen)));
    writerState_.Set(kWriterIndexFailed);
    return;
  }
  if (!OpenDataFile()) {
    (void)index_.Close();
    writerState_.Set(kWriterFrameFailed);
    return;
  }
  writerState_.Set(kWriterIdle);
  for (;;) {
    const int state =
        writerState_.WaitUntil([](int s) { return s == kWriterBankHanded || s == kWriterStop; });
    // handedBank_ and handedBytes_ were set before the state changed, under its lock.
    const bool written = writeFailed_.load() || WriteBank(banks_[handedBank_].bytes.get(), handedBytes_);
    if (!written) writeFailed_ = true;
    // Tested after the write, because the stop brings the last bank with it.
    if (state == kWriterStop) break;
    writerState_.Set(kWriterIdle);
  }
  CloseDataFile();
  (void)index_.Close();
  // Set only after the files are closed, as the capture thread waits for this state before it ends
  // the run.
  writerState_.Set(kWriterEnded);
}

bool CMonSaveRun::WriteBank(const std::uint8_t *bytes, std::size_t count) {
  if (count == 0) return true;
  if (!data_.IsOpen()) return false;
  // A file ends before it would pass the roll-over size; the next one takes the bank.
  if (data_.BytesWritten() > 0 && data_.BytesWritten() + count > sizes_.rollOverBytes) {
    CloseDataFile();
    if (!OpenDataFile()) return false;
  }
  const auto writeFailed = [this] {
    host_.ShowMessage(std::string(MonSaveMessageText(kMsgMonSaveFrameWrite)));
    return false;
  };
  if (!lineWritten_) {
    // The list's length before the new line is kept, so that the line can be cut off again if it
    // or the file's first bank fails.
    lineStart_ = index_.BytesWritten();
    if (!index_.AppendLine(data_.Path())) {
      (void)index_.Truncate(lineStart_);
      return writeFailed();
    }
    lineWritten_ = true;
    std::lock_guard lock(resultMutex_);
    filesWritten_.push_back(data_.Path());
  }
  const std::uint64_t before = data_.BytesWritten();
  const auto start = std::chrono::steady_clock::now();
  const formats::Status written = data_.AppendRecords(std::span(bytes, count));
  writeNanos_ +=
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  if (written) {
    framesInList_ += CountWholeRecords(std::span(bytes, count)).count;
    return true;
  }

  // Keep the whole records that reached the file; drop the torn one. A file left without a frame
  // leaves the list too.
  const std::uint64_t reached = data_.BytesWritten() - before;
  const WholeRecords whole = CountWholeRecords(std::span(bytes, static_cast<std::size_t>(reached)));
  // If the file held 1000 bytes and 700 more arrived from records of 300, two whole records remain
  // and the file is cut to 1600.
  const std::uint64_t keep = before + whole.bytes;
  (void)data_.Truncate(keep);
  framesInList_ += whole.count;
  if (keep == 0) {
    (void)index_.Truncate(lineStart_);
    std::lock_guard lock(resultMutex_);
    // The last entry is this file's own, as names are added only when a file gets its first bank.
    filesWritten_.pop_back();
  }
  CloseDataFile();
  return writeFailed();
}

// ---- Preview thread ------------------------------------------------------------------------------

void CMonSaveRun::PreviewMain() {
  // Set once before the loop; Start waits for it.
  previewState_.Set(kPreviewReady);
  PreviewPicture picture;
  for (;;) {
    // A stop replaces a handed state, so a picture not yet begun is skipped.
    const int state = previewState_.WaitUntil([](int s) { return s == kPreviewHanded || s == kPreviewStop; });
    if (state == kPreviewStop) break;
    // The board model was read before the first record could be handed over.
    const auto rows =
        PreviewRowFormat(boardInfo_.model, pictureType_, settings_.dataInputBitWidth, settings_.rowBitMode);
    const bool converted = rows && ConvertPreview(std::span(previewCopy_.get(), sizes_.previewBytes), *rows,
                                                  kMaxPreviewPixels, picture);
    // The copy goes back before the picture is shown, unless a stop came meanwhile.
    previewState_.CompareSet(kPreviewHanded, kPreviewReady);
    if (converted) host_.ShowPreview(picture);
  }
  previewState_.Set(kPreviewEnded);
}

}  // namespace zormon
