// The suite's main road as one piece, with the real programs as a user runs them: zorsim serves a
// parallel board, ZORMon on its own X server monitors it (F2) and records 3 frames with Recording &
// View (F6, Enter), starts ZORView and hands the recording over; Edgelens started from ZORView's
// PLUGIN menu parses it and its "→VSync" button moves the viewer to the next frame.
//
// Everything the programs share lives in the test's own folder: runtime folder (mappings, window
// registry, board sockets), shared-state scope, X display, ZORMon's current folder and ini, and copies
// of the programs with their own "plg" folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "decoder/recording_data_analyze.h"
#include "formats/dat_format.h"
#include "pix/picture_type.h"
#include "platform/shared_memory.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: the whole ctest runs beside fuzzers.
constexpr auto kPatience = 120s;
constexpr int kWidth = 64, kHeight = 16;

bool WaitFor(const std::function<bool()> &condition, std::chrono::milliseconds patience = kPatience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
}

// A child process with the test's environment plus `extra`, started in `folder`.
class Child {
public:
  Child(const std::vector<std::string> &args, const std::vector<std::string> &extra, const fs::path &folder,
        std::optional<int> keepFd = std::nullopt) {
    // `extra` replaces the test's own value of a variable.
    const auto replaced = [&](const char *entry) {
      for (const std::string &x : extra) {
        const std::size_t name = x.find('=') + 1;
        if (std::strncmp(entry, x.c_str(), name) == 0) return true;
      }
      return false;
    };
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e)
      if (!replaced(*e)) env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char *> envp, argv;
    for (auto &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = args;
    for (auto &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (!keepFd) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { Stop(); }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  bool Started() const { return pid_ > 0; }
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    return false;
  }
  // The exit code, or -1 when the process did not end within `patience` (it is then killed).
  int Wait(std::chrono::milliseconds patience = kPatience) {
    if (!WaitFor([&] { return !Running(); }, patience)) {
      Stop();
      return -1;
    }
    return exitCode_;
  }
  // SIGTERM, and SIGKILL to one that does not end.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!WaitFor([&] { return !Running(); }, 10s)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

private:
  pid_t pid_ = -1;
  int exitCode_ = -1;
};

class SuiteRoad : public ::testing::Test {
protected:
  void SetUp() override {
    char name[] = "/tmp/zor-road-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    root_ = name;
    const fs::path runtime = root_ / "rt";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(root_ / "sim");
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "bin" / "plg");
    // This process reads the programs' mappings, so it shares their runtime folder.
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    env_ = {"XDG_RUNTIME_DIR=" + runtime.string(), "ZOR_SIM_DIR=" + (root_ / "sim").string(),
            "ZORUSB20_SHARED_SCOPE=road-" + std::to_string(::getpid()),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(), "HOME=" + root_.string(),
            "QT_QPA_PLATFORM=xcb"};

    // Copies, so that each program's files beside it (ZORView.ini, logs, "plg") are the test's.
    const fs::path bin = ZOR_BIN_DIR;
    for (const char *file : {"ZORMon", "ZORView", "libZORUSB20.so", "zorsim"})
      fs::copy_file(bin / file, root_ / "bin" / file);
    fs::copy_file(bin / "plg" / "Edgelens.so", root_ / "bin" / "plg" / "Edgelens.so");

    StartDisplay();
  }
  void TearDown() override {
    // The GUI programs end with their X server, ZORView too (ZORMon started it).
    programs_.clear();
    display_.reset();
    std::error_code ignored;  // a program that is still ending may remove its files meanwhile
    fs::remove_all(root_, ignored);
  }

