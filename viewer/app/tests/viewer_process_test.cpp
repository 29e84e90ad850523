// ZORView as a program: one instance per user (the main road with ZORMon is tests/road_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <thread>

#include "board_fixture.h"
#include "platform/messages.h"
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

}  // namespace
