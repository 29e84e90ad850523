// A board library whose answers a test scripts: it journals every call, emulates the register image
// of I2C device 8, and notices two calls overlapping.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sleep_port.h"
#include "zor_usb20_port.h"

namespace zormon::test {

class ScriptedBoard final : public CZorUsb20Port {
public:
  // Codes the next calls of a function answer, in order; 1 once they are used up.
  void Answer(const std::string &function, std::initializer_list<std::uint32_t> codes);
  std::vector<std::string> Calls() const;
  void ClearCalls();
  int Count(const std::string &function) const;
  bool Overlapped() const { return overlapped_.load(); }

  // What the board reports.
  BoardStatus status{};
  std::deque<std::uint32_t> runStates;  // GetStatus's run states in order; then status.runState
  std::deque<int> quickStates;          // GetStatus2's states in order; then quickState
  int quickState = 1;
  FrameHeader header{};
  BoardInfo info{};
  MipiInfo mipi{};
  std::deque<RecHeader> recHeaders;  // RecGetHeader's answers in order; then state 1
  std::array<std::uint8_t, 256> image{};
  // What the layer passed.
  CaptureParam param{};
  MonitorWindow window{};
  RecordRequest request{};
  std::uint32_t frameBytes = 0;   // of the last MonGetFrame
  std::uint32_t recordBytes = 0;  // of the last RecGetFrames
  std::uint32_t updateBytes = 0;  // of the last update
  // How long each call takes, so that overlapping calls would meet.
  std::chrono::microseconds callTime{0};

  void Init() override { Enter("Init"); }
  std::uint32_t End() override { return Enter("End"); }
  std::uint32_t EnumDevice(int *count, std::uint32_t *ids) override;
  void DeviceSelect(std::uint32_t id) override;
  void DeviceRelease() override { Enter("DeviceRelease"); }
  std::uint32_t Open(int kind) override { return Enter("Open(" + std::to_string(kind) + ")", "Open"); }
  std::uint32_t Close(int kind) override { return Enter("Close(" + std::to_string(kind) + ")", "Close"); }
  std::uint32_t DeviceReset() override { return Enter("DeviceReset"); }
  std::uint32_t BusReset() override { return Enter("BusReset"); }
  std::uint32_t GetBoardInfo(BoardInfo *out) override;
  std::uint32_t GetStatus(BoardStatus *out) override;
  std::uint32_t GetStatus2(int *state) override;
  std::uint32_t GetMipiInfomation(MipiInfo *out) override;
  std::uint32_t SetParam(const CaptureParam *p) override;
  std::uint32_t SetMipiParameter(const MipiParam *) override { return Enter("SetMipiParameter"); }
  std::uint32_t MonStart(const MonitorWindow *w) override;
  std::uint32_t MonGetHeader(FrameHeader *out) override;
  std::uint32_t MonGetFrame(void *destination, std::uint32_t bytes, std::uint32_t *received) override;
  std::uint32_t MonStop() override { return Enter("MonStop"); }
  std::uint32_t RecStart(const RecordRequest *r) override;
  std::uint32_t RecGetHeader(RecHeader *out) override;
  std::uint32_t RecGetFrames(void *destination, std::uint32_t bytes, std::uint32_t *delivered) override;
  std::uint32_t RecStop() override { return Enter("RecStop"); }
  std::uint32_t I2COneBlockWrite(int device, unsigned count, int stop, const unsigned char *data) override;
  std::uint32_t I2COneBlockRead(int device, unsigned count, int ignored, unsigned char *buffer) override;
  std::uint32_t I2CStop() override { return Enter("I2CStop"); }
  std::uint32_t FirmwareUpdate(const void *, std::uint32_t size) override {
    return Update("FirmwareUpdate", size);
  }
  std::uint32_t FpgaUpdate(const void *, std::uint32_t size) override { return Update("FpgaUpdate", size); }
  std::uint32_t PllSet(const PllData *, std::uint32_t size) override { return Update("PllSet", size); }
  std::uint32_t PllUpdate(const void *, std::uint32_t size) override { return Update("PllUpdate", size); }

private:
  // Journals the call under `name` and answers the next scripted code of `function` (default: name).
  std::uint32_t Enter(const std::string &name, const std::string &function = {});
  std::uint32_t Update(const char *name, std::uint32_t size);

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, std::deque<std::uint32_t>> answers_;
  std::atomic<int> inside_{0};
  std::atomic<bool> overlapped_{false};
  std::uint8_t registerIndex_ = 0;
};

// Sleeps that only add up.
class CountingSleep final : public CSleepPort {
public:
  void Sleep(std::chrono::milliseconds d) override {
    total += d;
    ++count;
  }
  std::chrono::milliseconds total{0};
  int count = 0;
};

}  // namespace zormon::test
