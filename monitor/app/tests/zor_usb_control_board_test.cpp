// The board access layer and the frame store on simulated boards through the real board library:
// open, status, register bits, start, frames into the store and onto the screen, stop and drain,
// and the layer's texts for what the library answers.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "ZORUSB20.h"
#include "board_fixture.h"
#include "frame_data.h"
#include "pix/pixel.h"
#include "scripted_board.h"
#include "simframes/test_picture.h"
#include "zor_usb_control.h"

namespace {

using zorusb::test::BoardTest;

constexpr std::uint32_t kWidth = 64;
constexpr std::uint32_t kHeight = 16;

zorsim::BoardProfile SmallCamera(const std::string &name, int pictureType, std::uint8_t dataType = 0) {
  zorsim::BoardProfile profile = zorusb::test::Profile(name);
  profile.width = kWidth;
  profile.height = kHeight;
  profile.frameRate = 1000;  // 1 ms per frame keeps the test quick
  profile.pictureType = pictureType;
  if (dataType != 0) profile.dataType = dataType;
  return profile;
}

// B, G, R of a bitmap pixel, with y counted from the top of the picture.
std::array<std::uint8_t, 3> DibPixel(const std::vector<std::uint8_t> &dib, std::uint32_t x, std::uint32_t y) {
  const std::size_t stride = (3 * kWidth + 3) & ~std::size_t{3};
  const std::uint8_t *p = &dib[(kHeight - 1 - y) * stride + 3 * x];
  return {p[0], p[1], p[2]};
}

class LayerOnBoard : public BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    layer_.emplace(library_, sleep_);
  }
  void TearDown() override {
    layer_.reset();
    BoardTest::TearDown();
  }
  // The layer of a fresh program start, after the boards are plugged in.
  void Restart() {
    layer_.reset();
    layer_.emplace(library_, sleep_);
  }

  // The capture thread's part for one frame: wait for it, fetch it into a free buffer.
  bool CaptureOne(CFrameDataControl &store, const pix::DisplaySettings &format) {
    for (int poll = 0; poll < 2000; ++poll) {
      if (layer_->IsNewData()) {
        CFrameData *frame = store.TakeForWriting();
        if (frame == nullptr) return false;
        frame->format = format;
        const bool ok = layer_->FetchFrame(*frame);
        store.MarkFilled(ok);
        return ok;
      }
      if (!layer_->LastResultOk()) return false;
    }
    return false;
  }

  CZorUsb20Library library_;
  zormon::test::CountingSleep sleep_;
  std::optional<CZorUsbControl> layer_;
};

TEST_F(LayerOnBoard, WithoutABoardOpenFailsWithTheDriverText) {
  EXPECT_EQ(layer_->GetBoardCount(), 0);
  EXPECT_FALSE(layer_->Open());
  EXPECT_EQ(CZorUsbControl::ResultText(layer_->TakeLastResult()),
            "ZOR専用USB2.0ドライバをオープンできません");
}

TEST_F(LayerOnBoard, OpensReadsTheBoardAndRefusesASecondMonitorOpener) {
  AddBoard(SmallCamera("parallel", PT_UYVY));
  Restart();
  ASSERT_EQ(layer_->GetBoardCount(), 1);
  ASSERT_TRUE(layer_->SelectBoard(0));
  ASSERT_TRUE(layer_->Open());
  ASSERT_TRUE(layer_->ReadBoardInfo());
  ASSERT_TRUE(layer_->IsIdle());
  const CZorStatus status = layer_->Status();
  EXPECT_EQ(status.boardInfo.model, 9u);
  EXPECT_TRUE(status.IsOk());
  EXPECT_EQ(status.boardStatus.cameraHeight, kHeight);
  EXPECT_EQ(status.boardStatus.frameRate, 1000u);

  EXPECT_FALSE(layer_->Open());
  EXPECT_EQ(CZorUsbControl::ResultText(layer_->TakeLastResult()),
            "同じアプリケーションからは二重にオープンできません");
  EXPECT_TRUE(layer_->Close());
}

