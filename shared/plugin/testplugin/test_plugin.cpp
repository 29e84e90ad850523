// A plug-in for the host tests: answers as configured, registers, records, reads the picture, makes requests.
//
// Built three times: complete, without plg_zorGetPluginInfo (TESTPLUGIN_NO_INFO) and without
// plg_zorWaitSignal (TESTPLUGIN_NO_WAIT).
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/common_helpers.h"
#include "platform/ini.h"
#include "platform/messages.h"
#include "platform/module.h"
#include "platform/shared_memory.h"
#include "plugin/plugin_api.h"
#include "testplugin/test_plugin_protocol.h"

namespace {

// Posted by the sending thread to the dialog when the host has answered.
constexpr UINT kWorkerDone = WM_USER + 0x3FF;

class TestPluginDialog;

// What plg_zorGetPluginInfo and plg_zorCreatePlugin stored, and the open dialog.
struct PluginState {
  // The host fills this in through plg_zorGetPluginInfo, and each request to the host goes to it.
  // The worker thread of a delayed close reads it without a lock, so it must not change while that
  // thread runs.
  HWND host = nullptr;
  int hostMode = -1;
  std::string mappingName;
  int slot = -1;
  // Starts at the contract's own limit, so plg_zorWaitSignal has a bound even when no call of
  // plg_zorGetPluginInfo has read "WaitMs".
  int waitMilliseconds = PLG_WAIT_SIGNAL_TIMEOUT_MS;
  // A QPointer turns null by itself once the dialog is destroyed. The exports below rely on that
  // to tell whether a dialog is still open; nothing clears it by hand.
  QPointer<TestPluginDialog> dialog;
};
PluginState g;

// The plug-in's message boxes: counted and written to standard error, so that no test waits for a click.
class CountedBoxes final : public CMessageBoxPort {
public:
  void ShowExclamation(const std::string &text) override {
    ++shown;
    std::fprintf(stderr, "test plug-in: %s\n", text.c_str());
  }
  int shown = 0;
};

// "SharedMonr", with the suffix the host's picture mapping has after its kind's own name.
std::string MonitorRecordingMapping() {
  for (const std::string kind : {PLG_MAPPING_VIEWER, PLG_MAPPING_MONITOR}) {
    // The name must be longer than the kind's own: "SharedView42" gives "SharedMonr42", while
    // plain "SharedView" has no suffix and falls through to the plain result.
    if (g.mappingName.size() > kind.size() && g.mappingName.compare(0, kind.size(), kind) == 0) {
      return "SharedMonr" + g.mappingName.substr(kind.size());
    }
  }
  return "SharedMonr";
}

class TestPluginDialog final : public QDialog, public plat::MessageTarget {
public:
  explicit TestPluginDialog(int slot) {
    setWindowTitle(QString::fromStdString("Test plug-in " + std::to_string(slot)));
    // The window has to exist before the post below, because its handle travels in lParam and is
    // where the host sends its notifications from then on.
    window_ = plat::RegisterWindow(this, this);
    plat::PostMessage(g.host, WM_PLG_REGISTER, static_cast<WPARAM>(slot), reinterpret_cast<LPARAM>(window_));
  }
  ~TestPluginDialog() override {
    // A std::thread that is destroyed while joinable ends the process. Joining before the window
    // is unregistered also means that the worker's last post still finds its target.
    if (worker_.joinable()) worker_.join();
    plat::UnregisterWindow(window_);
  }

