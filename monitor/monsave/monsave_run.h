// Monitoring & Save without a window: the capture thread that fills two memory banks with frame
// records straight from the board, the writer thread that writes full banks to frame files with
// their list, the preview thread, the limits and the end of a run.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ZORUSB20.h"
#include "formats/frame_index.h"
#include "formats/frm_format.h"
#include "monsave_preview.h"
#include "sleep_port.h"
#include "zor_options.h"
#include "zor_usb20_port.h"

namespace zormon {

// What the dialog hands to a run: the settings as Execute read them.
struct MonSaveSettings {
  int pictureType = 0;
  bool bySeconds = false;  // MonSaveFrames: true stops after `seconds`, false after `frameCount`
  bool preview = true;
  bool interlace = false;
  int frameCount = 10;
  int seconds = 5;
  int previewSeconds = 1;
  std::string fileName = "MonSave";
  int format = 0;  // 0 FRM; the AVI formats are not offered, and frame files are written whatever it says
  MipiParam mipi{0x1E, 4, 0, 1, 1};
  int dataInputBitWidth = 8;
  // The board set-up of live monitoring.
  int monMode = 16;
  bool syncMode = false;
  bool edgeMode = true;
  bool vsyncInvert = false;
  bool savEav = false;
  CZOROptions::Rect cutOut{};
  int rowBitMode = 0;

  static MonSaveSettings FromOptions(const CZOROptions &options);
  // The Monitoring & Save keys (MonSaveFormat, MonSaveFrames, MonSaveFrameNum, MonSaveTimeNum,
  // MonSavePreTimeNum, MonSaveFileName, MonSavePreviewFlag, MonSaveInterlase).
  void StoreInto(CZOROptions &options) const;
};

// The limits Execute checks in both modes: the message number of the first refused value, or 0.
int CheckMonSaveLimits(int seconds, int frameCount);

// Sizes of a run's buffers and files; tests make them small.
struct MonSaveSizes {
  std::size_t bankBytes = 0x8000000;         // each of the two banks: 128 MiB
  std::size_t previewBytes = 0x2000000;      // the preview copy: 32 MiB
  std::uint64_t rollOverBytes = 0x80000000;  // a frame file ends before it would pass 2 GiB
};

// What a run tells its window. Every call comes from one of the run's threads; a window forwards
// them to its own thread. RunEnded is the last call of a run.
class CMonSaveHost {
public:
  virtual ~CMonSaveHost() = default;
  virtual void ShowMessage(const std::string &text) = 0;
  virtual void SetCaption(const std::string &text) = 0;
  virtual void SetProgress(int percent) = 0;
  // The first frame arrived: the second timer (and, with preview, the preview timer) starts.
  virtual void StartTimers() = 0;
  virtual void KillTimers() = 0;
  virtual void ShowPreview(const PreviewPicture &picture) = 0;
  virtual void RunEnded() = 0;
};

// Why a run ended.
enum class MonSaveEnd {
  kNone,          // still running (or never started)
  kLimit,         // the frame count or the seconds were reached
  kCancel,        // Cancel or the window's close
  kNoMemory,      // the banks or the preview copy could not be taken
  kStartFailed,   // the board did not open, or its set-up or start failed
  kFileFailed,    // a file could not be created or written
  kBoardFailed,   // the board stopped answering during the run
  kFrameTooLarge  // a frame that no bank can hold
};

// One run, from Start to RunEnded. The user-interface thread calls the public members; the run's
// three threads share the banks and the state words below, each word changed under its own lock and
// waited for on it, so that a bank handed to the writer is never refilled before the writer gave it
// back, and none is handed over twice.
class CMonSaveRun {
public:
  enum CaptureState : int {
    kCaptureIdle = 0,
    kCaptureRunning = 1,
    kCaptureStopRequested = 4,
    kCaptureFinished = 5,
    kCaptureStopping = 6
  };
  enum WriterState : int {
    kWriterNotStarted = 0,
    kWriterIdle = 1,
    kWriterBankHanded = 2,
    kWriterStop = 4,
    kWriterEnded = 5,
    kWriterIndexFailed = 8,
    kWriterFrameFailed = 9
  };
  enum PreviewState : int {
    kPreviewNotStarted = 0,
    kPreviewReady = 1,
    kPreviewHanded = 2,
    kPreviewStop = 4,
    kPreviewEnded = 5
  };

  static constexpr std::chrono::milliseconds kCameraWaitInterval{500};
  static constexpr std::chrono::milliseconds kRegisterSettle{100};
  static constexpr std::chrono::milliseconds kStopSettle{100};
  static constexpr std::chrono::milliseconds kDrainInterval{10};
  static constexpr int kMaxDrainFrames = 256;
  static constexpr std::uint32_t kMaxPreviewPixels = 0x800000;

  CMonSaveRun(CZorUsb20Port &library, CMonSaveHost &host, MonSaveSettings settings, MonSaveSizes sizes = {},
              CSleepPort &sleep = SystemSleep());
  // Cancels a run that still goes on and waits for its threads.
  ~CMonSaveRun();
  CMonSaveRun(const CMonSaveRun &) = delete;
  CMonSaveRun &operator=(const CMonSaveRun &) = delete;

