// A bulk-data set: the files opened from one path, numbered as one sequence of frames.
#include "kex/bulk_data.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "formats/frame_index.h"
#include "kex_internal.h"

namespace KEX {

namespace {

// The extension of the path's file name, from its last "." on; empty when it has none.
std::string_view ExtensionOf(std::string_view path) {
  // The dot is looked for only after the last slash, so a dot in a folder name does not count:
  // "/a.frm/clip" has no extension.
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// The casts to unsigned char are needed because std::tolower is undefined for negative values,
// which a plain char can hold for non-ASCII bytes.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A list names at most kMaxSets files of at most a path's length each.
constexpr std::uint64_t kMaxListBytes = std::uint64_t{CKEXBulkDataList::kMaxSets} * (4096 + 2);

}  // namespace

BulkType CKEXBulkData::GetTypeOfPath(std::string_view path) {
  const std::string_view ext = ExtensionOf(path);
  // This test must come before the next one: ".frmt" also contains ".frm" and would be taken for a
  // single frame file.
  if (ext.find(".frmt") != std::string_view::npos) return BULK_LIST;
  if (ext.find(".frm") != std::string_view::npos) return BULK_FRAME_FILE;
  if (ext.find(".avi") != std::string_view::npos) return BULK_AVI;
  if (EqualsNoCase(ext, ".raw") || EqualsNoCase(ext, ".bw") || EqualsNoCase(ext, ".dat")) return BULK_RAW;
  return BULK_NONE;
}

// Comparing the whole extension makes the order of the tests irrelevant. Unlike the base set,
// ".dat" gives BULK_NONE here.
BulkType CKEXBulkDataList::GetTypeOfPath(std::string_view path) {
  const std::string_view ext = ExtensionOf(path);
  if (EqualsNoCase(ext, ".frmt") || EqualsNoCase(ext, ".avit")) return BULK_LIST;
  if (EqualsNoCase(ext, ".frm")) return BULK_FRAME_FILE;
  if (EqualsNoCase(ext, ".avi")) return BULK_AVI;
  if (EqualsNoCase(ext, ".raw") || EqualsNoCase(ext, ".bw")) return BULK_RAW;
  return BULK_NONE;
}

CKEXBulkData::CKEXBulkData(CMessageBoxPort &boxes) : boxes_(boxes) {}

CKEXBulkData::~CKEXBulkData() = default;

// Destroys the readers, so pointers obtained from GetInfo() dangle afterwards. The loop flag and
// raw geometry are settings of the set, not of the opened path, and survive.
void CKEXBulkData::Reset() {
  type_ = BULK_NONE;
  folder_.clear();
  fileNames_.clear();
  readers_.clear();
  currentFile_ = 0;
  frameInFile_ = 0;
  framesInFile_ = 0;
  currentFrame_ = 0;
  frameCount_ = 0;
  error_.clear();
}

// Returns 0 so that a caller can write "return Fail(...)"; in a bool function that becomes false.
int CKEXBulkData::Fail(std::string reason) {
  error_ = std::move(reason);
  return 0;
}

int CKEXBulkData::CreateObject(const std::string &path) { return OpenAs(path, GetTypeOfPath(path)); }

// The name must not be empty, since front() needs a character. With no folder a relative name
// stays as it is and is opened against the current directory.
std::string CKEXBulkData::ResolveListName(const std::string &name) const {
  if (name.front() == '/' || folder_.empty()) return name;
  return folder_ + "/" + name;
}

bool CKEXBulkData::ReadListFile(const std::string &path, std::vector<std::string> &names) {
  formats::InputFile file;
  if (formats::Status s = detail::OpenInput(path, file); !s) return Fail(s.message());
  if (file.Size() == 0) return Fail(path + ": the list is empty");
  // Checked before the buffer is allocated, so an oversized file cannot demand memory beyond 8192
  // x 4098 = 33,570,816 bytes.
  if (file.Size() > kMaxListBytes) return Fail(path + ": too large for a list of frame files");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
  if (formats::Status s = file.ReadAt(0, bytes); !s) return Fail(path + ": " + s.message());
  auto lines = FrameIndexFile::ParseLines(bytes, CKEXBulkDataList::kMaxSets);
  if (!lines) return Fail(path + ": " + lines.message());
  if (lines->empty()) return Fail(path + ": the list names no file");
  names = std::move(*lines);
  return true;
}

int CKEXBulkData::OpenAs(const std::string &path, BulkType type) {
  Reset();
  type_ = type;
  const std::size_t slash = path.find_last_of('/');
  folder_ = slash == std::string::npos ? std::string() : path.substr(0, slash);
  // A failed open leaves no files or frames, but type and folder still describe the attempt; they
  // are copied first because Reset() clears them. The reason is taken by value for the same cause:
  // a caller may pass error_ itself, which Reset() empties.
  const auto failOpen = [this](std::string reason) {
    const BulkType type = type_;
    const std::string folder = folder_;
    Reset();
    type_ = type;
    folder_ = folder;
    return Fail(std::move(reason));
  };
  if (type == BULK_NONE) return failOpen(path + ": not a frame file, frame list, AVI file or raw file");

  std::vector<std::string> names;
  BulkType fileType = type;
  if (type == BULK_LIST) {
    if (!ReadListFile(path, names)) return failOpen(error_);
    for (std::string &name : names) name = ResolveListName(name);
    // Every line of a list is read as a frame file, whatever its own extension says.
    fileType = BULK_FRAME_FILE;
  } else {
    names.push_back(path);
  }
  // Summed in 64 bits, since the int counts of many files can add up to more than INT_MAX; the
  // total is clamped below.
  std::uint64_t frames = 0;
  // One file that cannot be opened or attached fails the whole set, and the readers built so far
  // are dropped.
  for (const std::string &name : names) {
    formats::InputFile file;
    if (formats::Status s = detail::OpenInput(name, file); !s) return failOpen(s.message());
    if (file.Size() == 0) return failOpen(name + ": the file is empty");
    // The reader keeps its own copy of the geometry, so SetRawGeometry() has to come before
    // opening to have an effect.
    auto reader = std::make_unique<CKEXBulkDataInfo>(fileType, raw_, boxes_);
    if (!reader->Attach(std::move(file))) return failOpen(name + ": " + reader->LastError());
    frames += static_cast<std::uint64_t>(reader->GetFrameCount());
    readers_.push_back(std::move(reader));
    fileNames_.push_back(name);
  }
  frameCount_ = static_cast<int>(std::min<std::uint64_t>(frames, INT_MAX));
  framesInFile_ = readers_.front()->GetFrameCount();
  return 1;
}

CKEXBulkDataInfo *CKEXBulkData::GetInfo(unsigned i) {
  return i < readers_.size() ? readers_[i].get() : nullptr;
}

CKEXBulkDataInfo *CKEXBulkData::GetCurrentInfo() { return GetInfo(currentFile_); }

// Works right after opening without First(), because the reader loads its current frame on demand.
std::span<const std::uint8_t> CKEXBulkData::GetFrameData() {
  CKEXBulkDataInfo *info = GetCurrentInfo();
  return info ? info->GetFrameData() : std::span<const std::uint8_t>();
}

int CKEXBulkData::GetHeader(FrmHeader &out) {
  CKEXBulkDataInfo *info = GetCurrentInfo();
  return info ? info->ReadHeader(out) : 0;
}

// Takes the last file of the set, not the current one.
int CKEXBulkData::GetTailHeader(FrmHeader &out) {
  return readers_.empty() ? 0 : readers_.back()->ReadTailHeader(out);
}

void CKEXBulkData::ReleaseBuffers() {
  for (auto &reader : readers_) reader->ReleaseBuffers();
}

int CKEXBulkData::SeekInFile(unsigned file, int frameInFile) {
  if (file >= readers_.size()) return 0;
  // A set keeps one frame buffer: the file it leaves gives its buffer back.
  if (file != currentFile_ && currentFile_ < readers_.size()) readers_[currentFile_]->ReleaseBuffers();
  // The position is stored before the read, so after a failed read the set stands on the frame
  // that was asked for, not on the old one.
  currentFile_ = file;
  frameInFile_ = frameInFile;
  framesInFile_ = readers_[file]->GetFrameCount();
  const int result = readers_[file]->SeekTo(frameInFile);
  if (!result) error_ = readers_[file]->LastError();
  return result;
}

// Subtracts each file's count until the rest falls inside one. With files of 10, 0 and 5 frames,
// frame 12 leaves 2 after the first file, passes the empty one since 2 < 0 is false, and lands on
// frame 2 of the third. A number out of range leaves the position alone.
int CKEXBulkData::GoTo(int n) {
  if (n < 0 || n >= frameCount_) {
    return Fail("frame " + std::to_string(n) + " is not among the " + std::to_string(frameCount_) +
                " frames");
  }
  int remaining = n;
  for (unsigned i = 0; i < readers_.size(); ++i) {
    const int count = readers_[i]->GetFrameCount();
    if (remaining < count) {
      currentFrame_ = n;
      return SeekInFile(i, remaining);
    }
    remaining -= count;
  }
  return 0;
}

int CKEXBulkData::First() { return GoTo(0); }

// With no frames this asks for frame -1, which GoTo() refuses with an error.
int CKEXBulkData::Last() { return GoTo(frameCount_ - 1); }

// At the end without looping, 0 is returned with position and LastError() unchanged, so it is not
// a read failure. After opening, the set already stands on frame 0, so a first call to Next()
// reads frame 1.
int CKEXBulkData::Next() {
  if (currentFrame_ + 1 < frameCount_) return GoTo(currentFrame_ + 1);
  return loop_ ? First() : 0;
}

int CKEXBulkData::Prev() { return currentFrame_ <= 0 ? 0 : GoTo(currentFrame_ - 1); }

// The set-wide number is the sum of the counts before file i: with files of 10 and 5 frames, file
// 1 starts at frame 10. An index out of range changes nothing.
int CKEXBulkData::OpenFile(unsigned i) {
  if (i >= readers_.size()) return 0;
  std::uint64_t before = 0;
  for (unsigned k = 0; k < i; ++k) before += static_cast<std::uint64_t>(readers_[k]->GetFrameCount());
  currentFrame_ = static_cast<int>(std::min<std::uint64_t>(before, INT_MAX));
  return SeekInFile(i, 0);
}

// An index out of range gives an empty string, as does a set with no files.
std::string CKEXBulkData::GetFileName(unsigned i, bool withoutFolder) const {
  if (i >= fileNames_.size()) return {};
  const std::string &name = fileNames_[i];
  if (!withoutFolder) return name;
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string CKEXBulkData::GetFileName(bool withoutFolder) const {
  return GetFileName(currentFile_, withoutFolder);
}

}  // namespace KEX
