// Bulk-data readers: frame files, frame lists, AVI files and headerless raw files, read frame by frame.
//
// Every file is untrusted: sizes and offsets are 64-bit, every field is checked against the bytes the
// file holds, and no buffer is larger than the file could fill. A file that cannot be read gives 0
// and a reason in LastError(), never a read outside a buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_box.h"
#include "formats/file_io.h"
#include "formats/frm_format.h"

namespace KEX {

enum BulkType : int {
  BULK_NONE = 0,
  BULK_FRAME_FILE = 1,
  BULK_LIST = 2,  // ".frmt" (and ".avit" for the list set): one file name per line
  BULK_AVI = 3,
  BULK_RAW = 4,  // headerless ".raw", ".bw" and ".dat" files of a fixed geometry
};

// The picture size of headerless raw files.
struct RawGeometry {
  int width = 640;
  int height = 480;
  int bitWidth = 16;
  int byteOrder = 0;
};

// Where the frames of an AVI file lie, learnt from its chunks.
struct AviLayout {
  std::uint64_t headerEnd = 0;            // file offset just after the header list
  std::uint32_t totalFrames = 0;          // dwTotalFrames of the main header (informative only)
  std::vector<std::uint64_t> frameTable;  // file offset of each frame's data
  // 24-bit DIB streams: bytes from one stored row to the next (rows are padded to 4 bytes) and
  // whether the rows are stored bottom-up. Frames are handed out top-down and unpadded.
  std::uint64_t dibStride = 0;
  bool dibBottomUp = false;
};

// The reader of one file: its frame header, frame size, frame count and one frame at a time.
class CKEXBulkDataInfo {
public:
  CKEXBulkDataInfo(BulkType type, RawGeometry raw, CMessageBoxPort &boxes);
  virtual ~CKEXBulkDataInfo();
  CKEXBulkDataInfo(const CKEXBulkDataInfo &) = delete;
  CKEXBulkDataInfo &operator=(const CKEXBulkDataInfo &) = delete;

  // Takes the open file, reads its header and learns where its frames are. 1, or 0 with LastError()
  // when the file is empty, its header cannot be read, or one frame would need more bytes than the
  // whole file holds. The first frame is read on first use, not here. A header of no width, no
  // height or no data bytes (an AVI stream of a format not read among them) describes no picture:
  // the file then holds no frame, however long it is.
  int Attach(formats::InputFile file);

  // The file's 40-byte frame header (read, or made up for AVI and raw files, on the first call).
  int ReadHeader(FrmHeader &out);
  // Frame File: the header of the last whole record; AVI: the header parsed again (-1 when that
  // fails); raw: 1, nothing read. The current frame stays.
  int ReadTailHeader(FrmHeader &out);
  // Reads the current frame into the data buffer: 1, or 0 when the file refuses the read. Bytes that
  // a cut file does not hold read as 0 (LastReadBytes() tells how many were there).
  int ReadFrame();

  // Each sets the current frame and reads it; 0 when the file has no frame.
  int SeekFirst();
  int SeekLast();
  int SeekTo(int i);  // clamped to 0 .. frame count - 1
  int SeekNext();     // stays on the last frame
  int SeekPrev();     // stays on frame 0

  int GetFrameCount() const { return frameCount_; }
  int GetCurrentFrame() const { return currentFrame_; }
  // The current frame's pixel bytes (the header's data-byte count). Reads the frame when it has
  // not been read yet; empty when it cannot be.
  std::span<const std::uint8_t> GetFrameData();
  // Frees the frame buffers until the next read (a set does so for the files it leaves).
  void ReleaseBuffers();

  const FrmHeader &Header() const { return header_; }
  BulkType Type() const { return type_; }
  std::uint64_t RecordSize() const { return recordSize_; }
  std::uint64_t DataSize() const { return dataSize_; }
  std::uint64_t FileSize() const { return file_.Size(); }
  std::uint64_t LastReadBytes() const { return lastReadBytes_; }
  const AviLayout &Avi() const { return avi_; }
  const std::string &LastError() const { return error_; }

private:
  int Fail(std::string reason);
  bool HoldsPictures() const;  // the header describes a picture of some bytes
  int LoadHeader();
  int ParseAviHeader(FrmHeader &out, AviLayout &layout, bool showMessages);
  int WalkHeaderList(std::span<const std::uint8_t> body, FrmHeader &out, AviLayout &layout,
                     bool showMessages);
  int ChooseAviFormat(std::span<const std::uint8_t> body, std::uint64_t off, FrmHeader &out,
                      AviLayout &layout, bool showMessages);
  std::uint32_t CountAviFrames(std::uint64_t from) const;
  void BuildAviIndex(std::uint64_t from, std::size_t capacity);
  std::uint64_t FramePosition(int frame) const;
  // Reads what the file holds of out.size() bytes at offset and zeroes the rest; the bytes read, or
  // UINT64_MAX when the system refuses the read.
  std::uint64_t ReadPartial(std::uint64_t offset, std::span<std::uint8_t> out);
  int Seek(int frame);

