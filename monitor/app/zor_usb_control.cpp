// ZORMon's board access layer over ZORUSB20.
#include "zor_usb_control.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include "formats/recording_data.h"
#include "zor_usb20_texts.h"

namespace {

// Carries the monitor's requests to the board library from several threads, with a recursive mutex
// so that locked methods can call one another. Operations answer with a bool and leave the
// detailed code in lastResult_, while successful reads refresh status_, which later steps consult
// for run state, camera size and board model. A run goes from opening the board and setting
// capture parameters to a start that polls for readiness, then to fetching each frame as header
// and pixels, and ends with a stop that drains what still waits. Firmware, FPGA and PLL changes
// pass a shared idle check.
constexpr int kRegisterDevice = 8;  // the controller's register image behind I2C address 8
constexpr std::uint32_t kCaptureFlags = 0x41;
constexpr std::uint32_t kBusResetCode = 0x17;  // in the low 24 bits of a status call's code
constexpr std::uint32_t kMonStartBusReset = 17;
constexpr std::uint32_t kFrameRecordingOption = 0x80000000;
constexpr std::uint32_t kOutOfMemory = ZORUSB20_RET_ERROR_WIN32 | 8;  // ERROR_NOT_ENOUGH_MEMORY

// The top byte is ignored, so 0x17 and 0x80000017 both match while 0x117 does not.
bool NeedsBusReset(std::uint32_t code) { return (code & 0xFFFFFF) == kBusResetCode; }

class ThreadSleep final : public CSleepPort {
public:
  void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

CSleepPort &SystemSleep() {
  // Built on the first call and kept until the program exits, so the returned reference outlives
  // ordinary users of it.
  static ThreadSleep sleep;
  return sleep;
}

CZorUsbControl::CZorUsbControl(CZorUsb20Port &library, CSleepPort &sleep) : library_(library), sleep_(sleep) {
  Lock lock(mutex_);
  library_.Init();
  boardCount_ = 0;
  boardIds_.fill(0);
  Keep(library_.EnumDevice(&boardCount_, boardIds_.data()));
  // The count bounds every index into the 16-entry id array, so it must stay in range: 20 becomes
  // 16 and -1 becomes 0.
  boardCount_ = std::clamp(boardCount_, 0, kMaxBoards);
}

CZorUsbControl::~CZorUsbControl() {
  Lock lock(mutex_);
  library_.Close(ZORUSB20_KIND_MONITOR);
  library_.DeviceRelease();
  library_.End();
}

// ---- Boards --------------------------------------------------------------------------------------

void CZorUsbControl::Enumerate() {
  Lock lock(mutex_);
  boardCount_ = 0;
  boardIds_.fill(0);
  // The code is not stored here, so LastResult() still holds that of an earlier call.
  library_.EnumDevice(&boardCount_, boardIds_.data());
  boardCount_ = std::clamp(boardCount_, 0, kMaxBoards);
}

bool CZorUsbControl::SelectBoard(int index) {
  Lock lock(mutex_);
  if (index < 0 || index >= boardCount_) return false;
  selectedId_ = boardIds_[static_cast<std::size_t>(index)];
  // Makes Open() select this id again after it has enumerated afresh.
  userSelected_ = true;
  library_.DeviceSelect(selectedId_);
  return true;
}

int CZorUsbControl::GetBoardCount() const {
  Lock lock(mutex_);
  return boardCount_;
}

std::uint32_t CZorUsbControl::GetBoardId(int index) const {
  Lock lock(mutex_);
  return index >= 0 && index < boardCount_ ? boardIds_[static_cast<std::size_t>(index)] : 0;
}

std::uint32_t CZorUsbControl::GetSelectedKind() const {
  Lock lock(mutex_);
  // An id of 0x00020003 gives kind 2. Before a selection the id is 0, and so is the kind.
  return selectedId_ >> 16;
}

bool CZorUsbControl::Open() {
  Lock lock(mutex_);
  const std::uint32_t first = Keep(library_.Open(ZORUSB20_KIND_MONITOR));
  // A board that is already open answers false at once, without a second try. Only other failures
  // go on to the new enumeration.
  if (first == ZORUSB20_RET_NORMAL || first == ZORUSB20_RET_ERROR_DOUBLE_OPEN) return first == ZORUSB20_RET_NORMAL;
  // No board where the last enumeration saw one, or none seen then: a board plugged in (or a
  // simulator started) since then, or one that went away and came back, is found by enumerating
  // afresh. The board chosen in Board Select stays chosen while it is listed.
  Enumerate();
  if (userSelected_) {
    // Only the first boardCount_ entries count as listed. If the chosen id is gone, nothing is
    // selected here, but selectedId_ is kept, so a later retry can find the board again.
    const auto listed = std::find(boardIds_.begin(), boardIds_.begin() + boardCount_, selectedId_);
    if (listed != boardIds_.begin() + boardCount_) library_.DeviceSelect(selectedId_);
  }
  return Keep(library_.Open(ZORUSB20_KIND_MONITOR)) == ZORUSB20_RET_NORMAL;
}

bool CZorUsbControl::Close() {
  Lock lock(mutex_);
  return Keep(library_.Close(ZORUSB20_KIND_MONITOR)) == ZORUSB20_RET_NORMAL;
}

bool CZorUsbControl::ResetDevice() {
  Lock lock(mutex_);
  return Keep(library_.DeviceReset()) == ZORUSB20_RET_NORMAL;
}

// ---- Status --------------------------------------------------------------------------------------

bool CZorUsbControl::ReadStatus(bool quick) {
  Lock lock(mutex_);
  return ReadStatusLocked(quick);
}

// The caller holds mutex_. A failed read leaves the former status in place. With MIPI reads on,
// the second read also decides the result, so false can come with a board status that is already
// updated.
bool CZorUsbControl::ReadStatusLocked(bool quick) {
  std::uint32_t code = 0;
  if (quick) {
    int state = 0;
    code = Keep(library_.GetStatus2(&state));
    // The repeat happens once. If it gives the same code again, that code is the result.
    if (NeedsBusReset(code)) {
      Keep(library_.BusReset());
      code = Keep(library_.GetStatus2(&state));
    }
    // Only the status word is replaced. Run state and camera size stay as the last full read left
    // them, so code that needs those must not use the quick read.
    if (code == ZORUSB20_RET_NORMAL) status_.SetStatusWord(static_cast<std::uint32_t>(state));
  } else {
    // The library writes only the words of the current run state: the others must not be stale.
    BoardStatus status{};
    code = Keep(library_.GetStatus(&status));
    if (NeedsBusReset(code)) {
      Keep(library_.BusReset());
      status = BoardStatus{};
      code = Keep(library_.GetStatus(&status));
    }
    if (code == ZORUSB20_RET_NORMAL) status_.SetStatus(status);
  }
  if (code == ZORUSB20_RET_NORMAL && mipiBoard_.load()) {
    MipiInfo info{};
    code = Keep(library_.GetMipiInfomation(&info));
    if (code == ZORUSB20_RET_NORMAL) status_.mipiInfo = info;
  }
  return code == ZORUSB20_RET_NORMAL;
}

bool CZorUsbControl::ReadBoardInfo() {
  Lock lock(mutex_);
  BoardInfo info{};
  if (Keep(library_.GetBoardInfo(&info)) != ZORUSB20_RET_NORMAL) return false;
  // Replaced only on success. The model kept here decides whether ModifyCameraRegister() writes
  // anything.
  status_.boardInfo = info;
  return true;
}

bool CZorUsbControl::IsNewData() {
  Lock lock(mutex_);
  // The lock spans the read and the test, so no other thread can replace status_ in between. A
  // failed read also gives false, which LastResultOk() tells apart from no data.
  return ReadStatusLocked(true) && status_.boardStatus.status == 2;
}

bool CZorUsbControl::IsIdle() {
  Lock lock(mutex_);
  return ReadStatusLocked(false) && status_.boardStatus.runState == ZORUSB20_RUN_IDLE;
}

bool CZorUsbControl::IsRecording() {
  Lock lock(mutex_);
  return ReadStatusLocked(false) && status_.boardStatus.runState == ZORUSB20_RUN_RECORDING;
}

CZorStatus CZorUsbControl::Status() const {
  Lock lock(mutex_);
  return status_;
}

// ---- Capture settings ----------------------------------------------------------------------------

std::uint32_t CZorUsbControl::CaptureMode(std::uint32_t pictureType, int inputBits) {
  // Input width matters only for the first five types: UYVY gives 6 at 16 bits and 2 at any other
  // width, while RAW10 gives 5 regardless. The 0 for no mode is what SetCaptureParameters()
  // refuses.
  switch (pictureType) {
    case PT_UYVY:
    case PT_RGB565:
    case PT_YUY2:
    case PT_YVYU:
    case PT_VYUY:
      return inputBits == 16 ? 6 : 2;
    case PT_RAW8:
      return 1;
    case PT_RAW10:
    case PT_RAW12:
    case PT_RAW16:
    case PT_RAW20:
      return 5;
    case PT_UYVY_16BIT:
    case PT_VYUY_16BIT:
    case PT_YUY2_16BIT:
      return 6;
    case PT_RGB24:
      return 15;
    default:  // RGB32 is offered by no dialog and no board mode carries it
      return 0;
  }
}

bool CZorUsbControl::SetCaptureParameters(int monitorSlots, std::uint32_t pictureType, int inputBits,
                                          const MipiParam &mipi) {
  const std::uint32_t mode = CaptureMode(pictureType, inputBits);
  if (mode == 0 || monitorSlots < 0) return Refuse(ZORUSB20_RET_ERROR_PARAM);
  CaptureParam param{};
  param.flags = kCaptureFlags;
  param.monitorSlots = static_cast<std::uint32_t>(monitorSlots);
  param.mode = mode;
  Lock lock(mutex_);
  // The MIPI parameters are sent only once the capture parameters were accepted. A false from the
  // second call therefore leaves the first already made.
  if (Keep(library_.SetParam(&param)) != ZORUSB20_RET_NORMAL) return false;
  return Keep(library_.SetMipiParameter(&mipi)) == ZORUSB20_RET_NORMAL;
}

// Selects the register by writing its number, reads its byte, changes the masked bits and writes
// number and byte together. With register 0 holding 0x02, SetDataWidth(16) writes 0x42, and
// SetDataWidth(8) then brings back 0x02. A failed step ends the sequence before the write, so a
// byte that was not read is never written back.
bool CZorUsbControl::ModifyRegister(std::uint8_t number, std::uint8_t mask, bool set) {
  Lock lock(mutex_);
  // The three calls stay under one lock hold, so no other thread of ours moves the register index
  // of device 8 between the select and the write.
  const unsigned char select[1] = {number};
  if (Keep(library_.I2COneBlockWrite(kRegisterDevice, 1, 0, select)) != ZORUSB20_RET_NORMAL) return false;
  unsigned char value = 0;
  if (Keep(library_.I2COneBlockRead(kRegisterDevice, 1, 0, &value)) != ZORUSB20_RET_NORMAL) return false;
  value = set ? static_cast<unsigned char>(value | mask) : static_cast<unsigned char>(value & ~mask);
  const unsigned char write[2] = {number, value};
  return Keep(library_.I2COneBlockWrite(kRegisterDevice, 2, 0, write)) == ZORUSB20_RET_NORMAL;
}

// The model is 0 until board information has been read, and until then the registers are written.
// The early true makes no library call and leaves lastResult_ as it was.
bool CZorUsbControl::ModifyCameraRegister(std::uint8_t number, std::uint8_t mask, bool set) {
  Lock lock(mutex_);
  // The MIPI boards have no parallel receiver: its sync, edge and SAV/EAV bits do not apply.
  if (status_.boardInfo.model == 6) return true;
  return ModifyRegister(number, mask, set);
}

bool CZorUsbControl::SetDataWidth(int bits) { return ModifyRegister(0x00, 0x40, bits != 8); }
bool CZorUsbControl::SetSyncMode(bool on) { return ModifyCameraRegister(0x20, 0x02, on); }
bool CZorUsbControl::SetEdgeMode(bool on) { return ModifyCameraRegister(0x2E, 0x01, !on); }
bool CZorUsbControl::SetVSyncInvert(bool on) { return ModifyCameraRegister(0x38, 0x40, on); }
bool CZorUsbControl::SetSavEav(bool on) { return ModifyCameraRegister(0x3A, 0x01, on); }
bool CZorUsbControl::SetControlBit1(bool on) { return ModifyRegister(0x00, 0x02, on); }

// ---- Monitoring ----------------------------------------------------------------------------------

bool CZorUsbControl::StartMonitoring(int x, int y, int width, int height) {
  // Only the width must be even; x, y and height may be odd. Refusing negative values here also
  // keeps the unsigned casts below from turning them into huge ones.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || (width & 1) != 0)
    return Refuse(ZORUSB20_RET_ERROR_PARAM);
  // A full read is needed, since the quick one refreshes neither run state nor camera size.
  if (!ReadStatus(false)) return false;
  // The lock is taken per call, not across the waits: other threads' calls may come in between.
  for (int waits = 0;; ++waits) {
    const CZorStatus status = Status();
    if (status.boardStatus.runState != ZORUSB20_RUN_IDLE) {
      // The reset is followed by a wait and a new status read, which shows whether the board has
      // become idle.
      ResetDevice();
    } else if (status.boardStatus.cameraWidth > 0 && status.boardStatus.cameraHeight > 0) {
      // The idle test comes first, so a monitorTimeout_ of 0 waives the camera size but not the
      // idle state.
      break;
    } else if (monitorTimeout_.load() == 0) {
      break;
    }
    // Checked before sleeping: passes 0 to 50 sleep, about 5.1 seconds in all, and the pass with
    // waits at 51 gives up.
    if (waits == kCameraWaits) return false;
    sleep_.Sleep(kPollInterval);
    if (!ReadStatus(false)) return false;
  }

  Lock lock(mutex_);
  MonitorWindow window{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                       static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  const std::uint32_t code = library_.MonStart(&window);
  if (code == kMonStartBusReset) {
    // The board is closed and reopened only after a successful bus reset. The start is not
    // repeated, so the caller must ask again.
    if (library_.BusReset() == ZORUSB20_RET_NORMAL) {
      library_.Close(ZORUSB20_KIND_MONITOR);
      library_.Open(ZORUSB20_KIND_MONITOR);
    }
  }
  // The start's own code, not the recovery's, tells the caller why it failed.
  return Keep(code) == ZORUSB20_RET_NORMAL;
}

// The caller holds mutex_ across both calls, so the header and the pixels belong to the same
// frame.
bool CZorUsbControl::FetchInto(CFrameData &frame) {
  FrameHeader header{};
  if (Keep(library_.MonGetHeader(&header)) != ZORUSB20_RET_NORMAL) return false;
  // A refused header returns before MonGetFrame, so that frame is not fetched. StopMonitoring()
  // answers this with a device reset.
  if ((header.frameWidth & 1) != 0 || !frame.SetHeader(header)) return Refuse(ZORUSB20_RET_ERROR_PARAM);
  std::uint8_t none = 0;  // an empty frame still has to be taken off the library
  std::uint32_t received = 0;
  void *destination = frame.Pixels() != nullptr ? static_cast<void *>(frame.Pixels()) : &none;
  if (Keep(library_.MonGetFrame(destination, frame.FrameBytes(), &received)) != ZORUSB20_RET_NORMAL)
    return false;
  // Stored only after the pixels arrived, so status_ does not describe a frame whose fetch failed.
  status_.SetFrameHeader(header);
  return true;
}

bool CZorUsbControl::FetchFrame(CFrameData &frame) {
  Lock lock(mutex_);
  return FetchInto(frame);
}

bool CZorUsbControl::StopMonitoring(std::uint32_t pictureType) {
  std::uint32_t stopCode = 0;
  {
    Lock lock(mutex_);
    // Bit 1 of register 0 is raised and lowered before the stop, in one lock hold. MonStop is
    // called whatever these two writes return, and its code replaces theirs.
    SetControlBit1(true);
    SetControlBit1(false);
    stopCode = Keep(library_.MonStop());
  }
  bool ok = ReadStatus(true);
  // With three frames waiting, three are fetched and the next status read ends the loop. The lock
  // is released between frames, and a failed status read ends the drain with its code kept.
  for (int drained = 0; ok && Status().boardStatus.status == 2; ++drained) {
    if (drained == kMaxDrainFrames) return Refuse(ZORUSB20_RET_ERROR_NOIDLE);
    {
      Lock lock(mutex_);
      drainFrame_.format.pictureType = pictureType;
      // Model 0 is the value before board information has been read; 9 is used in its place.
      drainFrame_.format.boardModel =
          status_.boardInfo.model != 0 ? static_cast<int>(status_.boardInfo.model) : 9;
      // A failed fetch does not end the drain: the device is reset and the next status read
      // decides.
      if (!FetchInto(drainFrame_)) library_.DeviceReset();
    }
    ok = ReadStatus(true);
  }
  // A stop the board refused is reported even when the drain went well.
  if (ok && stopCode != ZORUSB20_RET_NORMAL) Keep(stopCode);
  return LastResultOk();
}

// ---- Recording -----------------------------------------------------------------------------------

bool CZorUsbControl::StartRecordingWith(const RecordRequest &request) {
  Lock lock(mutex_);
  return Keep(library_.RecStart(&request)) == ZORUSB20_RET_NORMAL;
}

bool CZorUsbControl::StartRecording(bool byFrames, std::uint32_t value) {
  // The value goes into the first field for a frame count, else into the second with option bit 0
  // set: (true, 300) sends {300, 0, 0} and (false, 10) sends {0, 10, 1}.
  return StartRecordingWith(byFrames ? RecordRequest{value, 0, 0} : RecordRequest{0, value, 1});
}

bool CZorUsbControl::StartFrameRecording(bool byFrames, std::uint32_t value) {
  // Same layout with the top option bit added, so (false, 10) sends {0, 10, 0x80000001}.
  return StartRecordingWith(byFrames ? RecordRequest{value, 0, kFrameRecordingOption}
                                     : RecordRequest{0, value, kFrameRecordingOption | 1});
}

bool CZorUsbControl::DownloadRecording(CRecordingData &recording) {
  for (int attempt = 0; attempt < kDownloadTries; ++attempt) {
    // Sleeping comes before locking, so other threads can use the board meanwhile. Ten tries have
    // nine pauses, about 0.9 seconds.
    if (attempt > 0) sleep_.Sleep(kPollInterval);
    Lock lock(mutex_);
    RecHeader header{};
    if (Keep(library_.RecGetHeader(&header)) != ZORUSB20_RET_NORMAL) return false;
    // Only a header in another state is worth a retry; a failed library call returned above.
    if (header.state != 2) continue;
    std::array<std::uint8_t, CRecordingData::kRecHeaderSize> bytes{};
    static_assert(sizeof(RecHeader) == CRecordingData::kRecHeaderSize);
    std::memcpy(bytes.data(), &header, bytes.size());
    // RecGetFrames is told it may write totalBytes, so a smaller buffer must be refused first.
    if (!recording.Allocate(bytes) || recording.AllocSize() < header.totalBytes) return Refuse(kOutOfMemory);
    std::uint32_t delivered = 0;
    return Keep(library_.RecGetFrames(recording.Buffer().data(), header.totalBytes, &delivered)) ==
           ZORUSB20_RET_NORMAL;
  }
  return false;
}

bool CZorUsbControl::StopRecording(bool download) {
  std::uint32_t stopCode = 0;
  {
    Lock lock(mutex_);
    stopCode = Keep(library_.RecStop());
  }
  bool ok = ReadStatus(true);
  if (download) {
    // The recordings drained here are dropped, not handed to the caller. The result of each fetch
    // is ignored because the next status read decides whether to go on.
    for (int drained = 0; ok && Status().boardStatus.status == 2; ++drained) {
      if (drained == kMaxDrainRecordings) return Refuse(ZORUSB20_RET_ERROR_NOIDLE);
      CRecordingData discarded;
      DownloadRecording(discarded);
      ok = ReadStatus(true);
    }
  }
  // A stop the board refused is reported even when the drain went well.
  if (stopCode != ZORUSB20_RET_NORMAL && (ok || !download)) return Refuse(stopCode);
  return !download || ok;
}

// ---- Updates and PLL -----------------------------------------------------------------------------

template <class Update>
bool CZorUsbControl::UpdateWhenIdle(Update &&update) {
  // Held from the status read to the end of the update, so no other thread can start a run in
  // between.
  Lock lock(mutex_);
  if (!ReadStatusLocked(false)) return false;
  if (status_.boardStatus.runState != ZORUSB20_RUN_IDLE) return Refuse(kResultNotIdle);
  return Keep(update()) == ZORUSB20_RET_NORMAL;
}

namespace {
// The library takes 32-bit lengths: 4294967296 bytes would be cast to a length of 0.
bool FitsU32(std::span<const std::uint8_t> data) {
  return data.size() <= std::numeric_limits<std::uint32_t>::max();
}
}  // namespace

bool CZorUsbControl::UpdateFirmware(std::span<const std::uint8_t> data) {
  if (!FitsU32(data)) return Refuse(ZORUSB20_RET_ERROR_PARAM);
  return UpdateWhenIdle(
      [&] { return library_.FirmwareUpdate(data.data(), static_cast<std::uint32_t>(data.size())); });
}

bool CZorUsbControl::UpdateFpga(std::span<const std::uint8_t> data) {
  if (!FitsU32(data)) return Refuse(ZORUSB20_RET_ERROR_PARAM);
  return UpdateWhenIdle(
      [&] { return library_.FpgaUpdate(data.data(), static_cast<std::uint32_t>(data.size())); });
}

bool CZorUsbControl::SetPll(std::span<const std::uint8_t> data) {
  // A PLL file shorter than the record would be read past its end.
  if (data.size() < sizeof(PllData)) return Refuse(ZORUSB20_RET_ERROR_PARAM);
  PllData pll{};
  // Copying into a local record avoids relying on the alignment of the caller's bytes. Anything
  // beyond the record's size is ignored.
  std::memcpy(&pll, data.data(), sizeof pll);
  return UpdateWhenIdle([&] { return library_.PllSet(&pll, sizeof pll); });
}

bool CZorUsbControl::UpdatePll(std::span<const std::uint8_t> data) {
  if (!FitsU32(data)) return Refuse(ZORUSB20_RET_ERROR_PARAM);
  return UpdateWhenIdle(
      [&] { return library_.PllUpdate(data.data(), static_cast<std::uint32_t>(data.size())); });
}

bool CZorUsbControl::ReadPllInfo(int &kind, std::uint32_t &kHz) {
  Lock lock(mutex_);
  // The read below starts at register 9, so registers[0] is the kind and registers[1] to [4] are
  // registers 10 to 13.
  const unsigned char select[1] = {9};
  if (Keep(library_.I2COneBlockWrite(kRegisterDevice, 1, 0, select)) != ZORUSB20_RET_NORMAL) return false;
  unsigned char registers[6] = {};
  if (Keep(library_.I2COneBlockRead(kRegisterDevice, 6, 0, registers)) != ZORUSB20_RET_NORMAL) return false;
  kind = registers[0];
  // Lowest byte first: 0x78, 0x69, 0, 0 gives 0x6978, which is 27000 kHz. Widening before the
  // shift keeps a top byte of 0x80 or more out of the sign bit of an int.
  kHz = static_cast<std::uint32_t>(registers[1]) | static_cast<std::uint32_t>(registers[2]) << 8 |
        static_cast<std::uint32_t>(registers[3]) << 16 | static_cast<std::uint32_t>(registers[4]) << 24;
  // Both outputs are already set by now, even if this read fails and the result is false.
  return ReadBoardInfo();
}

// ---- Texts ---------------------------------------------------------------------------------------

std::string CZorUsbControl::StatusText(std::uint32_t code) { return ZorUsb20StatusText(code); }

std::string CZorUsbControl::ResultText(std::uint32_t code) { return ZorUsb20ResultText(code); }