  HWND Window() const { return window_; }

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // These messages are answered but not recorded, so a test that asks for the records does not
    // change what it counts.
    if (msg >= TP_RECORD_COUNT && msg <= kWorkerDone) return HandleTestMessage(msg, wParam, lParam);
    records_.push_back({msg, wParam, lParam});
    switch (msg) {
      case WM_PLG_FRAME_BYTES:
        frameBytes_ = wParam;
        break;
      case WM_PLG_NEW_FRAME:
        ReadPicture();
        break;
      case WM_PLG_RECORDING:
        ReadRecording(wParam);
        break;
      case WM_PLG_CUTOUT:
        // The pointer is valid only now: copy the rectangle at once.
        if (wParam != 0) cutout_ = *reinterpret_cast<const PluginRect *>(wParam);
        break;
      case WM_PLG_CLOSE:
        // The request holds for one close only. It is sent from another thread so that this one
        // returns to its message loop; a host on this same thread could not answer while the
        // dialog's handler was blocked.
        if (sendBeforeClosing_) {
          const TestPluginRequest request = *sendBeforeClosing_;
          sendBeforeClosing_.reset();
          const HWND self = window_;
          worker_ = std::thread([request, self] {
            plat::SendMessage(g.host, request.msg, request.wParam, request.lParam);
            plat::PostMessage(self, kWorkerDone, 0, 0);
          });
        } else {
          close();
        }
        break;
      default:
        break;
    }
    return 0;
  }

protected:
  void closeEvent(QCloseEvent *event) override {
    // close() can be called again before the deferred deletion happens, and the host must hear of
    // the end just once. The notice is posted ahead of deleteLater(), so it is queued before the
    // deletion that lets plg_zorWaitSignal finish.
    if (!closing_) {
      closing_ = true;
      plat::PostMessage(g.host, WM_PLG_CLOSED, reinterpret_cast<WPARAM>(window_), 0);
      deleteLater();
    }
    event->accept();
  }

private:
  LRESULT HandleTestMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      case TP_RECORD_COUNT:
        return static_cast<LRESULT>(records_.size());
      case TP_GET_RECORD:
        // The index is unsigned, so a negative one turns into a huge value and is refused here
        // too, leaving the caller's record untouched.
        if (wParam >= records_.size()) return 0;
        *reinterpret_cast<TestPluginRecord *>(lParam) = records_[wParam];
        return 1;
      case TP_POST_REQUEST: {
        const auto *r = reinterpret_cast<const TestPluginRequest *>(lParam);
        return plat::PostMessage(g.host, r->msg, r->wParam, r->lParam) ? 1 : 0;
      }
      case TP_GET_PICTURE: {
        // Copies no more than the capacity but returns the full size, so the caller can see a cut:
        // with 100 bytes held and room for 40, 40 are copied and 100 is returned.
        const std::size_t n = std::min(picture_.size(), static_cast<std::size_t>(lParam));
        std::copy_n(picture_.data(), n, reinterpret_cast<std::uint8_t *>(wParam));
        return static_cast<LRESULT>(picture_.size());
      }
      case TP_SEND_BEFORE_CLOSING:
        sendBeforeClosing_ = *reinterpret_cast<const TestPluginRequest *>(lParam);
        return 1;
      case TP_GET_CUTOUT:
        if (!cutout_) return 0;
        *reinterpret_cast<PluginRect *>(lParam) = *cutout_;
        return 1;
      case TP_GET_HOST_MODE:
        std::snprintf(reinterpret_cast<char *>(lParam), PLG_NAME_BUFFER_SIZE, "%s", g.mappingName.c_str());
        return g.hostMode;
      case TP_GET_SLOT:
        return g.slot;
      case TP_RECORDING_OPENS:
        return recordingOpens_;
      case TP_BOXES_SHOWN:
        return boxes_.shown;
      case kWorkerDone:
        // Posting this message was the worker's last act, so the join is short. Closing only now
        // is what puts the host's answer before WM_PLG_CLOSED.
        worker_.join();
        close();
        return 0;
      default:
        return 0;
    }
  }

  void ReadPicture() {
    plat::NamedMapping mapping;
    // Cleared before the attempt, so that after a failed open TP_GET_PICTURE returns 0 and not the
    // size of an older picture.
    picture_.clear();
    if (OpenSharedMemory(plat::NamedMapping::Access::ReadOnly, mapping, g.mappingName) != 1) return;
    // Reads the header plus the last announced frame size, but never past the mapping. Before any
    // WM_PLG_FRAME_BYTES that is the header alone. The second resize cuts the block to what was
    // really read.
    picture_.resize(std::min<std::size_t>(PLG_PICTURE_HEADER_BYTES + frameBytes_, mapping.Size()));
    picture_.resize(mapping.Read(0, picture_.data(), picture_.size()));
  }

  // ZORMon's recording, announced with its byte count, in either host mode.
  void ReadRecording(std::size_t bytes) {
    // Counted before the open, so that failed attempts count as well.
    ++recordingOpens_;
    plat::NamedMapping mapping;
    recording_.clear();
    const std::string name = MonitorRecordingMapping();
    if (OpenSharedMemory(plat::NamedMapping::Access::ReadOnly, mapping, name, boxes_) != 1) return;
    recording_.resize(std::min(bytes, mapping.Size()));
    recording_.resize(mapping.Read(0, recording_.data(), recording_.size()));
  }

  HWND window_ = nullptr;
  bool closing_ = false;
  CountedBoxes boxes_;
  int recordingOpens_ = 0;
  std::vector<std::uint8_t> recording_;
  std::vector<TestPluginRecord> records_;
  std::size_t frameBytes_ = 0;
  std::vector<std::uint8_t> picture_;
  std::optional<PluginRect> cutout_;
  std::optional<TestPluginRequest> sendBeforeClosing_;
  std::thread worker_;
};

}  // namespace

