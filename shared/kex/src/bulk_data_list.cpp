// A list of bulk-data sets, one per line of a list file, numbered as one sequence of frames.
#include <algorithm>
#include <climits>

#include "kex/bulk_data.h"

namespace KEX {

CKEXBulkDataList::CKEXBulkDataList(CMessageBoxPort &boxes) : CKEXBulkData(boxes) {}

CKEXBulkDataList::~CKEXBulkDataList() = default;

// Opens either a list file or a single set. For anything but a list OpenAs does the work, and the
// other methods then pass to the base class through IsList(). For a list each line becomes its own
// CKEXBulkData, and one line that cannot be opened discards the whole list.
int CKEXBulkDataList::CreateObject(const std::string &path) {
  sets_.clear();
  firstFrames_.clear();
  const BulkType type = GetTypeOfPath(path);
  if (type != BULK_LIST) return OpenAs(path, type);

  Reset();
  type_ = BULK_LIST;
  const std::size_t slash = path.find_last_of('/');
  folder_ = slash == std::string::npos ? std::string() : path.substr(0, slash);
  std::vector<std::string> names;
  if (!ReadListFile(path, names)) return 0;
  std::uint64_t frames = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name = ResolveListName(names[i]);
    auto set = std::make_unique<CKEXBulkData>(boxes_);
    set->SetRawGeometry(raw_);
    if (!set->CreateObject(name)) {
      boxes_.ShowExclamation("Open Failed");
      const std::string reason = "list line " + std::to_string(i + 1) + ": " + set->LastError();
      sets_.clear();
      firstFrames_.clear();
      fileNames_.clear();
      return Fail(reason);
    }
    // Sets of 10, 0 and 5 frames begin at 0, 10 and 10, with 15 in total. The sum is kept in 64
    // bits and cut to an int only when stored.
    firstFrames_.push_back(static_cast<int>(std::min<std::uint64_t>(frames, INT_MAX)));
    frames += static_cast<std::uint64_t>(set->GetFrameCount());
    sets_.push_back(std::move(set));
    fileNames_.push_back(name);
  }
  frameCount_ = static_cast<int>(std::min<std::uint64_t>(frames, INT_MAX));
  framesInFile_ = frameCount_;
  currentFile_ = 0;
  currentFrame_ = 0;
  return 1;
}

// The set whose frames include n: the last set that begins at or before n (sets without frames
// begin where the next one does and are passed over).
std::size_t CKEXBulkDataList::SetOfFrame(int n) const {
  // The starts never decrease, as the search requires. With starts 0, 10 and 10, frame 9 gives set
  // 0 and frame 10 gives set 2.
  const auto it = std::upper_bound(firstFrames_.begin(), firstFrames_.end(), n);
  return it == firstFrames_.begin() ? 0 : static_cast<std::size_t>(it - firstFrames_.begin()) - 1;
}

// Null when the list has no frames, which the callers turn into an empty result.
CKEXBulkData *CKEXBulkDataList::CurrentSet() {
  if (currentFrame_ < 0 || currentFrame_ >= frameCount_) return nullptr;
  return sets_[SetOfFrame(currentFrame_)].get();
}

int CKEXBulkDataList::GoTo(int n) {
  if (!IsList()) return CKEXBulkData::GoTo(n);
  if (n < 0 || n >= frameCount_) {
    return Fail("frame " + std::to_string(n) + " is not among the " + std::to_string(frameCount_) +
                " frames");
  }
  const std::size_t set = SetOfFrame(n);
  // Leaving a set frees its frame buffers, so memory does not grow with the number of sets
  // visited.
  if (set != currentFile_ && currentFile_ < sets_.size()) sets_[currentFile_]->ReleaseBuffers();
  currentFile_ = static_cast<unsigned>(set);
  // The position moves before the read, so it stays on frame n even if the set fails to load it.
  currentFrame_ = n;
  // Each set counts from 0: frame 12 in a set that begins at 10 is its frame 2.
  const int result = sets_[set]->GoTo(n - firstFrames_[set]);
  if (!result) error_ = sets_[set]->LastError();
  return result;
}

int CKEXBulkDataList::First() { return IsList() ? GoTo(0) : CKEXBulkData::First(); }

int CKEXBulkDataList::Last() { return IsList() ? GoTo(frameCount_ - 1) : CKEXBulkData::Last(); }

int CKEXBulkDataList::Next() {
  if (!IsList()) return CKEXBulkData::Next();
  // At the end the list wraps only when loop_ is set; otherwise it returns 0 and stays. Prev does
  // not wrap.
  if (currentFrame_ + 1 >= frameCount_) return loop_ ? First() : 0;
  return GoTo(currentFrame_ + 1);
}

int CKEXBulkDataList::Prev() {
  if (!IsList()) return CKEXBulkData::Prev();
  return currentFrame_ <= 0 ? 0 : GoTo(currentFrame_ - 1);
}

// The index i counts within the set of the current frame, not over the whole list.
CKEXBulkDataInfo *CKEXBulkDataList::GetInfo(unsigned i) {
  if (!IsList()) return CKEXBulkData::GetInfo(i);
  CKEXBulkData *set = CurrentSet();
  return set ? set->GetInfo(i) : nullptr;
}

CKEXBulkDataInfo *CKEXBulkDataList::GetCurrentInfo() {
  if (!IsList()) return CKEXBulkData::GetCurrentInfo();
  CKEXBulkData *set = CurrentSet();
  return set ? set->GetCurrentInfo() : nullptr;
}

std::span<const std::uint8_t> CKEXBulkDataList::GetFrameData() {
  if (!IsList()) return CKEXBulkData::GetFrameData();
  CKEXBulkData *set = CurrentSet();
  return set ? set->GetFrameData() : std::span<const std::uint8_t>();
}

int CKEXBulkDataList::GetHeader(FrmHeader &out) {
  if (!IsList()) return CKEXBulkData::GetHeader(out);
  CKEXBulkData *set = CurrentSet();
  return set ? set->GetHeader(out) : 0;
}

}  // namespace KEX
