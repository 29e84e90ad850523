// A plug-in built on the frame for its tests: records the host messages its dialog gets and answers
// the test plug-in's inspection messages (testplugin/test_plugin_protocol.h).
#include <QLineEdit>
#include <QVBoxLayout>
#include <vector>

#include "plgframe/plugin_dialog.h"
#include "testplugin/test_plugin_protocol.h"

namespace frameprobe {

class ProbeDialog final : public plgframe::CPluginDialog {
public:
  ProbeDialog() {
    setWindowTitle(QString::fromStdString("FrameProbe V" + plgframe::PluginVersion()));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLineEdit(this));
  }

protected:
  LRESULT OnHostMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case TP_RECORD_COUNT:
        return static_cast<LRESULT>(records_.size());
      case TP_GET_RECORD:
        if (wParam >= records_.size()) return 0;
        *reinterpret_cast<TestPluginRecord *>(lParam) = records_[wParam];
        return 1;
      case TP_GET_SLOT:
        return plgframe::Host().slotIndex;
      case TP_GET_HOST_MODE:
        return plgframe::Host().hostMode;
      default:
        records_.push_back({msg, wParam, lParam});
        return 0;
    }
  }

private:
  std::vector<TestPluginRecord> records_;
};

}  // namespace frameprobe

plgframe::PluginDefinition plgframe::DefinePlugin() {
  return {"FrameProbe", PLG_CAPS_BOTH, {}, [] { return new frameprobe::ProbeDialog; }};
}
