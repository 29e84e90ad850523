// Monitoring and recording registers of the simulated capture board and the blocks they send.
#include "simframes/capture_producer.h"

#include <algorithm>
#include <cmath>

namespace zorsim {

namespace {

// Plays the capture side of the board from the clock alone: no thread runs, and each call works
// out from elapsed time how many frames or slots exist by then. Register writes are stored, and a
// start bit copies the stored values into a monitoring or recording run, so format, window, slot
// count and sizes must be written before it. The data pipe then calls Next, which sends the next
// block of the selected run or gives a time to ask again. Register accesses, Next and the fault
// setters share this state without a lock, so the caller must keep them from overlapping.
constexpr std::uint32_t kDmaControl = reg::kRecordDma;
constexpr std::uint32_t kDmaEnable = reg::kRecordDma + 0x04;
constexpr std::uint32_t kDmaSampleSize = reg::kRecordDma + 0x10;
constexpr std::uint32_t kDmaSlotBytesLow = reg::kRecordDma + 0x18;
constexpr std::uint32_t kDmaSlotBytesHigh = reg::kRecordDma + 0x1C;
constexpr std::uint32_t kDmaLast = reg::kRecordDma + 0x20;
constexpr std::uint32_t kFrameLayoutFirst = reg::kFrameMemory + 0x40;
constexpr std::uint32_t kFrameLayoutLast = reg::kFrameMemory + 0x48;
constexpr std::uint32_t kWindowLast = reg::kWindowX + 0x0C;
constexpr std::uint32_t kTimingLast = reg::kTiming0 + 0x0C;
constexpr std::uint32_t kMipiChannelMap = 0x10000068;
constexpr std::uint32_t kMipiHeaderRegisters[5] = {0x10000064, 0x1000006C, 0x10000070, 0x10000074,
                                                   0x1000007C};

constexpr std::uint32_t kDmaReset = 0x8000;
constexpr std::uint32_t kDmaBusy = 0x10;
constexpr std::uint32_t kDataPending = 0x100;
constexpr std::uint32_t kInvalidHeaderWord = 0xFFFFFFFF;
constexpr std::uint64_t kFrameMemoryBytes = 256u << 20;

// Both ends are included, and addresses that are not a multiple of 4 are refused, so callers can
// divide the offset by 4 to index their arrays.
bool InRange(std::uint32_t address, std::uint32_t first, std::uint32_t last) {
  return address >= first && address <= last && (address & 3) == 0;
}

// A rate of zero or less falls back to 30, because NominalFramePeriod needs a rate above zero.
std::chrono::nanoseconds PeriodOf(double frameRate) {
  return NominalFramePeriod(frameRate > 0 ? frameRate : 30.0);
}

}  // namespace

// The value is matched whole, not bit by bit. The 0 for an unknown value lets LiveFormat keep the
// width from the settings.
unsigned BusBitsFromTiming(std::uint32_t timing0) {
  switch (timing0) {
    case 0x121000:  // parallel, 8-bit bus
    case 0x3F688:   // MIPI, 8-bit output
      return 8;
    case 0x1270C8:  // parallel, 16-bit bus: RGB24, RAW, YUV
    case 0x123001:
    case 0x127081:  // MIPI, 16-bit output: RAW20, RGB888
    case 0x3F053:   // MIPI, 16-bit output: YUV422, RAW10 to RAW16
      return 16;
    default:
      return 0;
  }
}

// The lowest matching channel wins: 0xFF0F00 has F in bits 8-11 and 0 in bits 12-15, which gives
// channel 1. A map with no zero nibble gives channel 0.
unsigned VirtualChannelFromMap(std::uint32_t map) {
  // The channel's own nibble (bits 8 + 4n) is 0 in the map the library writes for channel n.
  for (unsigned n = 0; n < 4; ++n)
    if (((map >> (8 + 4 * n)) & 0xF) == 0) return n;
  return 0;
}

// The register face of the producer. It outlives nothing: the producer's destructor cuts it off.
class CaptureProducer::Registers final : public RegisterBlock {
public:
  explicit Registers(CaptureProducer *producer) : producer_(producer) {}
  bool Has(std::uint32_t address) const override { return producer_ != nullptr && producer_->Has(address); }
  std::uint32_t Read(std::uint32_t address) override { return producer_ ? producer_->Read(address) : 0; }
  void Write(std::uint32_t address, std::uint32_t value) override {
    if (producer_) producer_->Write(address, value);
  }
  // The regions share ownership of this object, so it can live longer than the producer. After
  // this call Has answers false, reads give 0 and writes are dropped.
  void Detach() { producer_ = nullptr; }

private:
  CaptureProducer *producer_;
};

// One run of the camera. Arrivals are counted from an anchor, a time at which the frame count was
// known, so the speed can change midway without losing or repeating frames.
struct CaptureProducer::Monitor {
  Monitor(const MonitorSetup &setup, std::uint32_t slotCount, std::chrono::nanoseconds nominalPeriod,
          unsigned slow, TimePoint now)
      : writer(setup), slots(slotCount), nominal(nominalPeriod), period(nominalPeriod * slow), anchor(now) {}

