// CFrameInfo's DAT sample converters against a plain loop over every sample, on random samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "convert/frame_info.h"
#include "formats/byte_order.h"
#include "pix/pixel.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The reference: one loop over every layout, reading each sample through a switch on its size.
class RefSamples {
public:
  RefSamples(const Bytes &bytes, unsigned size) : bytes_(bytes), count_(bytes.size() / size), size_(size) {}
  std::size_t Count() const { return count_; }
  std::uint64_t Word(std::size_t i) const {
    if (i >= count_) return 0;
    const std::uint8_t *p = bytes_.data() + i * size_;
    return size_ == 2 ? formats::LoadLe16(p) : size_ == 4 ? formats::LoadLe32(p) : formats::LoadLe64(p);
  }
  unsigned Byte(std::size_t i, unsigned k) const { return static_cast<unsigned>(Word(i) >> (8 * k)) & 0xFF; }
  bool IsPicture(std::size_t i, int polarity) const {
    if (i >= count_) return false;
    const unsigned flagShift = size_ == 2 ? 0 : (size_ == 4 ? 16 : 32);
    return (static_cast<unsigned>(Word(i) >> (flagShift + 8)) & 3) == (polarity == 1 ? 0u : 3u);
  }
  bool IsMipiPicture(std::size_t i) const {
    const std::uint64_t w = Word(i);
    return i < count_ && ((w >> 32) & 1) && ((w >> 34) & 1);
  }

private:
  const Bytes &bytes_;
  std::size_t count_;
  unsigned size_;
};

class RefSink {
public:
  explicit RefSink(std::size_t pixels) : yuv(3 * pixels, 0) {}
  bool Full() const { return next >= yuv.size() / 3; }
  void Put(unsigned y, unsigned u, unsigned v) {
    if (Full()) return;
    yuv[3 * next] = static_cast<std::uint8_t>(y);
    yuv[3 * next + 1] = static_cast<std::uint8_t>(u);
    yuv[3 * next + 2] = static_cast<std::uint8_t>(v);
    ++next;
  }
  void PutRgb(unsigned r, unsigned g, unsigned b) {
    const CYUV c(CRGB(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)));
    Put(static_cast<unsigned>(c.Y), static_cast<unsigned>(c.U), static_cast<unsigned>(c.V));
  }
  Bytes yuv;
  std::size_t next = 0;
};

int Shift(int type, int rawDataBit) { return rawDataBit != 0 ? 0 : type == 6 ? 2 : type == 7 ? 4 : 8; }
std::uint64_t Mask(int type) { return type == 6 ? 0x3FF : type == 7 ? 0xFFF : 0xFFFF; }
bool Raw(int type) { return type == 6 || type == 7 || type == 8; }

Bytes Ref16(const Bytes &bytes, std::size_t pixels, int type, int polarity, int rawDataBit) {
  const RefSamples s(bytes, 2);
  RefSink out(pixels);
  int step = 1;
  if (type == 0 || type == 1 || type == 3 || type == 4 || type == 5) step = 4;
  if (type == 2) step = 2;
  std::size_t span = 2;
  if (type == 0 || type == 3 || type == 4 || type == 5 || type == 11) span = 4;
  const bool hasLayout = type != 1 && type != 9 && type >= 0 && type <= 13;
  const int shift = Shift(type, rawDataBit);
  const auto d = [&](std::size_t k) { return s.Byte(k, 0); };
  const auto w = [&](std::size_t k) { return static_cast<unsigned>(s.Word(k)); };
  std::size_t i = 0;
  while (hasLayout && i + span <= s.Count() && !out.Full()) {
    if (!s.IsPicture(i, polarity)) {
      i += s.IsPicture(i + 2, polarity) ? (step == 4 ? 2 : 1) : static_cast<std::size_t>(step);
      continue;
    }
    switch (type) {
      case 0:
        out.Put(d(i + 1), d(i), d(i + 2));
        out.Put(d(i + 3), d(i), d(i + 2));
        break;
      case 3:
        out.Put(d(i), d(i + 1), d(i + 3));
        out.Put(d(i + 2), d(i + 1), d(i + 3));
        break;
      case 4:
        out.Put(d(i), d(i + 3), d(i + 1));
        out.Put(d(i + 2), d(i + 3), d(i + 1));
        break;
      case 5:
      case 11:
        out.Put(d(i + 1), d(i + 2), d(i));
        out.Put(d(i + 3), d(i + 2), d(i));
        break;
      case 2:
        out.Put(d(i), 128, 128);
        out.Put(d(i + 1), 128, 128);
        break;
      case 6:
      case 7:
      case 8:
        out.Put((w(i) >> shift) & 0xFF, 128, 128);
        out.Put((w(i + 1) >> shift) & 0xFF, 128, 128);
        break;
      case 10:
        out.Put(w(i) >> 10, d(i), d(i + 1));
        out.Put(w(i + 1) >> 10, d(i), d(i + 1));
        break;
      case 12:
        out.Put(d(i), w(i) >> 10, w(i + 1) >> 10);
        out.Put(d(i + 1), w(i) >> 10, w(i + 1) >> 10);
        break;
      case 13:
        out.PutRgb(d(i + 1), w(i) >> 8, d(i));
        break;
      default:
        break;
    }
    i += static_cast<std::size_t>(step);
  }
  return out.yuv;
}

