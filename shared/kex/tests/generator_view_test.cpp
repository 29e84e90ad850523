// The bulk-data pixel converter: picture sizes, component offsets and every branch against CRGB.
#include "kex/generator_view.h"

#include <random>

#include "formats/frm_format.h"
#include "kex_test_support.h"
#include "pix/pixel.h"

namespace {

using namespace kextest;
using KEX::CKEXGeneratorViewBulkData;
using KEX::ComponentOffsets;
using KEX::ConvertParams;

// The display colour of (y, u, v) as four bytes B, G, R, 0.
Bytes Bgrx(int y, int u, int v) {
  // The expected colours come from the pixel class, so the converter is checked against it and not
  // against stored tables.
  CRGB c;
  std::uint8_t r, g, b;
  c.YuvToRgbBytes(y, u, v, r, g, b);
  return {b, g, r, 0};
}
// Chroma 128 is neutral, which leaves the luma alone to decide the colour.
Bytes Grey(int y) { return Bgrx(y, 128, 128); }
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Frame writes a one-frame file and opens it in `set`, Params builds the settings, and the test
// passes both to view.Convert. Each call of Frame replaces `set`, so a reference from an earlier
// call must not be used afterwards.
class GeneratorView : public ::testing::Test {
protected:
  // A set holding one frame of `data` under a header of width x height.
  KEX::CKEXBulkData &Frame(const Bytes &data, std::uint32_t width, std::uint32_t height) {
    FrmHeader h;
    h.width = width;
    h.height = height;
    // The size follows the data and not width x height, so a test can pass a frame that is too
    // short for its picture.
    h.dataBytes = static_cast<std::uint32_t>(data.size());
    const auto head = h.Encode();
    Bytes file(head.begin(), head.end());
    file.insert(file.end(), data.begin(), data.end());
    PutFile(dir / "f.frm", file);
    set = std::make_unique<KEX::CKEXBulkData>(boxes);
    // EXPECT is needed here because ASSERT returns without a value, which a function returning a
    // reference cannot do.
    EXPECT_EQ(set->CreateObject(dir / "f.frm"), 1) << set->LastError();
    return *set;
  }
  static ConvertParams Params(int code, int assign = 16) {
    ConvertParams p;
    p.pictureType = code;
    p.memoryAssign = assign;
    return p;
  }
  // Returns a copy, so a picture kept by a test survives the next Convert.
  Bytes Picture() const { return Bytes(view.GetPicture().begin(), view.GetPicture().end()); }

  // Members are destroyed in reverse order, so the folder and the boxes outlive the set that was
  // built with them.
  TempDir dir;
  RecordingBoxes boxes;
  std::unique_ptr<KEX::CKEXBulkData> set;
  CKEXGeneratorViewBulkData view;
};

TEST_F(GeneratorView, PictureSizesAndHeaderOfTheWorkedFrames) {
  // Two bytes a pixel come in and four go out: 640 * 480 * 2 = 614400 bytes become 1228800.
  ASSERT_EQ(view.Convert(Frame(Pattern(614400, 1), 640, 480), Params(KEX::KEX_FMT_UYVY)), 1);
  EXPECT_EQ(view.GetPictureSize(), 1228800u);
  KEX::BitmapHeader h;
  EXPECT_EQ(view.GetBitmapHeader(h), 1228800u);
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 640);
  EXPECT_EQ(h.biHeight, 480);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 24);
  // The header describes 24-bit pixels, 921600 bytes here, while GetBitmapHeader returns the size
  // of the four-byte picture.
  EXPECT_EQ(h.biSizeImage, 640u * 480 * 3);
  EXPECT_EQ(h.biXPelsPerMeter, 1);
  EXPECT_EQ(h.biYPelsPerMeter, 1);
  EXPECT_EQ(h.extra, 0);
  // Byte 4 is the first after the four of biSize; 640 is 0x0280, so its low byte 0x80 comes first.
  EXPECT_EQ(h.Encode()[4], 0x80);  // 640 little-endian

  ASSERT_EQ(view.Convert(Frame(Pattern(1000, 2), 1000, 1), Params(KEX::KEX_FMT_RAW8)), 1);
  EXPECT_EQ(view.GetPictureSize(), 4000u);

  // Y 0 with neutral chroma is the grey 19 of the display conversion.
  ASSERT_EQ(view.Convert(Frame({128, 0, 128, 0}, 2, 1), Params(KEX::KEX_FMT_UYVY)), 1);
  EXPECT_EQ(Picture(), Join({Bytes{19, 19, 19, 0}, Bytes{19, 19, 19, 0}}));
}