  // Frames that have arrived by `now` since the window started.
  std::uint64_t Due(TimePoint now) const {
    // After a stop time stands still here, so no more frames arrive but those already counted can
    // still be read.
    const TimePoint t = stop ? std::min(now, *stop) : now;
    if (t <= anchor) return anchorFrames;
    // A frame counts once its whole period has passed: with a period of 33333333 ns, 100 ms after
    // the anchor gives 3 more frames, and at the anchor itself none.
    return anchorFrames + static_cast<std::uint64_t>((t - anchor) / period);
  }
  // When the `frames`-th frame arrived (frames >= anchorFrames).
  TimePoint ArrivalOf(std::uint64_t frames) const {
    return anchor + period * static_cast<std::int64_t>(frames - anchorFrames);
  }
  // A new frame period from now on, keeping the frames counted so far.
  void SetSlow(unsigned slow, TimePoint now) {
    // The count and its arrival time must be taken with the old period, before the fields change.
    // With 10 ms frames and a change to factor 3 at 25 ms, 2 frames are due, the anchor moves to
    // 20 ms and the next frame arrives at 50 ms.
    const std::uint64_t due = Due(now);
    anchor = ArrivalOf(due);
    anchorFrames = due;
    period = nominal * slow;
  }

  FrameBlockWriter writer;
  std::uint32_t slots;
  std::chrono::nanoseconds nominal;
  std::chrono::nanoseconds period;
  TimePoint anchor;
  std::uint64_t anchorFrames = 0;
  std::optional<TimePoint> stop;
  std::uint64_t next = 0;  // first frame not sent yet
  // No-frame blocks answered since the last frame arrived: one per nominal frame period.
  std::uint64_t noFrameDue = ~std::uint64_t{0};
  std::uint64_t noFrameTicks = 0;
};

// One recording, modelled as a byte count that grows at a steady rate from an anchor. Slots are
// not stored: their blocks are built when they are read.
struct CaptureProducer::Recording {
  double BytesAt(TimePoint now) const {
    const TimePoint t = stopped ? std::min(now, *stopped) : now;
    if (t <= anchor) return anchorBytes;
    return anchorBytes + std::chrono::duration<double>(t - anchor).count() * rate;
  }
  // Only whole slots count, so a recording stopped inside a slot does not send that slot. With
  // 1000000-byte slots at 400e6 bytes per second, 6 ms gives 2.4 and so 2 slots. The cap also
  // keeps the result within the programmed slots however long the recording is left.
  std::uint32_t Filled(TimePoint now) const {
    const double slots = std::floor(BytesAt(now) / static_cast<double>(writer->PayloadBytes()));
    return static_cast<std::uint32_t>(std::min<double>(slots, writer->slotCount()));
  }
  TimePoint FullAt() const {
    const double left = static_cast<double>(writer->PayloadBytes()) * writer->slotCount() - anchorBytes;
    return anchor + std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::duration<double>(std::max(left, 0.0) / rate));
  }
  // The bytes so far are worked out with the old anchor and rate first; changing either field
  // earlier would revalue data already recorded.
  void SetRate(double bytesPerSecond, TimePoint now) {
    anchorBytes = BytesAt(now);
    anchor = now;
    rate = bytesPerSecond;
  }

