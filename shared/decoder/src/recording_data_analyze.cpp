// The recording decoder: DAT recordings, frame files, AVI files and frame lists, headerless raw files.
#include "decoder/recording_data_analyze.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <memory>
#include <thread>

#include "common/message_box.h"
#include "common/profile_file.h"
#include "decoder/dat_scan.h"
#include "formats/byte_order.h"
#include "formats/file_io.h"
#include "formats/frm_format.h"
#include "frame_pool.h"
#include "kex/bulk_data.h"
#include "kex/generator_view.h"
#include "platform/module.h"

namespace {

// Headerless raw files hold 1600 x 1200 RAW-12 pictures of two bytes per pixel.
constexpr int kRawWidth = 1600;
constexpr int kRawHeight = 1200;
constexpr std::uint64_t kRawFrameBytes = std::uint64_t{kRawWidth} * kRawHeight * 2;

constexpr int kRgb565ByteOrder = 1;  // the second byte holds the high bits

// The viewer's ini file: named after the program, beside it.
std::string ViewerIniPath() {
  const std::string exe = plat::ExecutablePath();
  const std::size_t slash = exe.find_last_of('/');
  return plat::ExecutableDir() + "/" + (slash == std::string::npos ? exe : exe.substr(slash + 1)) + ".ini";
}

int ReadVcidFilter() { return CProfileFile("Mipi", ViewerIniPath()).GetInt("VcidFilter", 0); }

// A copy of MIPI samples whose channel-0 DE and VS bits (32 and 34) are those of `channel`.
std::vector<std::uint8_t> MoveChannelToZero(std::span<const std::uint8_t> samples, unsigned channel) {
  std::vector<std::uint8_t> out(samples.begin(), samples.end());
  for (std::size_t i = 0; i + 8 <= out.size(); i += 8) {
    const std::uint64_t word = formats::LoadLe64(out.data() + i);
    const std::uint64_t de = (word >> (32 + 3 * channel)) & 1, vs = (word >> (34 + 3 * channel)) & 1;
    const std::uint64_t moved =
        (word & ~(std::uint64_t{1} << 32 | std::uint64_t{1} << 34)) | de << 32 | vs << 34;
    formats::StoreLe64(out.data() + i, moved);
  }
  return out;
}

// Bytes of samples converted as one job: a frame of more is converted in bands of lines by several
// threads at once, so that the frames a walk completes last do not leave the other threads idle.
constexpr std::size_t kBandBytes = std::size_t{512} << 10;

// The 16-bit layouts whose pictures take `width` pixels from each line's samples (UYVY and its
// orders, RAW-8bit), so that a band of lines begins at a pixel known before the bands before it are
// converted.
bool LinePixelsAreWidth(int type) { return type == 0 || (type >= 2 && type <= 5); }

// Converts a frame of 16-bit samples (of a type LinePixelsAreWidth takes) in bands of lines, one job
// each, handed out by the job of the first band; false, with nothing submitted, when the frame makes
// one band only. Each band but the first begins at its first line's start sample and at that line's
// first pixel. The last band to finish checks that every band ended where the next began, that is
// that the bands made the picture ConvertSamples16 makes; when one did not (lines the converter does
// not begin afresh), it converts the frame once more in one piece.
bool SubmitSampleBands(decoder::FramePool &pool, CFrameInfo &frame, std::span<const std::uint8_t> bytes,
                       const decoder::DatFrameSpan &span, int type, int polarity, int rawDataBit) {
  const std::size_t lines =
      std::min<std::size_t>(span.lineStarts.size(), static_cast<std::size_t>(span.height));
  const std::size_t bandLines = std::max<std::size_t>(
      1, (lines * kBandBytes + bytes.size() - 1) / std::max<std::size_t>(bytes.size(), 1));
  if (lines < 2 || bandLines >= lines) return false;
  if (!frame.BeginSamples16(bytes.size(), type)) return true;  // no picture, as ConvertSamples16 leaves it
  struct Bands {
    std::vector<CFrameInfo::SampleCursor> starts;   // of each band, then the frame's end
    std::vector<CFrameInfo::SampleCursor> reached;  // where each band ended
    std::atomic<std::size_t> left;
  };
  auto bands = std::make_shared<Bands>();
  const std::size_t firstSample = span.firstByte / 2;
  const auto width = static_cast<std::size_t>(frame.width);
  for (std::size_t line = 0; line < lines; line += bandLines)
    bands->starts.push_back({line == 0 ? 0 : span.lineStarts[line] - firstSample, line * width});
  const std::size_t count = bands->starts.size();
  const CFrameInfo::SampleCursor end{bytes.size() / 2, frame.Yuv().size() / 3};
  bands->starts.push_back(end);
  bands->reached.resize(count);
  bands->left = count;
  const auto convert = [&frame, bytes, type, polarity, rawDataBit, bands, end](std::size_t k) {
    Bands &b = *bands;
    b.reached[k] = frame.ConvertSamples16Band(bytes.data(), bytes.size(), type, polarity, rawDataBit,
                                              b.starts[k], b.starts[k + 1]);
    if (b.left.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    bool joined = true;
    for (std::size_t j = 0; j + 1 < b.reached.size(); ++j) joined = joined && b.reached[j] == b.starts[j + 1];
    const CFrameInfo::SampleCursor last =
        joined ? b.reached.back()
               : frame.ConvertSamples16Band(bytes.data(), bytes.size(), type, polarity, rawDataBit, {}, end);
    frame.EndSamples16(last.pixel);
  };
  // One job makes the picture's memory present before the bands are handed out: bands writing to a
  // page that is not yet present would each wait while the first of them has it cleared.
  pool.SubmitFirst([&pool, &frame, convert, count] {
    frame.TouchPicture();
    for (std::size_t k = count; --k > 0;) pool.SubmitFirst([convert, k] { convert(k); });  // band 1 first
    convert(0);
  });
  return true;
}

bool FitsInt(std::uint64_t v) { return v <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()); }

// The level of the picture samples' sync bits that the converters take: 1 (high) for SyncMode 1.
int SamplePolarity(const CRecordingDataOptions &options) { return options.SyncMode == 1 ? 1 : 0; }

}  // namespace

