// FrameIndexFile: the names of one Monitoring & Save run and its list file (".frmt").
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_io.h"
#include "formats/status.h"

// A run's names come from the name chosen in the dialog: the base is that name up to its first
// ".frmt", else up to its first ".frm", else the whole name; the list is base + ".frmt" and the
// frame files base + "0001.frm", base + "0002.frm" and so on. The list holds one line per frame file
// in the order the files were created, each the name as it was opened followed by CR LF.
class FrameIndexFile {
public:
  // Lists that readers take at most (the bulk-data reader's limit).
  static constexpr std::size_t kMaxLines = 8192;

  explicit FrameIndexFile(std::string_view chosenName) : base_(BaseOf(chosenName)) {}

  static std::string BaseOf(std::string_view chosenName);
  const std::string &Base() const { return base_; }
  std::string IndexName() const { return base_ + ".frmt"; }
  std::string DataName(unsigned fileNumber) const;  // 1-based: base + "%04d.frm"

  // Writing, while the run goes on: the list is written in place so that it names every file made.
  formats::Status Create();
  // One line; a name holding CR, LF or a zero byte is refused (it would break the list).
  formats::Status AppendLine(std::string_view fileName);
  // Bytes of the list written so far, and a cut back to an earlier length (a line taken back).
  std::uint64_t BytesWritten() const { return file_.BytesWritten(); }
  formats::Status Truncate(std::uint64_t size) { return file_.Truncate(size); }
  formats::Status Close();

  // Reading an untrusted list: lines split at CR and LF, empty lines skipped. kBadField for a zero
  // byte, kTooLarge for more than maxLines lines.
  static formats::Expected<std::vector<std::string>> ParseLines(std::span<const std::uint8_t> bytes,
                                                                std::size_t maxLines = kMaxLines);
  static formats::Expected<std::vector<std::string>> Read(const std::string &path,
                                                          std::size_t maxLines = kMaxLines);

private:
  std::string base_;
  formats::OutputFile file_;
};