TEST_F(LayerOnBoard, RegisterBitsReachTheControllerImage) {
  AddBoard(SmallCamera("parallel", PT_UYVY));
  Restart();
  ASSERT_TRUE(layer_->Open());
  ASSERT_TRUE(layer_->SetDataWidth(16));
  ASSERT_TRUE(layer_->SetSyncMode(true));
  ASSERT_TRUE(layer_->SetVSyncInvert(true));
  unsigned char select = 0x20, value = 0;
  ASSERT_EQ(ZORUSB20_I2COneBlockWrite(8, 1, 0, &select), ZORUSB20_RET_NORMAL);
  ASSERT_EQ(ZORUSB20_I2COneBlockRead(8, 1, 0, &value), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(value & 0x02, 0x02);
  select = 0x00;
  ASSERT_EQ(ZORUSB20_I2COneBlockWrite(8, 1, 0, &select), ZORUSB20_RET_NORMAL);
  ASSERT_EQ(ZORUSB20_I2COneBlockRead(8, 1, 0, &value), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(value & 0x40, 0x40);
  int kind = 0;
  std::uint32_t kHz = 0;
  ASSERT_TRUE(layer_->ReadPllInfo(kind, kHz));
  EXPECT_EQ(kind, 9);
  EXPECT_EQ(kHz, 54000u);
}

struct CameraCase {
  const char *name;
  const char *profile;
  std::uint32_t pictureType;
  std::uint8_t dataType;
  int inputBits;
  int rawShift;
};

class LayerOnCamera : public LayerOnBoard, public ::testing::WithParamInterface<CameraCase> {};

// What a person sees: every pixel of the shown bitmap is the camera's colour through the display
// conversion of the pixel classes, frame after frame in capture order; after the stop the board is idle.
TEST_P(LayerOnCamera, LiveFramesReachTheScreenInOrderAndTheStopLeavesTheBoardIdle) {
  const CameraCase &c = GetParam();
  AddBoard(SmallCamera(c.profile, static_cast<int>(c.pictureType), c.dataType));
  Restart();
  ASSERT_TRUE(layer_->SelectBoard(0));
  ASSERT_TRUE(layer_->Open());
  ASSERT_TRUE(layer_->ReadBoardInfo());
  const int model = static_cast<int>(layer_->Status().boardInfo.model);
  ASSERT_TRUE(layer_->SetCaptureParameters(4, c.pictureType, c.inputBits, MipiParam{c.dataType, 2, 0, 0, 1}));
  ASSERT_TRUE(layer_->SetDataWidth(c.inputBits));
  layer_->SetMonitorTimeout(10);
  ASSERT_TRUE(layer_->StartMonitoring(0, 0, kWidth, kHeight)) << std::hex << layer_->LastResult();

  const pix::DisplaySettings format{c.pictureType, model, c.inputBits, 1, c.rawShift};
  const zorsim::TestPicture picture(static_cast<zorsim::PictureType>(c.pictureType), kWidth, kHeight);
  CFrameDataControl store;
  std::vector<std::uint8_t> dib(((3 * kWidth + 3) & ~3u) * kHeight);
  std::uint32_t previous = 0;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(CaptureOne(store, format)) << CZorUsbControl::ResultText(layer_->LastResult());
    CFrameData *frame = store.TakeForDisplay();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->Width(), kWidth);
    ASSERT_EQ(frame->Height(), kHeight);
    const std::uint32_t number = frame->Header().word1;
    if (i > 0) {
      EXPECT_GT(number, previous);
    }
    previous = number;
    ASSERT_TRUE(frame->ConvertToDib(dib, false, false));
    store.ReleaseDisplayed();
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const zorsim::Yuv yuv = zorsim::ToYuv(picture.ColourAt(number, x, y));
        std::array<std::uint8_t, 3> expected{yuv.y, yuv.y, yuv.y};
        if (c.pictureType == PT_UYVY) {
          std::uint8_t r = 0, g = 0, b = 0;
          CRGB().YuvToRgbBytes(yuv.y, yuv.u, yuv.v, r, g, b);
          expected = {b, g, r};
        }
        ASSERT_EQ(DibPixel(dib, x, y), expected) << x << "," << y;
      }
  }
  ASSERT_TRUE(store.PeekLastDisplayed([&](const CFrameData &shown) {
    const zorsim::Yuv yuv = zorsim::ToYuv(picture.ColourAt(previous, 0, 0));
    EXPECT_EQ(shown.GetPixelYuv(0, 0).Y, yuv.y);
  }));

  EXPECT_TRUE(layer_->StopMonitoring(c.pictureType)) << CZorUsbControl::ResultText(layer_->LastResult());
  EXPECT_TRUE(layer_->IsIdle());
  EXPECT_TRUE(layer_->Close());
}

INSTANTIATE_TEST_SUITE_P(Cameras, LayerOnCamera,
                         ::testing::Values(CameraCase{"ParallelUyvy", "parallel", PT_UYVY, 0, 8, 0},
                                           CameraCase{"ParallelRaw8", "parallel", PT_RAW8, 0, 8, 0},
                                           CameraCase{"MipiRaw10", "mipi", PT_RAW10, 0x2B, 16, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// A board that stops answering: the call ends by the library's time-out with the driver's code, and
// the layer's lock is free for the other threads at once.
TEST_F(LayerOnBoard, ASilentBoardEndsTheCallByTimeOutAndFreesTheLock) {
  auto board = AddBoard(SmallCamera("parallel", PT_UYVY));
  Restart();
  ASSERT_TRUE(layer_->Open());
  board->Inject(zorsim::Fault{zorsim::Fault::Kind::kSilence});
  std::thread capture([&] { EXPECT_FALSE(layer_->ReadStatus(false)); });
  capture.join();
  const std::uint32_t code = layer_->TakeLastResult();
  EXPECT_EQ(code & 0xF0000000u, ZORUSB20_RET_ERROR_WIN32);
  EXPECT_EQ(CZorUsbControl::ResultText(code).rfind("Win32APIエラー：e", 0), 0u)
      << CZorUsbControl::ResultText(code);
  board->Inject(zorsim::Fault{zorsim::Fault::Kind::kClear});
  EXPECT_TRUE(layer_->Close());
}

}  // namespace