// ---- Recordings read by path --------------------------------------------------------------------

// The recording's open files, kept for reading one frame at a time. The readers' messages go to the
// decoder's report while the recording is analysed; a frame that cannot be read later is only left
// without a picture.
class CRecordingDataAnalyze::PathFrames final : public CMessageBoxPort {
public:
  explicit PathFrames(CDecoderReport *report) : report_(report) {}
  void ShowExclamation(const std::string &text) override {
    if (report_ != nullptr) report_->Message(text);
  }
  void Quiet() { report_ = nullptr; }

  // Reads frame `index` and decodes it into `frame` (no picture when it cannot be read).
  void Fill(const CRecordingDataAnalyze &decoder, CFrameInfo &frame, int index) {
    if (raw) {
      KEX::CKEXBulkDataInfo *info = bulk.GetInfo(0);
      if (info == nullptr || info->SeekTo(index) == 0) return;
      const std::span<const std::uint8_t> data = info->GetFrameData();
      if (data.size() < kRawFrameBytes) return;
      // The converter reads a pixel's two bytes high byte first, as a big-endian file holds them;
      // the units of a little-endian file are turned round first.
      if (decoder.Options().littleEndian == 0) {
        decoder.ConvertFrameData(frame, data.first(kRawFrameBytes));
        return;
      }
      chunk.resize(kRawFrameBytes);
      for (std::size_t k = 0; k < kRawFrameBytes; k += 2) {
        chunk[k] = data[k + 1];
        chunk[k + 1] = data[k];
      }
      decoder.ConvertFrameData(frame, chunk);
      return;
    }
    if (bulk.GoTo(index) == 0) return;
    KEX::CKEXBulkDataInfo *info = bulk.GetCurrentInfo();
    if (info == nullptr) return;
    const std::span<const std::uint8_t> data = bulk.GetFrameData();
    decoder.ConvertFrameData(frame, data.first(std::min<std::size_t>(data.size(), info->Header().dataBytes)));
  }

  bool raw = false;
  KEX::CKEXBulkData bulk{*this};

private:
  CDecoderReport *report_;
  std::vector<std::uint8_t> chunk;
};