#ifndef TESTPLUGIN_NO_INFO
PLG_EXPORT int plg_zorGetPluginInfo(HWND hostWindow, int hostMode, const char *mappingName, char *info,
                                    int *caps) {
  g.host = hostWindow;
  g.hostMode = hostMode;
  g.mappingName = mappingName != nullptr ? mappingName : "";

  // The address of an object inside this library leads to the library's own file, whose name picks
  // the section in the ini file.
  static const char marker = 0;
  const std::filesystem::path self = plat::ModulePathOf(&marker);
  // Two steps up: for "/t/plg/p.so" this is "/t/testplugins.ini", and the section is "p.so".
  const std::string ini = (self.parent_path().parent_path() / kTestPluginIniName).string();
  const std::string section = self.filename().string();
  const std::string defaultInfo =
      self.stem().string() + "," + plat::ProductVersionOf(self.string()) + "," PLG_EXPORT_CREATE_PLUGIN;
  *caps = plat::GetPrivateProfileInt(section.c_str(), "Caps", PLG_CAPS_BOTH, ini.c_str());
  g.waitMilliseconds =
      plat::GetPrivateProfileInt(section.c_str(), "WaitMs", PLG_WAIT_SIGNAL_TIMEOUT_MS, ini.c_str());
  return std::snprintf(info, PLG_INFO_TEXT_SIZE, "%s",
                       plat::ReadProfileString(section, "Info", defaultInfo, ini).c_str());
}
#endif

PLG_EXPORT int plg_zorCreatePlugin(int slotIndex) {
  g.slot = slotIndex;
  // The dialog is created when the application's loop next runs, so the call returns 1 before any
  // window exists. While a dialog is still open, a further call changes the stored slot but opens
  // no second one.
  QMetaObject::invokeMethod(
      qApp,
      [slotIndex] {
        if (g.dialog) return;
        g.dialog = new TestPluginDialog(slotIndex);
        g.dialog->show();
      },
      Qt::QueuedConnection);
  return 1;
}

#ifndef TESTPLUGIN_NO_WAIT
PLG_EXPORT HWND plg_zorWaitSignal(void) {
  // Posted events arrive in order: once this marker has arrived, so has everything posted before the
  // call (the dialog's creation, the host's WM_PLG_CLOSE).
  bool delivered = false;
  QObject marker;
  QMetaObject::invokeMethod(
      &marker, [&] { delivered = true; }, Qt::QueuedConnection);
  // Both conditions are needed. Right after plg_zorCreatePlugin the pointer is still null although
  // the creation is queued, and without the marker the wait would end before the dialog had even
  // appeared. When the time runs out, the window still open is returned.
  plat::WaitHandlingMessages([&] { return delivered && g.dialog.isNull(); },
                             std::chrono::milliseconds(g.waitMilliseconds));
  return g.dialog ? g.dialog->Window() : nullptr;
}
#endif
