// A viewer plug-in's main dialog in the test's process, with a host window of the test and recordings
// published under names of its own.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lensui/lens_dialog.h"
#include "lens_test_support.h"
#include "platform/ini.h"
#include "plgframe/plugin_frame.h"
#include "recording_boxes.h"
#include "scratch_folder.h"
#include "testplugin/test_plugin_protocol.h"

namespace lenstest {

// Saves a picture of the widget for a person to look at, when ZOR_TEST_PNG_DIR names a folder.
inline void SavePicture(QWidget *widget, const std::string &name) {
  if (const char *dir = std::getenv("ZOR_TEST_PNG_DIR"); dir != nullptr) {
    widget->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
  }
}

using ::RecordingBoxes;

// The host window: records what the plug-in posts and sends.
class HostWindow : public plat::MessageTarget {
public:
  HostWindow() { window = plat::RegisterWindow(this, &context_); }
  ~HostWindow() override { plat::UnregisterWindow(window); }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    got.push_back({msg, wParam, lParam});
    if (onMessage) onMessage(msg, wParam, lParam);
    return 0;
  }
  std::vector<TestPluginRecord> Got(UINT msg) const {
    std::vector<TestPluginRecord> out;
    for (const auto &r : got) {
      if (r.msg == msg) out.push_back(r);
    }
    return out;
  }
  HWND window = nullptr;
  std::vector<TestPluginRecord> got;
  std::function<void(UINT, WPARAM, LPARAM)> onMessage;

private:
  QObject context_;
};

// `Dialog` is the plug-in's main dialog; `kName` its plug-in name (the settings section).
template <class Dialog, const char *kName>
class LensFixture : public testing::Test {
protected:
  void SetUpHost(int hostMode) {
    const std::string picture = std::string(hostMode == PLG_HOST_MONITOR ? PLG_MAPPING_MONITOR : PLG_MAPPING_VIEWER) + suffix;
    char info[PLG_INFO_TEXT_SIZE] = {};
    int caps = 0;
    plgframe::GetPluginInfo(host.window, hostMode, picture.c_str(), info, &caps);
    lens::CLensDialog::SetSettingsOwnerOfNewDialogs(dir.Path() / (std::string(kName) + ".so"));
    dialog = std::make_unique<Dialog>();
    dialog->SetMessageBoxes(&boxes);
    dialog->Open(0);
  }
  void SetUp() override { SetUpHost(PLG_HOST_VIEWER); }
  void TearDown() override { dialog.reset(); }

  // The rows as the option dialog stores them, read back from number 1.
  void WriteRows(const std::vector<int> &rows) {
    const std::string ini = IniPath();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      plat::WritePrivateProfileString(kName, ("data_" + std::to_string(i + 1)).c_str(),
                                      std::to_string(rows[i]).c_str(), ini.c_str());
    }
  }
  // Publishes a recording as ZORView does and lets the dialog take it.
  void Load(const std::vector<std::uint8_t> &bytes) {
    published.reset();  // the old one's owner would remove the name after the new one took it
    published = std::make_unique<PublishedMapping>(ViewerMapping(), bytes.size() + 64);
    published->Publish(bytes);
    Deliver(WM_PLG_NEW_FRAME);
    dialog->LayoutRows();
  }

  LRESULT Deliver(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return dialog->HandleMessage(msg, wParam, lParam); }
  // The plug-in's settings file, beside the library it takes for its own.
  std::string IniPath() const { return dir.File(std::string(kName) + ".ini"); }
  std::string ViewerMapping() const { return lens::kViewerRecordingMapping + suffix; }
  // Writes one setting before the dialog is made.
  void WriteSetting(const char *key, const std::string &value) {
    plat::WritePrivateProfileString(kName, key, value.c_str(), IniPath().c_str());
  }
  std::string MonitorMapping() const { return lens::kMonitorRecordingMapping + suffix; }
  std::int64_t LeftSample() const { return dialog->Scale().LeftSample(); }

  // The picture as the dialog draws it now, also saved for a person to look at when
  // ZOR_TEST_PNG_DIR names a folder.
  QImage Picture() {
    QApplication::processEvents();
    QImage image = dialog->Picture()->grab().toImage().convertToFormat(QImage::Format_RGB888);
    if (const char *d = std::getenv("ZOR_TEST_PNG_DIR"); d != nullptr) {
      image.save(QString("%1/%2-%3.png").arg(d, QString(kName).toLower()).arg(pngCounter++));
    }
    return image;
  }
  // The baseline of the picture's row `row` (rows 21 pixels apart).
  static int Baseline(int row) { return 21 * row + 45; }
  static inline int pngCounter = 0;

  ScratchDir dir;
  const std::string suffix = lenstest::UniqueSuffix();
  HostWindow host;
  RecordingBoxes boxes;
  std::unique_ptr<Dialog> dialog;
  std::unique_ptr<PublishedMapping> published;
};

}  // namespace lenstest