CRecordingDataAnalyze::CRecordingDataAnalyze(const std::uint8_t *data, std::uint64_t size,
                                             const CRecordingDataOptions &options, int kind,
                                             const std::string &fileName, Services services) {
  Init(options, kind, std::move(services));
  const std::span<const std::uint8_t> bytes(data, data == nullptr ? 0 : static_cast<std::size_t>(size));
  switch (kind) {
    case REC_KIND_AVI:
      valid_ = DataLineAnalyzeAVI(fileName);
      break;
    case REC_KIND_RAW:
    case REC_KIND_BW:
      valid_ = AnalyzeRaw(fileName);
      break;
    case REC_KIND_FRM:
      valid_ = AnalyzeFrm(bytes);
      break;
    default:
      valid_ = AnalyzeDat(bytes);
      break;
  }
  if (!valid_) Discard();
}

CRecordingDataAnalyze::CRecordingDataAnalyze(const std::string &path, const CRecordingDataOptions &options,
                                             Services services) {
  Init(options, REC_KIND_DAT, std::move(services));
  path_ = path;
  // Only as many bytes as the header announces and the file holds are read; AnalyzeDat judges them.
  formats::InputFile file;
  std::vector<std::uint8_t> bytes(DatHeader::kSize);
  if (file.Open(path) && file.Size() >= DatHeader::kSize && file.ReadAt(0, bytes)) {
    const DatHeader head =
        DatHeader::Decode(std::span<const std::uint8_t, DatHeader::kSize>(bytes.data(), DatHeader::kSize));
    const std::uint64_t want =
        std::min<std::uint64_t>(file.Size(), DatHeader::kSize + std::uint64_t{head.num_of_scan});
    if (DatHeader::SampleBytesOf(head.data_width) != 0 && want > DatHeader::kSize) {
      bytes.resize(static_cast<std::size_t>(want));
      if (!file.ReadAt(DatHeader::kSize, std::span(bytes).subspan(DatHeader::kSize)))
        bytes.resize(DatHeader::kSize);
    }
  } else {
    bytes.clear();
  }
  valid_ = AnalyzeDat(bytes);
  if (!valid_) Discard();
}

CRecordingDataAnalyze::~CRecordingDataAnalyze() = default;

void CRecordingDataAnalyze::Discard() {
  current_ = -1;
  held_.clear();
  pathFrames_.reset();
  frames_.clear();
  lineStarts_.clear();
  firstWidth_ = firstHeight_ = 0;
}

void CRecordingDataAnalyze::Init(const CRecordingDataOptions &options, int kind, Services services) {
  options_ = options;
  kind_ = kind;
  services_ = std::move(services);
  report_ = services_.report != nullptr ? services_.report : &DefaultDecoderReport();
}

// ---- DAT recordings -----------------------------------------------------------------------------

