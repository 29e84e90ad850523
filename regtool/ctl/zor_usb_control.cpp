// ZORctl's board layer over ZORUSB20.
#include "ctl/zor_usb_control.h"

#include <cstdio>
#include <vector>

#include "startup/startup_sender.h"
#include "startup/word_list.h"
#include "zor_usb20_texts.h"

namespace {

// [high byte, low byte] of the register address in word mode, else its low byte.
std::vector<std::uint8_t> AddressBytes(std::uint32_t address, bool wordMode) {
  // High byte first: 0x1234 gives 12 34 in word mode and 34 otherwise.
  if (wordMode) return {static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
  return {static_cast<std::uint8_t>(address)};
}

}  // namespace

// The order of this list fixes the index of each word: status is 0, frameSize[0] is 9, reserved11
// is 11. Moving an entry changes what readers of words_ get.
void CZorStatus::Copy(const BoardStatus &status) {
  const std::uint32_t words[kWords] = {status.status,       status.fpgaVersion,  status.firmwareVersion,
                                       status.runState,     status.reserved4,    status.cameraWidth,
                                       status.cameraHeight, status.windowWidth,  status.windowHeight,
                                       status.frameSize[0], status.frameSize[1], status.reserved11};
  for (std::size_t i = 0; i < kWords; ++i) words_[i] = words[i];
}

// Init comes before the first listing. No board is selected yet, and `api` must outlive this
// object because the destructor still calls it.
CZorUsbControl::CZorUsbControl(CZorUsb20Port &api) : api_(api) {
  api_.Init();
  Enumerate();
}

// Undoes the setup in reverse: a board still held is closed, then released, and the library is
// ended last.
CZorUsbControl::~CZorUsbControl() {
  Close();
  api_.DeviceRelease();
  api_.End();
}

// The old list is cleared first, so a failed listing cannot leave stale ids behind. The selected
// id is not touched; indexes may mean other boards afterwards, so callers select again.
bool CZorUsbControl::Enumerate() {
  boardCount_ = 0;
  boardIds_.fill(0);
  const bool ok = Keep(api_.EnumDevice(&boardCount_, boardIds_.data()));
  // The id table has 16 entries whatever the count says.
  if (boardCount_ < 0) boardCount_ = 0;
  if (boardCount_ > static_cast<int>(kMaxBoards)) boardCount_ = static_cast<int>(kMaxBoards);
  return ok;
}

std::uint32_t CZorUsbControl::GetBoardId(int i) const {
  return i >= 0 && i < boardCount_ ? boardIds_[static_cast<std::size_t>(i)] : 0;
}

bool CZorUsbControl::SelectBoard(int i) {
  // A refused index leaves the earlier selection in place.
  if (i < 0 || i >= boardCount_) return false;
  selectedId_ = boardIds_[static_cast<std::size_t>(i)];
  api_.DeviceSelect(selectedId_);
  return true;
}

bool CZorUsbControl::Open() {
  // held_ follows the outcome, so after a failed Open the matching Close does nothing.
  held_ = Keep(api_.Open(kKind));
  return held_;
}

bool CZorUsbControl::Close() {
  if (!held_) return true;
  // Cleared before the call, so a Close that fails is not tried again, not even by the destructor.
  held_ = false;
  return Keep(api_.Close(kKind));
}

bool CZorUsbControl::I2CWrite(int slave, std::span<const std::uint8_t> bytes, int stop) {
  return Keep(api_.I2COneBlockWrite(slave, static_cast<unsigned>(bytes.size()), stop, bytes.data()));
}

bool CZorUsbControl::I2CRead(int slave, std::span<std::uint8_t> buffer, int flag) {
  return Keep(api_.I2COneBlockRead(slave, static_cast<unsigned>(buffer.size()), flag, buffer.data()));
}

bool CZorUsbControl::I2CStop() { return Keep(api_.I2CStop()); }

bool CZorUsbControl::ReadRegisters(int slave, std::uint32_t address, std::span<std::uint8_t> buffer,
                                   bool wordMode, bool restart) {
  if (!Open()) return false;
  const int flag = restart ? kKeepBus : 0;
  // The register address is written first, then the whole buffer is read. If the address write
  // fails the read is skipped, and both calls get the same flag.
  const bool ok = I2CWrite(slave, AddressBytes(address, wordMode), flag) && I2CRead(slave, buffer, flag);
  // The failing call's code stays the one to report.
  const std::uint32_t code = lastResult_;
  Close();
  if (!ok) lastResult_ = code;
  return ok;
}

bool CZorUsbControl::WriteRegisters(int slave, std::uint32_t address, std::span<const std::uint8_t> data,
                                    bool wordMode) {
  if (!Open()) return false;
  const bool ok = WriteRegistersNoOpen(slave, address, data, wordMode);
  // Taken before Close, whose own code would otherwise replace that of the failed write.
  const std::uint32_t code = lastResult_;
  Close();
  if (!ok) lastResult_ = code;
  return ok;
}

// The caller must have opened the board. This lets a startup file send many writes within one Open
// and Close, while WriteRegisters wraps a single one.
bool CZorUsbControl::WriteRegistersNoOpen(int slave, std::uint32_t address,
                                          std::span<const std::uint8_t> data, bool wordMode) {
  std::vector<std::uint8_t> bytes = AddressBytes(address, wordMode);
  // Address and data go out in one block: word address 0x1234 with data AA BB is sent as 12 34 AA
  // BB.
  bytes.insert(bytes.end(), data.begin(), data.end());
  return I2CWrite(slave, bytes, 0);
}

// One Open spans the whole list, so the board stays held during the waits too. RunWordList decides
// what to send and when to wait; the two lambdas only carry it out, and no register address is
// added here.
bool CZorUsbControl::WriteWordList(int slave, std::span<const std::uint16_t> words,
                                   startup::Sleeper &sleeper) {
  if (!Open()) return false;
  const bool ok = startup::RunWordList(
      words, [&](std::span<const std::uint8_t> bytes) { return I2CWrite(slave, bytes, 0); },
      [&](std::chrono::milliseconds duration) { return sleeper.SleepFor(duration); });
  const std::uint32_t code = lastResult_;
  Close();
  if (!ok) lastResult_ = code;
  return ok;
}

// held_ stays as it was, so a later Close still reaches the library if the board was open.
bool CZorUsbControl::ResetDevice() { return Keep(api_.DeviceReset()); }

// The quick form renews only the status word and leaves the others from the last full read. Both
// forms store what they got even when the call fails, so check the answer before using the status.
bool CZorUsbControl::ReadStatus(bool quick) {
  if (quick) {
    int state = 0;
    const bool ok = Keep(api_.GetStatus2(&state));
    status_.SetStatusWord(static_cast<std::uint32_t>(state));
    return ok;
  }
  // Cleared first: the library writes only the words of the board's run state.
  BoardStatus status{};
  const bool ok = Keep(api_.GetStatus(&status));
  status_.Copy(status);
  return ok;
}

std::string CZorUsbControl::ResultText(std::uint32_t code) { return ZorUsb20ResultText(code); }

std::string CZorUsbControl::StatusText(std::uint32_t code) { return ZorUsb20StatusText(code); }
