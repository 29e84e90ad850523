// ZORView's main frame offscreen with answers in place of dialogs, mappings of the test's own and
// recording fixtures of every kind.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decoder_test_support.h"
#include "main_frame.h"
#include "platform/messages.h"
#include "recording_boxes.h"

namespace viewer_test {

using Bytes = std::vector<std::uint8_t>;

using ::RecordingBoxes;

// Answers the viewer's questions from queues the test fills.
class ScriptedDialogs final : public zorview::CViewerDialogs {
public:
  bool AskOkCancel(const std::string &text) override {
    asked.push_back(text);
    return okCancelAnswer;
  }
  std::optional<std::string> OpenFileName() override { return Next(openNames); }
  std::optional<std::string> SaveBitmapName() override { return Next(saveNames); }
  std::string ChooseOutputFolder() override { return Next(folders).value_or(std::string()); }
  bool RunOptionDialog(zorview::CZOROptions &settings) override {
    if (!optionEdit) return false;
    optionEdit(settings);
    return true;
  }

  bool okCancelAnswer = true;
  std::vector<std::string> asked;
  std::deque<std::string> openNames, saveNames, folders;
  std::function<void(zorview::CZOROptions &)> optionEdit;

private:
  static std::optional<std::string> Next(std::deque<std::string> &q) {
    if (q.empty()) return std::nullopt;
    std::string s = q.front();
    q.pop_front();
    return s;
  }
};

using decoder_test::PutFile;
using decoder_test::ScratchDir;

// A main frame of the test's own: mappings, ini, recent files and plug-in folder in a scratch folder.
class ViewerTest : public ::testing::Test {
protected:
  void SetUp() override {
    static int counter = 0;
    tag_ = std::to_string(::getpid()) + "-" + std::to_string(counter++);
    std::filesystem::create_directory(dir_.File("plg"));
  }
  void TearDown() override { frame_.reset(); }

  zorview::ViewerPorts Ports() {
    zorview::ViewerPorts ports;
    ports.iniPath = dir_.File("ZORView.ini");
    ports.recentFilesPath = dir_.File("recent.ini");
    ports.pluginFolder = pluginFolder_.empty() ? dir_.File("plg") : pluginFolder_;
    ports.viewOnlyMappingName = "ViewerTestViewOnly-" + tag_;
    ports.viewMappingName = "ViewerTestView-" + tag_;
    ports.monitorRecordingMappingName = "ViewerTestMonr-" + tag_;
    ports.reachableByTitle = false;
    ports.boxes = &boxes_;
    ports.dialogs = &dialogs_;
    ports.clock = [] { return formats::LocalTime{2026, 12, 17, 23, 30, 45, 0}; };
    ports.decoderThreads = 2;
    return ports;
  }
  zorview::CMainFrame &Frame() {
    if (!frame_) {
      frame_ = std::make_unique<zorview::CMainFrame>(Ports());
      frame_->show();
      QApplication::processEvents();
    }
    return *frame_;
  }
  void CloseFrame() { frame_.reset(); }
  bool Until(const std::function<bool()> &done) {
    return plat::WaitHandlingMessages(done, std::chrono::seconds(10));
  }
  // What the view shows now, as the screen would.
  QImage Shown() {
    QApplication::processEvents();
    return Frame().View()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB888);
  }

  ScratchDir dir_;
  std::string tag_;
  std::string pluginFolder_;
  RecordingBoxes boxes_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<zorview::CMainFrame> frame_;
};

// The pixel (x, y) of a frame's bitmap (bottom-up rows) as R, G, B.
inline QRgb DibPixel(CFrameInfo &frame, int x, int y) {
  const std::uint8_t *rows = frame.GetDIB() + CFrameInfo::kDibHeaderBytes;
  const std::uint8_t *p = rows + (static_cast<std::size_t>(frame.height - 1 - y) * frame.RowBytes()) + 3 * x;
  return qRgb(p[2], p[1], p[0]);
}

// Every pixel of the view that shows the picture equals the frame's bitmap at the zoom.
inline ::testing::AssertionResult ShowsFrame(const QImage &shown, CFrameInfo &frame, double zoom, int sx = 0,
                                             int sy = 0) {
  const int w = std::min(shown.width(), static_cast<int>(frame.width * zoom) - sx);
  const int h = std::min(shown.height(), static_cast<int>(frame.height * zoom) - sy);
  if (w <= 0 || h <= 0) return ::testing::AssertionFailure() << "nothing of the picture is shown";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QRgb want = DibPixel(frame, static_cast<int>((x + sx) / zoom), static_cast<int>((y + sy) / zoom));
      if (shown.pixel(x, y) != want)
        return ::testing::AssertionFailure() << "client (" << x << "," << y << ") shows " << std::hex
                                             << shown.pixel(x, y) << ", frame has " << want;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace viewer_test