bool CRecordingDataAnalyze::AnalyzeDat(std::span<const std::uint8_t> bytes) {
  vcidFilter_ = services_.vcidFilter ? services_.vcidFilter() : ReadVcidFilter();

  auto recording = ParseDatRecording(bytes);
  if (bytes.size() >= DatHeader::kSize) {
    header_ = DatHeader::Decode(bytes.first<DatHeader::kSize>());
  }
  if (!recording) {
    switch (recording.code()) {
      case formats::FormatErrc::kShortHeader:
        report_->Message(decoder_text::kHeadReadError);
        break;
      case formats::FormatErrc::kBadField:
        report_->Message(decoder_text::kDataWidthError);
        break;
      default:
        report_->Message(decoder_text::kBodyReadError);
        break;
    }
    return false;
  }

  const bool mipi = header_.IsMipi();
  const int type = options_.PictureType;
  decoder::DatScanSettings settings;
  settings.dataWidth = header_.data_width;
  settings.mipi = mipi;
  settings.syncMode = options_.SyncMode;
  settings.vcidFilter = vcidFilter_;
  mipiChannel_ = decoder::MipiChannel(vcidFilter_);
  settings.mipiPixelsPerSample = decoder::MipiPixelsPerSample(type);
  // Samples per pixel, for PixelOffsetAt: a 2-byte pixel spans two 16-bit samples; a MIPI word
  // carries several pixels.
  if (mipi) {
    pixelStepNum_ = 1;
    pixelStepDen_ = static_cast<int>(settings.mipiPixelsPerSample);
  } else {
    const bool twoBytePixels = type == 0 || type == 1 || type == 3 || type == 4 || type == 5;
    pixelStepNum_ = header_.data_width == 1 && twoBytePixels ? 2 : 1;
    pixelStepDen_ = 1;
  }

  // Walks over pieces of the recording feed the other threads, which convert each frame as soon as
  // its walk has completed it, while its samples are still in the cache: conversions go before the
  // walks still waiting, so a thread begins another walk only when no frame waits for it. Half as
  // many walks as threads keep the walks' reading level with the conversions; fewer leave threads
  // idle at the end, behind the last walk, when some threads share their processors with other work.
  const std::span<const std::uint8_t> samples = recording->samples;
  const unsigned threads = ThreadCount();
  const std::size_t walks = std::clamp(threads / 2, 1u, 8u);
  const std::vector<decoder::DatScanPiece> pieces = decoder::SplitDatSamples(samples, settings, walks);
  const bool banded = threads > 1 && !mipi && header_.data_width == 1 && LinePixelsAreWidth(type);
  const int polarity = SamplePolarity(options_);
  struct Piece {
    decoder::DatScanResult scan;
    std::deque<CFrameInfo> frames;  // a deque: a frame stays where it is while more are added
  };
  std::vector<Piece> walked(pieces.size());
  {
    decoder::FramePool pool(threads);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      pool.Submit([&, k] {
        Piece &piece = walked[k];
        piece.scan = decoder::ScanDatPiece(
            samples, settings, pieces[k], [&](std::size_t, const decoder::DatFrameSpan &f) {
              CFrameInfo &frame = piece.frames.emplace_back(f.height, f.width, 0);
              const auto bytes = samples.subspan(f.firstByte, f.endByte - f.firstByte);
              if (banded && SubmitSampleBands(pool, frame, bytes, f, type, polarity, options_.RawDataBit))
                return;
              pool.SubmitFirst([this, &frame, bytes, mipi] { ConvertSampleFrame(frame, bytes, mipi); });
            });
      });
    }
    pool.Finish();
  }

  bool syncModeError = false, lineCountZero = false;
  std::size_t count = 0;
  for (const Piece &piece : walked) {
    syncModeError |= piece.scan.syncModeError;
    lineCountZero |= piece.scan.error == decoder::DatScanError::kLineCountZero;
    count += piece.scan.frames.size();
  }
  if (syncModeError) report_->Message(decoder_text::kSyncModeError);
  if (lineCountZero) {
    report_->Message(decoder_text::kLineCountZero);
    return false;
  }
  if (count == 0) {
    report_->Message(decoder_text::kFrameCountZero);
    return false;
  }
  frames_.reserve(count);
  lineStarts_.reserve(count);
  for (Piece &piece : walked) {
    for (CFrameInfo &frame : piece.frames) {
      frame.index = static_cast<int>(frames_.size());
      frames_.push_back(std::move(frame));
    }
    for (decoder::DatFrameSpan &f : piece.scan.frames) lineStarts_.push_back(std::move(f.lineStarts));
  }
  // The first frame as shown: RAW pictures of 16-bit samples come out twice as wide as listed.
  firstWidth_ = frames_.front().width;
  firstHeight_ = frames_.front().height;
  current_ = 0;
  return true;
}

void CRecordingDataAnalyze::ConvertSampleFrame(CFrameInfo &frame, std::span<const std::uint8_t> samples,
                                               bool mipi) const {
  const int polarity = SamplePolarity(options_);
  const int type = options_.PictureType;
  if (type < 0 || type > 13) return;
  if (mipi) {
    // The converter reads the picture samples of channel 0; another channel's bits are put there.
    std::vector<std::uint8_t> moved;
    if (mipiChannel_ != 0) {
      moved = MoveChannelToZero(samples, mipiChannel_);
      samples = moved;
    }
    switch (type) {
      case 1:
        return;
      case 2:
      case 6:
      case 7:
      case 8:
      case 9:
      case 13:
        frame.ConvertMipiSamples(samples.data(), samples.size(), type, options_.RawDataBit);
        return;
      default:
        frame.ConvertMipiSamples(samples.data(), samples.size(), 0, options_.RawDataBit);
        return;
    }
  }
  if (type == 1) {
    frame.ConvertRgb565Samples(samples.data(), samples.size(), kRgb565ByteOrder, polarity);
  } else {
    frame.ConvertParallelSamples(samples.data(), samples.size(), header_.data_width, polarity, type,
                                 options_.RawDataBit);
  }
}

// ---- Frame files --------------------------------------------------------------------------------