TEST(GeneratorViewOffsets, ComponentOffsetsOfEveryCode) {
  // Memory assignment 16, byte order 0: Y U Y V, U Y V Y, V Y U Y.
  EXPECT_EQ(KEX::GetComponentOffsets(0, 16, 0), (ComponentOffsets{0, 2, 1, 3}));
  // The offsets are listed as y0, y1, u, v. Code 1 keeps the lumas of code 0 at 0 and 2 and swaps
  // the chroma: V at 1, U at 3.
  EXPECT_EQ(KEX::GetComponentOffsets(1, 16, 0), (ComponentOffsets{0, 2, 3, 1}));
  EXPECT_EQ(KEX::GetComponentOffsets(2, 16, 0), (ComponentOffsets{1, 3, 0, 2}));
  EXPECT_EQ(KEX::GetComponentOffsets(8, 16, 0), KEX::GetComponentOffsets(2, 16, 0));
  EXPECT_EQ(KEX::GetComponentOffsets(3, 16, 0), (ComponentOffsets{1, 3, 2, 0}));
  EXPECT_EQ(KEX::GetComponentOffsets(9, 16, 0), KEX::GetComponentOffsets(3, 16, 0));
  // A chroma offset of -1 means that the code has no chroma, and its pixels come out grey.
  EXPECT_EQ(KEX::GetComponentOffsets(5, 16, 0), (ComponentOffsets{0, 1, -1, -1}));
  EXPECT_EQ(KEX::GetComponentOffsets(11, 16, 0), (ComponentOffsets{1, 3, -1, -1}));
  EXPECT_EQ(KEX::GetComponentOffsets(13, 16, 0), (ComponentOffsets{0, 2, -1, -1}));
  // Byte order 1 swaps within each 16-bit unit; assignment 8 spreads a group over 8 bytes.
  EXPECT_EQ(KEX::GetComponentOffsets(0, 16, 1), (ComponentOffsets{1, 3, 0, 2}));
  // With assignment 8 an offset n moves to 2n + 1: 0, 2, 1, 3 become 1, 5, 3, 7.
  EXPECT_EQ(KEX::GetComponentOffsets(0, 8, 0), (ComponentOffsets{1, 5, 3, 7}));
  EXPECT_EQ(KEX::GetComponentOffsets(2, 8, 1), (ComponentOffsets{2, 6, 2, 6}));
  EXPECT_EQ(KEX::GetRgb565Offsets(16).second, 1);
  EXPECT_EQ(KEX::GetRgb565Offsets(8).first, 1);
  EXPECT_EQ(KEX::GetRgb565Offsets(8).second, 3);
  EXPECT_EQ(KEX::GetBytesPerPixel(6), 1);
  EXPECT_EQ(KEX::GetBytesPerPixel(13), 3);
  EXPECT_EQ(KEX::GetBytesPerPixel(4), 2);
  // The division comes first and drops the remainder: 7 / 2 is 3, times 10 is 30, not 35.
  EXPECT_EQ(KEX::ScaleByRatio(7, 2, 10), 30);
  // A zero divisor gives 0 instead of a division fault.
  EXPECT_EQ(KEX::ScaleByRatio(7, 0, 10), 0);
}

// Every chroma code, both byte orders and both memory assignments, against pixel-by-pixel CRGB,
// with an odd picture buffer so that the last pair only half fits.
TEST(GeneratorViewOffsets, YuvGroupsMatchThePixelClasses) {
  std::mt19937 random(7);
  // 2803 bytes leave three over for groups of 4 and of 8 alike, so an incomplete last group is
  // tested in both assignments.
  Bytes src(4 * 700 + 3);
  for (auto &b : src) b = static_cast<std::uint8_t>(random());
  for (int code : {0, 1, 2, 3, 8, 9}) {
    for (int assign : {16, 8}) {
      for (int order : {0, 1}) {
        const std::size_t group = assign == 8 ? 8 : 4;
        const ComponentOffsets o = KEX::GetComponentOffsets(code, assign, order);
        Bytes expected;
        for (std::size_t i = 0; i + group <= src.size(); i += group) {
          // Both pixels of a group share one U and one V; only the luma differs.
          const Bytes a = Bgrx(src[i + o.y0], src[i + o.u], src[i + o.v]);
          const Bytes b = Bgrx(src[i + o.y1], src[i + o.u], src[i + o.v]);
          expected.insert(expected.end(), a.begin(), a.end());
          expected.insert(expected.end(), b.begin(), b.end());
        }
        ASSERT_GE(expected.size(), 4u);
        expected.erase(expected.end() - 4, expected.end());  // room for one pixel less
        // The filler 0xEE makes a byte that the converter leaves unwritten show up in the
        // comparison.
        Bytes out(expected.size(), 0xEE);
        // The return value counts pixels written: 1399 of 1400 for groups of 4, and 699 of 700 for
        // groups of 8.
        EXPECT_EQ(KEX::ConvertYuvRaw(src, out, code, assign, order), expected.size() / 4);
        EXPECT_EQ(out, expected) << "code " << code << " assign " << assign << " order " << order;
      }
    }
  }
}

