// ZORMon's board access layer: every call into the board library under one lock, the last result and
// status, the recovery rules, the controller register bits, and the start, stop and drain of a run.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "ZORUSB20.h"
#include "frame_data.h"
#include "sleep_port.h"
#include "zor_usb20_port.h"

class CRecordingData;

// The board's last status, frame header, identity and MIPI receiver information.
class CZorStatus {
public:
  CZorStatus() = default;
  explicit CZorStatus(const BoardStatus &status) : boardStatus(status) {}
  virtual ~CZorStatus() = default;
  CZorStatus(const CZorStatus &) = default;
  CZorStatus &operator=(const CZorStatus &) = default;

  void SetStatus(const BoardStatus &status) { boardStatus = status; }
  void SetFrameHeader(const FrameHeader &header) { frameHeader = header; }
  void SetStatusWord(std::uint32_t word) { boardStatus.status = word; }
  // The status word says the board answered normally (1, 2 or 3).
  bool IsOk() const { return boardStatus.status >= 1 && boardStatus.status <= 3; }

  BoardStatus boardStatus{};
  FrameHeader frameHeader{};
  BoardInfo boardInfo{};
  MipiInfo mipiInfo{};
};

// Owns ZORMon's use of ZORUSB20 (program kind ZORUSB20_KIND_MONITOR) for the program's lifetime. The
// capture thread, the recording thread and the user-interface thread all call it; one lock keeps
// their library calls apart, and waits happen outside it. Every library call ends by the library's
// own time-outs, so no thread can keep the lock for good. Operations answer true for success and
// leave the code of their last library call in LastResult().
class CZorUsbControl {
public:
  static constexpr int kMaxBoards = 16;
  // Reported when an update is asked while the board is not idle.
  static constexpr std::uint32_t kResultNotIdle = ZORUSB20_RET_ERROR_NOIDLE;
  // Waits for a camera size before a start: 51 of 100 ms.
  static constexpr int kCameraWaits = 51;
  static constexpr std::chrono::milliseconds kPollInterval{100};
  static constexpr int kDownloadTries = 10;
  // Frames (or recordings) fetched and dropped at most while a stop drains the board; a board that
  // still reports one after that is not going idle, and the stop fails instead of looping for ever.
  static constexpr int kMaxDrainFrames = 256;
  static constexpr int kMaxDrainRecordings = 16;

  // Initialises the library and enumerates the boards.
  explicit CZorUsbControl(CZorUsb20Port &library, CSleepPort &sleep = SystemSleep());
  // Closes the board, releases the selection and ends the library.
  virtual ~CZorUsbControl();
  CZorUsbControl(const CZorUsbControl &) = delete;
  CZorUsbControl &operator=(const CZorUsbControl &) = delete;

  // ---- Boards ----
  void Enumerate();
  // Selects the board of the last enumeration at `index`; false for an index it did not count.
  bool SelectBoard(int index);
  int GetBoardCount() const;
  std::uint32_t GetBoardId(int index) const;  // 0 outside the enumeration
  std::uint32_t GetSelectedKind() const;      // bits 16-31 of the selected id
  // Opens the selected board as the monitor's kind. When that fails for want of a board, the boards
  // are enumerated afresh and the open is tried once more.
  bool Open();
  bool Close();
  bool ResetDevice();

  // ---- Status ----
  // quick: the status word only (GetStatus2); otherwise the whole BoardStatus. A code whose low 24
  // bits are 0x17 resets the bus and asks once more. With MIPI reads on, MipiInfo follows.
  bool ReadStatus(bool quick);
  bool ReadBoardInfo();
  bool IsNewData();           // quick status 2
  bool IsIdle();              // run state 0
  bool IsRecording();         // run state 2
  CZorStatus Status() const;  // a copy, taken under the lock

