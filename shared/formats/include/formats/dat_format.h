// The recording header DatHeader and the sample words DatSample of record files and hand-overs.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/local_time.h"
#include "formats/status.h"

// The 60-byte little-endian header in front of every recording: record files (".dat"), "SharedMonr"
// after a delivery and the viewer's own copy. Members hold host values; Encode and Decode do the
// byte layout field by field, so the struct's own padding never reaches a file.
struct DatHeader {
  static constexpr std::size_t kSize = 60;
  static constexpr std::size_t kIdSize = 10;

  std::array<char, kIdSize> ID{};  // product text, zero-padded; no terminator at 10 characters
  std::uint8_t version_of_firmware = 0;
  std::uint8_t version_of_hardware = 0;
  std::uint16_t num_of_hardware = 0;
  std::uint8_t compression_flag = 0;
  std::uint32_t num_of_scan = 0;  // sample bytes that follow the header
  std::uint16_t data_width = 0;   // 1 = 16-bit, 2 = 32-bit, 3 = 64-bit samples
  std::uint16_t channel_order = 0;
  std::uint16_t ad_range = 0;
  double scan_rate = 0.0;
  std::uint16_t num_of_channel_range = 0;
  std::array<char, 8> start_date{};      // "%y/%m/%d"
  std::array<char, 8> start_time{};      // "%H:%M:%S"
  std::array<char, 3> start_millisec{};  // "%3d"
  std::uint8_t board_kind = 0;           // not 0: MIPI sample layout
  std::uint8_t reserve = 0;
  std::uint32_t offset = 0;

  void Encode(std::span<std::uint8_t, kSize> out) const;
  std::array<std::uint8_t, kSize> Encode() const;
  static DatHeader Decode(std::span<const std::uint8_t, kSize> in);
  // The header at the start of `bytes`; kShortHeader when fewer than 60 bytes are present.
  static formats::Expected<DatHeader> Parse(std::span<const std::uint8_t> bytes);

  // The ID of a recording made by ZORMon of the given product version: "ZORMon" and the version;
  // a joined text longer than 10 characters keeps its first 9 and its last character
  // ("4.5.0.3" gives "ZORMon4.53"); an empty version gives "ZORMon". Shorter texts are zero-padded.
  static std::array<char, kIdSize> MakeId(std::string_view productVersion);
  // start_date, start_time and start_millisec from a local time.
  void SetStartTime(const formats::LocalTime &t);

  std::string IdText() const;  // ID up to its first zero byte
  // Bytes per sample for data_width 1, 2 and 3; 0 for any other value.
  unsigned SampleBytes() const { return SampleBytesOf(data_width); }
  static unsigned SampleBytesOf(std::uint16_t dataWidth);
  bool IsMipi() const { return board_kind != 0; }

  friend bool operator==(const DatHeader &, const DatHeader &) = default;
};

// One row of the DAT information list: a header field's name, byte offset and size.
struct DatHeaderField {
  std::string_view name;
  std::uint8_t offset;
  std::uint8_t size;
};
inline constexpr std::array<DatHeaderField, 17> kDatHeaderFields{{
    {"ID", 0, 10},
    {"version_of_firmware", 10, 1},
    {"version_of_hardware", 11, 1},
    {"num_of_hardware", 12, 2},
    {"compression_flag", 14, 1},
    {"num_of_scan", 15, 4},
    {"data_width", 19, 2},
    {"channel_order", 21, 2},
    {"ad_range", 23, 2},
    {"scan_rate", 25, 8},
    {"num_of_channel_range", 33, 2},
    {"start_date", 35, 8},
    {"start_time", 43, 8},
    {"start_millisec", 51, 3},
    {"board_kind", 54, 1},
    {"reserve", 55, 1},
    {"offset", 56, 4},
}};

// One sample word of a recording, 16, 32 or 64 bits wide, exactly as the board recorded it.
// The levels below are the recorded bit values; which level is active is each reader's setting.
class DatSample {
public:
  constexpr DatSample(std::uint64_t word, std::uint16_t dataWidth) : word_(word), dataWidth_(dataWidth) {}
  // Reads one little-endian word of DatHeader::SampleBytesOf(dataWidth) bytes at `p`.
  static DatSample Load(const std::uint8_t *p, std::uint16_t dataWidth);

