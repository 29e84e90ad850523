// ZORMon's main window offscreen on simulated boards of the test process: the fixture of the main
// frame's tests, with the stand-ins for sleeps, message boxes and the viewer window.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board_fixture.h"
#include "main_frame.h"
#include "message_sink.h"
#include "pix/pixel.h"
#include "platform/messages.h"
#include "recording_boxes.h"
#include "simframes/test_picture.h"

namespace zormon_frame_test {

// Sleeps pass at once; while held, those of one length on other threads than the test's wait for
// the release. The board's time runs with the real time and also moves on by each recording poll's
// wait, as if the thread had waited.
class NoSleep final : public CSleepPort {
public:
  void Sleep(std::chrono::milliseconds d) override {
    if (d == zormon::CBoardRecording::kPollInterval) boardAhead_ += d.count();
    if (std::this_thread::get_id() == owner_) return;
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !held_ || d != heldLength_; });
  }
  std::chrono::steady_clock::time_point BoardNow() const {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(boardAhead_.load());
  }
  void Hold(std::chrono::milliseconds length) {
    std::lock_guard lock(mutex_);
    held_ = true;
    heldLength_ = length;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }

private:
  const std::thread::id owner_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::chrono::milliseconds heldLength_{0};
  std::atomic<long long> boardAhead_{0};
};

constexpr int kWidth = 64, kHeight = 16;

// A camera colour as ZORMon shows it: through the camera's Y, U, V.
inline QColor Shown(zorsim::Rgb colour) {
  const zorsim::Yuv yuv = zorsim::ToYuv(colour);
  std::uint8_t r = 0, g = 0, b = 0;
  CRGB().YuvToRgbBytes(yuv.y, yuv.u, yuv.v, r, g, b);
  return QColor(r, g, b);
}

class MainFrameOnBoard : public zorusb::test::BoardTest {
protected:
  void SetUp() override {
    BoardTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("zormon-frame-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "plg");
  }
  void TearDown() override {
    frame_.reset();
    std::filesystem::remove_all(dir_);
    BoardTest::TearDown();
  }
  void AddCamera(double frameRate = 1000) {
    zorsim::BoardProfile profile = zorusb::test::Profile("parallel");
    profile.width = kWidth;
    profile.height = kHeight;
    profile.frameRate = frameRate;
    profile.pictureType = PT_UYVY;
    profile.recordSlotBytes = 16384;  // a recording downloads its frames, not the whole memory
    AddBoard(profile)->SetClock([this] { return sleep_.BoardNow(); });
  }
  // The MIPI board at the test picture's size.
  void AddMipiBoard(double frameRate = 30) {
    zorsim::BoardProfile profile = zorusb::test::Profile("mipi");
    profile.width = kWidth;
    profile.height = kHeight;
    profile.frameRate = frameRate;
    AddBoard(profile);
  }
  void WriteIni(const std::string &text) {
    FILE *f = std::fopen((dir_ / "ZORMon.ini").c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  void Open() {
    MainFramePorts ports;
    ports.library = &library_;
    ports.boxes = &boxes_;
    ports.settingsDirectory = dir_.string();
    ports.pluginFolder = pluginFolder_.empty() ? (dir_ / "plg").string() : pluginFolder_;
    const std::string suffix = "-test-" + std::to_string(getpid());
    ports.pluginMappingName = "SharedMonPlugin" + suffix;
    ports.recordingMappingName = "SharedMonr" + suffix;
    ports.sleep = &sleep_;
    // The Recording dialog's OK stores the limits; the save dialog gives its path.
    ports.recordingDialog = [this] {
      ++dialogs_;
      frame_->Settings().isFrames = true;
      frame_->Settings().FrameNum = recordFrames_;
      return true;
    };
    ports.saveFileName = [this](zormon::RecordingFileKind kind) -> std::optional<std::string> {
      askedKinds_.push_back(kind);
      return (dir_ / "run.dat").string();
    };
    ports.monitoringSaveDialog = monitoringSaveDialog_;
    ports.optionDialog = optionDialog_;
    ports.chooseUpdateFile = chooseUpdateFile_;
    ports.runBoardSelect = boardSelect_;
    frame_ = std::make_unique<CMainFrame>(ports);
    frame_->show();
  }
  // Runs the event loop until `done`.
  bool Until(const std::function<bool()> &done) {
    return plat::WaitHandlingMessages(done, std::chrono::seconds(10));
  }
  // The rendered view.
  QImage Rendered() const {
    return frame_->View()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB888);
  }
  // B, G, R of the shown picture at (x, y) from the top.
  QColor PicturePixel(int x, int y) const {
    const auto &dib = frame_->View()->Picture();
    const int stride = (3 * kWidth + 3) & ~3;
    const std::uint8_t *p = &dib[static_cast<std::size_t>((kHeight - 1 - y) * stride + 3 * x)];
    return QColor(p[2], p[1], p[0]);
  }

  // The frame store's readout of the last shown frame at picture point (x, y).
  bool StorePeek(int x, int y, CYUV &yuv, std::array<std::uint8_t, CFrameData::kDumpBytes> &dump) {
    return frame_->Store().PeekLastDisplayed([&](const CFrameData &frame) {
      yuv = frame.GetPixelYuv(x, y);
      frame.DumpRawBytes(x, y, dump);
    });
  }
  std::array<std::uint8_t, CFrameData::kDumpBytes> LastDump() {
    CYUV yuv;
    std::array<std::uint8_t, CFrameData::kDumpBytes> dump{};
    StorePeek(kWidth - 1, 0, yuv, dump);
    return dump;
  }

  std::filesystem::path dir_;
  std::string pluginFolder_;
  CZorUsb20Library library_;
  int dialogs_ = 0;
  int recordFrames_ = 2;
  std::vector<zormon::RecordingFileKind> askedKinds_;
  std::function<void(zormon::CMonSaveDlg &)> monitoringSaveDialog_;
  std::function<bool(zormon::COptionDialogBase &)> optionDialog_;
  NoSleep sleep_;
  RecordingBoxes boxes_;
  std::unique_ptr<CMainFrame> frame_;
  std::function<std::optional<std::string>(const std::string &, const std::string &)> chooseUpdateFile_;
  std::function<bool(CBoardSelect &)> boardSelect_;
};

}  // namespace zormon_frame_test

using namespace zormon_frame_test;
