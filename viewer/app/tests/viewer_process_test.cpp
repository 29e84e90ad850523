// ZORView as a program: one instance per user, and the suite's main road as one piece: ZORMon's main
// frame records three frames of the simulated camera with Recording & View and hands them to a ZORView
// process, which shows them and publishes the frame shown to its plug-in.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "board_fixture.h"
#include "common/picture_type.h"
#include "decoder/recording_data_analyze.h"
#include "formats/dat_format.h"
#include "main_frame.h"
#include "platform/messages.h"
#include "platform/shared_memory.h"
#include "plugin/plugin_api.h"
#include "testplugin/plugin_folder.h"

extern char **environ;

namespace {

using namespace std::chrono_literals;

constexpr const char *kViewerTitle = "ZORView";
constexpr UINT kClose = 0x0010;

// A ZORView process started from a copy of the program in a folder of its own, so that its ini file
// and its "plg" folder are the test's.
class ViewerProcess {
public:
  explicit ViewerProcess(const std::filesystem::path &folder) {
    const std::filesystem::path program = folder / "ZORView";
    if (!std::filesystem::exists(program))
      std::filesystem::copy_file(std::string(ZOR_BIN_DIR) + "/ZORView", program);
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0) env.emplace_back(*e);
    }
    env.push_back("XDG_CONFIG_HOME=" + folder.string());  // the recent-file list
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char *> envp;
    for (auto &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    char *argv[] = {path.data(), nullptr};
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
  }
  ~ViewerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  // The exit code once the process ended, waiting at most `patience`; -1 when it still runs.
  int WaitExit(std::chrono::milliseconds patience = 10s) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (pid_ > 0) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
};

// The running viewer's window, found by its title as ZORMon finds it.
HWND WaitForViewerWindow() {
  HWND window = nullptr;
  plat::WaitHandlingMessages(
      [&] {
        window = plat::FindWindow(kViewerTitle);
        return window != nullptr && plat::IsWindow(window);
      },
      15s);
  return window;
}

class ViewerProgram : public zorusb::test::BoardTest {
protected:
  std::filesystem::path Folder() const { return plugins_.Plg().parent_path(); }
  TestPluginFolder plugins_;
};

TEST_F(ViewerProgram, SecondStartEndsAndACrashedInstanceDoesNotBlockTheNext) {
  ViewerProcess first(Folder());
  const HWND window = WaitForViewerWindow();
  ASSERT_NE(window, nullptr);
  ViewerProcess second(Folder());
  EXPECT_EQ(second.WaitExit(), 0);  // it raised the first and ended without a window
  EXPECT_TRUE(first.Running());

  first.Kill();
  ViewerProcess third(Folder());
  ASSERT_NE(WaitForViewerWindow(), nullptr);
  EXPECT_TRUE(third.Running());
  plat::PostMessage(plat::FindWindow(kViewerTitle), kClose, 0, 0);
  EXPECT_EQ(third.WaitExit(), 0);
}

