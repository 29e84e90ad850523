// Fixtures of the decoder tests: a report that keeps what it is told, a scratch folder, files, and
// a small AVI writer.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "decoder/recording_data_analyze.h"
#include "file_bytes.h"
#include "formats/byte_order.h"
#include "scratch_folder.h"

namespace decoder_test {

using Bytes = std::vector<std::uint8_t>;

class RecordingReport final : public CDecoderReport {
public:
  void Message(const std::string &text) override { messages.push_back(text); }
  void DebugOutput(const std::string &text) override { debug.push_back(text); }
  std::vector<std::string> messages;
  std::vector<std::string> debug;
};

using ::ScratchDir;

using ::FileBytes;
using ::PutFile;

// An AVI file of one video stream: the main header, a stream header with `handler` and the frames as
// "00dc" chunks of a "movi" list.
inline Bytes MakeAvi(std::uint32_t width, std::uint32_t height, const char *handler,
                     const std::vector<Bytes> &frames) {
  const auto le32 = [](Bytes &b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const auto fourcc = [](Bytes &b, const char *id) { b.insert(b.end(), id, id + 4); };
  const auto chunk = [&](Bytes &out, const char *id, const Bytes &body) {
    fourcc(out, id);
    le32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2) out.push_back(0);
  };
  const auto list = [&](Bytes &out, const char *type, const Bytes &content) {
    Bytes body;
    fourcc(body, type);
    body.insert(body.end(), content.begin(), content.end());
    chunk(out, "LIST", body);
  };
  Bytes avih(56, 0);
  formats::StoreLe32(avih.data() + 16, static_cast<std::uint32_t>(frames.size()));
  formats::StoreLe32(avih.data() + 24, 1);
  formats::StoreLe32(avih.data() + 32, width);
  formats::StoreLe32(avih.data() + 36, height);
  Bytes strh(56, 0);
  std::copy_n("vids", 4, strh.begin());
  std::copy_n(handler, 4, strh.begin() + 4);
  Bytes strf(40, 0);
  formats::StoreLe32(strf.data(), 40);
  formats::StoreLe32(strf.data() + 4, width);
  formats::StoreLe32(strf.data() + 8, height);
  Bytes strl, hdrl, movi, riff;
  chunk(strl, "strh", strh);
  chunk(strl, "strf", strf);
  chunk(hdrl, "avih", avih);
  list(hdrl, "strl", strl);
  for (const Bytes &f : frames) chunk(movi, "00dc", f);
  fourcc(riff, "AVI ");
  list(riff, "hdrl", hdrl);
  list(riff, "movi", movi);
  Bytes file;
  chunk(file, "RIFF", riff);
  return file;
}

// A frame file record: a 40-byte header (width, height, data bytes, picture type) and its data.
inline void AppendFrmRecord(Bytes &file, std::uint32_t width, std::uint32_t height, const Bytes &data,
                            std::uint32_t pictureType = 0) {
  Bytes h(40, 0);
  formats::StoreLe32(h.data(), width);
  formats::StoreLe32(h.data() + 4, height);
  formats::StoreLe32(h.data() + 20, static_cast<std::uint32_t>(data.size()));
  formats::StoreLe32(h.data() + 24, pictureType);
  file.insert(file.end(), h.begin(), h.end());
  file.insert(file.end(), data.begin(), data.end());
}

// Y, U, V of every pixel of a 4:2:2 picture in bytes U Y0 V Y1.
inline Bytes UyvyToYuv(const Bytes &uyvy) {
  Bytes out;
  for (std::size_t i = 0; i + 4 <= uyvy.size(); i += 4) {
    out.insert(out.end(), {uyvy[i + 1], uyvy[i], uyvy[i + 2], uyvy[i + 3], uyvy[i], uyvy[i + 2]});
  }
  return out;
}

inline Bytes Counting(std::size_t n, std::uint8_t first = 0, std::uint8_t step = 1) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i * step);
  return b;
}

}  // namespace decoder_test