Bytes RefWide(const Bytes &bytes, unsigned size, std::size_t pixels, int type, int polarity, int rawDataBit) {
  const RefSamples s(bytes, size);
  RefSink out(pixels);
  const bool hasLayout = type == 0 || type == 10 || type == 3 || type == 12 || type == 5 || type == 11 ||
                         Raw(type) || type == 13;
  if (!hasLayout) return out.yuv;
  const std::size_t step = type == 13 ? 1 : 2;
  const int shift = Shift(type, rawDataBit);
  const std::uint64_t mask = Mask(type);
  const auto b = [&](std::size_t k, unsigned n) { return s.Byte(k, n); };
  const auto low = [&](std::size_t k) { return s.Word(k) & 0xFFFFFFFFu; };
  std::size_t i = 0;
  while (i + step <= s.Count() && !out.Full()) {
    if (!s.IsPicture(i, polarity)) {
      i += step == 2 && s.IsPicture(i + 1, polarity) ? 1 : step;
      continue;
    }
    switch (type) {
      case 0:
      case 10:
        out.Put(b(i, 0), b(i, 1), b(i + 1, 1));
        out.Put(b(i + 1, 0), b(i, 1), b(i + 1, 1));
        break;
      case 3:
      case 12:
        out.Put(b(i, 1), b(i, 0), b(i + 1, 0));
        out.Put(b(i + 1, 1), b(i, 0), b(i + 1, 0));
        break;
      case 5:
      case 11:
        out.Put(b(i + 1, 1), b(i + 2, 0), b(i, 0));
        out.Put(b(i + 3, 1), b(i + 2, 0), b(i, 0));
        break;
      case 13:
        out.PutRgb(b(i, 2), b(i, 1), b(i, 0));
        break;
      default:
        out.Put(static_cast<unsigned>(((low(i) & mask) >> shift) & 0xFF), 128, 128);
        out.Put(static_cast<unsigned>(((low(i + 1) & mask) >> shift) & 0xFF), 128, 128);
        break;
    }
    i += step;
  }
  return out.yuv;
}

Bytes RefMipi(const Bytes &bytes, std::size_t pixels, int type, int rawDataBit) {
  const RefSamples s(bytes, 8);
  RefSink out(pixels);
  const bool yuv = type == 0 || type == 3 || type == 5 || type == 10 || type == 11 || type == 12;
  const bool hasLayout = yuv || Raw(type) || type == 13;
  const int shift = Shift(type, rawDataBit);
  const std::uint64_t mask = Mask(type);
  for (std::size_t i = 0; hasLayout && i < s.Count() && !out.Full(); ++i) {
    if (!s.IsMipiPicture(i)) continue;
    const std::uint64_t data = s.Word(i) & 0xFFFFFFFFu;
    const auto b = [data](unsigned n) { return static_cast<unsigned>(data >> (8 * n)) & 0xFF; };
    if (yuv) {
      out.Put(b(2), b(3), b(1));
      out.Put(b(0), b(3), b(1));
    } else if (type == 13) {
      out.PutRgb(b(2), b(1), b(0));
    } else {
      out.Put(static_cast<unsigned>((((data >> 16) & mask) >> shift) & 0xFF), 128, 128);
      out.Put(static_cast<unsigned>(((data & mask) >> shift) & 0xFF), 128, 128);
    }
  }
  return out.yuv;
}

