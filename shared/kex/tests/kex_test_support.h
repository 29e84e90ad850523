// Fixtures of the bulk-data tests: a temporary folder, a recording message box and an AVI builder.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/message_box.h"
#include "file_bytes.h"
#include "formats/byte_order.h"
#include "scratch_folder.h"

namespace kextest {

using Bytes = std::vector<std::uint8_t>;

class TempDir : public ScratchDir {
public:
  std::string operator/(const std::string &name) const { return File(name); }
};

inline void WriteText(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class RecordingBoxes : public CMessageBoxPort {
public:
  void ShowExclamation(const std::string &text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// Bytes whose value tells their position, so that a frame read from the wrong place shows.
inline Bytes Pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

// A RIFF chunk: identifier, little-endian size, body, pad byte for an odd size.
inline void AppendChunk(Bytes &out, const char *id, const Bytes &body, bool pad = true) {
  out.insert(out.end(), id, id + 4);
  std::uint8_t size[4];
  formats::StoreLe32(size, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), size, size + 4);
  out.insert(out.end(), body.begin(), body.end());
  if (pad && body.size() % 2 == 1) out.push_back(0);
}
inline Bytes List(const char *type, const Bytes &content) {
  Bytes body(type, type + 4);
  body.insert(body.end(), content.begin(), content.end());
  return body;
}
inline Bytes Le32(std::uint32_t v) {
  Bytes b(4);
  formats::StoreLe32(b.data(), v);
  return b;
}

// A small AVI file of one stream, as a capture program writes it.
struct AviSpec {
  std::uint32_t width = 4;
  std::uint32_t height = 2;
  const char *streamType = "vids";
  const char *handler = "YUY2";  // four characters; nullptr for four zero bytes
  bool withStrf = true;
  std::int32_t strfHeight = 0;  // 0: -height (top-down)
  std::uint16_t bitCount = 16;
  std::vector<Bytes> frames;
  bool audioFirst = false;
};

inline Bytes BuildAvi(const AviSpec &spec) {
  Bytes avih(56, 0);
  formats::StoreLe32(&avih[16], static_cast<std::uint32_t>(spec.frames.size()));  // dwTotalFrames
  formats::StoreLe32(&avih[24], 1);                                               // dwStreams
  formats::StoreLe32(&avih[32], spec.width);
  formats::StoreLe32(&avih[36], spec.height);
  Bytes strh(56, 0);
  const char *type = spec.audioFirst ? "auds" : spec.streamType;
  std::copy(type, type + 4, strh.begin());
  if (spec.handler != nullptr && !spec.audioFirst)
    std::copy(spec.handler, spec.handler + 4, strh.begin() + 4);
  Bytes strl;
  AppendChunk(strl, "strh", strh);
  if (spec.withStrf) {
    Bytes strf(40, 0);
    formats::StoreLe32(&strf[0], 40);
    formats::StoreLe32(&strf[4], spec.width);
    const std::int32_t h = spec.strfHeight != 0 ? spec.strfHeight : -static_cast<std::int32_t>(spec.height);
    formats::StoreLe32(&strf[8], static_cast<std::uint32_t>(h));
    formats::StoreLe16(&strf[12], 1);
    formats::StoreLe16(&strf[14], spec.bitCount);
    AppendChunk(strl, "strf", strf);
  }
  Bytes hdrl;
  AppendChunk(hdrl, "avih", avih);
  AppendChunk(hdrl, "LIST", List("strl", strl));
  Bytes movi;
  for (const Bytes &frame : spec.frames) AppendChunk(movi, "00dc", frame);
  Bytes idx1(16 * spec.frames.size(), 0);
  Bytes riff;
  AppendChunk(riff, "LIST", List("hdrl", hdrl));
  AppendChunk(riff, "JUNK", Bytes(6, 0));
  AppendChunk(riff, "LIST", List("movi", movi));
  AppendChunk(riff, "idx1", idx1);
  Bytes file;
  AppendChunk(file, "RIFF", List("AVI ", riff));
  return file;
}

// Runs ffmpeg quietly; false when it is missing or fails.
inline bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }
inline bool Ffmpeg(const std::string &args) {
  const std::string command = "ffmpeg -nostdin -v error -y " + args + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kextest
