// Fuzz target: the recording header's frame scan and the copy-out over whatever blocks a board sent
// and whatever counts the shared state holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZORUSB20.h"
#include "device.h"
#include "fuzz_runtime_dir.h"
#include "shared_state.h"

namespace {

constexpr std::size_t kBuffer = 1u << 16;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  UseOwnRuntimeDir();
  ::setenv("ZORUSB20_SHARED_SCOPE", ("fuzz-rec-" + std::to_string(::getpid())).c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  zorusb::ProcessState &process = zorusb::Process();
  if (process.dataBuffer == nullptr) {
    process.dataBuffer = std::make_unique<std::uint8_t[]>(kBuffer);
    process.dataBufferBytes = kBuffer;
  }
  zorusb::BoardState &s = zorusb::Board();
  // Counts as a board or another process may have left them, the lengths mostly near real blocks.
  s.blocksRead = input.ConsumeIntegralInRange<std::uint32_t>(0, 300);
  for (std::uint32_t i = 0; i < zorusb::kMaxRecordBlocks; ++i)
    s.blockLength[i] = input.ConsumeBool() ? input.ConsumeIntegral<std::uint32_t>()
                                           : input.ConsumeIntegralInRange<std::uint32_t>(0, 4096);
  s.mode = input.ConsumeIntegral<std::uint32_t>();
  s.registerImage[zorusb::image::kBoardKind] = input.ConsumeIntegralInRange<std::uint8_t>(0, 2);
  s.recordOptions = input.ConsumeIntegral<std::uint32_t>();
  s.requestedFrames = input.ConsumeIntegral<std::uint32_t>();
  s.requestedBytes = input.ConsumeIntegral<std::uint32_t>();
  const std::uint32_t count = input.ConsumeIntegralInRange<std::uint32_t>(0, kBuffer * 2);
  const std::vector<std::uint8_t> samples = input.ConsumeRemainingBytes<std::uint8_t>();
  std::copy_n(samples.begin(), std::min(samples.size(), kBuffer), process.dataBuffer.get());
  process.frameReady = true;

  RecHeader header;
  ZORUSB20_RecGetHeader(&header);
  // The caller sizes its buffer from the header; the copy must stay inside `count` whatever it says.
  std::vector<std::uint8_t> out(count);
  std::uint32_t delivered = 0;
  ZORUSB20_RecGetFrames(out.data(), count, &delivered);
  if (delivered > count) std::abort();
  return 0;
}