// Random samples whose sync bits are mostly at the picture level of `polarity`, so that runs of
// picture samples, gaps and groups that begin off step all occur; a few trailing bytes make a
// partial sample.
Bytes RandomSamples(std::mt19937 &rng, unsigned size, std::size_t samples, int polarity, bool mipi,
                    unsigned gapOneIn = 8) {
  Bytes out(samples * size + rng() % size);
  for (std::uint8_t &b : out) b = static_cast<std::uint8_t>(rng());
  for (std::size_t i = 0; i < samples; ++i) {
    std::uint8_t *p = out.data() + i * size;
    const bool picture = rng() % gapOneIn != 0;
    if (mipi) {
      if (picture) p[4] |= 0x05;
    } else {
      std::uint8_t &flags = p[size == 2 ? 1 : (size == 4 ? 3 : 5)];
      if (picture) flags = static_cast<std::uint8_t>((flags & ~3u) | (polarity == 1 ? 0u : 3u));
    }
  }
  return out;
}

// Frame shapes: a picture the samples overfill, an odd pixel count, one they cannot fill.
struct Shape {
  int width;
  int height;
};
constexpr Shape kShapes[] = {{16, 8}, {7, 3}, {64, 40}};

TEST(FrameInfoSampleLoops, EqualThePlainLoopOnRandomSamples) {
  std::mt19937 rng(20240611);
  for (int type = -1; type <= 14; ++type) {
    for (const int polarity : {0, 1}) {
      for (const int rawDataBit : {0, 1}) {
        for (const Shape shape : kShapes) {
          for (const unsigned size : {2u, 4u, 8u}) {
            SCOPED_TRACE(testing::Message()
                         << "type " << type << " polarity " << polarity << " rawDataBit " << rawDataBit << " "
                         << shape.width << "x" << shape.height << " sample bytes " << size);
            const Bytes bytes = RandomSamples(rng, size, 3000, polarity, false);
            CFrameInfo f(shape.height, shape.width, 0);
            const bool made =
                size == 2   ? f.ConvertSamples16(bytes.data(), bytes.size(), type, polarity, rawDataBit)
                : size == 4 ? f.ConvertSamples32(bytes.data(), bytes.size(), type, polarity, rawDataBit)
                            : f.ConvertSamples64(bytes.data(), bytes.size(), type, polarity, rawDataBit);
            ASSERT_TRUE(made);
            const std::size_t pixels = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
            const Bytes want = size == 2 ? Ref16(bytes, pixels, type, polarity, rawDataBit)
                                         : RefWide(bytes, size, pixels, type, polarity, rawDataBit);
            EXPECT_EQ(Bytes(f.Yuv().begin(), f.Yuv().end()), want);
          }
          SCOPED_TRACE(testing::Message() << "MIPI type " << type << " rawDataBit " << rawDataBit << " "
                                          << shape.width << "x" << shape.height);
          const Bytes mipi = RandomSamples(rng, 8, 3000, 0, true);
          CFrameInfo m(shape.height, shape.width, 0);
          ASSERT_TRUE(m.ConvertMipiSamples(mipi.data(), mipi.size(), type, rawDataBit));
          const std::size_t pixels =
              static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.height);
          EXPECT_EQ(Bytes(m.Yuv().begin(), m.Yuv().end()), RefMipi(mipi, pixels, type, rawDataBit));
        }
      }
    }
  }
}

// Long runs of picture samples, as whole lines of a recording have them: the converters take a run at
// a time, so its ends (a gap, the last whole group, a picture that fills mid-run) must fall where the
// plain loop puts them, for odd widths and samples that end in a partial group as well.
TEST(FrameInfoSampleLoops, EqualThePlainLoopOnLongRuns) {
  std::mt19937 rng(7);
  constexpr Shape kRunShapes[] = {{1, 1}, {33, 7}, {640, 3}, {101, 45}};
  for (int type = 0; type <= 13; ++type) {
    for (const int polarity : {0, 1}) {
      for (const Shape shape : kRunShapes) {
        for (const std::size_t samples : {std::size_t{5}, std::size_t{1203}, std::size_t{9001}}) {
          SCOPED_TRACE(testing::Message() << "type " << type << " polarity " << polarity << " " << shape.width
                                          << "x" << shape.height << " samples " << samples);
          const Bytes bytes = RandomSamples(rng, 2, samples, polarity, false, 300);
          CFrameInfo f(shape.height, shape.width, 0);
          // A picture larger than the samples could fill is refused, as it is by the plain loop's rule.
          if (!f.ConvertSamples16(bytes.data(), bytes.size(), type, polarity, 0)) {
            EXPECT_GT(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height), bytes.size());
            continue;
          }
          const std::size_t pixels = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
          EXPECT_EQ(Bytes(f.Yuv().begin(), f.Yuv().end()), Ref16(bytes, pixels, type, polarity, 0));
        }
      }
    }
  }
}