  std::unique_ptr<RecordBlockWriter> writer;
  TimePoint anchor;
  double anchorBytes = 0;
  double rate = 1;
  std::optional<TimePoint> stopped;
  // Slots sent so far, which is also the number of the next slot to send.
  std::uint32_t delivered = 0;
};

CaptureProducer::CaptureProducer(const CaptureSettings &settings, Clock clock, RegisterReader readRegister)
    : settings_(settings),
      clock_(std::move(clock)),
      readRegister_(std::move(readRegister)),
      registers_(std::make_shared<Registers>(this)) {}

CaptureProducer::~CaptureProducer() { registers_->Detach(); }

// Every range points to the same register object. Some are wider than the registers inside them,
// and Has picks out the addresses that are really answered.
std::vector<CaptureProducer::Region> CaptureProducer::Regions() const {
  return {{reg::kRecordingSelect, 4, registers_}, {reg::kCameraWidth, 4, registers_},
          {reg::kRecordDma, 0x40, registers_},    {reg::kStreamControl, 0x10, registers_},
          {0x70000200, 0x20, registers_},         {reg::kFrameMemory, 0x50, registers_},
          {reg::kWindowControl, 0x50, registers_}};
}

bool CaptureProducer::Has(std::uint32_t a) const {
  return a == reg::kRecordingSelect || a == reg::kCameraWidth || InRange(a, kDmaControl, kDmaLast) ||
         a == reg::kStreamControl || a == reg::kSlotCount || a == reg::kSlotLayout ||
         a == reg::kFrameMemory || InRange(a, kFrameLayoutFirst, kFrameLayoutLast) ||
         a == reg::kWindowControl || InRange(a, reg::kWindowX, kWindowLast) ||
         InRange(a, reg::kTiming0, kTimingLast);
}

// The address must already be known to lie in the DMA range, as nothing is checked here: offset
// 0x20 gives index 8, the last of the nine entries.
std::uint32_t &CaptureProducer::Dma(std::uint32_t address) { return dma_[(address - kDmaControl) / 4]; }

// Worked out afresh at each use, so the timing register takes over from the settings as soon as it
// holds a known value. A run keeps the format it started with.
VideoFormat CaptureProducer::LiveFormat() const {
  VideoFormat format{settings_.bus, settings_.pictureType, settings_.mipiDataType, settings_.busBits};
  if (const unsigned bits = BusBitsFromTiming(timing_[0])) format.busBits = bits;
  return format;
}

