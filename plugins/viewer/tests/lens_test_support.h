// Recordings for the viewer plug-ins' tests: made by the simulated camera, published in a mapping
// under a name of the test's own.
#pragma once
#include <unistd.h>

#include <QScrollBar>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/dat_format.h"
#include "platform/shared_memory.h"
#include "simframes/sample_stream.h"

namespace lenstest {

struct SimRecording {
  std::vector<std::uint8_t> bytes;  // header and samples
  std::uint64_t samplesPerFrame = 0;
  std::uint64_t startSample = 0;
  std::uint32_t activePerLine = 0;
};

// `frames` frame periods of a small camera picture, starting `startSample` samples into frame 0.
inline SimRecording MakeSimRecording(zorsim::CameraBus bus, unsigned sampleBytes, unsigned frames,
                                     std::uint32_t width = 32, std::uint32_t height = 6,
                                     std::uint64_t startSample = 0) {
  zorsim::RecordingSetup setup;
  setup.format.bus = bus;
  setup.format.pictureType = zorsim::PictureType::kUyvy;
  setup.format.mipiDataType = zorsim::mipi::kYuv422_8Bit;
  setup.format.busBits = sampleBytes == 2 ? 8 : 16;
  setup.width = width;
  setup.height = height;
  setup.sampleBytes = sampleBytes;
  setup.startSample = startSample;
  zorsim::SampleStream stream(setup);
  SimRecording r;
  r.samplesPerFrame = stream.SamplesPerFrame();
  r.startSample = startSample;
  r.activePerLine = stream.ActiveSamplesPerLine();
  const std::size_t sampleBytesTotal = static_cast<std::size_t>(r.samplesPerFrame * frames) * sampleBytes;
  r.bytes.resize(DatHeader::kSize + sampleBytesTotal);
  stream.Fill(std::span(r.bytes).subspan(DatHeader::kSize));
  DatHeader h;
  h.num_of_scan = static_cast<std::uint32_t>(sampleBytesTotal);
  h.data_width = static_cast<std::uint16_t>(zorsim::SampleSizeCode(sampleBytes));
  h.board_kind = bus == zorsim::CameraBus::kMipi ? 1 : 0;
  h.Encode(std::span<std::uint8_t, DatHeader::kSize>(r.bytes.data(), DatHeader::kSize));
  return r;
}

// A suffix no other test process uses at the same time.
// The waveform's own scroll bar, not one of a dialog that scrolls on a small screen.
inline QScrollBar *WaveformScrollBar(QWidget *dialog) {
  for (QScrollBar *bar : dialog->findChildren<QScrollBar *>()) {
    if (bar->window() == dialog && !bar->parentWidget()->objectName().startsWith("qt_scrollarea")) return bar;
  }
  return nullptr;
}

inline std::string UniqueSuffix() {
  static int counter = 0;
  return "-lens" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// A recording mapping as a host creates it, holding `bytes` at its start.
class PublishedMapping {
public:
  PublishedMapping(const std::string &name, std::size_t size) { mapping_.Create(name, size); }
  void Publish(const std::vector<std::uint8_t> &bytes) { mapping_.Write(0, bytes.data(), bytes.size()); }
  // A header that announces `numOfScan` sample bytes, whatever follows.
  void Announce(std::uint32_t numOfScan, std::uint16_t dataWidth) {
    DatHeader h;
    h.num_of_scan = numOfScan;
    h.data_width = dataWidth;
    const auto head = h.Encode();
    mapping_.Write(0, head.data(), head.size());
  }
  std::size_t Size() const { return mapping_.Size(); }

private:
  plat::NamedMapping mapping_;
};

}  // namespace lenstest
