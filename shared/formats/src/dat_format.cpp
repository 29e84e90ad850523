// Byte layout of DatHeader, the sample word accessors and the record file readers.
#include "formats/dat_format.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "formats/byte_order.h"
#include "formats/file_io.h"

using formats::Expected;
using formats::FormatErrc;
using formats::Status;

namespace {

// Converts recording headers between fields and 60 packed little-endian bytes, splits sample words
// into flags and data, and reads recordings from memory or from files. Encode and Decode mirror
// each other offset by offset, so a change to one needs the same change to the other. Decode
// accepts whatever the bytes hold; the checks sit in its callers, with ParseDatRecording the one
// that refuses an unknown data_width. The text fields have fixed lengths and need no closing zero.
template <std::size_t N>
void PutText(std::uint8_t *out, const std::array<char, N> &text) {
  std::memcpy(out, text.data(), N);
}

template <std::size_t N>
std::array<char, N> GetText(const std::uint8_t *in) {
  std::array<char, N> text{};
  std::memcpy(text.data(), in, N);
  return text;
}

// Formats into a roomy buffer and keeps exactly N characters, so an out-of-range value can never
// spill into the next field.
template <std::size_t N, class... Args>
std::array<char, N> FixedText(const char *format, Args... args) {
  // Zero-filled, so text shorter than N is padded with zero bytes. N must not exceed this buffer's
  // size, as the copy below takes N bytes from it.
  char buffer[64] = {};
  std::snprintf(buffer, sizeof buffer, format, args...);
  std::array<char, N> text{};
  std::memcpy(text.data(), buffer, N);
  return text;
}

}  // namespace

// Each field is stored at its own offset because the layout has no alignment gaps: the 32-bit
// num_of_scan starts at byte 15, for example. The last field ends at 56 + 4 = 60.
void DatHeader::Encode(std::span<std::uint8_t, kSize> out) const {
  std::uint8_t *p = out.data();
  PutText(p + 0, ID);
  p[10] = version_of_firmware;
  p[11] = version_of_hardware;
  formats::StoreLe16(p + 12, num_of_hardware);
  p[14] = compression_flag;
  formats::StoreLe32(p + 15, num_of_scan);
  formats::StoreLe16(p + 19, data_width);
  formats::StoreLe16(p + 21, channel_order);
  formats::StoreLe16(p + 23, ad_range);
  // The double travels as its raw 64-bit pattern, so it comes back from Decode bit for bit.
  formats::StoreLe64(p + 25, std::bit_cast<std::uint64_t>(scan_rate));
  formats::StoreLe16(p + 33, num_of_channel_range);
  PutText(p + 35, start_date);
  PutText(p + 43, start_time);
  PutText(p + 51, start_millisec);
  p[54] = board_kind;
  p[55] = reserve;
  formats::StoreLe32(p + 56, offset);
}

std::array<std::uint8_t, DatHeader::kSize> DatHeader::Encode() const {
  std::array<std::uint8_t, kSize> bytes{};
  Encode(std::span<std::uint8_t, kSize>(bytes));
  return bytes;
}

DatHeader DatHeader::Decode(std::span<const std::uint8_t, kSize> in) {
  const std::uint8_t *p = in.data();
  DatHeader h;
  h.ID = GetText<kIdSize>(p + 0);
  h.version_of_firmware = p[10];
  h.version_of_hardware = p[11];
  h.num_of_hardware = formats::LoadLe16(p + 12);
  h.compression_flag = p[14];
  h.num_of_scan = formats::LoadLe32(p + 15);
  h.data_width = formats::LoadLe16(p + 19);
  h.channel_order = formats::LoadLe16(p + 21);
  h.ad_range = formats::LoadLe16(p + 23);
  h.scan_rate = std::bit_cast<double>(formats::LoadLe64(p + 25));
  h.num_of_channel_range = formats::LoadLe16(p + 33);
  h.start_date = GetText<8>(p + 35);
  h.start_time = GetText<8>(p + 43);
  h.start_millisec = GetText<3>(p + 51);
  h.board_kind = p[54];
  h.reserve = p[55];
  h.offset = formats::LoadLe32(p + 56);
  return h;
}

// Checks the length alone. Extra bytes after the header are ignored, and the field values are left
// for the caller to judge.
Expected<DatHeader> DatHeader::Parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSize) {
    return Status::Fail(FormatErrc::kShortHeader,
                        "recording header: " + std::to_string(bytes.size()) + " bytes present, 60 needed");
  }
  return Decode(bytes.first<kSize>());
}

std::array<char, DatHeader::kIdSize> DatHeader::MakeId(std::string_view productVersion) {
  std::string joined = "ZORMon";
  joined += productVersion;
  // Text that is too long keeps its first nine characters and its very last one. Version "1.0.25"
  // joins to "ZORMon1.0.25" and becomes "ZORMon1.05". Shorter text leaves zeros at the end, where
  // IdText stops.
  if (joined.size() > kIdSize) joined = joined.substr(0, kIdSize - 1) + joined.back();
  std::array<char, kIdSize> id{};
  std::copy(joined.begin(), joined.end(), id.begin());
  return id;
}

void DatHeader::SetStartTime(const formats::LocalTime &t) {
  // The double remainder keeps the year within 0 to 99 even when it is negative: 2024 gives 24,
  // and -1 gives 99.
  start_date = FixedText<8>("%02d/%02d/%02d", ((t.year % 100) + 100) % 100, t.month, t.day);
  start_time = FixedText<8>("%02d:%02d:%02d", t.hour, t.minute, t.second);
  // Padded with spaces, not zeros: 7 milliseconds become two spaces and a 7.
  start_millisec = FixedText<3>("%3d", t.millisecond);
}