  // An X server of the test's own on a display number it chooses.
  void StartDisplay() {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    display_ = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"},
        env_, root_, fds[1]);
    ::close(fds[1]);
    ASSERT_TRUE(display_->Started()) << "Xvfb did not start";
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 60000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display number";
    env_.push_back("DISPLAY=:" + number);
  }

  Child &Start(std::vector<std::string> args, const fs::path &folder) {
    programs_.push_back(std::make_unique<Child>(args, env_, folder));
    return *programs_.back();
  }
  // xdotool with the test's display; true when it succeeded.
  bool XdoTool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    Child tool(args, env_, root_);
    return tool.Wait() == 0;
  }
  // The id of the first visible window whose title matches `pattern`, waiting for it to appear.
  std::string WaitForWindow(const std::string &pattern) {
    const fs::path out = root_ / "window-id";
    std::string id;
    WaitFor([&] {
      std::vector<std::string> args{"sh", "-c", "xdotool search --onlyvisible --name \"$0\" > \"$1\"", pattern,
                                    out.string()};
      Child search(args, env_, root_);
      if (search.Wait() != 0) return false;
      std::ifstream in(out);
      return static_cast<bool>(std::getline(in, id)) && !id.empty();
    });
    return id;
  }
  // Gives `window` the keyboard and presses `keys` one after the other.
  bool Keys(const std::string &window, const std::vector<std::string> &keys) {
    if (!XdoTool({"windowfocus", "--sync", window})) return false;
    std::vector<std::string> args{"key", "--delay", "100"};
    args.insert(args.end(), keys.begin(), keys.end());
    return XdoTool(args);
  }
  // The window as the screen shows it.
  QImage Grab(const std::string &window) {
    const fs::path png = root_ / "grab.png";
    Child import({"import", "-window", window, png.string()}, env_, root_);
    if (import.Wait() != 0) return {};
    return QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
  }

  fs::path root_;
  std::vector<std::string> env_;
  std::unique_ptr<Child> display_;
  std::vector<std::unique_ptr<Child>> programs_;
};

// Pixels of `image` near `colour` in every channel.
int CountNear(const QImage &image, QRgb colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - qRed(colour)) < 24 && std::abs(qGreen(p) - qGreen(colour)) < 24 &&
          std::abs(qBlue(p) - qBlue(colour)) < 24)
        ++count;
    }
  }
  return count;
}

// The recording a mapping holds: its header and the samples the header counts.
std::vector<std::uint8_t> RecordingIn(const plat::NamedMapping &mapping) {
  const std::span<const std::uint8_t> bytes(mapping.Data(), mapping.Size());
  const auto header = DatHeader::Parse(bytes);
  if (!header || header->num_of_scan == 0 || DatHeader::kSize + header->num_of_scan > bytes.size()) return {};
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(DatHeader::kSize + header->num_of_scan)};
}

