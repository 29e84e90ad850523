// ZORView's own helpers.
#include "viewer_helpers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "viewer_texts.h"

namespace zorview {

namespace {

// Keeps the viewer's string table and builds message boxes from it, beside two small helpers that
// report errno and read a recording header. Both ShowMessage functions go through ShowJoined,
// which fetches its second line with LoadViewerString; they differ just in the box type they fall
// back on.
constexpr std::pair<int, const char *> kStrings[] = {
    {10004, kTextNotEffective},   {10039, kTextNoFrameToExport}, {10040, kTextExportFailed},
    {12001, kTextAnalyzing},      {12012, kTextHandOverFailed},  {12013, kTextAnalyzeAgain},
    {12014, kTextOpenTitle},      {12015, kTextFileTooLarge},    {32794, kTextSnapshotFailed},
    {57344, kAppName},
};

int ShowJoined(CTypedMessageBoxPort &boxes, int stringId, const std::string &text, unsigned type,
               unsigned defaultType) {
  std::string message = text;
  // An id the table lacks still adds the line feed, as its text comes back empty.
  if (stringId != 0) message += "\n" + LoadViewerString(stringId);
  // MB_OK is 0 too, so passing it alone gives the default type with its icon.
  return boxes.Show(message, type != 0 ? type : defaultType);
}

}  // namespace

std::string LoadViewerString(int id) {
  for (const auto &[key, text] : kStrings)
    if (key == id) return text;
  return {};
}

int ShowMessageWarning(CTypedMessageBoxPort &boxes, int stringId, const std::string &text, unsigned type) {
  return ShowJoined(boxes, stringId, text, type, MB_OK | MB_ICONEXCLAMATION);
}

int ShowMessageInfo(CTypedMessageBoxPort &boxes, int stringId, const std::string &text, unsigned type) {
  return ShowJoined(boxes, stringId, text, type, MB_OK | MB_ICONINFORMATION);
}

unsigned long GetLastErrorText(std::string &out) {
  // Copied first, because later library calls may change errno.
  const int error = errno;
  out = std::strerror(error);
  return static_cast<unsigned long>(error);
}

int ReadDatHeaderFromFile(const std::string &path, DatHeader &out) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  std::array<std::uint8_t, DatHeader::kSize> bytes{};
  const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  // A file shorter than the header leaves `out` as it was.
  if (read != bytes.size()) return 0;
  out = DatHeader::Decode(bytes);
  return 1;
}

}  // namespace zorview