std::string DatHeader::IdText() const {
  const auto end = std::find(ID.begin(), ID.end(), '\0');
  return std::string(ID.begin(), end);
}

// Zero marks a width that is not supported. ParseDatRecording and DatSampleSpan test for it before
// they use the size.
unsigned DatHeader::SampleBytesOf(std::uint16_t dataWidth) {
  switch (dataWidth) {
    case 1:
      return 2;
    case 2:
      return 4;
    case 3:
      return 8;
    default:
      return 0;
  }
}

// Any width other than 1 or 2 reads eight bytes, so the caller must have checked the width and
// must have that many bytes at p.
DatSample DatSample::Load(const std::uint8_t *p, std::uint16_t dataWidth) {
  switch (dataWidth) {
    case 1:
      return DatSample(formats::LoadLe16(p), dataWidth);
    case 2:
      return DatSample(formats::LoadLe32(p), dataWidth);
    default:
      return DatSample(formats::LoadLe64(p), dataWidth);
  }
}

// For 16-bit samples this is the whole word, data byte included. The wider samples keep their
// flags above the data: the 32-bit word 0x12345678 gives flags 0x1234 and data 0x5678.
std::uint16_t DatSample::FlagUnit() const {
  switch (dataWidth_) {
    case 1:
      return static_cast<std::uint16_t>(word_);
    case 2:
      return static_cast<std::uint16_t>(word_ >> 16);
    default:
      return static_cast<std::uint16_t>(word_ >> 32);
  }
}

std::uint32_t DatSample::Data() const {
  switch (dataWidth_) {
    case 1:
      return static_cast<std::uint32_t>(word_ & 0xFF);
    case 2:
      return static_cast<std::uint32_t>(word_ & 0xFFFF);
    default:
      return static_cast<std::uint32_t>(word_);
  }
}

// Takes 24 bits from a 32-bit sample, so its top byte is also the low byte of FlagUnit: 0x12345678
// gives 0x345678. The other widths fall back to Data.
std::uint32_t DatSample::Rgb24Data() const {
  return dataWidth_ == 2 ? static_cast<std::uint32_t>(word_ & 0xFFFFFF) : Data();
}

DatSampleSpan::DatSampleSpan(std::span<const std::uint8_t> bytes, std::uint16_t dataWidth)
    : bytes_(bytes), dataWidth_(dataWidth), sampleBytes_(DatHeader::SampleBytesOf(dataWidth)) {
  // An incomplete sample at the end is not counted: ten bytes of 32-bit samples give a count of 2.
  // An unsupported width gives an empty span instead of a division by zero.
  count_ = sampleBytes_ == 0 ? 0 : bytes.size() / sampleBytes_;
}

// The returned view points into the caller's bytes, which must outlive it.
Expected<DatRecordingView> ParseDatRecording(std::span<const std::uint8_t> bytes) {
  auto header = DatHeader::Parse(bytes);
  if (!header) return header.status();
  if (header->SampleBytes() == 0) {
    return Status::Fail(FormatErrc::kBadField, "recording header: data_width " +
                                                   std::to_string(header->data_width) +
                                                   " is not 1, 2 or 3 (16-, 32- or 64-bit samples)");
  }
  const std::uint64_t present = bytes.size() - DatHeader::kSize;
  // num_of_scan is compared as a number of bytes, not of samples. Bytes beyond it are left out of
  // the view.
  if (header->num_of_scan > present) {
    return Status::Fail(FormatErrc::kShortData, "recording: num_of_scan " +
                                                    std::to_string(header->num_of_scan) + " bytes, " +
                                                    std::to_string(present) + " present");
  }
  return DatRecordingView{*header, bytes.subspan(DatHeader::kSize, header->num_of_scan)};
}

// A file shorter than the header yields a short prefix, which Parse then reports as kShortHeader.
// The sample data is not looked at, so a header can be read even if its recording is cut off.
Expected<DatHeader> ReadDatHeaderFile(const std::string &path) {
  auto bytes = formats::ReadFilePrefix(path, DatHeader::kSize);
  if (!bytes) return bytes.status();
  return DatHeader::Parse(*bytes);
}

// Returns the header followed by num_of_scan bytes, the form that ParseDatRecording takes;
// anything later in the file is dropped. The data_width is not checked here.
Expected<std::vector<std::uint8_t>> ReadDatFile(const std::string &path, std::uint64_t maxBytes) {
  formats::InputFile file;
  if (Status s = file.Open(path); !s) return s;
  std::array<std::uint8_t, DatHeader::kSize> head{};
  if (file.Size() < DatHeader::kSize) {
    return Status::Fail(FormatErrc::kShortHeader, path + ": " + std::to_string(file.Size()) +
                                                      " bytes, shorter than the recording header");
  }
  if (Status s = file.ReadAt(0, head); !s) return s;
  const DatHeader header = DatHeader::Decode(head);
  // Widened before the sum, so a num_of_scan near the 32-bit limit cannot wrap. Both checks below
  // run before memory is taken for the recording.
  const std::uint64_t total = DatHeader::kSize + std::uint64_t{header.num_of_scan};
  if (total > file.Size()) {
    return Status::Fail(FormatErrc::kShortData, path + ": num_of_scan " + std::to_string(header.num_of_scan) +
                                                    " passes the end of the file");
  }
  if (total > maxBytes) {
    return Status::Fail(FormatErrc::kTooLarge, path + ": recording of " + std::to_string(total) +
                                                   " bytes, at most " + std::to_string(maxBytes) + " taken");
  }
  std::vector<std::uint8_t> bytes(total);
  if (Status s = file.ReadAt(0, bytes); !s) return s;
  return bytes;
}
