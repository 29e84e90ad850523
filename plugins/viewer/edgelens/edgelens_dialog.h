// The Edgelens main dialog: a parallel camera bus drawn as a logic-analyser picture.
#pragma once
#include "lensui/lens_dialog.h"

class QPushButton;

namespace edgelens {

class CEdgelensDlg final : public lens::CLensDialog {
  Q_OBJECT

public:
  CEdgelensDlg();
  ~CEdgelensDlg() override;

  double Zoom() const { return zoom_; }
  QPushButton *DataInfoButton() const { return dataInfo_; }

protected:
  // 2, 4 or 8 bytes by data_width; 2 for any other value.
  unsigned SampleSizeFor(const DatHeader &header) const override;
  lens::SyncSignals SignalsFor(int syncMode) const override { return lens::SyncSignals::Parallel(syncMode); }
  double PixelsPerSample() const override { return 4.0 * zoom_; }
  std::int64_t ScrollStep() const override;

private:
  double zoom_ = 1.0;
  QPushButton *dataInfo_ = nullptr;
  QPushButton *memoryDump_ = nullptr;
  QPushButton *optionButton_ = nullptr;
};

}  // namespace edgelens
