// The Memory Dump dialog's rows, slider and scroll bar.
#include "lens/memory_dump.h"

#include <algorithm>
#include <cstdio>

namespace lens {

// Keeps one row position and one frame number in step for a hex dump of 16-byte rows. Moving the
// slider picks a frame and scrolls to the row holding its first byte; scrolling looks up the frame
// covering the top row and moves the number along. Both return a frame number only when there is
// something new to show. The samples and frame list are borrowed, so they must outlive their use
// here; the text builders read from the current row.
void MemoryDumpModel::SetData(std::span<const std::uint8_t> samples, bool loaded,
                              const std::vector<FrameRecord> *frames) {
  data_ = loaded ? samples : std::span<const std::uint8_t>();
  loaded_ = loaded;
  frames_ = frames;
  scroll_ = 0;
}

std::optional<int> MemoryDumpModel::OnSlider(DumpAction action, int position) {
  if (!loaded_) return std::nullopt;
  const int count = FrameCount();
  int n = frame_;
  switch (action) {
    case DumpAction::kThumb: n = position; break;
    case DumpAction::kTop: n = 1; break;
    case DumpAction::kBottom: n = count; break;
    case DumpAction::kLineUp:
    case DumpAction::kPageUp: n = frame_ - 1; break;
    case DumpAction::kLineDown:
    case DumpAction::kPageDown: n = frame_ + 1; break;
  }
  // With no frames the range would be 1 to 0, which std::clamp does not allow, so the upper end is
  // at least 1.
  frame_ = std::clamp(n, 1, std::max(count, 1));
  if (frames_ == nullptr) return std::nullopt;
  const auto it = std::find_if(frames_->begin(), frames_->end(),
                               [&](const FrameRecord &r) { return r.FrameNumber() == frame_; });
  if (it == frames_->end()) return std::nullopt;  // a number no record carries: only the number moves
  // Rounds down to a whole row: a frame starting at byte 100 scrolls to row 6, which shows bytes
  // 96 to 111.
  scroll_ = static_cast<std::int64_t>(it->FirstSample() / 16);
  return frame_;
}

// A number above the count leaves everything as it is, while one below 1 passes and is raised to 1
// by OnSlider.
std::optional<int> MemoryDumpModel::SetFrame(int n) {
  if (frames_ == nullptr || n > FrameCount()) return std::nullopt;
  return OnSlider(DumpAction::kThumb, n);
}

std::optional<int> MemoryDumpModel::OnScroll(DumpAction action, std::int64_t position) {
  if (!loaded_) return std::nullopt;
  const std::int64_t maximum = ScrollMaximum();
  std::int64_t p = scroll_;
  switch (action) {
    case DumpAction::kLineUp: p -= 1; break;
    case DumpAction::kLineDown: p += 1; break;
    case DumpAction::kPageUp: p -= kRows; break;
    case DumpAction::kPageDown: p += kRows; break;
    case DumpAction::kTop: p = 0; break;
    case DumpAction::kBottom: p = maximum; break;
    case DumpAction::kThumb: p = position; break;
  }
  // The lower bound is applied last, so a maximum below 0 still gives row 0.
  scroll_ = std::max<std::int64_t>(0, std::min(p, maximum));
  if (frames_ == nullptr) return std::nullopt;
  const std::uint64_t top = static_cast<std::uint64_t>(scroll_) * 16;
  const std::size_t n = RecordCovering(*frames_, top);
  if (n == 0) return std::nullopt;
  // The number comes from the record, not its list position: a frame the parse breaks off uses up
  // a number without leaving a record.
  const int number = (*frames_)[n - 1].FrameNumber();
  if (number == frame_) return std::nullopt;
  frame_ = number;
  return frame_;
}

std::string MemoryDumpModel::OffsetText() const {
  std::string text;
  for (int r = 0; r < kRows; ++r) {
    const std::uint64_t offset = static_cast<std::uint64_t>(scroll_ + r) * 16;
    if (offset >= data_.size()) break;
    char line[16];
    std::snprintf(line, sizeof line, "0x%08X", static_cast<unsigned>(offset));
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

// Stops at the same row as OffsetText, so both columns stay aligned. With 40 bytes at row 0 there
// are three rows, the last holding 8 bytes.
std::string MemoryDumpModel::BytesText() const {
  std::string text;
  for (int r = 0; r < kRows; ++r) {
    const std::uint64_t offset = static_cast<std::uint64_t>(scroll_ + r) * 16;
    if (offset >= data_.size()) break;
    if (!text.empty()) text += "\r\n";
    const std::uint64_t end = std::min<std::uint64_t>(offset + 16, data_.size());
    for (std::uint64_t i = offset; i < end; ++i) {
      char byte[4];
      std::snprintf(byte, sizeof byte, i + 1 < end ? "%02X " : "%02X", data_[i]);
      text += byte;
    }
  }
  return text;
}

}  // namespace lens
