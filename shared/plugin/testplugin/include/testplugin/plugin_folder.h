// A temporary plug-in folder for host tests, filled with test plug-ins that answer chosen caps and info
// texts.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini.h"
#include "platform/messages.h"
#include "scratch_folder.h"
#include "testplugin/test_plugin_protocol.h"

// Which build of the test plug-in to copy.
enum class TestPluginBuild { Full, WithoutInfo, WithoutWait };

// <temporary folder>/plg holds the plug-ins; "testplugins.ini" beside it holds their answers.
class TestPluginFolder {
public:
  TestPluginFolder() { std::filesystem::create_directory(Plg()); }
  TestPluginFolder(const TestPluginFolder &) = delete;
  TestPluginFolder &operator=(const TestPluginFolder &) = delete;

  std::filesystem::path Plg() const { return root_.Path() / PLG_FOLDER; }

  // A copy of the test plug-in named `file`: each copy is a library of its own to the loader. Without
  // `caps` or `info` it answers caps 3 and "<file without extension>,<version>,plg_zorCreatePlugin".
  // plg_zorWaitSignal gives up after PLG_WAIT_SIGNAL_TIMEOUT_MS unless SetWaitTimeout says otherwise.
  std::filesystem::path Add(const std::string &file, std::optional<int> caps = std::nullopt,
                            std::optional<std::string> info = std::nullopt,
                            TestPluginBuild build = TestPluginBuild::Full) const {
    const std::filesystem::path target = Plg() / file;
    std::filesystem::copy_file(BuildPath(build), target, std::filesystem::copy_options::overwrite_existing);
    const std::string ini = (root_.Path() / kTestPluginIniName).string();
    if (caps)
      plat::WritePrivateProfileString(file.c_str(), "Caps", std::to_string(*caps).c_str(), ini.c_str());
    if (info) plat::WritePrivateProfileString(file.c_str(), "Info", Quoted(*info).c_str(), ini.c_str());
    return target;
  }
  // How long plg_zorWaitSignal of the copy `file` waits, so that tests of a plug-in that stays open
  // do not wait out the real time-out.
  void SetWaitTimeout(const std::string &file, int milliseconds) const {
    const std::string ini = (root_.Path() / kTestPluginIniName).string();
    plat::WritePrivateProfileString(file.c_str(), "WaitMs", std::to_string(milliseconds).c_str(),
                                    ini.c_str());
  }
  // A file in the folder that is not a library.
  void AddText(const std::string &file, const std::string &text) const {
    std::ofstream(Plg() / file, std::ios::binary) << text;
  }

  static std::string BuildPath(TestPluginBuild build) {
    switch (build) {
      case TestPluginBuild::WithoutInfo:
        return ZOR_TESTPLUGIN_NOINFO;
      case TestPluginBuild::WithoutWait:
        return ZOR_TESTPLUGIN_NOWAIT;
      case TestPluginBuild::Full:
        break;
    }
    return ZOR_TESTPLUGIN_FULL;
  }

private:
  // Quotes keep blanks at either end, which the profile reader would trim.
  static std::string Quoted(const std::string &text) { return '"' + text + '"'; }

  ScratchDir root_;
};

// A test's handle on one running test plug-in: its registered window.
class TestPluginWindow {
public:
  explicit TestPluginWindow(HWND window) : window_(window) {}

  std::size_t RecordCount() const { return static_cast<std::size_t>(Send(TP_RECORD_COUNT, 0, 0)); }
  std::vector<TestPluginRecord> Records() const {
    std::vector<TestPluginRecord> out(RecordCount());
    for (std::size_t i = 0; i < out.size(); ++i) Send(TP_GET_RECORD, i, reinterpret_cast<LPARAM>(&out[i]));
    return out;
  }
  bool Post(UINT msg, WPARAM wParam, LPARAM lParam) const {
    const TestPluginRequest request{msg, wParam, lParam};
    return Send(TP_POST_REQUEST, 0, reinterpret_cast<LPARAM>(&request)) == 1;
  }
  void SendBeforeClosing(UINT msg, WPARAM wParam, LPARAM lParam) const {
    const TestPluginRequest request{msg, wParam, lParam};
    Send(TP_SEND_BEFORE_CLOSING, 0, reinterpret_cast<LPARAM>(&request));
  }
  std::vector<std::uint8_t> Picture() const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(Send(TP_GET_PICTURE, 0, 0)));
    Send(TP_GET_PICTURE, reinterpret_cast<WPARAM>(out.data()), static_cast<LPARAM>(out.size()));
    return out;
  }
  std::optional<PluginRect> Cutout() const {
    PluginRect r{};
    if (Send(TP_GET_CUTOUT, 0, reinterpret_cast<LPARAM>(&r)) != 1) return std::nullopt;
    return r;
  }
  int HostMode(std::string *mappingName = nullptr) const {
    char name[PLG_NAME_BUFFER_SIZE] = {};
    const int mode = static_cast<int>(Send(TP_GET_HOST_MODE, 0, reinterpret_cast<LPARAM>(name)));
    if (mappingName != nullptr) *mappingName = name;
    return mode;
  }
  int Slot() const { return static_cast<int>(Send(TP_GET_SLOT, 0, 0)); }
  int RecordingOpens() const { return static_cast<int>(Send(TP_RECORDING_OPENS, 0, 0)); }
  int BoxesShown() const { return static_cast<int>(Send(TP_BOXES_SHOWN, 0, 0)); }
  HWND Handle() const { return window_; }

private:
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) const {
    return plat::SendMessage(window_, msg, wParam, lParam);
  }

  HWND window_;
};