  std::uint64_t Word() const { return word_; }
  std::uint16_t DataWidth() const { return dataWidth_; }

  // Parallel layout (board_kind 0): the flag unit is the 16-bit unit above the data bits
  // (bits 0-15 of a 16-bit sample, 16-31 of a 32-bit one, 32-47 of a 64-bit one).
  std::uint16_t FlagUnit() const;
  bool VSync() const { return (FlagUnit() >> 8) & 1; }
  bool HSync() const { return (FlagUnit() >> 9) & 1; }
  std::uint32_t Data() const;       // bits 0-7, 0-15 or 0-31 by the sample width
  std::uint32_t Rgb24Data() const;  // bits 0-23 of a 32-bit sample of 24-bit RGB; Data() otherwise

  // MIPI layout (board_kind 1, 64-bit samples). Channels 0..3; any other channel reads false.
  std::uint32_t MipiData() const { return static_cast<std::uint32_t>(word_); }
  std::uint16_t MipiFlags() const { return static_cast<std::uint16_t>(word_ >> 32); }  // bits 32-47
  bool DataEnable(unsigned channel) const { return ChannelBit(channel, 0); }
  bool LineSync(unsigned channel) const { return ChannelBit(channel, 1); }   // HS of the channel
  bool FrameSync(unsigned channel) const { return ChannelBit(channel, 2); }  // VS of the channel
  std::uint8_t VirtualChannel() const { return static_cast<std::uint8_t>((word_ >> 44) & 0xF); }
  std::uint8_t DataType() const { return static_cast<std::uint8_t>((word_ >> 48) & 0x3F); }
  bool EccError0() const { return (word_ >> 54) & 1; }
  bool EccError1() const { return (word_ >> 55) & 1; }
  bool CrcError() const { return (word_ >> 56) & 1; }

private:
  bool ChannelBit(unsigned channel, unsigned which) const {
    return channel < 4 && ((word_ >> (32 + 3 * channel + which)) & 1);
  }
  std::uint64_t word_;
  std::uint16_t dataWidth_;
};

// The samples of a recording as words; a trailing partial word is not a sample.
class DatSampleSpan {
public:
  DatSampleSpan() = default;
  DatSampleSpan(std::span<const std::uint8_t> bytes, std::uint16_t dataWidth);

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  unsigned SampleBytes() const { return sampleBytes_; }
  DatSample operator[](std::size_t i) const {
    return DatSample::Load(bytes_.data() + i * sampleBytes_, dataWidth_);
  }

private:
  std::span<const std::uint8_t> bytes_;
  std::uint16_t dataWidth_ = 0;
  unsigned sampleBytes_ = 0;
  std::size_t count_ = 0;
};

// A recording in memory: its header and the num_of_scan sample bytes behind it.
struct DatRecordingView {
  DatHeader header;
  std::span<const std::uint8_t> samples;
  DatSampleSpan Samples() const { return DatSampleSpan(samples, header.data_width); }
};

// Reads a recording from untrusted bytes (a record file, "SharedMonr", "SharedViewOnly"):
// kShortHeader when the 60-byte header is not there, kBadField when data_width is not 1, 2 or 3,
// kShortData when num_of_scan claims more bytes than follow the header. Bytes after the samples
// (a record file's padding) are ignored.
formats::Expected<DatRecordingView> ParseDatRecording(std::span<const std::uint8_t> bytes);

// The header of a record file; reads only its first 60 bytes.
formats::Expected<DatHeader> ReadDatHeaderFile(const std::string &path);
// A record file's header and num_of_scan sample bytes (without the padding behind them): kShortHeader
// or kShortData when the file does not hold them, kTooLarge when they pass maxBytes. The fields are
// not judged here; ParseDatRecording does that on the result.
formats::Expected<std::vector<std::uint8_t>> ReadDatFile(const std::string &path, std::uint64_t maxBytes);
