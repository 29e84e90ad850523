// CRecordingDataAnalyze: one recording decoded into its list of frames, with a current frame.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "convert/frame_info.h"
#include "decoder/decoder_report.h"
#include "decoder/recording_options.h"
#include "formats/dat_format.h"

// What the decoder reaches outside its arguments; tests pass their own.
struct CDecoderServices {
  static constexpr unsigned kMaxThreads = 16;
  CDecoderReport *report = nullptr;  // null: DefaultDecoderReport()
  // The MIPI virtual channel to follow; empty: the key "VcidFilter" of section "Mipi" of the
  // viewer's ini file beside the program (default 0).
  std::function<int()> vcidFilter;
  // Threads that decode at once; 0: one per processor the process may run on that other work does not
  // keep busy as decoding begins, at most kMaxThreads.
  unsigned threads = 0;
};

// A recording held in memory (DAT, frame file) is decoded while the object is built: every frame
// found becomes a CFrameInfo that already holds its picture. A recording read by path (AVI, frame
// list, raw) may be far larger than the memory: its frames are listed with their sizes while the
// object is built, and each picture is read from the file and decoded when it is asked for; only the
// last few pictures asked for are held. The viewer moves the current frame, draws it and asks where
// a clicked pixel lies in the recording.
//
// Sources are untrusted: every size is checked against the bytes present before anything is
// allocated, only whole samples and records are read, and nothing is read past the data given.
class CRecordingDataAnalyze {
public:
  using Services = CDecoderServices;
  static constexpr unsigned kMaxThreads = CDecoderServices::kMaxThreads;

  // data and size are the source bytes for REC_KIND_FRM and REC_KIND_DAT (any kind other than 0, 2,
  // 3 and 4 is read as DAT); the caller may release them when the constructor returns. fileName is
  // the path read for REC_KIND_AVI, REC_KIND_RAW and REC_KIND_BW. IsValid() tells the outcome; the
  // reasons have gone to the report.
  CRecordingDataAnalyze(const std::uint8_t *data, std::uint64_t size, const CRecordingDataOptions &options,
                        int kind, const std::string &fileName, Services services = {});
  // Reads a DAT recording file by path and decodes it.
  CRecordingDataAnalyze(const std::string &path, const CRecordingDataOptions &options,
                        Services services = {});
  virtual ~CRecordingDataAnalyze();
  CRecordingDataAnalyze(const CRecordingDataAnalyze &) = delete;
  CRecordingDataAnalyze &operator=(const CRecordingDataAnalyze &) = delete;

  bool IsValid() const { return valid_; }
  int Kind() const { return kind_; }
  const std::string &Path() const { return path_; }                  // set by the path constructor only
  const CRecordingDataOptions &Options() const { return options_; }  // with the decoder's own picture type

  // The recording header: a DAT recording's own, one made up for a frame file, zero for the others.
  const DatHeader &Header() const { return header_; }
  std::array<std::uint8_t, DatHeader::kSize> HeaderBytes() const { return header_.Encode(); }

  int FrameCount() const { return static_cast<int>(frames_.size()); }
  // The frame list: size and index of every frame; a recording read by path holds the pictures of
  // the last frames asked for only (FrameAt gives any frame with its picture).
  const std::vector<CFrameInfo> &Frames() const { return frames_; }
  // Frame `index` with its picture (read and decoded now when it is not held), or null outside the
  // list. The pointer stays valid with the decoder; the picture of a frame read by path may be
  // dropped again once more than kHeldPictures other frames were asked for (never the current one's).
  CFrameInfo *FrameAt(int index);
  // Frames whose pictures (and bitmaps) are kept while others are asked for.
  static constexpr std::size_t kHeldPictures = 4;
  // The current frame with its picture, or null when there is none.
  CFrameInfo *CurrentFrame() { return current_ < 0 ? nullptr : &frames_[current_]; }
  const CFrameInfo *CurrentFrame() const { return current_ < 0 ? nullptr : &frames_[current_]; }
  int CurrentFrameIndex() const { return current_ < 0 ? 0 : current_; }

  // False, leaving the current frame, for an index outside the list.
  bool GoToFrame(int index);
  // "Resize Next": the first later frame whose size differs from the current one's, else the last
  // frame. False on the last frame.
  bool NextSizeChange();
  // "Resize Prev": the nearest earlier frame whose size differs, else the first frame. False on the
  // first frame.
  bool PrevSizeChange();

  // The index of the recorded sample that holds picture point (x, y) of the current frame, for the
  // plug-ins: counted from the first sample after the header in samples of the recording's own size
  // (8 bytes for MIPI, whose words carry 1, 2 or 4 pixels), so a plug-in finds the sample at byte
  // 60 + index x sample size of the recording it was handed. 0 when there is none: not a DAT recording, a
  // point outside the first frame's picture, or a line the walk has no start for.
  int PixelOffsetAt(int x, int y) const;

  // The size of the first frame of a DAT recording as it is shown (0 for other sources).
  int FirstWidth() const { return firstWidth_; }
  int FirstHeight() const { return firstHeight_; }
  // Sample index of each line's first picture sample, one list per frame of a DAT recording.
  const std::vector<std::vector<std::uint32_t>> &LineStarts() const { return lineStarts_; }
  int VcidFilter() const { return vcidFilter_; }

private:
  void Init(const CRecordingDataOptions &options, int kind, Services services);
  void Discard();  // a failed analysis keeps no frame
  bool AnalyzeDat(std::span<const std::uint8_t> bytes);
  bool AnalyzeFrm(std::span<const std::uint8_t> bytes);
  bool DataLineAnalyzeAVI(const std::string &fileName);
  bool AnalyzeRaw(const std::string &fileName);

  // Fills `frame` from one DAT frame's samples, or leaves it without a picture.
  void ConvertSampleFrame(CFrameInfo &frame, std::span<const std::uint8_t> samples, bool mipi) const;
  // Fills `frame` from plain pixel bytes (a frame file record, an AVI frame, a raw chunk).
  void ConvertFrameData(CFrameInfo &frame, std::span<const std::uint8_t> pixels) const;
  unsigned ThreadCount() const;
  // Makes frame `index` current after its picture has been made present.
  void MakeCurrent(int index);
  // Makes the picture of frame `index` present and keeps it among the held ones; the oldest held
  // picture that is not the current frame's goes (its bitmap, and its picture when it can be read
  // again).
  void Hold(int index);

  class PathFrames;  // the open file of a recording read by path, which reads one frame at a time

  std::string path_;
  bool valid_ = false;
  DatHeader header_;
  int current_ = -1;
  std::vector<CFrameInfo> frames_;
  CRecordingDataOptions options_;
  int kind_ = REC_KIND_DAT;
  int firstWidth_ = 0;
  int firstHeight_ = 0;
  // A pixel's sample: its line's start + x * pixelStepNum / pixelStepDen.
  int pixelStepNum_ = 0;
  int pixelStepDen_ = 1;
  std::vector<std::vector<std::uint32_t>> lineStarts_;
  int vcidFilter_ = 0;
  unsigned mipiChannel_ = 0;  // the channel VcidFilter chooses
  Services services_;
  CDecoderReport *report_ = nullptr;
  std::unique_ptr<PathFrames> pathFrames_;  // null for recordings held in memory
  std::deque<int> held_;                    // frames asked for last, newest at the back
};
