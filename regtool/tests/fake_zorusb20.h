// Test double of ZORUSB20 for the register tool: a call log, a camera register file per slave,
// and failures on request, for the calls the tool makes; the others answer "not open".
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "scripted_zor_usb20.h"

namespace ctl::test {

class FakeZorUsb20 : public zorusb::test::ScriptedZorUsb20 {
public:
  // Ids as the library gives them: index in bits 0-15, kind bits in 16-17.
  std::vector<std::uint32_t> boards{0x00010000};
  // Codes the next calls of a kind answer (1 when absent).
  std::uint32_t openCode = 1, closeCode = 1, writeCode = 1, readCode = 1;
  // Camera register files: slave -> register -> value. Word addresses take two bytes.
  std::map<int, std::map<std::uint16_t, std::uint8_t>> registers;
  std::map<int, bool> wordAddressed;  // slaves with two-byte register addresses

  struct Write {
    int device;
    std::vector<std::uint8_t> bytes;
    int stop;
    bool operator==(const Write &) const = default;
  };

  void Init() override { Log("init"); }
  std::uint32_t End() override {
    Log("end");
    return 0;
  }
  std::uint32_t EnumDevice(int *count, std::uint32_t *ids) override {
    Log("enum");
    *count = static_cast<int>(boards.size());
    for (std::size_t i = 0; i < boards.size() && i < 16; ++i) ids[i] = boards[i];
    return 1;
  }
  void DeviceSelect(std::uint32_t id) override { Log("select " + Hex(id)); }
  void DeviceRelease() override { Log("release"); }
  std::uint32_t Open(int kind) override {
    Log("open " + std::to_string(kind));
    if (openCode == 1) held = true;
    return openCode;
  }
  std::uint32_t Close(int kind) override {
    Log("close " + std::to_string(kind));
    held = false;
    return closeCode;
  }
  std::uint32_t DeviceReset() override {
    Log("reset");
    return 1;
  }
  std::uint32_t GetStatus(BoardStatus *status) override {
    Log("status");
    *status = boardStatus;
    return 1;
  }
  std::uint32_t GetStatus2(int *state) override {
    Log("status2");
    *state = 2;
    return 1;
  }
  std::uint32_t I2COneBlockWrite(int device, unsigned count, int stop, const unsigned char *data) override {
    std::lock_guard lock(mutex);
    log.push_back("i2cwrite " + std::to_string(device));
    writes.push_back({device, std::vector<std::uint8_t>(data, data + count), stop});
    if (writeCode != 1) return writeCode;
    const std::size_t addressBytes = wordAddressed[device] ? 2 : 1;
    if (count < addressBytes) return 1;
    pointer[device] = addressBytes == 2 ? static_cast<std::uint16_t>(data[0] << 8 | data[1]) : data[0];
    for (std::size_t i = addressBytes; i < count; ++i) registers[device][pointer[device]++] = data[i];
    return 1;
  }
  std::uint32_t I2COneBlockRead(int device, unsigned count, int, unsigned char *buffer) override {
    std::lock_guard lock(mutex);
    log.push_back("i2cread " + std::to_string(device) + " " + std::to_string(count));
    if (readCode != 1) return readCode;
    for (unsigned i = 0; i < count; ++i) buffer[i] = registers[device][pointer[device]++];
    return 1;
  }
  std::uint32_t I2CStop() override {
    Log("i2cstop");
    return 1;
  }

  std::vector<std::string> Log() const {
    std::lock_guard lock(mutex);
    return log;
  }
  std::vector<Write> Writes() const {
    std::lock_guard lock(mutex);
    return writes;
  }
  void ClearLog() {
    std::lock_guard lock(mutex);
    log.clear();
    writes.clear();
  }

  bool held = false;
  BoardStatus boardStatus{};

private:
  static std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
  }
  void Log(const std::string &entry) {
    std::lock_guard lock(mutex);
    log.push_back(entry);
  }

  mutable std::mutex mutex;
  std::vector<std::string> log;
  std::vector<Write> writes;
  std::map<int, std::uint16_t> pointer;
};

}  // namespace ctl::test
