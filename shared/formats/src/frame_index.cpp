// Names of a Monitoring & Save run and the reading and writing of its list file.
#include "formats/frame_index.h"

#include <algorithm>
#include <cstdio>

using formats::Expected;
using formats::FormatErrc;
using formats::Status;

// Derives the file names of a run from one chosen name and keeps the list of them as text lines.
// BaseOf cuts the name at its extension, so "run.frm" and "run.frmt" both give "run", and DataName
// adds a number to that base. Writing goes from Create through AppendLine to Close; the list is
// written in place, so lines already written stay even if Close is not reached. AppendLine refuses
// the characters that ParseLines would split at or reject.
std::string FrameIndexFile::BaseOf(std::string_view chosenName) {
  std::size_t end = chosenName.find(".frmt");
  if (end == std::string_view::npos) end = chosenName.find(".frm");
  return std::string(chosenName.substr(0, end));
}

std::string FrameIndexFile::DataName(unsigned fileNumber) const {
  char number[32];
  // Four digits are a minimum: base "run" gives "run0007.frm" for 7 and "run12345.frm" for 12345.
  std::snprintf(number, sizeof number, "%04u.frm", fileNumber);
  return base_ + number;
}

Status FrameIndexFile::Create() { return file_.Open(IndexName(), formats::WriteMode::kDirect); }

Status FrameIndexFile::AppendLine(std::string_view fileName) {
  // The length 3 is given because the text holds a zero byte, at which a plain literal would end.
  if (fileName.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return Status::Fail(FormatErrc::kBadField,
                        "frame list: a file name holding a line break or a zero byte "
                        "cannot be listed");
  }
  std::string line(fileName);
  line += "\r\n";
  return file_.Write(std::span(reinterpret_cast<const std::uint8_t *>(line.data()), line.size()));
}

Status FrameIndexFile::Close() { return file_.Commit(); }

Expected<std::vector<std::string>> FrameIndexFile::ParseLines(std::span<const std::uint8_t> bytes,
                                                              std::size_t maxLines) {
  if (std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) != bytes.end()) {
    return Status::Fail(FormatErrc::kBadField, "frame list: holds a zero byte, so it is no text");
  }
  std::vector<std::string> lines;
  auto begin = bytes.begin();
  while (begin != bytes.end()) {
    const auto end = std::find_if(begin, bytes.end(), [](std::uint8_t c) { return c == '\r' || c == '\n'; });
    // Skips blank lines, and with them the empty piece between the two characters of a line break,
    // so either character or both may end a line. Blank lines do not count towards maxLines.
    if (end != begin) {
      if (lines.size() == maxLines) {
        return Status::Fail(FormatErrc::kTooLarge,
                            "frame list: more than " + std::to_string(maxLines) + " lines");
      }
      lines.emplace_back(begin, end);
    }
    // The last line may lack a line break; stepping past the end is avoided.
    begin = end == bytes.end() ? end : end + 1;
  }
  return lines;
}

Expected<std::vector<std::string>> FrameIndexFile::Read(const std::string &path, std::size_t maxLines) {
  // A list line is a path: allow the longest path for every line, and no more.
  const std::uint64_t maxBytes = std::uint64_t{maxLines} * (4096 + 2);
  auto bytes = formats::ReadWholeFile(path, maxBytes);
  if (!bytes) return bytes.status();
  return ParseLines(*bytes, maxLines);
}
