// A scripted board library for the tests of the board access layer.
#include "scripted_board.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace zormon::test {

// Codes are appended, so a second call for the same function extends its queue instead of
// replacing it. The key is the plain function name: "Open", not the journaled "Open(1)".
void ScriptedBoard::Answer(const std::string &function, std::initializer_list<std::uint32_t> codes) {
  std::lock_guard lock(mutex_);
  auto &queue = answers_[function];
  queue.insert(queue.end(), codes.begin(), codes.end());
}

std::vector<std::string> ScriptedBoard::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void ScriptedBoard::ClearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// Matches the bare name or the name followed by an opening parenthesis, so "Open" counts "Open(0)"
// and "Open(1)" but not a longer name that merely starts with it. I2C block transfers are
// journaled as "I2CWrite" and "I2CRead", so count them under those names.
int ScriptedBoard::Count(const std::string &function) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const std::string &c) {
    return c == function || c.rfind(function + "(", 0) == 0;
  }));
}

std::uint32_t ScriptedBoard::Enter(const std::string &name, const std::string &function) {
  // A nonzero previous value means another thread is between this line and the decrement. The flag
  // is never cleared, so one overlap marks the whole test.
  if (inside_.fetch_add(1) != 0) overlapped_ = true;
  // Sleeping before the lock is taken keeps the call counted as inside for callTime, which gives a
  // second caller time to meet it.
  if (callTime.count() > 0) std::this_thread::sleep_for(callTime);
  inside_.fetch_sub(1);
  std::lock_guard lock(mutex_);
  calls_.push_back(name);
  auto &queue = answers_[function.empty() ? name : function];
  if (queue.empty()) return ZORUSB20_RET_NORMAL;
  const std::uint32_t code = queue.front();
  queue.pop_front();
  return code;
}

std::uint32_t ScriptedBoard::Update(const char *name, std::uint32_t size) {
  updateBytes = size;
  return Enter(name);
}

std::uint32_t ScriptedBoard::EnumDevice(int *count, std::uint32_t *ids) {
  // Both ids are written even when the scripted code is a failure, so the caller's array needs
  // room for two.
  const std::uint32_t code = Enter("EnumDevice");
  *count = 2;
  ids[0] = 0x00000;
  ids[1] = 0x10001;
  return code;
}

void ScriptedBoard::DeviceSelect(std::uint32_t id) { Enter("DeviceSelect(" + std::to_string(id) + ")"); }

std::uint32_t ScriptedBoard::GetBoardInfo(BoardInfo *out) {
  const std::uint32_t code = Enter("GetBoardInfo");
  if (code == ZORUSB20_RET_NORMAL) *out = info;
  return code;
}

std::uint32_t ScriptedBoard::GetStatus(BoardStatus *out) {
  const std::uint32_t code = Enter("GetStatus");
  if (code != ZORUSB20_RET_NORMAL) return code;
  // A failed call returns earlier and uses up no state. The state taken is stored in status, so it
  // persists: with {2, 3} queued, three calls report 2, 3, 3.
  if (!runStates.empty()) {
    status.runState = runStates.front();
    runStates.pop_front();
  }
  *out = status;
  return code;
}

std::uint32_t ScriptedBoard::GetStatus2(int *state) {
  const std::uint32_t code = Enter("GetStatus2");
  if (code != ZORUSB20_RET_NORMAL) return code;
  // Unlike GetStatus, the last queued state does not stick; an empty queue falls back to
  // quickState.
  if (quickStates.empty()) {
    *state = quickState;
  } else {
    *state = quickStates.front();
    quickStates.pop_front();
  }
  return code;
}

std::uint32_t ScriptedBoard::GetMipiInfomation(MipiInfo *out) {
  const std::uint32_t code = Enter("GetMipiInfomation");
  if (code == ZORUSB20_RET_NORMAL) *out = mipi;
  return code;
}

std::uint32_t ScriptedBoard::SetParam(const CaptureParam *p) {
  // Copied before the code is known, so a test can inspect the parameters of a failed call too.
  param = *p;
  return Enter("SetParam");
}

std::uint32_t ScriptedBoard::MonStart(const MonitorWindow *w) {
  window = *w;
  return Enter("MonStart");
}

std::uint32_t ScriptedBoard::MonGetHeader(FrameHeader *out) {
  const std::uint32_t code = Enter("MonGetHeader");
  if (code == ZORUSB20_RET_NORMAL) *out = header;
  return code;
}

std::uint32_t ScriptedBoard::MonGetFrame(void *destination, std::uint32_t bytes, std::uint32_t *received) {
  const std::uint32_t code = Enter("MonGetFrame");
  // The requested size is recorded even on failure, while the destination and received count are
  // then left untouched.
  frameBytes = bytes;
  if (code == ZORUSB20_RET_NORMAL) {
    std::memset(destination, 0x5A, bytes);
    *received = bytes;
  }
  return code;
}

std::uint32_t ScriptedBoard::RecStart(const RecordRequest *r) {
  request = *r;
  return Enter("RecStart");
}

std::uint32_t ScriptedBoard::RecGetHeader(RecHeader *out) {
  const std::uint32_t code = Enter("RecGetHeader");
  if (code != ZORUSB20_RET_NORMAL) return code;
  RecHeader none{};
  none.state = 1;
  none.totalBytes = 1;
  *out = recHeaders.empty() ? none : recHeaders.front();
  if (!recHeaders.empty()) recHeaders.pop_front();
  return code;
}

std::uint32_t ScriptedBoard::RecGetFrames(void *destination, std::uint32_t bytes, std::uint32_t *delivered) {
  const std::uint32_t code = Enter("RecGetFrames");
  recordBytes = bytes;
  if (code == ZORUSB20_RET_NORMAL) {
    std::memset(destination, 0x3C, bytes);
    *delivered = bytes;
  }
  return code;
}

std::uint32_t ScriptedBoard::I2COneBlockWrite(int device, unsigned count, int, const unsigned char *data) {
  // The journal shows device and count, but scripted codes are looked up under "I2COneBlockWrite".
  const std::uint32_t code =
      Enter("I2CWrite(" + std::to_string(device) + "," + std::to_string(count) + ")", "I2COneBlockWrite");
  if (code != ZORUSB20_RET_NORMAL || device != 8 || count == 0) return code;
  // The first byte selects the register and the rest are stored from there. The 8-bit index wraps
  // within the 256-byte image: {0xFE, 1, 2, 3} fills 254, 255 and 0, leaving the index at 1.
  registerIndex_ = data[0];
  for (unsigned i = 1; i < count; ++i) image[registerIndex_++] = data[i];
  return code;
}

std::uint32_t ScriptedBoard::I2COneBlockRead(int device, unsigned count, int, unsigned char *buffer) {
  const std::uint32_t code =
      Enter("I2CRead(" + std::to_string(device) + "," + std::to_string(count) + ")", "I2COneBlockRead");
  if (code != ZORUSB20_RET_NORMAL || device != 8) return code;
  // Reading continues where the last write or read left the index, so a one-byte write positions
  // it first.
  for (unsigned i = 0; i < count; ++i) buffer[i] = image[registerIndex_++];
  return code;
}

}  // namespace zormon::test
