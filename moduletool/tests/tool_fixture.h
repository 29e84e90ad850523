// Test fixture of DRUUpdater's program logic: simulated boards, recording ports and a tool on them.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "dru/board_kind.h"
#include "dru/dru_strings.h"
#include "dru/module_tool.h"
#include "sim_boards.h"

namespace dru_test {

// Records every message box and answers with the next of `answers` (OK or Yes when none is left).
class RecordedMessages : public dru::CMessagePort {
public:
  dru::Answer Show(const dru::MessageRequest &request) override {
    shown.push_back(request);
    if (!answers.empty()) {
      const dru::Answer answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    }
    return request.buttons == dru::Buttons::YesNo ? dru::Answer::Yes : dru::Answer::Ok;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto &request : shown) texts.push_back(request.text);
    shown.clear();
    return texts;
  }
  std::vector<dru::MessageRequest> shown;
  std::vector<dru::Answer> answers;
};

class FixedFiles : public dru::CFileChooser {
public:
  std::optional<std::string> ChooseFileToOpen(const std::string &title, const std::string &filter,
                                              const std::string &initialPath) override {
    asked.push_back({title, filter, initialPath});
    if (paths.empty()) return std::nullopt;
    std::string path = paths.front();
    paths.erase(paths.begin());
    return path;
  }
  struct Question {
    std::string title, filter, initialPath;
  };
  std::vector<Question> asked;
  std::vector<std::string> paths;
};

class CountedWaits : public dru::CWaiter {
public:
  void Wait(std::chrono::milliseconds duration) override { waits.push_back(duration.count()); }
  std::vector<long> waits;
};

class FixedChooser : public dru::CBoardChooser {
public:
  std::optional<int> Choose(const std::vector<std::string> &shown) override {
    labels = shown;
    return choice;
  }
  std::optional<int> choice;
  std::vector<std::string> labels;
};

// A probe that sees the simulated boards only, whatever is plugged into the machine.
inline dru::CGetUSBVersion SimulatedProbe() {
  std::vector<std::unique_ptr<dru::CUsbDeviceSource>> sources;
  sources.push_back(dru::MakeSimulatedUsbDevices());
  return dru::CGetUSBVersion(std::move(sources));
}

class ToolTest : public ::testing::Test {
protected:
  ToolTest() {
    dir_ = std::filesystem::temp_directory_path() /
           ("dru-tool-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  ~ToolTest() override {
    tool_.reset();
    usb_.reset();
    sim_.reset();
    std::filesystem::remove_all(dir_);
    dru::g_BoardKind = 0;
    dru::g_ModelName = "(Unknown Device)";
    dru::SetLanguage(dru::Language::English);
  }

  // Boards of `list` (the ZOR05_SIM_BOARDS syntax) and a tool on them, not yet started.
  void Boards(const std::string &list, bool debug = false, const std::string &appName = "DRUUpdater") {
    sim_.emplace(list);
    usb_.emplace();
    tool_.emplace(*usb_, dru::ToolPorts{messages_, files_, waits_, sleeper_}, appName, dir_.string(), debug);
  }
  // Boards and start-up, with the chooser's answer.
  dru::MainDialogState Start(const std::string &list, std::optional<int> choice = 0, bool debug = false) {
    Boards(list, debug);
    chooser_.choice = choice;
    auto probe = SimulatedProbe();
    return tool_->Start(chooser_, probe);
  }

  std::string IniPath() const { return (dir_ / "DRUUpdater.ini").string(); }
  std::string WriteFile(const std::string &name, const std::string &text) const {
    const std::string path = (dir_ / name).string();
    FILE *file = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return path;
  }

  // Runs one setting-file send to its end and shows its messages, as the dialog does.
  startup::SendResult Send(const dru::PanelFields &fields) {
    auto request = tool_->PrepareSend(fields);
    EXPECT_TRUE(request);
    std::promise<startup::SendResult> done;
    EXPECT_TRUE(tool_->StartSend(*request, [&](const startup::SendResult &r) { done.set_value(r); }));
    const startup::SendResult result = done.get_future().get();
    tool_->FinishSend(result);
    return result;
  }

  std::filesystem::path dir_;
  RecordedMessages messages_;
  FixedFiles files_;
  CountedWaits waits_;
  FixedChooser chooser_;
  startup::SteadySleeper sleeper_;
  std::optional<SimBoards> sim_;
  std::optional<dru::CZorUsbControl> usb_;
  std::optional<dru::CModuleTool> tool_;
};

}  // namespace dru_test