// ZORMon records on the simulated board and hands over; the viewer process shows frame by frame.
TEST_F(ViewerProgram, RecordingAndViewFromZorMonIsShownByZorView) {
  constexpr int kWidth = 64, kHeight = 16;
  plugins_.Add("probe.so", PLG_CAPS_BOTH | PLG_CAPS_AUTOSTART);  // listens, so frames are published
  ViewerProcess viewer(Folder());
  const HWND viewerWindow = WaitForViewerWindow();
  ASSERT_NE(viewerWindow, nullptr);

  zorsim::BoardProfile profile = zorusb::test::Profile("parallel");
  profile.width = kWidth;
  profile.height = kHeight;
  profile.frameRate = 1000;
  profile.pictureType = PT_UYVY;
  profile.recordSlotBytes = 16384;
  AddBoard(profile);

  class Boxes final : public CMessageBoxPort {
  public:
    void ShowExclamation(const std::string &text) override { shown.push_back(text); }
    std::vector<std::string> shown;
  } boxes;
  const std::filesystem::path monitorDir = Folder() / "zormon";
  std::filesystem::create_directories(monitorDir / "plg");
  CZorUsb20Library library;
  MainFramePorts ports;
  ports.library = &library;
  ports.boxes = &boxes;
  ports.settingsDirectory = monitorDir.string();
  ports.pluginFolder = (monitorDir / "plg").string();
  ports.pluginMappingName = "SharedMonPlugin-e2e-" + std::to_string(::getpid());
  // "SharedMonr" keeps its name: the viewer process reads it.
  std::unique_ptr<CMainFrame> monitor;
  ports.recordingDialog = [&] {
    monitor->Settings().isFrames = true;
    monitor->Settings().FrameNum = 3;
    return true;
  };
  monitor = std::make_unique<CMainFrame>(ports);
  monitor->show();
  monitor->MonitoringStart();
  ASSERT_TRUE(plat::WaitHandlingMessages([&] { return monitor->View()->HasPicture(); }, 10s));
  monitor->MonitoringStop();
  monitor->OnRecordingCommand(ID_RECORDING_VIEW);
  ASSERT_TRUE(plat::WaitHandlingMessages(
      [&] { return monitor->PaneText(0) == "Recording was completed." || !boxes.shown.empty(); }, 20s));
  ASSERT_TRUE(boxes.shown.empty()) << boxes.shown.front();

  // What ZORMon handed over, and what it decodes to.
  const std::uint64_t count = DatHeader::kSize + monitor->RecordingData().AllocSize();
  plat::NamedMapping monr;
  ASSERT_EQ(monr.Open("SharedMonr", plat::NamedMapping::Access::ReadOnly), plat::kErrorSuccess);
  const std::vector<std::uint8_t> recording(monr.Data(), monr.Data() + count);
  CRecordingDataOptions options;
  options.PictureType = monitor->Settings().PictureType;
  CDecoderServices services;
  services.vcidFilter = [] { return 0; };
  const CRecordingDataAnalyze expected(recording.data(), recording.size(), options, REC_KIND_DAT, "", services);
  ASSERT_TRUE(expected.IsValid());
  ASSERT_GE(expected.FrameCount(), 2);  // the library's copy of N frames decodes to N - 1
  EXPECT_EQ(expected.Frames()[0].width, kWidth);

  // The viewer holds the same bytes in "SharedViewOnly" and publishes the frame it shows.
  plat::NamedMapping viewOnly, view;
  ASSERT_TRUE(plat::WaitHandlingMessages(
      [&] {
        if (!viewOnly.IsOpen() && viewOnly.Open("SharedViewOnly", plat::NamedMapping::Access::ReadOnly) != 0)
          return false;
        return std::memcmp(viewOnly.Data(), recording.data(), recording.size()) == 0;
      },
      10s));
  ASSERT_EQ(view.Open("SharedView", plat::NamedMapping::Access::ReadOnly), plat::kErrorSuccess);
  const auto shows = [&](int index) {
    const CFrameInfo &f = expected.Frames()[static_cast<std::size_t>(index)];
    std::uint32_t word[8];
    std::memcpy(word, view.Data(), sizeof word);
    return word[0] == 1 && word[2] == static_cast<std::uint32_t>(f.width) &&
           word[3] == static_cast<std::uint32_t>(f.height) &&
           std::memcmp(view.Data() + 512, f.Yuv().data(), f.Yuv().size()) == 0;
  };
  EXPECT_TRUE(plat::WaitHandlingMessages([&] { return shows(0); }, 10s)) << "frame 1 is not shown";
  // A plug-in's GOTO_FRAME moves the viewer to the last frame.
  const int last = expected.FrameCount();
  ASSERT_TRUE(plat::PostMessage(viewerWindow, WM_PLG_GOTO_FRAME, static_cast<WPARAM>(last), 0));
  EXPECT_TRUE(plat::WaitHandlingMessages([&] { return shows(last - 1); }, 10s)) << "the last frame is not shown";

  monitor.reset();
  plat::PostMessage(viewerWindow, kClose, 0, 0);
  EXPECT_EQ(viewer.WaitExit(), 0);
}

}  // namespace