TEST(GeneratorViewOffsets, GreyAndRawCodes) {
  const Bytes src{0x12, 0x34, 0x56, 0x78};
  Bytes out(8);
  struct Case {
    int code;
    int order;
    int y0, y1;
  };
  // Order 0 takes the first byte of a 16-bit unit as the high one, order 1 the second. Codes 6, 7
  // and 10 shift the unit right by 2, 4 and 6 and keep the low eight bits: 0x1234 >> 4 is 0x123,
  // which gives 0x23.
  const Case cases[] = {
      {6, 0, (0x1234 >> 2) & 0xFF, (0x5678 >> 2) & 0xFF},
      {7, 0, 0x23, 0x67},
      {10, 0, (0x1234 >> 6) & 0xFF, (0x5678 >> 6) & 0xFF},
      {7, 1, (0x3412 >> 4) & 0xFF, (0x7856 >> 4) & 0xFF},
      {11, 0, 0x12, 0x56},
      {11, 1, 0x34, 0x78},
      {13, 0, 0x12, 0x56},
      {5, 0, 0x12, 0x34},
  };
  for (const Case &c : cases) {
    // The output has room for two pixels. Code 5 fills it from the first two bytes, the other
    // codes from two 16-bit units.
    ASSERT_EQ(KEX::ConvertYuvRaw(src, out, c.code, 16, c.order), 2u) << c.code;
    EXPECT_EQ(out, Join({Grey(c.y0), Grey(c.y1)})) << "code " << c.code << " order " << c.order;
  }
  // An invalid code has no chroma offsets: grey.
  ASSERT_EQ(KEX::ConvertYuvRaw(src, out, 42, 16, 0), 2u);
  EXPECT_EQ(out, Join({Grey(0x12), Grey(0x56)}));
}