std::uint32_t CaptureProducer::Read(std::uint32_t a) {
  const TimePoint now = clock_();
  if (a == reg::kRecordingSelect) return recordSelect_;
  if (a == reg::kCameraWidth) return ToHeaderWidth(LiveFormat(), settings_.width) & 0x3FFFFF;
  // Must come before the general DMA range below, which would return the stored value without the
  // live busy bit.
  if (a == kDmaControl) {
    const bool busy =
        recording_ && !recording_->stopped && recording_->Filled(now) < recording_->writer->slotCount();
    return (Dma(kDmaControl) & ~kDmaBusy) | (busy ? kDmaBusy : 0);
  }
  if (InRange(a, kDmaControl, kDmaLast)) return Dma(a);
  if (a == reg::kStreamControl) {
    bool pending = false;
    if (StreamOn() && recording_ && Downloadable(now))
      pending = recording_->delivered < recording_->Filled(now);
    // While the camera runs or its ring drains, unread frames set the same pending bit as recorded
    // slots do.
    if (StreamOn() && monitor_) pending = pending || monitor_->Due(now) > monitor_->next;
    return (streamControl_ & ~kDataPending) | (pending ? kDataPending : 0);
  }
  if (a == reg::kSlotCount) {
    const std::uint32_t filled = recording_ ? recording_->Filled(now) : 0;
    // The low 16 bits read as zero whatever was written: 4 slots with 2 filled read as 0x04020000.
    return (slotRegister_ & 0xFF000000u) | (filled & 0xFF) << 16;
  }
  if (a == reg::kSlotLayout) return slotLayout_;
  if (a == reg::kFrameMemory) return frameMemory_[0];
  if (InRange(a, kFrameLayoutFirst, kFrameLayoutLast)) return frameMemory_[1 + (a - kFrameLayoutFirst) / 4];
  if (a == reg::kWindowControl) return windowControl_;
  if (InRange(a, reg::kWindowX, kWindowLast)) return window_[(a - reg::kWindowX) / 4];
  if (InRange(a, reg::kTiming0, kTimingLast)) return timing_[(a - reg::kTiming0) / 4];
  return 0;
}

void CaptureProducer::Write(std::uint32_t a, std::uint32_t value) {
  const TimePoint now = clock_();
  if (a == reg::kRecordingSelect) {
    recordSelect_ = value;
    if (value == 0) recording_.reset();  // back to monitoring: the recorded slots are given up
  } else if (a == reg::kCameraWidth) {
    // measured by the receiver: writes change nothing
  } else if (a == kDmaControl) {
    Dma(kDmaControl) = value;
    // Reset is tested first, so a value with both the reset and start bits drops the recording and
    // starts none.
    if (value & kDmaReset) {
      recording_.reset();
    } else if (value & 1) {
      // Control and enable may be written in either order; whichever completes the pair starts the
      // recording. One that exists, even stopped, blocks a new start until a reset or a 0 in the
      // recording select drops it.
      if ((Dma(kDmaEnable) & 1) && !recording_) StartRecording(now);
    } else if (recording_ && !recording_->stopped) {
      recording_->stopped = now;
    }
  } else if (a == kDmaEnable) {
    Dma(kDmaEnable) = value;
    if ((value & 1) && (Dma(kDmaControl) & 1) && !(Dma(kDmaControl) & kDmaReset) && !recording_)
      StartRecording(now);
  } else if (InRange(a, kDmaControl, kDmaLast)) {
    Dma(a) = value;
  } else if (a == reg::kStreamControl) {
    // The pending bit is computed on each read, so a written one is not kept.
    streamControl_ = value & ~kDataPending;
    // Only a stopped camera loses its ring here. With the camera running, switching the stream off
    // just pauses the reads while frames go on arriving.
    if (!StreamOn() && monitor_ && monitor_->stop) monitor_.reset();  // the ring is emptied
  } else if (a == reg::kSlotCount) {
    slotRegister_ = value;
  } else if (a == reg::kSlotLayout) {
    slotLayout_ = value;
  } else if (a == reg::kFrameMemory) {
    frameMemory_[0] = value;
    if (!(value & 1) && monitor_ && monitor_->stop) monitor_.reset();
  } else if (InRange(a, kFrameLayoutFirst, kFrameLayoutLast)) {
    frameMemory_[1 + (a - kFrameLayoutFirst) / 4] = value;
  } else if (a == reg::kWindowControl) {
    const bool was = (windowControl_ & 1) != 0;
    windowControl_ = value;
    // Only the change of bit 0 from 0 to 1 starts a run. The bit stays set even when StartMonitor
    // declines, so 0 has to be written before another 1 can start one.
    if ((value & 1) && !was) {
      StartMonitor(now);
    } else if (!(value & 1) && was && monitor_ && !monitor_->stop) {
      monitor_->stop = now;
    }
  } else if (InRange(a, reg::kWindowX, kWindowLast)) {
    window_[(a - reg::kWindowX) / 4] = value;
  } else if (InRange(a, reg::kTiming0, kTimingLast)) {
    timing_[(a - reg::kTiming0) / 4] = value;
  }
}