bool CRecordingDataAnalyze::AnalyzeFrm(std::span<const std::uint8_t> bytes) {
  static constexpr char kId[] = "Frame data";
  std::copy_n(kId, DatHeader::kIdSize, header_.ID.begin());
  header_.num_of_scan = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes.size(), 0xFFFFFFFFu));
  header_.data_width = 1;

  std::deque<CFrameInfo> staged;
  {
    decoder::FramePool pool(ThreadCount());
    FrameRecordWalker walker(bytes);
    while (auto record = walker.Next()) {
      if (!FitsInt(record->header.width) || !FitsInt(record->header.height)) break;
      // A record of no width, no height or no data bytes names no frame: the walk goes on after it.
      if (record->header.width == 0 || record->header.height == 0 || record->data.empty()) continue;
      CFrameInfo &frame =
          staged.emplace_back(static_cast<int>(record->header.height), static_cast<int>(record->header.width),
                              static_cast<int>(staged.size()));
      pool.Submit([this, &frame, data = record->data] { ConvertFrameData(frame, data); });
    }
    pool.Finish();
  }
  for (CFrameInfo &frame : staged) frames_.push_back(std::move(frame));
  if (frames_.empty()) return false;
  MakeCurrent(0);
  return true;
}

void CRecordingDataAnalyze::ConvertFrameData(CFrameInfo &frame, std::span<const std::uint8_t> pixels) const {
  const int type = options_.PictureType;
  if (type == 1) {
    frame.ConvertRgb565Bytes(pixels.data(), pixels.size(), kRgb565ByteOrder, 0);
  } else if (type == 13) {
    frame.ConvertRgb24Bytes(pixels.data(), pixels.size(), 0);
  } else if (type >= 0 && type <= 12) {
    frame.ConvertFrameBytes(pixels.data(), pixels.size(), type, options_.RawDataBit, 0);
  }
}

// ---- AVI files and frame lists ------------------------------------------------------------------

bool CRecordingDataAnalyze::DataLineAnalyzeAVI(const std::string &fileName) {
  auto source = std::make_unique<PathFrames>(report_);
  KEX::CKEXBulkData &bulk = source->bulk;
  KEX::CKEXGeneratorViewBulkData converter;
  KEX::ConvertParams params;

  if (bulk.CreateObject(fileName) == 0) {
    report_->DebugOutput(std::string("CRecordingDataAnalyze::DataLineAnalyzeAVI") +
                         "(): CKEXBulkData::CreateObject() failed. Path:'" + fileName + "'");
    return false;
  }
  switch (options_.PictureType) {
    case 6:
      params.SetPictureType(6);
      break;
    case 7:
      params.SetPictureType(7);
      break;
    case 8:
      params.SetPictureType(11);
      break;
    case 13:
      params.SetPictureType(12);
      break;
    default:
      // The generator shows every other picture as UYVY, and so does the decoder.
      params.SetPictureType(2);
      options_.PictureType = 0;
      break;
  }

  // Every file of a frame list, one after the other. A file's frames share its frame header, so
  // reading and converting its first frame tells the size of all of them (and whether the reader and
  // the converter take the file at all); the pictures are read when they are shown. A file whose
  // header describes no picture holds no frame (its reader counts none), however long it is, so the
  // frames listed are never more than the files' whole records of picture bytes.
  const int count = bulk.GetFrameCount();
  if (count <= 0) return false;
  int first = 0;
  for (unsigned file = 0; file < bulk.GetFileCount() && first < count; ++file) {
    const KEX::CKEXBulkDataInfo *info = bulk.GetInfo(file);
    const int inFile = std::min(info != nullptr ? info->GetFrameCount() : 0, count - first);
    if (inFile <= 0) continue;
    if (bulk.GoTo(first) == 0 || converter.Convert(bulk, params) == 0) return false;
    const KEX::BitmapHeader &bitmap = converter.GetBitmapHeader();
    if (bitmap.biWidth <= 0 || bitmap.biHeight <= 0) return false;
    for (int k = 0; k < inFile; ++k)
      frames_.emplace_back(bitmap.biHeight, bitmap.biWidth, static_cast<int>(frames_.size()));
    first += inFile;
  }
  if (static_cast<int>(frames_.size()) != count) return false;
  source->Quiet();
  pathFrames_ = std::move(source);
  MakeCurrent(0);
  return true;
}

// ---- Headerless raw files -----------------------------------------------------------------------

