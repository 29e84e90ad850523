// The Edgelens main dialog.
#include "edgelens_dialog.h"

#include <QPushButton>

#include "plgframe/plugin_frame.h"

namespace edgelens {

CEdgelensDlg::CEdgelensDlg() : lens::CLensDialog(lens::LensForm::Edgelens) {
  setWindowTitle(QString::fromStdString("Edgelens V" + plgframe::PluginVersion()));
  resize(1130, 420);
  picture_->setGeometry(60, 10, 1048, 300);
  scrollBar_->setGeometry(60, 312, 1048, 17);
  const auto button = [this](const char *text, int x, int y, int w) {
    auto *b = new QPushButton(text, this);
    b->setGeometry(x, y, w, 24);
    b->setAutoDefault(false);
    return b;
  };
  dataInfo_ = button("DataInfo", 1024, 340, 84);
  memoryDump_ = button("MemoryDump", 1024, 370, 84);
  optionButton_ = button("Option", 930, 370, 84);
  dataInfo_->setEnabled(false);
  if (plgframe::Host().hostMode == PLG_HOST_MONITOR) memoryDump_->hide();
  UpdateScrollRange();
}

CEdgelensDlg::~CEdgelensDlg() = default;

unsigned CEdgelensDlg::SampleSizeFor(const DatHeader &header) const {
  const unsigned bytes = lens::SampleBytesOfDataWidth(header.data_width);
  return bytes != 0 ? bytes : 2;
}

std::int64_t CEdgelensDlg::ScrollStep() const {
  return zoom_ >= 1.0 ? static_cast<std::int64_t>(zoom_) : static_cast<std::int64_t>(2.0 / zoom_);
}

}  // namespace edgelens