TEST_F(SuiteRoad, ZorMonRecordsZorViewShowsAndEdgelensMovesThroughTheFrames) {
  Child &sim = Start({(root_ / "bin" / "zorsim").string(), "--folder", (root_ / "sim").string(), "--profile",
                      "parallel", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)},
                     root_);
  ASSERT_TRUE(WaitFor([&] {
    for (const auto &e : fs::directory_iterator(root_ / "sim"))
      if (e.path().extension() == ".sock") return true;
    return !sim.Running();
  }));
  ASSERT_TRUE(sim.Running()) << "zorsim ended";

  // The user's last Recording dialog asked for 3 frames.
  std::ofstream(root_ / "work" / "ZORMon.ini") << "[ZORMon]\nisFrames=true\nFrameNum=3\nPictureType="
                                               << PT_UYVY << "\n";
  Child &monitor = Start({(root_ / "bin" / "ZORMon").string()}, root_ / "work");
  const std::string monitorWindow = WaitForWindow("^ZORMon$");
  ASSERT_FALSE(monitorWindow.empty()) << "ZORMon shows no window";

  // F2: the colour bars appear.
  ASSERT_TRUE(Keys(monitorWindow, {"F2"}));
  EXPECT_TRUE(WaitFor([&] { return CountNear(Grab(monitorWindow), qRgb(0, 255, 255)) >= kHeight * 4; }))
      << "no picture after F2";

  // F6 and Enter in the Recording dialog: the recording is made and ZORView started with it.
  ASSERT_TRUE(Keys(monitorWindow, {"F6"}));
  const std::string dialog = WaitForWindow("^Recording$");
  ASSERT_FALSE(dialog.empty()) << "no Recording dialog";
  ASSERT_TRUE(Keys(dialog, {"Return"}));

  plat::NamedMapping monr, viewOnly;
  std::vector<std::uint8_t> recording;
  ASSERT_TRUE(WaitFor([&] {
    if (!monitor.Running()) return true;
    if (!monr.IsOpen() && monr.Open("SharedMonr", plat::NamedMapping::Access::ReadOnly) != 0) return false;
    if (!viewOnly.IsOpen() && viewOnly.Open("SharedViewOnly", plat::NamedMapping::Access::ReadOnly) != 0)
      return false;
    recording = RecordingIn(monr);
    return !recording.empty() && viewOnly.Size() >= recording.size() &&
           std::memcmp(viewOnly.Data(), recording.data(), recording.size()) == 0;
  })) << "ZORView does not hold ZORMon's recording";
  ASSERT_TRUE(monitor.Running()) << "ZORMon ended";
  const std::string viewerWindow = WaitForWindow("^ZORView$");
  ASSERT_FALSE(viewerWindow.empty()) << "ZORView shows no window";

  CRecordingDataOptions options;
  options.PictureType = PT_UYVY;
  CDecoderServices services;
  services.vcidFilter = [] { return 0; };
  const CRecordingDataAnalyze expected(recording.data(), recording.size(), options, REC_KIND_DAT, "", services);
  ASSERT_TRUE(expected.IsValid());
  ASSERT_GE(expected.FrameCount(), 2);  // the board's copy of N frames decodes to N
  ASSERT_EQ(expected.Frames()[0].width, kWidth);

  // PLUGIN menu, first item: Edgelens starts on the recording the viewer holds.
  ASSERT_TRUE(Keys(viewerWindow, {"alt+p", "Return"}));
  const std::string lens = WaitForWindow("^Edgelens V");
  ASSERT_FALSE(lens.empty()) << "Edgelens shows no window";

  // The viewer publishes the frame it shows to its plug-in: which one, by its picture.
  plat::NamedMapping view;
  ASSERT_TRUE(WaitFor([&] { return view.Open("SharedView", plat::NamedMapping::Access::ReadOnly) == 0; }));
  const auto shown = [&]() -> int {
    std::uint32_t word[4];
    std::memcpy(word, view.Data(), sizeof word);
    for (int i = 0; i < expected.FrameCount(); ++i) {
      const CFrameInfo &f = expected.Frames()[static_cast<std::size_t>(i)];
      if (word[0] == 1 && word[2] == static_cast<std::uint32_t>(f.width) &&
          word[3] == static_cast<std::uint32_t>(f.height) &&
          std::memcmp(view.Data() + 512, f.Yuv().data(), f.Yuv().size()) == 0)
        return i + 1;
    }
    return 0;
  };
  // "→VSync": Edgelens finds the next frame's start in the samples it parsed and moves the viewer
  // there. The button sits in the "Sync Jump" box at the dialog's fixed place below the picture.
  ASSERT_TRUE(XdoTool({"windowfocus", "--sync", lens}));
  std::string geometry;
  {
    const fs::path out = root_ / "geometry";
    Child g({"sh", "-c", "xdotool getwindowgeometry --shell \"$0\" > \"$1\"", lens, out.string()}, env_, root_);
    ASSERT_EQ(g.Wait(), 0);
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("HEIGHT=", 0) == 0) geometry = line.substr(7);
  }
  ASSERT_FALSE(geometry.empty());
  const int buttonX = 60 + 8 + 82 + 39, buttonY = std::stoi(geometry) - 116 + 56 + 26 + 12;
  ASSERT_TRUE(XdoTool({"mousemove", "--window", lens, std::to_string(buttonX), std::to_string(buttonY), "click",
                       "1"}));
  EXPECT_TRUE(WaitFor([&] { return shown() == 2; })) << "Edgelens did not move the viewer to frame 2";
  // ZOR_ROAD_SCREENSHOT=file.png keeps a picture of the final screen to look at.
  if (const char *keep = std::getenv("ZOR_ROAD_SCREENSHOT"))
    Child({"import", "-window", "root", keep}, env_, root_).Wait();

  EXPECT_TRUE(monitor.Running());
}

}  // namespace
