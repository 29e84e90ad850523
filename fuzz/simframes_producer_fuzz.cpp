// Fuzz target: register writes and reads, faults and data-pipe reads on the board's producer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "simframes/capture_producer.h"

namespace {

// The registers the producer answers for, and a few around them.
constexpr std::uint32_t kAddresses[] = {
    0x08000024, 0x10000040, 0x58000000, 0x58000004, 0x58000008, 0x5800000C, 0x58000010,
    0x58000018, 0x5800001C, 0x58000020, 0x60000000, 0x70000204, 0x70000214, 0xA0000000,
    0xA0000040, 0xA0000044, 0xA0000048, 0xB0000000, 0xB0000010, 0xB0000014, 0xB0000018,
    0xB000001C, 0xB0000040, 0x58000024, 0x70000200, 0xB0000050};

// Puts the four bytes together lowest first, so an input means the same on every host: 01 02 00 00
// gives 0x201. Each byte is widened to 32 bits before its shift, which keeps a high top byte out
// of a sign bit.
std::uint32_t U32(const std::uint8_t *p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

}  // namespace

// The first two bytes choose the settings. Each further six are one step: operation, register
// index, four value bytes. A shorter tail is ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  zorsim::CaptureSettings settings;
  settings.bus = data[0] & 1 ? zorsim::CameraBus::kMipi : zorsim::CameraBus::kParallel;
  settings.pictureType = static_cast<zorsim::PictureType>(data[1] % zorsim::kPictureTypeCount);
  settings.mipiDataType = (data[0] >> 1) & 1 ? zorsim::mipi::kRaw8 : zorsim::mipi::kYuv422_8Bit;
  // The high four bits give widths from 16 to 76 in steps of 4: 0x35 gives 16 + 3 * 4 = 28.
  settings.width = 16 + (data[1] >> 4) * 4;
  settings.height = 8;
  settings.frameRate = 1000;
  settings.recordSlotBytes = 4096;
  settings.recordBytesPerSecond = 4096e3;
  zorsim::CaptureProducer::TimePoint now{};
  zorsim::CaptureProducer producer(
      settings, [&] { return now; }, [](std::uint32_t a) { return a * 2654435761u; });
  const auto block = producer.Regions().front().block;
  for (std::size_t at = 2; at + 6 <= size; at += 6) {
    const std::uint8_t op = data[at];
    const std::uint32_t address = kAddresses[data[at + 1] % std::size(kAddresses)];
    const std::uint32_t value = U32(data + at + 2);
    // The upper five bits move the clock 0 to 3.1 ms before the operation runs, and the producer
    // sees it because its clock lambda holds now by reference. 0x1D advances 300 us, then 0x1D & 7
    // = 5 pulls.
    now += std::chrono::microseconds(op >> 3) * 100;
    switch (op & 7) {
      case 0:
      case 1:
        block->Write(address, value);
        break;
      case 2:
        block->Read(address);
        break;
      case 3:
        producer.SetSlowData(value & 7);
        break;
      case 4:
        producer.InjectBadBlock(value & 3);
        break;
      default: {
        const zorsim::DataSource::Pull pull = producer.Next(now);
        // A pull without a transfer is allowed, but one that has a transfer must hold at least a
        // whole block header.
        if (pull.transfer && pull.transfer->size() < zorsim::kBlockHeaderSize) std::abort();
        break;
      }
    }
  }
  return 0;
}
