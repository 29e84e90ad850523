// Fuzz target: the board library against a board whose every answer comes from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZORUSB20.h"
#include "clock.h"
#include "device.h"
#include "fuzz_runtime_dir.h"
#include "platform/usb_port.h"
#include "protocol.h"
#include "shared_state.h"

namespace {

// What the fuzzed board says, consumed request by request.
struct Script {
  // Up to 300 characters of input, handed to the library as the listed board's instance ID.
  std::string instanceId;
  // Decides under which interface class List reports the board, so both lookup paths can be
  // reached.
  bool firstClass = true;
  // When true, even the pipe description is read from the answers; when false, the board describes
  // four well-formed pipes and the input is kept for later reads.
  bool rawInterfaceInfo = false;
  std::vector<std::uint8_t> answers;  // [u16 length][bytes]...
  std::size_t at = 0;

  // The next answer, at most `size` bytes; false when the board has nothing more to say.
  bool Next(std::uint8_t *out, std::uint32_t size, std::uint32_t *got) {
    // A single leftover byte cannot form a length, so it also counts as the end of the script.
    if (at + 2 > answers.size()) return false;
    // The length is little-endian: bytes 03 00 give 3.
    const std::size_t length = answers[at] | answers[at + 1] << 8;
    at += 2;
    // The length may claim up to 65535, so it is cut to what is left and to the caller's buffer.
    // With 03 00 AA BB left and size 512, n is 2.
    const std::size_t n = std::min({length, answers.size() - at, static_cast<std::size_t>(size)});
    std::memcpy(out, answers.data() + at, n);
    // Moves on by the bytes delivered, not the length claimed: if the caller's buffer was smaller,
    // the next call reads its length from the undelivered rest.
    at += n;
    *got = static_cast<std::uint32_t>(n);
    return true;
  }
};

// Global because the backend is installed once per process while the script changes with every
// input.
Script g_script;

class FuzzedBoard final : public plat::usb::Device {
public:
  plat::ErrorCode Control(std::uint32_t code, const void *, std::uint32_t, void *out, std::uint32_t outSize,
                          std::uint32_t *transferred, plat::usb::Milliseconds) override {
    std::uint32_t dummy = 0;
    if (transferred == nullptr) transferred = &dummy;
    *transferred = 0;
    auto *bytes = static_cast<std::uint8_t *>(out);
    switch (code) {
      // Writes succeed in full and use up no answers, so the script feeds reads only.
      case plat::usb::kIoctlBulkWrite:
        *transferred = outSize;
        return plat::kErrorSuccess;
      case plat::usb::kIoctlBulkRead:
        // An exhausted script looks like a board that stopped answering: the read times out.
        return g_script.Next(bytes, outSize, transferred) ? plat::kErrorSuccess : plat::kErrorSemTimeout;
      case plat::usb::kIoctlGetInterfaceInfo: {
        if (g_script.rawInterfaceInfo) {
          return g_script.Next(bytes, outSize, transferred) ? plat::kErrorSuccess : plat::kErrorGenFailure;
        }
        const plat::usb::PipeInfo pipes[] = {
            {0x01, 512, 4u << 20}, {0x81, 512, 4u << 20}, {0x02, 512, 4u << 20}, {0x82, 512, 4u << 20}};
        std::array<std::uint8_t, plat::usb::kInterfaceInfoSize> info{};
        plat::usb::EncodeInterfaceInfo(pipes, info);
        const std::uint32_t n = std::min<std::uint32_t>(outSize, info.size());
        std::memcpy(bytes, info.data(), n);
        *transferred = n;
        return plat::kErrorSuccess;
      }
      default:
        return plat::kErrorInvalidParameter;
    }
  }
  // Control finishes before it returns, so there is never a pending transfer to cancel.
  plat::ErrorCode Cancel() override { return plat::usb::kErrorNotFound; }
};

class FuzzedBackend final : public plat::usb::Backend {
public:
  void List(const plat::usb::Guid &interfaceClass, std::vector<plat::usb::DeviceInterface> *out) override {
    // The board appears under one class only: with firstClass false, a query for the first class
    // lists nothing.
    if ((interfaceClass == plat::usb::kFirstInterfaceClass) != g_script.firstClass) return;
    out->push_back({"fuzz:0", g_script.instanceId, 0, 0});
  }
  plat::ErrorCode Open(const std::string &, std::unique_ptr<plat::usb::Device> *out) override {
    *out = std::make_unique<FuzzedBoard>();
    return plat::kErrorSuccess;
  }
};

// Time stands still: sleeps return at once and Now never advances, so waits between retries cost
// the fuzzer nothing.
class NoWait final : public zorusb::Clock {
public:
  void Sleep(Duration) override {}
  TimePoint Now() override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  UseOwnRuntimeDir();
  ::setenv("ZORUSB20_SHARED_SCOPE", ("fuzz-" + std::to_string(::getpid())).c_str(), 1);
  // Static, so the backend and clock stay installed for every input; the clock is declared before
  // its scope and therefore outlives it.
  static plat::usb::BackendScope scope({std::make_shared<FuzzedBackend>()});
  static NoWait clock;
  static zorusb::ClockScope clockScope(clock);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  g_script = Script{};
  g_script.instanceId = input.ConsumeRandomLengthString(300);
  g_script.firstClass = input.ConsumeBool();
  g_script.rawInterfaceInfo = input.ConsumeBool();
  const std::uint32_t runState = input.ConsumeIntegralInRange<std::uint32_t>(0, 4);
  const unsigned count = input.ConsumeIntegralInRange<unsigned>(1, 64);
  // Takes everything left, so it has to follow the other Consume calls.
  g_script.answers = input.ConsumeRemainingBytes<std::uint8_t>();

