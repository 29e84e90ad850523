// What the Memory Dump dialog shows and how its frame slider and scroll bar move: the sample bytes in
// rows of 16, ten rows at a time, and the frame whose bytes are at the top.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lens/sample_frames.h"

namespace lens {

enum class DumpAction { kLineUp, kLineDown, kPageUp, kPageDown, kTop, kBottom, kThumb };

class MemoryDumpModel {
public:
  static constexpr const char *kHeader = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F";
  static constexpr int kRows = 10;

  // The samples (the copy from its byte 60) and the frame list, after each load; the scroll
  // position goes back to 0, the frame number stays.
  void SetData(std::span<const std::uint8_t> samples, bool loaded, const std::vector<FrameRecord> *frames);
  bool HasData() const { return loaded_; }

  int FrameNumber() const { return frame_; }
  void SetFrameNumber(int n) { frame_ = n; }  // from the number edit
  // The slider's range is 1 .. records.
  int FrameCount() const { return frames_ != nullptr ? static_cast<int>(frames_->size()) : 0; }
  std::int64_t ScrollPosition() const { return scroll_; }
  // length / 16 - 10: negative for fewer than 160 bytes.
  std::int64_t ScrollMaximum() const { return static_cast<std::int64_t>(data_.size() / 16) - kRows; }

  // A move of the frame slider. Returns the frame the main view should go to, when a record carries
  // the new number (the dump then starts at its first row).
  std::optional<int> OnSlider(DumpAction action, int position);
  // The host's or the view's frame n: as a slider move to n; ignored without frames or beyond them.
  std::optional<int> SetFrame(int n);
  // A move of the dump's scroll bar. Returns the frame the main view should go to when the top row
  // has entered another frame's bytes.
  std::optional<int> OnScroll(DumpAction action, std::int64_t position);

  // The offset column and the bytes, one line per row, lines joined by CR LF.
  std::string OffsetText() const;
  std::string BytesText() const;

private:
  std::span<const std::uint8_t> data_;
  bool loaded_ = false;
  const std::vector<FrameRecord> *frames_ = nullptr;
  int frame_ = 1;
  std::int64_t scroll_ = 0;
};

}  // namespace lens