// Declines while anything but monitoring is selected. Otherwise it replaces an earlier run, frames
// left in its ring included, and numbering begins again at 0.
void CaptureProducer::StartMonitor(TimePoint now) {
  if (recordSelect_ != 0) return;
  MonitorSetup setup;
  setup.format = LiveFormat();
  setup.cameraWidth = settings_.width;
  setup.cameraHeight = settings_.height;
  setup.window = {window_[0], window_[1], window_[2], window_[3]};
  const std::chrono::nanoseconds nominal = PeriodOf(settings_.frameRate);
  setup.framePeriodMicros = FramePeriodMicros(nominal);
  if (setup.format.bus == CameraBus::kMipi && readRegister_) {
    for (std::size_t i = 0; i < 5; ++i) setup.mipiRegisters[i] = readRegister_(kMipiHeaderRegisters[i]);
  }
  // A programmed count of 0 becomes 1, because NextFrame divides by the slot count to find a
  // frame's slot.
  const std::uint32_t slots = std::max<std::uint32_t>(slotRegister_ >> 24, 1);
  monitor_ = std::make_unique<Monitor>(setup, slots, nominal, slowFactor_, now);
}

void CaptureProducer::StartRecording(TimePoint now) {
  if (recordSelect_ != 1) return;
  const std::uint32_t slots = slotRegister_ >> 24;
  // Each register gives 16 bits: low 0 and high 0x0400 make 67108864 bytes. With 4 slots the limit
  // below then cuts this to 67108352, leaving 512 bytes for the header.
  std::uint64_t slotBytes = (Dma(kDmaSlotBytesLow) & 0xFFFF) | (Dma(kDmaSlotBytesHigh) & 0xFFFF) << 16;
  // A slot and its block header never exceed the slot's share of the board's frame memory.
  if (slots != 0)
    slotBytes = std::min<std::uint64_t>(slotBytes, kFrameMemoryBytes / slots - kBlockHeaderSize);
  if (settings_.recordSlotBytes != 0) slotBytes = std::min(slotBytes, settings_.recordSlotBytes);
  RecordingSetup setup;
  setup.format = LiveFormat();
  setup.width = settings_.width;
  setup.height = settings_.height;
  const std::uint32_t sampleSize = Dma(kDmaSampleSize);
  setup.sampleBytes = sampleSize == 2 ? 2 : sampleSize == 4 ? 4 : 8;
  if (setup.format.bus == CameraBus::kMipi && readRegister_) {
    setup.virtualChannel = VirtualChannelFromMap(readRegister_(kMipiChannelMap));
  }
  // A slot smaller than one sample would hold no data, and Filled divides by the slot's data size.
  // On a refusal no recording exists, so the DMA does not read as busy.
  if (slots == 0 || slotBytes < setup.sampleBytes || !IsValid(setup)) return;
  // A recording starts wherever the camera is: here three eighths into a frame.
  setup.startSample = SampleStream(setup).SamplesPerFrame() * 3 / 8;
  recording_ = std::make_unique<Recording>();
  recording_->writer = std::make_unique<RecordBlockWriter>(setup, slots, slotBytes, settings_.version);
  recording_->anchor = now;
  recording_->rate = settings_.recordBytesPerSecond / slowFactor_;
}

bool CaptureProducer::Downloadable(TimePoint now) const {
  return recording_ && (recording_->stopped || recording_->Filled(now) == recording_->writer->slotCount());
}

DataSource::Pull CaptureProducer::Next(TimePoint now) {
  return recordSelect_ == 1 ? NextBlock(now) : NextFrame(now);
}