TEST(GeneratorViewOffsets, PackedRawUnits) {
  const Bytes six{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  Bytes out(8);
  // Each three-byte unit gives one pixel. Order 0 reads the first as 0x010203; shifted right by 2
  // it is 0x4080, so the grey is 0x80.
  ASSERT_EQ(KEX::ConvertPackedRaw(six, out, 0, 24, 0), 2u);
  EXPECT_EQ(out, Join({Grey((0x010203 >> 2) & 0xFF), Grey(((0x0405 << 6) | (0x06 >> 2)) & 0xFF)}));
  // Order 1 takes the last byte of a unit as the highest, and code 2 shifts by 12: 0x030201 gives
  // 0x30.
  ASSERT_EQ(KEX::ConvertPackedRaw(six, out, 2, 24, 1), 2u);
  EXPECT_EQ(out, Join({Grey((0x030201 >> 12) & 0xFF), Grey((0x0605 >> 4) & 0xFF)}));
  const Bytes eight{0xF1, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  // In 32-bit units code 2 shifts by 18 instead: 0xF1020304 gives 0x3C40, so the grey is 0x40.
  ASSERT_EQ(KEX::ConvertPackedRaw(eight, out, 2, 32, 0), 2u);
  EXPECT_EQ(out, Join({Grey((0xF1020304u >> 18) & 0xFF), Grey((0x050607 >> 10) & 0xFF)}));
  ASSERT_EQ(KEX::ConvertPackedRaw(eight, out, 0, 32, 1), 2u);
  EXPECT_EQ(out, Join({Grey((0x040302F1u >> 2) & 0xFF), Grey(((0x070605u << 6) | (0x05 >> 2)) & 0xFF)}));
  // A bit width of 16 is not a packed layout, so no pixel is converted.
  EXPECT_EQ(KEX::ConvertPackedRaw(eight, out, 0, 16, 0), 0u);
  // Five bytes hold one full 24-bit unit and still give nothing, because units are converted in
  // pairs of six bytes.
  EXPECT_EQ(KEX::ConvertPackedRaw(Bytes(5, 1), out, 0, 24, 0), 0u) << "only whole units";
}

TEST_F(GeneratorView, Rgb565Rgb24AndRawMode) {
  // RGB565 with byte-order code 1 (second byte high), through CYUV and back.
  CRGB rgb;
  // The two bytes form 0xF81F: red and blue full, green zero. The expected colour takes the detour
  // through CYUV because the converter does, and its rounding can change the values.
  rgb.Rgb565Unpack(0x1F, 0xF8, 1);
  const CYUV yuv(rgb);
  ASSERT_EQ(view.Convert(Frame({0x1F, 0xF8, 0x1F, 0xF8}, 2, 1), Params(KEX::KEX_FMT_RGB565)), 1);
  EXPECT_EQ(view.GetPictureSize(), 8u);
  EXPECT_EQ(Picture(), Join({Bgrx(yuv.Y, yuv.U, yuv.V), Bgrx(yuv.Y, yuv.U, yuv.V)}));
  // With assignment 8 the two colour bytes sit at offsets 1 and 3, so the zeros at 0 and 2 are
  // skipped.
  ASSERT_EQ(view.Convert(Frame({0, 0x1F, 0, 0xF8}, 1, 1), Params(KEX::KEX_FMT_RGB565, 8)), 1);
  EXPECT_EQ(Bytes(view.GetPicture().begin(), view.GetPicture().begin() + 4), Bgrx(yuv.Y, yuv.U, yuv.V));

  ASSERT_EQ(view.Convert(Frame({1, 2, 3, 4, 5, 6}, 2, 1), Params(KEX::KEX_FMT_RGB24)), 1);
  EXPECT_EQ(Picture(), (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
  // Three pixels of three bytes need 9 bytes and the frame has 6, so Convert refuses it.
  EXPECT_EQ(view.Convert(Frame({1, 2, 3, 4, 5, 6}, 3, 1), Params(KEX::KEX_FMT_RGB24)), 0) << "short frame";

  ConvertParams raw = Params(2);
  // In this mode the picture size comes from the raw fields, so the header shows 7 x 3 although
  // the frame says 2 x 1. The six bytes fill just the first two pixels, and Convert still
  // succeeds.
  raw.rawMode = ConvertParams::kRawModeFromFields;
  raw.rawWidth = 7;
  raw.rawHeight = 3;
  raw.rawBitWidth = 24;
  raw.rawEndian = 0;
  ASSERT_EQ(view.Convert(Frame({0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, 2, 1), raw), 1);
  KEX::BitmapHeader h;
  view.GetBitmapHeader(h);
  EXPECT_EQ(h.biWidth, 7);
  EXPECT_EQ(h.biHeight, 3);
  EXPECT_EQ(Bytes(view.GetPicture().begin(), view.GetPicture().begin() + 8),
            Join({Grey((0x010203 >> 12) & 0xFF), Grey((0x0405 >> 4) & 0xFF)}));
}

TEST_F(GeneratorView, ThePictureBufferIsNeverOverrun) {
  // Grey code 13 sizes its buffer for 3 bytes a pixel but its groups make 2 pixels of 4 bytes.
  ASSERT_EQ(view.Convert(Frame(Pattern(12, 1), 4, 1), Params(13)), 1);
  // The buffer gets 12 / 3 = 4 pixels, 16 bytes, while three groups of 4 bytes would make six
  // pixels, 24 bytes. Conversion has to stop when the buffer is full.
  EXPECT_EQ(view.GetPictureSize(), 16u);
  const Bytes src = Pattern(12, 1);
  EXPECT_EQ(Picture(), Join({Grey(src[0]), Grey(src[2]), Grey(src[4]), Grey(src[6])}));

  // Codes 8 and 9 convert as 2 and 3.
  const Bytes frame = Pattern(64, 5);
  ASSERT_EQ(view.Convert(Frame(frame, 32, 1), Params(2)), 1);
  const Bytes uyvy = Picture();
  ASSERT_EQ(view.Convert(Frame(frame, 32, 1), Params(8)), 1);
  EXPECT_EQ(Picture(), uyvy);
  ASSERT_EQ(view.Convert(Frame(frame, 32, 1), Params(3)), 1);
  const Bytes vyuy = Picture();
  ASSERT_EQ(view.Convert(Frame(frame, 32, 1), Params(9)), 1);
  EXPECT_EQ(Picture(), vyuy);

  // A frame of odd length converts its whole groups only; the rest keeps the buffer's bytes.
  ASSERT_EQ(view.Convert(Frame(Pattern(6, 1), 3, 1), Params(2)), 1);
  // Six bytes at two a pixel size the buffer for three pixels, but only one group of four is
  // whole, so the third pixel stays 0.
  EXPECT_EQ(view.GetPictureSize(), 12u);
  EXPECT_EQ(Bytes(view.GetPicture().begin() + 8, view.GetPicture().end()), Bytes(4, 0));
}

}  // namespace