bool CRecordingDataAnalyze::AnalyzeRaw(const std::string &fileName) {
  options_.PictureType = 7;  // RAW-12bit
  auto source = std::make_unique<PathFrames>(report_);
  source->raw = true;
  KEX::CKEXBulkData &bulk = source->bulk;
  bulk.SetRawGeometry(KEX::RawGeometry{kRawWidth, kRawHeight, 16, 0});
  if (bulk.CreateObject(fileName) == 0 || bulk.GetType() != KEX::BULK_RAW) return false;
  KEX::CKEXBulkDataInfo *info = bulk.GetInfo(0);
  if (info == nullptr) return false;
  // Whole chunks only: the bytes after the last one are not a frame.
  const std::uint64_t whole = info->FileSize() / kRawFrameBytes;
  const int count =
      static_cast<int>(std::min<std::uint64_t>(whole, static_cast<std::uint64_t>(info->GetFrameCount())));
  if (count <= 0 || info->SeekTo(0) == 0) return false;
  for (int i = 0; i < count; ++i) frames_.emplace_back(kRawHeight, kRawWidth, i);
  source->Quiet();
  pathFrames_ = std::move(source);
  MakeCurrent(0);
  return true;
}

// ---- Conversion threads -------------------------------------------------------------------------

unsigned CRecordingDataAnalyze::ThreadCount() const {
  if (services_.threads != 0) return services_.threads;
  return std::min(decoder::FreeProcessors(), kMaxThreads);
}

// ---- Navigation ---------------------------------------------------------------------------------

bool CRecordingDataAnalyze::GoToFrame(int index) {
  if (index < 0 || index >= FrameCount()) return false;
  MakeCurrent(index);
  return true;
}

CFrameInfo *CRecordingDataAnalyze::FrameAt(int index) {
  if (index < 0 || index >= FrameCount()) return nullptr;
  Hold(index);
  return &frames_[static_cast<std::size_t>(index)];
}

void CRecordingDataAnalyze::MakeCurrent(int index) {
  Hold(index);
  current_ = index;
}

void CRecordingDataAnalyze::Hold(int index) {
  CFrameInfo &frame = frames_[static_cast<std::size_t>(index)];
  if (const auto at = std::find(held_.begin(), held_.end(), index); at != held_.end()) {
    held_.erase(at);
  } else if (pathFrames_ != nullptr) {
    pathFrames_->Fill(*this, frame, index);
  }
  held_.push_back(index);
  while (held_.size() > kHeldPictures) {
    auto oldest = held_.begin();
    if (*oldest == current_) ++oldest;  // the frame shown keeps its picture
    CFrameInfo &gone = frames_[static_cast<std::size_t>(*oldest)];
    held_.erase(oldest);
    gone.FreeDib();
    if (pathFrames_ != nullptr) {
      gone.FreeYuv();
      gone.FreeRgb565();
    }
  }
}

namespace {

bool SameSize(const CFrameInfo &a, const CFrameInfo &b) { return a.width == b.width && a.height == b.height; }

}  // namespace

bool CRecordingDataAnalyze::NextSizeChange() {
  const int i = CurrentFrameIndex();
  const int n = FrameCount();
  if (i >= n - 1) return false;
  int target = n - 1;
  for (int k = i + 1; k < n; ++k) {
    if (!SameSize(frames_[k], frames_[i])) {
      target = k;
      break;
    }
  }
  MakeCurrent(target);
  return true;
}

bool CRecordingDataAnalyze::PrevSizeChange() {
  const int i = CurrentFrameIndex();
  if (i == 0) return false;
  int target = 0;
  for (int k = i - 1; k >= 0; --k) {
    if (!SameSize(frames_[k], frames_[i])) {
      target = k;
      break;
    }
  }
  MakeCurrent(target);
  return true;
}

int CRecordingDataAnalyze::PixelOffsetAt(int x, int y) const {
  if (current_ < 0 || (firstWidth_ == 0 && firstHeight_ == 0)) return 0;
  if (x < 0 || y < 0 || x >= firstWidth_ || y >= firstHeight_) return 0;
  if (static_cast<std::size_t>(current_) >= lineStarts_.size()) return 0;
  const std::vector<std::uint32_t> &lines = lineStarts_[current_];
  if (static_cast<std::size_t>(y) >= lines.size()) return 0;
  const std::uint64_t sample = lines[y] + std::uint64_t{static_cast<unsigned>(x)} *
                                              static_cast<unsigned>(pixelStepNum_) /
                                              static_cast<unsigned>(pixelStepDen_);
  return sample > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? 0 : static_cast<int>(sample);
}