// Sends the oldest unread frame, or a no-frame block when one is due, or else the time of
// whichever comes first.
DataSource::Pull CaptureProducer::NextFrame(TimePoint now) {
  if (!monitor_ || !StreamOn()) return {};
  Monitor &m = *monitor_;
  const std::uint64_t due = m.Due(now);
  // Frames older than the ring's size were overwritten.
  const std::uint64_t oldest = std::max(m.next, due > m.slots ? due - m.slots : 0);
  if (oldest < due) {
    m.next = oldest + 1;
    Transfer block(m.writer.BlockBytes());
    m.writer.WriteFrame(static_cast<std::uint32_t>(oldest), static_cast<std::uint32_t>(oldest % m.slots),
                        block);
    return {std::move(block)};
  }
  auto noFrame = [&] {
    Transfer block(kBlockHeaderSize);
    m.writer.WriteNoFrame(block);
    return Pull{std::move(block)};
  };
  if (m.stop) return noFrame();  // the camera stopped and the ring is empty
  const TimePoint lastArrival = m.ArrivalOf(due);
  // A new arrival restarts the wait. The starting value of noFrameDue matches no real count, so
  // the first call comes through here too.
  if (m.noFrameDue != due) {
    m.noFrameDue = due;
    m.noFrameTicks = 0;
  }
  // Counted in nominal periods even when data is slow: at factor 3 the reader gets no-frame blocks
  // one and two periods after a frame, then the next frame at three. A late reader gets one block,
  // not one for each period missed.
  const auto ticks = static_cast<std::uint64_t>((now - lastArrival) / m.nominal);
  if (ticks > m.noFrameTicks) {
    m.noFrameTicks = ticks;
    return noFrame();
  }
  const TimePoint nextTick = lastArrival + m.nominal * static_cast<std::int64_t>(m.noFrameTicks + 1);
  return {std::nullopt, std::min(m.ArrivalOf(due + 1), nextTick)};
}

// Slots go out in order, and none before the recording is full or stopped; until then the answer
// is the time at which it will be full.
DataSource::Pull CaptureProducer::NextBlock(TimePoint now) {
  if (!recording_ || !StreamOn()) return {};
  Recording &r = *recording_;
  if (!Downloadable(now)) return {std::nullopt, r.FullAt()};
  if (r.delivered >= r.Filled(now)) return {};
  const std::uint32_t slot = r.delivered;
  const double filledAt = static_cast<double>(r.writer->PayloadBytes()) * (slot + 1) / r.rate;
  RecordBlockHeader header = r.writer->Header(slot, static_cast<std::uint64_t>(filledAt * 1e6));
  // The slot is not counted as delivered, so the next call sends it again with a valid marker.
  // Clearing the request limits the fault to one block.
  if (badBlockSlot_ && *badBlockSlot_ == slot) {
    header.marker = kInvalidHeaderWord;  // sent ahead of the slot's own block
    badBlockSlot_.reset();
  } else {
    ++r.delivered;
  }
  Transfer block(r.writer->BlockBytes());
  r.writer->WritePart(header, 0, block);
  return {std::move(block)};
}

// A factor of 0 counts as 1. The factor is kept for later starts and also applied to a run in
// progress from this moment on.
void CaptureProducer::SetSlowData(unsigned factor) {
  slowFactor_ = std::max(factor, 1u);
  const TimePoint now = clock_();
  if (monitor_ && !monitor_->stop) monitor_->SetSlow(slowFactor_, now);
  if (recording_ && !recording_->stopped)
    recording_->SetRate(settings_.recordBytesPerSecond / slowFactor_, now);
}

// Holds one request, so a second call replaces the first. It waits until that slot is about to be
// sent, in a later recording if need be, or until ClearFaults.
void CaptureProducer::InjectBadBlock(std::uint32_t slot) { badBlockSlot_ = slot; }

void CaptureProducer::ClearFaults() {
  SetSlowData(1);
  badBlockSlot_.reset();
}

}  // namespace zorsim