  // Takes the buffers, starts the preview and the capture thread and waits until the board is open.
  // True while the run goes on; false when it ended at once: the buffers could not be taken or the
  // board did not open. Either way the run ends with RunEnded, after its message.
  bool Start();
  // Cancel, or the window's close during a run: the run stops and ends with RunEnded.
  void Cancel();
  // The second timer: the progress in percent; in seconds mode the run stops at the last second.
  int OnSecondTick();
  // The preview timer: the next record captured goes to the preview.
  void OnPreviewTick();
  // Waits until every thread of the run has ended.
  void Wait();

  // After the run.
  MonSaveEnd EndReason() const { return endReason_.load(); }
  std::uint32_t FramesCaptured() const { return frameCounter_.load(); }
  // Frames the list's files hold: the whole records that reached them.
  std::uint32_t FramesInList() const { return framesInList_.load(); }
  // True when the run wrote its files and every frame captured reached them (a run that ended by
  // its limit or by Cancel may still have failed to write its last bank).
  bool FilesComplete() const;
  // Frames the board numbered but the run never fetched (the board's ring overwrote them).
  std::uint64_t FramesLost() const { return framesLost_.load(); }
  // Time the writer spent writing banks to the files.
  std::chrono::nanoseconds WriteTime() const { return std::chrono::nanoseconds(writeNanos_.load()); }
  // Files written in order (those of the list).
  std::vector<std::string> FilesWritten() const;
  std::string IndexName() const;
  // The whole camera picture, when the cut-out setting was empty and the run used it instead.
  std::optional<CZOROptions::Rect> WholePictureCutOut() const;
  int CaptureStateNow() const { return captureState_.Get(); }
  int WriterStateNow() const { return writerState_.Get(); }

private:
  // A state word: changed and waited for under its own lock.
  class StateWord {
  public:
    explicit StateWord(int value) : value_(value) {}
    int Get() const {
      std::lock_guard lock(mutex_);
      return value_;
    }
    void Set(int value) {
      {
        std::lock_guard lock(mutex_);
        value_ = value;
      }
      changed_.notify_all();
    }
    // Sets `desired` only while the word holds `expected`.
    bool CompareSet(int expected, int desired) {
      {
        std::lock_guard lock(mutex_);
        if (value_ != expected) return false;
        value_ = desired;
      }
      changed_.notify_all();
      return true;
    }
    template <class Pred>
    int WaitUntil(Pred pred) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return pred(value_); });
      return value_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int value_;
  };

  struct Bank {
    std::unique_ptr<std::uint8_t[]> bytes;
  };

  // Capture thread.
  void CaptureMain();
  bool WaitForCamera();
  bool SetUpBoard();
  bool ModifyRegister(std::uint8_t number, std::uint8_t mask, bool set);
  void CaptureLoop();
  // Polls for the next frame and fetches it into the current bank; the record's bytes, or 0 when the
  // run must stop (a failure sets endReason_).
  std::size_t GrabFrame();
  void HandOver(int bank, std::size_t bytes);
  void OfferPreview(const std::uint8_t *record, std::size_t bytes);
  void StopWorkers();
  void FinishBoard();
  void EndRun(MonSaveEnd reason);
  void SetEnd(MonSaveEnd reason);

  // Writer thread.
  void WriterMain();
  bool WriteBank(const std::uint8_t *bytes, std::size_t count);
  bool OpenDataFile();
  void CloseDataFile();

  // Preview thread.
  void PreviewMain();

  CZorUsb20Port &library_;
  CMonSaveHost &host_;
  const MonSaveSettings settings_;
  const MonSaveSizes sizes_;
  CSleepPort &sleep_;

  std::thread capture_, writer_, preview_;
  Bank banks_[2];
  std::unique_ptr<std::uint8_t[]> previewCopy_;
  std::vector<std::uint8_t> drainBuffer_;

  StateWord captureState_{kCaptureIdle};
  StateWord writerState_{kWriterNotStarted};
  StateWord previewState_{kPreviewNotStarted};
  std::atomic<bool> captureEnded_{false};
  std::atomic<bool> stopRequest_{false};
  std::atomic<bool> cancelRequest_{false};
  std::atomic<bool> previewRequest_{false};
  std::atomic<bool> writeFailed_{false};
  std::atomic<MonSaveEnd> endReason_{MonSaveEnd::kNone};
  std::atomic<std::uint32_t> frameCounter_{0};
  std::atomic<std::uint32_t> framesInList_{0};
  std::atomic<std::uint64_t> framesLost_{0};
  std::atomic<int> secondsElapsed_{0};
  std::atomic<std::int64_t> writeNanos_{0};

  // Given to the writer under writerState_'s lock (set before kWriterBankHanded or kWriterStop).
  int handedBank_ = 0;
  std::size_t handedBytes_ = 0;

  // Capture thread only.
  BoardInfo boardInfo_{};
  // The run's picture type, chosen with the board model as live monitoring chooses it.
  std::uint32_t pictureType_ = 0;
  std::uint32_t lastFrameNumber_ = 0;
  bool haveFrameNumber_ = false;
  std::uint64_t lostShown_ = 0;
  int bank_ = 0;
  std::size_t offset_ = 0;

  // Writer thread only.
  FrameIndexFile index_;
  FrameFileWriter data_;
  unsigned fileNumber_ = 0;
  bool lineWritten_ = false;
  std::uint64_t lineStart_ = 0;  // length of the list before the current file's line

  mutable std::mutex resultMutex_;
  std::vector<std::string> filesWritten_;          // guarded by resultMutex_
  std::optional<CZOROptions::Rect> wholePicture_;  // guarded by resultMutex_
};

}  // namespace zormon