  // ---- Capture settings ----
  // SetParam (flags 0x41, the slots, the mode word of the picture type), then SetMipiParameter.
  // RGB32 and unknown codes have no mode word: false with ZORUSB20_RET_ERROR_PARAM, nothing called.
  bool SetCaptureParameters(int monitorSlots, std::uint32_t pictureType, int inputBits,
                            const MipiParam &mipi);
  static std::uint32_t CaptureMode(std::uint32_t pictureType, int inputBits);  // 0: none
  // Bits of the controller's register image (I2C device 8), each a read-modify-write. "A model-6
  // board" is what the last ReadBoardInfo (or ReadPllInfo) found.
  bool SetDataWidth(int bits);   // register 0 bit 6: clear for 8 bits
  bool SetSyncMode(bool on);     // register 0x20 bit 1; nothing on a model-6 board
  bool SetEdgeMode(bool on);     // register 0x2E bit 0 clear when on; nothing on a model-6 board
  bool SetVSyncInvert(bool on);  // register 0x38 bit 6; nothing on a model-6 board
  bool SetSavEav(bool on);       // register 0x3A bit 0; nothing on a model-6 board
  bool SetControlBit1(bool on);  // register 0 bit 1

  // ---- Monitoring ----
  // Seconds; 0 starts without waiting for a camera size. Written before each start.
  void SetMonitorTimeout(int seconds) { monitorTimeout_.store(seconds); }
  int MonitorTimeout() const { return monitorTimeout_.load(); }
  // While set, every status read also reads MipiInfo.
  void SetMipiBoard(bool on) { mipiBoard_.store(on); }
  bool MipiBoard() const { return mipiBoard_.load(); }

  // Waits (outside the lock) until the board is idle and knows a camera size, then starts
  // monitoring the cut-out. An odd or empty width or a negative corner: false, nothing called.
  bool StartMonitoring(int x, int y, int width, int height);
  // Fetches the waiting frame's header and pixels into `frame`, whose decoding settings the caller
  // has set. A header with an odd width or a size past the library's buffer is refused.
  bool FetchFrame(CFrameData &frame);
  // Stops monitoring and fetches and drops every frame the board still reports.
  bool StopMonitoring(std::uint32_t pictureType);

  // ---- Recording ----
  bool StartRecording(bool byFrames, std::uint32_t value);
  bool StartFrameRecording(bool byFrames, std::uint32_t value);
  bool DownloadRecording(CRecordingData &recording);
  bool StopRecording(bool download);

  // ---- Updates and PLL ----
  // Each first reads the status; a board that is not idle refuses with kResultNotIdle.
  bool UpdateFirmware(std::span<const std::uint8_t> data);
  bool UpdateFpga(std::span<const std::uint8_t> data);
  bool SetPll(std::span<const std::uint8_t> data);  // the 80-byte PllData of a PLL file
  bool UpdatePll(std::span<const std::uint8_t> data);
  // The PLL kind (register 9) and frequency (registers 10-13) of the register image, then BoardInfo.
  bool ReadPllInfo(int &kind, std::uint32_t &kHz);

  // ---- Results ----
  bool LastResultOk() const { return LastResult() == ZORUSB20_RET_NORMAL; }
  std::uint32_t LastResult() const { return lastResult_.load(); }
  std::uint32_t TakeLastResult() { return lastResult_.exchange(0); }
  // Texts of the library's return codes and of the board's status words.
  static std::string ResultText(std::uint32_t code);
  static std::string StatusText(std::uint32_t code);

private:
  using Lock = std::lock_guard<std::recursive_mutex>;

  std::uint32_t Keep(std::uint32_t code) {
    lastResult_.store(code);
    return code;
  }
  bool Refuse(std::uint32_t code) {
    Keep(code);
    return false;
  }
  bool ReadStatusLocked(bool quick);
  bool ModifyRegister(std::uint8_t number, std::uint8_t mask, bool set);
  bool ModifyCameraRegister(std::uint8_t number, std::uint8_t mask, bool set);
  bool StartRecordingWith(const RecordRequest &request);
  template <class Update>
  bool UpdateWhenIdle(Update &&update);
  bool FetchInto(CFrameData &frame);

  CZorUsb20Port &library_;
  CSleepPort &sleep_;
  mutable std::recursive_mutex mutex_;
  std::atomic<std::uint32_t> lastResult_{0};
  std::atomic<int> monitorTimeout_{0};
  std::atomic<bool> mipiBoard_{false};
  // Guarded by mutex_.
  std::uint32_t selectedId_ = 0;
  bool userSelected_ = false;  // SelectBoard chose selectedId_
  int boardCount_ = 0;
  std::array<std::uint32_t, kMaxBoards> boardIds_{};
  CZorStatus status_;
  CFrameData drainFrame_;  // receives the frames a stop drops
};