  formats::InputFile file_;
  FrmHeader header_;
  std::uint64_t recordSize_ = 0;
  std::uint64_t dataSize_ = 0;
  int currentFrame_ = 0;
  int frameCount_ = 0;
  int loadedFrame_ = -1;  // the frame the data buffer holds, -1 for none
  std::vector<std::uint8_t> recordBuffer_;
  std::vector<std::uint8_t> dataBuffer_;
  BulkType type_;
  AviLayout avi_;
  bool headerRead_ = false;
  bool headerOk_ = false;
  RawGeometry raw_;
  std::uint64_t lastReadBytes_ = 0;
  CMessageBoxPort &boxes_;
  std::string error_;
};

// A set of one or more files of one kind opened from one path, numbered as one sequence of frames.
class CKEXBulkData {
public:
  explicit CKEXBulkData(CMessageBoxPort &boxes = DefaultMessageBoxes());
  virtual ~CKEXBulkData();
  CKEXBulkData(const CKEXBulkData &) = delete;
  CKEXBulkData &operator=(const CKEXBulkData &) = delete;

  // Opens a frame file, a frame list (".frmt": one frame file per line, relative names taken from the
  // list's folder), an AVI file or a raw file, by the path's extension. 1, or 0 with LastError().
  virtual int CreateObject(const std::string &path);
  virtual CKEXBulkDataInfo *GetInfo(unsigned i);  // null when i >= file count
  virtual CKEXBulkDataInfo *GetCurrentInfo();
  virtual std::span<const std::uint8_t> GetFrameData();
  // Navigation: each positions the set, makes the file concerned read the frame and returns that
  // read's result (0 past either end, unless loop is set for Next()).
  virtual int First();
  virtual int Last();
  virtual int GoTo(int n);
  virtual int Next();
  virtual int Prev();
  // The frame header of the file that holds the current frame (file 0 right after opening).
  virtual int GetHeader(FrmHeader &out);

  int OpenFile(unsigned i);  // file i at its frame 0
  // Frees the frame buffers of every file until their next read.
  void ReleaseBuffers();
  int GetTailHeader(FrmHeader &out);

  unsigned GetFileCount() const { return static_cast<unsigned>(fileNames_.size()); }
  int GetFrameCount() const { return frameCount_; }
  int GetCurrentFrame() const { return currentFrame_; }
  BulkType GetType() const { return type_; }
  // File i's name as opened, or the part after its last separator.
  std::string GetFileName(unsigned i, bool withoutFolder) const;
  std::string GetFileName(bool withoutFolder) const;  // of the current file
  const std::string &Folder() const { return folder_; }

  // ".frmt" -> list, ".frm" -> frame file, ".avi" -> AVI (so ".avit" too): case-sensitive "contains"
  // tests on the extension; ".raw", ".bw", ".dat" (any case) -> raw; anything else none.
  static BulkType GetTypeOfPath(std::string_view path);

  void SetLoop(bool loop) { loop_ = loop; }
  bool Loop() const { return loop_; }
  void SetRawGeometry(const RawGeometry &raw) { raw_ = raw; }
  const RawGeometry &GetRawGeometry() const { return raw_; }
  const std::string &LastError() const { return error_; }

protected:
  void Reset();
  int Fail(std::string reason);
  // Opens `path` as a file of `type` (list, frame file, AVI or raw).
  int OpenAs(const std::string &path, BulkType type);
  // A list line resolved against the list's folder, as the original resolved it through the
  // process's current directory (which is left alone here).
  std::string ResolveListName(const std::string &name) const;
  // The whole list file, split into its names (at most 8192 lines).
  bool ReadListFile(const std::string &path, std::vector<std::string> &names);
  int SeekInFile(unsigned file, int frameInFile);

  BulkType type_ = BULK_NONE;
  std::string folder_;
  std::vector<std::string> fileNames_;
  unsigned currentFile_ = 0;
  int frameInFile_ = 0;
  int framesInFile_ = 0;
  int currentFrame_ = 0;
  int frameCount_ = 0;
  bool loop_ = false;
  std::vector<std::unique_ptr<CKEXBulkDataInfo>> readers_;
  RawGeometry raw_;
  CMessageBoxPort &boxes_;
  std::string error_;
};

// A set of sets opened from a list file (".frmt" or ".avit"), one set per line, numbered as one
// sequence. Opened from any other path it is a plain set.
class CKEXBulkDataList : public CKEXBulkData {
public:
  static constexpr std::size_t kMaxSets = 8192;

  explicit CKEXBulkDataList(CMessageBoxPort &boxes = DefaultMessageBoxes());
  ~CKEXBulkDataList() override;

  int CreateObject(const std::string &path) override;
  CKEXBulkDataInfo *GetInfo(unsigned i) override;
  CKEXBulkDataInfo *GetCurrentInfo() override;
  std::span<const std::uint8_t> GetFrameData() override;
  int First() override;
  int Last() override;
  int GoTo(int n) override;
  int Next() override;
  int Prev() override;
  int GetHeader(FrmHeader &out) override;

  // By the whole extension, any case: ".frmt" and ".avit" -> list, ".frm", ".avi", ".raw" and ".bw".
  static BulkType GetTypeOfPath(std::string_view path);

  std::size_t GetSetCount() const { return sets_.size(); }
  CKEXBulkData *GetSet(std::size_t i) { return i < sets_.size() ? sets_[i].get() : nullptr; }
  int GetFirstFrameOfSet(std::size_t i) const { return i < firstFrames_.size() ? firstFrames_[i] : 0; }

private:
  bool IsList() const { return type_ == BULK_LIST; }
  CKEXBulkData *CurrentSet();
  std::size_t SetOfFrame(int n) const;

  std::vector<std::unique_ptr<CKEXBulkData>> sets_;
  std::vector<int> firstFrames_;  // each set's first frame in the whole list
};

}  // namespace KEX
