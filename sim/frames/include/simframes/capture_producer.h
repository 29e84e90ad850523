// Monitoring and recording of the simulated capture board: the registers that start and stop them,
// and the blocks they send on the data pipe.
//
// Monitoring. The monitor start programs the slot register (slot count in bits 24-31), frame memory
// and stream control, then the window (0xB0000010 to 0xB000001C) and writes 1 to the window
// control. From then on the camera fills one frame per frame period into a ring of that many slots,
// overwriting the oldest frame nobody has read. A read of the data pipe (stream control on) takes
// the oldest frame in the ring; with none there it waits up to one frame period: until the next
// frame arrives, or until a frame period has passed since the last one arrived, when the board
// answers with the no-frame block. Window control 0 stops the camera: the frames still in the
// ring are sent, then the no-frame block, at once, until stream control or frame memory goes off
// and the ring is emptied.
//
// Recording. With recording selected (0x08000024 = 1), record DMA control 1 and DMA enable 1 start
// a recording into the slot register's count of slots of the DMA's slot byte count
// (0x58000018 low and 0x5800001C high half), in samples of the DMA's sample size (0x58000010: 2 for
// 2-byte, 4 for 4-byte, anything else 8-byte samples). The slots fill at the board's data rate;
// reading the slot register answers the filled slots in bits 16-23, and DMA control reads bit 4
// while the DMA is busy. Once every slot is filled (or the DMA was stopped with 0), each read with
// stream control on takes the next slot's block; stream control then reads bit 8 while blocks are
// left. DMA control 0x8000 (reset) drops the recording.
//
// Faults: slow data (frames and slots come a given factor slower), and a block with an invalid
// header word (word 0 all ones) sent ahead of a given slot, which the library must skip.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "simframes/frame_block.h"
#include "simframes/record_block.h"
#include "simframes/video_format.h"
#include "zorsim/in_pipe.h"
#include "zorsim/registers.h"

namespace zorsim {

// What the board's camera and recording memory are like.
struct CaptureSettings {
  CameraBus bus = CameraBus::kParallel;
  PictureType pictureType = PictureType::kUyvy;
  std::uint8_t mipiDataType = mipi::kRaw10;
  // The receiver's output width until the library programs the timing block (which tells it).
  unsigned busBits = 8;
  std::uint32_t width = 640;
  std::uint32_t height = 480;
  double frameRate = 30.0;
  // Bytes per second at which recording slots fill.
  double recordBytesPerSecond = 400e6;
  // Caps every recording slot at this many sample bytes (0: as programmed), so that tests need not
  // move 64 MiB per slot. Keep a slot three frame periods long or more: the library measures the
  // frame length inside the first block, and its scan misreads the last samples of a block.
  std::uint64_t recordSlotBytes = 0;
  BoardVersion version;
};

// The receiver output width that the library's timing-block programming selects: 8 or 16 bits,
// or 0 for a value that tells nothing.
unsigned BusBitsFromTiming(std::uint32_t timing0);
// The virtual channel that the MIPI receiver's channel map (0x10000068) selects.
unsigned VirtualChannelFromMap(std::uint32_t map);

class CaptureProducer final : public DataSource {
public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;
  // Reads one of the board's other registers (the MIPI receiver's), under the board's lock.
  using RegisterReader = std::function<std::uint32_t(std::uint32_t)>;

  struct Region {
    std::uint32_t base;
    std::uint32_t size;
    std::shared_ptr<RegisterBlock> block;
  };

  CaptureProducer(const CaptureSettings &settings, Clock clock, RegisterReader readRegister);
  ~CaptureProducer() override;

  // The register ranges this producer answers for; the board attaches each over its plain
  // stand-in. They include the receiver's camera width (0x10000040), counted in board units.
  std::vector<Region> Regions() const;

  Pull Next(TimePoint now) override;

  // Faults. Slow data: frames and slots come `factor` times slower (1: normal speed).
  void SetSlowData(unsigned factor);
  // The next download sends a block with an invalid header word ahead of slot `slot`.
  void InjectBadBlock(std::uint32_t slot);
  void ClearFaults();

private:
  class Registers;
  struct Monitor;
  struct Recording;

  bool Has(std::uint32_t address) const;
  std::uint32_t Read(std::uint32_t address);
  void Write(std::uint32_t address, std::uint32_t value);

  std::uint32_t &Dma(std::uint32_t address);  // a record DMA register 0x58000000 .. 0x58000020
  VideoFormat LiveFormat() const;
  bool StreamOn() const { return (streamControl_ & 1) != 0; }
  void StartMonitor(TimePoint now);
  void StartRecording(TimePoint now);
  bool Downloadable(TimePoint now) const;
  Pull NextFrame(TimePoint now);
  Pull NextBlock(TimePoint now);

  CaptureSettings settings_;
  Clock clock_;
  RegisterReader readRegister_;
  std::shared_ptr<Registers> registers_;
  unsigned slowFactor_ = 1;
  std::optional<std::uint32_t> badBlockSlot_;

  // Register values.
  std::uint32_t recordSelect_ = 0;
  std::uint32_t dma_[9] = {};  // 0x58000000 .. 0x58000020
  std::uint32_t streamControl_ = 0;
  std::uint32_t slotRegister_ = 0;
  std::uint32_t slotLayout_ = 0;
  std::uint32_t frameMemory_[4] = {};  // 0xA0000000, 0xA0000040 .. 0xA0000048
  std::uint32_t windowControl_ = 0;
  std::uint32_t window_[4] = {};  // 0xB0000010 .. 0xB000001C
  std::uint32_t timing_[4] = {};  // 0xB0000040 .. 0xB000004C

  std::unique_ptr<Monitor> monitor_;
  std::unique_ptr<Recording> recording_;
};

}  // namespace zorsim
