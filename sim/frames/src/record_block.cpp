// Recorded block headers and slot contents of the simulated capture board.
#include "simframes/record_block.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "simframes/frame_block.h"

namespace zorsim {

// Produces recorded blocks, a header followed by samples, in parts of any size and offset. The
// slot number determines which sample and frame a slot begins with, and WritePart uses that header
// both for the header bytes and to place the sample stream. A part that reaches the samples seeks
// the stream itself, so parts may be requested in any order, but they share the stream's position
// and must not be written concurrently through one writer.
void WriteRecordBlockHeader(const RecordBlockHeader &h, std::span<std::uint8_t> out) {
  std::memset(out.data(), 0, kBlockHeaderSize);
  PutHeaderWord(out, 0, h.marker);
  PutHeaderWord(out, 1, h.slot);
  // Firmware version from bit 0, hardware version from bit 8, count from bit 16: 5, 2 and 1 give
  // 0x00010205.
  PutHeaderWord(out, 2,
                std::uint32_t{h.firmwareVersion} | std::uint32_t{h.hardwareVersion} << 8 |
                    std::uint32_t{h.hardwareCount} << 16);
  PutHeaderWord(out, 4, SampleSizeCode(h.sampleBytes) << 8);
  PutHeaderWord(out, 16, h.payloadBytes);
  PutHeaderWord(out, 17, h.sampleBytes);
  PutHeaderWord(out, 18, h.slotCount);
  PutHeaderWord(out, 19, h.firstFrame);
  PutHeaderWord(out, 20, static_cast<std::uint32_t>(h.firstSample >> 32));
  PutHeaderWord(out, 21, static_cast<std::uint32_t>(h.firstSample));
  PutHeaderWord(out, 32, static_cast<std::uint32_t>(h.timeMicros >> 32));
  PutHeaderWord(out, 33, static_cast<std::uint32_t>(h.timeMicros));
}

// The payload is capped to what its 32-bit header word can hold, then cut to whole samples so that
// no sample crosses into the next slot: 1003 bytes of 4-byte samples become 1000.
RecordBlockWriter::RecordBlockWriter(const RecordingSetup &setup, std::uint32_t slotCount,
                                     std::uint64_t slotBytes, BoardVersion version)
    : stream_(setup),
      slotCount_(slotCount),
      payloadBytes_(std::min<std::uint64_t>(slotBytes, 0xFFFFFFFFu) / setup.sampleBytes * setup.sampleBytes),
      version_(version) {}

RecordBlockHeader RecordBlockWriter::Header(std::uint32_t slot, std::uint64_t timeMicros) const {
  RecordBlockHeader h;
  h.slot = slot;
  h.slotCount = slotCount_;
  h.sampleBytes = stream_.sampleBytes();
  h.payloadBytes = static_cast<std::uint32_t>(payloadBytes_);
  // With 1000 payload bytes of 4-byte samples a slot holds 250 samples, so slot 3 begins 750 after
  // startSample.
  h.firstSample = stream_.setup().startSample + std::uint64_t{slot} * (payloadBytes_ / stream_.sampleBytes());
  h.firstFrame = static_cast<std::uint32_t>(h.firstSample / stream_.SamplesPerFrame());
  h.timeMicros = timeMicros;
  h.firmwareVersion = version_.firmware;
  h.hardwareVersion = version_.hardware;
  h.hardwareCount = version_.count;
  return h;
}

void RecordBlockWriter::WritePart(const RecordBlockHeader &header, std::uint64_t offset,
                                  std::span<std::uint8_t> out) {
  std::size_t done = 0;
  if (offset < kBlockHeader) {
    std::array<std::uint8_t, kBlockHeader> head;
    WriteRecordBlockHeader(header, head);
    done = std::min<std::size_t>(out.size(), kBlockHeader - offset);
    std::memcpy(out.data(), head.data() + offset, done);
  }
  // A part that ends inside the header must stop here, because the subtraction below would wrap.
  if (done == out.size()) return;
  const unsigned size = stream_.sampleBytes();
  const std::uint64_t at = offset + done - kBlockHeader;  // byte offset inside the samples
  stream_.Seek(header.firstSample + at / size);
  std::span<std::uint8_t> rest = out.subspan(done);
  // A part may begin or end inside a sample: such samples are made whole aside and cut.
  std::array<std::uint8_t, 8> one;
  // With 4-byte samples and at = 6, the stream stands at sample 1 and that sample's last two bytes
  // go out first. Filling one sample moves the stream on, so the whole samples continue with
  // sample 2.
  if (const unsigned skip = static_cast<unsigned>(at % size); skip != 0) {
    stream_.Fill(std::span(one.data(), size));
    const std::size_t n = std::min<std::size_t>(rest.size(), size - skip);
    std::memcpy(rest.data(), one.data() + skip, n);
    rest = rest.subspan(n);
  }
  const std::size_t whole = rest.size() / size * size;
  stream_.Fill(rest.first(whole));
  if (const std::size_t tail = rest.size() - whole; tail != 0) {
    stream_.Fill(std::span(one.data(), size));
    std::memcpy(rest.data() + whole, one.data(), tail);
  }
}

}  // namespace zorsim
