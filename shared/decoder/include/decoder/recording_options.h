// The decoding options of the recording viewer and the kinds of recording source it decodes.
#pragma once
#include <cstdint>
#include <string_view>

// What the viewer's settings hand the decoder; the viewer's settings class derives from it, and the
// decoder takes a copy by value, so a change of the settings never reaches a decoder already built.
class CRecordingDataOptions {
public:
  CRecordingDataOptions() = default;
  CRecordingDataOptions(const CRecordingDataOptions &) = default;
  CRecordingDataOptions &operator=(const CRecordingDataOptions &) = default;
  virtual ~CRecordingDataOptions() = default;

  // Which 8 bits of a RAW-10, -12 or -16 sample are shown: 0 the top 8 ("8bit from MSB"),
  // 1 the low 8 ("8bit from the LSB").
  int RawDataBit = 0;
  // Level of the sync bits of parallel DAT samples: 0 ("LowActive") means a picture sample has
  // both bits at 1, 1 ("HighActive") both at 0. Any other value is refused by the DAT analysis.
  int SyncMode = 0;
  int PictureType = 0;  // a PictureType code
  // Picture size of headerless raw files as set in the option dialog.
  int rawWidth = 0;
  int rawHeight = 0;
  int rawBitWidth = 0;
  std::uint8_t littleEndian = 0;  // 1 "Little Endian", 0 "Big Endian"
};

enum RecordingKind : int {
  REC_KIND_FRM = 0,  // the bytes of a frame file, in memory
  REC_KIND_DAT = 1,  // a DAT recording (header and samples), in memory
  REC_KIND_AVI = 2,  // read by path through the bulk-data reader: AVI files and frame lists
  REC_KIND_RAW = 3,  // headerless file, by path
  REC_KIND_BW = 4,   // headerless file, by path (read as REC_KIND_RAW)
};

// The kind of a recording file, from the name of the file alone: ".frmt" and ".avi" (also
// ".avit") go to the path reader, ".frm" is a frame file, ".raw" and ".bw" headerless files, any
// other name a DAT recording. Only the file name's ending counts, so that a folder such as
// "run.frm.d/" does not make every file in it a frame file.
RecordingKind RecordingKindOfPath(std::string_view path);
