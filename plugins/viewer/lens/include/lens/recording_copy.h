// A viewer plug-in's own copy of the recording its host published, and the frames found in it.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/message_box.h"
#include "formats/dat_format.h"
#include "lens/sample_frames.h"

namespace lens {

// The recording mappings. A host that publishes its picture under another name than its kind's own
// ("SharedView", "SharedMonPlugin") followed by a suffix (tests that run side by side) publishes its
// recordings under these names with the same suffix.
inline constexpr const char *kViewerRecordingMapping = "SharedViewOnly";
inline constexpr const char *kMonitorRecordingMapping = "SharedMonr";
std::string RecordingMappingName(const std::string &base, const std::string &hostPictureMapping);

// Reads `count` bytes at `offset` of a published recording into `out`; returns the bytes read.
using PublishedReader = std::function<std::size_t(std::size_t offset, std::uint8_t *out, std::size_t count)>;

// Whether a published recording of `publishedSize` bytes (a mapping, from its start) still is the one
// `held` was copied from, judged at a cost that does not grow with the recording: the whole 60-byte
// header (which holds the recording's start date and time) and kSameRecordingWindows windows of
// kSameRecordingWindowBytes spread evenly over the samples, the first and the last among them, must
// equal the held bytes. Samples that fit into the windows are compared whole. False when the
// recording is shorter than `held`.
inline constexpr std::size_t kSameRecordingWindows = 64;
inline constexpr std::size_t kSameRecordingWindowBytes = 1024;
bool SameRecording(std::span<const std::uint8_t> held, std::size_t publishedSize,
                   const PublishedReader &read);

class CRecordingCopy {
public:
  enum class Load {
    kLoaded,     // a new copy is in place
    kUnchanged,  // the recording the copy was taken from (SameRecording): not copied again
    kFailed,     // the mapping is absent or the recording does not fit it; the old copy stays
  };

  // Copies the whole recording of the mapping `name`: the 60-byte header and num_of_scan sample
  // bytes. With `skipUnchanged` a mapping that SameRecording finds still holding the recording of
  // the copy is not copied again. A header that claims more bytes than the mapping holds is refused
  // ("Mapping of a shared memory went wrong."); an absent mapping gives "The shared memory is not
  // secured." Both through `boxes`.
  Load LoadFrom(const std::string &name, bool skipUnchanged, CMessageBoxPort &boxes);
  // Takes a recording already in memory (header and samples), as LoadFrom does; false when the
  // bytes do not hold the header or the samples it announces.
  bool Assign(std::vector<std::uint8_t> bytes);
  void Free();

  bool Loaded() const { return loaded_; }
  const DatHeader &Header() const { return header_; }
  // The copy: header and samples; empty while nothing is loaded.
  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  // The num_of_scan sample bytes; empty while nothing is loaded.
  std::span<const std::uint8_t> SampleBytes() const;

private:
  std::vector<std::uint8_t> bytes_;
  DatHeader header_;
  bool loaded_ = false;
};

}  // namespace lens