  zorusb::testhooks::ResetProcess();
  if (ZORUSB30_Init() == nullptr) return 0;
  // A small data buffer: the polls read frames and recordings into it.
  zorusb::ProcessState &process = zorusb::Process();
  constexpr std::size_t kBuffer = 1u << 20;
  // The buffer and both recorded sizes must agree, since the sizes are what bound a read into it.
  process.dataBuffer = std::make_unique<std::uint8_t[]>(kBuffer);
  process.dataBufferBytes = kBuffer;
  zorusb::Shared().dataBufferSize = kBuffer;

  int boards = 0;
  std::uint32_t ids[16];
  ZORUSB20_EnumDevice(0, &boards, ids);
  ZORUSB20_DeviceSelect(0);
  if (ZORUSB20_Open(ZORUSB20_KIND_MONITOR) == ZORUSB20_RET_NORMAL) {
    BoardInfo info;
    ZORUSB20_GetBoardInfo(&info);
    BoardStatus status;
    ZORUSB20_GetStatus(&status);
    // Set directly, without a start call, so that the second status query runs under whichever
    // state from 0 to 4 the input chose.
    zorusb::Board().runState = runState;
    ZORUSB20_GetStatus(&status);
    int state = 0;
    ZORUSB20_GetStatus2(&state);
    MipiInfo mipi;
    // Overrides the board kind left by opening, so the MIPI query runs as on a MIPI board whatever
    // was answered.
    zorusb::Board().registerImage[zorusb::image::kBoardKind] = zorusb::image::kMipiBoard;
    ZORUSB20_GetMipiInfomation(&mipi);
    std::vector<std::uint32_t> words(count + 5);
    ZORUSB30_GetReg(0x40000000, zorusb::protocol::LengthWord(count), 0x08000000, 1, 0x20000100, count,
                    words.data());
    ZORUSB30_GetMem(0x40000000, zorusb::protocol::LengthWord(count), 0x08000000, 2, 0x20000100, count,
                    words.data());
    ZORUSB30_GetRegStsRead(0, 0, 0, 0, 0, count, words.data());
    std::vector<std::uint8_t> block(4096);
    unsigned got = 0;
    ZORUSB30_DataRead(block.data(), static_cast<int>(block.size()), &got);
    // A monitoring poll that found a frame hands out its header and bytes; I2C reads take the
    // master's status and received bytes from the board.
    zorusb::Board().runState = ZORUSB20_RUN_MONITORING;
    ZORUSB20_GetStatus2(&state);
    FrameHeader header;
    ZORUSB20_MonGetHeader(&header);
    std::uint32_t received = 0;
    ZORUSB20_MonGetFrame(block.data(), static_cast<std::uint32_t>(block.size()), &received);
    unsigned char bytes[16];
    // The length stays within 1 to 16, the size of the array: a count of 15 gives 16, and 16 gives
    // 1.
    ZORUSB20_I2COneBlockRead(0x3C, count % 16 + 1, 0, bytes);
    ZORUSB20_I2COneBlockRead(8, sizeof bytes, 0, bytes);
    ZORUSB30_I2CBlockReadFast(0x3C, count % 16 + 1, 0, bytes);
    ZORUSB20_Close(ZORUSB20_KIND_MONITOR);
  }
  ZORUSB30_End();
  return 0;
}
