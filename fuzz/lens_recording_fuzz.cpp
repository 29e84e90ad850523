// Fuzzes what the viewer plug-ins do with a recording their host published: the copy's checks, the
// test that a publication still holds the copied recording, the frame parse at every sample width
// and polarity, the jumps from every kind of start, the Memory Dump rows and the texts of frames and
// samples.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lens/memory_dump.h"
#include "lens/navigation.h"
#include "lens/recording_copy.h"
#include "lens/sample_frames.h"
#include "lens/sample_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  lens::CRecordingCopy copy;
  if (!copy.Assign(std::vector<std::uint8_t>(data, data + size))) return 0;
  const auto samples = copy.SampleBytes();
  if (samples.size() != copy.Header().num_of_scan) __builtin_trap();
  // The bytes the copy was taken from are its recording; fewer of them are not.
  const auto readInput = [&](std::size_t offset, std::uint8_t *out, std::size_t count) {
    const std::size_t n = offset < size ? std::min(count, size - offset) : 0;
    if (n != 0) std::memcpy(out, data + offset, n);
    return n;
  };
  if (!lens::SameRecording(copy.Bytes(), size, readInput)) __builtin_trap();
  if (lens::SameRecording(copy.Bytes(), size - 1, readInput)) __builtin_trap();

  for (unsigned sampleBytes : {2u, 4u, 8u}) {
    const lens::SampleWords words(samples, sampleBytes);
    if (words.size() * sampleBytes > samples.size()) __builtin_trap();
    for (int syncMode : {0, 1}) {
      for (const auto &sync : {lens::SyncSignals::Mipi(syncMode), lens::SyncSignals::Parallel(syncMode)}) {
        const lens::FrameParse parse = lens::ParseFrames(words, sync);
        // Every record lies inside the samples, and the records follow one another.
        for (std::size_t i = 0; i < parse.frames.size(); ++i) {
          const lens::FrameRecord &r = parse.frames[i];
          if (r.FirstSample() > r.LastByte()) __builtin_trap();
          if (!samples.empty() && r.LastByte() >= samples.size()) __builtin_trap();
          if (i > 0 && r.LastByte() <= parse.frames[i - 1].LastByte()) __builtin_trap();
          for (std::size_t c = 0; c < lens::kDatDataInfoColumns.size(); ++c) (void)lens::DatDataInfoText(parse.frames, i, c);
        }
        lens::MemoryDumpModel dump;
        dump.SetData(samples, true, &parse.frames);
        (void)dump.OnScroll(lens::DumpAction::kBottom, 0);
        (void)dump.OnSlider(lens::DumpAction::kBottom, 0);
        (void)dump.OffsetText();
        (void)dump.BytesText();
      }
    }
    // Jumps from the start, the middle and the end, at two steps.
    for (std::size_t g : {std::size_t{0}, words.size() / 2, words.size() ? words.size() - 1 : 0}) {
      for (std::size_t step : {std::size_t{1}, std::size_t{3}}) {
        for (int kind = 0; kind < 4; ++kind) {
          const auto m = lens::SyncJump(words, g, step, static_cast<lens::SyncJumpKind>(kind), 0x5, 0x4);
          if (m && *m > words.size()) __builtin_trap();
        }
        const auto m = lens::FindDataValue(words, g, step, g % 2 == 0, lens::FieldTest{48, 0x3F, 0x2B});
        if (m && *m > words.size()) __builtin_trap();
      }
    }
    if (!words.empty()) {
      const std::uint64_t w = words.Word(words.size() - 1);
      (void)lens::DataTypeName(static_cast<unsigned>((w >> 48) & 0x3F));
      (void)lens::ValueText(lens::ValueEntry{"v", static_cast<std::int32_t>(w & 0xFF) - 100, static_cast<std::int32_t>(w >> 60)}, w);
    }
  }
  return 0;
}
