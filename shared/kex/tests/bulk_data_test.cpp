// Frame files, frame lists, raw files and the path rules of the bulk-data sets.
#include "kex/bulk_data.h"

#include <unistd.h>

#include <climits>

#include "formats/frm_format.h"
#include "kex_test_support.h"

namespace {

using namespace kextest;
using KEX::BulkType;
using KEX::CKEXBulkData;
using KEX::CKEXBulkDataList;

// One path with the type that each of the two classes must derive from it. The differing rows are
// the point of the table: both classes have their own extension rules.
struct TypeCase {
  const char *path;
  BulkType set;   // CKEXBulkData's rules
  BulkType list;  // CKEXBulkDataList's rules
};

TEST(BulkDataPath, ExtensionRulesOfBothSets) {
  const TypeCase cases[] = {
      {"/d/run.frmt", KEX::BULK_LIST, KEX::BULK_LIST},
      {"/d/run0001.frm", KEX::BULK_FRAME_FILE, KEX::BULK_FRAME_FILE},
      {"/d/movie.avi", KEX::BULK_AVI, KEX::BULK_AVI},
      {"/d/MOVIE.AVI", KEX::BULK_NONE, KEX::BULK_AVI},  // case-sensitive "contains" for the set
      {"/d/movies.avit", KEX::BULK_AVI, KEX::BULK_LIST},
      {"/d/rec.DAT", KEX::BULK_RAW, KEX::BULK_NONE},
      {"/d/shot.raw", KEX::BULK_RAW, KEX::BULK_RAW},
      {"/d/shot.BW", KEX::BULK_RAW, KEX::BULK_RAW},
      {"/d/picture.bmp", KEX::BULK_NONE, KEX::BULK_NONE},
      {"/d.avi/noextension", KEX::BULK_NONE, KEX::BULK_NONE},  // a folder's dot is no extension
      {"", KEX::BULK_NONE, KEX::BULK_NONE},
  };
  for (const TypeCase &c : cases) {
    // Both functions judge the text of the path alone, so none of these files has to exist.
    EXPECT_EQ(CKEXBulkData::GetTypeOfPath(c.path), c.set) << c.path;
    EXPECT_EQ(CKEXBulkDataList::GetTypeOfPath(c.path), c.list) << c.path;
  }
}

// A frame file of `frames` records of `dataBytes` each, the data of record i from Pattern(i).
Bytes FrameFile(int frames, std::uint32_t dataBytes, std::uint32_t width = 8, std::uint32_t height = 4) {
  Bytes file;
  for (int i = 0; i < frames; ++i) {
    FrmHeader h;
    h.width = width;
    h.height = height;
    h.frameNumber = static_cast<std::uint32_t>(i);
    h.dataBytes = dataBytes;
    h.pictureType = 2;
    const auto head = h.Encode();
    file.insert(file.end(), head.begin(), head.end());
    // The seed i * 16 gives frames 0, 1 and 2 the seeds 0, 16 and 32, which the tests use to
    // recognise a frame. It wraps to 0 again at frame 16.
    const Bytes data = Pattern(dataBytes, static_cast<std::uint8_t>(i * 16));
    file.insert(file.end(), data.begin(), data.end());
  }
  return file;
}

// Copies the data of the frame the set stands on and does not seek, so the caller must have moved
// to the wanted frame first.
Bytes Frame(CKEXBulkData &set) {
  const auto data = set.GetFrameData();
  return Bytes(data.begin(), data.end());
}

class BulkDataFiles : public ::testing::Test {
protected:
  TempDir dir;
  // The recorder takes the place of real message boxes, so a test can check both the texts shown
  // and that none were.
  RecordingBoxes boxes;
};

TEST_F(BulkDataFiles, FrameFileIsReadFrameByFrame) {
  PutFile(dir / "a.frm", FrameFile(3, 64));
  CKEXBulkData set(boxes);
  ASSERT_EQ(set.CreateObject(dir / "a.frm"), 1) << set.LastError();
  EXPECT_EQ(set.GetType(), KEX::BULK_FRAME_FILE);
  EXPECT_EQ(set.GetFileCount(), 1u);
  EXPECT_EQ(set.GetFrameCount(), 3);
  // Opening already reads the first frame, so no seek is needed before asking for data.
  EXPECT_EQ(Frame(set), Pattern(64, 0)) << "frame 0 is there right after opening";
  FrmHeader header;
  ASSERT_EQ(set.GetHeader(header), 1);
  EXPECT_EQ(header.width, 8u);
  EXPECT_EQ(header.dataBytes, 64u);

  KEX::CKEXBulkDataInfo *info = set.GetInfo(0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(set.GetInfo(1), nullptr);
  // A record is its 40-byte header plus 64 data bytes.
  EXPECT_EQ(info->RecordSize(), 104u);
  ASSERT_EQ(info->SeekTo(2), 1);
  // The seek was made through the info but is seen through the set, so both share one position and
  // one frame buffer.
  EXPECT_EQ(Frame(set), Pattern(64, 32));
  ASSERT_EQ(info->SeekTo(3 + 5), 1) << "a seek past the end reads the last frame";
  EXPECT_EQ(info->GetCurrentFrame(), 2);
  ASSERT_EQ(info->SeekPrev(), 1);
  EXPECT_EQ(Frame(set), Pattern(64, 16));
  ASSERT_EQ(info->SeekFirst(), 1);
  // Stepping back from the first frame succeeds and stays there, just as a seek past the end stays
  // on the last frame. The set's own GoTo, Next and Prev report 0 at such limits instead.
  ASSERT_EQ(info->SeekPrev(), 1);
  EXPECT_EQ(info->GetCurrentFrame(), 0);
  ASSERT_EQ(info->SeekLast(), 1);
  EXPECT_EQ(Frame(set), Pattern(64, 32));

  FrmHeader tail;
  ASSERT_EQ(set.GetTailHeader(tail), 1);
  // The tail header is that of the last record, numbered from 0.
  EXPECT_EQ(tail.frameNumber, 2u);
  EXPECT_EQ(set.GetFileName(0, true), "a.frm");
  EXPECT_EQ(set.GetFileName(false), dir / "a.frm");
}

TEST_F(BulkDataFiles, EveryRecordIsTakenAsLongAsTheFirst) {
  // The first record takes 40 + 16 = 56 bytes and the second 40 + 48 = 88, together 144. Divided
  // by the first length this makes 2 records.
  Bytes file = FrameFile(1, 16);
  const Bytes longer = FrameFile(1, 48);
  file.insert(file.end(), longer.begin(), longer.end());
  PutFile(dir / "mixed.frm", file);
  CKEXBulkData set(boxes);
  ASSERT_EQ(set.CreateObject(dir / "mixed.frm"), 1);
  EXPECT_EQ(set.GetFrameCount(), static_cast<int>(file.size() / 56));
  ASSERT_EQ(set.GoTo(1), 1);
  // The second header asks for 48 bytes, but the length of the first record decides.
  EXPECT_EQ(set.GetFrameData().size(), 16u);
}

// Every record is taken as long as the first: when the first has no width, no height or no data
// bytes, no record of the file is a frame. A file of nothing but zeros (3 GiB, sparse) holds none.
TEST_F(BulkDataFiles, FrameFilesWhoseFirstRecordHasNoPictureHoldNoFrame) {
  // Each case removes one condition for a picture: the width, the height, the data bytes, and then
  // all of them at once.
  const struct {
    const char *name;
    Bytes bytes;
  } cases[] = {
      {"width0.frm", FrameFile(3, 64, 0, 4)},
      {"height0.frm", FrameFile(3, 64, 8, 0)},
      {"data0.frm", FrameFile(1000, 0)},
      {"zeros.frm", Bytes(4096, 0)},
  };
  for (const auto &c : cases) {
    PutFile(dir / c.name, c.bytes);
    CKEXBulkData set(boxes);
    // Such a file opens without error and simply has no frames. Moving to the first one must then
    // fail.
    ASSERT_EQ(set.CreateObject(dir / c.name), 1) << c.name << ": " << set.LastError();
    EXPECT_EQ(set.GetFrameCount(), 0) << c.name;
    EXPECT_EQ(set.GetInfo(0)->GetFrameCount(), 0) << c.name;
    EXPECT_EQ(set.First(), 0) << c.name;
  }
  const std::string zeros = dir / "z.frm";
  PutFile(zeros, {});
  // Extending an empty file with truncate leaves a hole, so the 3 GiB take almost no disk space.
  // The shift is done in off_t because the result exceeds a 32-bit int. Counting one frame per 40
  // zero bytes here would give about 80 million.
  ASSERT_EQ(::truncate(zeros.c_str(), off_t{3} << 30), 0);
  PutFile(dir / "z.frmt", Bytes{'z', '.', 'f', 'r', 'm', '\r', '\n'});
  // The same file is opened directly and through a list that names it, so both routes must report
  // no frames.
  for (const char *name : {"z.frm", "z.frmt"}) {
    CKEXBulkData set(boxes);
    ASSERT_EQ(set.CreateObject(dir / name), 1) << name << ": " << set.LastError();
    EXPECT_EQ(set.GetFrameCount(), 0) << name;
  }
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(BulkDataFiles, CutAndCorruptFrameFiles) {
  // A file cut inside its third record keeps the two whole ones.
  Bytes cut = FrameFile(3, 64);
  // Three records of 104 bytes make 312. With 302 left, two whole records remain and the third is
  // dropped, unlike the cut AVI frame, which is kept and filled with zeros.
  cut.resize(cut.size() - 10);
  PutFile(dir / "cut.frm", cut);
  CKEXBulkData set(boxes);
  ASSERT_EQ(set.CreateObject(dir / "cut.frm"), 1);
  EXPECT_EQ(set.GetFrameCount(), 2);
  ASSERT_EQ(set.Last(), 1);
  EXPECT_EQ(Frame(set), Pattern(64, 16));

  struct Bad {
    const char *name;
    Bytes bytes;
    const char *reason;
  };
  Bytes huge = FrameFile(1, 16);
  // Offset 20 is the data size field of the record header. The value is 4294967280, the number the
  // expected message quotes.
  formats::StoreLe32(&huge[20], 0xFFFFFFF0u);  // claims 4 GiB of data in a 56-byte file
  const Bad bad[] = {
      {"empty.frm", {}, "empty"},
      {"short.frm", Bytes(39, 1), "shorter than one frame header"},
      {"huge.frm", huge, "claims 4294967280 data bytes"},
  };
  for (const Bad &b : bad) {
    PutFile(dir / b.name, b.bytes);
    CKEXBulkData broken(boxes);
    EXPECT_EQ(broken.CreateObject(dir / b.name), 0) << b.name;
    EXPECT_NE(broken.LastError().find(b.reason), std::string::npos) << b.name << ": " << broken.LastError();
    // After a failed open the set must hold nothing: no frames, no info and no data, and moving
    // must fail rather than use leftovers.
    EXPECT_EQ(broken.GetFrameCount(), 0);
    EXPECT_EQ(broken.GetInfo(0), nullptr);
    EXPECT_TRUE(broken.GetFrameData().empty());
    EXPECT_EQ(broken.First(), 0);
  }
  CKEXBulkData missing(boxes);
  EXPECT_EQ(missing.CreateObject(dir / "missing.frm"), 0);
  EXPECT_NE(missing.LastError().find("cannot open"), std::string::npos);
}

TEST_F(BulkDataFiles, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
  // Opening a pipe for reading normally waits until something opens it for writing. Nothing does
  // so here, so a blocking open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "pipe.frm").c_str(), 0600), 0);
  CKEXBulkData set(boxes);
  EXPECT_EQ(set.CreateObject(dir / "pipe.frm"), 0);
  EXPECT_NE(set.LastError().find("not a regular file"), std::string::npos) << set.LastError();
}

TEST_F(BulkDataFiles, RawFilesHaveTheSetsGeometry) {
  // Raw files have no header, so the set's default geometry decides: 640 x 480 pixels at 16 bits
  // are 614400 bytes, and 1843200 bytes make exactly 3 frames.
  PutFile(dir / "a.raw", Bytes(1843200, 0x5A));
  CKEXBulkData set(boxes);
  ASSERT_EQ(set.CreateObject(dir / "a.raw"), 1);
  EXPECT_EQ(set.GetFrameCount(), 3);
  FrmHeader h;
  ASSERT_EQ(set.GetHeader(h), 1);
  EXPECT_EQ(h.width, 640u);
  EXPECT_EQ(h.height, 480u);
  EXPECT_EQ(h.bits, 8);
  EXPECT_EQ(h.fieldFlag, 3);
  EXPECT_EQ(h.dataBytes, 614400u);
  EXPECT_EQ(h.pictureType, 0u);
  // With no header in the file, the record size equals the picture data alone.
  EXPECT_EQ(set.GetInfo(0)->RecordSize(), 614400u);
  EXPECT_EQ(set.GetFrameData().size(), 614400u);

  // A last partial frame is not a frame; .bw and .dat are raw too.
  Bytes bytes = Pattern(3 * 4 * 2 * 2 + 5, 1);
  PutFile(dir / "b.bw", bytes);
  PutFile(dir / "c.dat", bytes);
  for (const char *name : {"b.bw", "c.dat"}) {
    CKEXBulkData small(boxes);
    // The geometry must be set before opening, because the frame count is worked out from it then.
    small.SetRawGeometry({4, 3, 16, 0});
    ASSERT_EQ(small.CreateObject(dir / name), 1) << name;
    EXPECT_EQ(small.GetFrameCount(), 2) << name;
    ASSERT_EQ(small.Next(), 1);
    EXPECT_EQ(Frame(small), Bytes(bytes.begin() + 24, bytes.begin() + 48));
    EXPECT_EQ(small.Next(), 0) << "no loop: the end stays the end";
    // Looping can be turned on after opening. Next then goes from the last frame to frame 0
    // instead of returning 0.
    small.SetLoop(true);
    ASSERT_EQ(small.Next(), 1);
    EXPECT_EQ(small.GetCurrentFrame(), 0);
  }
}

TEST_F(BulkDataFiles, RawGeometriesWithoutFramesAreRefused) {
  PutFile(dir / "a.raw", Bytes(100, 1));
  const KEX::RawGeometry geometries[] = {
      {0, 480, 16, 0}, {640, -1, 16, 0}, {1, 1, 4, 0}, {INT_MAX, INT_MAX, INT_MAX, 0}, {640, 480, 16, 0}};
  for (const KEX::RawGeometry &g : geometries) {
    CKEXBulkData set(boxes);
    set.SetRawGeometry(g);
    EXPECT_EQ(set.CreateObject(dir / "a.raw"), 0) << g.width << " x " << g.height << " x " << g.bitWidth;
    EXPECT_FALSE(set.LastError().empty());
  }
}

TEST_F(BulkDataFiles, FrameListNumbersItsFilesAsOneSequence) {
  PutFile(dir / "run0001.frm", FrameFile(2, 32));
  PutFile(dir / "run0002.frm", FrameFile(3, 32, 16, 2));
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
  PutFile(dir / "sub/run0003.frm", FrameFile(1, 32));
  // The list mixes both line endings, a blank line, an absolute path and a path into a subfolder.
  // Blank lines are skipped, and relative names start from the list's own folder.
  WriteText(dir / "run.frmt", "run0001.frm\r\n\r\n" + (dir / "run0002.frm") + "\nsub/run0003.frm\r\n");
  const std::string cwd = std::filesystem::current_path();

  CKEXBulkData set(boxes);
  ASSERT_EQ(set.CreateObject(dir / "run.frmt"), 1) << set.LastError();
  // Names must be resolved without changing the working folder, which belongs to the whole process
  // and so to other threads too.
  EXPECT_EQ(std::filesystem::current_path(), cwd) << "the process's folder stays";
  EXPECT_EQ(set.GetType(), KEX::BULK_LIST);
  EXPECT_EQ(set.GetFileCount(), 3u);
  // Files of 2, 3 and 1 frames are numbered 0-1, 2-4 and 5.
  EXPECT_EQ(set.GetFrameCount(), 6);
  EXPECT_EQ(set.GetFileName(2, true), "run0003.frm");
  EXPECT_EQ(set.Folder(), dir.Path());

  // Frame 2 is the first of the second file, so its data has seed 0 again. The step back crosses
  // into the first file and must land on its last frame, seed 16.
  ASSERT_EQ(set.GoTo(2), 1);
  EXPECT_EQ(set.GetFileName(true), "run0002.frm");
  EXPECT_EQ(Frame(set), Pattern(32, 0));
  FrmHeader h;
  ASSERT_EQ(set.GetHeader(h), 1);
  EXPECT_EQ(h.width, 16u) << "the header is that of the file holding the current frame";
  ASSERT_EQ(set.Prev(), 1);
  EXPECT_EQ(set.GetFileName(true), "run0001.frm");
  EXPECT_EQ(Frame(set), Pattern(32, 16));
  ASSERT_EQ(set.Last(), 1);
  EXPECT_EQ(set.GetCurrentFrame(), 5);
  EXPECT_EQ(set.Next(), 0);
  // Opening a file by index moves to its first frame in the numbering of the whole list.
  ASSERT_EQ(set.OpenFile(1), 1);
  EXPECT_EQ(set.GetCurrentFrame(), 2);
  EXPECT_EQ(set.OpenFile(3), 0);
  EXPECT_EQ(set.GoTo(6), 0);
  EXPECT_EQ(set.GoTo(-1), 0);
  ASSERT_EQ(set.First(), 1);
  // Walks through all three files, so Next must cross both file boundaries.
  for (int i = 1; i < 6; ++i) ASSERT_EQ(set.Next(), 1) << i;
  EXPECT_EQ(set.GetCurrentFrame(), 5);

  // A line naming a missing file fails the whole list.
  WriteText(dir / "broken.frmt", "run0001.frm\nnothere.frm\n");
  CKEXBulkData broken(boxes);
  EXPECT_EQ(broken.CreateObject(dir / "broken.frmt"), 0);
  EXPECT_NE(broken.LastError().find("nothere.frm"), std::string::npos);
  EXPECT_EQ(broken.GetFileCount(), 0u);

  // No text at all, blank lines alone, and a name containing a zero byte. The length of 8 is given
  // because the string constructor would otherwise stop at that zero byte.
  const std::string odd[] = {"", "\r\n\n", std::string("a.frm\0b\n", 8)};
  for (const std::string &text : odd) {
    WriteText(dir / "odd.frmt", text);
    CKEXBulkData set(boxes);
    EXPECT_EQ(set.CreateObject(dir / "odd.frmt"), 0) << set.LastError();
  }
}

TEST_F(BulkDataFiles, ListOfSetsOpensEachLineAsASet) {
  // One raw frame takes 2 x 2 x 2 = 8 bytes, so the 16 bytes hold two. The geometry passed to the
  // list below has to reach the set that opens this file.
  PutFile(dir / "a.raw", Pattern(2 * 8, 3));  // 2 frames of 2 x 2 x 16 bits
  PutFile(dir / "b.frm", FrameFile(3, 8));
  WriteText(dir / "all.avit", "a.raw\nb.frm\n");
  CKEXBulkDataList list(boxes);
  list.SetRawGeometry({2, 2, 16, 0});
  ASSERT_EQ(list.CreateObject(dir / "all.avit"), 1) << list.LastError();
  EXPECT_EQ(list.GetSetCount(), 2u);
  EXPECT_EQ(list.GetFileCount(), 2u);
  EXPECT_EQ(list.GetFrameCount(), 5);
  // The raw file holds frames 0 and 1, so the second set starts at 2.
  EXPECT_EQ(list.GetFirstFrameOfSet(1), 2);
  ASSERT_EQ(list.GoTo(1), 1);
  const Bytes raw = Pattern(16, 3);
  EXPECT_EQ(Frame(list), Bytes(raw.begin() + 8, raw.end()));
  // Crosses from the raw set into the frame file. Data, header and current info must all switch to
  // the new set.
  ASSERT_EQ(list.Next(), 1);
  EXPECT_EQ(list.GetCurrentFrame(), 2);
  EXPECT_EQ(Frame(list), Pattern(8, 0));
  FrmHeader h;
  ASSERT_EQ(list.GetHeader(h), 1);
  EXPECT_EQ(h.dataBytes, 8u);
  ASSERT_NE(list.GetCurrentInfo(), nullptr);
  EXPECT_EQ(list.GetCurrentInfo()->Type(), KEX::BULK_FRAME_FILE);
  ASSERT_EQ(list.Last(), 1);
  EXPECT_EQ(Frame(list), Pattern(8, 32));
  EXPECT_EQ(list.Next(), 0);
  list.SetLoop(true);
  ASSERT_EQ(list.Next(), 1);
  EXPECT_EQ(list.GetCurrentFrame(), 0);
  // Looping applies to Next alone: stepping back from frame 0 still fails.
  EXPECT_EQ(list.Prev(), 0);
  EXPECT_TRUE(boxes.texts.empty());

  // A line that cannot be opened: "Open Failed", and nothing is held.
  WriteText(dir / "bad.frmt", "b.frm\nmissing.frm\n");
  // The same list object is opened again while it holds five frames. The failure must also discard
  // those, which the checks below confirm.
  ASSERT_EQ(list.CreateObject(dir / "bad.frmt"), 0);
  // Comparing the whole list shows that the failed line produced exactly one box and none for the
  // set inside it.
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Open Failed"});
  EXPECT_EQ(list.GetSetCount(), 0u);
  EXPECT_EQ(list.GetFrameCount(), 0);
  EXPECT_EQ(list.GetCurrentInfo(), nullptr);

  // Any other path opens as a plain set, with the list's extension rules.
  PutFile(dir / "CAPS.FRM", FrameFile(2, 8));
  // The upper-case extension is accepted here because the list ignores case. Success after the
  // failed open also shows that the object can be used again.
  ASSERT_EQ(list.CreateObject(dir / "CAPS.FRM"), 1) << list.LastError();
  EXPECT_EQ(list.GetFrameCount(), 2);
  ASSERT_EQ(list.Next(), 1);
  EXPECT_EQ(Frame(list), Pattern(8, 16));
}

}  // namespace
