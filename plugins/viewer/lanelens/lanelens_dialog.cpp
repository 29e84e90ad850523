// The Lanelens main dialog.
#include "lanelens_dialog.h"

#include <QPushButton>

#include "plgframe/plugin_frame.h"

namespace lanelens {

CEdgelensDlg::CEdgelensDlg() : lens::CLensDialog(lens::LensForm::Lanelens) {
  setWindowTitle(QString::fromStdString("Lanelens V" + plgframe::PluginVersion()));
  resize(1220, 470);
  picture_->setGeometry(70, 10, 1124, 300);
  scrollBar_->setGeometry(70, 312, 1124, 17);

  const auto button = [this](const char *text, int x, int y, int w) {
    auto *b = new QPushButton(text, this);
    b->setGeometry(x, y, w, 24);
    b->setAutoDefault(false);
    return b;
  };
  dataInfo_ = button("DataInfo", 1110, 340, 84);
  memoryDump_ = button("MemoryDump", 1110, 370, 84);
  optionButton_ = button("Option", 1110, 400, 84);
  dataInfo_->setEnabled(false);
  if (plgframe::Host().hostMode == PLG_HOST_MONITOR) memoryDump_->hide();
  connect(optionButton_, &QPushButton::clicked, this, &CEdgelensDlg::OnOption);
  UpdateScrollRange();
}

CEdgelensDlg::~CEdgelensDlg() = default;

std::int64_t CEdgelensDlg::ScrollStep() const {
  const double eightZ = 8.0 * zoom_;
  return eightZ >= 1.0 ? static_cast<std::int64_t>(eightZ) : static_cast<std::int64_t>(2.0 / eightZ);
}

void CEdgelensDlg::OnOption() {
  if (option_) return;
  option_ = new CEdgelensOptionDlg(LoadSettings(), this);
  option_->setAttribute(Qt::WA_DeleteOnClose);
  connect(option_, &QDialog::accepted, this, [this] { picture_->update(); });
  option_->open();
}

void CEdgelensDlg::OnClosing() {
  // The host is gone or the user closed: an open option dialog ends as cancelled.
  if (option_) option_->reject();
}

}  // namespace lanelens