// A frame of 16-bit samples converted in bands of lines, as the decoder's threads convert it: each
// band begins at its first line's start sample and at that line's first pixel. Bands that each end
// where the next begins make ConvertSamples16's picture, in whatever order they run; lines that the
// converter does not begin afresh (a group that reaches over a line's end, a gap that puts it off
// step) must show as bands that do not join.
TEST(FrameInfoSampleBands, JoinedBandsMakeTheWholeFramesPicture) {
  struct Case {
    const char *name;
    std::size_t lines, lineSamples, gapSamples, bandLines;
    bool uyvyJoins;  // whether UYVY bands join (four samples a group)
  };
  constexpr Case kCases[] = {
      {"bands of two lines, an odd count of lines", 9, 64, 6, 2, true},
      {"bands of one line", 5, 64, 6, 1, true},
      {"one line", 1, 64, 6, 1, true},
      {"fewer lines than a band", 3, 64, 6, 4, true},
      {"groups reach over each line's end", 6, 6, 2, 1, false},
      {"an odd gap puts every other line off step", 6, 64, 3, 1, false},
      {"bands begin on the lines that are on step", 6, 64, 3, 2, true},
  };
  std::mt19937 rng(31);
  for (const Case &c : kCases) {
    // Line after line of picture samples, each followed by a line gap.
    Bytes bytes;
    std::vector<std::size_t> lineStarts;
    for (std::size_t line = 0; line < c.lines; ++line) {
      lineStarts.push_back(bytes.size() / 2);
      for (std::size_t i = 0; i < c.lineSamples + c.gapSamples; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(rng()));
        bytes.push_back(i < c.lineSamples ? 3 : 1);
      }
    }
    for (int type = 0; type <= 13; ++type) {
      SCOPED_TRACE(testing::Message() << c.name << ", type " << type);
      const int width = static_cast<int>(c.lineSamples / 2), height = static_cast<int>(c.lines);
      CFrameInfo whole(height, width, 0);
      ASSERT_TRUE(whole.ConvertSamples16(bytes.data(), bytes.size(), type, 0, 0));

      CFrameInfo banded(height, width, 0);
      ASSERT_TRUE(banded.BeginSamples16(bytes.size(), type));
      std::vector<CFrameInfo::SampleCursor> starts;
      for (std::size_t line = 0; line < c.lines; line += c.bandLines)
        starts.push_back({lineStarts[line], line * static_cast<std::size_t>(banded.width)});
      starts.push_back({bytes.size() / 2, banded.Yuv().size() / 3});
      // The last band first: a band that wrote past its end would spoil the one after it.
      bool joined = true;
      CFrameInfo::SampleCursor last;
      for (std::size_t k = starts.size() - 1; k-- > 0;) {
        const CFrameInfo::SampleCursor reached =
            banded.ConvertSamples16Band(bytes.data(), bytes.size(), type, 0, 0, starts[k], starts[k + 1]);
        if (k + 2 == starts.size()) {
          last = reached;
        } else {
          joined = joined && reached == starts[k + 1];
        }
      }
      if (type == 0) {
        EXPECT_EQ(joined, c.uyvyJoins);
      }
      if (type == 2) {
        EXPECT_TRUE(joined);  // a sample a pixel, two a group: never off step
      }
      if (!joined) continue;
      banded.EndSamples16(last.pixel);
      EXPECT_EQ(banded.width, whole.width);
      EXPECT_EQ(Bytes(banded.Yuv().begin(), banded.Yuv().end()),
                Bytes(whole.Yuv().begin(), whole.Yuv().end()));
    }
  }
}

}  // namespace
